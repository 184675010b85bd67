#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavrin::cli {

enum class PreviewFormat : std::uint8_t { bmp, png };

[[nodiscard]] std::string_view formatName(PreviewFormat format);

// The picture a drawing carries of itself: the preview in a DWG file's header, or a DXF's
// THUMBNAILIMAGE section (text DXF).
struct EmbeddedPreview {
  PreviewFormat format = PreviewFormat::png;
  int width = 0;
  int height = 0;
  // A whole image file as a decoder takes it: a PNG as stored, a bitmap with the file
  // header that drawings leave out put in front.
  std::vector<std::uint8_t> image;
};

// The drawing's embedded preview, or none when it has none or it is damaged. Only reads
// the header and the preview itself (a DWG), or scans the text once (a DXF); every offset
// and size is checked against the bytes, so any input is safe. A PNG is preferred over a
// bitmap when a DWG has both.
[[nodiscard]] std::optional<EmbeddedPreview> findEmbeddedPreview(
    std::span<const std::uint8_t> drawing);

}  // namespace tavrin::cli
