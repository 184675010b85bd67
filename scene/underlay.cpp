// Underlays and OLE objects: their content is never shown, so their frame and the name of
// the file they show mark where something is missing.
#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/scene_builder.h"

namespace tavrin::scene {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// The file name's height, as a share of the frame's larger side.
constexpr double kLabelShare = 0.025;

}  // namespace

// The mask itself is not painted yet; the frame shows where it lies when the drawing asks
// for frames.
void SceneBuilder::wipeout(const loader::Entity& e, const loader::WipeoutData& w,
                           const BuildContext& ctx, const ResolvedStyle& s) {
  if (halted() || !m_drawing.wipeoutFrames || w.polygon.size() < 3) return;
  Points ring;
  for (const loader::Point2& p : w.polygon) ring.insert(ring.end(), {p.x, p.y});
  ResolvedStyle frame = s;
  frame.pattern = nullptr;
  path(ring, true, withOcs(ctx.m, e.extrusion, w.elevation), frame);
}

void SceneBuilder::underlay(const loader::Entity& e, const loader::UnderlayData& u,
                            const BuildContext& ctx, const ResolvedStyle& s) {
  if (halted()) return;
  const Affine base = withOcs(ctx.m, e.extrusion, u.position.z);
  const double sx = u.scale.x == 0 ? 1 : u.scale.x;
  const double sy = u.scale.y == 0 ? 1 : u.scale.y;
  const Affine m =
      compose(base, compose(translation(u.position.x, u.position.y),
                            compose(rotation(u.rotation * kDegToRad), scaling(sx, sy))));
  Points ring;
  if (u.boundary.size() == 2) {
    const auto& [a, b] = std::pair{u.boundary[0], u.boundary[1]};
    ring = {a.x, a.y, b.x, a.y, b.x, b.y, a.x, b.y};
  } else if (u.boundary.size() >= 3) {
    for (const loader::Point2& p : u.boundary) ring.insert(ring.end(), {p.x, p.y});
  }
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  for (std::size_t i = 0; i + 1 < ring.size(); i += 2) {
    minX = std::min(minX, ring[i]);
    maxX = std::max(maxX, ring[i]);
    minY = std::min(minY, ring[i + 1]);
    maxY = std::max(maxY, ring[i + 1]);
  }
  if (!ring.empty()) {
    ResolvedStyle frame = s;
    frame.pattern = nullptr;
    path(ring, true, m, frame);
  }
  const std::string* file =
      u.definition.empty() ? nullptr : m_drawing.underlayFiles.find(u.definition);
  if (!file || file->empty()) return;
  // The name stands inside the frame's lower-left corner, or at the insertion point of an
  // underlay that does not say where it ends.
  loader::TextData label;
  label.text = *file;
  const bool framed = !ring.empty() && maxX > minX && maxY > minY;
  const double height = framed ? std::max(maxX - minX, maxY - minY) * kLabelShare : 1;
  label.height = height;
  label.position =
      framed ? loader::Point3{minX + height / 2, minY + height / 2, 0} : loader::Point3{};
  loader::Entity probe;
  probe.type = loader::EntityType::Text;
  BuildContext level = ctx;
  level.m = m;
  text(probe, label, label.text, level, s, ctx.textKind.value_or("TEXT"));
}

}  // namespace tavrin::scene
