#include "scene/batch_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "loader/huge_page_advice.h"

namespace tavrin::scene {
namespace {

// The builder's runs become one array in order, through the conversion, with no spare
// room, from one run and from pieces joined, each trimmed, also when the joined array
// grows again, before and after a trim of its own.
TEST(BatchArray, AssemblesItsRunsInOrderIntoAnExactArray) {
  struct Case {
    const char* name;
    std::size_t elements;
    int pieces;
    // Elements the whole array gets after the pieces were joined.
    std::size_t afterJoin = 0;
  };
  const Case cases[] = {
      {"a few in one run", 100, 1},
      {"megabytes in one run", 5'000'000, 1},
      {"tens of megabytes in pieces", 6'000'000, 4},
      {"grown again after the join", 1'500'000, 3, 40'000},
      {"many short pieces", 10'000, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchArray<float> whole;
    std::vector<float> expected;
    std::size_t written = 0;
    const auto write = [&](BatchArray<float>& array, std::size_t end) {
      for (std::size_t run = 1; written < end; run = run % 997 + 2) {
        // Runs of even length (whole points), as the builder writes them.
        const std::size_t n = std::min(run & ~std::size_t{1}, end - written);
        float* out = array.extend(n);
        for (std::size_t k = 0; k < n; ++k) {
          out[k] = static_cast<float>(written + k);
          expected.push_back(static_cast<float>(written + k) + (k % 2 == 0 ? 0.5F : -0.5F));
        }
        written += n;
      }
    };
    for (int p = 0; p < c.pieces; ++p) {
      BatchArray<float> piece;
      write(piece,
            c.elements * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(c.pieces));
      piece.trim();
      whole.append(std::move(piece));
    }
    if (c.afterJoin > 0) {
      write(whole, written + c.afterJoin);
      whole.trim();
      write(whole, written + c.afterJoin);
    }
    const std::vector<float> out = whole.assemble([](float* v, std::size_t n) {
      for (std::size_t k = 0; k + 1 < n; k += 2) {
        v[k] += 0.5F;
        v[k + 1] -= 0.5F;
      }
    });
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
    EXPECT_EQ(out.capacity(), out.size());
    EXPECT_TRUE(whole.empty());
  }
}

// A run of a huge page or more starts on a huge page (the only way it can be one); a
// smaller run, or any run where the system has no huge pages, comes from the heap.
TEST(BatchArray, RunsOfAHugePageStartOnOne) {
  const std::size_t huge = loader::hugePageBytes();
  struct Case {
    const char* name;
    std::size_t bytes;
    bool aligned;
  };
  const Case cases[] = {
      {"a small run", 4096, false},
      {"one huge page", huge, huge > 0},
      {"several and a bit", 3 * huge + 8, huge > 0},
  };
  RunAllocator<float> allocator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = std::max<std::size_t>(1, c.bytes / sizeof(float));
    float* p = allocator.allocate(n);
    ASSERT_NE(p, nullptr);
    p[0] = 1;
    p[n - 1] = 2;
    if (c.aligned) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % huge, 0U);
    }
    allocator.deallocate(p, n);
  }
}

}  // namespace
}  // namespace tavrin::scene
