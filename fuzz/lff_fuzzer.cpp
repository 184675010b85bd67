// Parses any text as an LFF stroke font and builds the glyphs a line of text needs,
// following glyph references.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/stroke_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto font = tavrin::scene::StrokeFont::parse(text);
  if (!font) return 0;
  // Common letters, a substituted dash, and the start of the input itself as a line, so
  // that any glyph the font defines can be asked for.
  std::string line = "Aa0?\u2013\u017d";
  line.append(text.substr(0, 64));
  (void)font->measure(line);
  return 0;
}
