#include "loader/huge_page_advice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace tavrin::loader {
namespace {

// Only the whole huge pages inside a span are advised, wherever it starts and ends; where
// the system has no huge pages nothing is, and nothing fails.
TEST(HugePageAdvice, AdvisesTheWholeHugePagesInsideASpanOnly) {
  const std::size_t huge = hugePageBytes();
  if (huge == 0) {
    char byte = 0;
    EXPECT_EQ(adviseHugePages(&byte, std::size_t{64} << 20), 0U);
    GTEST_SKIP() << "no transparent huge pages here";
  }
  const std::size_t room = 8 * huge;
  const std::unique_ptr<void, decltype(&std::free)> buffer(std::aligned_alloc(huge, room),
                                                           &std::free);
  ASSERT_NE(buffer, nullptr);
  auto* base = static_cast<std::byte*>(buffer.get());
  struct Case {
    const char* name;
    std::size_t offset;
    std::size_t bytes;
    std::size_t advised;
  };
  const Case cases[] = {
      {"aligned whole pages", 0, 4 * huge, 4 * huge},
      {"starts inside a page", 1, 4 * huge, 3 * huge},
      {"ends inside a page", 0, 4 * huge - 1, 3 * huge},
      {"less than a page", 0, huge - 1, 0},
      {"across one boundary only", huge / 2, huge, 0},
      {"empty", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(adviseHugePages(base + c.offset, c.bytes), c.advised);
  }
  EXPECT_EQ(adviseHugePages(nullptr, room), 0U);
  // The memory reads and writes as before.
  std::memset(base, 7, room);
  EXPECT_EQ(base[room - 1], std::byte{7});
}

#if defined(__linux__)
// The whole pages inside a span read as zeros afterwards, the bytes around them keep
// their values, and the memory can be written again.
TEST(HugePageAdvice, ReleasedPagesReadAsZerosAndTheRestStays) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t room = 16 * page;
  const std::unique_ptr<void, decltype(&std::free)> buffer(std::aligned_alloc(page, room),
                                                           &std::free);
  ASSERT_NE(buffer, nullptr);
  auto* base = static_cast<unsigned char*>(buffer.get());
  std::memset(base, 7, room);
  // From the middle of the second page to the middle of the sixth: the three between go.
  releasePages(base + page + page / 2, 4 * page);
  for (std::size_t i = 0; i < room; ++i) {
    const bool released = i >= 2 * page && i < 5 * page;
    ASSERT_EQ(base[i], released ? 0 : 7) << i;
  }
  releasePages(nullptr, room);
  releasePages(base + 1, page - 2);  // no whole page: nothing
  EXPECT_EQ(base[1], 7);
  std::memset(base, 9, room);
  EXPECT_EQ(base[3 * page], 9);
}
#endif

}  // namespace
}  // namespace tavrin::loader
