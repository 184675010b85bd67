/*
 * Pulls the picture stored inside a drawing out as a complete image file, without decoding its
 * pixels. findEmbeddedPreview picks the route by the first bytes: a recognised DWG header leads to
 * a table of image offsets, anything else to a text search for the DXF section. Both routes only
 * locate the bytes, and pngPreview or bitmapPreview then checks the header fields and builds the
 * result. The result owns a copy, so it does not depend on the drawing's buffer afterwards.
 */
#include "host/cli/embedded_preview.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace tavrin::cli {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Larger pictures are not previews; refusing them keeps a hostile size from costing memory.
constexpr std::size_t kMaxPreviewBytes = std::size_t{16} << 20;
constexpr std::int64_t kMaxPreviewSide = 8192;

// Opens the preview section of a DWG file (R13 and later).
constexpr std::array<std::uint8_t, 16> kDwgPreviewSentinel{
    0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28, 0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
constexpr std::uint8_t kDwgBitmap = 2;
constexpr std::uint8_t kDwgPng = 6;

// The remaining length is computed only once the offset is known to lie within the data, so the
// subtraction cannot wrap.
std::optional<std::uint32_t> le32(Bytes b, std::size_t at) {
  if (at > b.size() || b.size() - at < 4) return std::nullopt;
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Has no bounds check of its own: the caller must know that four bytes exist at the offset. The
// minimum length in pngPreview covers both of its calls.
std::uint32_t be32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | static_cast<std::uint32_t>(b[at + 3]);
}

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

bool sideOk(std::int64_t side) {
  return side > 0 && side <= kMaxPreviewSide;
}

std::optional<EmbeddedPreview> pngPreview(Bytes png) {
  constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes are the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13,
  // checksum 4. The type is therefore at 12, the width at 16 and the height at 20.
  if (png.size() < 33 || !std::equal(kSignature.begin(), kSignature.end(), png.begin()) ||
      !std::equal(png.begin() + 12, png.begin() + 16, "IHDR")) {
    return std::nullopt;
  }
  // Widened to 64 bits so that a value above the int range stays positive and fails the side limit
  // instead of turning negative.
  const std::int64_t width = be32(png, 16);
  const std::int64_t height = be32(png, 20);
  if (!sideOk(width) || !sideOk(height)) return std::nullopt;
  return EmbeddedPreview{PreviewFormat::png, static_cast<int>(width), static_cast<int>(height),
                         std::vector<std::uint8_t>(png.begin(), png.end())};
}

// A device-independent bitmap (its info header, palette and pixels) as drawings store it.
std::optional<EmbeddedPreview> bitmapPreview(Bytes dib) {
  const auto headerSize = le32(dib, 0);
  // A header of at least 40 bytes that fits in the data is what lets the reads below, up to offset
  // 35, go without further checks.
  if (!headerSize || *headerSize < 40 || *headerSize > dib.size()) return std::nullopt;
  const auto width = static_cast<std::int32_t>(*le32(dib, 4));
  const auto height = static_cast<std::int32_t>(*le32(dib, 8));
  const unsigned bits = dib[14] | dib[15] << 8;
  const std::uint32_t compression = *le32(dib, 16);
  const std::uint32_t used = *le32(dib, 32);
  // A negative height is valid and means the rows are stored top down. It is widened before abs
  // because the smallest 32-bit value has no positive counterpart in 32 bits.
  if (!sideOk(width) || !sideOk(std::abs(static_cast<std::int64_t>(height)))) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return std::nullopt;
  }
  // Zero used colours means a full palette for up to 8 bits per pixel: 8 bits give 256 entries, 24
  // bits give none.
  std::uint64_t colours = used != 0 ? used : (bits <= 8 ? 1u << bits : 0u);
  if (colours > 256) return std::nullopt;
  // Three colour masks follow a 40-byte header for bit fields.
  const std::uint64_t masks = compression == 3 && *headerSize == 40 ? 12 : 0;
  // Offset of the pixels from the start of the finished file. An 8-bit picture with a 40-byte
  // header and a full palette gives 14 + 40 + 0 + 256 * 4 = 1078.
  const std::uint64_t pixels = 14 + std::uint64_t{*headerSize} + masks + colours * 4;
  EmbeddedPreview preview{PreviewFormat::bmp, width, static_cast<int>(std::abs(height)), {}};
  preview.image.reserve(14 + dib.size());
  preview.image.push_back('B');
  preview.image.push_back('M');
  // The 14-byte file header is the two letters, the file size, four reserved zero bytes and the
  // pixel offset, in that order.
  putLe32(preview.image, static_cast<std::uint32_t>(14 + dib.size()));
  putLe32(preview.image, 0);
  putLe32(preview.image, static_cast<std::uint32_t>(pixels));
  preview.image.insert(preview.image.end(), dib.begin(), dib.end());
  return preview;
}

bool supportedDwg(Bytes b) {
  // 0x11 bytes reach just past the four-byte offset that dwgPreview reads at 0x0D. The two
  // characters after "AC10" must be digits, so "AC1015" gives 15 and is accepted, while "AC1009"
  // gives 9 and is not.
  if (b.size() < 0x11 || !std::equal(b.begin(), b.begin() + 4, "AC10")) return false;
  const int version = (b[4] - '0') * 10 + (b[5] - '0');
  return b[4] >= '0' && b[4] <= '9' && b[5] >= '0' && b[5] <= '9' && version >= 12;
}

