/*
 * Tests the functions that flatten arcs, polyline bulges, ellipses, NURBS and Catmull-Rom splines
 * into Points, a flat list of doubles with x and y alternating. The helpers at the top read that
 * list by point index and measure its distance from an ideal circle, its winding and its area.
 * Regular shapes are compared with a closed formula or an independent evaluation, while NaN,
 * infinite and huge inputs are checked mainly for a bounded number of points.
 */
#include "scene/curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tavrin::scene {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// One full turn never needs more than this many points.
constexpr std::size_t kMaxArcPoints = 1025;

// Integer division drops an unpaired last coordinate, so 9 doubles count as 4 points.
std::size_t count(const Points& p) {
  return p.size() / 2;
}
// The index counts points and is not range-checked. On an empty list count(p) - 1 is unsigned and
// wraps to a huge value, so a caller needs at least one point before asking for the last.
double px(const Points& p, std::size_t i) {
  return p[2 * i];
}
double py(const Points& p, std::size_t i) {
  return p[2 * i + 1];
}

template <typename... T>
std::string describe(const T&... values) {
  std::ostringstream s;
  ((s << values << ' '), ...);
  return s.str();
}

// Comparing bits lets a NaN match itself, which == refuses, and tells 0 from -0, which == treats
// as equal.
bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The largest gap between a circle and the chords joining consecutive points on it.
double maxChordError(const Points& p, double cx, double cy, double r) {
  double worst = 0;
  for (std::size_t i = 0; i + 1 < count(p); ++i) {
    const double mx = (px(p, i) + px(p, i + 1)) / 2;
    const double my = (py(p, i) + py(p, i + 1)) / 2;
    // A chord is farthest from its arc at its midpoint, provided both ends lie on the circle. For
    // r = 1 and the points (1, 0) and (0, 1), the midpoint is 0.707 from the centre, a gap of
    // 0.293.
    worst = std::max(worst, r - std::hypot(mx - cx, my - cy));
  }
  return worst;
}

double maxRadiusError(const Points& p, double cx, double cy, double r) {
  double worst = 0;
  for (std::size_t i = 0; i < count(p); ++i) {
    worst = std::max(worst, std::abs(std::hypot(px(p, i) - cx, py(p, i) - cy) - r));
  }
  return worst;
}

// Shoelace area of the points closed back to the first: positive when counter-clockwise.
double signedArea(const Points& p) {
  double twice = 0;
  for (std::size_t i = 0; i < count(p); ++i) {
    // The modulo pairs the last point with the first; if the list already repeats its start, that
    // pair adds zero. An empty list skips the loop, so nothing is divided by zero.
    const std::size_t j = (i + 1) % count(p);
    twice += px(p, i) * py(p, j) - px(p, j) * py(p, i);
  }
  return twice / 2;
}

loader::PolylineVertex vertex(double x, double y, double bulge = 0) {
  loader::PolylineVertex v;
  v.x = x;
  v.y = y;
  v.bulge = bulge;
  return v;
}

// The closing point repeats the start, so n segments give n + 1 points.
Points fullCircle(double r, double tol) {
  Points out;
  appendArc(out, 0, 0, r, 0, 2 * kPi, tol);
  return out;
}

TEST(ArcStep, FullCircleSegmentCounts) {
  struct Case {
    double r, tol;
    std::size_t segments;
  };
  // With usable inputs the step is 2·acos(1 − tol/r), held between a 1024th and a 16th of a turn.
  // For r = 1 and tol = 0.1 it would be about 51.7 degrees and is cut to 22.5; for r = 1e6 and tol
  // = 1e-3 about 70,000 segments would be needed, and the cap leaves 1024.
  const Case cases[] = {
      {1000, 0.1, 223},   // 2π / (2·acos(0.9999)) = 222.1…
      {1, 0.1, 16},       // the step would exceed 22.5 degrees
      {1, 5, 16},         // a tolerance larger than the radius
      {1e6, 1e-3, 1024},  // the finest step
      {0, 0.1, 8},        // degenerate radii use 45 degrees
      {-3, 0.1, 8},      {kInf, 0.1, 8},
      {kNaN, 0.1, 8},    {1, 0, 16},  // no usable tolerance: the coarsest clamped step
      {1, -1, 16},       {1, kNaN, 16},
      {1, kInf, 16},     {1e300, 0.1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe("r", c.r, "tol", c.tol));
    EXPECT_EQ(count(fullCircle(c.r, c.tol)), c.segments + 1);
  }
}

