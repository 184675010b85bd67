/*
 * Holds the two fixed colour sets; their values are positional, in the order of Theme's fields.
 */
#include "export/theme.h"

namespace tavrin::exporting {

Theme darkTheme() {
  return {"#1b1d21", "#ffffff", "#2a2e35", "#121316"};
}

Theme lightTheme() {
  return {"#ffffff", "#000000", "#ffffff", "#cfd3d9"};
}

Theme imageTheme(bool darkBackground) {
  return darkBackground ? darkTheme() : lightTheme();
}

}  // namespace tavrin::exporting
