/*
 * Checks how a flat array of coordinates is cut into chunks with bounding boxes, which chunks are
 * drawn for a given view, and which box of local units a camera shows. A grid of 10,000 unit
 * segments goes through chunkPrimitives, and the chunks then go through visibleRuns with views
 * whose reachable segments can be counted by hand. Lower limits on those counts catch segments
 * wrongly dropped, and upper limits catch a selection that hardly selects. Coordinates that are
 * not finite and arrays that are too short or empty are tried apart from the grid.
 */
#include "viewer/draw_chunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace tavrin::viewer {
namespace {

// Segments of length 1 along rows of a 100 x 100 grid, row by row, as a drawing's
// neighbouring entities follow each other in its file.
std::vector<float> gridSegments() {
  std::vector<float> xy;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      // Four floats make one segment, so the array holds 40,000 floats. The rows stop at y = 99
      // while the last segment of each row reaches x = 100.
      xy.insert(xy.end(), {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x) + 1,
                           static_cast<float>(y)});
    }
  }
  return xy;
}

std::int64_t primitivesIn(const std::vector<DrawChunk>& runs) {
  std::int64_t n = 0;
  for (const DrawChunk& r : runs) n += r.count;
  return n;
}

TEST(DrawChunks, RunsCoverEveryPrimitiveOnceInOrderWithTheirBoxes) {
  const std::vector<float> xy = gridSegments();
  const auto chunks = chunkPrimitives(xy, 2, xy.size() / 4);
  ASSERT_GT(chunks.size(), 1u);
  // The index where the next chunk has to start. Comparing it with each chunk's start rules out
  // gaps and overlaps, and the check against 10,000 after the loop rules out a missing tail.
  std::int32_t next = 0;
  for (const DrawChunk& c : chunks) {
    EXPECT_EQ(c.first, next);
    EXPECT_GT(c.count, 0);
    EXPECT_LE(static_cast<std::size_t>(c.count), kChunkPrimitives);
    for (std::int32_t i = c.first; i < c.first + c.count; ++i) {
      // Both end points have to lie in the chunk's box: k = 0 reads the start and k = 2 the end.
      for (std::size_t k = 0; k < 4; k += 2) {
        const float x = xy[static_cast<std::size_t>(i) * 4 + k];
        const float y = xy[static_cast<std::size_t>(i) * 4 + k + 1];
        EXPECT_TRUE(x >= c.bounds.minX && x <= c.bounds.maxX && y >= c.bounds.minY &&
                    y <= c.bounds.maxY);
      }
    }
    next = c.first + c.count;
  }
  EXPECT_EQ(next, 10'000);
}

TEST(DrawChunks, AViewOfOneCornerDrawsOnlyWhatCanReachIt) {
  const std::vector<float> xy = gridSegments();
  const auto chunks = chunkPrimitives(xy, 2, xy.size() / 4);
  struct Case {
    const char* what;
    scene::Bounds view;
    double margin;
    std::int64_t atLeast;
    std::int64_t atMost;
  };
  // The lower limits count segments lying wholly in the view. For the bottom-left corner these are
  // 11 rows (y = 0 to 10) of 10 segments, hence 110; the top-right corner has only rows 90 to 99,
  // hence 100. In the last case the view starts at x = 101 and the drawing ends at 100, so only
  // the margin of 2 brings it into reach.
  const Case cases[] = {
      {"everything", {-1, -1, 101, 101}, 0, 10'000, 10'000},
      {"the bottom-left corner, a hundredth of the area", {0, 0, 10, 10}, 0, 110, 2'000},
      {"the top-right corner", {90, 90, 100, 100}, 0, 100, 2'000},
      {"beside the drawing", {200, 200, 300, 300}, 0, 0, 0},
      {"beside it, but within the margin", {101, 50, 110, 60}, 2, 1, 2'000},
  };
  std::vector<DrawChunk> runs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same vector serves all cases, so visibleRuns has to replace what the case before left in
    // it; otherwise the case that expects 0 would fail.
    visibleRuns(chunks, c.view, c.margin, runs);
    const std::int64_t n = primitivesIn(runs);
    EXPECT_GE(n, c.atLeast);
    EXPECT_LE(n, c.atMost);
    // Runs that follow each other are one draw.
    for (std::size_t i = 1; i < runs.size(); ++i) {
      // Strictly less, because an equal value would mean two touching runs that should have been
      // joined.
      EXPECT_LT(runs[i - 1].first + runs[i - 1].count, runs[i].first);
    }
  }
}

TEST(DrawChunks, RunsWithPointsThatAreNotFiniteAreAlwaysDrawn) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<float> cases[] = {
      {0, 0, kNan, 1},
      {kInf, 0, 1, 1},
      {kNan, kNan, kNan, kNan},
  };
  std::vector<DrawChunk> runs;
  for (const auto& xy : cases) {
    const auto chunks = chunkPrimitives(xy, 2, 1);
    ASSERT_EQ(chunks.size(), 1u);
    // This view is far from every finite coordinate in the cases, so a run can only survive
    // because of its points that are not finite.
    visibleRuns(chunks, {500, 500, 600, 600}, 0, runs);
    EXPECT_EQ(primitivesIn(runs), 1);
  }
  // Fewer coordinates than primitives claimed: only whole primitives count.
  EXPECT_EQ(primitivesIn(chunkPrimitives(std::vector<float>{0, 0, 1, 1, 2}, 2, 5)), 1);
  EXPECT_TRUE(chunkPrimitives({}, 2, 0).empty());
}

TEST(DrawChunks, VisibleBoxIsWhatTheCameraShowsOfTheRectangle) {
  struct Case {
    const char* what;
    Camera camera;
    double width;
    double height;
    PixelRect rect;
    scene::Bounds expected;
  };
  const double r2 = std::sqrt(2.0);
  constexpr double kAll = std::numeric_limits<double>::infinity();
  // At scale 2 the 100 x 80 target shows 50 x 40 units around (50, 40), hence x 25 to 75 and y 20
  // to 60. Pixel rows grow downwards, so the top-left quarter keeps the upper half, y 40 to 60.
  // The turned 2 x 2 square reaches half its diagonal, the square root of 2, from the centre.
  const Case cases[] = {
      {"whole target", {50, 40, 2, 0}, 100, 80, {0, 0, 100, 80}, {25, 20, 75, 60}},
      {"top-left quarter", {50, 40, 2, 0}, 100, 80, {0, 0, 50, 40}, {25, 40, 50, 60}},
      {"turned by 45 degrees",
       {0, 0, 1, std::numbers::pi / 4},
       2,
       2,
       {0, 0, 2, 2},
       {-r2, -r2, r2, r2}},
      {"no usable scale", {0, 0, 0, 0}, 10, 10, {0, 0, 10, 10}, {-kAll, -kAll, kAll, kAll}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const scene::Bounds b = visibleLocalBox(c.camera, c.width, c.height, c.rect);
    const double got[] = {b.minX, b.minY, b.maxX, b.maxY};
    const double want[] = {c.expected.minX, c.expected.minY, c.expected.maxX, c.expected.maxY};
    for (int i = 0; i < 4; ++i) {
      // Infinite edges are compared exactly, since infinity minus infinity is not a number and
      // would fail any tolerance.
      if (std::isinf(want[i])) {
        EXPECT_EQ(got[i], want[i]);
      } else {
        EXPECT_NEAR(got[i], want[i], 1e-9);
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::viewer
