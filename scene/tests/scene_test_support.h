#pragma once

// What the scene tests build their drawings from: DXF text written inline, the font the
// program ships, and the generated and sample drawings the whole-build comparisons run on.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/dxf_gen.h"
#include "bench/sample_drawings.h"
#include "loader/dxf_reader.h"
#include "scene/stroke_font.h"

namespace tavrin::scene::test {

// Every digit a double holds, so that a coordinate written inline reads back exactly.
inline std::string num(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// A DXF text of sections with the given bodies: HEADER, TABLES and BLOCKS only where a
// body is given, ENTITIES always.
inline std::string sectionsText(const std::string& header, const std::string& tables,
                                const std::string& blocks, const std::string& entities) {
  std::string text;
  if (!header.empty()) text += "0\nSECTION\n2\nHEADER\n" + header + "0\nENDSEC\n";
  if (!tables.empty()) text += "0\nSECTION\n2\nTABLES\n" + tables + "0\nENDSEC\n";
  if (!blocks.empty()) text += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
  text += "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
  return text;
}

// The drawing of a DXF text; fails the current test (and gives an empty drawing) when it
// cannot be read.
inline loader::Drawing readText(const std::string& text) {
  auto d = loader::readDxf(loader::Bytes(text.begin(), text.end()));
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().message());
  return d ? std::move(*d) : loader::makeDrawing();
}

// The font the program ships, when this machine has it.
inline const StrokeFont* realFont() {
  static const std::optional<StrokeFont> font = [] {
    std::ifstream in(TAVRIN_STROKE_FONT_FILE, std::ios::binary);
    if (!in) return std::optional<StrokeFont>();
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return StrokeFont::parse(data);
  }();
  return font ? &*font : nullptr;
}

struct Source {
  std::string name;
  std::string bytes;
};

// Generated drawings of about 1.5 MB in two versions, and the sample drawings under 2 MB.
inline std::vector<Source> generatedDrawings(std::uint64_t seed) {
  std::vector<Source> out;
  for (const char* version : {"AC1015", "AC1032"}) {
    bench::ByteSink sink;
    bench::GenOptions options;
    options.targetBytes = 1'500'000;
    options.version = version;
    options.seed = seed;
    bench::generateDrawing(options, sink, nullptr);
    out.push_back({std::string("generated ") + version, sink.memory()});
  }
  for (bench::SampleDrawing& s : bench::sampleDrawings()) {
    if (s.bytes.size() < 2'000'000) out.push_back({s.file, std::move(s.bytes)});
  }
  return out;
}

}  // namespace tavrin::scene::test
