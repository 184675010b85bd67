#include "scene/palette.h"

#include <algorithm>
#include <cmath>

namespace tavrin::scene {

namespace {

constexpr std::int32_t kWhite = 0xFFFFFF;

// NaN compares false both ways, so it lands on `lo` instead of slipping through.
double clampOrLow(double v, double lo, double hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

std::int32_t channel(double unit) {
  // The small bias keeps values such as 165/255·255 from flooring to 164.
  const double scaled = std::floor(unit * 255.0 + 0.000001);
  return static_cast<std::int32_t>(clampOrLow(scaled, 0.0, 255.0));
}

std::array<std::int32_t, 256> buildPalette() {
  std::array<std::int32_t, 256> p{};
  constexpr std::array<std::int32_t, 10> kFixed{0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                                0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
  std::copy(kFixed.begin(), kFixed.end(), p.begin());

  constexpr std::array<double, 5> kBrightness{1.0, 165.0 / 255.0, 127.0 / 255.0, 76.0 / 255.0,
                                              38.0 / 255.0};
  for (int aci = 10; aci <= 249; ++aci) {
    const int k = aci - 10;
    const int shade = k % 10;
    // Hues step by 15 degrees every ten indices.
    const int hueStep = k / 10;
    const double hue = hueStep * 15.0;
    const double value = kBrightness[static_cast<std::size_t>(shade / 2)];
    const double saturation = shade % 2 == 0 ? 1.0 : 0.5;
    p[static_cast<std::size_t>(aci)] = hsvToRgb(hue, saturation, value);
  }

  constexpr std::array<std::int32_t, 6> kGreys{51, 80, 105, 130, 190, 255};
  for (std::size_t i = 0; i < kGreys.size(); ++i) {
    const std::int32_t g = kGreys[i];
    p[250 + i] = g * 65536 + g * 256 + g;
  }
  return p;
}

}  // namespace

const std::array<std::int32_t, 256>& aciPalette() noexcept {
  // Built on the first call; the language makes this initialization safe across threads.
  static const std::array<std::int32_t, 256> palette = buildPalette();
  return palette;
}

std::int32_t aciColor(std::int64_t n) noexcept {
  // Unsigned negation: |INT64_MIN| does not fit in int64_t.
  const std::uint64_t u =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // Keeps the low eight bits of the magnitude, so any number finds an entry: -7 gives 7 and 256
  // gives 0.
  return aciPalette()[static_cast<std::size_t>(u & 255U)];
}

std::int32_t hsvToRgb(double hue, double saturation, double value) noexcept {
  // Wrapping the hue gives the same colours on [0, 360) and keeps negative or huge hues
  // from producing negative channel intermediates.
  double wrapped = std::isfinite(hue) ? std::fmod(hue, 360.0) : 0.0;
  if (wrapped < 0) wrapped += 360.0;
  const double s = clampOrLow(saturation, 0.0, 1.0);
  const double v = clampOrLow(value, 0.0, 1.0);

  const double chroma = v * s;
  const double h = wrapped / 60.0;
  // The second-strongest channel rises and falls between 0 and `chroma` over each 120 degrees. At
  // hue 30, h is 0.5 and x is half of `chroma`, which gives orange.
  const double x = chroma * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
  double r1 = 0;
  double g1 = 0;
  double b1 = 0;
  if (h < 1) {
    r1 = chroma;
    g1 = x;
  } else if (h < 2) {
    r1 = x;
    g1 = chroma;
  } else if (h < 3) {
    g1 = chroma;
    b1 = x;
  } else if (h < 4) {
    g1 = x;
    b1 = chroma;
  } else if (h < 5) {
    r1 = x;
    b1 = chroma;
  } else {
    r1 = chroma;
    b1 = x;
  }
  // Adding the same amount to each channel lifts the strongest one to `value`.
  const double m = v - chroma;
  return channel(r1 + m) * 65536 + channel(g1 + m) * 256 + channel(b1 + m);
}

std::int32_t layerColor(const loader::Layer& layer) noexcept {
  if (layer.trueColor) {
    // The scene encoding has no room for bits above 24; the loader masks them too.
    const std::int32_t rgb = *layer.trueColor & kWhite;
    return rgb == kWhite ? kForeground : rgb;
  }
  // Index 7 is white in the palette, so it must be caught before the lookup to be treated like a
  // white true colour.
  if (layer.color == 7) return kForeground;
  return aciColor(layer.color);
}

double relativeLuminance(std::int32_t rgb) noexcept {
  const auto linear = [](std::int32_t channel8) {
    const double c = static_cast<double>(channel8 & 255) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // The shifts leave higher channels in place; `linear` masks them off.
  return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

double contrastRatio(std::int32_t a, std::int32_t b) noexcept {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  // The ratio does not depend on argument order and runs from 1 for equal luminance to 21 for
  // black against white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {

// The HSL decomposition of a colour that legibleColor needs: its lightness and, for each
// channel, the offset from the lightness at full chroma. A channel at lightness l is then
// l + offset * (1 - |2l - 1|), which keeps hue and saturation and grows with l.
struct LightnessForm {
  double lightness = 0;
  std::array<double, 3> offset{};
};

LightnessForm lightnessForm(std::int32_t rgb) noexcept {
  const std::array<double, 3> c = {static_cast<double>(rgb >> 16 & 255) / 255.0,
                                   static_cast<double>(rgb >> 8 & 255) / 255.0,
                                   static_cast<double>(rgb & 255) / 255.0};
  const double hi = std::max({c[0], c[1], c[2]});
  const double lo = std::min({c[0], c[1], c[2]});
  LightnessForm f;
  f.lightness = (hi + lo) / 2;
  const double span = 1 - std::abs(2 * f.lightness - 1);
  if (span > 1e-9) {
    for (std::size_t i = 0; i < 3; ++i) f.offset[i] = (c[i] - f.lightness) / span;
  }
  return f;
}

std::int32_t atLightness(const LightnessForm& f, double l) noexcept {
  const double span = 1 - std::abs(2 * l - 1);
  std::int32_t rgb = 0;
  for (const double offset : f.offset) {
    const double v = std::clamp(l + offset * span, 0.0, 1.0);
    rgb = rgb * 256 + static_cast<std::int32_t>(std::floor(v * 255 + 0.5));
  }
  return rgb;
}

}  // namespace

std::int32_t legibleColor(std::int32_t color, std::int32_t background) noexcept {
  if (color < 0) return kForeground;
  if (contrastRatio(color, background) >= kMinContrast) return color;
  const double bg = relativeLuminance(background);
  // White contrasts more than black below this luminance: sqrt(1.05 * 0.05) - 0.05.
  const bool lighten = bg < std::sqrt(1.05 * 0.05) - 0.05;
  const LightnessForm f = lightnessForm(color);
  const auto reaches = [&](std::int32_t rgb) {
    const double l = relativeLuminance(rgb);
    return (lighten ? l > bg : l < bg) && contrastRatio(rgb, background) >= kMinContrast;
  };
  // `good` always reaches the threshold (or is the extreme), `bad` never does.
  double good = lighten ? 1.0 : 0.0;
  double bad = f.lightness;
  if (!reaches(atLightness(f, good))) return atLightness(f, good);
  for (int i = 0; i < 24; ++i) {
    const double mid = (good + bad) / 2;
    (reaches(atLightness(f, mid)) ? good : bad) = mid;
  }
  return atLightness(f, good);
}

}  // namespace tavrin::scene
