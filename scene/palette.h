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

}  // namespace tavrin::scene