TEST(ArcStep, ChordErrorStaysWithinToleranceWithoutOverTessellating) {
  for (const double r : {0.3, 2.0, 47.0, 1000.0, 8000.0}) {
    for (const double tol : {0.001, 0.05, 0.1}) {
      SCOPED_TRACE(describe("r", r, "tol", tol));
      const Points p = fullCircle(r, tol);
      const std::size_t segments = count(p) - 1;
      ASSERT_GE(segments, 16u);
      ASSERT_LE(segments, 1024u);
      EXPECT_LT(maxRadiusError(p, 0, 0, r), 1e-9 * r);
      // At the cap the tolerance can be missed: r = 8000 with tol = 0.001 would need about 6,300
      // segments, and 1024 leave a gap of about 0.038.
      if (segments < 1024) {
        EXPECT_LE(maxChordError(p, 0, 0, r), tol * (1 + 1e-9));
      }
      // One segment fewer would break the tolerance, unless the 16-segment floor applies.
      if (segments > 16) {
        // A circle of n equal chords leaves a gap of r·(1 − cos(π/n)). For r = 1000 and tol = 0.1,
        // 222 segments give 0.1001 and 223 give 0.0992, so 223 is the smallest count that fits.
        const double coarser = r * (1 - std::cos(kPi / static_cast<double>(segments - 1)));
        EXPECT_GT(coarser, tol);
      }
      EXPECT_NEAR(px(p, count(p) - 1), px(p, 0), 1e-9 * r);
      EXPECT_NEAR(py(p, count(p) - 1), py(p, 0), 1e-9 * r);
    }
  }
}

TEST(AppendArc, DirectionSkipFirstAndAppending) {
  Points ccw;
  appendArc(ccw, 1, 2, 3, 0, kPi / 2, 0.01);
  // At angle 0 the cosine is 1 and the sine 0, so the start is exactly (1 + 3, 2); the end needs a
  // margin because kPi / 2 is rounded.
  EXPECT_EQ(px(ccw, 0), 4);
  EXPECT_EQ(py(ccw, 0), 2);
  EXPECT_NEAR(px(ccw, count(ccw) - 1), 1, 1e-12);
  EXPECT_NEAR(py(ccw, count(ccw) - 1), 5, 1e-12);

  Points cw;
  appendArc(cw, 1, 2, 3, 0, -kPi / 2, 0.01);
  ASSERT_EQ(count(cw), count(ccw));
  for (std::size_t i = 0; i < count(cw); ++i) {
    SCOPED_TRACE(i);
    // A clockwise sweep is the mirror image of the counter-clockwise one.
    EXPECT_NEAR(px(cw, i), px(ccw, i), 1e-12);
    EXPECT_NEAR(py(cw, i) - 2, -(py(ccw, i) - 2), 1e-12);
  }

  Points appended = {7, 8};
  // The last argument leaves out the arc's own start, as the list should already end there. The
  // point (7, 8) is off the arc, which shows that the existing entry is kept, and the count still
  // equals that of a whole arc.
  appendArc(appended, 1, 2, 3, 0, kPi / 2, 0.01, true);
  ASSERT_EQ(count(appended), count(ccw));
  EXPECT_EQ(px(appended, 0), 7);
  EXPECT_EQ(py(appended, 0), 8);
  EXPECT_TRUE(std::equal(appended.begin() + 2, appended.end(), ccw.begin() + 2));

  Points zero;
  appendArc(zero, 0, 0, 1, 0.5, 0, 0.1);
  EXPECT_EQ(count(zero), 2u);
}

TEST(AppendArc, HostileInputGivesBoundedOutput) {
  struct Case {
    double cx, cy, r, start, sweep, tol;
  };
  const Case cases[] = {
      {kNaN, 0, 1, 0, 1, 0.1},     {0, kInf, 1, 0, 1, 0.1},    {0, 0, kNaN, 0, 6, 0.1},
      {0, 0, 1e300, 0, 6, 1e-300}, {0, 0, 1e-300, 0, 6, 0.1},  {0, 0, 1, kNaN, 1, 0.1},
      {0, 0, 1, 0, kNaN, 0.1},     {0, 0, 1, 0, kInf, 0.1},    {0, 0, 1, 0, -kInf, 0.1},
      {0, 0, 1, 0, 1e300, 1e-9},   {0, 0, 1, 0, -1e300, 1e-9}, {0, 0, 1, 1e300, 7, 0.1},
      {0, 0, 1000, 0, 100, kNaN},  {0, 0, 1, 0, 20, -5},       {1e308, -1e308, 1e308, 0, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.cx, c.cy, c.r, c.start, c.sweep, c.tol));
    for (const bool skipFirst : {false, true}) {
      Points p;
      appendArc(p, c.cx, c.cy, c.r, c.start, c.sweep, c.tol, skipFirst);
      // A one-segment arc without its start leaves just its end, hence 1 and not 2.
      EXPECT_GE(count(p), 1u);
      EXPECT_LE(count(p), kMaxArcPoints);
      EXPECT_EQ(p.size() % 2, 0u);
    }
  }
  // Non-finite sweeps draw nothing beyond the start; more than a turn draws one turn.
  Points nan;
  appendArc(nan, 0, 0, 1, 0, kNaN, 0.1);
  EXPECT_EQ(nan, (Points{1, 0, 1, 0}));
  Points many;
  appendArc(many, 0, 0, 1, 0, 1e300, 0.1);
  EXPECT_EQ(count(many), 17u);
  EXPECT_NEAR(px(many, 16), 1, 1e-12);
}

