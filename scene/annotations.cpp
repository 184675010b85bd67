// Dimensions, leaders, multileaders and their arrowheads. The builder dispatches these
// entities here; what they draw goes through its ordinary primitives, so linetypes, the
// layer chain and the text index treat them like any other geometry.
#include "scene/annotations.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "loader/text_case.h"
#include "scene/curves.h"
#include "scene/scene_builder.h"
#include "scene/text_layout.h"

namespace tavrin::scene {

namespace {

constexpr double kArrowSize = 2.5;
constexpr double kDimensionTextHeight = 2.5;
// Paragraph attachment points: middle centre for dimension texts, which stand centred on
// their position; top left for multileader texts, whose position is their corner.
constexpr std::int32_t kMiddleCentre = 5;
constexpr std::int32_t kTopLeft = 1;
// Same limit as block insertions: a deeper walk is a cycle or an absurd drawing.
constexpr int kMaxDepth = 32;

Points flatten(const std::vector<loader::Point3>& points) {
  Points out;
  out.reserve(points.size() * 2);
  for (const loader::Point3& p : points) {
    out.push_back(p.x);
    out.push_back(p.y);
  }
  return out;
}

}  // namespace

double dimensionScale(const loader::DrawingHeader& header) noexcept {
  const double s = header.dimScale.value_or(0);
  return std::isfinite(s) && s > 0 ? s : 1;
}

double defaultArrowSize(const loader::DrawingHeader& header) noexcept {
  return kArrowSize * dimensionScale(header);
}

std::optional<std::array<double, 6>> arrowHead(double x1, double y1, double x2, double y2,
                                               double size) noexcept {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double length = std::hypot(dx, dy);
  if (!(length > 0) || !std::isfinite(length) || !(size > 0) || !std::isfinite(size)) {
    return std::nullopt;
  }
  const double c = std::min(size, length * 0.5);
  const double ux = dx / length;
  const double uy = dy / length;
  const double bx = x2 - ux * c;
  const double by = y2 - uy * c;
  const double half = c / 6;
  // (-uy, ux) is the segment's left normal.
  return std::array<double, 6>{
      x2, y2, bx - uy * half, by + ux * half, bx + uy * half, by - ux * half};
}

std::string dimensionText(const loader::DimensionData& d) {
  std::string measured = formatMeasurement(d.measurement);
  if (d.text.empty() || d.text == "<>") return measured;
  std::string out = d.text;
  if (const std::size_t at = out.find("<>"); at != std::string::npos) {
    out.replace(at, 2, measured);
  }
  return out;
}

void SceneBuilder::dimension(const loader::DimensionData& d, const BuildContext& ctx,
                             const ResolvedStyle& s, bool noViewports) {
  const loader::Block* block =
      d.block.empty() ? nullptr : m_drawing.blocks.find(loader::toUpper(d.block));
  if (block && !block->entities->empty()) {
    // The block holds the dimension's graphics in the dimension's own coordinates. It is
    // not an insertion, so the insertion chain does not guard it: a block that holds a
    // dimension of itself, directly or further down, would be walked without end.
    for (const BuildContext* c = &ctx; c; c = c->parent) {
      if (c->dimensionBlock == block) {
        warnOnce(
            "\x01"
            "DIMENSION " +
                loader::toUpper(block->name),
            "Blok kóty „" + block->name + "“ obsahuje sám sebe – vnoření bylo přerušeno.");
        return;
      }
    }
    // Entering the block is work like entering an insertion, even when it draws nothing.
    if (ctx.depth >= kMaxDepth || halted() || !spend(1)) return;
    BuildContext child = childCtx(ctx, ctx.m, s, {}, "DIM");
    child.dimensionBlock = block;
    for (const loader::Entity& inner : *block->entities) {
      if (halted()) return;
      entity(inner, child, noViewports);
    }
    return;
  }

  if (d.defPoints.size() >= 2) path(flatten(d.defPoints), false, ctx.m, s);
  if (!d.textPosition || !std::isfinite(d.textPosition->x) || !std::isfinite(d.textPosition->y)) {
    return;
  }
  std::string shown = dimensionText(d);
  if (shown.empty()) return;
  loader::MTextData t;
  t.text = std::move(shown);
  t.position = *d.textPosition;
  t.height = kDimensionTextHeight * dimensionScale(m_drawing.header);
  t.width = 0;
  t.rotation = 0;
  t.attachment = kMiddleCentre;
  t.lineSpacing = 1;
  mtext(t, ctx, s, "DIM");
}

void SceneBuilder::leader(const loader::LeaderData& l, const BuildContext& ctx,
                          const ResolvedStyle& s) {
  if (l.vertices.size() < 2) return;
  // A spline leader curves through its vertices; its arrow points along the curve's start.
  const Points points =
      l.spline ? catmullRomPoints(flatten(l.vertices), false) : flatten(l.vertices);
  path(points, false, ctx.m, s);
  if (l.arrow && points.size() >= 4) {
    // The head is sized by the first leg, as on a straight leader.
    const double leg =
        std::hypot(l.vertices[1].x - l.vertices[0].x, l.vertices[1].y - l.vertices[0].y);
    const double dx = points[2] - points[0], dy = points[3] - points[1];
    const double step = std::hypot(dx, dy);
    const double k = step > 0 ? leg / step : 1;
    arrow(points[0] + dx * k, points[1] + dy * k, points[0], points[1], ctx.m, s);
  }
}

void SceneBuilder::multiLeader(const loader::MultiLeaderData& ml, const BuildContext& ctx,
                               const ResolvedStyle& s) {
  const std::optional<double> size =
      ml.arrowSize != 0 ? std::optional<double>(ml.arrowSize) : std::nullopt;
  const loader::Block* none =
      ml.arrowBlockHandle.empty() ? nullptr : m_drawing.blocks.find("_NONE");
  const bool arrows = none == nullptr || none->recordHandle != ml.arrowBlockHandle;
  for (const std::vector<loader::Point3>& line : ml.leaders) {
    if (halted()) return;
    if (line.size() < 2) continue;
    path(flatten(line), false, ctx.m, s);
    if (arrows) arrow(line[1].x, line[1].y, line[0].x, line[0].y, ctx.m, s, size);
  }
  if (ml.doglegs) {
    for (const loader::MultiLeaderData::Landing& l : ml.landings) {
      const double length = l.length > 0 ? l.length : ml.doglegLength;
      const double norm = std::hypot(l.direction.x, l.direction.y);
      if (!(length > 0) || !std::isfinite(length) || !(norm > 0) || !std::isfinite(norm)) {
        continue;
      }
      const double k = length / norm;
      const Points stroke{l.start.x, l.start.y, l.start.x + l.direction.x * k,
                          l.start.y + l.direction.y * k};
      path(stroke, false, ctx.m, s);
    }
  }
  if (ml.text.empty() || !ml.textPosition) return;
  loader::MTextData t;
  t.text = ml.text;
  t.position = *ml.textPosition;
  t.height = ml.textHeight;
  t.width = ml.textWidth;
  t.rotation = ml.textRotation;
  // The multileader's own attachment places its text; one out of range keeps the corner.
  t.attachment = ml.attachment >= 1 && ml.attachment <= 9 ? ml.attachment : kTopLeft;
  t.lineSpacing = 1;
  mtext(t, ctx, s, "MLEADER");
}

void SceneBuilder::arrow(double x1, double y1, double x2, double y2, const Affine& m,
                         const ResolvedStyle& s, std::optional<double> size) {
  // A size that is no length at all (negative, not a number) gets the default, as a
  // missing one does, rather than a head pointing backwards or a triangle of NaNs.
  double c = size.value_or(0);
  if (!(c > 0) || !std::isfinite(c)) c = defaultArrowSize(m_drawing.header);
  if (const auto head = arrowHead(x1, y1, x2, y2, c)) triangles(*head, m, s);
}

}  // namespace tavrin::scene
