#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::viewer {

// Colours of the drawing view, each "#rrggbb".
struct Theme {
  // Clear colour of model-space layouts (and of the view without a drawing).
  std::string background;
  // Colour of everything drawn in the foreground colour.
  std::string foreground;
  // The paper sheet of a paper-space layout.
  std::string paper;
  // Clear colour of paper-space layouts, around the sheet.
  std::string pageBackground;
  friend bool operator==(const Theme&, const Theme&) = default;
};

// What a new view shows until the application picks the dark or light theme.
Theme startTheme();
Theme darkTheme();
Theme lightTheme();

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
