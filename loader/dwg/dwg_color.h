#pragma once

#include <cstdint>
#include <optional>

#include "loader/dwg/emval.h"

// Colours as LibreDWG's embind interface hands them over: an object with an index and a
// colour word (rgb) whose top byte, the method, says how to read it, or a bare number.
namespace tavrin::loader::dwg {

struct DwgColor {
  // As the file format's group 62 has it: 0 ByBlock, 256 ByLayer, negative for a layer that
  // is off; none when the record has no colour at all.
  std::optional<std::int64_t> index;
  // 0xRRGGBB when the record holds a true colour.
  std::optional<std::int32_t> trueColor;
  friend bool operator==(const DwgColor&, const DwgColor&) = default;
};

DwgColor dwgColorOf(const emval::Value& color);

}  // namespace tavrin::loader::dwg
