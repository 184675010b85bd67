#pragma once

#include <optional>

#include "loader/drawing.h"

// Plane affine transforms, the one transform record of scene building and export, and
// the mapping of an object coordinate system onto world XY. Angles are radians.
namespace tavrin::scene {

// Maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const Affine&, const Affine&) = default;
};

inline constexpr Affine kIdentity{};

struct Vec2 {
  double x = 0;
  double y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// The transform that applies `second` first, then `first`.
Affine compose(const Affine& first, const Affine& second) noexcept;
Affine translation(double tx, double ty) noexcept;
// Counter-clockwise by `theta`.
Affine rotation(double theta) noexcept;
Affine scaling(double sx, double sy) noexcept;
// x gains tan(phi) times y (oblique text).
Affine shearing(double phi) noexcept;

inline Vec2 transformPoint(const Affine& m, double x, double y) noexcept {
  return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// Square root of |determinant|; 1 when that is 0 or not a number.
double meanScale(const Affine& m) noexcept;

// OCS to world XY by the arbitrary-axis rule, the OCS point (x, y, elevation) projected
// orthographically; none when the extrusion is absent or points along +Z.
std::optional<Affine> ocsMatrix(const std::optional<loader::Point3>& extrusion,
                                double elevation) noexcept;

// `m` after the OCS transform, or `m` itself when there is none.
Affine withOcs(const Affine& m, const std::optional<loader::Point3>& extrusion,
               double elevation) noexcept;

}  // namespace tavrin::scene
