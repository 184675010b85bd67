/*
 * Checks the arithmetic of tiled rendering without GL: how an image is cut, which tile edge a
 * context limit allows, which view each tile needs and how large a thumbnail is.
 */
#include <gtest/gtest.h>

#include "viewer/image_tiles.h"

namespace tavrin::viewer {
namespace {

TEST(ImageTiles, CutsFromTheTopLeftWithTheRemainderLast) {
  // Tiles run row by row. The remainders are 4000 - 2048 = 1952 and 2500 - 2048 = 452.
  const std::vector<ImageTile> tiles = planTiles(4000, 2500, 2048);
  const std::vector<ImageTile> expected{
      {0, 0, 2048, 2048}, {2048, 0, 1952, 2048}, {0, 2048, 2048, 452}, {2048, 2048, 1952, 452}};
  EXPECT_EQ(tiles, expected);
  EXPECT_EQ(planTiles(100, 50, 2048), (std::vector<ImageTile>{{0, 0, 100, 50}}));
  // An exact multiple adds no empty tile at the end.
  EXPECT_EQ(planTiles(4096, 1, 2048).size(), 2u);
  EXPECT_TRUE(planTiles(0, 10, 2048).empty());
}

TEST(ImageTiles, TileEdgeFollowsTheContextLimit) {
  // A limit of 0 gives the default edge, and a large limit does not raise it.
  EXPECT_EQ(tileSize(0), 2048);
  EXPECT_EQ(tileSize(1024), 1024);
  EXPECT_EQ(tileSize(16384), 2048);
}

TEST(ImageTiles, NeighbouringTilesMeetWithoutASeam) {
  const scene::Bounds range{-50, -20, 150, 80};  // 200 x 100 units in 400 x 200 pixels
  const std::vector<ImageTile> tiles = planTiles(400, 200, 128);
  ASSERT_EQ(tiles.size(), 8u);
  for (const ImageTile& t : tiles) {
    SCOPED_TRACE(::testing::Message() << t.x << "," << t.y);
    const ViewState v = tileView(range, 400, 200, t);
    // Smaller tiles at the edges keep the image's scale, 400 / 200 = 2.
    EXPECT_DOUBLE_EQ(v.scale, 2);
    // The tile's top-left pixel corner is the image's pixel (t.x, t.y) in local units.
    const ViewSize size{t.width, t.height};
    const Point corner = screenToLocal(v, size, {0, 0});
    EXPECT_NEAR(corner.x, range.minX + t.x / 2.0, 1e-9);
    EXPECT_NEAR(corner.y, range.maxY - t.y / 2.0, 1e-9);
  }
}

TEST(ImageTiles, ThumbnailsKeepTheAspect) {
  struct Case {
    double aspect;
    ViewSize expected;
  };
  // 320 / 1.5 is rounded to 213, a side never drops below 1, and an aspect of 0 gives a square.
  const Case cases[] = {{2, {320, 160}},  {0.5, {160, 320}}, {1, {320, 320}},
                        {1000, {320, 1}}, {1.5, {320, 213}}, {0, {320, 320}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    EXPECT_EQ(thumbnailSize(c.aspect, 320), c.expected);
  }
}

}  // namespace
}  // namespace tavrin::viewer