TEST(ArcSweep, RunsCounterClockwiseWithinOneTurn) {
  struct Case {
    double startDeg, endDeg, sweepDeg;
  };
  // Angles go in as degrees and come out as radians, shifted by whole turns to lie above 0 and up
  // to 360 degrees: 350 to 10 gives -340 + 360 = 20, and -1000 to 1000 gives 2000 - 5·360 = 200. A
  // difference of zero, of whole turns or as tiny as 1e-15 means a full circle, not an empty arc.
  const Case cases[] = {
      {350, 10, 20},   {30, 30, 360}, {0, 90, 90},    {90, 0, 270},
      {0, 360, 360},   {0, 720, 360}, {-90, 90, 180}, {10, -350, 360},
      {0, 1e-15, 360}, {720, 45, 45}, {400, 10, 330}, {-1000, 1000, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.startDeg, "->", c.endDeg));
    EXPECT_NEAR(arcSweep(c.startDeg, c.endDeg), c.sweepDeg * kPi / 180, 1e-9);
  }
  const double hostile[] = {kNaN, kInf, -kInf, 1e300, -1e300, 1e18, -1e18, 4e15};
  // Each hostile angle is tried as start and as end. A NaN result would fail both comparisons, so
  // they also prove that the sweep is a number.
  for (const double a : hostile) {
    for (const double b : {0.0, 33.0, kNaN, 1e300, -1e300}) {
      SCOPED_TRACE(describe(a, "->", b));
      const double s = arcSweep(a, b);
      EXPECT_GT(s, 0);
      EXPECT_LE(s, 2 * kPi + 1e-9);
      const double t = arcSweep(b, a);
      EXPECT_GT(t, 0);
      EXPECT_LE(t, 2 * kPi + 1e-9);
    }
  }
}

TEST(AppendBulge, UnitBulgesAreHalfCirclesEndingExactly) {
  struct Case {
    double bulge;
    double area;  // of the half disc, signed by the winding
  };
  // A bulge of 1 over a chord of length 2 is a half circle of radius 1 about (1, 0). Going from
  // (0, 0) to (2, 0), the counter-clockwise one runs below the chord, through (1, -1).
  const Case cases[] = {{1, kPi / 2}, {-1, -kPi / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(describe("bulge", c.bulge));
    Points p = {0, 0};
    appendBulge(p, 0, 0, 2, 0, c.bulge, 1e-4);
    // Exact equality matters here: an end recomputed with sine and cosine could miss the next
    // segment's start in the last bits.
    EXPECT_EQ(px(p, count(p) - 1), 2);
    EXPECT_EQ(py(p, count(p) - 1), 0);
    EXPECT_LT(maxRadiusError(p, 1, 0, 1), 1e-12);
    EXPECT_LE(maxChordError(p, 1, 0, 1), 1e-4 + 1e-12);
    EXPECT_NEAR(signedArea(p), c.area, 1e-3);
  }
}

TEST(AppendBulge, SagittaIsBulgeTimesHalfChordOnTheWindingSide) {
  // From (1, 2) to (4, 6): chord length 5 along (0.6, 0.8).
  const double tol = 1e-3;
  for (const double bulge : {0.05, 0.5, 1.0, 2.0, 10.0, -0.3, -1.0, -3.0}) {
    SCOPED_TRACE(describe("bulge", bulge));
    Points p = {1, 2};
    appendBulge(p, 1, 2, 4, 6, bulge, tol);
    ASSERT_GE(count(p), 2u);
    EXPECT_EQ(px(p, count(p) - 1), 4);
    EXPECT_EQ(py(p, count(p) - 1), 6);
    // Signed distance of each point from the chord line, positive on its left.
    double leftMost = 0;
    double rightMost = 0;
    for (std::size_t i = 0; i < count(p); ++i) {
      // Cross product of the unit chord direction with the offset from (1, 2); the unit length
      // makes the result a true distance.
      const double d = 0.6 * (py(p, i) - 2) - 0.8 * (px(p, i) - 1);
      leftMost = std::max(leftMost, d);
      rightMost = std::min(rightMost, d);
    }
    // A counter-clockwise arc bulges to the right of its chord.
    const double sagitta = std::abs(bulge) * 5 / 2;
    if (bulge > 0) {
      EXPECT_NEAR(-rightMost, sagitta, tol);
      EXPECT_LT(leftMost, 1e-9);
    } else {
      EXPECT_NEAR(leftMost, sagitta, tol);
      EXPECT_GT(rightMost, -1e-9);
    }
    EXPECT_GT(signedArea(p) * bulge, 0);
  }
}

TEST(AppendBulge, DegenerateSegmentsAreStraight) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2, bulge;
  };
  const Case cases[] = {
      {"zero bulge", 0, 0, 3, 4, 0},     {"tiny bulge", 0, 0, 3, 4, 1e-13},
      {"zero chord", 2, 2, 2, 2, 1},     {"tiny chord", 2, 2, 2 + 1e-13, 2, 1},
      {"NaN bulge", 0, 0, 3, 4, kNaN},   {"infinite bulge", 0, 0, 3, 4, kInf},
      {"NaN start", kNaN, 0, 3, 4, 0.5}, {"infinite end", 0, 0, kInf, 4, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points p;
    appendBulge(p, c.x1, c.y1, c.x2, c.y2, c.bulge, 0.01);
    // Without a usable arc just the end is added; the start is left to the caller.
    ASSERT_EQ(count(p), 1u);
    EXPECT_TRUE(sameBits(p[0], c.x2));
    EXPECT_TRUE(sameBits(p[1], c.y2));
  }
}

