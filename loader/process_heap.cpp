#include "loader/process_heap.h"

// Any standard header says whether the C library is glibc.
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tavrin::loader {

void setUpHeapForLoads() noexcept {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
}

}  // namespace tavrin::loader
