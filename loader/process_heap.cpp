#include "loader/process_heap.h"

// Any standard header says whether the C library is glibc.
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavrin::loader {

void setUpHeapForLoads() noexcept {
#if defined(__GLIBC__)
  // Called once at start-up, before any other thread exists.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);  // NOLINT(concurrency-mt-unsafe)
#endif
}

}  // namespace tavrin::loader
