/*
 * Converts colours between "#rrggbb" text, float components and one packed integer, and supplies
 * the initial theme.
 */
#include "viewer/theme.h"

#include <algorithm>
#include <cmath>

namespace tavrin::viewer {

Theme startTheme() {
  return {"#1b1d21", "#ffffff", "#2a2d33", "#141518"};
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Rgb> parseColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  float c[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = hexDigit(text[static_cast<std::size_t>(1 + 2 * i)]);
    const int lo = hexDigit(text[static_cast<std::size_t>(2 + 2 * i)]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "#ff8000" gives 255, 128 and 0, hence 1, about 0.502 and 0.
    c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return Rgb{c[0], c[1], c[2]};
}

std::int32_t packedColor(const Rgb& c) {
  const auto byte = [](float v) {
    // Clamping first keeps a component from spilling into its neighbour's bits; 0.5 becomes 127.5
    // and rounds to 128.
    return static_cast<std::int32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

}  // namespace tavrin::viewer
