/*
 * Checks the conversion of colour numbers, layer colours and HSV values into packed 0xRRGGBB
 * integers, and the adjustment that keeps a colour visible on its background. The tests share no
 * state and run in any order; they are mostly tables of inputs and expected values, with a trace
 * naming the failing row. The palette is first compared with literal entries and with its own
 * regularities, and then serves as the expected value for index lookups. Hue and saturation are
 * recomputed here from the packed result, so the legibility test does not depend on the conversion
 * code it exercises.
 */
#include "scene/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace tavrin::scene {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Shifts the top channel down and masks it, so 0xA55252 gives 0xA5, or 165. The mask keeps the
// result within 0 to 255 even if bits above the colour are set.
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
    // Position within a block of ten: halved it selects the level, and an odd value means a pale
    // entry. ACI 19 gives shade 9, so level 4, which is 38, and a weakest channel of 38 / 2 = 19:
    // the 0x261313 of the reference table.
    const int shade = (aci - 10) % 10;
    EXPECT_EQ(hi, levels[shade / 2]);
    if (shade % 2 == 0) {
      EXPECT_EQ(lo, 0);
    } else {
      // Integer division rounds down, so level 165 pairs with 82 (0x52), not 83.
      EXPECT_EQ(lo, hi / 2);
    }
  }
  // Hues advance by 15 degrees: the full entries of hue 0, 120 and 240 are the primaries.
  EXPECT_EQ(palette[10], 0xFF0000);
  // 120 degrees is 8 steps of 15, and a step spans ten entries: 10 + 8 * 10 = 90. In the same way
  // 240 degrees lands on 10 + 16 * 10 = 170.
  EXPECT_EQ(palette[90], 0x00FF00);
  EXPECT_EQ(palette[170], 0x0000FF);
}

TEST(Palette, AciColorAcceptsAnyInteger) {
  struct Case {
    std::int64_t n;
    // Expected index: the magnitude of n modulo 256, so 263 leaves 7 and -5 gives 5. The smallest
    // int64 has no positive counterpart, and negating it would overflow; its magnitude, 2^63, is a
    // multiple of 256 and so belongs to entry 0.
    std::size_t entry;
  };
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
    // A value here takes precedence over the index, so a layer with ACI 7 and a true black stays
    // black instead of becoming the foreground.
    std::optional<std::int32_t> trueColor;
    std::int32_t want;
  };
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
  // Hue is taken modulo 360: -120 equals 240, blue, and 780 equals 60, yellow. Channels round
  // down, as value 0.5 is 127.5 and must give 0x7F.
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

  const double hostile[] = {kNaN, kInf, -kInf, 1e300, -1e300, -1, 2};
  for (const double a : hostile) {
    for (const double b : hostile) {
      SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
      // Puts the pair in a different two of the three arguments each time and keeps the remaining
      // one ordinary, so a bad hue, saturation and value are met both singly and together.
      for (const std::int32_t rgb : {hsvToRgb(a, b, 1), hsvToRgb(90, a, b), hsvToRgb(a, 1, b)}) {
        EXPECT_GE(rgb, 0);
        EXPECT_LE(rgb, 0xFFFFFF);
      }
    }
  }
}

// HSL hue (degrees) and saturation of a packed colour, to check that legibility moves
// nothing but the lightness.
std::pair<double, double> hueAndSaturation(std::int32_t rgb) {
  const double r = (rgb >> 16 & 255) / 255.0, g = (rgb >> 8 & 255) / 255.0, b = (rgb & 255) / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), c = hi - lo;
  const double l = (hi + lo) / 2;
  // A grey has no hue, and for black and white the saturation formula would divide by zero.
  // Returning zeros also lets a grey and its lightened version compare equal.
  if (c <= 0) return {0, 0};
  // Hue in sixths of the circle, counted from the strongest channel. Adding 6 before fmod keeps
  // the red case from going negative: magenta gives -1 + 6 = 5, or 300 degrees.
  double h = hi == r ? std::fmod((g - b) / c + 6, 6) : hi == g ? (b - r) / c + 2 : (r - g) / c + 4;
  return {h * 60, c / (1 - std::abs(2 * l - 1))};
}

