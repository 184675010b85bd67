/*
 * Pins down how colour indexes, HSV values and layer settings become packed 0xRRGGBB integers, and
 * when a colour gives way to the foreground marker. The palette table is checked first against
 * literal entries and then against the rule that generates 10 to 249; the index lookup tests then
 * use that table as their reference. The legibility tests build on the same lookup, and the
 * luminance and contrast tests check the measures on their own.
 */
#include "scene/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tavrin::scene {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::int32_t red(std::int32_t rgb) {
  return (rgb >> 16) & 255;
}
std::int32_t green(std::int32_t rgb) {
  return (rgb >> 8) & 255;
}
std::int32_t blue(std::int32_t rgb) {
  return rgb & 255;
}

TEST(Palette, MatchesReferenceEntries) {
  struct Case {
    int aci;
    std::int32_t rgb;
  };
  const Case cases[] = {
      {0, 0x000000},   {1, 0xFF0000},   {2, 0xFFFF00},   {3, 0x00FF00},   {4, 0x00FFFF},
      {5, 0x0000FF},   {6, 0xFF00FF},   {7, 0xFFFFFF},   {8, 0x808080},   {9, 0xC0C0C0},
      {10, 0xFF0000},  {11, 0xFF7F7F},  {12, 0xA50000},  {13, 0xA55252},  {14, 0x7F0000},
      {19, 0x261313},  {20, 0xFF3F00},  {21, 0xFF9F7F},  {30, 0xFF7F00},  {40, 0xFFBF00},
      {140, 0x00BFFF}, {200, 0xBF00FF}, {249, 0x261317}, {250, 0x333333}, {251, 0x505050},
      {252, 0x696969}, {253, 0x828282}, {254, 0xBEBEBE}, {255, 0xFFFFFF},
  };
  const auto& palette = aciPalette();
  for (const Case& c : cases) {
    SCOPED_TRACE("ACI " + std::to_string(c.aci));
    EXPECT_EQ(palette[static_cast<std::size_t>(c.aci)], c.rgb);
  }
}

TEST(Palette, RuleEntriesPairFullAndPaleAtFiveBrightnessLevels) {
  // Every hue has a full and a pale entry at each level; the brightest channel carries the
  // level, and a pale entry's weakest channel is half of it.
  const std::int32_t levels[] = {255, 165, 127, 76, 38};
  const auto& palette = aciPalette();
  for (int aci = 10; aci <= 249; ++aci) {
    SCOPED_TRACE("ACI " + std::to_string(aci));
    const std::int32_t rgb = palette[static_cast<std::size_t>(aci)];
    const std::int32_t hi = std::max({red(rgb), green(rgb), blue(rgb)});
    const std::int32_t lo = std::min({red(rgb), green(rgb), blue(rgb)});
    // Ten entries share a hue, so the last digit picks the variant: pairs of digits share a level,
    // and odd ones are pale. ACI 13 has shade 3, so its level is levels[1] = 165 and its weakest
    // channel 82, which is 0xA55252.
    const int shade = (aci - 10) % 10;
    EXPECT_EQ(hi, levels[shade / 2]);
    if (shade % 2 == 0) {
      EXPECT_EQ(lo, 0);
    } else {
      // The half is rounded down: 255 gives 127 and 165 gives 82.
      EXPECT_EQ(lo, hi / 2);
    }
  }
  // Hues advance by 15 degrees: the full entries of hue 0, 120 and 240 are the primaries.
  EXPECT_EQ(palette[10], 0xFF0000);
  // Entry 90 is (90 - 10) / 10 = 8 hues past red, and 8 × 15 = 120 degrees.
  EXPECT_EQ(palette[90], 0x00FF00);
  EXPECT_EQ(palette[170], 0x0000FF);
}

