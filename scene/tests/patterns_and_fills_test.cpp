// Linetypes, solids, wide polylines and hatches through the whole scene builder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "scene/scene_builder.h"

namespace tavrin::scene {
namespace {

using loader::Entity;
using loader::EntityType;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Without an explicit linetype the line defers to its layer, which is what the layer cases rely
// on.
Entity lineEntity(double x1, double y1, double x2, double y2, std::string linetype = "BYLAYER") {
  Entity e;
  e.type = EntityType::Line;
  e.linetype = std::move(linetype);
  loader::LineData l;
  l.p1 = {x1, y1, 0};
  l.p2 = {x2, y2, 0};
  e.data = l;
  return e;
}

loader::Drawing drawingWith(std::vector<Entity> entities) {
  loader::Drawing d = loader::makeDrawing();
  // Pattern elements are lengths in drawing units: positive is a dash, negative a gap, zero a dot.
  // DASHED therefore repeats every 0.75 units, and the expected counts below are worked out from
  // that.
  d.linetypes.set("DASHED", loader::Linetype{"DASHED", {0.5, -0.25}});
  d.linetypes.set("DOTS", loader::Linetype{"DOTS", {0, -0.5}});
  // Three elements per 0.1 units: a line of 1000 units holds 10 000 repeats, or 30 000 pieces, the
  // count the continuous fallback is tested with.
  d.linetypes.set("FINE3", loader::Linetype{"FINE3", {0.05, -0.025, -0.025}});
  // Dots between shapes, as ZIGZAG is made: without the shapes only the dots would show.
  d.linetypes.set("ZIGZAG", loader::Linetype{"ZIGZAG", {0.0001, -0.2, -0.4, -0.2}, true});
  for (Entity& e : entities) d.layouts[0].entities->push_back(std::move(e));
  return d;
}

Scene build(const loader::Drawing& d) {
  return buildScene(d, SceneOptions{}, 0);
}

// What a layout draws as strokes. Dots are kept apart from count and length, so ends holds exactly
// four numbers for each counted segment.
struct Segments {
  std::size_t count = 0;
  double length = 0;
  std::size_t dots = 0;
  std::vector<double> ends;  // absolute x1, y1, x2, y2 per segment
};

// Gathers thin and wide strokes of every batch. Stored coordinates are floats relative to the
// layout's origin, so the origin is added back to let tests compare with drawing coordinates.
Segments segmentsOf(const SceneLayout& l) {
  Segments s;
  auto add = [&](const std::vector<float>& v, std::size_t i) {
    const double x1 = v[i] + l.originX, y1 = v[i + 1] + l.originY;
    const double x2 = v[i + 2] + l.originX, y2 = v[i + 3] + l.originY;
    // A stroke with identical ends is no segment; the caller decides what it means. Exact
    // comparison works because both ends receive the same origin offset.
    if (x1 == x2 && y1 == y2) return false;
    s.ends.insert(s.ends.end(), {x1, y1, x2, y2});
    ++s.count;
    s.length += std::hypot(x2 - x1, y2 - y1);
    return true;
  };
  for (const Batch& b : l.batches) {
    for (std::size_t i = 0; i + 3 < b.lines.size(); i += 4) add(b.lines, i);
    for (std::size_t i = 0; i + 3 < b.wide.size(); i += 4) {
      // Dots are recognised as zero-length strokes in the wide array. The thin loop above ignores
      // the result of add, so a zero-length thin stroke is counted nowhere.
      if (!add(b.wide, i)) ++s.dots;
    }
  }
  return s;
}

struct Fill {
  std::size_t triangles = 0;
  double area = 0;
};

// Sums the triangles' own areas, so a spot covered twice counts twice. The origin is left out
// because shifting a triangle does not change its area.
Fill fillOf(const SceneLayout& l) {
  Fill f;
  for (const Batch& b : l.batches) {
    for (std::size_t i = 0; i + 5 < b.fills.size(); i += 6) {
      const double ax = b.fills[i], ay = b.fills[i + 1];
      const double bx = b.fills[i + 2], by = b.fills[i + 3];
      const double cx = b.fills[i + 4], cy = b.fills[i + 5];
      // Half the cross product of two sides; the absolute value makes the winding irrelevant, so
      // triangles of opposite winding do not cancel out.
      f.area += std::abs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
      ++f.triangles;
    }
  }
  return f;
}

// Tells whether a point given in drawing coordinates lies strictly inside some fill triangle. The
// point is moved to the layout's origin first, since the triangles are stored relative to it.
bool filledAt(const SceneLayout& l, double x, double y) {
  x -= l.originX;
  y -= l.originY;
  for (const Batch& b : l.batches) {
    for (std::size_t i = 0; i + 5 < b.fills.size(); i += 6) {
      // Cross product whose sign tells on which side of the edge from p to q the point lies.
      auto side = [&](std::size_t p, std::size_t q) {
        return (b.fills[q] - b.fills[p]) * (y - b.fills[p + 1]) -
               (b.fills[q + 1] - b.fills[p + 1]) * (x - b.fills[p]);
      };
      const double d1 = side(i, i + 2), d2 = side(i + 2, i + 4), d3 = side(i + 4, i);
      // Three equal signs mean inside, for either winding. Zero counts as outside, so a point on
      // an edge shared by two triangles is reported empty: choose test points off the likely
      // diagonals, such as (5.3, 4.6) rather than (5, 5).
      if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) return true;
    }
  }
  return false;
}

TEST(Linetypes, DashPathsInTheEntitysOwnCoordinates) {
  struct Case {
    std::string name;
    loader::Drawing drawing;
    std::size_t segments;
    double length;
    std::size_t dots;
  };
  // Draws the same 2-unit line through an insertion, with separate linetypes for the line and the
  // insertion, so that scaling and BYBLOCK can be tested apart.
  auto withBlock = [](double scale, std::string innerLinetype, std::string insertLinetype) {
    loader::Drawing d = drawingWith({});
    loader::Block b;
    b.name = "B";
    b.entities->push_back(lineEntity(0, 0, 2, 0, std::move(innerLinetype)));
    d.blocks.set("B", std::move(b));
    Entity ins;
    ins.type = EntityType::Insert;
    ins.linetype = std::move(insertLinetype);
    loader::InsertData data;
    data.block = "B";
    data.scale = {scale, scale, 1};
    ins.data = data;
    d.layouts[0].entities->push_back(std::move(ins));
    return d;
  };
  auto withHeaderScale = [](double s) {
    loader::Drawing d = drawingWith({lineEntity(0, 0, 2, 0, "DASHED")});
    d.header.ltscale = s;
    return d;
  };
  auto withEntityScale = [](double s) {
    Entity e = lineEntity(0, 0, 2, 0, "DASHED");
    e.ltscale = s;
    return drawingWith({std::move(e)});
  };
  auto onLayer = [](std::string linetype) {
    loader::Drawing d = drawingWith({lineEntity(0, 0, 2, 0)});
    loader::Layer layer = loader::defaultLayer("0");
    layer.linetype = std::move(linetype);
    d.layers.set("0", layer);
    return d;
  };
  std::vector<Case> cases;
  // With a period of 0.75 the dashes cover 0 to 0.5, 0.75 to 1.25 and 1.5 to 2: three segments,
  // 1.5 units in all.
  cases.push_back({"direct", drawingWith({lineEntity(0, 0, 2, 0, "DASHED")}), 3, 1.5, 0});
  // Doubled, the dash is 1 and the gap 0.5: 0 to 1, then 1.5 to 2, where the line's end cuts the
  // second dash.
  cases.push_back({"header scale 2", withHeaderScale(2), 2, 1.5, 0});
  cases.push_back({"header scale 0 is 1", withHeaderScale(0), 3, 1.5, 0});
  // Halved, the dash is 0.25 and the period 0.375. Five dashes fit whole and the sixth, starting
  // at 1.875, is cut to 0.125: 5 * 0.25 + 0.125 = 1.375.
  cases.push_back({"entity scale 0.5", withEntityScale(0.5), 6, 1.375, 0});
  // Multiplying by -1 as it stands would swap the signs and turn dashes into gaps; the result
  // expected is that of scale 1.
  cases.push_back({"negative entity scale keeps dashes dashes", withEntityScale(-1), 3, 1.5, 0});
  cases.push_back({"by layer", onLayer("DASHED"), 3, 1.5, 0});
  cases.push_back({"by layer, continuous", onLayer("CONTINUOUS"), 1, 2, 0});
  cases.push_back(
      {"unknown name is continuous", drawingWith({lineEntity(0, 0, 2, 0, "NOPE")}), 1, 2, 0});
  // Dots every 0.5 units at 0, 0.5, 1, 1.5 and 2: both ends of the line carry one.
  cases.push_back({"dots", drawingWith({lineEntity(0, 0, 2, 0, "DOTS")}), 0, 0, 5});
  cases.push_back({"shapes that cannot be drawn leave the line continuous",
                   drawingWith({lineEntity(0, 0, 2, 0, "ZIGZAG")}), 1, 2, 0});
  cases.push_back({"30000 pieces is continuous", drawingWith({lineEntity(0, 0, 1000, 0, "FINE3")}),
                   1, 1000, 0});
  // The pattern is laid along the line before the insertion scales it: three dashes totalling 1.5,
  // times 10. Dashing the scaled 20-unit line instead would give 27 dashes.
  cases.push_back({"inside a block at scale 10", withBlock(10, "DASHED", "BYLAYER"), 3, 15, 0});
  cases.push_back({"by block", withBlock(1, "BYBLOCK", "DASHED"), 3, 1.5, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Segments s = segmentsOf(build(c.drawing).layouts[0]);
    EXPECT_EQ(s.count, c.segments);
    // Coordinates pass through floats, so lengths agree only to a small tolerance.
    EXPECT_NEAR(s.length, c.length, 1e-5);
    EXPECT_EQ(s.dots, c.dots);
  }
}

TEST(Linetypes, EveryCurveStartsItsPatternAtItsFirstPoint) {
  Entity circle;
  circle.type = EntityType::Circle;
  circle.linetype = "DASHED";
  circle.data = loader::CircleData{{10, 0, 0}, 1};
  const Segments s = segmentsOf(build(drawingWith({std::move(circle)})).layouts[0]);
  // Stops the test before the indexing below could read an empty vector.
  ASSERT_GT(s.count, 0u);
  // The first dash begins at angle 0 and its pieces add up to the dash length.
  EXPECT_NEAR(s.ends[0], 11, 1e-5);
  EXPECT_NEAR(s.ends[1], 0, 1e-5);
}

// Bulge is the tangent of a quarter of the arc's angle: 0 is a straight segment and 1 a half
// circle.
loader::PolylineVertex vtx(double x, double y, double bulge = 0) {
  loader::PolylineVertex v;
  v.x = x;
  v.y = y;
  v.bulge = bulge;
  return v;
}

// Corners are stored in zig-zag order, the last two swapped compared with walking round the
// outline. For a unit square that is (0,0), (1,0), (0,1), (1,1); joined in stored order they would
// form a bow tie.
Entity solidEntity(EntityType type, std::array<loader::Point3, 4> corners) {
  Entity e;
  e.type = type;
  loader::FaceData f;
  f.points = corners;
  e.data = f;
  return e;
}

// A constant width applies to the whole polyline; with nullopt the widths list counts, its entry i
// giving the start and end width of the segment that leaves vertex i. The list may be shorter than
// the vertices, as in the cases with one entry.
Entity polylineEntity(std::vector<loader::PolylineVertex> vertices, bool closed,
                      std::optional<double> constantWidth, bool is3d = false,
                      std::vector<loader::VertexWidths> widths = {}) {
  Entity e;
  e.type = EntityType::Polyline;
  loader::PolylineData p;
  p.vertices = std::move(vertices);
  p.widths = std::move(widths);
  p.closed = closed;
  p.constantWidth = constantWidth;
  p.is3d = is3d;
  e.data = std::move(p);
  return e;
}

TEST(Fills, SolidsTracesAndWidePolylinesBecomeTriangles) {
  struct Case {
    std::string name;
    Entity entity;
    // Zero means the count is not checked, because the number of pieces of a flattened arc depends
    // on the tolerance.
    std::size_t triangles;
    double area;
    double tolerance;
  };
  const double pi = std::numbers::pi;
  // Each segment gives a quad of two triangles, also when a solid repeats its last corner and one
  // triangle has no area. A taper from 2 to 0 over 10 units covers 10 * (2 + 0) / 2 = 10. The
  // closed square has 4 * 2 triangles for its sides and 4 * 2 for its mitres, 16 in all.
  const std::vector<Case> cases = {
      {"solid, zig-zag corners",
       solidEntity(EntityType::Solid, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}), 2, 1, 1e-6},
      {"three-corner solid",
       solidEntity(EntityType::Solid, {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 2, 0}}}), 2, 2, 1e-6},
      {"trace", solidEntity(EntityType::Trace, {{{0, 0, 0}, {3, 0, 0}, {0, 1, 0}, {3, 1, 0}}}), 2,
       3, 1e-6},
      {"tapering segment",
       polylineEntity({vtx(0, 0), vtx(10, 0)}, false, std::nullopt, false, {{2, 0}}), 2, 10, 1e-5},
      // Four quads of 10 x 1 and at each corner a mitre of two triangles, 0.5 x 0.5.
      {"closed, constant width, closing segment included",
       polylineEntity({vtx(0, 0), vtx(10, 0), vtx(10, 10), vtx(0, 10)}, true, 1), 16, 41, 1e-5},
      {"start width alone holds for the segment",
       polylineEntity({vtx(0, 0), vtx(4, 0)}, false, std::nullopt, false, {{1, {}}}), 2, 4, 1e-5},
      // The quads' area and the mitres between the flattened pieces: a half width squared
      // times half the turning, pi / 8 (the triangles' sum, which counts the inner overlaps).
      {"bulged half circle of radius 5, width 1",
       polylineEntity({vtx(0, 0, 1), vtx(10, 0)}, false, 1), 0, 5 * pi + pi / 8, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entity> one;
    one.push_back(c.entity);
    const Scene s = build(drawingWith(std::move(one)));
    const Fill f = fillOf(s.layouts[0]);
    if (c.triangles > 0) {
      EXPECT_EQ(f.triangles, c.triangles);
    }
    EXPECT_NEAR(f.area, c.area, c.tolerance);
    // The builder's own count must agree with the triangles actually stored.
    EXPECT_EQ(s.stats.triangles, static_cast<std::int64_t>(f.triangles));
    EXPECT_TRUE(s.notDrawn.empty());
    // A filled shape must not leave its outline or centre line behind as strokes.
    EXPECT_EQ(segmentsOf(s.layouts[0]).count, 0u);
  }
  // A 3D polyline is never filled, whatever its widths.
  const Scene s =
      build(drawingWith({polylineEntity({vtx(0, 0), vtx(10, 0)}, false, 1, true, {{2, 2}})}));
  EXPECT_EQ(fillOf(s.layouts[0]).triangles, 0u);
  EXPECT_EQ(segmentsOf(s.layouts[0]).count, 1u);
}

