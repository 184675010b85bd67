/*
 * Checks the GIF encoder in two stages: the palette that quantizeForGif builds, and the whole file
 * from encodeGif. Small RGBA pictures with known colours go in. The file's header is compared byte
 * by byte, then decode has PIL read the same file, so that an error shared by encoder and test
 * cannot hide. Colours are compared as packed 0xRRGGBB numbers throughout the round trip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/gif_encoder.h"
#include "export/tests/pdf_test_support.h"
#include "testing/prerequisites.h"

namespace tavrin::exporting {
namespace {

using testing::pilPython;
using testing::runTool;
using testing::ScratchDir;

// An opaque test picture, stored row by row with four bytes to a pixel. Neither accessor checks
// its coordinates, so x and y must lie inside the picture.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  void set(int x, int y, std::uint32_t rgb) {
    std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                            4];
    p[0] = static_cast<std::uint8_t>(rgb >> 16);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb);
    p[3] = 255;
  }
  [[nodiscard]] std::uint32_t at(int x, int y) const {
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                   static_cast<std::size_t>(x)) *
                                  4];
    return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
};

Picture filled(int width, int height, std::uint32_t rgb) {
  // The buffer starts as zeros, alpha included; setting each pixel below also makes it opaque.
  Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height) * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.set(x, y, rgb);
  }
  return p;
}

// Black lines on white with the greys antialiasing leaves beside them.
Picture blackOnWhite() {
  // The four values differ in their upper four bits (F, 0, 8 and 4), so none shares a group with
  // another and each survives exactly.
  Picture p = filled(40, 20, 0xFFFFFF);
  for (int x = 0; x < 40; ++x) {
    p.set(x, 10, 0x000000);
    p.set(x, 9, 0x808080);
    p.set(x, 11, 0x404040);
  }
  return p;
}

// More colours than a palette holds: 300 groups of the 4-bit grid.
Picture manyColours() {
  Picture p = filled(30, 10, 0);
  for (int i = 0; i < 300; ++i) {
    // Multiples of 17 repeat one hex digit (11 * 17 = 0xBB), so each step is a new 4-bit group.
    // Red and green give 256 pairs, and blue moves from 0x80 to 0x91 for the last 44. Pixel 299,
    // at (29, 9), is 0xBB2291.
    const std::uint32_t r = static_cast<std::uint32_t>(i % 16) * 17;
    const std::uint32_t g = static_cast<std::uint32_t>((i / 16) % 16) * 17;
    const std::uint32_t b = static_cast<std::uint32_t>(i / 256) * 17 + 0x80;
    p.set(i % 30, i / 30, r << 16 | g << 8 | b);
  }
  return p;
}

// What PIL reads from the file: header fields, the colour table and every pixel.
struct Decoded {
  std::string format;
  std::string version;
  int width = 0;
  int height = 0;
  // Stays -1 when the file carries no loop entry, which keeps that apart from 0, a loop without
  // end.
  int loop = -1;
  std::vector<std::uint32_t> table;
  std::vector<std::uint32_t> pixels;
  bool transparency = false;
};

Decoded decode(const std::string& python, const std::string& path) {
  const std::string scriptPath = path + ".py";
  const std::string script =
      "import json,sys\n"
      "from PIL import Image\n"
      "im=Image.open(sys.argv[1])\n"
      "pal=im.getpalette() or []\n"
      "rgb=im.convert('RGB').tobytes()\n"
      "print(json.dumps({'format':im.format,'version':im.info.get('version',b'').decode(),"
      "'size':im.size,'loop':im.info.get('loop',-1),'transparency':'transparency' in im.info,"
      "'table':[pal[i]<<16|pal[i+1]<<8|pal[i+2] for i in range(0,len(pal),3)],"
      "'pixels':[rgb[i]<<16|rgb[i+1]<<8|rgb[i+2] for i in range(0,len(rgb),3)]}))\n";
  testing::writeBytes(scriptPath, Bytes(script.begin(), script.end()));
  const auto run = runTool(python + " '" + scriptPath + "' '" + path + "'");
  Decoded d;
  // Parsing without exceptions: the output also holds stderr, so a Python traceback gives a
  // discarded value and is shown as the failure. The caller then gets an empty Decoded, whose
  // sizes fail its checks before a pixel is indexed.
  const auto json = nlohmann::json::parse(run.output, nullptr, false);
  if (json.is_discarded()) {
    ADD_FAILURE() << run.output;
    return d;
  }
  d.format = json["format"];
  d.version = json["version"];
  d.width = json["size"][0];
  d.height = json["size"][1];
  d.loop = json["loop"];
  d.transparency = json["transparency"];
  d.table = json["table"].get<std::vector<std::uint32_t>>();
  d.pixels = json["pixels"].get<std::vector<std::uint32_t>>();
  return d;
}

TEST(GifEncoder, TableSizeIsThePowerOfTwoAtOrAboveThePalette) {
  // A GIF stores its table size as an exponent, with 2 as the smallest table, so palettes of 0 and
  // 1 colours still get two entries. 5 colours go up to 8, and 129 to 256.
  const std::pair<std::size_t, int> cases[] = {{0, 2}, {1, 2}, {2, 2},     {3, 4},
                                               {4, 4}, {5, 8}, {129, 256}, {256, 256}};
  for (const auto& [palette, table] : cases) EXPECT_EQ(gifTableSize(palette), table) << palette;
}

TEST(GifEncoder, KeepsOnlyTheColoursPresentAndMergesBeyond256) {
  const IndexedImage lines = quantizeForGif(blackOnWhite().rgba);
  const std::set<PaletteColor> expected{
      {255, 255, 255}, {0, 0, 0}, {0x80, 0x80, 0x80}, {0x40, 0x40, 0x40}};
  EXPECT_EQ(std::set<PaletteColor>(lines.palette.begin(), lines.palette.end()), expected);
  // The set above ignores order but would also hide a duplicate entry; the count rules that out.
  EXPECT_EQ(lines.palette.size(), 4u);

  // Colours in one 4-bit group share an entry: their mean.
  Picture near = filled(2, 1, 0x102030);
  // Both colours have the upper digits 1, 2 and 3, so they fall in one group; the mean of 0x10 and
  // 0x12 is 0x11, and likewise for the other channels.
  near.set(1, 0, 0x122232);
  const IndexedImage merged = quantizeForGif(near.rgba);
  ASSERT_EQ(merged.palette.size(), 1u);
  EXPECT_EQ(merged.palette[0], (PaletteColor{0x11, 0x21, 0x31}));

  const Picture many = manyColours();
  const IndexedImage reduced = quantizeForGif(many.rgba);
  EXPECT_EQ(reduced.palette.size(), 256u);
  // Every pixel takes an entry near its colour: no dithering, no stray colours.
  for (std::size_t i = 0; i < reduced.indices.size(); ++i) {
    const PaletteColor& c = reduced.palette[reduced.indices[i]];
    for (std::size_t ch = 0; ch < 3; ++ch) {
      // 17 is one step of the grid manyColours uses, so a merged colour may move by no more than
      // one neighbour in each channel.
      EXPECT_LE(std::abs(static_cast<int>(c[ch]) - static_cast<int>(many.rgba[i * 4 + ch])), 17)
          << "pixel " << i;
    }
  }
}

TEST(GifEncoder, WritesALoopingGif89aThatOtherDecodersRead) {
  const std::string python = pilPython();
  TAVRIN_REQUIRE(!python.empty(), "Python with PIL (python3-pil)");
  ScratchDir dir;
  struct Case {
    const char* name;
    Picture picture;
    std::size_t tableSize;
    // False where merging shifts colours: then the sizes and header fields are checked, but not
    // the pixel values.
    bool exact;
  };
  const Case cases[] = {
      {"lines and their greys", blackOnWhite(), 4, true},
      {"a single colour", filled(7, 5, 0x3366CC), 2, true},
      {"more than 256 colours", manyColours(), 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gif = encodeGif(c.picture.rgba, c.picture.width, c.picture.height);
    ASSERT_TRUE(gif.has_value()) << gif.error().message();
    // The header as written, read byte by byte: signature, screen, global table flags.
    ASSERT_GT(gif->size(), 13u);
    EXPECT_EQ(std::string(gif->begin(), gif->begin() + 6), "GIF89a");
    // Byte 10 follows the signature and two 2-byte dimensions.
    const int flags = (*gif)[10];
    EXPECT_EQ(flags & 0x80, 0x80) << "global colour table";
    EXPECT_EQ((flags >> 4) & 7, 7) << "colour resolution 8 bits";
    // The low three bits hold n for a table of 2 << n entries: 1 for 4 colours, 7 for 256.
    EXPECT_EQ(std::size_t{2} << (flags & 7), c.tableSize);
    EXPECT_EQ((*gif)[11], 0) << "background index";
    EXPECT_EQ((*gif)[12], 0) << "aspect";
    // The trailer byte that ends a GIF.
    EXPECT_EQ(gif->back(), 0x3B);

    const std::string path = dir.file("a.gif");
    testing::writeBytes(path, *gif);
    const Decoded d = decode(python, path);
    EXPECT_EQ(d.format, "GIF");
    EXPECT_EQ(d.version, "GIF89a");
    EXPECT_EQ(d.width, c.picture.width);
    EXPECT_EQ(d.height, c.picture.height);
    EXPECT_EQ(d.loop, 0);
    EXPECT_FALSE(d.transparency);
    ASSERT_EQ(d.table.size(), c.tableSize);
    // Stops the test on a short decode, before the loops index into the pixels.
    ASSERT_EQ(d.pixels.size(), static_cast<std::size_t>(c.picture.width * c.picture.height));
    if (c.exact) {
      for (int y = 0; y < c.picture.height; ++y) {
        for (int x = 0; x < c.picture.width; ++x) {
          ASSERT_EQ(d.pixels[static_cast<std::size_t>(y * c.picture.width + x)], c.picture.at(x, y))
              << x << "," << y;
        }
      }
    }
  }
  // One colour still gets a table of two, the second entry black.
  const auto single = encodeGif(filled(3, 3, 0xFFFFFF).rgba, 3, 3);
  ASSERT_TRUE(single.has_value());
  testing::writeBytes(dir.file("single.gif"), *single);
  const Decoded d = decode(python, dir.file("single.gif"));
  EXPECT_EQ(d.table, (std::vector<std::uint32_t>{0xFFFFFF, 0x000000}));
}

TEST(GifEncoder, RefusesPixelsThatDoNotMatchTheSize) {
  const Picture p = filled(4, 4, 0);
  // The picture has 64 bytes. 5 x 4 would need 80, and a zero or negative side is no size at all,
  // so each must come back as an error.
  for (const auto& [w, h] : {std::pair{5, 4}, {0, 4}, {4, -1}}) {
    const auto gif = encodeGif(p.rgba, w, h);
    ASSERT_FALSE(gif.has_value());
    EXPECT_EQ(gif.error().code, ExportErrorCode::failed);
  }
}

}  // namespace
}  // namespace tavrin::exporting
