#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tavrin::loader::detail {

// Asks the kernel to back [p, p + bytes) with huge pages where it can. A big drawing's
// buffers are written once, front to back, and a fault per 4 KiB page costs more than
// filling the page; with 2 MiB pages the faults all but vanish. Call it before the memory
// is first written. Advice only: nothing changes where the kernel declines, and spans
// smaller than a few huge pages are left alone.
inline void adviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (p == nullptr || bytes < 4 * kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (end > begin) {
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#endif
}

// Gives the whole 2 MiB pages within [p, p + bytes) back to the system: they read as
// zeros afterwards. For the front of a big buffer that a reader has passed and will never
// read again, while the buffer itself lives on; the bytes around the pages stay as they
// are. Whole huge pages only: splitting one would scatter small free pages over memory,
// and the big buffers allocated after it would get fewer huge pages.
inline void releasePages([[maybe_unused]] const void* p,
                         [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__)
  constexpr std::uintptr_t kPage = std::uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kPage - 1);
  if (p != nullptr && end > begin) {
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  }
#endif
}

// Room for `n` elements in all: the elements there move into a new home that asks for
// huge pages before it is first written. A vector grown by doubling faults each new
// buffer in one small page at a time, and at a few hundred megabytes those faults cost
// more than the moves.
template <class T>
void reserveFresh(std::vector<T>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  std::vector<T> bigger;
  bigger.reserve(n);
  adviseHugePages(bigger.data(), n * sizeof(T));
  bigger.insert(bigger.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(bigger);
}

}  // namespace tavrin::loader::detail