TEST(Fills, WidePolylineCornersAreMitredAndZeroWidthSegmentsStayLines) {
  struct Case {
    const char* name;
    Entity entity;
    std::size_t triangles;
    double area;  // 0: not checked
    std::size_t lines;
  };
  // Two wide segments make 4 triangles. A mitre adds 2 and a bevel 1, while a straight joint adds
  // none. In the last case the two wide outer segments give 2 * 10 area, and the middle one
  // becomes the single line without any joint at its ends.
  const Case cases[] = {
      {"right angle: a mitre of 0.5 x 0.5 on the outside",
       polylineEntity({vtx(0, 0), vtx(10, 0), vtx(10, 10)}, false, 1), 6, 20.25, 0},
      {"a hairpin's mitre would reach far: a bevel",
       polylineEntity({vtx(0, 0), vtx(10, 0), vtx(0, 1)}, false, 1), 5, 0, 0},
      {"straight on: nothing to join", polylineEntity({vtx(0, 0), vtx(5, 0), vtx(10, 0)}, false, 1),
       4, 10, 0},
      {"a zero-width segment between wide ones is a line",
       polylineEntity({vtx(0, 0), vtx(10, 0), vtx(20, 0), vtx(30, 0)}, false, std::nullopt, false,
                      {{1, 1}, {0, 0}, {1, 1}}),
       4, 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene s = build(drawingWith({c.entity}));
    const Fill f = fillOf(s.layouts[0]);
    EXPECT_EQ(f.triangles, c.triangles);
    if (c.area > 0) {
      EXPECT_NEAR(f.area, c.area, 1e-6);
    }
    EXPECT_EQ(segmentsOf(s.layouts[0]).count, c.lines);
  }
}

// Lists the four corners counter-clockwise from the lower left. The first is not repeated at the
// end: the loop is taken as closed.
loader::HatchLoop squareLoop(double x, double y, double size) {
  loader::HatchLoop l;
  l.polyline = std::vector<loader::PolylineVertex>{vtx(x, y), vtx(x + size, y),
                                                   vtx(x + size, y + size), vtx(x, y + size)};
  return l;
}

// Style selects how nested loops are treated: 0 alternates, 1 fills up to the first islands, 2
// uses the outermost loop alone. Families matter for pattern hatches; the solid cases pass none.
Entity hatchEntity(std::vector<loader::HatchLoop> loops, bool solid,
                   std::vector<loader::HatchPatternLine> families = {}, std::int32_t style = 0) {
  Entity e;
  e.type = EntityType::Hatch;
  loader::HatchData h;
  h.solid = solid;
  h.style = style;
  h.loops = std::move(loops);
  h.patternLines = std::move(families);
  e.data = std::move(h);
  return e;
}

// Describes parallel lines: direction in degrees, a point the first passes through, the step to
// the next line, and an optional dash pattern. Angle 0 with offset (0, 1) gives horizontal lines
// one unit apart.
loader::HatchPatternLine family(double angle, loader::Point2 base, loader::Point2 offset,
                                std::vector<double> dashes = {}) {
  return loader::HatchPatternLine{angle, base, offset, std::move(dashes)};
}

TEST(Hatches, SolidFillsFollowTheEvenOddRule) {
  struct Case {
    std::string name;
    Entity hatch;
    double area;
    // Relative; arcs are flattened with the layout's tolerance.
    double tolerance;
    std::vector<std::pair<double, double>> filled;
    std::vector<std::pair<double, double>> empty;
  };
  // The second edge runs from (10, 10) to (10, 0) although the first one ends at (10, 0). It has
  // to be turned round when the edges are chained, or the outline would jump across the square.
  loader::HatchLoop endFirst;
  endFirst.edges = std::vector<loader::HatchEdge>{
      loader::HatchLineEdge{0, 0, 10, 0}, loader::HatchLineEdge{10, 10, 10, 0},
      loader::HatchLineEdge{10, 10, 0, 10}, loader::HatchLineEdge{0, 10, 0, 0}};
  loader::HatchLoop circle;
  circle.edges = std::vector<loader::HatchEdge>{loader::HatchArcEdge{0, 0, 5, 0, 360, true}};
  // The final false marks both arcs as clockwise; together they must still enclose the full disc
  // of radius 5.
  loader::HatchLoop clockwiseHalves;
  clockwiseHalves.edges = std::vector<loader::HatchEdge>{
      loader::HatchArcEdge{0, 0, 5, 0, 180, false}, loader::HatchArcEdge{0, 0, 5, 180, 360, false}};
  const double pi = std::numbers::pi;
  // Flag 8 marks a loop as a text box, which stays empty at any depth. Inside the hole of a
  // 30-unit square it keeps the area at 900 - 400 = 500, where an ordinary loop would be filled
  // again and give 600.
  const auto textBox = [](loader::HatchLoop l) {
    l.flags = 8;
    return l;
  };
  const auto nested = [] {
    return std::vector<loader::HatchLoop>{squareLoop(0, 0, 30), squareLoop(5, 5, 20),
                                          squareLoop(10, 10, 10)};
  };
  // Overlaps are subtracted twice, once from each loop: the two squares share 5 x 5, so 100 + 100
  // - 2 * 25 = 150. The T measures 10 * 3 + 3 * 17 = 81 and shares 2 x 10 with the square. In the
  // last case a spacing of 0.001 would need 100 000 lines across the loop.
  const std::vector<Case> cases = {
      // Two squares that overlap: the even-odd rule leaves their common part empty, and
      // nothing is filled outside both (no wedges across the notches).
      {"overlapping loops",
       hatchEntity({squareLoop(0, 0, 10), squareLoop(5, 5, 10)}, true),
       150,
       1e-6,
       {{2, 3}, {12, 13}, {9, 2}, {2, 9}},
       {{7, 8}, {12, 2}, {2, 12}, {-1, 5}, {16, 10}}},
      // A T whose stem crosses the square's right edge.
      {"a loop crossing another's edge",
       hatchEntity({squareLoop(0, 0, 10),
                    loader::HatchLoop{std::vector<loader::PolylineVertex>{
                                          vtx(5, -5), vtx(15, -5), vtx(15, -2), vtx(11, -2),
                                          vtx(11, 15), vtx(8, 15), vtx(8, -2), vtx(5, -2)},
                                      std::nullopt}},
                   true),
       100 + 81 - 2 * 20,
       1e-6,
       {{2, 3}, {10.3, 5.7}, {6, -4}},
       {{9, 5}, {12, 5}, {9.5, 16}}},
      {"style normal: nested loops alternate",
       hatchEntity(nested(), true),
       900 - 400 + 100,
       1e-6,
       {{2, 3}, {15, 16}},
       {{7, 8}}},
      {"style outer: the first islands only",
       hatchEntity(nested(), true, {}, 1),
       500,
       1e-6,
       {{2, 3}},
       {{7, 8}, {15, 16}}},
      {"style ignore: the outermost loop alone",
       hatchEntity(nested(), true, {}, 2),
       900,
       1e-6,
       {{2, 3}, {7, 8}, {15, 16}},
       {}},
      {"a text box inside a hole stays empty",
       hatchEntity({squareLoop(0, 0, 30), squareLoop(5, 5, 20), textBox(squareLoop(10, 10, 10))},
                   true),
       500,
       1e-6,
       {{2, 3}},
       {{7, 8}, {15, 16}}},
      {"a text box inside the fill is a hole",
       hatchEntity({squareLoop(0, 0, 30), textBox(squareLoop(10, 10, 10))}, true),
       800,
       1e-6,
       {{2, 3}},
       {{15, 16}}},
      {"outer, hole, island",
       hatchEntity({squareLoop(0, 0, 10), squareLoop(2, 2, 6), squareLoop(4, 4, 2)}, true),
       100 - 36 + 4,
       1e-6,
       {{1, 0.5}, {5.3, 4.6}},
       {{3, 2.5}, {7, 5.5}}},
      {"two separate squares",
       hatchEntity({squareLoop(0, 0, 2), squareLoop(5, 0, 2)}, true),
       8,
       1e-6,
       {{1, 0.5}, {6, 1.5}},
       {{3.5, 1}}},
      {"second edge stored end-first", hatchEntity({endFirst}, true), 100, 1e-6, {{5.3, 4.6}}, {}},
      {"arc edge", hatchEntity({circle}, true), 25 * pi, 0.03, {{0.3, 0.1}}, {}},
      {"clockwise arc edges",
       hatchEntity({clockwiseHalves}, true),
       25 * pi,
       0.03,
       {{0.3, 0.1}},
       {}},
      {"too dense a pattern is filled solid",
       hatchEntity({squareLoop(0, 0, 100)}, false, {family(0, {0, 0}, {0, 0.001})}),
       10000,
       1e-6,
       {{50, 40}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entity> one;
    one.push_back(c.hatch);
    const Scene s = build(drawingWith(std::move(one)));
    EXPECT_NEAR(fillOf(s.layouts[0]).area, c.area, c.area * c.tolerance);
    // The area alone could be right with the wrong parts filled, so points on both sides of the
    // boundaries are probed as well.
    for (const auto& [x, y] : c.filled) EXPECT_TRUE(filledAt(s.layouts[0], x, y)) << x << "," << y;
    for (const auto& [x, y] : c.empty) EXPECT_FALSE(filledAt(s.layouts[0], x, y)) << x << "," << y;
    EXPECT_TRUE(s.notDrawn.empty());
  }
}

TEST(Hatches, PatternLinesAreClippedPairedAndDashedInOneRhythm) {
  // A diamond whose side vertices lie exactly on the line y = 5.
  loader::HatchLoop diamond;
  // The line y = 5 meets two vertices, each shared by two edges. Counting such a crossing twice,
  // or not at all, would lose this longest line or break the pairing.
  diamond.polyline =
      std::vector<loader::PolylineVertex>{vtx(5, 0), vtx(10, 5), vtx(5, 10), vtx(0, 5)};
  Entity e = hatchEntity({diamond}, false, {family(0, {0, 0}, {0, 1})});
  e.lineweight = 50;
  e.linetype = "DASHED";
  Segments s = segmentsOf(build(drawingWith({e})).layouts[0]);
  // Lines y = 1 to 9 cross the diamond, with lengths 2, 4, 6, 8, 10, 8, 6, 4, 2, which add up to
  // 50. Those at y = 0 and y = 10 only touch a tip and give no segment.
  EXPECT_EQ(s.count, 9u);
  EXPECT_NEAR(s.length, 50, 1e-4);
  EXPECT_EQ(s.dots, 0u);
  // Thin and continuous, whatever the hatch's own lineweight and linetype.
  const Scene thin = build(drawingWith({e}));
  for (const Batch& b : thin.layouts[0].batches) EXPECT_TRUE(b.wide.empty());

  // Two spans of one line keep the rhythm measured from the line's origin: the second
  // span starts 6 units in, inside the gap of (5, -2), so its dash starts at 7.
  s = segmentsOf(build(drawingWith({hatchEntity({squareLoop(0, 0, 4), squareLoop(6, 0, 4)}, false,
                                                {family(0, {0, 0.5}, {0, 10}, {5, -2})})}))
                     .layouts[0]);
  // Guards the indexing up to ends[6], which needs two segments. With a period of 7 the dashes
  // cover 0 to 5 and 7 to 12, so the spans 0 to 4 and 6 to 10 keep 0 to 4 and 7 to 10.
  ASSERT_EQ(s.count, 2u);
  EXPECT_NEAR(s.ends[0], 0, 1e-5);
  EXPECT_NEAR(s.ends[2], 4, 1e-5);
  EXPECT_NEAR(s.ends[4], 7, 1e-5);
  EXPECT_NEAR(s.ends[6], 10, 1e-5);
}

TEST(Hatches, WithoutAUsablePatternTheDefaultDiagonalsAreDrawn) {
  struct Case {
    const char* name;
    std::vector<loader::HatchPatternLine> families;
  };
  const std::vector<Case> cases = {
      {"no families", {}},
      {"zero offsets", {family(0, {0, 0}, {0, 0}), family(90, {0, 0}, {0, 0})}},
      {"NaN offsets", {family(0, {0, 0}, {kNaN, 1})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Segments s = segmentsOf(
        build(drawingWith({hatchEntity({squareLoop(0, 0, 40)}, false, c.families)})).layouts[0]);
    // Spacing 1 at 45°: about 2 × 40 / √2 lines across the square.
    EXPECT_GT(s.count, 50u);
    EXPECT_LT(s.count, 60u);
    // Equal steps in x and y mean a slope of 45 degrees, which tells the default diagonals from
    // any horizontal or vertical family given in the cases.
    for (std::size_t i = 0; i < s.ends.size(); i += 4) {
      EXPECT_NEAR(s.ends[i + 2] - s.ends[i], s.ends[i + 3] - s.ends[i + 1], 1e-4);
    }
  }
}

TEST(Hatches, HostileHatchesAndLinetypesEndInAFallback) {
  // Builds a saw-tooth of near-vertical strokes 100 high and 0.001 apart, so that a horizontal
  // line would cross almost all of them.
  auto zigzag = [](std::size_t edges) {
    loader::HatchLoop l;
    std::vector<loader::HatchEdge> e;
    e.reserve(edges);
    double x = 0;
    for (std::size_t i = 0; i + 1 < edges; ++i) {
      const double y = (i % 2 == 0) ? 0 : 100;
      e.push_back(loader::HatchLineEdge{x, y, x + 0.001, 100 - y});
      x += 0.001;
    }
    // Closes the loop from the top, where the strokes end when their number is odd. The edge count
    // passed in must therefore be even, as 1 000 000 is.
    e.push_back(loader::HatchLineEdge{x, 100, 0, 0});
    l.edges = std::move(e);
    return l;
  };
  // The corner order makes the two diagonals cross at the origin, so the loop also intersects
  // itself. A coordinate of 1e300 is finite as a double but far beyond the range of the floats
  // stored in the batches.
  auto pointsLoop = [](double v) {
    loader::HatchLoop l;
    l.polyline =
        std::vector<loader::PolylineVertex>{vtx(v, v), vtx(-v, v), vtx(v, -v), vtx(-v, -v)};
    return l;
  };
  struct Case {
    std::string name;
    loader::Drawing drawing;
  };
  std::vector<Case> cases;
  cases.push_back({"a million edges, solid", drawingWith({hatchEntity({zigzag(1000000)}, true)})});
  cases.push_back(
      {"a million edges, pattern",
       drawingWith({hatchEntity({zigzag(1000000)}, false, {family(90, {0, 0}, {-0.5, 0})})})});
  cases.push_back({"NaN loop", drawingWith({hatchEntity({pointsLoop(kNaN)}, true)})});
  cases.push_back({"1e300 loop, solid", drawingWith({hatchEntity({pointsLoop(1e300)}, true)})});
  cases.push_back({"1e300 loop, pattern", drawingWith({hatchEntity({pointsLoop(1e300)}, false)})});
  cases.push_back({"NaN angle and base",
                   drawingWith({hatchEntity({squareLoop(0, 0, 1)}, false,
                                            {family(kNaN, {kNaN, 0}, {0, 1}, {1, -1})})})});
  // From this base it would take about 1e300 steps of one unit to reach the square, more than any
  // integer line index can hold.
  cases.push_back({"far-away base", drawingWith({hatchEntity({squareLoop(0, 0, 1)}, false,
                                                             {family(0, {0, 1e300}, {0, 1})})})});
  {
    loader::Drawing d = drawingWith({lineEntity(0, 0, 1000, 0, "LONG")});
    // All zeros would have no length to repeat, so the next line makes the first element 0.001.
    // The 1000-unit line then asks for a million repeats of 100 000 elements each.
    d.linetypes.set("LONG", loader::Linetype{"LONG", std::vector<double>(100000, 0.0)});
    d.linetypes.find("LONG")->pattern[0] = 1e-3;
    cases.push_back({"dash list of 100000 elements", std::move(d)});
  }
  {
    loader::Drawing d = drawingWith({lineEntity(0, 0, 1000, 0, "GAPS")});
    // With no dash or dot in the pattern, following it literally would make the line disappear.
    d.linetypes.set("GAPS", loader::Linetype{"GAPS", {-1, -2}});
    cases.push_back({"linetype of gaps only", std::move(d)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene s = build(c.drawing);
    ASSERT_EQ(s.layouts.size(), 1u);
    // No exact picture is asked for here: the build has to return, and its output has to stay
    // bounded even for a million edges.
    EXPECT_LT(s.stats.segments + s.stats.triangles, 10'000'000);
  }
  // The linetypes that cannot be drawn fall back to one continuous line.
  EXPECT_EQ(segmentsOf(build(cases[cases.size() - 1].drawing).layouts[0]).count, 1u);
  EXPECT_EQ(segmentsOf(build(cases[cases.size() - 2].drawing).layouts[0]).count, 1u);
}

}  // namespace
}  // namespace tavrin::scene
