#pragma once

#include <string>

namespace tavrin::exporting {

// Colours of a drawing picture, each "#rrggbb": the view on screen, raster images and
// printing share them. PDF pages have no background and use black as the foreground.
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

Theme darkTheme();
Theme lightTheme();

// Raster images: the dark theme when asked for a dark background, otherwise the light one.
Theme imageTheme(bool darkBackground);

}  // namespace tavrin::exporting
