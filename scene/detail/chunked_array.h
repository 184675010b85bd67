#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "loader/detail/huge_pages.h"
#include "scene/scene_array.h"

// The scene builder's growing arrays. A drawing's batches reach hundreds of megabytes, and
// a vector that grows by reallocation copies every element about twice and touches twice
// the fresh memory it ends with; on this kind of machine a fresh page costs more than
// the copy. Chunks are never moved: they grow geometrically up to a cap, and are copied
// once into an exactly sized scene array when the layout is finished, each freed or its
// page handed to the array as soon as it is copied, so the peak stays near one copy of
// the geometry.
namespace tavrin::scene::detail {

// Memory for one chunk. Big chunks come straight from the system, so they go back to it
// when freed instead of lingering in the allocator's heap; with `hugePages` they start on
// a huge page with transparent huge pages asked for (where the system has them), so they
// fault in a few large pages. `mapped` tells whether it came straight from the system.
void* allocateChunk(std::size_t bytes, bool& mapped, bool hugePages = true);
// Memory for a block whose size alone says where it came from: from 64 KiB on
// straight from the system in small pages, below that from the heap.
void* allocateBlock(std::size_t bytes);
void freeBlock(void* p, std::size_t bytes) noexcept;

// An allocator whose big blocks come straight from the system and go straight back to it
// when freed. For buffers that live a short while among allocations that outlive them:
// from the heap, their memory would stay behind when freed, in between the others.
template <class T>
struct SystemAllocator {
  using value_type = T;
  SystemAllocator() = default;
  template <class U>
  SystemAllocator(const SystemAllocator<U>&) noexcept {}  // NOLINT: rebinding, as allocators do
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocateBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { freeBlock(p, n * sizeof(T)); }
  friend bool operator==(const SystemAllocator&, const SystemAllocator&) noexcept { return true; }
};

// Makes the small pages over [p, p + bytes) present and writable in one call, instead of
// a fault per page as they are first written; a hint, nothing where the system cannot.
void populatePages(void* p, std::size_t bytes) noexcept;
void freeChunk(void* p, std::size_t bytes, bool mapped) noexcept;
// How far ahead of a writer small pages are made present: far enough that the calls are
// few, near enough that an array that stops growing holds little it never writes.
inline constexpr std::size_t kPopulateStepBytes = std::size_t{256} << 10;

// Gives the pages of a scene array, written once front to back from the builder's chunks
// in their order, the memory of chunks already copied where it can. A fresh page costs the
// kernel's clearing and a fault on top of the copy; by the time the copy reaches the
// array's next huge page, a huge-page chunk it has already copied is free, and that page
// takes over its memory, present and never cleared. Only the array's first pages and
// those after the short first chunks of each piece are fresh. The rest of the array (a
// small array, a big one's tail) is in small pages, made present a step at a time as the
// copy reaches it, in one call per step rather than a fault per page, and no sooner, so
// that it does not add to the chunks the copy has yet to free.
class PageRecycler {
 public:
  // For the `bytes` of an array at `array`, mapped when `mapped`.
  PageRecycler(void* array, std::size_t bytes, bool mapped) noexcept;
  // Frees the copied chunks no page took over.
  ~PageRecycler();
  PageRecycler(const PageRecycler&) = delete;
  PageRecycler& operator=(const PageRecycler&) = delete;

  // The array is about to be written up to `endByte`. Throws std::bad_alloc when the
  // system takes back a page it was moving and gives none.
  void reach(std::size_t endByte);
  // Takes over a copied chunk, to give its memory to the array or back to the system;
  // false when it cannot serve (not a huge page of its own), the caller then frees it.
  bool take(void* chunk, std::size_t bytes, bool mapped);

