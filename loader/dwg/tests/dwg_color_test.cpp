// Colour records as LibreDWG hands them over, from each generation of the file format.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "loader/dwg/dwg_color.h"
#include "loader/dwg/emval.h"

namespace tavrin::loader::dwg {
namespace {

// Builds a colour record as the module would hand it over. The method property is left out
// altogether when none is given, so looking it up finds nothing instead of a zero; flag and name
// are fixed because no case varies them.
emval::Value record(double index, double rgb, std::optional<double> method) {
  auto o = std::make_shared<emval::Object>();
  o->set("index", index);
  o->set("flag", 0.0);
  o->set("rgb", rgb);
  if (method) o->set("method", *method);
  o->set("name", std::string());
  return o;
}

// Top byte 0xC3 marks an index word: 0xC3000004 gives index 4 even beside a record index of 256.
// 0xC2FF8000 keeps 256 and yields the true colour 0xFF8000.
TEST(DwgColor, TheColourWordDecidesFromR2004On) {
  struct Case {
    const char* name;
    emval::Value color;
    DwgColor expected;
  };
  // A negative index means the layer is off and beats the word: -4 beside 0xC3000004 stays -4, so
  // the sign is not lost.
  const Case cases[] = {
      {"R2000 layer: the index alone", record(2, 0, 0), {2, std::nullopt}},
      {"R2000 layer that is off", record(-4, 0, 0), {-4, std::nullopt}},
      {"R2004 layer: index 256 beside an index word",
       record(256, 0xC3000004, 0xC3),
       {4, std::nullopt}},
      {"R2004 layer that is off", record(-4, 0xC3000004, 0xC3), {-4, std::nullopt}},
      {"the method read from the word's top byte",
       record(256, 0xC3000002, std::nullopt),
       {2, std::nullopt}},
      {"an index word without an index keeps the record's",
       record(5, 0xC3000000, 0xC3),
       {5, std::nullopt}},
      {"true colour", record(256, 0xC2FF8000, 0xC2), {256, 0xFF8000}},
      {"ByLayer word", record(7, 0xC0000000, 0xC0), {256, std::nullopt}},
      {"ByBlock word", record(7, 0xC1000000, 0xC1), {0, std::nullopt}},
      {"entity colour of R2004+: index set, no word", record(3, 0, 0), {3, std::nullopt}},
      {"a bare number", emval::Value(6.0), {6, std::nullopt}},
      {"nothing", emval::Undefined{}, {std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DwgColor got = dwgColorOf(c.color);
    EXPECT_EQ(got.index, c.expected.index);
    EXPECT_EQ(got.trueColor, c.expected.trueColor);
  }
}

}  // namespace
}  // namespace tavrin::loader::dwg
