#include "scene/curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace tavrin::scene {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
// 16 to 1024 segments per full turn, whatever radius and tolerance a file brings.
constexpr double kMinStep = kTwoPi / 1024;
constexpr double kMaxStep = kPi / 8;
constexpr double kFallbackStep = kPi / 4;
constexpr double kTinySweep = 1e-12;
// Lets a sweep computed as a hair over one turn stay a full circle instead of wrapping
// to almost nothing.
constexpr double kSweepSlack = 1e-9;
constexpr double kTinyBulge = 1e-12;
constexpr double kTinyChord = 1e-12;
// Real splines stay far below this degree; the cap bounds de Boor's p² work per sample
// and lets its scratch points live on the stack.
constexpr int kMaxNurbsDegree = 32;
constexpr int kMaxNurbsSamples = 4000;
constexpr int kMaxCatmullRomSteps = 64;

// Exact-size reserves, one per polyline segment, would copy the list on every append;
// growing geometrically keeps a long bulged polyline linear.
void reserveMore(Points& out, std::size_t extra) {
  const std::size_t need = out.size() + extra;
  if (need > out.capacity()) out.reserve(std::max(need, 2 * out.capacity()));
}

// Counts whose quotient is already bounded by the clamped step; the guard only keeps a
// NaN that slipped through from reaching the int conversion.
int segmentCount(double turns, int atLeast) {
  const double c = std::ceil(turns);
  if (!(c >= atLeast)) return atLeast;
  return c > 4096 ? 4096 : static_cast<int>(c);
}

}  // namespace

double arcStep(double r, double tol) noexcept {
  if (!(r > 0) || !std::isfinite(r)) return kFallbackStep;
  double step = 2 * std::acos(1 - std::min(1.0, tol / r));
  if (!std::isfinite(step) || !(step > 0)) step = kFallbackStep;
  return std::clamp(step, kMinStep, kMaxStep);
}

void appendArc(Points& out, double cx, double cy, double r, double start, double sweep, double tol,
               bool skipFirst) {
  // A sweep past one turn only retraces the circle, so capping it bounds the output at
  // about 1025 points without changing what is drawn.
  if (!std::isfinite(sweep)) sweep = 0;
  if (std::abs(sweep) > kTwoPi + kSweepSlack) sweep = std::copysign(kTwoPi, sweep);
  const int n = segmentCount(std::abs(sweep) / arcStep(r, tol), 1);
  const int first = skipFirst ? 1 : 0;
  reserveMore(out, 2 * static_cast<std::size_t>(n + 1 - first));
  for (int i = first; i <= n; ++i) {
    const double a = start + sweep * i / n;
    out.push_back(cx + r * std::cos(a));
    out.push_back(cy + r * std::sin(a));
  }
}

double arcSweep(double startDeg, double endDeg) noexcept {
  double sweep = (endDeg - startDeg) * (kPi / 180);
  if (!std::isfinite(sweep)) return kTwoPi;
  // Only far-out values are reduced, so ordinary angles get exactly the stepwise result
  // while a 1e300 difference cannot keep the loops below busy forever.
  if (std::abs(sweep) > 4 * kTwoPi) sweep = std::fmod(sweep, kTwoPi);
  while (sweep <= kTinySweep) sweep += kTwoPi;
  while (sweep > kTwoPi + kSweepSlack) sweep -= kTwoPi;
  return sweep;
}