 private:
  std::byte* m_base = nullptr;
  std::size_t m_bytes = 0;
  std::size_t m_wholePages = 0;
  std::size_t m_nextPage = 0;
  // How far the array's small pages are present.
  std::size_t m_present = 0;
  // Copied huge-page chunks not yet taken over; seldom more than one.
  std::vector<void*> m_spent;
};

// Gives the pages of a mapped chunk past its first `keep` bytes back to the system (a
// huge page is split for it); returns the bytes the chunk keeps, the ones to free.
std::size_t trimChunk(void* p, std::size_t bytes, std::size_t keep, bool mapped) noexcept;
// Asks for huge pages on the whole 2 MiB pages within [p, p + bytes), before they are
// first touched; a hint, nothing when the system has none.
void adviseHugePages(void* p, std::size_t bytes) noexcept;

// Hands a scene array the memory the builder filled for it.
template <class T>
class ArrayAssembly {
 public:
  static SceneArray<T> adopt(ArrayMemory memory, std::size_t size) noexcept {
    return SceneArray<T>(memory, size);
  }
};

template <class T>
class ChunkedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  ChunkedArray() = default;
  ChunkedArray(ChunkedArray&& other) noexcept { *this = std::move(other); }
  ChunkedArray& operator=(ChunkedArray&& other) noexcept {
    if (this != &other) {
      release();
      m_chunks = std::move(other.m_chunks);
      m_cur = std::exchange(other.m_cur, nullptr);
      m_end = std::exchange(other.m_end, nullptr);
      m_sealed = std::exchange(other.m_sealed, 0);
      other.m_chunks.clear();
    }
    return *this;
  }
  ChunkedArray(const ChunkedArray&) = delete;
  ChunkedArray& operator=(const ChunkedArray&) = delete;
  ~ChunkedArray() { release(); }

  // Room for `n` more elements in one piece; the caller writes all of them.
  T* extend(std::size_t n) {
    if (static_cast<std::size_t>(m_end - m_cur) < n) makeRoom(n);
    T* p = m_cur;
    m_cur += n;
    return p;
  }

  // Takes over `other`'s elements after this array's, moving no element.
  void append(ChunkedArray&& other) {
    if (other.m_chunks.empty()) return;
    if (m_chunks.empty()) {
      *this = std::move(other);
      return;
    }
    seal();
    other.seal();
    m_chunks.insert(m_chunks.end(), other.m_chunks.begin(), other.m_chunks.end());
    m_sealed += m_chunks[m_chunks.size() - other.m_chunks.size() - 1].used + other.m_sealed;
    m_cur = std::exchange(other.m_cur, nullptr);
    m_end = std::exchange(other.m_end, nullptr);
    other.m_chunks.clear();
    other.m_sealed = 0;
  }

  // Gives back the unused end of the last chunk: a huge page is resident as a whole once
  // touched, so an array that is done growing would otherwise hold up to one in waste.
  // Growing after this goes on in what is left of the last page, then in a new chunk.
  void trim() noexcept {
    if (m_chunks.empty()) return;
    seal();
    Chunk& last = m_chunks.back();
    last.bytes = trimChunk(last.data, last.bytes, last.used * sizeof(T), last.mapped);
    last.capacity = std::min(last.capacity, last.bytes / sizeof(T));
    m_end = m_cur;
  }

