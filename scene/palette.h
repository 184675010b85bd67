#pragma once

#include <array>
#include <cstdint>

#include "loader/drawing.h"

// AutoCAD Color Index palette and the colour rules of the scene: a colour is a packed
// 0xRRGGBB value, or kForeground (-1) for the theme's foreground colour.
namespace tavrin::scene {

inline constexpr std::int32_t kForeground = -1;

// The 256 packed RGB entries, built once.
const std::array<std::int32_t, 256>& aciPalette() noexcept;

// aciPalette()[|n| & 255]; the caller handles ByBlock, ByLayer and 7 first.
std::int32_t aciColor(std::int64_t n) noexcept;

// Packed RGB of a hue in degrees and saturation and value in [0, 1].
std::int32_t hsvToRgb(double hue, double saturation, double value) noexcept;

// Display colour of a layer: its true colour (white is foreground), else its ACI
// (7 is foreground).
std::int32_t layerColor(const loader::Layer& layer) noexcept;

// Drawings are made for one background; many of them colour whole layers true black (or a
// near-black ACI such as 18), which vanishes on a dark screen, as yellow (ACI 2), green and
// cyan vanish on white paper. Every consumer that draws a Scene (screen, raster and PDF
// export, print) therefore draws a colour whose contrast against the surface it lands on
// is below kMinContrast (1.75:1) with its lightness moved, never its hue: the colour
// coding of a drawing is its meaning, so yellow becomes a dark gold on white and navy a
// light blue on the dark theme instead of both turning into the foreground colour.
//
// The measure is the WCAG contrast ratio of relative luminances: it follows perceived
// lightness (pure blue is dark, yellow is light) where a distance in RGB would not. The
// threshold sits between two anchors: true black on the dark theme's sheet (1.54:1) must
// change, pure blue (ACI 5) on the dark background (1.96:1) must keep its colour.
//
// The rule, with the HSL lightness L of the colour (hue and saturation held):
// - a colour at or above 1.75:1 stays as it is, and so does the foreground colour (-1);
// - on a surface of relative luminance below 0.1791 (where white contrasts more than
//   black), L rises, otherwise it falls, to the nearest value whose colour, rounded to
//   8 bits a channel, reaches 1.75:1; 24 halvings of the interval find it;
// - where even white (black) misses the threshold, the colour becomes white (black).
// True black or white that would vanish follows the same rule: it becomes the grey that
// just reaches the threshold. The renderer's shader repeats this arithmetic.
inline constexpr double kMinContrast = 1.75;

// WCAG relative luminance (sRGB, 0 black to 1 white) of a packed 0xRRGGBB colour.
double relativeLuminance(std::int32_t rgb) noexcept;

// WCAG contrast ratio of two packed colours: 1 (equal) to 21 (black on white).
double contrastRatio(std::int32_t a, std::int32_t b) noexcept;

// The colour to draw a Scene colour with on `background` (packed 0xRRGGBB): the colour
// itself when its contrast reaches kMinContrast, else the same hue and saturation at the
// nearest lightness that reaches it (see above). kForeground stays kForeground.
std::int32_t legibleColor(std::int32_t color, std::int32_t background) noexcept;

}  // namespace tavrin::scene
