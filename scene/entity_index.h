#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/drawing.h"
#include "scene/measure.h"
#include "scene/scene.h"

// What was drawn where, for picking, inspecting and snapping: one record per drawn
// entity with its box, its style as the file gives it and its exact geometry. Built in the
// load worker from the read drawing, beside the scene, and read-only afterwards.
//
// Entities inside a block are indexed once per block definition, in the block's own
// coordinates; an insertion is one record that names the block and the instance's
// transform, so a query carries its point into the block through the instances it hits
// and a drawing of a million instances of one block costs a million small records, not a
// million copies of the block. Coordinates are absolute drawing units of the layout's own
// space (not relative to the layout's origin, as batch coordinates are).
namespace tavrin::scene {

// How a record's numbers are laid out in the index's pool.
enum class Shape : std::uint8_t {
  None,
  // x, y.
  Point,
  // x, y, bulge per vertex; `closed` joins the last vertex to the first.
  Polyline,
  // cx, cy, ux, uy, vx, vy, t0, t1: a measure::ConicArc (circles, arcs, ellipses).
  Conic,
  // Disjoint segments: x0, y0, x1, y1 each (meshes).
  Segments,
  // Closed loops that enclose a filled area: per loop its vertex count, then x, y, bulge
  // per vertex (hatches, solids, texts' boxes).
  Loops,
  // An insertion (or a dimension's block): the transform a, b, c, d, e, f of
  // scene::Affine; `block` names the block.
  Instance,
  // Base x, y and unit direction dx, dy; `closed` marks a ray (endless one way).
  Endless,
};

inline constexpr std::uint32_t kNoName = 0xFFFFFFFF;
// Records one index holds at most (some 300 MB): array insertions of a hostile file
// could ask for any number.
inline constexpr std::size_t kMaxIndexRecords = std::size_t{1} << 22;

struct IndexedEntity {
  Bounds bounds;
  std::uint64_t data = 0;
  std::uint32_t count = 0;
  // Ids into the index's names.
  std::uint32_t layer = 0;
  std::uint32_t linetype = 0;
  // The text's plain content, a dimension's text, or the attribute's tag: a name id.
  std::uint32_t text = kNoName;
  std::uint32_t tag = kNoName;
  // A block index for an instance; the dimension's measurement sits in the pool after
  // the instance's transform when `hasMeasurement`.
  std::uint32_t block = kNoName;
  // As the file gives them: ACI 0 is by block, 256 by layer; true colour -1 when none;
  // lineweight -1 by layer, -2 by block, -3 default.
  std::int32_t color = 256;
  std::int32_t trueColor = -1;
  std::int16_t lineweight = -1;
  loader::EntityType type = loader::EntityType::Line;
  Shape shape = Shape::None;
  bool closed = false;
  bool hasMeasurement = false;
};

// A uniform grid over the records of one space: the records whose boxes touch a cell,
// as ranges of one id array. Records whose boxes span too many cells (and endless lines)
// are kept apart and tested on every query.
struct SpatialGrid {
  Bounds bounds;
  double cell = 1;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  // columns·rows + 1 offsets into `ids`.
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> large;
};

// A layout or a block definition: its records are entities[first, first + count).
struct IndexedSpace {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::string name;
  std::optional<Bounds> bounds;
  SpatialGrid grid;
};

// One level of what a query passed through to reach an entity: the insertion's record
// and the transform from its block's coordinates to the layout's.
struct InstanceStep {
  const IndexedEntity* instance = nullptr;
  Affine toLayout;
};

// An entity a query found, with everything about it resolved.
struct Hit {
  const IndexedEntity* entity = nullptr;
  // The insertions it lies in, outermost first.
  std::vector<InstanceStep> chain;
  // From the entity's space to the layout's.
  Affine toLayout;
  // The point of the entity nearest the query, in layout coordinates, and its distance.
  Vec2 nearest;
  double distance = 0;
};

// What a snap found: the snapped point and why.
enum class SnapKind : std::uint8_t { End, Middle, Centre, Nearest };
struct Snap {
  Vec2 point;
  SnapKind kind = SnapKind::Nearest;
  double distance = 0;
};

// The type's own values of a found entity, in layout units; absent where they do not
// apply: the length of a curve or of an area's boundary, the area of a closed shape (a
// hatch's only when it has one boundary), the radius of a circular one or the semi-axes of
// an elliptical one, a dimension's measured value.
struct EntityMeasures {
  std::optional<double> length;
  std::optional<double> area;
  std::optional<double> radius;
  std::optional<double> majorRadius;
  std::optional<double> minorRadius;
  std::optional<double> measurement;
};

struct ResolvedEntityStyle {
  // The layer the entity is drawn on (an entity on layer 0 in a block takes the
  // insertion's), the colour as 0xRRGGBB or -1 for the foreground, the ACI when the
  // colour is one (else -1), the linetype's name and the lineweight in hundredths of a
  // millimetre (-3 the default).
  std::string layer;
  std::int32_t color = -1;
  std::int32_t aci = -1;
  std::string linetype;
  std::int32_t lineweight = -3;
};

// Says whether a layer chain (layers of the enclosing insertions outermost first, then
// the entity's own) is shown.
using ChainVisible = std::function<bool(const std::vector<std::string_view>& chain)>;

class EntityIndex {
 public:
  EntityIndex() = default;

