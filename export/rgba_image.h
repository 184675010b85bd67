#pragma once

#include <cstdint>
#include <vector>

namespace tavrin::exporting {

// A rendered picture: opaque RGBA, four bytes a pixel, rows from the top. Moved, never
// copied, between the renderer, the encoders and the export worker.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace tavrin::exporting