  [[nodiscard]] std::size_t size() const noexcept {
    return m_chunks.empty() ? 0 : m_sealed + static_cast<std::size_t>(m_cur - m_chunks.back().data);
  }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }

  // The elements as one array, through `convert` (applied in place to each copied run);
  // the chunks are freed as they are copied, and the array is empty afterwards. Throws
  // std::bad_alloc when there is no memory for the array, the elements still here, or
  // when the system takes back a page it was moving and gives none, the elements lost.
  template <class Convert>
  SceneArray<T> assemble(Convert&& convert) {
    seal();
    const std::size_t n = size();
    const ArrayMemory memory = allocateArray(n * sizeof(T));
    try {
      PageRecycler pages(memory.data, n * sizeof(T), memory.mapped);
      T* out = static_cast<T*>(memory.data);
      std::size_t at = 0;
      for (Chunk& c : m_chunks) {
        // In pieces that stay in the cache between the copy and the conversion.
        constexpr std::size_t kPiece = (std::size_t{64} << 10) / sizeof(T);
        for (std::size_t i = 0; i < c.used; i += kPiece) {
          const std::size_t k = std::min(kPiece, c.used - i);
          pages.reach((at + k) * sizeof(T));
          std::memcpy(static_cast<void*>(out + at), c.data + i, k * sizeof(T));
          convert(out + at, k);
          at += k;
        }
        if (!pages.take(c.data, c.bytes, c.mapped)) freeChunk(c.data, c.bytes, c.mapped);
        c.data = nullptr;
      }
    } catch (...) {
      freeArray(memory);
      release();
      throw;
    }
    m_chunks.clear();
    m_cur = m_end = nullptr;
    m_sealed = 0;
    return ArrayAssembly<T>::adopt(memory, n);
  }
  SceneArray<T> assemble() {
    return assemble([](T*, std::size_t) {});
  }

  void clear() noexcept { release(); }

 private:
  struct Chunk {
    T* data = nullptr;
    std::size_t used = 0;
    std::size_t capacity = 0;
    // What freeing the chunk needs.
    std::size_t bytes = 0;
    bool mapped = false;
  };
  // Elements per chunk: the first small (a drawing has many short batches), then doubling
  // up to a cap that keeps the unused tail of the last chunk small against the whole.
  static constexpr std::size_t kFirstBytes = 1024;
  static constexpr std::size_t kMaxBytes = std::size_t{2} << 20;

  void seal() noexcept {
    if (!m_chunks.empty()) {
      Chunk& last = m_chunks.back();
      last.used = static_cast<std::size_t>(m_cur - last.data);
    }
  }

  // A mapped chunk in small pages is made present a step at a time, m_end marking how far:
  // an array that stops growing then holds at most a step it never writes, and each step
  // costs one call instead of a fault per page. A huge page is present whole once
  // touched; so only an array that has already filled a huge page's worth gets its
  // further chunks in huge pages, where the last one's unused part is small against the
  // whole.
  void makeRoom(std::size_t n) {
    if (m_chunks.empty() || !m_chunks.back().mapped ||
        static_cast<std::size_t>(chunkEnd() - m_cur) < n) {
      newChunk(n);
    }
    T* frontier = std::min(chunkEnd(), std::max(m_cur + n, m_end + kPopulateStepBytes / sizeof(T)));
    if (frontier > m_end) {
      populatePages(m_end, static_cast<std::size_t>(frontier - m_end) * sizeof(T));
      m_end = frontier;
    }
  }

  [[nodiscard]] T* chunkEnd() const noexcept {
    return m_chunks.back().data + m_chunks.back().capacity;
  }

  void newChunk(std::size_t n) {
    seal();
    const std::size_t bytes = m_chunks.empty()
                                  ? kFirstBytes
                                  : std::min(kMaxBytes, m_chunks.back().capacity * sizeof(T) * 2);
    const std::size_t capacity = std::max<std::size_t>(bytes / sizeof(T), n);
    m_chunks.reserve(m_chunks.size() + 1);
    const bool huge =
        size() * sizeof(T) >= loader::detail::kHugePage && capacity * sizeof(T) >= kMaxBytes;
    bool mapped = false;
    T* data = static_cast<T*>(allocateChunk(capacity * sizeof(T), mapped, huge));
    if (!m_chunks.empty()) m_sealed += m_chunks.back().used;
    m_chunks.push_back(Chunk{data, 0, capacity, capacity * sizeof(T), mapped});
    m_cur = data;
    m_end = mapped && !huge ? data : data + capacity;
  }

  void release() noexcept {
    for (Chunk& c : m_chunks) freeChunk(c.data, c.bytes, c.mapped);
    m_chunks.clear();
    m_cur = m_end = nullptr;
    m_sealed = 0;
  }

  std::vector<Chunk> m_chunks;
  T* m_cur = nullptr;
  T* m_end = nullptr;
  // Elements in the chunks before the last.
  std::size_t m_sealed = 0;
};

using loader::detail::reserveFresh;

}  // namespace tavrin::scene::detail
