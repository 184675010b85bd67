#include "loader/drawing.h"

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
  }
  return "?";
}

Layer defaultLayer(std::string name) {
  Layer layer;
  layer.name = std::move(name);
  return layer;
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
