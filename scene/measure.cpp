#include "scene/measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tavrin::scene::measure {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

double dot(Vec2 a, Vec2 b) noexcept {
  return a.x * b.x + a.y * b.y;
}
double cross(Vec2 a, Vec2 b) noexcept {
  return a.x * b.y - a.y * b.x;
}
Vec2 minus(Vec2 a, Vec2 b) noexcept {
  return {a.x - b.x, a.y - b.y};
}
Vec2 linear(const Affine& m, Vec2 v) noexcept {
  return {m.a * v.x + m.c * v.y, m.b * v.x + m.d * v.y};
}

// Nodes and weights of 8-point Gauss-Legendre quadrature on [-1, 1] (symmetric halves).
constexpr std::array<double, 4> kNodes{0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                       0.9602898564975363};
constexpr std::array<double, 4> kWeights{0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                         0.1012285362903763};

double speed(const ConicArc& arc, double t) noexcept {
  const double s = std::sin(t);
  const double c = std::cos(t);
  return std::hypot(-arc.u.x * s + arc.v.x * c, -arc.u.y * s + arc.v.y * c);
}

double gauss(const ConicArc& arc, double lo, double hi) noexcept {
  const double mid = (lo + hi) / 2;
  const double half = (hi - lo) / 2;
  double sum = 0;
  for (std::size_t i = 0; i < kNodes.size(); ++i) {
    sum += kWeights[i] * (speed(arc, mid - half * kNodes[i]) + speed(arc, mid + half * kNodes[i]));
  }
  return sum * half;
}

// Adaptive: a piece is accepted once its halves agree with it to far below 1e-9 of the
// whole, so a flat ellipse (whose speed peaks sharply) is refined only where it must be.
double adaptive(const ConicArc& arc, double lo, double hi, double whole, double tol,
                int depth) noexcept {
  const double mid = (lo + hi) / 2;
  const double left = gauss(arc, lo, mid);
  const double right = gauss(arc, mid, hi);
  if (depth <= 0 || std::abs(left + right - whole) <= tol) return left + right;
  return adaptive(arc, lo, mid, left, tol / 2, depth - 1) +
         adaptive(arc, mid, hi, right, tol / 2, depth - 1);
}

bool finite(double v) noexcept {
  return std::isfinite(v);
}

}  // namespace

Vec2 arcPoint(const ConicArc& arc, double t) noexcept {
  const double c = std::cos(t);
  const double s = std::sin(t);
  return {arc.centre.x + arc.u.x * c + arc.v.x * s, arc.centre.y + arc.u.y * c + arc.v.y * s};
}

ConicArc circularArc(double cx, double cy, double r, double start, double sweep) noexcept {
  const double sign = sweep < 0 ? -1.0 : 1.0;
  const Vec2 u{r * std::cos(start), r * std::sin(start)};
  return {{cx, cy}, u, {-sign * u.y, sign * u.x}, 0, std::abs(sweep)};
}

Piece bulgePiece(Vec2 a, Vec2 b, double bulge) noexcept {
  const double chord = distance(a, b);
  if (bulge == 0 || !finite(bulge) || chord == 0) return {a, b, false, {}};
  const double sweep = 4 * std::atan(bulge);
  // The centre sits on the chord's perpendicular bisector, at (1 - bulge²) / (4·bulge) of
  // the chord to the left of it (for a counter-clockwise arc).
  const double k = (1 - bulge * bulge) / (4 * bulge);
  const Vec2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const Vec2 centre{mid.x - k * (b.y - a.y), mid.y + k * (b.x - a.x)};
  const double r = distance(centre, a);
  const double start = std::atan2(a.y - centre.y, a.x - centre.x);
  return {a, b, true, circularArc(centre.x, centre.y, r, start, sweep)};
}

ConicArc transformed(const ConicArc& arc, const Affine& m) noexcept {
  return {transformPoint(m, arc.centre.x, arc.centre.y), linear(m, arc.u), linear(m, arc.v), arc.t0,
          arc.t1};
}

Piece transformed(const Piece& piece, const Affine& m) noexcept {
  Piece out{transformPoint(m, piece.a.x, piece.a.y),
            transformPoint(m, piece.b.x, piece.b.y),
            piece.isArc,
            {}};
  if (piece.isArc) out.arc = transformed(piece.arc, m);
  return out;
}

std::optional<double> circularRadius(const ConicArc& arc) noexcept {
  const double lu = std::hypot(arc.u.x, arc.u.y);
  const double lv = std::hypot(arc.v.x, arc.v.y);
  const double tol = 1e-12 * std::max(lu, lv);
  if (std::abs(lu - lv) > tol || std::abs(dot(arc.u, arc.v)) > tol * std::max(lu, lv)) {
    return std::nullopt;
  }
  return (lu + lv) / 2;
}

SemiAxes semiAxes(const ConicArc& arc) noexcept {
  // The singular values of the 2×2 matrix with columns u and v.
  const double a = arc.u.x, b = arc.v.x, c = arc.u.y, d = arc.v.y;
  const double s1 = std::hypot(a + d, c - b) / 2;
  const double s2 = std::hypot(a - d, c + b) / 2;
  return {s1 + s2, std::abs(s1 - s2)};
}

double distance(Vec2 a, Vec2 b) noexcept {
  return std::hypot(b.x - a.x, b.y - a.y);
}