void appendBulge(Points& out, double x1, double y1, double x2, double y2, double bulge,
                 double tol) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double len = std::hypot(dx, dy);
  const auto straight = [&] {
    out.push_back(x2);
    out.push_back(y2);
  };
  // NaN and infinity fail these tests too: such a segment is drawn straight.
  if (!(std::abs(bulge) >= kTinyBulge) || !std::isfinite(bulge) || !(len >= kTinyChord) ||
      !std::isfinite(len)) {
    straight();
    return;
  }
  const double u = 4 * std::atan(bulge);
  const double rho = len / (2 * std::sin(u / 2));
  const double h = rho * std::cos(u / 2);
  const double k = h / len;
  const double cx = (x1 + x2) / 2 - k * dy;
  const double cy = (y1 + y2) / 2 + k * dx;
  if (!std::isfinite(rho) || !std::isfinite(cx) || !std::isfinite(cy)) {
    straight();
    return;
  }
  const std::size_t before = out.size();
  appendArc(out, cx, cy, std::abs(rho), std::atan2(y1 - cy, x1 - cx), u, tol, true);
  if (out.size() == before) {
    straight();
    return;
  }
  // The computed end drifts by rounding; the next segment must start where this one ends.
  out[out.size() - 2] = x2;
  out[out.size() - 1] = y2;
}

Points bulgePoints(std::span<const loader::PolylineVertex> vertices, bool closed, double tol,
                   std::size_t maxPoints, bool* complete) {
  Points out;
  if (complete) *complete = true;
  if (vertices.empty()) return out;
  const std::size_t n = vertices.size();
  const std::size_t segments = closed ? n : n - 1;
  out.reserve(2 * (std::min(segments, maxPoints) + 1));
  out.push_back(vertices[0].x);
  out.push_back(vertices[0].y);
  for (std::size_t i = 0; i < segments; ++i) {
    if (out.size() / 2 > maxPoints) {
      if (complete) *complete = false;
      break;
    }
    const loader::PolylineVertex& a = vertices[i];
    const loader::PolylineVertex& b = vertices[(i + 1) % n];
    appendBulge(out, a.x, a.y, b.x, b.y, a.bulge, tol);
  }
  return out;
}

Points ellipsePoints(double cx, double cy, double mx, double my, double ratio, double start,
                     double end, double tol) {
  double sweep = end - start;
  if (!std::isfinite(sweep)) sweep = kTwoPi;
  // Adding 2π to -1e300 would never get anywhere; ordinary sweeps skip the reduction.
  if (sweep < -2 * kTwoPi) sweep = std::fmod(sweep, kTwoPi);
  while (sweep <= kTinySweep) sweep += kTwoPi;
  if (sweep > kTwoPi + kSweepSlack) sweep = kTwoPi;
  const int n = segmentCount(sweep / arcStep(std::hypot(mx, my), tol), 4);

  // The minor axis is the major one turned by +90 degrees; a negative ratio mirrors it.
  const double minorX = -my * ratio;
  const double minorY = mx * ratio;
  Points out;
  out.reserve(2 * static_cast<std::size_t>(n + 1));
  for (int i = 0; i <= n; ++i) {
    const double t = start + sweep * i / n;
    const double cs = std::cos(t);
    const double sn = std::sin(t);
    out.push_back(cx + mx * cs + minorX * sn);
    out.push_back(cy + my * cs + minorY * sn);
  }
  return out;
}

