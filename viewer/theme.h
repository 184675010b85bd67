#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "export/theme.h"

namespace tavrin::viewer {

// The themes are the export module's, shared by the screen, raster images and printing.
using exporting::darkTheme;
using exporting::lightTheme;
using exporting::Theme;

// What a new view shows until the application picks the dark or light theme.
Theme startTheme();

// Components 0..1, written to the target as they are (no colour-space conversion).
struct Rgb {
  float r = 0;
  float g = 0;
  float b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// "#rrggbb" (either case); none for anything else.
std::optional<Rgb> parseColor(std::string_view text);

// The colour as the Scene packs it, 0xRRGGBB, each component rounded to 8 bits.
std::int32_t packedColor(const Rgb& c);

}  // namespace tavrin::viewer