TEST(BulgePoints, VisitsEveryVertexAndClosesOnTheFirst) {
  using V = loader::PolylineVertex;
  const std::vector<V> square = {vertex(0, 0), vertex(4, 0), vertex(4, 4), vertex(0, 4)};
  EXPECT_TRUE(bulgePoints({}, false, 0.1).empty());
  EXPECT_TRUE(bulgePoints({}, true, 0.1).empty());
  EXPECT_EQ(bulgePoints(std::span(square).first(1), false, 0.1), (Points{0, 0}));
  // Closing a single vertex makes a segment of zero length, which writes the same point again.
  EXPECT_EQ(bulgePoints(std::span(square).first(1), true, 0.1), (Points{0, 0, 0, 0}));
  EXPECT_EQ(bulgePoints(square, false, 0.1), (Points{0, 0, 4, 0, 4, 4, 0, 4}));
  EXPECT_EQ(bulgePoints(square, true, 0.1), (Points{0, 0, 4, 0, 4, 4, 0, 4, 0, 0}));

  // A stadium: two straight sides joined by counter-clockwise half circles of radius 1.
  const std::vector<V> stadium = {vertex(0.1, 0.2, 0), vertex(10.1, 0.2, 1), vertex(10.1, 2.2, 0),
                                  vertex(0.1, 2.2, 1)};
  const Points p = bulgePoints(stadium, true, 1e-4);
  EXPECT_NEAR(signedArea(p), 20 + kPi, 1e-3);
  EXPECT_EQ(px(p, count(p) - 1), 0.1);
  EXPECT_EQ(py(p, count(p) - 1), 0.2);
  for (const V& v : stadium) {
    SCOPED_TRACE(describe(v.x, v.y));
    bool found = false;
    for (std::size_t i = 0; i < count(p); ++i) found |= px(p, i) == v.x && py(p, i) == v.y;
    EXPECT_TRUE(found);
  }
}

TEST(BulgePoints, HostileVerticesGiveBoundedOutputEndingOnEachVertex) {
  using V = loader::PolylineVertex;
  const std::vector<V> vertices = {
      vertex(0, 0, 1e300),      vertex(1, 0, -1e300), vertex(kNaN, 1, 0.5), vertex(2, kInf, 1),
      vertex(1e300, 1, -1),     vertex(-1e300, 2, 3), vertex(5, 5, kNaN),   vertex(6, 5, -kInf),
      vertex(6, 5, 1),          vertex(7, 7, 0.7),    vertex(1e-300, 0, 1), vertex(0, 1e-300, -1),
      vertex(1e308, -1e308, 1), vertex(3, 3, 1e-13),
  };
  for (const double tol : {0.01, 0.0, -1.0, kNaN, kInf, 1e-300}) {
    for (const bool closed : {false, true}) {
      SCOPED_TRACE(describe("tol", tol, "closed", closed));
      const Points p = bulgePoints(vertices, closed, tol);
      // These 14 vertices make 13 segments open and 14 closed. Each adds at most 1024 points
      // because its start is already in the list, so the open limit is 1 + 13·1024 = 13313.
      const std::size_t segments = closed ? vertices.size() : vertices.size() - 1;
      EXPECT_LE(count(p), 1 + segments * (kMaxArcPoints - 1));
      // Each segment ends bit for bit on its target vertex, so the last point is too.
      const V& last = closed ? vertices.front() : vertices.back();
      EXPECT_TRUE(sameBits(px(p, count(p) - 1), last.x));
      EXPECT_TRUE(sameBits(py(p, count(p) - 1), last.y));
    }
  }
}

struct EllipseFit {
  double maxError = 0;  // of the implicit equation, |(u/a)² + (v/b)² − 1|
};

// Turns each offset into the ellipse's own axes, u along the major and v along the minor. With
// centre (10, -2) and major axis (3, 4), the point (13, 2) gives u = 25/5 = 5 and v = 0, so its
// error is 0. The ratio's sign affects the direction of travel, not the shape, so it is dropped.
// Neither axis may be zero, as the code divides by both.
EllipseFit fitEllipse(const Points& p, double cx, double cy, double mx, double my, double ratio) {
  const double a = std::hypot(mx, my);
  const double b = std::abs(ratio) * a;
  EllipseFit fit;
  for (std::size_t i = 0; i < count(p); ++i) {
    const double dx = px(p, i) - cx;
    const double dy = py(p, i) - cy;
    const double u = (dx * mx + dy * my) / a;
    const double v = (-dx * my + dy * mx) / a;
    fit.maxError = std::max(fit.maxError, std::abs(u * u / (a * a) + v * v / (b * b) - 1));
  }
  return fit;
}

