#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The render-ready form of a drawing, built in the load worker and handed to the user
// interface; the one structure the viewer, search, export and the shell read. Plain data:
// the seven arrays of every batch are moved between threads, never copied.
//
// Units: drawing units of the layout's own space (Z dropped). Batch coordinates are 32-bit
// floats relative to the layout's origin; everything else is absolute 64-bit. Widths are
// millimetres on paper; angles radians. Colours are packed 0xRRGGBB or -1 for the theme's
// foreground; in batch colour arrays four bytes R, G, B, A with A = 0 for the foreground.
namespace tavrin::scene {

class EntityIndex;

// The weight of thin segments that no run covers: the default lineweight, 0.25 mm.
inline constexpr std::int32_t kDefaultThinWeight = 25;

struct Bounds {
  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A line without an end: a construction line, endless both ways, or a ray, endless from
// its base. It has no extent, so every view clips it to what it shows (infinite_lines.h).
struct InfiniteLine {
  // The base point, relative to the layout's origin like batch coordinates but in 64 bits,
  // and the unit direction.
  double x = 0;
  double y = 0;
  double dx = 1;
  double dy = 0;
  bool ray = false;
  // As a batch vertex's colour bytes.
  std::array<std::uint8_t, 4> color{};
  friend bool operator==(const InfiniteLine&, const InfiniteLine&) = default;
};

// From thin segment `first` of a batch on (an index into its segments, not its floats),
// until the next run, the thin segments have the lineweight `weight` in hundredths of a
// millimetre (0 is the finest line a device draws).
struct LineWeightRun {
  std::uint64_t first = 0;
  std::int32_t weight = kDefaultThinWeight;
  friend bool operator==(const LineWeightRun&, const LineWeightRun&) = default;
};

// All geometry of one layer chain within one layout.
struct Batch {
  // The chain's names joined with U+0001; unique within a layout.
  std::string key;
  // Layers of the enclosing insertions, outermost first, then the geometry's own layer.
  std::vector<std::string> layers;
  // Thin segments: x0, y0, x1, y1 each; 8 colour bytes (two vertices) per segment.
  std::vector<float> lines;
  std::vector<std::uint8_t> lineColors;
  // The thin segments' lineweights, which the screen leaves out (one pixel) and exports
  // draw: runs with ascending `first`, each a weight other than the one before; segments
  // before the first run are kDefaultThinWeight. Few per batch, as an entity's segments
  // share one weight.
  std::vector<LineWeightRun> lineWeights;
  // Wide segments: ax, ay, bx, by each (A = B is a dot); 4 colour bytes and 1 width (mm)
  // per segment.
  std::vector<float> wide;
  std::vector<std::uint8_t> wideColors;
  std::vector<float> wideWidths;
  // Filled triangles: x, y per vertex, 3 vertices each; 4 colour bytes per vertex.
  std::vector<float> fills;
  std::vector<std::uint8_t> fillColors;
  // Drawn as thin lines over the batch's other lines; empty in most drawings.
  std::vector<InfiniteLine> infinite;
};

// A viewport of a paper layout that shows model space.
struct SceneViewport {
  // Centre on the paper, relative to the layout's origin.
  double cx = 0;
  double cy = 0;
  double width = 0;
  double height = 0;
  // The absolute model-space point at the viewport's centre.
  double viewX = 0;
  double viewY = 0;
  // Model-space height shown; the view scale is height / viewHeight.
  double viewHeight = 0;
  double twist = 0;
  std::vector<std::string> frozenLayers;
};

struct SceneLayout {
  std::string name;
  bool isModel = false;
  // The centre of `bounds`, or 0, 0 when there are none.
  double originX = 0;
  double originY = 0;
  std::optional<Bounds> bounds;
  std::optional<Bounds> paper;
  // Millimetres on the sheet per unit of a paper layout (25.4 on an inch sheet); 1 in
  // model space, whose units have no paper size.
  double mmPerUnit = 1;
  std::vector<Batch> batches;
  std::vector<SceneViewport> viewports;
  // Entities directly in the layout, before invisible ones are dropped.
  std::int64_t entityCount = 0;
};

struct LayerInfo {
  std::string name;
  std::int32_t color = -1;
  std::int32_t aci = 7;
  bool off = false;
  bool frozen = false;
  bool locked = false;
  std::string linetype;
  std::int32_t lineweight = -3;
  std::int64_t entityCount = 0;
};

// One searchable text or block occurrence.
struct TextEntry {
  std::string text;
  // "TEXT", "MTEXT", "ATTRIB", "DIM", "MLEADER" or "BLOCK".
  std::string kind;
  std::string layer;
  std::vector<std::string> layers;
  std::int32_t layoutIndex = 0;
  // Lower edge start, lower edge end, upper edge end, upper edge start (x, y each).
  std::array<double, 8> quad{};
  std::vector<std::string> blocks;
  std::optional<std::string> tag;
};

struct SceneStats {
  std::int64_t entities = 0;
  std::int64_t segments = 0;
  std::int64_t triangles = 0;
  double buildMs = 0;
  double parseMs = 0;
};

struct Scene {
  std::string format;
  std::string version;
  std::vector<SceneLayout> layouts;
  // Sorted by Czech collation with numeric ordering.
  std::vector<LayerInfo> layers;
  std::vector<TextEntry> texts;
  std::vector<std::string> warnings;
  // Entity type -> count of entities the reader skipped or showed only in part.
  std::vector<std::pair<std::string, std::int64_t>> unsupported;
  std::int32_t insUnits = 0;
  SceneStats stats;
  // Entity type -> count of entities this build does not draw yet. Not part of
  // `unsupported`, which is the reader's word on the file; the window names both.
  std::vector<std::pair<std::string, std::int64_t>> notDrawn;
  // What was drawn where (entity_index.h), for picking and measuring; null when the scene
  // was built without one.
  std::shared_ptr<const EntityIndex> entities;
};

}  // namespace tavrin::scene
