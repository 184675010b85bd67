/*
 * Checks an index over a drawing's entities: what is found at a point, how it is measured, and
 * which feature point a cursor snaps to. Small helpers write DXF records as text, readText turns
 * the joined text into a drawing, and EntityIndex::build indexes it for queries in drawing
 * coordinates. A pick yields a hit, which goes back to the index for its measures, its style and
 * the layers and blocks it was reached through. Expected values are worked out here from closed
 * formulas. The last test checks the plain distance, area and angle functions.
 */
#include "scene/entity_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "scene/measure.h"
#include "scene_test_support.h"

namespace tavrin::scene {
namespace {

using test::num;
using test::readText;
using test::sectionsText;

constexpr double kPi = std::numbers::pi;

// DXF text is pairs of lines, a group code and then its value. Each record ends with a newline
// because the tests join records by plain concatenation; without it a value would merge with the
// next code.
std::string line(double x1, double y1, double x2, double y2, const std::string& layer = "0") {
  return "0\nLINE\n8\n" + layer + "\n10\n" + num(x1) + "\n20\n" + num(y1) + "\n11\n" + num(x2) +
         "\n21\n" + num(y2) + "\n";
}
std::string circle(double x, double y, double r, const std::string& layer = "0") {
  return "0\nCIRCLE\n8\n" + layer + "\n10\n" + num(x) + "\n20\n" + num(y) + "\n40\n" + num(r) +
         "\n";
}
struct Vertex {
  double x, y, bulge;
};
std::string lwpolyline(const std::vector<Vertex>& vs, bool closed) {
  std::string s = "0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(vs.size()) + "\n70\n" +
                  (closed ? "1" : "0") + "\n";
  for (const Vertex& v : vs) {
    s += "10\n" + num(v.x) + "\n20\n" + num(v.y) + "\n";
    // A bulge bends the segment from its vertex to the next. It is the tangent of a quarter of the
    // arc's angle, so 1 is a half circle, and a positive one turns counterclockwise.
    if (v.bulge != 0) s += "42\n" + num(v.bulge) + "\n";
  }
  return s;
}
std::string block(const std::string& name, double bx, double by, const std::string& body) {
  return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n" + num(bx) + "\n20\n" + num(by) + "\n" +
         body + "0\nENDBLK\n";
}
std::string insert(const std::string& name, double x, double y, double sx, double sy,
                   double rotationDeg, const std::string& layer = "0") {
  return "0\nINSERT\n8\n" + layer + "\n2\n" + name + "\n10\n" + num(x) + "\n20\n" + num(y) +
         "\n41\n" + num(sx) + "\n42\n" + num(sy) + "\n50\n" + num(rotationDeg) + "\n";
}

// Where block point (x, y) lands in an instance at (ix, iy) scaled (sx, sy) and turned by
// `deg`, of a block whose base is (bx, by): the insertion's rule written out.
Vec2 placed(double x, double y, double bx, double by, double ix, double iy, double sx, double sy,
            double deg) {
  // The order matters: base off, scale, turn, move. For (2.5, 3) with base (1, 1), scale (-2, 2),
  // 30 degrees and insertion (100, 100), lx is -3 and ly is 4, which lands at about (95.402,
  // 101.964).
  const double lx = (x - bx) * sx;
  const double ly = (y - by) * sy;
  const double t = deg * kPi / 180;
  return {ix + lx * std::cos(t) - ly * std::sin(t), iy + lx * std::sin(t) + ly * std::cos(t)};
}

// The full ellipse's perimeter by the Gauss-Kummer series, independent of the quadrature
// the measurement uses.
double ellipsePerimeter(double a, double b) {
  const double h = (a - b) * (a - b) / ((a + b) * (a + b));
  double sum = 1;
  double coef = 1;
  double hn = 1;
  for (int n = 1; n < 200; ++n) {
    // `coef` steps through the binomial coefficients of 1/2: 0.5, -0.125, 0.0625 and so on;
    // squaring drops their signs. For a = 10 and b = 4, h is 36/196, about 0.18, so the terms
    // vanish long before the 200th.
    coef *= (0.5 - (n - 1)) / n;
    hn *= h;
    sum += coef * coef * hn;
  }
  return kPi * (a + b) * sum;
}

void expectRelative(std::optional<double> actual, std::optional<double> expected,
                    const char* what) {
  SCOPED_TRACE(what);
  // Being set or not is part of the expectation: an arc has to report no area, not 0. A failed
  // ASSERT here leaves this helper alone, and the calling test goes on.
  ASSERT_EQ(actual.has_value(), expected.has_value());
  if (!expected) return;
  EXPECT_NEAR(*actual, *expected, 1e-9 * std::max(1.0, std::abs(*expected)));
}

// `x`, `y` is the pick point in drawing coordinates. `layers` and `chain` run from the outermost
// insertion inwards; `layers` has one more entry at its end, for the entity itself.
struct MeasureCase {
  const char* name;
  std::string blocks;
  std::string entities;
  double x, y;
  const char* type;
  std::optional<double> length;
  std::optional<double> area;
  std::optional<double> radius;
  std::vector<std::string> layers;
  std::vector<std::string> chain;
};

TEST(EntityIndex, MeasuresWhatIsPickedExactlyFromTheFilesNumbers) {
  const Vec2 mirroredMid = placed(2.5, 3, 1, 1, 100, 100, -2, 2, 30);
  const Vec2 mirroredRim = placed(2, 1, 1, 1, 100, 100, -2, 2, 30);
  const Vec2 stretchedRim = placed(2, 1, 1, 1, -50, 20, 3, 0.5, 0);
  // B's base (1, 1) is both the start of its line and the centre of its circle; the line is 5 long
  // with its middle at (2.5, 3). Both lie on layer 0 and so take the layer of the insertion:
  // within OUTER the line reports INNER.
  const std::string blocks =
      block("B", 1, 1, line(1, 1, 4, 5) + circle(1, 1, 1)) +
      block("OUTER", 0, 0, insert("B", 10, 0, 1, 1, 0, "INNER") + line(0, -5, 0, -9, "0"));
  const double ellipseA = 10;
  const double ellipseB = 4;
  // Half-circle sides of radius 5 add 5π to the length and change the area by 25π/2. In the
  // clockwise square the arc from (10, 10) to (10, 0) passes through (5, 5) and cuts in: 100 -
  // 39.27 = 60.73, positive in spite of the direction. In the nested case the middle of B's line
  // is at (11.5, 2) in OUTER, and the 90 degree turn takes it to (-2, 11.5).
  const std::vector<MeasureCase> cases = {
      {"line", "", line(1, 2, 4, 6), 2.5, 4, "LINE", 5, std::nullopt, std::nullopt, {"0"}, {}},
      {"open polyline with a half-circle bulge",
       "",
       lwpolyline({{0, 0, 1}, {10, 0, 0}, {10, 5, 0}}, false),
       10,
       2.5,
       "POLYLINE",
       5 * kPi + 5,
       std::nullopt,
       std::nullopt,
       {"0"},
       {}},
      {"circle",
       "",
       circle(3, 4, 2.5),
       5.5,
       4,
       "CIRCLE",
       2 * kPi * 2.5,
       kPi * 2.5 * 2.5,
       2.5,
       {"0"},
       {}},
      {"arc",
       "",
       "0\nARC\n8\n0\n10\n0\n20\n0\n40\n10\n50\n30\n51\n120\n",
       10 * std::cos(75 * kPi / 180),
       10 * std::sin(75 * kPi / 180),
       "ARC",
       10 * kPi / 2,
       std::nullopt,
       10,
       {"0"},
       {}},
      {"ellipse",
       "",
       "0\nELLIPSE\n8\n0\n10\n5\n20\n5\n11\n" + num(ellipseA) + "\n21\n0\n40\n" +
           num(ellipseB / ellipseA) + "\n41\n0\n42\n" + num(2 * kPi) + "\n",
       5,
       9,
       "ELLIPSE",
       ellipsePerimeter(ellipseA, ellipseB),
       kPi * ellipseA * ellipseB,
       std::nullopt,
       {"0"},
       {}},
      {"closed polyline with an arc side",
       "",
       lwpolyline({{0, 0, 0}, {10, 0, 1}, {10, 10, 0}, {0, 10, 0}}, true),
       15,
       5,
       "POLYLINE",
       30 + 5 * kPi,
       100 + kPi * 25 / 2,
       std::nullopt,
       {"0"},
       {}},
      {"closed polyline, clockwise with an inward arc",
       "",
       lwpolyline({{0, 0, 0}, {0, 10, 0}, {10, 10, 1}, {10, 0, 0}}, true),
       0,
       5,
       "POLYLINE",
       30 + 5 * kPi,
       100 - kPi * 25 / 2,
       std::nullopt,
       {"0"},
       {}},
      {"line of a rotated, scaled, mirrored instance",
       blocks,
       insert("B", 100, 100, -2, 2, 30, "DOORS"),
       mirroredMid.x,
       mirroredMid.y,
       "LINE",
       10,
       std::nullopt,
       std::nullopt,
       {"DOORS", "DOORS"},
       {"B"}},
      {"circle of a rotated, scaled, mirrored instance",
       blocks,
       insert("B", 100, 100, -2, 2, 30, "DOORS"),
       mirroredRim.x,
       mirroredRim.y,
       "CIRCLE",
       2 * kPi * 2,
       kPi * 4,
       2,
       {"DOORS", "DOORS"},
       {"B"}},
      {"circle of an unevenly scaled instance is an ellipse",
       blocks,
       insert("B", -50, 20, 3, 0.5, 0),
       stretchedRim.x,
       stretchedRim.y,
       "CIRCLE",
       ellipsePerimeter(3, 0.5),
       kPi * 3 * 0.5,
       std::nullopt,
       {"0", "0"},
       {"B"}},
      {"nested instance reports its chain",
       blocks,
       insert("OUTER", 0, 0, 1, 1, 90, "TOP"),
       -placed(2.5, 3, 1, 1, 10, 0, 1, 1, 0).y,
       placed(2.5, 3, 1, 1, 10, 0, 1, 1, 0).x,
       "LINE",
       5,
       std::nullopt,
       std::nullopt,
       {"TOP", "INNER", "INNER"},
       {"OUTER", "B"}},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const loader::Drawing drawing = readText(sectionsText("", "", c.blocks, c.entities));
    const EntityIndex index = EntityIndex::build(drawing);
    const std::optional<Hit> hit = index.pick(0, c.x, c.y, 1e-6);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(loader::entityTypeName(hit->entity->type), c.type);
    const EntityMeasures m = index.measures(*hit);
    expectRelative(m.length, c.length, "length");
    expectRelative(m.area, c.area, "area");
    expectRelative(m.radius, c.radius, "radius");
    EXPECT_EQ(index.layerChain(*hit), c.layers);
    EXPECT_EQ(index.blockChain(*hit), c.chain);
  }
}

TEST(EntityIndex, PicksTheTopmostShownEntityAndNothingOnEmptySpace) {
  // The lines cross at (5, 0), the DOORS line coming later in the file. The hatch is a solid
  // square from (20, 0) to (30, 10); its probe (25, 5) is 5 away from the edges, so the filled
  // inside has to answer.
  const std::string entities = line(0, 0, 10, 0, "WALLS") + line(5, -5, 5, 5, "DOORS") +
                               "0\nHATCH\n8\nFILL\n2\nSOLID\n70\n1\n91\n1\n92\n2\n72\n0\n73\n1\n"
                               "93\n4\n10\n20\n20\n0\n10\n30\n20\n0\n10\n30\n20\n10\n10\n20\n20\n"
                               "10\n";
  const loader::Drawing drawing = readText(sectionsText("", "", "", entities));
  const EntityIndex index = EntityIndex::build(drawing);
  struct Case {
    const char* name;
    double x, y, radius;
    const char* hidden;
    std::optional<std::string> layer;
  };
  const std::vector<Case> cases = {
      {"where two lines cross the later one is on top", 5, 0, 0.1, "", "DOORS"},
      {"a hidden layer is passed over", 5, 0, 0.1, "DOORS", "WALLS"},
      {"within the radius", 2, 0.09, 0.1, "", "WALLS"},
      {"just outside the radius", 2, 0.11, 0.1, "", std::nullopt},
      {"inside a filled area", 25, 5, 0.1, "", "FILL"},
      {"empty space", 15, 5, 0.1, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string hidden = c.hidden;
    // The whole chain is tested, so one hidden layer anywhere in it rejects a candidate and the
    // pick goes on to what lies beneath.
    const ChainVisible visible = [&](const std::vector<std::string_view>& chain) {
      for (const std::string_view l : chain) {
        if (l == hidden) return false;
      }
      return true;
    };
    const std::optional<Hit> hit = index.pick(0, c.x, c.y, c.radius, visible);
    ASSERT_EQ(hit.has_value(), c.layer.has_value());
    if (hit) {
      EXPECT_EQ(index.style(*hit).layer, *c.layer);
    }
  }
}

TEST(EntityIndex, SnapsToEndsMiddlesAndCentresBeforeTheNearestPoint) {
  const std::string blocks = block("B", 0, 0, circle(0, 0, 1));
  const std::string entities = line(0, 0, 10, 0) + circle(20, 0, 3) + insert("B", 40, 0, 2, 2, 0);
  const loader::Drawing drawing = readText(sectionsText("", "", blocks, entities));
  const EntityIndex index = EntityIndex::build(drawing);
  struct Case {
    const char* name;
    double x, y, radius;
    std::optional<SnapKind> kind;
    double sx, sy;
  };
  // At (9.7, 0.2) the end (10, 0) is about 0.36 away and the line itself 0.2, yet the end must
  // win: a feature within the radius outranks a nearer point on a curve. At (20.3, 0.2) the rim is
  // over 2.6 away, so a centre counts even when its curve is out of reach.
  const std::vector<Case> cases = {
      {"end point", 9.7, 0.2, 0.5, SnapKind::End, 10, 0},
      {"middle", 5.2, -0.1, 0.5, SnapKind::Middle, 5, 0},
      {"centre of a circle", 20.3, 0.2, 0.5, SnapKind::Centre, 20, 0},
      {"centre of a circle in a scaled instance", 40.1, 0.1, 0.5, SnapKind::Centre, 40, 0},
      {"nearest point when no feature is close", 2, 0.3, 0.5, SnapKind::Nearest, 2, 0},
      {"on the rim of an instance's circle", 40, 2.2, 0.5, SnapKind::Nearest, 40, 2},
      {"nothing within the radius", 2, 3, 0.5, std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Snap> s = index.snap(0, c.x, c.y, c.radius);
    ASSERT_EQ(s.has_value(), c.kind.has_value());
    if (!s) continue;
    EXPECT_EQ(s->kind, *c.kind);
    EXPECT_NEAR(s->point.x, c.sx, 1e-9);
    EXPECT_NEAR(s->point.y, c.sy, 1e-9);
  }
}

TEST(EntityIndex, AbsurdGeometryIsIndexedWithoutHarm) {
  // Coordinates at the ends of the double range, an extent that overflows, a polyline with
  // a vertex that is not a number, an ellipse of no width and a block that holds itself.
  const std::string blocks = block("SELF", 0, 0, line(0, 0, 1, 1) + insert("SELF", 1, 1, 1, 1, 0));
  const std::string entities =
      line(-1e308, -1e308, 1e308, 1e308) + line(0, 0, 10, 0) +
      lwpolyline({{0, 5, 0}, {std::nan(""), 5, 0.5}, {10, 5, 1e300}}, true) +
      "0\nELLIPSE\n8\n0\n10\n0\n20\n0\n11\n1e308\n21\n0\n40\n0\n" +
      insert("SELF", 20, 20, 1e-300, 1e300, 0) + insert("MISSING", 0, 0, 1, 1, 0);
  const loader::Drawing drawing = readText(sectionsText("", "", blocks, entities));
  const EntityIndex index = EntityIndex::build(drawing);
  // What is found at these points is not fixed; the calls just have to return. The last probe has
  // a coordinate that is not a number, for which every ordered comparison is false.
  for (const auto& [x, y] : {std::pair{5.0, 0.0}, std::pair{5.0, 5.0}, std::pair{20.5, 20.5},
                             std::pair{1e308, 1e308}, std::pair{std::nan(""), 0.0}}) {
    SCOPED_TRACE(x);
    if (const auto hit = index.pick(0, x, y, 0.5)) {
      (void)index.measures(*hit);
      (void)index.style(*hit);
    }
    (void)index.snap(0, x, y, 0.5);
  }
  // The ordinary line among the odd ones must still be found and measured, so their extents must
  // not spoil the search for it.
  const auto hit = index.pick(0, 5, 0, 1e-6);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(index.measures(*hit).length, 10);
}

TEST(Measure, DistancesPathsAreasAndAngles) {
  const std::vector<Vec2> square = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  EXPECT_DOUBLE_EQ(measure::distance({1, 1}, {4, 5}), 5);
  // The path stays open: 4 + 3 + 4, without the closing side of 3. The area closes the ring by
  // itself: 4 × 3.
  EXPECT_DOUBLE_EQ(measure::pathLength(square), 11);
  EXPECT_DOUBLE_EQ(measure::polygonArea(square), 12);
  // Far from the origin the area keeps its digits.
  const std::vector<Vec2> far = {{1e7, 1e7}, {1e7 + 4, 1e7}, {1e7 + 4, 1e7 + 3}};
  EXPECT_DOUBLE_EQ(measure::polygonArea(far), 6);
  // The middle argument is the corner. The result has no sign: an arm just below the negative x
  // axis gives nearly π, not -π. An arm of no length gives 0.
  EXPECT_NEAR(measure::angle({1, 0}, {0, 0}, {0, 2}), kPi / 2, 1e-15);
  EXPECT_NEAR(measure::angle({1, 0}, {0, 0}, {-1, -1e-9}), kPi, 1e-8);
  EXPECT_EQ(measure::angle({0, 0}, {0, 0}, {1, 1}), 0);
}

}  // namespace
}  // namespace tavrin::scene