TEST(EllipsePoints, FullAndPartialArcs) {
  // Centre (10, -2), major axis (3, 4) of length 5, minor 2.
  struct Case {
    const char* name;
    double ratio, start, end;
    bool closed;
    // A value of 0 marks a case whose area is not checked.
    double area;  // signed, of the points closed by a chord
  };
  const double full = kPi * 5 * 2;
  // Equal parameters mean a full turn, 0 to 10 exceeds 2π and is cut to one, and 2π - 1 to 0 wraps
  // to a sweep of 1. A negative ratio flips the minor axis, which reverses the winding and the
  // sign of the area.
  const Case cases[] = {
      {"0 to 2π", 0.4, 0, 2 * kPi, true, full},
      {"equal parameters", 0.4, 1, 1, true, full},
      {"more than a turn is one turn", 0.4, 0, 10, true, full},
      {"end before start wraps", 0.4, 2 * kPi - 1, 0, false, 0},
      {"half", 0.4, 0, kPi, false, full / 2},
      {"negative ratio runs clockwise", -0.4, 0, kPi, false, -full / 2},
  };
  const double tol = 1e-3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Points p = ellipsePoints(10, -2, 3, 4, c.ratio, c.start, c.end, tol);
    ASSERT_GE(count(p), 5u);
    ASSERT_LE(count(p), kMaxArcPoints + 1);
    EXPECT_LT(fitEllipse(p, 10, -2, 3, 4, c.ratio).maxError, 1e-12);
    const double gap = std::hypot(px(p, count(p) - 1) - px(p, 0), py(p, count(p) - 1) - py(p, 0));
    if (c.closed) {
      EXPECT_LT(gap, 1e-9);
      EXPECT_NEAR(signedArea(p), c.area, 0.05);
    } else {
      EXPECT_GT(gap, 0.1);
      if (c.area != 0) {
        EXPECT_NEAR(signedArea(p), c.area, 0.05);
      }
    }
  }
}

TEST(EllipsePoints, CircularCaseKeepsToleranceAndFourSegmentFloor) {
  const Points circle = ellipsePoints(0, 0, 100, 0, 1, 0, 2 * kPi, 0.01);
  EXPECT_LE(maxChordError(circle, 0, 0, 100), 0.01 * (1 + 1e-9));
  EXPECT_LT(maxRadiusError(circle, 0, 0, 100), 1e-9);
  // One chord would miss this short arc by only about 1.25e-5, far below the tolerance, so 5
  // points prove the floor of four segments.
  const Points sliver = ellipsePoints(0, 0, 100, 0, 1, 0, 1e-3, 0.01);
  EXPECT_EQ(count(sliver), 5u);
  EXPECT_EQ(px(sliver, 0), 100);
  EXPECT_EQ(py(sliver, 0), 0);
}

TEST(EllipsePoints, HostileInputGivesBoundedOutput) {
  struct Case {
    double mx, my, ratio, start, end, tol;
  };
  const Case cases[] = {
      {1, 0, 0.5, kNaN, 1, 0.1},  {1, 0, 0.5, 0, kInf, 0.1},
      {1, 0, 0.5, -kInf, 0, 0.1}, {1, 0, 0.5, 1e300, -1e300, 0.1},
      {1, 0, 0.5, 1e300, 0, 0.1}, {1, 0, 0.5, 0, 1e300, 0.1},
      {1, 0, 0.5, 4e15, 0, 0.1},  {1, 0, kNaN, 0, 1, 0.1},
      {kInf, 0, 0.5, 0, 1, 0.1},  {1e300, 1e300, 1e300, 0, 6, 1e-300},
      {0, 0, 0.5, 0, 6, 0.1},     {1, 0, 0.5, 0, 6, -1},
      {1, 0, 0.5, 0, 6, kNaN},    {1e-300, 0, 1, 0, 6, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.mx, c.my, c.ratio, c.start, c.end, c.tol));
    const Points p = ellipsePoints(0, 0, c.mx, c.my, c.ratio, c.start, c.end, c.tol);
    EXPECT_GE(count(p), 5u);
    EXPECT_LE(count(p), kMaxArcPoints + 1);
  }
}

