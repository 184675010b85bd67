/*
 * Feeds generated polygons to Triangulator and judges the returned indices by geometry instead of
 * by stored triangle lists. A polygon travels as a flat x, y array plus the point index at which
 * each hole begins; the shape builders produce the rings and withHoles joins them into that form.
 * For well-formed shapes, expectExactCover compares areas and locates triangle centroids.
 * Malformed input is held to a weaker promise: whole triangles whose indices lie in range. The
 * last test compares a used instance with a new one, index by index.
 */
#include "scene/triangulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tavrin::scene {
namespace {

using Coords = std::vector<double>;
using Starts = std::vector<std::uint32_t>;
constexpr double kPi = std::numbers::pi;

// Relative to the ring's first point, so that rings far from the origin keep precision.
double ringArea(const Coords& c, std::size_t begin, std::size_t end) {
  const double ox = c[2 * begin], oy = c[2 * begin + 1];
  double a = 0;
  // `j` trails `i` and starts at the last point, so the closing edge is counted without the first
  // point being repeated.
  for (std::size_t i = begin, j = end - 1; i < end; j = i++) {
    a += (c[2 * j] - ox) * (c[2 * i + 1] - oy) - (c[2 * i] - ox) * (c[2 * j + 1] - oy);
  }
  // The cross products add up to twice the signed area: a counter-clockwise unit square sums to 2
  // and gives 1, a clockwise one gives -1.
  return a / 2;
}

// Even-odd test: each edge crossed by a ray from (x, y) towards larger x flips the answer, so
// winding does not matter.
bool insideRing(const Coords& c, std::size_t begin, std::size_t end, double x, double y) {
  bool in = false;
  for (std::size_t i = begin, j = end - 1; i < end; j = i++) {
    const double xi = c[2 * i], yi = c[2 * i + 1], xj = c[2 * j], yj = c[2 * j + 1];
    // An endpoint exactly at height y counts as below, so a vertex shared by two edges is not
    // counted twice as the ray passes through. The same comparison rejects horizontal edges before
    // the division by yj - yi.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// The polygon's rings as [begin, end) point ranges.
std::vector<std::pair<std::size_t, std::size_t>> rings(const Coords& c, const Starts& holes) {
  std::vector<std::pair<std::size_t, std::size_t>> r;
  std::size_t begin = 0;
  // Each hole start also ends the ring before it: 8 points with holes {4} give [0, 4) and [4, 8).
  for (const std::uint32_t h : holes) {
    r.emplace_back(begin, h);
    begin = h;
  }
  r.emplace_back(begin, c.size() / 2);
  return r;
}

// The properties every triangulation of a simple polygon with disjoint holes has: the
// triangles cover exactly the area between the outer ring and the holes, and each one
// lies inside that area.
void expectExactCover(const Coords& c, const Starts& holes) {
  Triangulator t;
  const std::vector<std::uint32_t>& idx = t.triangulate(c, holes);
  // The loop below reads indices in threes. A failed ASSERT leaves only this helper, so the
  // calling test goes on to its next polygon.
  ASSERT_EQ(idx.size() % 3, 0u);
  double expected = 0;
  const auto rs = rings(c, holes);
  for (std::size_t k = 0; k < rs.size(); ++k) {
    const double a = std::abs(ringArea(c, rs[k].first, rs[k].second));
    // Ring 0 is the outer one and the rest are subtracted; a 10 by 10 square with a 4 by 4 hole
    // expects 100 - 16 = 84.
    expected += k == 0 ? a : -a;
  }
  double sum = 0;
  std::size_t outside = 0;
  for (std::size_t k = 0; k < idx.size(); k += 3) {
    ASSERT_LT(idx[k + 2], c.size() / 2);
    const double ax = c[2 * idx[k]], ay = c[2 * idx[k] + 1];
    const double bx = c[2 * idx[k + 1]], by = c[2 * idx[k + 1] + 1];
    const double cx = c[2 * idx[k + 2]], cy = c[2 * idx[k + 2] + 1];
    // The absolute value accepts triangles of either orientation.
    const double area = std::abs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
    sum += area;
    // A sliver's centroid lies on an edge, where inside and outside are a coin toss.
    if (area < expected * 1e-12) continue;
    const double gx = (ax + bx + cx) / 3, gy = (ay + by + cy) / 3;
    bool in = false;
    // The outer ring turns the flag on and a surrounding hole turns it off again, so a centroid
    // within a hole ends up false.
    for (const auto& [b, e] : rs) in ^= insideRing(c, b, e, gx, gy);
    if (!in) ++outside;
  }
  // The two checks complement each other: the sum alone would accept a gap balanced by an equally
  // large triangle outside the polygon. The tolerance scales with the area, because the shapes
  // differ greatly in size.
  EXPECT_NEAR(sum, expected, std::abs(expected) * 1e-9);
  EXPECT_EQ(outside, 0u);
}

Coords regular(std::size_t n, double r, double cx = 0, double cy = 0, bool clockwise = false) {
  Coords c;
  for (std::size_t i = 0; i < n; ++i) {
    // Clockwise order counts from n down to 1, so the unsigned subtraction cannot wrap and the
    // ring still starts at angle 0, reached as a full turn.
    const double a = 2 * kPi * static_cast<double>(clockwise ? n - i : i) / static_cast<double>(n);
    c.push_back(cx + r * std::cos(a));
    c.push_back(cy + r * std::sin(a));
  }
  return c;
}

Coords square(double x0, double y0, double size, bool clockwise = false) {
  if (clockwise) return {x0, y0, x0, y0 + size, x0 + size, y0 + size, x0 + size, y0};
  return {x0, y0, x0 + size, y0, x0 + size, y0 + size, x0, y0 + size};
}

// A comb: a base bar with `teeth` tall narrow teeth, very concave.
Coords comb(std::size_t teeth) {
  // Teeth and gaps are both 1 wide: three teeth span 0-1, 2-3 and 4-5, so the base ends at 5.
  const double right = 2 * static_cast<double>(teeth) - 1;
  Coords c = {0, 0, right, 0};
  // Teeth are visited right to left, which continues the counter-clockwise walk begun along the
  // base.
  for (std::size_t i = teeth; i-- > 0;) {
    const double x0 = 2 * static_cast<double>(i);
    c.insert(c.end(), {x0 + 1, 10, x0, 10});
    // The floor of the gap leads to the next tooth on the left. The leftmost tooth has none; its
    // side is the closing edge down to (0, 0).
    if (i > 0) c.insert(c.end(), {x0, 1, x0 - 1, 1});
  }
  return c;
}

// A thick spiral strip: out along one arm, back along the other.
Coords spiral(std::size_t n) {
  Coords outer, inner;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = static_cast<double>(i) * 0.05;
    // The radius grows by about 6.28 per turn, far more than the strip's 0.4 thickness, so
    // successive turns never touch.
    const double r = 1 + a;
    outer.push_back(r * std::cos(a));
    outer.push_back(r * std::sin(a));
    inner.push_back((r + 0.4) * std::cos(a));
    inner.push_back((r + 0.4) * std::sin(a));
  }
  // The second arm is appended backwards, so the ring turns round at the far end instead of
  // jumping back to the start and crossing itself.
  for (std::size_t i = n; i-- > 0;) {
    outer.push_back(inner[2 * i]);
    outer.push_back(inner[2 * i + 1]);
  }
  return outer;
}

// A star-shaped ring: sorted angles with random radii, so simple but very jagged.
Coords star(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> radius(0.2, 1.0);
  Coords c;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * kPi * static_cast<double>(i) / static_cast<double>(n);
    const double r = radius(rng);
    c.push_back(r * std::cos(a));
    c.push_back(r * std::sin(a));
  }
  return c;
}

// A ring with forty lobes and a rough edge, like a traced contour.
Coords wavy(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.002, 0.002);
  Coords c;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * kPi * static_cast<double>(i) / static_cast<double>(n);
    // The radius stays between 0.698 and 1.302 and the angle only increases, so the noise cannot
    // make the ring cross itself.
    const double r = 1 + 0.3 * std::sin(40 * a) + noise(rng);
    c.push_back(r * std::cos(a));
    c.push_back(r * std::sin(a));
  }
  return c;
}

