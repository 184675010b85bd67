#pragma once

#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "loader/drawing.h"

// Flattening of circles, arcs, bulged polylines, ellipses and splines into point lists
// whose chord error stays within a tolerance. Point lists are flat: x0, y0, x1, y1, ….
// Angles are radians unless a name says degrees. Every function is pure and bounded:
// NaN, infinite or absurd input never loops, allocates without bound or invokes undefined
// behaviour; it yields some finite-length (possibly degenerate) result instead.
namespace tavrin::scene {

using Points = std::vector<double>;

// Angular step for radius `r` and chord tolerance `tol`: 2·acos(1 − min(1, tol/r)),
// clamped to [2π/1024, π/8]; π/4 when r is not positive or not finite.
double arcStep(double r, double tol) noexcept;

// Appends the points of an arc: n = max(1, ceil(|sweep| / arcStep)) segments, from
// i = 0 (or 1 when `skipFirst`) to n. A negative sweep runs clockwise.
void appendArc(Points& out, double cx, double cy, double r, double start, double sweep, double tol,
               bool skipFirst = false);

// Counter-clockwise sweep of an arc entity in radians, in (0, 2π]; equal angles give 2π.
double arcSweep(double startDeg, double endDeg) noexcept;

// Appends the points after (x1, y1) up to and including exactly (x2, y2) of a segment
// with the given bulge (tan of a quarter of the included angle, positive CCW).
void appendBulge(Points& out, double x1, double y1, double x2, double y2, double bulge, double tol);

// Flattened points of a bulged polyline; a closed one ends with its first point again.
// Flattening stops after the segment that takes the output past `maxPoints` points (about
// 4100 points more at most), so a hostile polyline cannot take more memory than the caller
// can pay for; `complete`, when given, says whether every segment was flattened.
Points bulgePoints(std::span<const loader::PolylineVertex> vertices, bool closed, double tol,
                   std::size_t maxPoints = std::numeric_limits<std::size_t>::max(),
                   bool* complete = nullptr);

// Flattened points of an elliptical arc: centre, major-axis end relative to the centre,
// minor/major ratio, start and end parameters.
Points ellipsePoints(double cx, double cy, double mx, double my, double ratio, double start,
                     double end, double tol);

// `samples` + 1 points of a NURBS curve, evenly spaced in the parameter, plus one at every
// distinct knot inside the domain that no even sample hits (so joints and corners are
// exact); none when the degree, the knot count (n + degree + 1) or the knot domain do not
// fit. `controlPoints`
// is flat (x, y per point); `weights` are used only when there is one per control point.
std::optional<Points> nurbsPoints(int degree, std::span<const double> knots,
                                  std::span<const double> controlPoints,
                                  std::span<const double> weights, int samples);

// An interpolating Catmull-Rom curve through flat `points`; fewer than 3 points are
// returned unchanged.
Points catmullRomPoints(std::span<const double> points, bool closed, int perSegment = 12);

}  // namespace tavrin::scene
