/*
 * Applies paging advice to the whole pages inside a buffer, leaving the partial pages at its ends
 * alone. Where the system lacks the calls, the functions do nothing and the sizes are 0.
 */
#include "loader/huge_page_advice.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tavrin::loader {

std::size_t hugePageBytes() noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  static const std::size_t bytes = [] {
    std::size_t size = 0;
    try {
      std::ifstream in("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
      // A missing or unreadable file ends as 0, which turns the advice off.
      if (!(in >> size)) size = 0;
    } catch (...) {
      size = 0;
    }
    // A power of two, or none.
    return size > 0 && (size & (size - 1)) == 0 ? size : 0;
  }();
  return bytes;
#else
  return 0;
#endif
}

std::size_t adviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const std::size_t huge = hugePageBytes();
  if (huge == 0 || p == nullptr) return 0;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  // Start rounds up and end rounds down: with 2 MiB pages, a 6 MiB span starting at 3 MiB is
  // advised from 4 to 8 MiB.
  const std::uintptr_t begin = (start + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (start + bytes) & ~(huge - 1);
  if (end <= begin) return 0;
  if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) return 0;
  return end - begin;
#else
  return 0;
#endif
}

void releasePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(__linux__)
  // sysconf gives -1 on failure; the lower bound of 1 keeps the divisions below valid.
  static const auto page = static_cast<std::uintptr_t>(std::max(::sysconf(_SC_PAGESIZE), 1L));
  if (p == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t begin = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + bytes) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#endif
}

}  // namespace tavrin::loader
