#include "scene/scene_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <sstream>
#include <vector>

#include "scene/detail/chunked_array.h"

namespace tavrin::scene {
namespace {

template <class T>
void expectSame(const SceneArray<T>& a, const std::vector<T>& v, const char* step) {
  ASSERT_EQ(a.size(), v.size()) << step;
  EXPECT_TRUE(a == v) << step;
  EXPECT_GE(a.capacity(), a.size()) << step;
}

// Every operation the scene's readers and tests use, side by side with a vector, with
// sizes on both sides of the point where the array moves from the heap to a mapping.
TEST(SceneArray, BehavesAsTheVectorItStandsFor) {
  SceneArray<float> a;
  std::vector<float> v;
  for (int i = 0; i < 1'200'000; ++i) {  // 4.8 MB: grows from the heap into mappings
    a.push_back(static_cast<float>(i));
    v.push_back(static_cast<float>(i));
  }
  expectSame(a, v, "push_back");

  const std::vector<float> more{1.5F, 2.5F, 3.5F};
  a.insert(a.begin() + 7, more.begin(), more.end());
  v.insert(v.begin() + 7, more.begin(), more.end());
  expectSame(a, v, "insert in the middle");

  // From the array's own elements, which growing moves.
  a.insert(a.end(), a.begin() + 3, a.begin() + 700'000);
  v.insert(v.end(), v.begin() + 3, v.begin() + 700'000);
  expectSame(a, v, "insert of its own elements");

  std::istringstream words("4 5 6");
  std::istringstream sameWords("4 5 6");
  a.insert(a.begin() + 1, std::istream_iterator<float>(words), std::istream_iterator<float>());
  v.insert(v.begin() + 1, std::istream_iterator<float>(sameWords), std::istream_iterator<float>());
  expectSame(a, v, "insert from a single-pass range");

  // Its own elements through an adaptor, and values of another type.
  a.insert(a.begin(), std::make_reverse_iterator(a.begin() + 900'000),
           std::make_reverse_iterator(a.begin() + 100));
  v.insert(v.begin(), std::make_reverse_iterator(v.begin() + 900'000),
           std::make_reverse_iterator(v.begin() + 100));
  expectSame(a, v, "insert of its own elements reversed");
  const std::vector<double> doubles{0.25, 0.75};
  a.insert(a.end(), doubles.begin(), doubles.end());
  v.insert(v.end(), doubles.begin(), doubles.end());
  expectSame(a, v, "insert of converted values");

  a.resize(a.size() + 5, 9.0F);
  v.resize(v.size() + 5, 9.0F);
  expectSame(a, v, "resize up");
  a.resize(10);
  v.resize(10);
  expectSame(a, v, "resize down");

  SceneArray<float> copy = a;
  expectSame(copy, v, "copy");
  SceneArray<float> moved = std::move(copy);
  expectSame(moved, v, "move");
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved array is empty

  a.assign(600'000, 2.0F);
  v.assign(600'000, 2.0F);
  expectSame(a, v, "assign");
  a.shrink_to_fit();
  EXPECT_EQ(a.capacity(), a.size());
  a.clear();
  a.shrink_to_fit();
  EXPECT_EQ(a.capacity(), 0U);

  const SceneArray<std::uint8_t> bytes{1, 2, 3};
  const std::vector<std::uint8_t> same{1, 2, 3};
  EXPECT_EQ(bytes, (SceneArray<std::uint8_t>(same.begin(), same.end())));
  EXPECT_FALSE(bytes == (std::vector<std::uint8_t>{1, 2}));
}

// The builder's chunks become one array in order, through the conversion, with no spare
// room, on the heap and in a mapping, from one series of chunks and from pieces joined,
// also when a trimmed array grows again; a long array's pages taken over from the chunks
// hold what was copied into them, not what the chunks held.
TEST(ChunkedArray, AssemblesItsChunksInOrderIntoAnExactArray) {
  struct Case {
    const char* name;
    std::size_t elements;
    int pieces;
    // Elements each piece gets after it was trimmed.
    std::size_t afterTrim = 0;
  };
  const Case cases[] = {
      {"a few on the heap", 100, 1},
      {"past a huge page", 700'000, 1},
      {"many huge pages in one series", 5'000'000, 1},
      {"tens of megabytes in pieces", 6'000'000, 4},
      {"grown again after the trim", 1'500'000, 3, 40'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::ChunkedArray<float> whole;
    std::vector<float> expected;
    std::size_t written = 0;
    const auto write = [&](detail::ChunkedArray<float>& array, std::size_t end) {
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
      detail::ChunkedArray<float> piece;
      write(piece,
            c.elements * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(c.pieces));
      piece.trim();
      if (c.afterTrim > 0) {
        write(piece, written + c.afterTrim);
        piece.trim();
      }
      whole.append(std::move(piece));
    }
    const SceneArray<float> out = whole.assemble([](float* v, std::size_t n) {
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

}  // namespace
}  // namespace tavrin::scene
