/*
 * Wraps raw RGBA pixels in a QImage and turns such images into PNG or JPEG bytes in memory, or
 * into a data URL of a small JPEG. Pixels that do not fit their stated size become a null QImage,
 * which thumbnailImage() passes on as null and encodeImage() finally reports as an error.
 */
#include "viewer/image_encoding.h"

#include <QBuffer>
#include <QImageWriter>

namespace tavrin::viewer {

QImage asQImage(const RgbaImage& image) {
  // The QImage reads width * 4 bytes a row straight from the vector, so the byte count must match
  // exactly: 2 x 3 pixels need 24.
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return {};
  }
  // Every pixel is opaque, so the writers see no alpha channel.
  return QImage(image.pixels.data(), image.width, image.height, image.width * 4,
                QImage::Format_RGBX8888);
}

std::expected<std::vector<std::uint8_t>, std::string> encodeImage(const QImage& image,
                                                                  std::string_view format,
                                                                  int quality) {
  if (image.isNull()) return std::unexpected(std::string("no image to encode"));
  const bool jpeg = format == "jpg" || format == "jpeg";
  if (!jpeg && format != "png") {
    return std::unexpected("no encoder for " + std::string(format));
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, jpeg ? "jpeg" : "png");
  // A negative quality keeps the writer's own default.
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image) || buffer.data().isEmpty()) {
    return std::unexpected(std::string(jpeg ? "JPEG" : "PNG") +
                           " encoder: " + writer.errorString().toStdString());
  }
  const QByteArray& data = buffer.data();
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

QImage thumbnailImage(const QImage& image, int size) {
  if (image.isNull()) return {};
  // The target already carries the aspect, rounded to whole pixels, so scaled() must not fit it
  // again: 400 x 200 at size 100 gives 100 x 50.
  const ViewSize target = thumbnailSize(static_cast<double>(image.width()) / image.height(), size);
  return image.scaled(target.width, target.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<std::string> jpegThumbnailDataUrl(const QImage& image, int size, int quality) {
  const QImage small = thumbnailImage(image, size);
  auto bytes = encodeImage(small, "jpg", quality);
  if (!bytes) return std::nullopt;
  const QByteArray raw(reinterpret_cast<const char*>(bytes->data()),
                       static_cast<qsizetype>(bytes->size()));
  return "data:image/jpeg;base64," + raw.toBase64().toStdString();
}

}  // namespace tavrin::viewer
