#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scene/entity_index.h"
#include "scene/scene.h"
#include "ui/app/ports.h"

// What a click on the drawing found, as the properties panel shows it. Qt-free.
namespace tavrin::app {

struct Inspection {
  std::string type;
  // Layers of the enclosing insertions outermost first, then the entity's own; the
  // blocks of those insertions.
  std::vector<std::string> layers;
  std::vector<std::string> blocks;
  scene::ResolvedEntityStyle style;
  std::optional<std::string> text;
  std::optional<std::string> tag;
  std::vector<std::pair<std::string, std::string>> attributes;
  scene::EntityMeasures measures;
  // The entity's shape in layout coordinates for its highlight: arcs flattened, a box for
  // what has no lines of its own (a dimension, a point), at most some 20 000 points.
  std::vector<std::vector<scene::Vec2>> outline;
  friend bool operator==(const Inspection& a, const Inspection& b) {
    return a.type == b.type && a.layers == b.layers && a.blocks == b.blocks && a.text == b.text &&
           a.tag == b.tag && a.attributes == b.attributes && a.style.layer == b.style.layer &&
           a.measures.length == b.measures.length && a.measures.area == b.measures.area;
  }
};

// The topmost entity of layout `layout` within `radius` of `point` (drawing units) whose
// layer chain has no hidden layer; none on empty space or without an index.
[[nodiscard]] std::optional<Inspection> inspectAt(const scene::Scene& scene, int layout,
                                                  WorldPoint point, double radius,
                                                  const LayerSet& hidden);

// The panel's rows, label and value, in Czech: lengths and areas in the drawing's units
// (`insUnits`) with a decimal comma.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> inspectionRows(
    const Inspection& inspection, int insUnits);

}  // namespace tavrin::app
