#include "scene/scene_array.h"

#include <cstdint>
#include <new>

#include "loader/detail/huge_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tavrin::scene::detail {

namespace {

constexpr std::size_t kPage = 4096;

constexpr std::size_t wholePages(std::size_t bytes) {
  return (bytes + kPage - 1) & ~(kPage - 1);
}

}  // namespace

#if defined(__linux__)
namespace {

using loader::detail::kHugePage;

// `length` bytes from a huge-page boundary, the whole huge pages in them asked for as
// such. Null when the system refuses.
void* mapArray(std::size_t length) {
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > begin) ::munmap(raw, aligned - begin);
  const std::uintptr_t end = begin + length + kHugePage;
  if (end > aligned + length)
    ::munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
  void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  loader::detail::adviseWholeHugePages(p, length, MADV_HUGEPAGE);
#endif
  return p;
}

}  // namespace
#endif

ArrayMemory allocateArray(std::size_t bytes) {
  if (bytes == 0) return {};
#if defined(__linux__)
  // Such an array is written once, front to back, into memory never touched before, and
  // a fault per small page costs several times what filling the page does (on virtual
  // machines most of all); the heap would give a few megabytes at any address, mostly in
  // small pages. Where the system gives no more mappings, the heap serves.
  if (bytes >= kMapArrayBytes) {
    if (void* p = mapArray(wholePages(bytes))) return {p, bytes, true};
  }
#endif
  return {::operator new(bytes), bytes, false};
}

ArrayMemory reallocateArray(ArrayMemory old, std::size_t keep, std::size_t bytes) {
  ArrayMemory fresh = allocateArray(bytes);
  if (keep > 0) std::memcpy(fresh.data, old.data, std::min(keep, bytes));
  freeArray(old);
  return fresh;
}

void freeArray(ArrayMemory memory) noexcept {
  if (!memory.data) return;
#if defined(__linux__)
  if (memory.mapped) {
    ::munmap(memory.data, wholePages(memory.bytes));
    return;
  }
#endif
  ::operator delete(memory.data);
}

}  // namespace tavrin::scene::detail
