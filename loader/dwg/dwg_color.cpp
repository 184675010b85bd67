#include "loader/dwg/dwg_color.h"

namespace tavrin::loader::dwg {

namespace {

std::optional<std::int64_t> integerOf(const emval::Value& v) {
  if (auto i = emval::asInteger(v)) return i;
  if (auto d = emval::asNumber(v)) return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

}  // namespace

// From R2004 on a record keeps its colour in the word: method 0xC3 an index in the low
// byte, 0xC2 a true colour in the low 24 bits, 0xC0 ByLayer, 0xC1 ByBlock. LibreDWG then
// leaves a layer record's index field at 256, so the word decides. Older files keep the
// index alone (and the word at 0).
DwgColor dwgColorOf(const emval::Value& color) {
  DwgColor c;
  const emval::Value* index = emval::property(color, "index");
  c.index = index != nullptr ? integerOf(*index) : integerOf(color);
  const emval::Value* rgb = emval::property(color, "rgb");
  const auto word = rgb != nullptr ? integerOf(*rgb) : std::nullopt;
  if (!word) return c;
  const emval::Value* given = emval::property(color, "method");
  const std::optional<std::int64_t> stated =
      given != nullptr ? integerOf(*given) : std::optional<std::int64_t>();
  const std::int64_t method = stated && *stated != 0 ? *stated : (*word >> 24) & 0xFF;
  switch (method) {
    case 0xC0: c.index = 256; break;
    case 0xC1: c.index = 0; break;
    case 0xC2: c.trueColor = static_cast<std::int32_t>(*word & 0xFFFFFF); break;
    case 0xC3:
      // A layer that is off may keep its sign in the index field.
      if ((*word & 0xFF) != 0) c.index = c.index.value_or(0) < 0 ? -(*word & 0xFF) : *word & 0xFF;
      break;
    default: break;
  }
  return c;
}

}  // namespace tavrin::loader::dwg
