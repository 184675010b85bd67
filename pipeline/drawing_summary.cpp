/*
 * Copies out of a read drawing what is still wanted once it is gone, without changing it. Layers
 * lose their map keys but keep their order, and each layout's entities shrink to a count per type
 * name.
 */
#include "pipeline/drawing_summary.h"

namespace tavrin::pipeline {

using loader::Drawing;
using loader::Entity;
using loader::entityTypeName;
using loader::Layout;
using loader::OrderedMap;

DrawingSummary summarize(const Drawing& drawing, std::size_t tagCount, double parseMs) {
  DrawingSummary s;
  s.format = drawing.format;
  s.header = drawing.header;
  s.tagCount = tagCount;
  s.parseMs = parseMs;
  for (const auto& [name, layer] : drawing.layers) s.layers.push_back(layer);
  for (const Layout& layout : drawing.layouts) {
    LayoutSummary ls;
    ls.name = layout.name;
    ls.tabOrder = layout.tabOrder;
    ls.isModel = layout.isModel;
    ls.entityCount = layout.entities->size();
    OrderedMap<std::size_t> counts;
    // A name met for the first time starts at zero: types A, B, A give A 2 and B 1, which add up
    // to entityCount.
    for (const Entity& e : *layout.entities) ++counts[entityTypeName(e)];
    for (const auto& [type, count] : counts) ls.entities.emplace_back(type, count);
    s.layouts.push_back(std::move(ls));
  }
  s.blockCount = drawing.blocks.size();
  s.warnings = drawing.warnings;
  for (const auto& [type, count] : drawing.unsupported) s.unsupported.emplace_back(type, count);
  return s;
}

}  // namespace tavrin::pipeline