// Adds a zero-length edge at every point while leaving the covered area unchanged.
Coords withEveryPointTwice(const Coords& c) {
  Coords out;
  for (std::size_t i = 0; i < c.size(); i += 2)
    out.insert(out.end(), {c[i], c[i + 1], c[i], c[i + 1]});
  return out;
}

// Every edge split into `k` collinear pieces.
Coords withCollinearRuns(const Coords& c, int k) {
  Coords out;
  const std::size_t n = c.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    for (int s = 0; s < k; ++s) {
      // `t` starts at 0 and stops short of 1, so each corner is emitted once, by the edge that
      // leaves it. A square with k = 7 becomes 28 points.
      const double t = s / static_cast<double>(k);
      out.push_back(c[2 * i] + (c[2 * j] - c[2 * i]) * t);
      out.push_back(c[2 * i + 1] + (c[2 * j + 1] - c[2 * i + 1]) * t);
    }
  }
  return out;
}

// `holes` counts points, not doubles: the hole at start h has its first x at coords[2 * h].
struct Polygon {
  std::string name;
  Coords coords;
  Starts holes;
};

Polygon withHoles(std::string name, Coords outer, const std::vector<Coords>& holes) {
  Polygon p{std::move(name), std::move(outer), {}};
  for (const Coords& h : holes) {
    // The start must be taken before the hole's points are appended. After a square outer ring,
    // the first hole starts at 4 and a second square hole at 8.
    p.holes.push_back(static_cast<std::uint32_t>(p.coords.size() / 2));
    p.coords.insert(p.coords.end(), h.begin(), h.end());
  }
  return p;
}

