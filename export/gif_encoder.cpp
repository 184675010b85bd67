/*
 * Turns RGBA pixels into a single-frame GIF held in memory. The pixels are first sorted into 4096
 * coarse colour groups, and everything up to the final indexing works on those groups, so the cost
 * of choosing a palette does not grow with the image. Up to 256 occupied groups become palette
 * entries directly; beyond that, median cut picks 256 colours and each group takes the nearest.
 * The encoder then drives giflib in stream order: screen with the global palette, extensions,
 * image descriptor, rows, close. Alpha is ignored throughout.
 */
#include "export/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <string>

namespace tavrin::exporting {

namespace {

// Sixteen levels for each of three channels; groupOf() must stay below this count.
constexpr std::size_t kGroups = 4096;
constexpr std::size_t kMaxColors = 256;

// Packs the top four bits of each channel into twelve: (255, 128, 16) gives 15, 8, 1 and so 3969.
std::size_t groupOf(const std::uint8_t* px) {
  return static_cast<std::size_t>((px[0] >> 4) << 8 | (px[1] >> 4) << 4 | (px[2] >> 4));
}

// Keeps sums rather than a mean, so that groups can be merged without rounding twice.
struct Group {
  std::uint64_t count = 0;
  std::array<std::uint64_t, 3> sum{};
  [[nodiscard]] PaletteColor mean() const {
    PaletteColor c{};
    if (count == 0) return c;
    for (int i = 0; i < 3; ++i) {
      // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives 3.
      c[static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>((sum[static_cast<std::size_t>(i)] + count / 2) / count);
    }
    return c;
  }
};

// A box of occupied groups for median cut.
struct Box {
  std::vector<std::size_t> groups;
};

// Weighted by pixels, so a large area pulls the colour harder than a few stray pixels.
PaletteColor boxColor(const Box& box, const std::vector<Group>& groups) {
  Group total;
  for (const std::size_t g : box.groups) {
    total.count += groups[g].count;
    for (std::size_t i = 0; i < 3; ++i) total.sum[i] += groups[g].sum[i];
  }
  return total.mean();
}

// Splits the box with the widest channel range at the pixel-weighted median until there
// are `limit` boxes or none can be split.
std::vector<Box> medianCut(std::vector<std::size_t> occupied, const std::vector<Group>& groups,
                           const std::vector<PaletteColor>& colors, std::size_t limit) {
  std::vector<Box> boxes{Box{std::move(occupied)}};
  while (boxes.size() < limit) {
    // The index past the end means that no box can be split.
    std::size_t best = boxes.size();
    int bestRange = 0;
    std::size_t bestChannel = 0;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].groups.size() < 2) continue;
      for (std::size_t ch = 0; ch < 3; ++ch) {
        int lo = 255;
        int hi = 0;
        for (const std::size_t g : boxes[b].groups) {
          lo = std::min<int>(lo, colors[g][ch]);
          hi = std::max<int>(hi, colors[g][ch]);
        }
        // Strictly greater, so a tie keeps the earlier box and channel.
        if (hi - lo > bestRange) {
          bestRange = hi - lo;
          best = b;
          bestChannel = ch;
        }
      }
    }
    if (best == boxes.size()) break;
    std::vector<std::size_t>& members = boxes[best].groups;
    std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
      return colors[a][bestChannel] < colors[b][bestChannel];
    });
    std::uint64_t total = 0;
    for (const std::size_t g : members) total += groups[g].count;
    std::uint64_t running = 0;
    std::size_t cut = 1;
    // Stopping before the last member leaves both halves occupied. Counts 5, 1, 1 cut after the
    // first group; counts 1, 1, 6 never reach half in the loop and cut after the second.
    for (std::size_t i = 0; i + 1 < members.size(); ++i) {
      running += groups[members[i]].count;
      cut = i + 1;
      if (running * 2 >= total) break;
    }
    Box upper{std::vector<std::size_t>(members.begin() + static_cast<std::ptrdiff_t>(cut),
                                       members.end())};
    // Must come before push_back, which may reallocate `boxes` and leave `members` dangling.
    members.resize(cut);
    boxes.push_back(std::move(upper));
  }
  return boxes;
}

int squaredDistance(const PaletteColor& a, const PaletteColor& b) {
  int d = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const int e = static_cast<int>(a[i]) - static_cast<int>(b[i]);
    d += e * e;
  }
  return d;
}

// giflib's output callback; returning fewer bytes than `length` would count as a failed write.
int writeToBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

std::string gifError(const char* step, int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + step + (text ? std::string(": ") + text : std::string());
}

}  // namespace

