#pragma once

#include <optional>
#include <span>
#include <vector>

#include "scene/affine.h"

// Exact measurement of drawn geometry: lengths, areas, distances and angles computed from
// the entities' own numbers, never from the flattened segments the screen draws. A path
// is a chain of straight pieces and conic arcs; an arc is kept as a centre and two
// conjugate semi-diameters, so every affine transform (a scaled, rotated or mirrored block
// instance) maps it to an arc of the same form and nothing is approximated on the way.
namespace tavrin::scene::measure {

// P(t) = centre + u·cos t + v·sin t for t from t0 to t1 (t0 < t1). A circular arc has u and
// v of equal length and at right angles; v turned clockwise from u runs the arc clockwise.
struct ConicArc {
  Vec2 centre;
  Vec2 u;
  Vec2 v;
  double t0 = 0;
  double t1 = 0;
  friend bool operator==(const ConicArc&, const ConicArc&) = default;
};

// One piece of a path: a straight piece from `a` to `b`, or `arc` when `isArc`. `a` and
// `b` are the piece's ends in both cases.
struct Piece {
  Vec2 a;
  Vec2 b;
  bool isArc = false;
  ConicArc arc;
};

[[nodiscard]] Vec2 arcPoint(const ConicArc& arc, double t) noexcept;
// The circular arc around (cx, cy) of radius r from angle `start` sweeping `sweep` radians
// (negative: clockwise).
[[nodiscard]] ConicArc circularArc(double cx, double cy, double r, double start,
                                   double sweep) noexcept;
// The piece from `a` to `b` with a bulge (tan of a quarter of the included angle, positive
// counter-clockwise); straight when the bulge is 0 or the ends coincide.
[[nodiscard]] Piece bulgePiece(Vec2 a, Vec2 b, double bulge) noexcept;
[[nodiscard]] Piece transformed(const Piece& piece, const Affine& m) noexcept;
[[nodiscard]] ConicArc transformed(const ConicArc& arc, const Affine& m) noexcept;

// The radius when the arc is circular (to 1e-12 relative), else none.
[[nodiscard]] std::optional<double> circularRadius(const ConicArc& arc) noexcept;
// The semi-axes (major first) of the arc's ellipse.
struct SemiAxes {
  double major = 0;
  double minor = 0;
};
[[nodiscard]] SemiAxes semiAxes(const ConicArc& arc) noexcept;

[[nodiscard]] double distance(Vec2 a, Vec2 b) noexcept;
[[nodiscard]] double arcLength(const ConicArc& arc) noexcept;
[[nodiscard]] double length(const Piece& piece) noexcept;
[[nodiscard]] double length(std::span<const Piece> path) noexcept;
// Length of the broken line through the points.
[[nodiscard]] double pathLength(std::span<const Vec2> points) noexcept;
// The area a closed chain of pieces encloses (each piece's end is the next one's start,
// the last one's the first one's), positive whatever the direction; a self-crossing
// chain gives the absolute value of its signed area.
[[nodiscard]] double area(std::span<const Piece> closed) noexcept;
// The area of the polygon through the points (closed back to the first).
[[nodiscard]] double polygonArea(std::span<const Vec2> points) noexcept;
// The angle at `vertex` between the rays to `a` and `b`, in [0, π] radians; 0 when a ray
// has no length.
[[nodiscard]] double angle(Vec2 a, Vec2 vertex, Vec2 b) noexcept;

// The point of the piece nearest to `p`.
[[nodiscard]] Vec2 nearestPoint(const Piece& piece, Vec2 p) noexcept;
// The middle of the piece by length.
[[nodiscard]] Vec2 midpoint(const Piece& piece) noexcept;

}  // namespace tavrin::scene::measure