TEST(Triangulator, CoversExactlyThePolygonMinusItsHoles) {
  std::vector<Polygon> cases = {
      {"square ccw", square(0, 0, 1), {}},
      {"square cw", square(0, 0, 1, true), {}},
      {"convex 50-gon", regular(50, 3), {}},
      {"convex 500-gon, hashed", regular(500, 3, 1e6, -2e6), {}},
      {"convex 500-gon clockwise", regular(500, 3, 0, 0, true), {}},
      {"comb", comb(40), {}},
      {"spiral", spiral(400), {}},
      {"star", star(300, 1), {}},
      {"collinear runs", withCollinearRuns(square(0, 0, 10), 7), {}},
      {"collinear runs, hashed", withCollinearRuns(regular(30, 5), 5), {}},
      {"duplicate points", withEveryPointTwice(star(60, 2)), {}},
      {"duplicate points, hashed", withEveryPointTwice(comb(30)), {}},
      {"closing point repeated",
       [] {
         Coords c = square(0, 0, 2);
         c.insert(c.end(), {0, 0});
         return c;
       }(),
       {}},
      withHoles("square hole", square(0, 0, 10), {square(3, 3, 4, true)}),
      withHoles("hole given counter-clockwise", square(0, 0, 10), {square(3, 3, 4)}),
      withHoles("hole touching the outer ring at a corner", square(0, 0, 10), {square(0, 0, 3)}),
      withHoles("hole touching the outer ring along an edge", square(0, 0, 10),
                {{0, 4, 2, 4, 2, 6, 0, 6}}),
      withHoles("holes side by side on one horizontal", square(0, 0, 20),
                {square(2, 2, 3), square(8, 2, 3), square(14, 2, 3)}),
      withHoles("holes in a concave ring", comb(20), {square(0.2, 0.2, 0.5), square(4.2, 2, 0.5)}),
      withHoles("round holes, hashed", regular(200, 100),
                {regular(40, 10, -40, 0), regular(40, 10, 40, 0), regular(40, 10, 0, 40)}),
      {"20000-point ring", wavy(20000, 3), {}},
  };
  {
    // A grid of many holes.
    std::vector<Coords> holes;
    // Unit holes sit 1 apart and 1 from the border, the last ending at 30 of 31, so none touch.
    // The expected area is 961 - 225 = 736.
    for (int i = 0; i < 15; ++i) {
      for (int j = 0; j < 15; ++j) holes.push_back(square(1 + 2 * i, 1 + 2 * j, 1));
    }
    cases.push_back(withHoles("225 holes", square(0, 0, 31), holes));
  }
  for (const Polygon& p : cases) {
    // The helper does not know which polygon it was given; the trace adds the name to its
    // failures.
    SCOPED_TRACE(p.name);
    expectExactCover(p.coords, p.holes);
  }
}

TEST(Triangulator, SmallCasesGiveTheExpectedTriangleCounts) {
  Triangulator t;
  EXPECT_EQ(t.triangulate(square(0, 0, 1), {}).size(), 6u);
  EXPECT_EQ(t.triangulate(square(0, 0, 1, true), {}).size(), 6u);
  // A polygon with n points and h holes splits into n + 2h - 2 triangles, here 8 + 2 - 2 = 8.
  Polygon ring = withHoles("", square(0, 0, 10), {square(3, 3, 4, true)});
  EXPECT_EQ(t.triangulate(ring.coords, ring.holes).size(), 8u * 3);
}

