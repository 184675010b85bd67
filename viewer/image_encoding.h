#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "viewer/image_render.h"

// PNG and JPEG files and thumbnails of rendered pictures, through Qt's image writers.
namespace tavrin::viewer {

inline constexpr int kJpegExportQuality = 92;
inline constexpr int kThumbnailQuality = 72;

// The picture as an opaque QImage sharing its pixels: `image` must outlive the result.
QImage asQImage(const RgbaImage& image);

// "png" (lossless, 8 bits a channel, no alpha) or "jpg" at `quality` (0..100). Fails with
// a short technical text when the writer yields nothing.
std::expected<std::vector<std::uint8_t>, std::string> encodeImage(const QImage& image,
                                                                  std::string_view format,
                                                                  int quality = -1);

// A JPEG data address ("data:image/jpeg;base64,…") of the picture scaled with smoothing to
// `size` x round(size / aspect) (or round(size * aspect) x size for a tall one). None when
// the writer fails.
std::optional<std::string> jpegThumbnailDataUrl(const QImage& image, int size,
                                                int quality = kThumbnailQuality);

// The picture scaled smoothly to the thumbnail size of its aspect.
QImage thumbnailImage(const QImage& image, int size);

}  // namespace tavrin::viewer
