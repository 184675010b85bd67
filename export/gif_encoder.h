#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "export/export_plan.h"

// GIF images of rendered drawings: one frame, a global palette of at most 256 colours
// chosen in 4-bit-per-channel groups, nearest-colour indices without dithering. The file
// itself (GIF89a, loop extension, LZW) is written by giflib.
namespace tavrin::exporting {

using PaletteColor = std::array<std::uint8_t, 3>;

// The palette and one index a pixel, rows from the top.
struct IndexedImage {
  std::vector<PaletteColor> palette;
  std::vector<std::uint8_t> indices;
};

// Pixels are grouped by the top four bits of red, green and blue (alpha ignored); each
// occupied group becomes the mean colour of its pixels. Above 256 groups, they are merged
// by median cut over the groups, weighted by their pixel counts. Every pixel takes the
// palette entry nearest (in RGB) to its group's colour. `rgba` has four bytes a pixel.
[[nodiscard]] IndexedImage quantizeForGif(std::span<const std::uint8_t> rgba);

// The colour table's size: 2^max(1, ceil(log2(paletteSize))).
[[nodiscard]] int gifTableSize(std::size_t paletteSize);

// The GIF file of an RGBA image (rows from the top, four bytes a pixel). Fails with
// "failed" and a short detail when the sizes do not match the bytes or giflib refuses.
[[nodiscard]] ExportResultOf<Bytes> encodeGif(std::span<const std::uint8_t> rgba, int width,
                                              int height);

}  // namespace tavrin::exporting