TEST(Triangulator, APointHoleStaysAVertex) {
  // The outer square takes indices 0 to 3, so the lone hole point is index 4. It has no area, and
  // the total must remain 100.
  Polygon p = withHoles("", square(0, 0, 10), {{4, 6}});
  Triangulator t;
  const auto& idx = t.triangulate(p.coords, p.holes);
  // The area sum could not reveal a dropped point, so its presence is checked separately.
  EXPECT_NE(std::find(idx.begin(), idx.end(), 4u), idx.end());
  double sum = 0;
  for (std::size_t k = 0; k < idx.size(); k += 3) {
    auto x = [&](std::size_t j) { return p.coords[2 * idx[k + j]]; };
    auto y = [&](std::size_t j) { return p.coords[2 * idx[k + j] + 1]; };
    sum += std::abs((x(1) - x(0)) * (y(2) - y(0)) - (x(2) - x(0)) * (y(1) - y(0))) / 2;
  }
  EXPECT_NEAR(sum, 100, 1e-9);
}

// Coverage is not checked here, since many of these inputs have no well-defined interior.
TEST(Triangulator, BrokenRingsEndWithValidIndicesAndBoundedWork) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  Coords garbage;
  // Two values make a point, so this ring has 10000 of them.
  for (int i = 0; i < 20000; ++i) garbage.push_back(u(rng));
  Coords huge = star(200, 4);
  // Coordinates stay finite, but products of two large ones overflow to infinity, which upsets
  // area and orientation arithmetic.
  for (double& v : huge) v *= 1e300;
  Coords partlyNaN = regular(40, 1);
  // Even positions are x and odd ones y, so this spoils the x of point 5 and the next line the y
  // of point 10.
  partlyNaN[10] = kNaN;
  partlyNaN[21] = kInf;
  const std::vector<Polygon> cases = {
      {"empty", {}, {}},
      {"one point", {1, 1}, {}},
      {"two points", {0, 0, 1, 1}, {}},
      {"all points equal", Coords(200, 3.5), {}},
      {"collinear only", {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, {}},
      {"bow-tie", {0, 0, 2, 2, 2, 0, 0, 2}, {}},
      {"figure eight, hashed",
       [] {
         Coords c;
         for (int i = 0; i < 200; ++i) {
           const double a = 2 * kPi * i / 200;
           c.push_back(std::sin(a));
           c.push_back(std::sin(2 * a) / 2);
         }
         return c;
       }(),
       {}},
      {"all NaN", Coords(40, kNaN), {}},
      {"some NaN and infinite points", partlyNaN, {}},
      {"1e300 coordinates", huge, {}},
      {"20000 random points", garbage, {}},
      {"hole starts out of order and past the end", square(0, 0, 10), {3, 1, 99}},
      withHoles("hole outside the ring", square(0, 0, 1), {square(5, 5, 1)}),
      withHoles("NaN hole", square(0, 0, 10), {Coords(8, kNaN)}),
  };
  for (const Polygon& p : cases) {
    SCOPED_TRACE(p.name);
    Triangulator t;
    const auto& idx = t.triangulate(p.coords, p.holes);
    EXPECT_EQ(idx.size() % 3, 0u);
    // For the empty polygon the limit is 0, so returning any index at all fails.
    for (const std::uint32_t i : idx) ASSERT_LT(i, p.coords.size() / 2);
  }
  {
    SCOPED_TRACE("figure eight fills its lobes");
    Triangulator t;
    // The ring passes through (2, 0) twice, as points 2 and 5, which pinches it into two lobes. At
    // least one triangle must come out, so an empty result is not accepted.
    const Coords eight = {0, 0, 1, 1, 2, 0, 3, 1, 3, -1, 2, 0, 1, -1};
    EXPECT_GE(t.triangulate(eight, {}).size(), 3u);
  }
}

TEST(Triangulator, ReusedScratchGivesTheSameResultAsAFreshOne) {
  Triangulator reused;
  // The large ring runs first so that anything left over from its 5000 points could show up in the
  // 40-point comb that follows.
  const Coords big = star(5000, 9);
  const Coords small = comb(10);
  (void)reused.triangulate(big, {});
  // Kept as a separate vector and compared element by element, so even the order of the triangles
  // must match.
  const std::vector<std::uint32_t> again = reused.triangulate(small, {});
  Triangulator fresh;
  EXPECT_EQ(again, fresh.triangulate(small, {}));
}

}  // namespace
}  // namespace tavrin::scene
