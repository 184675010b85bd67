#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "loader/huge_page_advice.h"

namespace tavrin::scene {

// Memory for a builder's run: from a huge page's size on, whole huge pages on a huge-page
// boundary, asked to be huge pages before they are first written (one fault per huge page
// instead of one per small page); smaller, or where the system has no huge pages, from
// the heap.
template <class T>
struct RunAllocator {
  using value_type = T;
  RunAllocator() = default;
  template <class U>
  RunAllocator(const RunAllocator<U>&) noexcept {}  // NOLINT: rebinding, as allocators do

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T) / 2) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    const std::size_t huge = loader::hugePageBytes();
    if (huge == 0 || bytes < huge) return static_cast<T*>(::operator new(bytes));
    void* p = std::aligned_alloc(huge, (bytes + huge - 1) / huge * huge);
    if (p == nullptr) throw std::bad_alloc();
    loader::adviseHugePages(p, bytes);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t huge = loader::hugePageBytes();
    if (huge == 0 || n * sizeof(T) < huge) {
      ::operator delete(p);
    } else {
      std::free(p);
    }
  }
  friend bool operator==(const RunAllocator&, const RunAllocator&) noexcept { return true; }
};

// A batch's geometry while the builder walks a layout: runs of plain vectors, each filled
// to the room it was given and never grown, and joined into the scene's exactly sized
// array once the layout is finished. A single vector grown by doubling would copy every
// element about twice more and, with each big block in a mapping of its own, fault in
// twice the fresh memory it ends with. A run's room beyond what is written costs address
// space only: a big run is a mapping of its own (see setUpHeapForLoads), and its pages
// that are never written never become resident. Only an array that has already filled
// a huge page's worth gets runs of a huge page (see RunAllocator), so the one partly
// written huge page of such an array is small against the whole. Taking over another piece's runs
// moves no element; only the final copy does, each run freed as soon as it is copied, so the peak
// stays near one copy of the geometry.
template <class T>
class BatchArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  // Room for `n` more elements in one piece; the caller writes all of them.
  T* extend(std::size_t n) {
    if (m_runs.empty() || m_runs.back().capacity() - m_runs.back().size() < n) newRun(n);
    Run& run = m_runs.back();
    const std::size_t at = run.size();
    run.resize(at + n);
    m_size += n;
    return run.data() + at;
  }

  // Takes over `other`'s elements after this array's, moving no element.
  void append(BatchArray&& other) {
    for (Run& run : other.m_runs) {
      if (!run.empty()) m_runs.push_back(std::move(run));
    }
    m_size += std::exchange(other.m_size, 0);
    other.m_runs.clear();
  }

  // Gives back the unwritten pages of the last run, for an array done growing that waits
  // for the others before it is joined: a huge page is resident whole once touched.
  // Growing after this goes on in the same room, its pages faulted in afresh.
  void trim() noexcept {
    if (m_runs.empty()) return;
    Run& run = m_runs.back();
    loader::releasePages(run.data() + run.size(), (run.capacity() - run.size()) * sizeof(T));
  }

  [[nodiscard]] std::size_t size() const noexcept { return m_size; }
  [[nodiscard]] bool empty() const noexcept { return m_size == 0; }

  // The elements as one array without spare room, through `convert` (applied in place to
  // runs of whole elements as they are copied); empty afterwards. Throws std::bad_alloc
  // when there is no memory for the array, the elements still here.
  template <class Convert>
  std::vector<T> assemble(Convert&& convert) {
    std::vector<T> out;
    {
      out.reserve(m_size);
      loader::adviseHugePages(out.data(), out.capacity() * sizeof(T));
      for (Run& run : m_runs) {
        // In pieces that stay in the cache between the copy and the conversion.
        constexpr std::size_t kPiece = (std::size_t{64} << 10) / sizeof(T);
        for (std::size_t i = 0; i < run.size(); i += kPiece) {
          const std::size_t at = out.size();
          const std::size_t k = std::min(kPiece, run.size() - i);
          out.insert(out.end(), run.begin() + static_cast<std::ptrdiff_t>(i),
                     run.begin() + static_cast<std::ptrdiff_t>(i + k));
          convert(out.data() + at, k);
        }
        run = Run();
      }
    }
    clear();
    return out;
  }
  std::vector<T> assemble() {
    return assemble([](T*, std::size_t) {});
  }

  void clear() noexcept {
    m_runs.clear();
    m_size = 0;
  }

 private:
  using Run = std::vector<T, RunAllocator<T>>;
  // Run sizes: the first small (a drawing has many short batches), then doubling up to a
  // cap that keeps the unused room of the last run small against the whole.
  static constexpr std::size_t kFirstRunBytes = 1024;
  static constexpr std::size_t kMaxRunBytes = std::size_t{2} << 20;

  void newRun(std::size_t n) {
    const std::size_t bytes =
        m_runs.empty() ? kFirstRunBytes
                       : std::min(kMaxRunBytes, 2 * m_runs.back().capacity() * sizeof(T));
    Run run;
    run.reserve(std::max(n, bytes / sizeof(T)));
    m_runs.push_back(std::move(run));
  }

  std::vector<Run> m_runs;
  std::size_t m_size = 0;
};

}  // namespace tavrin::scene
