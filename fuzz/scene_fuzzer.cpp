// Builds the scene of whatever drawing the DXF reader makes of the bytes, texts included
// when the system's stroke font is there.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

#include "loader/read_drawing.h"
#include "scene/scene_builder.h"
#include "scene/stroke_font.h"

namespace {

std::optional<tavrin::scene::StrokeFont> font;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::ifstream in(TAVRIN_STROKE_FONT_FILE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  font = tavrin::scene::StrokeFont::parse(text.str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavrin::loader::Bytes bytes(data, data + size);
  const auto drawing = tavrin::loader::readDrawing(std::move(bytes), "fuzz.dxf", {});
  if (!drawing) return 0;
  tavrin::scene::SceneOptions options;
  options.font = font ? &*font : nullptr;
  (void)tavrin::scene::buildScene(*drawing, options, 0);
  return 0;
}
