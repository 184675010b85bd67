#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tavrin::loader::detail {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Gives `advice` for the whole huge pages within [p, p + bytes), if there are any.
inline void adviseWholeHugePages([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t bytes,
                                 [[maybe_unused]] int advice) noexcept {
#if defined(__linux__)
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
  if (p != nullptr && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
#endif
}

// Asks the kernel to back [p, p + bytes) with huge pages where it can. A big drawing's
// buffers are written once, front to back, and a fault per 4 KiB page costs more than
// filling the page; with 2 MiB pages the faults all but vanish. Call it before the memory
// is first written. Advice only: nothing changes where the kernel declines, and spans
// smaller than a few huge pages are left alone.
inline void adviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= 4 * kHugePage) adviseWholeHugePages(p, bytes, MADV_HUGEPAGE);
#endif
}

// Gives the whole 2 MiB pages within [p, p + bytes) back to the system: they read as
// zeros afterwards. For the front of a big buffer that a reader has passed and will never
// read again, while the buffer itself lives on; the bytes around the pages stay as they
// are. Whole huge pages only: splitting one would scatter small free pages over memory,
// and the big buffers allocated after it would get fewer huge pages.
inline void releasePages(const void* p, std::size_t bytes) noexcept {
#if defined(__linux__)
  adviseWholeHugePages(p, bytes, MADV_DONTNEED);
#else
  (void)p;
  (void)bytes;
#endif
}

// Room for `n` elements in all: the elements there move into a new home that asks for
// huge pages before it is first written. A vector grown by doubling faults each new
// buffer in one small page at a time, and at a few hundred megabytes those faults cost
// more than the moves.
template <class T, class Allocator>
void reserveFresh(std::vector<T, Allocator>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  std::vector<T, Allocator> bigger(v.get_allocator());
  bigger.reserve(n);
  adviseHugePages(bigger.data(), n * sizeof(T));
  bigger.insert(bigger.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(bigger);
}

}  // namespace tavrin::loader::detail