double arcLength(const ConicArc& arc) noexcept {
  const double range = arc.t1 - arc.t0;
  if (!(range > 0) || !finite(range)) return 0;
  if (const auto r = circularRadius(arc)) return *r * range;
  // Pieces of at most an eighth of a turn start the refinement, so no peak is missed.
  const int pieces = static_cast<int>(std::clamp(std::ceil(range / (kTwoPi / 8)), 1.0, 64.0));
  const double step = range / pieces;
  double rough = 0;
  for (int i = 0; i < pieces; ++i) rough += gauss(arc, arc.t0 + i * step, arc.t0 + (i + 1) * step);
  // Not a number anywhere would refine every piece to the bottom: there is nothing to gain.
  if (!finite(rough)) return rough;
  const double tol = std::max(rough, 1e-300) * 1e-14 / pieces;
  double sum = 0;
  for (int i = 0; i < pieces; ++i) {
    const double lo = arc.t0 + i * step;
    const double hi = arc.t0 + (i + 1) * step;
    sum += adaptive(arc, lo, hi, gauss(arc, lo, hi), tol, 24);
  }
  return sum;
}

double length(const Piece& piece) noexcept {
  return piece.isArc ? arcLength(piece.arc) : distance(piece.a, piece.b);
}

double length(std::span<const Piece> path) noexcept {
  double sum = 0;
  for (const Piece& p : path) sum += length(p);
  return sum;
}

double pathLength(std::span<const Vec2> points) noexcept {
  double sum = 0;
  for (std::size_t i = 1; i < points.size(); ++i) sum += distance(points[i - 1], points[i]);
  return sum;
}

double area(std::span<const Piece> closed) noexcept {
  // Half the integral of x dy - y dx around the chain. Along an arc P = c + u cos t +
  // v sin t it is c × (P(t1) - P(t0)) + (u × v)(t1 - t0): exact, no flattening.
  double twice = 0;
  for (const Piece& p : closed) {
    if (p.isArc) {
      const ConicArc& a = p.arc;
      const Vec2 d = minus(arcPoint(a, a.t1), arcPoint(a, a.t0));
      twice += cross(a.centre, d) + cross(a.u, a.v) * (a.t1 - a.t0);
    } else {
      twice += cross(p.a, p.b);
    }
  }
  return std::abs(twice) / 2;
}

double polygonArea(std::span<const Vec2> points) noexcept {
  if (points.size() < 3) return 0;
  // Relative to the first point, so coordinates far from the origin lose no digits.
  const Vec2 o = points[0];
  double twice = 0;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    twice += cross(minus(points[i], o), minus(points[i + 1], o));
  }
  return std::abs(twice) / 2;
}

double angle(Vec2 a, Vec2 vertex, Vec2 b) noexcept {
  const Vec2 p = minus(a, vertex);
  const Vec2 q = minus(b, vertex);
  if ((p.x == 0 && p.y == 0) || (q.x == 0 && q.y == 0)) return 0;
  return std::abs(std::atan2(cross(p, q), dot(p, q)));
}

Vec2 nearestPoint(const Piece& piece, Vec2 p) noexcept {
  if (!piece.isArc) {
    const Vec2 d = minus(piece.b, piece.a);
    const double len2 = dot(d, d);
    if (!(len2 > 0)) return piece.a;
    const double t = std::clamp(dot(minus(p, piece.a), d) / len2, 0.0, 1.0);
    return {piece.a.x + d.x * t, piece.a.y + d.y * t};
  }
  const ConicArc& a = piece.arc;
  if (circularRadius(a)) {
    const Vec2 d = minus(p, a.centre);
    double t = std::atan2(dot(d, a.v), dot(d, a.u));
    if (t < a.t0) t += kTwoPi * std::ceil((a.t0 - t) / kTwoPi);
    if (t <= a.t1) return arcPoint(a, t);
    const Vec2 s = arcPoint(a, a.t0);
    const Vec2 e = arcPoint(a, a.t1);
    return distance(s, p) <= distance(e, p) ? s : e;
  }
  // A general ellipse: the best of even samples, then golden-section search between its
  // neighbours, where the distance has a single minimum.
  constexpr int kSamples = 64;
  const double step = (a.t1 - a.t0) / kSamples;
  if (!(step > 0) || !finite(step)) return arcPoint(a, a.t0);
  int best = 0;
  double bestD = distance(arcPoint(a, a.t0), p);
  for (int i = 1; i <= kSamples; ++i) {
    const double d = distance(arcPoint(a, a.t0 + i * step), p);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  double lo = a.t0 + std::max(0, best - 1) * step;
  double hi = a.t0 + std::min(kSamples, best + 1) * step;
  constexpr double kRatio = 0.6180339887498949;
  for (int i = 0; i < 60; ++i) {
    const double m1 = hi - (hi - lo) * kRatio;
    const double m2 = lo + (hi - lo) * kRatio;
    if (distance(arcPoint(a, m1), p) < distance(arcPoint(a, m2), p)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  return arcPoint(a, (lo + hi) / 2);
}

Vec2 midpoint(const Piece& piece) noexcept {
  if (!piece.isArc) return {(piece.a.x + piece.b.x) / 2, (piece.a.y + piece.b.y) / 2};
  // The parameter's middle: the middle by length for a circular arc, close to it for an
  // elliptical one (which snapping needs no closer).
  return arcPoint(piece.arc, (piece.arc.t0 + piece.arc.t1) / 2);
}

}  // namespace tavrin::scene::measure
