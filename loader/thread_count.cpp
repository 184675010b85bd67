#include "loader/thread_count.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tavrin::loader {

namespace {

// Processors in the calling thread's affinity mask, 0 when the system does not tell.
unsigned allowedProcessors() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return 0;
}

}  // namespace

unsigned automaticThreads(unsigned allowed, unsigned machine) noexcept {
  const unsigned count = allowed > 0 ? allowed : machine;
  return std::clamp(count, 1U, kMaxAutomaticThreads);
}

unsigned automaticThreads() noexcept {
  return automaticThreads(allowedProcessors(), std::thread::hardware_concurrency());
}

}  // namespace tavrin::loader
