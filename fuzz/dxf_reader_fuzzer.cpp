// Reads any bytes as a DXF drawing: it opens with warnings or fails with a load error. The
// bytes are read twice, on one thread and cut into the smallest stretches and pieces on
// three, and the two drawings must be the same.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "loader/read_drawing.h"

namespace {

using tavrin::loader::Drawing;

bool sameDrawing(const Drawing& a, const Drawing& b) {
  if (a.layouts.size() != b.layouts.size() || a.blocks.size() != b.blocks.size()) return false;
  for (std::size_t i = 0; i < a.layouts.size(); ++i) {
    if (a.layouts[i].name != b.layouts[i].name ||
        !(*a.layouts[i].entities == *b.layouts[i].entities)) {
      return false;
    }
  }
  auto block = b.blocks.begin();
  for (const auto& [key, value] : a.blocks) {
    if (key != block->first || !(*value.entities == *block->second.entities)) return false;
    ++block;
  }
  if (a.warnings != b.warnings || a.unsupported.size() != b.unsupported.size()) return false;
  auto type = b.unsupported.begin();
  for (const auto& [name, count] : a.unsupported) {
    if (name != type->first || count != type->second) return false;
    ++type;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tavrin::loader::ReadOptions;
  const auto one = tavrin::loader::readDrawing(tavrin::loader::Bytes(data, data + size), "fuzz.dxf",
                                               {}, nullptr, nullptr, ReadOptions{.threads = 1});
  const auto many = tavrin::loader::readDrawing(
      tavrin::loader::Bytes(data, data + size), "fuzz.dxf", {}, nullptr, nullptr,
      ReadOptions{.threads = 3, .chunkBytes = 64, .parallelParseTags = 1});
  if (one.has_value() != many.has_value()) __builtin_trap();
  if (one && !sameDrawing(*one, *many)) __builtin_trap();
  if (!one && one.error().code != many.error().code) __builtin_trap();
  return 0;
}