// Clamped cubic Bézier: its de Boor evaluation must agree with the Bernstein form.
TEST(NurbsPoints, ClampedCubicMatchesBezier) {
  const double cps[] = {0, 0, 1, 3, 4, 3, 5, 0};
  // Four points of degree 3 need 4 + 3 + 1 = 8 knots. The domain is 0 to 2, so sample s lies at u
  // = 2s/10, which matches t = s/10 in the Bernstein form.
  const double knots[] = {0, 0, 0, 0, 2, 2, 2, 2};
  const std::optional<Points> p = nurbsPoints(3, knots, cps, {}, 10);
  ASSERT_TRUE(p);
  ASSERT_EQ(count(*p), 11u);
  for (std::size_t s = 0; s <= 10; ++s) {
    SCOPED_TRACE(s);
    const double t = static_cast<double>(s) / 10;
    const double w[] = {(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t), 3 * t * t * (1 - t),
                        t * t * t};
    const double x = w[0] * cps[0] + w[1] * cps[2] + w[2] * cps[4] + w[3] * cps[6];
    const double y = w[0] * cps[1] + w[1] * cps[3] + w[2] * cps[5] + w[3] * cps[7];
    EXPECT_NEAR(px(*p, s), x, 1e-12);
    EXPECT_NEAR(py(*p, s), y, 1e-12);
  }
  EXPECT_EQ(px(*p, 10), 5);
  EXPECT_EQ(py(*p, 10), 0);
}

// Cox-de Boor basis function N(i, p) at u on half-open spans, an oracle independent of the
// de Boor point recursion.
double basis(const std::vector<double>& knots, std::size_t i, std::size_t p, double u) {
  // The span is half-open, so at the last knot every basis function is 0 and callers must stay
  // below it.
  if (p == 0) return knots[i] <= u && u < knots[i + 1] ? 1 : 0;
  double value = 0;
  const double left = knots[i + p] - knots[i];
  // A repeated knot makes the width 0; its term counts as 0, and skipping it avoids 0/0.
  if (left != 0) value += (u - knots[i]) / left * basis(knots, i, p - 1, u);
  const double right = knots[i + p + 1] - knots[i + 1];
  if (right != 0) value += (knots[i + p + 1] - u) / right * basis(knots, i + 1, p - 1, u);
  return value;
}

TEST(NurbsPoints, MultiSpanCubicMatchesBasisFunctions) {
  // Uneven spans with a double interior knot, so the span search has to move several times.
  const std::vector<double> knots = {0, 0, 0, 0, 1, 2, 2, 3.5, 5, 5, 5, 5};
  const std::vector<double> cps = {0, 0, 1, 2, 3, 3, 4, -1, 6, 0, 7, 4, 9, 4, 10, 0};
  const int samples = 40;
  const std::optional<Points> p = nurbsPoints(3, knots, cps, {}, samples);
  ASSERT_TRUE(p);
  // Steps are 0.125 wide, so the inner knots 1, 2 and 3.5 fall on samples 8, 16 and 28 and add no
  // points.
  ASSERT_EQ(count(*p), 41u);
  for (int s = 0; s < samples; ++s) {
    SCOPED_TRACE(s);
    const double u = 5.0 * s / samples;
    double x = 0;
    double y = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      const double b = basis(knots, i, 3, u);
      x += b * cps[2 * i];
      y += b * cps[2 * i + 1];
    }
    EXPECT_NEAR(px(*p, static_cast<std::size_t>(s)), x, 1e-12);
    EXPECT_NEAR(py(*p, static_cast<std::size_t>(s)), y, 1e-12);
  }
  // A clamped curve ends on its last control point.
  EXPECT_NEAR(px(*p, 40), 10, 1e-12);
  EXPECT_NEAR(py(*p, 40), 0, 1e-12);
}

