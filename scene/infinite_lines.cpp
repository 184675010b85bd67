/*
 * Handles lines without an end, or with only one. The builder's method carries a line's base and
 * direction into the scene and stores them in a batch as a record with a unit direction. clipLine
 * turns such a line into the finite segment inside a given box, or nothing when it misses.
 */
#include "scene/infinite_lines.h"

#include <cmath>
#include <limits>

#include "scene/scene_builder.h"

namespace tavrin::scene {

std::optional<std::array<double, 4>> clipLine(double x, double y, double dx, double dy, bool ray,
                                              const Bounds& box) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dx) || !std::isfinite(dy) ||
      !std::isfinite(box.minX) || !std::isfinite(box.minY) || !std::isfinite(box.maxX) ||
      !std::isfinite(box.maxY) || (dx == 0 && dy == 0)) {
    return std::nullopt;
  }
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Limits along the direction: a ray starts at its base, a line is open both ways. Only a nonzero
  // direction component can bound them, hence the rejection of (0, 0) above.
  double t0 = ray ? 0 : -kInf;
  double t1 = kInf;
  // Narrows [t0, t1] to where the coordinate `p + t·d` lies within [lo, hi].
  auto narrow = [&](double p, double d, double lo, double hi) {
    // Parallel to this pair of sides, the line is within them everywhere or nowhere, and dividing
    // would fail.
    if (d == 0) return p >= lo && p <= hi;
    double a = (lo - p) / d;
    double b = (hi - p) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
  };
  if (!narrow(x, dx, box.minX, box.maxX) || !narrow(y, dy, box.minY, box.maxY)) {
    return std::nullopt;
  }
  // Base (5, 5), direction (1, 0) and a box from 0 to 10 give t from -5 to 5, so (0, 5) to (10,
  // 5); a ray starts at (5, 5).
  return std::array<double, 4>{x + t0 * dx, y + t0 * dy, x + t1 * dx, y + t1 * dy};
}

std::optional<std::array<double, 4>> clipInfiniteLine(const InfiniteLine& line, const Bounds& box) {
  return clipLine(line.x, line.y, line.dx, line.dy, line.ray, box);
}

void SceneBuilder::infiniteLine(const loader::Entity& e, const loader::InfiniteLineData& line,
                                const BuildContext& ctx, const ResolvedStyle& s) {
  if (!spend(1)) return;
  // Drawn in plan: the direction's z is dropped, and a line along z shows nothing.
  const Vec2 base = transformPoint(ctx.m, line.base.x, line.base.y);
  const Vec2 ahead =
      transformPoint(ctx.m, line.base.x + line.direction.x, line.base.y + line.direction.y);
  // Subtracting two transformed points cancels the translation, leaving the direction turned and
  // scaled.
  const double dx = ahead.x - base.x;
  const double dy = ahead.y - base.y;
  const double length = std::hypot(dx, dy);
  if (!std::isfinite(base.x) || !std::isfinite(base.y) || !std::isfinite(length) ||
      !(length > 1e-300)) {
    return;
  }
  InfiniteLine out;
  out.x = base.x;
  out.y = base.y;
  out.dx = dx / length;
  out.dy = dy / length;
  out.ray = e.type == loader::EntityType::Ray;
  if (s.color >= 0) {
    out.color = {static_cast<std::uint8_t>((s.color >> 16) & 0xFF),
                 static_cast<std::uint8_t>((s.color >> 8) & 0xFF),
                 static_cast<std::uint8_t>(s.color & 0xFF), 255};
  }
  batch(s).infinite.push_back(out);
}

}  // namespace tavrin::scene
