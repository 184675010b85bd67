// MLINE: each element of its style as a polyline offset along the vertices' miters, with
// the style's caps, miters and fill. The offsets are the multiline's own (scaled) element
// parameters; the style gives colours, linetypes, caps and fill, and a multiline whose
// style is missing is drawn with its own offsets in its own colour and linetype.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "scene/curves.h"
#include "scene/hatch_fill.h"
#include "scene/scene_builder.h"

namespace tavrin::scene {

namespace {

constexpr double kPi = std::numbers::pi;
// Elements beyond any real style: a hostile record cannot make the walk quadratic.
constexpr std::size_t kMaxElements = 64;
// Steps of triangulating per unit of the work budget, as for hatches.
constexpr std::int64_t kWorkPerUnit = 16;

const loader::MLineStyle* findStyle(const loader::Drawing& d, const loader::MLineData& ml) {
  std::string key = ml.style;
  std::ranges::transform(key, key.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  });
  if (const loader::MLineStyle* s = d.mlineStyles.find(key)) return s;
  if (ml.styleHandle.empty()) return nullptr;
  for (const auto& [name, style] : d.mlineStyles) {
    if (style.handle == ml.styleHandle) return &style;
  }
  return nullptr;
}

// The geometry of one multiline: element k's point at vertex i and its pieces.
class MLineShape {
 public:
  MLineShape(const loader::MLineData& ml, const loader::MLineStyle* style)
      : m_ml(ml), m_style(style) {
    std::size_t count = style ? style->elements.size() : 0;
    for (const loader::MLineVertex& v : ml.vertices) count = std::max(count, v.elements.size());
    m_elements = std::min(count, kMaxElements);
  }

  [[nodiscard]] std::size_t elements() const noexcept { return m_elements; }
  [[nodiscard]] std::size_t vertices() const noexcept { return m_ml.vertices.size(); }

  [[nodiscard]] double offset(std::size_t i, std::size_t k) const {
    const auto& params = m_ml.vertices[i].elements;
    if (k < params.size() && !params[k].empty()) return params[k][0];
    if (m_style && k < m_style->elements.size()) return m_style->elements[k].offset * m_ml.scale;
    return 0;
  }
  [[nodiscard]] Vec2 at(std::size_t i, std::size_t k) const {
    const loader::MLineVertex& v = m_ml.vertices[i];
    const double d = offset(i, k);
    return {v.position.x + v.miter.x * d, v.position.y + v.miter.y * d};
  }
  // The elements of largest and smallest offset at vertex i.
  [[nodiscard]] std::pair<std::size_t, std::size_t> outermost(std::size_t i) const {
    std::size_t hi = 0, lo = 0;
    for (std::size_t k = 1; k < m_elements; ++k) {
      if (offset(i, k) > offset(i, hi)) hi = k;
      if (offset(i, k) < offset(i, lo)) lo = k;
    }
    return {hi, lo};
  }
  // The break parameters of element k on the segment from vertex i: empty when it runs
  // whole.
  [[nodiscard]] std::span<const double> breaks(std::size_t i, std::size_t k) const {
    const auto& params = m_ml.vertices[i].elements;
    if (k >= params.size() || params[k].size() < 3) return {};
    return std::span<const double>(params[k]).subspan(1);
  }

 private:
  const loader::MLineData& m_ml;
  const loader::MLineStyle* m_style;
  std::size_t m_elements = 0;
};

}  // namespace

ResolvedStyle SceneBuilder::partStyle(const loader::Entity& e, std::int32_t color,
                                      std::optional<std::int32_t> trueColor,
                                      std::string_view linetype, const BuildContext& ctx,
                                      const ResolvedStyle& own) {
  loader::Entity probe;
  probe.layer = e.layer;
  probe.color = color;
  probe.trueColor = trueColor;
  probe.linetype = linetype;
  probe.lineweight = e.lineweight;
  probe.ltscale = e.ltscale;
  // BYBLOCK in a part means the entity's own colour and linetype.
  BuildContext level = ctx;
  level.blockColor = own.color;
  level.blockLinetype = own.ltName;
  level.lastLayer = nullptr;
  level.lastChain = nullptr;
  return style(probe, level);
}

