// The memory cap of a module run, on the host alone: the module's own initial memory is
// the least the cap can be, growth stops at the cap, and hitting it is remembered (the
// run then ends as "tooLarge").

#include "loader/dwg/wasm_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavrin::loader::dwg {
namespace {

constexpr std::uint32_t kMiB = 1u << 20;

struct GrowCase {
  const char* name;
  std::uint64_t memoryCap;
  std::uint32_t initialPages;
  std::vector<std::uint32_t> requests;  // heap sizes asked for, in order
  std::uint32_t granted;                // how many of them succeed (the first ones)
  std::uint64_t finalBytesAtMost;
};

TEST(WasmHost, MemoryGrowsUpToTheCapAndNoFurther) {
  const std::vector<GrowCase> cases = {
      {"within the cap", 4 * kMiB, 16, {2 * kMiB, 3 * kMiB}, 2, 4 * kMiB},
      {"a request past the cap", 4 * kMiB, 16, {2 * kMiB, 5 * kMiB}, 1, 4 * kMiB},
      {"exactly the cap", 4 * kMiB, 16, {4 * kMiB}, 1, 4 * kMiB},
      // A cap below what the module starts with cannot take that memory away.
      {"cap below the initial memory", kMiB / 2, 16, {kMiB, kMiB + 1}, 1, kMiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, FileData, std::less<>> files;
    ModuleLimits limits;
    limits.memoryCap = c.memoryCap;
    WasmHost host(files, limits, c.initialPages);
    wasm_rt_memory_t memory{};
    wasm_rt_allocate_memory(&memory, c.initialPages, 65536);
    host.memory = &memory;
    std::uint32_t granted = 0;
    for (const std::uint32_t request : c.requests) {
      if (host.resizeHeap(request) == 0) break;
      EXPECT_GE(memory.size, request);
      ++granted;
    }
    EXPECT_EQ(granted, c.granted);
    EXPECT_LE(memory.size, c.finalBytesAtMost);
    EXPECT_EQ(host.memoryCapHit(), granted < c.requests.size());
    wasm_rt_free_memory(&memory);
  }
}

}  // namespace
}  // namespace tavrin::loader::dwg