TEST(NurbsPoints, RepeatedKnotsMakeExactCornersAndJoints) {
  // A quadratic tent: the interior knot 1 doubled (as often as the degree) puts a sharp
  // corner at the middle control point. No even sample of 15 over [0, 2] hits u = 1, so
  // without sampling the knots the apex would be cut.
  const std::vector<double> cps = {0, 0, 2.5, 5, 5, 10, 7.5, 5, 10, 0};
  struct Case {
    const char* name;
    std::vector<double> knots;
    int samples;
    std::size_t points;
  };
  // With n samples there are n + 1 points, plus one for each distinct inner knot that no sample
  // hits. 15 samples miss the doubled knot 1, which adds one point to 16; 16 samples hit it at
  // step 8; the knots 0.7 and 1.3 are both missed, giving 16 + 2 = 18.
  const Case cases[] = {
      {"corner missed by the samples", {0, 0, 0, 1, 1, 2, 2, 2}, 15, 17},
      {"corner hit by a sample", {0, 0, 0, 1, 1, 2, 2, 2}, 16, 17},
      {"single knot, a smooth joint", {0, 0, 0, 0.7, 1.3, 2, 2, 2}, 15, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Points> p = nurbsPoints(2, c.knots, cps, {}, c.samples);
    ASSERT_TRUE(p);
    EXPECT_EQ(count(*p), c.points);
    double top = -1;
    for (std::size_t i = 0; i < count(*p); ++i) {
      top = std::max(top, py(*p, i));
      // The knots are merged in parameter order, so the tent's x never runs back.
      if (i > 0) {
        EXPECT_GE(px(*p, i), px(*p, i - 1));
      }
    }
    // Only the doubled knot pulls the curve onto its control point; with single knots it rounds
    // off below the apex.
    if (c.knots[3] == c.knots[4]) {
      EXPECT_EQ(top, 10);
      bool apex = false;
      for (std::size_t i = 0; i < count(*p); ++i) apex |= px(*p, i) == 5 && py(*p, i) == 10;
      EXPECT_TRUE(apex);
    }
    // The joints themselves are on the curve as the basis functions give it.
    for (const double u : {c.knots[3], c.knots[4]}) {
      double x = 0;
      double y = 0;
      for (std::size_t i = 0; i < 5; ++i) {
        const double b = basis(c.knots, i, 2, u);
        x += b * cps[2 * i];
        y += b * cps[2 * i + 1];
      }
      bool found = false;
      for (std::size_t i = 0; i < count(*p); ++i) {
        found |= std::abs(px(*p, i) - x) < 1e-12 && std::abs(py(*p, i) - y) < 1e-12;
      }
      EXPECT_TRUE(found) << "u = " << u;
    }
  }
}

TEST(NurbsPoints, WeightsMakeExactConicsOnlyWhenOnePerPoint) {
  // A rational quadratic with middle weight √2/2 is an exact quarter circle.
  const double cps[] = {1, 0, 1, 1, 0, 1};
  const double knots[] = {0, 0, 0, 1, 1, 1};
  const double weights[] = {1, std::numbers::sqrt2 / 2, 1};
  const std::optional<Points> arc = nurbsPoints(2, knots, cps, weights, 16);
  ASSERT_TRUE(arc);
  EXPECT_EQ(count(*arc), 17u);
  EXPECT_LT(maxRadiusError(*arc, 0, 0, 1), 1e-12);

  // Two weights for three points are ignored: the curve is the plain parabola.
  const std::optional<Points> parabola = nurbsPoints(2, knots, cps, std::span(weights, 2), 2);
  ASSERT_TRUE(parabola);
  // Halfway, weights of 1/4, 1/2 and 1/4 on the three points give (0.75, 0.75), while the circle
  // would pass through about (0.707, 0.707).
  EXPECT_EQ(*parabola, (Points{1, 0, 0.75, 0.75, 0, 1}));

  // A zero weight sum divides by 1 instead of by 0.
  const double zero[] = {0, 0, 0};
  const std::optional<Points> flat = nurbsPoints(2, knots, cps, zero, 4);
  ASSERT_TRUE(flat);
  for (const double v : *flat) EXPECT_EQ(v, 0);
}

TEST(NurbsPoints, PiecewiseLinearPassesThroughControlPoints) {
  const double cps[] = {0, 0, 2, 0, 2, 2, 5, 2};
  const double knots[] = {0, 0, 1, 2, 3, 3};
  const std::optional<Points> p = nurbsPoints(1, knots, cps, {}, 3);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (Points{0, 0, 2, 0, 2, 2, 5, 2}));
}

TEST(NurbsPoints, RejectsShapesThatDoNotFit) {
  struct Case {
    const char* name;
    int degree;
    std::vector<double> knots;
    std::vector<double> cps;
  };
  const std::vector<double> four = {0, 0, 1, 1, 2, 0, 3, 1};
  // The knot count must be points + degree + 1, here 8 for degree 3. The domain runs from
  // knots[degree] to knots[number of points] and needs a finite, positive width; from -1e308 to
  // 1e308 the width overflows to infinity.
  const Case cases[] = {
      {"7 knots for degree 3 and 4 points", 3, {0, 0, 0, 0, 1, 1, 1}, four},
      {"9 knots for degree 3 and 4 points", 3, {0, 0, 0, 0, 1, 1, 1, 1, 1}, four},
      {"empty domain", 3, {0, 0, 0, 1, 1, 2, 2, 2}, four},
      {"reversed domain", 3, {0, 0, 0, 2, 1, 1, 1, 1}, four},
      {"NaN domain", 3, {0, 0, 0, kNaN, 1, 1, 1, 1}, four},
      {"infinite domain", 1, {0, -kInf, 0, 0, kInf, 0}, four},
      {"overflowing domain", 1, {0, -1e308, 0, 0, 1e308, 0}, four},
      {"degree 0", 0, {0, 1, 2, 3}, four},
      {"negative degree", -2, {0, 1}, four},
      {"degree not below the point count", 4, {0, 0, 0, 0, 0, 1, 1, 1, 1}, four},
      {"one control point", 1, {0, 0, 1}, {0, 0}},
      {"no control points", 1, {0, 1}, {}},
      {"degree 1000", 1000, std::vector<double>(2005, 0), std::vector<double>(2008, 1)},
      {"degree INT_MAX", INT_MAX, {0, 0, 1, 1}, four},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(nurbsPoints(c.degree, c.knots, c.cps, {}, 32));
  }
}