void SceneBuilder::mline(const loader::Entity& e, const loader::MLineData& ml,
                         const BuildContext& ctx, const ResolvedStyle& s) {
  if (halted() || ml.vertices.size() < 2) return;
  const loader::MLineStyle* style = findStyle(m_drawing, ml);
  const MLineShape shape(ml, style);
  const std::size_t n = shape.vertices();
  const std::size_t elements = shape.elements();
  if (elements == 0) return;
  const bool closed = (ml.flags & 2) != 0;
  const std::int32_t flags = style ? style->flags : 0;
  const double tol = m_tol / meanScale(ctx.m);

  if ((flags & 1) != 0) {
    const ResolvedStyle fill =
        partStyle(e, style->fillColor, style->fillTrueColor, "CONTINUOUS", ctx, s);
    std::vector<Points> loops(closed ? 2 : 1);
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = shape.at(i, shape.outermost(i).first);
      loops[0].insert(loops[0].end(), {a.x, a.y});
    }
    for (std::size_t j = 0; j < n; ++j) {
      // Open: back along the other side, one outline. Closed: the other side is the hole.
      const std::size_t i = closed ? j : n - 1 - j;
      const Vec2 b = shape.at(i, shape.outermost(i).second);
      loops.back().insert(loops.back().end(), {b.x, b.y});
    }
    m_fillPoints.clear();
    const std::int64_t work = fillLoops(loops, m_triangulator, m_fillPoints);
    if (spend(work / kWorkPerUnit)) triangles(m_fillPoints, ctx.m, fill);
  }

  Points points;
  for (std::size_t k = 0; k < elements && !halted(); ++k) {
    const ResolvedStyle part =
        style && k < style->elements.size()
            ? partStyle(e, style->elements[k].color, style->elements[k].trueColor,
                        style->elements[k].linetype, ctx, s)
            : s;
    points.clear();
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      const std::size_t next = (i + 1) % n;
      const Vec2 a = shape.at(i, k);
      const Vec2 b = shape.at(next, k);
      const std::span<const double> cuts = shape.breaks(i, k);
      if (cuts.empty()) {
        if (points.empty()) points.insert(points.end(), {a.x, a.y});
        points.insert(points.end(), {b.x, b.y});
        continue;
      }
      // A cut element: its pieces along the segment's direction, each drawn alone.
      if (points.size() >= 4) path(points, false, ctx.m, part);
      points.clear();
      const loader::Point3& d = ml.vertices[i].direction;
      const double length = (b.x - a.x) * d.x + (b.y - a.y) * d.y;
      for (std::size_t c = 0; c < cuts.size(); c += 2) {
        const double from = std::clamp(cuts[c], 0.0, std::max(length, 0.0));
        const double to =
            std::clamp(c + 1 < cuts.size() ? cuts[c + 1] : length, 0.0, std::max(length, 0.0));
        if (!(to > from)) continue;
        const double piece[4] = {a.x + d.x * from, a.y + d.y * from, a.x + d.x * to,
                                 a.y + d.y * to};
        path(piece, false, ctx.m, part);
      }
    }
    if (points.size() >= 4) path(points, false, ctx.m, part);
  }

  // Miters and caps span the outermost elements, in the multiline's own style.
  auto across = [&](std::size_t i) {
    const auto [hi, lo] = shape.outermost(i);
    const Vec2 a = shape.at(i, hi);
    const Vec2 b = shape.at(i, lo);
    const double pts[4] = {a.x, a.y, b.x, b.y};
    path(pts, false, ctx.m, s);
  };
  if ((flags & 2) != 0) {
    for (std::size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) across(i);
  }
  if (closed) return;
  // A round cap is the half circle over the outermost elements, bulging away from the line.
  auto roundCap = [&](std::size_t i, double outward) {
    const auto [hi, lo] = shape.outermost(i);
    const Vec2 a = shape.at(i, hi);
    const Vec2 b = shape.at(i, lo);
    const double cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
    const double r = std::hypot(a.x - cx, a.y - cy);
    if (!(r > 0)) return;
    const loader::Point3& d = ml.vertices[i].direction;
    const double start = std::atan2(a.y - cy, a.x - cx);
    const double mid = start + kPi / 2;
    const bool ccw = (std::cos(mid) * d.x + std::sin(mid) * d.y) * outward > 0;
    points.clear();
    appendArc(points, cx, cy, r, start, ccw ? kPi : -kPi, tol);
    path(points, false, ctx.m, s);
  };
  if ((ml.flags & 4) == 0) {
    if ((flags & 16) != 0) across(0);
    if ((flags & 64) != 0) roundCap(0, -1);
  }
  if ((ml.flags & 8) == 0) {
    if ((flags & 256) != 0) across(n - 1);
    if ((flags & 1024) != 0) roundCap(n - 1, 1);
  }
}

}  // namespace tavrin::scene
