// MPOLYGON: an area whose boundaries are drawn in the entity's own style and filled, solid
// or with its pattern, in the fill's colour.
#include <algorithm>

#include "scene/hatch_fill.h"
#include "scene/hatch_pattern.h"
#include "scene/scene_builder.h"

namespace tavrin::scene {

void SceneBuilder::mpolygon(const loader::Entity& e, const loader::MPolygonData& mp,
                            const BuildContext& ctx, const ResolvedStyle& s) {
  if (halted()) return;
  const Affine m = withOcs(ctx.m, e.extrusion, mp.fill.elevation);
  const double tol = m_tol / meanScale(m);
  Points ring;
  for (const loader::HatchLoop& loop : mp.fill.loops) {
    if (halted()) return;
    hatchLoopPoints(loop, tol, ring);
    if (ring.size() >= 6) path(ring, true, m, s);
  }
  const auto& families = mp.fill.patternLines;
  // Unlike a hatch, an area without a fill of its own shows only its boundaries.
  if (!mp.fill.solid && std::none_of(families.begin(), families.end(), usableFamily)) return;
  ResolvedStyle fillStyle = s;
  if (mp.fillColor || mp.fillTrueColor) {
    loader::Entity probe;
    probe.layer = e.layer;
    probe.color = mp.fillColor.value_or(256);
    probe.trueColor = mp.fillTrueColor;
    fillStyle.color = style(probe, ctx).color;
  }
  hatch(e, mp.fill, ctx, fillStyle);
}

}  // namespace tavrin::scene