// Colours sharing a group merge into their mean even when the palette has room: (0, 0, 0) and (10,
// 10, 10) become one entry.
IndexedImage quantizeForGif(std::span<const std::uint8_t> rgba) {
  const std::size_t pixels = rgba.size() / 4;
  std::vector<Group> groups(kGroups);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* px = rgba.data() + i * 4;
    Group& g = groups[groupOf(px)];
    ++g.count;
    for (std::size_t c = 0; c < 3; ++c) g.sum[c] += px[c];
  }
  std::vector<std::size_t> occupied;
  std::vector<PaletteColor> groupColor(kGroups);
  for (std::size_t g = 0; g < kGroups; ++g) {
    if (groups[g].count == 0) continue;
    occupied.push_back(g);
    groupColor[g] = groups[g].mean();
  }

  IndexedImage out;
  std::vector<std::uint8_t> groupIndex(kGroups, 0);
  if (occupied.size() <= kMaxColors) {
    for (const std::size_t g : occupied) {
      groupIndex[g] = static_cast<std::uint8_t>(out.palette.size());
      out.palette.push_back(groupColor[g]);
    }
  } else {
    for (const Box& box : medianCut(occupied, groups, groupColor, kMaxColors)) {
      out.palette.push_back(boxColor(box, groups));
    }
    // Searches the whole palette instead of keeping the group's own box, since another box's
    // colour may be nearer. Ties take the lower index.
    for (const std::size_t g : occupied) {
      int bestDistance = std::numeric_limits<int>::max();
      for (std::size_t p = 0; p < out.palette.size(); ++p) {
        const int d = squaredDistance(groupColor[g], out.palette[p]);
        if (d < bestDistance) {
          bestDistance = d;
          groupIndex[g] = static_cast<std::uint8_t>(p);
        }
      }
    }
  }
  out.indices.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i)
    out.indices[i] = groupIndex[groupOf(rgba.data() + i * 4)];
  return out;
}

// GIF colour tables hold a power of two entries, at least 2: 5 colours need 8, one colour needs 2.
// GifMakeMapObject refuses other counts.
int gifTableSize(std::size_t paletteSize) {
  int bits = 1;
  while ((std::size_t{1} << bits) < paletteSize) ++bits;
  return 1 << bits;
}

ExportResultOf<Bytes> encodeGif(std::span<const std::uint8_t> rgba, int width, int height) {
  // GIF stores sizes in 16 bits. The sides are widened before multiplying, as 65535 x 65535
  // overflows an int.
  if (width < 1 || height < 1 || width > 65535 || height > 65535 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return exportFailure(ExportErrorCode::failed, "GIF: image size " + std::to_string(width) +
                                                      " x " + std::to_string(height) +
                                                      " does not match its pixels");
  }
  IndexedImage indexed = quantizeForGif(rgba);
  const int tableSize = gifTableSize(indexed.palette.size());

  // Declared before `owner` so that it outlives it: closing on an error path may still write here.
  Bytes bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, writeToBytes, &error);
  if (!gif) return exportFailure(ExportErrorCode::failed, gifError("open", error));
  // Closes the file on every path; on success the trailer is written by the explicit close.
  auto closer = [](GifFileType* g) {
    int ignored = 0;
    EGifCloseFile(g, &ignored);
  };
  std::unique_ptr<GifFileType, decltype(closer)> owner(gif, closer);

  std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(
      GifMakeMapObject(tableSize, nullptr), GifFreeMapObject);
  if (!map) return exportFailure(ExportErrorCode::failed, "GIF: no memory for the colour table");
  // Entries past the palette are padded with black; no pixel refers to them.
  for (int i = 0; i < tableSize; ++i) {
    GifColorType& c = map->Colors[i];
    const bool used = static_cast<std::size_t>(i) < indexed.palette.size();
    const PaletteColor p = used ? indexed.palette[static_cast<std::size_t>(i)] : PaletteColor{};
    c.Red = p[0];
    c.Green = p[1];
    c.Blue = p[2];
  }

  // Must precede the screen descriptor, which writes the version header; extensions need the 89a
  // version.
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, width, height, 8, 0, map.get()) == GIF_ERROR) {
    return exportFailure(ExportErrorCode::failed, gifError("screen", gif->Error));
  }
  // Loops forever, also as a single frame, so viewers treat it like any looping GIF.
  static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block 1 followed by a 16-bit loop count, where zero means endless.
  static const GifByteType kLoop[] = {1, 0, 0};
  // No disposal, no user input, no transparency; delay 0; transparent index 0.
  static const GifByteType kControl[] = {0, 0, 0, 0};
  // The graphics control extension comes last because it applies to the image that follows it.
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof kApplication, kApplication) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif) == GIF_ERROR ||
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof kControl, kControl) == GIF_ERROR) {
    return exportFailure(ExportErrorCode::failed, gifError("extension", gif->Error));
  }
  // Not interlaced, so rows go out top to bottom; without a local map the image uses the global
  // palette.
  if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_ERROR) {
    return exportFailure(ExportErrorCode::failed, gifError("image", gif->Error));
  }
  for (int row = 0; row < height; ++row) {
    GifPixelType* line =
        indexed.indices.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    if (EGifPutLine(gif, line, width) == GIF_ERROR) {
      return exportFailure(ExportErrorCode::failed, gifError("pixels", gif->Error));
    }
  }
  // Closing frees the file whatever it answers.
  GifFileType* closing = owner.release();
  // The code comes back through `error`, because the file object is already freed and its Error
  // field cannot be read.
  if (EGifCloseFile(closing, &error) == GIF_ERROR)
    return exportFailure(ExportErrorCode::failed, gifError("close", error));
  return bytes;
}

}  // namespace tavrin::exporting
