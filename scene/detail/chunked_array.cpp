#include "scene/detail/chunked_array.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tavrin::scene::detail {

namespace {

using loader::detail::kHugePage;
constexpr std::size_t kPage = 4096;

#if defined(__linux__)
// Below this a chunk is the allocator's business: mapping it would cost a system call
// for a few pages. Above it, chunks are mapped: freed heap memory would stay with the
// allocator after the build, and parallel walks free a heap chunk series per piece.
constexpr std::size_t kMapAbove = std::size_t{64} << 10;
#endif

}  // namespace

void* allocateChunk(std::size_t bytes, bool& mapped, bool hugePages) {
  mapped = false;
#if defined(__linux__)
  if (bytes >= kMapAbove) {
    const std::size_t length = (bytes + kPage - 1) & ~(kPage - 1);
    if (!hugePages) {
      void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      mapped = true;
      return p;
    }
    // Mapped with a huge page's slack and trimmed, so the chunk starts on a huge page and
    // every whole one in it can be one.
    const std::size_t span = length + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > begin) munmap(raw, aligned - begin);
    const std::uintptr_t tail = aligned + length;
    if (begin + span > tail) munmap(reinterpret_cast<void*>(tail), begin + span - tail);
    void* p = reinterpret_cast<void*>(aligned);
    adviseHugePages(p, bytes);
    mapped = true;
    return p;
  }
#else
  (void)hugePages;
#endif
  return ::operator new(bytes);
}

void* allocateBlock(std::size_t bytes) {
  bool mapped = false;
  return allocateChunk(bytes, mapped, false);
}

void freeBlock(void* p, std::size_t bytes) noexcept {
#if defined(__linux__)
  freeChunk(p, bytes, bytes >= kMapAbove);
#else
  freeChunk(p, bytes, false);
#endif
}

void populatePages(void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const auto begin = reinterpret_cast<std::uintptr_t>(p) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes + kPage - 1) & ~(kPage - 1);
  // Refused by kernels before 5.14: the pages then fault in as they are written.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

void freeChunk(void* p, std::size_t bytes, bool mapped) noexcept {
  if (!p) return;
#if defined(__linux__)
  if (mapped) {
    munmap(p, bytes);
    return;
  }
#else
  (void)bytes;
  (void)mapped;
#endif
  ::operator delete(p);
}

namespace {

bool isHugeAligned(const void* p) noexcept {
  return (reinterpret_cast<std::uintptr_t>(p) & (kHugePage - 1)) == 0;
}

// Below this the small pages of an array are left to fault: a few faults cost less than
// the calls.
constexpr std::size_t kPopulateFrom = std::size_t{64} << 10;

// Moves the huge page at `from`, which the caller owns and is done with, onto the huge page
// at `to`, inside a mapping the caller owns, memory and all: `from` is no longer mapped
// afterwards. False when the system would not: `from` is then still the caller's, and
// `to` holds fresh pages. Throws std::bad_alloc when not even fresh pages can be put back.
bool movePage(void* from, void* to) {
#if defined(__linux__)
  if (mremap(from, kHugePage, kHugePage, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED) {
    return true;
  }
  // A failed move may already have unmapped `to`: fresh pages go back there.
  if (mmap(to, kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
      MAP_FAILED) {
    throw std::bad_alloc();
  }
  adviseHugePages(to, kHugePage);
#else
  (void)from;
  (void)to;
#endif
  return false;
}

}  // namespace

PageRecycler::PageRecycler(void* array, std::size_t bytes, bool mapped) noexcept
    : m_base(static_cast<std::byte*>(array)), m_bytes(bytes) {
#if defined(__linux__)
  if (mapped && isHugeAligned(array)) m_wholePages = bytes / kHugePage;
#else
  (void)mapped;
#endif
  const std::size_t smallFrom = m_wholePages * kHugePage;
  m_present = bytes - smallFrom >= kPopulateFrom ? smallFrom : bytes;
}

PageRecycler::~PageRecycler() {
  for (void* page : m_spent) freeChunk(page, kHugePage, true);
}

void PageRecycler::reach(std::size_t endByte) {
  if (endByte > m_present) {
    const std::size_t to = std::min(m_bytes, std::max(endByte, m_present + kPopulateStepBytes));
    populatePages(m_base + m_present, to - m_present);
    m_present = to;
  }
  for (; m_nextPage < m_wholePages && m_nextPage * kHugePage < endByte; ++m_nextPage) {
    if (m_spent.empty()) continue;
    if (!movePage(m_spent.back(), m_base + m_nextPage * kHugePage)) {
      freeChunk(m_spent.back(), kHugePage, true);
    }
    m_spent.pop_back();
  }
}

bool PageRecycler::take(void* chunk, std::size_t bytes, bool mapped) {
  if (m_wholePages == 0 || !mapped || bytes != kHugePage || !isHugeAligned(chunk)) return false;
  m_spent.push_back(chunk);
  return true;
}

std::size_t trimChunk(void* p, std::size_t bytes, std::size_t keep, bool mapped) noexcept {
#if defined(__linux__)
  if (p && mapped) {
    const std::size_t length = (bytes + kPage - 1) & ~(kPage - 1);
    const std::size_t kept = std::max(kPage, (keep + kPage - 1) & ~(kPage - 1));
    if (kept < length) {
      munmap(static_cast<char*>(p) + kept, length - kept);
      return kept;
    }
  }
#else
  (void)p;
  (void)keep;
  (void)mapped;
#endif
  return bytes;
}

void adviseHugePages(void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  loader::detail::adviseWholeHugePages(p, bytes, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace tavrin::scene::detail
