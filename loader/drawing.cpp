/*
 * Builds the starting state of a drawing, adds its paper layouts and names entity types for
 * output. makeDrawing comes first, since it puts the model layout at index 0 and addPaperLayouts
 * only appends behind what is there. The name lookups and defaultLayer keep no state and can be
 * called at any time.
 */
#include "loader/drawing.h"

#include <algorithm>
#include <utility>

namespace tavrin::loader {

std::string_view entityTypeName(EntityType type) noexcept {
  switch (type) {
    case EntityType::Line: return "LINE";
    case EntityType::Point: return "POINT";
    case EntityType::Circle: return "CIRCLE";
    case EntityType::Arc: return "ARC";
    case EntityType::Ellipse: return "ELLIPSE";
    case EntityType::Polyline: return "POLYLINE";
    case EntityType::Mesh: return "MESH";
    case EntityType::Spline: return "SPLINE";
    case EntityType::Text: return "TEXT";
    case EntityType::Attdef: return "ATTDEF";
    case EntityType::Attrib: return "ATTRIB";
    case EntityType::MText: return "MTEXT";
    case EntityType::Insert: return "INSERT";
    case EntityType::Dimension: return "DIMENSION";
    case EntityType::Hatch: return "HATCH";
    case EntityType::Solid: return "SOLID";
    case EntityType::Trace: return "TRACE";
    case EntityType::Face3d: return "3DFACE";
    case EntityType::Leader: return "LEADER";
    case EntityType::MultiLeader: return "MULTILEADER";
    case EntityType::Viewport: return "VIEWPORT";
    case EntityType::MPolygon: return "MPOLYGON";
    case EntityType::XLine: return "XLINE";
    case EntityType::Ray: return "RAY";
    case EntityType::MLine: return "MLINE";
    case EntityType::Underlay: return "UNDERLAY";
    case EntityType::Tolerance: return "TOLERANCE";
    case EntityType::Wipeout: return "WIPEOUT";
    case EntityType::Proxy: return "ACAD_PROXY_ENTITY";
  }
  // Reached only by a value outside the enumerators, since each of them has a case above.
  return "?";
}

std::string_view entityTypeName(const Entity& e) noexcept {
  // The record held decides here, not `e.type`. The view points into the entity's own string, so
  // it must not outlive the entity or a change to its data.
  if (const auto* p = e.asIf<ProxyData>()) return p->type;
  return entityTypeName(e.type);
}

Layer defaultLayer(std::string name) {
  Layer layer;
  layer.name = std::move(name);
  return layer;
}

void addPaperLayouts(Drawing& drawing, std::vector<Layout> paperLayouts,
                     const SharedEntityList& paperSpace) {
  for (std::size_t i = 0; i < paperLayouts.size(); ++i) {
    Layout& layout = paperLayouts[i];
    layout.isModel = false;
    // Zero counts as no tab order. The position includes layouts that have one: orders 0, 5, 0
    // become 1, 5, 3 and sort to 1, 3, 5.
    if (layout.tabOrder == 0) layout.tabOrder = static_cast<std::int32_t>(i + 1);
  }
  if (paperLayouts.empty() && paperSpace && !paperSpace->empty()) {
    Layout layout;
    layout.name = "Layout1";
    layout.tabOrder = 1;
    layout.entities = paperSpace;
    paperLayouts.push_back(std::move(layout));
  }
  // Only the paper layouts are sorted, so even a negative tab order cannot move one ahead of the
  // model layout.
  std::stable_sort(paperLayouts.begin(), paperLayouts.end(),
                   [](const Layout& a, const Layout& b) { return a.tabOrder < b.tabOrder; });
  for (Layout& layout : paperLayouts) drawing.layouts.push_back(std::move(layout));
}

Drawing makeDrawing(std::string format) {
  Drawing d;
  d.format = std::move(format);
  d.layers.set("0", defaultLayer("0"));
  Layout model;
  model.name = "Model";
  model.tabOrder = 0;
  model.isModel = true;
  d.layouts.push_back(std::move(model));
  return d;
}

}  // namespace tavrin::loader