std::optional<EmbeddedPreview> dwgPreview(Bytes b) {
  const auto seeker = le32(b, 0x0D);
  // The 5 extra bytes are the four skipped after the sentinel and the entry count, so reading the
  // count below stays in range.
  if (!seeker || *seeker > b.size() || b.size() - *seeker < kDwgPreviewSentinel.size() + 5) {
    return std::nullopt;
  }
  const std::size_t at = *seeker;
  if (!std::equal(kDwgPreviewSentinel.begin(), kDwgPreviewSentinel.end(), b.begin() + at)) {
    return std::nullopt;
  }
  std::size_t entry = at + kDwgPreviewSentinel.size() + 4;
  const unsigned count = b[entry++];
  std::optional<EmbeddedPreview> bitmap;
  // Each entry takes 9 bytes: a code, then a four-byte start and a four-byte size, the start
  // counted from the beginning of the file. A count larger than the data holds ends the loop at
  // the last whole entry.
  for (unsigned i = 0; i < count && entry + 9 <= b.size(); ++i, entry += 9) {
    const std::uint8_t code = b[entry];
    const std::uint32_t start = *le32(b, entry + 1);
    const std::uint32_t size = *le32(b, entry + 5);
    // A bad entry is passed over so that a later one can still serve. The size is compared with
    // what remains after the start, which avoids a sum that could overflow.
    if (start > b.size() || size > b.size() - start || size > kMaxPreviewBytes) continue;
    const Bytes image = b.subspan(start, size);
    if (code == kDwgPng) {
      // A usable PNG ends the search at once, while a bitmap waits until all entries have been
      // seen. A bitmap that fails its checks leaves the slot empty for the next one.
      if (auto png = pngPreview(image)) return png;
    } else if (code == kDwgBitmap && !bitmap) {
      bitmap = bitmapPreview(image);
    }
  }
  return bitmap;
}

// Dropping the carriage return lets files with either kind of line end compare equal; a blank line
// gives an empty view.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The THUMBNAILIMAGE section of a text DXF: group 90 the byte count, groups 310 the bytes
// in hexadecimal, a bitmap or (newer writers) a PNG.
std::optional<EmbeddedPreview> dxfPreview(Bytes b) {
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  constexpr std::string_view kName = "THUMBNAILIMAGE";
  // Searches backwards from the end of the text. A match at position 0 cannot be a section name,
  // as two lines must come before it, and stopping there keeps found - 1 from wrapping.
  for (std::size_t found = text.rfind(kName); found != std::string_view::npos && found > 0;
       found = text.rfind(kName, found - 1)) {
    // The section's name: a whole line after group code 2, not some text's value.
    const std::size_t lineStart = text.rfind('\n', found - 1);
    if (lineStart == std::string_view::npos ||
        trimmed(text.substr(lineStart + 1, found - lineStart - 1)) != "") {
      continue;
    }
    const std::size_t nameEnd = std::min(text.find('\n', found), text.size());
    if (trimmed(text.substr(found + kName.size(), nameEnd - found - kName.size())) != "") {
      continue;
    }
    // Finds the start of the line above the name, which holds the group code. With no earlier line
    // break, that line begins at 0.
    const std::size_t codeStart =
        lineStart == 0 ? std::string_view::npos : text.rfind('\n', lineStart - 1);
    const std::size_t from = codeStart == std::string_view::npos ? 0 : codeStart + 1;
    if (trimmed(text.substr(from, lineStart - from)) != "2") continue;
    std::size_t at = text.find('\n', found);
    std::vector<std::uint8_t> bytes;
    std::uint64_t declared = 0;
    // Takes two lines per round, a group code and its value; at rests on the line break before the
    // next code. A code with no value line after it ends the loop.
    while (at != std::string_view::npos && at + 1 < text.size()) {
      const std::size_t codeEnd = text.find('\n', at + 1);
      if (codeEnd == std::string_view::npos) break;
      const std::size_t valueEnd = std::min(text.find('\n', codeEnd + 1), text.size());
      const std::string_view code = trimmed(text.substr(at + 1, codeEnd - at - 1));
      const std::string_view value = trimmed(text.substr(codeEnd + 1, valueEnd - codeEnd - 1));
      at = valueEnd;
      // Group 0 starts the next record, so the section's data ends here.
      if (code == "0") break;
      if (code == "90") {
        declared = std::strtoull(std::string(value).c_str(), nullptr, 10);
        if (declared > kMaxPreviewBytes) return std::nullopt;
      } else if (code == "310") {
        // Two digits make one byte, so "1F0A" adds two bytes and an odd length is refused. The
        // total is checked before the line is decoded.
        if (value.size() % 2 != 0 || bytes.size() + value.size() / 2 > kMaxPreviewBytes) {
          return std::nullopt;
        }
        for (std::size_t i = 0; i < value.size(); i += 2) {
          const int high = hexDigit(value[i]);
          const int low = hexDigit(value[i + 1]);
          if (high < 0 || low < 0) return std::nullopt;
          bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
      }
    }
    // A missing or zero byte count is accepted, but a stated one must match exactly, which catches
    // truncated data. Once a real section has been found its result is final, and earlier matches
    // are not tried.
    if (bytes.empty() || (declared != 0 && declared != bytes.size())) return std::nullopt;
    if (auto png = pngPreview(bytes)) return png;
    return bitmapPreview(bytes);
  }
  return std::nullopt;
}

}  // namespace

std::string_view formatName(PreviewFormat format) {
  return format == PreviewFormat::png ? "png" : "bmp";
}

std::optional<EmbeddedPreview> findEmbeddedPreview(std::span<const std::uint8_t> drawing) {
  if (supportedDwg(drawing)) return dwgPreview(drawing);
  return dxfPreview(drawing);
}

}  // namespace tavrin::cli
