#pragma once

#include <cstdint>

#include "bench/dxf_writers.h"

// A plain large drawing, the kind a simple CAD export makes: lines, arcs, circles,
// lightweight polylines, single-line texts and insertions of three small blocks on a few
// continuous layers, with the least header and tables an AutoCAD 2000 reader needs. It
// is the second load benchmark beside the richer generateDrawing: no dashes, hatches,
// paragraph texts or paper layouts, so it measures the plain path.
namespace tavrin::bench {

struct PlainOptions {
  // The text file ends within one entity of this size.
  std::uint64_t targetBytes = 1'000'000;
  // The same seed gives byte-identical files.
  std::uint64_t seed = 1;
};

struct PlainStats {
  std::uint64_t bytes = 0;
  std::uint64_t tags = 0;
  std::uint64_t entities = 0;
};

PlainStats generatePlainDrawing(const PlainOptions& options, ByteSink& out);

}  // namespace tavrin::bench
