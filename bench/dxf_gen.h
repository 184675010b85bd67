#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "bench/dxf_writers.h"

// A generator of large, realistic AutoCAD 2000 drawings for benchmarks and tests: a
// floor-plan style mix of entities spread over a 100 km square (millimetres), Czech
// layer names and texts in windows-1250, user blocks with attributes, hatches, a paper
// layout. Runs on the calling thread.
namespace tavrin::bench {

struct GenOptions {
  // Size of the text file to aim for; the result lands within a few kilobytes of it
  // (never below the fixed sections' own size, about 43 KB).
  std::uint64_t targetBytes = 1'000'000;
  // The same seed gives byte-identical files.
  std::uint64_t seed = 1;
  // "AC1015" (AutoCAD 2000, texts in windows-1250) or "AC1032" (AutoCAD 2018, UTF-8).
  std::string version = "AC1015";
  // Model-space entities by record type (LINE, LWPOLYLINE, CIRCLE, ARC, INSERT, TEXT,
  // MTEXT, HATCH). When given, the drawing holds exactly these, in a random mix, and
  // `targetBytes` is ignored.
  std::map<std::string, std::size_t> quota;
};

// What was written, for reports and for checking a reader against it.
struct GenStats {
  std::uint64_t textBytes = 0;
  std::uint64_t binaryBytes = 0;
  std::uint64_t tagCount = 0;
  // LAYER table records, "0" included.
  std::size_t layerCount = 0;
  std::size_t blockCount = 0;
  // Top-level entities by record type; ATTRIB and SEQEND belong to their INSERT and are
  // not counted.
  std::map<std::string, std::size_t> modelEntities;
  std::map<std::string, std::size_t> paperEntities;
  // The one paper layout besides "Model".
  std::string paperLayoutName;
};

// Writes the drawing as text DXF to `text` and, when `binary` is given, the same drawing
// as binary DXF to it. The sinks are not closed.
GenStats generateDrawing(const GenOptions& options, ByteSink& text, ByteSink* binary);

}  // namespace tavrin::bench
