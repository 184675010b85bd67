#pragma once

#include <vector>

#include "scene/scene.h"
#include "viewer/view_math.h"

// How an image larger than the GPU allows is cut into tiles, and what each tile shows.
namespace tavrin::viewer {

inline constexpr int kMaxTileSize = 2048;

// Pixels of the image, from its top-left corner.
struct ImageTile {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ImageTile&, const ImageTile&) = default;
};

// min(2048, the context's limit), 2048 when it reports none.
int tileSize(int maxTextureSize);

// Rows from the top, each row from the left; the last column and row take the remainder.
std::vector<ImageTile> planTiles(int width, int height, int tileSize);

// The view of one tile: the image shows `range` across its `width` pixels, centred, at one
// scale for all tiles, so that tiles meet without a seam.
ViewState tileView(const scene::Bounds& range, int width, int height, const ImageTile& tile);

// The size of a thumbnail of at most `size` pixels on its longer side for a picture of
// that aspect (width / height): size x round(size / a) when wide, else round(size * a) x
// size; at least 1 pixel each way.
ViewSize thumbnailSize(double aspect, int size);

}  // namespace tavrin::viewer
