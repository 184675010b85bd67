#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The array type of a batch's geometry: contiguous and movable between threads like a
// `std::vector`, with the subset of its interface the scene's readers and tests use. What
// a vector cannot do is choose where its memory comes from: a big drawing's batches are
// hundreds of arrays of a few to a hundred megabytes, each written once into fresh
// memory, and how those pages are faulted in decides much of the load time. An array of
// at least a huge page lives in its own mapping, on huge pages as far as they fit; a
// smaller one on the heap.
namespace tavrin::scene {

namespace detail {

// An array's storage: `bytes` of room at `data`, mapped when `mapped`.
struct ArrayMemory {
  void* data = nullptr;
  std::size_t bytes = 0;
  bool mapped = false;
};

// Room for `bytes`: mapped from `kMapArrayBytes` on (from a huge-page boundary, on huge
// pages as far as they fit, as the scene builder's chunks), from the heap below it or when
// the system gives no mapping. Throws std::bad_alloc.
ArrayMemory allocateArray(std::size_t bytes);
// Room for `bytes` holding the first `keep` bytes of `old`, which is given back. Scene
// arrays are built whole; growing one (as tests and small callers do) copies it.
ArrayMemory reallocateArray(ArrayMemory old, std::size_t keep, std::size_t bytes);
void freeArray(ArrayMemory memory) noexcept;

inline constexpr std::size_t kMapArrayBytes = std::size_t{2} << 20;

template <class T>
class ArrayAssembly;

}  // namespace detail

template <class T>
class SceneArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  SceneArray() = default;
  SceneArray(std::initializer_list<T> values) { append(values.begin(), values.size()); }
  template <std::input_iterator It>
  SceneArray(It first, It last) {
    insert(end(), first, last);
  }
  explicit SceneArray(std::size_t n, const T& value = T{}) { resize(n, value); }
  SceneArray(const SceneArray& other) { append(other.data(), other.size()); }
  SceneArray(SceneArray&& other) noexcept
      : m_memory(std::exchange(other.m_memory, {})), m_size(std::exchange(other.m_size, 0)) {}
  SceneArray& operator=(const SceneArray& other) {
    if (this != &other) {
      clear();
      append(other.data(), other.size());
    }
    return *this;
  }
  SceneArray& operator=(SceneArray&& other) noexcept {
    if (this != &other) {
      detail::freeArray(m_memory);
      m_memory = std::exchange(other.m_memory, {});
      m_size = std::exchange(other.m_size, 0);
    }
    return *this;
  }
  SceneArray& operator=(std::initializer_list<T> values) {
    clear();
    append(values.begin(), values.size());
    return *this;
  }
  ~SceneArray() { detail::freeArray(m_memory); }

  [[nodiscard]] std::size_t size() const noexcept { return m_size; }
  [[nodiscard]] bool empty() const noexcept { return m_size == 0; }
  [[nodiscard]] std::size_t capacity() const noexcept { return m_memory.bytes / sizeof(T); }
  [[nodiscard]] T* data() noexcept { return static_cast<T*>(m_memory.data); }
  [[nodiscard]] const T* data() const noexcept { return static_cast<const T*>(m_memory.data); }
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + m_size; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + m_size; }
  const T* cbegin() const noexcept { return data(); }
  const T* cend() const noexcept { return data() + m_size; }
  T& operator[](std::size_t i) noexcept { return data()[i]; }
  const T& operator[](std::size_t i) const noexcept { return data()[i]; }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[m_size - 1]; }
  const T& back() const noexcept { return data()[m_size - 1]; }

  void reserve(std::size_t n) {
    if (n > capacity())
      m_memory = detail::reallocateArray(m_memory, m_size * sizeof(T), n * sizeof(T));
  }
  void resize(std::size_t n, const T& value = T{}) {
    if (n > m_size) {
      grow(n);
      std::fill(data() + m_size, data() + n, value);
    }
    m_size = n;
  }
  void clear() noexcept { m_size = 0; }
  void shrink_to_fit() {
    if (m_size == 0) {
      detail::freeArray(std::exchange(m_memory, {}));
    } else if (capacity() > m_size) {
      m_memory = detail::reallocateArray(m_memory, m_size * sizeof(T), m_size * sizeof(T));
    }
  }
  void push_back(const T& value) {
    if (m_size == capacity()) {
      const T copy = value;  // `value` may live in this array
      grow(m_size + 1);
      data()[m_size++] = copy;
      return;
    }
    data()[m_size++] = value;
  }
  void pop_back() noexcept { --m_size; }

  // Inserts [first, last) before `pos`.
  template <std::input_iterator It>
  T* insert(const T* pos, It first, It last) {
    const auto at = static_cast<std::size_t>(pos - data());
    if constexpr (std::contiguous_iterator<It> &&
                  std::is_same_v<std::remove_cv_t<std::iter_value_t<It>>, T>) {
      const auto n = static_cast<std::size_t>(last - first);
      if (n == 0) return data() + at;
      const T* src = std::to_address(first);
      if (src >= data() && src < data() + m_size) {
        // This array's own elements, which growing would move.
        SceneArray copy;
        copy.append(src, n);
        return insert(data() + at, copy.cbegin(), copy.cend());
      }
      grow(m_size + n);
      T* p = data() + at;
      std::memmove(static_cast<void*>(p + n), p, (m_size - at) * sizeof(T));
      std::memcpy(static_cast<void*>(p), src, n * sizeof(T));
      m_size += n;
      return p;
    } else {
      // Gathered first: the range may be single-pass, of another type, or this array's own
      // elements seen through an adaptor.
      SceneArray gathered;
      for (; first != last; ++first) gathered.push_back(static_cast<T>(*first));
      return insert(data() + at, gathered.cbegin(), gathered.cend());
    }
  }
  T* insert(const T* pos, std::initializer_list<T> values) {
    return insert(pos, values.begin(), values.end());
  }
  void assign(std::size_t n, const T& value) {
    clear();
    resize(n, value);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    clear();
    insert(end(), first, last);
  }

  friend bool operator==(const SceneArray& a, const SceneArray& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  template <class A>
  friend bool operator==(const SceneArray& a, const std::vector<T, A>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  friend class detail::ArrayAssembly<T>;

  // Takes over memory that already holds `size` elements.
  SceneArray(detail::ArrayMemory memory, std::size_t size) noexcept
      : m_memory(memory), m_size(size) {}

  void grow(std::size_t n) {
    if (n <= capacity()) return;
    reserve(std::max(n, capacity() * 2));
  }
  void append(const T* values, std::size_t n) {
    if (n == 0) return;
    grow(m_size + n);
    std::memcpy(static_cast<void*>(data() + m_size), values, n * sizeof(T));
    m_size += n;
  }

  detail::ArrayMemory m_memory;
  std::size_t m_size = 0;
};

}  // namespace tavrin::scene