std::optional<Points> nurbsPoints(int degree, std::span<const double> knots,
                                  std::span<const double> controlPoints,
                                  std::span<const double> weights, int samples) {
  const std::size_t n = controlPoints.size() / 2;
  if (n < 2 || degree < 1 || degree > kMaxNurbsDegree) return std::nullopt;
  const auto p = static_cast<std::size_t>(degree);
  // De Boor reads control points k - p … k with k starting at p and ending at most at
  // n - 1: fewer than p + 1 points would be read past the end.
  if (p >= n || knots.size() != n + p + 1) return std::nullopt;
  const double u0 = knots[p];
  const double u1 = knots[n];
  if (!(u1 > u0) || !std::isfinite(u1 - u0)) return std::nullopt;
  const bool weighted = weights.size() == n;
  const int count = std::clamp(samples, 0, kMaxNurbsSamples);

  // Every distinct knot inside the domain is sampled too, so that joints of the pieces
  // and corners (a knot repeated up to the degree, where the curve passes through a
  // control point) are exact instead of cut by the nearest even samples. The knots are
  // taken only from the spans of the domain, in order; a file's unsorted ones are sorted.
  std::vector<double> joints;
  for (std::size_t i = p + 1; i < n; ++i) {
    if (knots[i] > u0 && knots[i] < u1) joints.push_back(knots[i]);
  }
  std::sort(joints.begin(), joints.end());
  joints.erase(std::unique(joints.begin(), joints.end()), joints.end());

  Points out;
  out.reserve(2 * (static_cast<std::size_t>(count + 1) + joints.size()));
  struct Homogeneous {
    double x, y, w;
  };
  std::array<Homogeneous, kMaxNurbsDegree + 1> d{};
  std::size_t k = p;
  double previousU = -std::numeric_limits<double>::infinity();
  const auto evaluate = [&](double u) {
    // The span only moves forward while u rises, which turns a scan from p for every
    // sample into one pass over the knots; a step back by rounding restarts it.
    if (u < previousU) k = p;
    previousU = u;
    while (k < n - 1 && u >= knots[k + 1]) ++k;

    for (std::size_t j = 0; j <= p; ++j) {
      const std::size_t c = k - p + j;
      const double w = weighted ? weights[c] : 1.0;
      d[j] = {controlPoints[2 * c] * w, controlPoints[2 * c + 1] * w, w};
    }
    for (std::size_t r = 1; r <= p; ++r) {
      for (std::size_t j = p; j >= r; --j) {
        const std::size_t i = k - p + j;
        const double denom = knots[i + p - r + 1] - knots[i];
        const double alpha = denom == 0 ? 0.0 : (u - knots[i]) / denom;
        d[j] = {(1 - alpha) * d[j - 1].x + alpha * d[j].x,
                (1 - alpha) * d[j - 1].y + alpha * d[j].y,
                (1 - alpha) * d[j - 1].w + alpha * d[j].w};
      }
    }
    const double w = d[p].w == 0 ? 1.0 : d[p].w;
    out.push_back(d[p].x / w);
    out.push_back(d[p].y / w);
  };
  std::size_t nextJoint = 0;
  for (int s = 0; s <= count; ++s) {
    const double u = s == count ? u1 : u0 + (u1 - u0) * s / count;
    for (; nextJoint < joints.size() && joints[nextJoint] <= u; ++nextJoint) {
      // A knot that an even sample hits exactly is sampled once.
      if (joints[nextJoint] < u) evaluate(joints[nextJoint]);
    }
    evaluate(u);
  }
  return out;
}

Points catmullRomPoints(std::span<const double> points, bool closed, int perSegment) {
  const std::size_t n = points.size() / 2;
  if (n < 3) return Points(points.begin(), points.end());
  // Fewer than one step would drop every point after the first.
  const auto steps = static_cast<std::size_t>(std::clamp(perSegment, 1, kMaxCatmullRomSteps));
  const std::size_t segments = closed ? n : n - 1;
  Points out;
  out.reserve(2 * (1 + segments * steps));
  out.push_back(points[0]);
  out.push_back(points[1]);
  for (std::size_t i = 0; i < segments; ++i) {
    // Open curves repeat their end points as the missing neighbours.
    const std::size_t i0 = closed ? (i + n - 1) % n : (i == 0 ? 0 : i - 1);
    const std::size_t i1 = i;
    const std::size_t i2 = closed ? (i + 1) % n : std::min(i + 1, n - 1);
    const std::size_t i3 = closed ? (i + 2) % n : std::min(i + 2, n - 1);
    for (std::size_t s = 1; s <= steps; ++s) {
      const double t = static_cast<double>(s) / static_cast<double>(steps);
      const double t2 = t * t;
      const double t3 = t2 * t;
      for (std::size_t axis = 0; axis < 2; ++axis) {
        const double p0 = points[2 * i0 + axis];
        const double p1 = points[2 * i1 + axis];
        const double p2 = points[2 * i2 + axis];
        const double p3 = points[2 * i3 + axis];
        out.push_back(0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                             (-p0 + 3 * p1 - 3 * p2 + p3) * t3));
      }
    }
  }
  return out;
}

}  // namespace tavrin::scene
