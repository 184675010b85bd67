/*
 * Arithmetic for cutting an image into tiles, aiming a view at one of them and sizing thumbnails;
 * all tiles of an image share one scale, so neighbours line up.
 */
#include "viewer/image_tiles.h"

#include <algorithm>
#include <cmath>

namespace tavrin::viewer {

int tileSize(int maxTextureSize) {
  return maxTextureSize > 0 ? std::min(kMaxTileSize, maxTextureSize) : kMaxTileSize;
}

std::vector<ImageTile> planTiles(int width, int height, int tileSize) {
  std::vector<ImageTile> tiles;
  if (width <= 0 || height <= 0 || tileSize <= 0) return tiles;
  for (int y = 0; y < height; y += tileSize) {
    for (int x = 0; x < width; x += tileSize) {
      // The last column and row are cut to fit: width 10 at tile size 4 gives 4, 4 and 2.
      tiles.push_back({x, y, std::min(tileSize, width - x), std::min(tileSize, height - y)});
    }
  }
  return tiles;
}

ViewState tileView(const scene::Bounds& range, int width, int height, const ImageTile& tile) {
  const double scale = width / std::max(range.maxX - range.minX, 1e-9);
  const double sx = (range.minX + range.maxX) / 2;
  const double sy = (range.minY + range.maxY) / 2;
  ViewState v;
  v.cx = sx + (tile.x + tile.width / 2.0 - width / 2.0) / scale;
  // Image y grows downwards and view y upwards, hence the minus.
  v.cy = sy - (tile.y + tile.height / 2.0 - height / 2.0) / scale;
  v.scale = scale;
  return v;
}

ViewSize thumbnailSize(double aspect, int size) {
  size = std::max(size, 1);
  if (!std::isfinite(aspect) || aspect <= 0) aspect = 1;
  // Never below 1: size 100 at aspect 1000 would otherwise round to height 0.
  const auto rounded = [](double v) { return std::max(1, static_cast<int>(std::floor(v + 0.5))); };
  if (aspect >= 1) return {size, rounded(size / aspect)};
  return {rounded(size * aspect), size};
}

}  // namespace tavrin::viewer