TEST(NurbsPoints, HostileValuesGiveBoundedOutput) {
  struct Case {
    const char* name;
    std::vector<double> knots;
    std::vector<double> cps;
    std::vector<double> weights;
    int samples;
  };
  const std::vector<double> clamped = {0, 0, 0, 0, 1, 1, 1, 1};
  const std::vector<double> four = {0, 0, 1, 1, 2, 0, 3, 1};
  // In each row knots[3] to knots[4] is a finite, positive range, so the curve is accepted even
  // where other knots decrease or hold NaN.
  const Case cases[] = {
      {"NaN control point", clamped, {0, kNaN, 1, 1, 2, 0, 3, 1}, {}, 32},
      {"infinite control point", clamped, {0, 0, kInf, 1, 2, 0, -kInf, 1}, {}, 32},
      {"huge control points", clamped, {1e308, 1e308, -1e308, 1e308, 1e308, 0, 3, 1}, {}, 32},
      {"odd coordinate count", clamped, {0, 0, 1, 1, 2, 0, 3, 1, 9}, {}, 32},
      {"NaN weight", clamped, four, {1, kNaN, 1, 1}, 32},
      {"negative weights", clamped, four, {1, -1, 1, -1}, 32},
      {"NaN inner knot", {0, 0, 0, 0, 1, 1, kNaN, 1}, four, {}, 32},
      {"decreasing knots", {0, 5, -3, 0, 1, 0, 9, -1}, four, {}, 32},
      {"huge knots", {-1e300, -1e300, -1e300, -1e300, 1e300, 1e300, 1e300, 1e300}, four, {}, 32},
      {"no samples", clamped, four, {}, 0},
      {"negative samples", clamped, four, {}, -7},
      {"absurd samples", clamped, four, {}, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Points> p = nurbsPoints(3, c.knots, c.cps, c.weights, c.samples);
    ASSERT_TRUE(p);
    EXPECT_GE(count(*p), 1u);
    EXPECT_LE(count(*p), 4001u);
    // Counts outside 0 to 4000 are changed before use, so the exact number is checked only within
    // that range; 0 samples still give one point.
    if (c.samples >= 0 && c.samples <= 4000) {
      EXPECT_EQ(count(*p), static_cast<std::size_t>(c.samples) + 1);
    }
  }
}

TEST(CatmullRom, InterpolatesEveryPointWithExpectedCounts) {
  const std::vector<double> pts = {0, 0, 2, 1, 3, 4, -1, 5, -2, 1};
  struct Case {
    bool closed;
    int perSegment;
    std::size_t steps;  // actually used per segment
  };
  // Steps are held between 1 and 64: 0 and -4 become 1, and 1 << 30 becomes 64.
  const Case cases[] = {{false, 12, 12}, {true, 12, 12}, {false, 1, 1},       {true, 5, 5},
                        {false, 0, 1},   {true, -4, 1},  {false, 1 << 30, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(describe("closed", c.closed, "perSegment", c.perSegment));
    const Points p = catmullRomPoints(pts, c.closed, c.perSegment);
    const std::size_t n = pts.size() / 2;
    const std::size_t segments = c.closed ? n : n - 1;
    ASSERT_EQ(count(p), 1 + segments * c.steps);
    for (std::size_t i = 0; i <= segments; ++i) {
      SCOPED_TRACE(i);
      // On a closed curve the last joint is the first point again, so index n wraps to 0.
      const std::size_t src = i % n;
      EXPECT_NEAR(px(p, i * c.steps), pts[2 * src], 1e-12);
      EXPECT_NEAR(py(p, i * c.steps), pts[2 * src + 1], 1e-12);
    }
  }
}

TEST(CatmullRom, EvenlySpacedCollinearPointsStayOnTheLine) {
  const std::vector<double> pts = {0, 1, 1, 3, 2, 5, 3, 7};
  const Points p = catmullRomPoints(pts, false);
  ASSERT_EQ(count(p), 1 + 3 * 12u);
  for (std::size_t i = 0; i < count(p); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(py(p, i), 2 * px(p, i) + 1, 1e-12);
    if (i > 0) {
      EXPECT_GT(px(p, i), px(p, i - 1));
    }
  }
}

TEST(CatmullRom, ShortAndHostileInputs) {
  EXPECT_TRUE(catmullRomPoints({}, false).empty());
  const std::vector<double> two = {1, 2, 3, 4};
  // Fewer than three points come back unchanged, so closing adds no copy of the start and an
  // unpaired coordinate is kept.
  EXPECT_EQ(catmullRomPoints(two, true), two);
  const std::vector<double> twoAndAHalf = {1, 2, 3, 4, 5};
  EXPECT_EQ(catmullRomPoints(twoAndAHalf, false), twoAndAHalf);

  // Nine values make four points and a loose 7 that is ignored; the step count is held to 64.
  const std::vector<double> hostile = {kNaN, 0, kInf, 1e300, -1e300, 2, 0, -kInf, 7};
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    const Points p = catmullRomPoints(hostile, closed, INT_MAX);
    EXPECT_EQ(count(p), 1 + (closed ? 4u : 3u) * 64);
  }
}

}  // namespace
}  // namespace tavrin::scene
