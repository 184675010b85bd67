#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "loader/drawing.h"

namespace tavrin::pipeline {

// What the load worker sends back until scenes are built: a plain description of the read
// drawing (the Drawing itself never leaves the worker).
struct LayoutSummary {
  std::string name;
  std::int32_t tabOrder = 0;
  bool isModel = false;
  std::size_t entityCount = 0;
  // Entity type name -> count, in order of first occurrence.
  std::vector<std::pair<std::string, std::size_t>> entities;
};

struct DrawingSummary {
  std::string format;
  loader::DrawingHeader header;
  std::size_t tagCount = 0;
  double parseMs = 0;
  std::vector<loader::Layer> layers;
  std::vector<LayoutSummary> layouts;
  std::size_t blockCount = 0;
  std::vector<std::string> warnings;
  std::vector<std::pair<std::string, std::int64_t>> unsupported;
};

DrawingSummary summarize(const loader::Drawing& drawing, std::size_t tagCount, double parseMs);

}  // namespace tavrin::pipeline