  // Indexes every layout of `drawing` (layout i of the scene is layout i here). Bounded
  // like the scene's build: at most `maxRecords` records, the rest left out (`complete`
  // then says false).
  static EntityIndex build(const loader::Drawing& drawing,
                           std::size_t maxRecords = kMaxIndexRecords);

  // The topmost entity of layout `layout` within `radius` of (x, y): the one drawn last
  // (top-level entities in file order, an insertion's entities in its block's order) whose
  // geometry passes within the radius, or whose filled area holds the point. Hidden
  // chains are skipped when `visible` is given.
  [[nodiscard]] std::optional<Hit> pick(std::size_t layout, double x, double y, double radius,
                                        const ChainVisible& visible = {}) const;
  // The snap point nearest (x, y) within `radius`: end points, middles and centres first,
  // and only when none is that close, the nearest point of any geometry.
  [[nodiscard]] std::optional<Snap> snap(std::size_t layout, double x, double y, double radius,
                                         const ChainVisible& visible = {}) const;

  // The exact geometry of a found entity in layout coordinates, as pieces of one path per
  // loop (a polyline, a circle or an arc is one; a hatch one per boundary; a point none).
  [[nodiscard]] std::vector<std::vector<measure::Piece>> geometry(const Hit& hit) const;
  // The layer chain, block names and style of a found entity, resolved through its
  // insertions as the scene resolves them.
  [[nodiscard]] std::vector<std::string> layerChain(const Hit& hit) const;
  [[nodiscard]] std::vector<std::string> blockChain(const Hit& hit) const;
  [[nodiscard]] ResolvedEntityStyle style(const Hit& hit) const;
  // The attributes of the innermost insertion holding the hit, or of the hit when it is an
  // insertion: tag and value each.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> attributes(const Hit& hit) const;
  [[nodiscard]] std::optional<double> measurement(const IndexedEntity& e) const;
  [[nodiscard]] EntityMeasures measures(const Hit& hit) const;
  // The block an instance record names, or empty.
  [[nodiscard]] std::string_view blockName(const IndexedEntity& e) const;
  [[nodiscard]] std::string_view name(std::uint32_t id) const;

  [[nodiscard]] std::size_t layoutCount() const noexcept { return m_layouts.size(); }
  [[nodiscard]] std::size_t recordCount() const noexcept { return m_entities.size(); }
  [[nodiscard]] bool complete() const noexcept { return m_complete; }
  // Bytes of heap the index holds, for comparison with the scene's.
  [[nodiscard]] std::size_t memoryBytes() const noexcept;

  struct LayerStyle {
    std::int32_t color = -1;
    std::int32_t aci = 7;
    std::uint32_t linetype = 0;
    std::int32_t lineweight = -3;
  };

 private:
  friend class EntityIndexBuilder;

  void visit(const IndexedSpace& space, const Affine& toLayout, Vec2 p, double radius,
             std::vector<InstanceStep>& chain, std::vector<std::string_view>& layers,
             const ChainVisible& visible, int depth,
             const std::function<void(const IndexedEntity&, const Affine&,
                                      const std::vector<InstanceStep>&)>& found) const;
  void pieces(const IndexedEntity& e, std::vector<std::vector<measure::Piece>>& out) const;
  [[nodiscard]] std::string_view effectiveLayer(const IndexedEntity& e,
                                                std::string_view outer) const;

  std::vector<IndexedEntity> m_entities;
  std::vector<double> m_pool;
  std::vector<std::string> m_names;
  // Per name id: the layer's style when the name is a layer's.
  std::vector<LayerStyle> m_layerStyles;
  std::vector<IndexedSpace> m_layouts;
  std::vector<IndexedSpace> m_blocks;
  std::uint32_t m_zero = 0;
  bool m_complete = true;
};

}  // namespace tavrin::scene
