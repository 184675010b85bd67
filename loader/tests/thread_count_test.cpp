#include "loader/thread_count.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "loader/tag_reader.h"

namespace tavrin::loader {
namespace {

TEST(AutomaticThreads, TakesTheAffinityMaskBeforeTheMachineWithinBounds) {
  struct Case {
    const char* name;
    unsigned allowed;
    unsigned machine;
    unsigned expected;
  };
  const Case cases[] = {
      {"pinned to two of many", 2, 64, 2},
      {"mask unknown: the machine", 0, 6, 6},
      {"nothing known", 0, 0, 1},
      {"one processor", 1, 1, 1},
      {"more than the cap", 200, 200, kMaxAutomaticThreads},
      {"mask beyond the machine's count", 12, 4, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(automaticThreads(c.allowed, c.machine), c.expected);
  }
}

#if defined(__linux__)
// A thread pinned to some of its processors (as `taskset` pins a process) gets a thread
// per processor it may use, in the reader as well: the machine's count would put threads
// on top of each other.
TEST(AutomaticThreads, FollowsTheCallingThreadsAffinity) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof(mine), &mine), 0);
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mine)) processors.push_back(cpu);
  }
  for (const std::size_t want : {std::size_t{1}, std::size_t{2}}) {
    if (processors.size() < want) continue;
    SCOPED_TRACE(want);
    unsigned seen = 0;
    unsigned read = 0;
    std::thread pinned([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (std::size_t i = 0; i < want; ++i) CPU_SET(processors[i], &set);
      if (sched_setaffinity(0, sizeof(set), &set) != 0) return;
      seen = automaticThreads();
      read = readThreads(ReadOptions{});
    });
    pinned.join();
    EXPECT_EQ(seen, want);
    EXPECT_EQ(read, want);
  }
  EXPECT_EQ(automaticThreads(), automaticThreads(static_cast<unsigned>(processors.size()), 0));
}
#endif

}  // namespace
}  // namespace tavrin::loader