TEST(Palette, AciColorAcceptsAnyInteger) {
  struct Case {
    std::int64_t n;
    std::size_t entry;
  };
  // The entry is the magnitude of n modulo 256, so -1 maps to 1 and not to 255, and 263 to 7. The
  // smallest int64 has magnitude 2^63, which a signed negation cannot represent; its remainder is
  // 0, and that of its neighbour 2^63 - 1 is 255.
  const Case cases[] = {
      {1, 1},
      {263, 7},
      {-5, 5},
      {256, 0},
      {-256, 0},
      {-1, 1},
      {std::numeric_limits<std::int64_t>::max(), 255},
      {std::numeric_limits<std::int64_t>::min(), 0},
      {std::numeric_limits<std::int64_t>::min() + 1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("n = " + std::to_string(c.n));
    EXPECT_EQ(aciColor(c.n), aciPalette()[c.entry]);
  }
}

TEST(Palette, LayerColorTurnsOnlyAci7AndTrueWhiteIntoForeground) {
  struct Case {
    const char* name;
    std::int32_t color;
    std::optional<std::int32_t> trueColor;
    std::int32_t want;
  };
  // ACI 7 and ACI 255 hold the same white in the palette, so the foreground choice must look at
  // the index before the lookup. A true colour is judged by its value instead and overrides the
  // index, even 7.
  const Case cases[] = {
      {"ACI 7", 7, std::nullopt, kForeground},
      {"ACI 255 is white, not foreground", 255, std::nullopt, 0xFFFFFF},
      {"ACI 1", 1, std::nullopt, 0xFF0000},
      {"ACI 0 looked up directly is black", 0, std::nullopt, 0x000000},
      {"ACI 12", 12, std::nullopt, 0xA50000},
      {"true white", 1, 0xFFFFFF, kForeground},
      {"true colour beats ACI 7", 7, 0x123456, 0x123456},
      {"almost white stays", 7, 0xFFFFFE, 0xFFFFFE},
      {"true black stays", 7, 0x000000, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader::Layer layer;
    layer.name = "L";
    layer.color = c.color;
    layer.trueColor = c.trueColor;
    EXPECT_EQ(layerColor(layer), c.want);
  }
}

TEST(Palette, HsvToRgbWrapsHueAndClampsHostileInput) {
  struct Case {
    double h, s, v;
    std::int32_t want;
  };
  // Channels are truncated, not rounded: 0.5 × 255 = 127.5 becomes 0x7F.
  const Case cases[] = {
      {0, 1, 1, 0xFF0000},        {60, 1, 1, 0xFFFF00},    {120, 1, 1, 0x00FF00},
      {240, 1, 1, 0x0000FF},      {360, 1, 1, 0xFF0000},   {-120, 1, 1, 0x0000FF},
      {720 + 60, 1, 1, 0xFFFF00}, {200, 0, 0.5, 0x7F7F7F}, {30, 1, 0, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("hsv " + std::to_string(c.h) + " " + std::to_string(c.s) + " " +
                 std::to_string(c.v));
    EXPECT_EQ(hsvToRgb(c.h, c.s, c.v), c.want);
  }

  // As hues, -1 and 2 are ordinary angles; as saturation or value they lie outside 0 to 1. No
  // particular colour is required here, just a result that still fits in 24 bits.
  const double hostile[] = {kNaN, kInf, -kInf, 1e300, -1e300, -1, 2};
  for (const double a : hostile) {
    for (const double b : hostile) {
      SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
      for (const std::int32_t rgb : {hsvToRgb(a, b, 1), hsvToRgb(90, a, b), hsvToRgb(a, 1, b)}) {
        EXPECT_GE(rgb, 0);
        EXPECT_LE(rgb, 0xFFFFFF);
      }
    }
  }
}

TEST(LegibleColor, ReplacesOnlyColoursThatVanishIntoTheBackground) {
  // The dark theme's model background and paper, and the light theme's (white) background.
  constexpr std::int32_t kDark = 0x1B1D21;
  constexpr std::int32_t kDarkPaper = 0x2A2E35;
  constexpr std::int32_t kLight = 0xFFFFFF;
  struct Case {
    const char* name;
    std::int32_t color;
    bool onDark;
    bool onDarkPaper;
    bool onLight;
  };
  // The outcome depends on the background as well as the colour: pure blue stays on the dark model
  // background but is replaced on the slightly lighter dark paper, where its contrast is lower.
  const Case cases[] = {
      {"true black", 0x000000, false, false, true},
      {"white (ACI 255)", aciColor(255), true, true, false},
      {"ACI 18, a near-black red", aciColor(18), false, false, true},
      {"ACI 5, pure blue", aciColor(5), true, false, true},
      {"mid grey", 0x808080, true, true, true},
      {"ACI 250, a dark grey", aciColor(250), false, false, true},
      {"ACI 2, yellow", aciColor(2), true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(legibleColor(c.color, kDark), c.onDark ? c.color : kForeground);
    EXPECT_EQ(legibleColor(c.color, kDarkPaper), c.onDarkPaper ? c.color : kForeground);
    EXPECT_EQ(legibleColor(c.color, kLight), c.onLight ? c.color : kForeground);
  }
  // The foreground marker passes through unchanged on either theme, so applying the function to an
  // already replaced colour does no harm.
  EXPECT_EQ(legibleColor(kForeground, kDark), kForeground);
  EXPECT_EQ(legibleColor(kForeground, kLight), kForeground);
}

TEST(LegibleColor, ContrastRatioFollowsTheWcagScale) {
  EXPECT_DOUBLE_EQ(relativeLuminance(0x000000), 0);
  EXPECT_DOUBLE_EQ(relativeLuminance(0xFFFFFF), 1);
  // The scale adds 0.05 to both luminances before dividing, so black on white gives 1.05 / 0.05 =
  // 21, and equal colours give 1.
  EXPECT_NEAR(contrastRatio(0x000000, 0xFFFFFF), 21, 1e-12);
  EXPECT_DOUBLE_EQ(contrastRatio(0x123456, 0x123456), 1);
  // The lighter colour goes on top of the fraction whatever the argument order.
  EXPECT_DOUBLE_EQ(contrastRatio(0x0000FF, 0x1B1D21), contrastRatio(0x1B1D21, 0x0000FF));
  // Green weighs most in perceived lightness, blue least.
  EXPECT_GT(relativeLuminance(0x00FF00), relativeLuminance(0xFF0000));
  EXPECT_GT(relativeLuminance(0xFF0000), relativeLuminance(0x0000FF));
}

}  // namespace
}  // namespace tavrin::scene
