#include "loader/process_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavrin::loader {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVRIN_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVRIN_OWN_ALLOCATOR 1
#endif
#endif

#if defined(__GLIBC__) && !defined(TAVRIN_OWN_ALLOCATOR)
// Blocks kept where the compiler cannot see them, so that it may not leave out their
// allocation.
void* volatile g_seen = nullptr;

void* kept(std::size_t bytes) {
  void* p = std::malloc(bytes);
  g_seen = p;
  return p;
}
#endif

// A big block freed would otherwise raise the allocator's threshold for mappings to its
// size, and the next blocks below it would come from the heap, where freed memory stays.
TEST(ProcessHeap, BigBlocksKeepMappingsOfTheirOwnAfterABiggerOneIsFreed) {
#if defined(__GLIBC__) && !defined(TAVRIN_OWN_ALLOCATOR)
  // Blocks freed by tests before this one in the same process could serve the ones below
  // from the heap whatever the threshold: the check needs a heap of its own, as ctest runs
  // each test in a process of its own.
  if (mallinfo2().fordblks >= (std::size_t{2} << 20)) GTEST_SKIP() << "the heap holds freed blocks";
  setUpHeapForLoads();
  std::free(kept(std::size_t{16} << 20));
  for (const std::size_t bytes : {std::size_t{2} << 20, std::size_t{8} << 20}) {
    SCOPED_TRACE(bytes);
    const std::size_t before = mallinfo2().hblkhd;
    void* block = kept(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, before + bytes);
    std::free(block);
    EXPECT_LT(mallinfo2().hblkhd, before + bytes);
  }
#else
  GTEST_SKIP() << "not glibc's allocator";
#endif
}

}  // namespace
}  // namespace tavrin::loader