TEST(LegibleColor, MovesOnlyTheLightnessOfColoursThatVanishIntoTheBackground) {
  // The dark theme's model background and paper, and the light theme's (white) background.
  constexpr std::int32_t kDark = 0x1B1D21;
  constexpr std::int32_t kDarkPaper = 0x2A2E35;
  constexpr std::int32_t kLight = 0xFFFFFF;
  // Negative markers cannot collide with a packed colour, which lies in 0 to 0xFFFFFF.
  constexpr std::int32_t kKept = -2;
  constexpr std::int32_t kAny = -3;  // only the properties below
  struct Case {
    const char* name;
    std::int32_t color;
    std::int32_t background;
    std::int32_t drawn;  // kKept: the colour itself
  };
  const Case cases[] = {
      {"true black on dark", 0x000000, kDark, 0x454545},
      {"true black on dark paper", 0x000000, kDarkPaper, 0x535353},
      {"true black on white", 0x000000, kLight, kKept},
      {"white (ACI 255) on dark", aciColor(255), kDark, kKept},
      {"white (ACI 255) on white", aciColor(255), kLight, 0xC3C3C3},
      {"ACI 18, a near-black red, on dark", aciColor(18), kDark, 0x900000},
      {"ACI 18 on white", aciColor(18), kLight, kKept},
      {"ACI 5, pure blue, on dark", aciColor(5), kDark, kKept},
      {"ACI 5 on dark paper", aciColor(5), kDarkPaper, 0x1F1FFF},
      {"navy on dark", 0x000080, kDark, 0x0000EA},
      {"mid grey on dark", 0x808080, kDark, kKept},
      {"mid grey on white", 0x808080, kLight, kKept},
      {"ACI 250, a dark grey, on dark", aciColor(250), kDark, 0x454545},
      {"ACI 2, yellow, on white", aciColor(2), kLight, 0xCACA00},
      {"ACI 2 on dark", aciColor(2), kDark, kKept},
      {"ACI 3, green, on white", aciColor(3), kLight, 0x00E300},
      {"ACI 4, cyan, on white", aciColor(4), kLight, 0x00D9D9},
      {"ACI 51, pale yellow, on white", aciColor(51), kLight, kAny},
      {"a grey on mid grey", 0x777777, 0x808080, 0x595959},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t drawn = legibleColor(c.color, c.background);
    if (c.drawn == kKept) {
      EXPECT_EQ(drawn, c.color);
      // An unchanged colour may lie well above the threshold, so the upper bound below would not
      // hold for it.
      continue;
    }
    if (c.drawn != kAny) {
      EXPECT_EQ(drawn, c.drawn) << std::hex << drawn;
    }
    // Visible, and no further from the author's colour than the threshold asks.
    EXPECT_GE(contrastRatio(drawn, c.background), kMinContrast);
    EXPECT_LT(contrastRatio(drawn, c.background), kMinContrast + 0.05);
    const auto [hue, saturation] = hueAndSaturation(c.color);
    const auto [drawnHue, drawnSaturation] = hueAndSaturation(drawn);
    // Channels are whole numbers, so rounding shifts hue and saturation slightly. The difference
    // is a plain subtraction: a new case near red must not cross from 0 to 360 degrees.
    EXPECT_NEAR(drawnHue, hue, 2.0);
    EXPECT_NEAR(drawnSaturation, saturation, 0.03);
  }
  // The foreground marker is no real colour and must pass through unchanged on either background.
  EXPECT_EQ(legibleColor(kForeground, kDark), kForeground);
  EXPECT_EQ(legibleColor(kForeground, kLight), kForeground);
}

TEST(LegibleColor, ContrastRatioFollowsTheWcagScale) {
  EXPECT_DOUBLE_EQ(relativeLuminance(0x000000), 0);
  EXPECT_DOUBLE_EQ(relativeLuminance(0xFFFFFF), 1);
  // The scale's upper end: (1 + 0.05) / (0 + 0.05) = 21.
  EXPECT_NEAR(contrastRatio(0x000000, 0xFFFFFF), 21, 1e-12);
  EXPECT_DOUBLE_EQ(contrastRatio(0x123456, 0x123456), 1);
  EXPECT_DOUBLE_EQ(contrastRatio(0x0000FF, 0x1B1D21), contrastRatio(0x1B1D21, 0x0000FF));
  // Green weighs most in perceived lightness, blue least.
  EXPECT_GT(relativeLuminance(0x00FF00), relativeLuminance(0xFF0000));
  EXPECT_GT(relativeLuminance(0xFF0000), relativeLuminance(0x0000FF));
}

}  // namespace
}  // namespace tavrin::scene
