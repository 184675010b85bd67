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
  // A tenth of the real budget. A small file can spend the whole of it (half a gigabyte of
  // text strokes from one text in a wide array), which takes a fraction of a second in a
  // release build and over libFuzzer's time limit under the sanitizers; the smaller one
  // still reaches every place that stops at a spent budget. The real figure is tested by
  // the bad-input table.
  options.workBudget = tavrin::scene::kWorkBudget / 10;
  (void)tavrin::scene::buildScene(*drawing, options, 0);
  return 0;
}
