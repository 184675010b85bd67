// Dimensions, leaders, multileaders and paper-space viewports through the whole scene
// build, from small inline drawings; and the bad input that must end bounded.
#include "scene/annotations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "loader/dxf_reader.h"
#include "scene/scene_builder.h"
#include "scene/tests/scene_test_support.h"
#include "scene/viewports.h"

namespace tavrin::scene {
namespace {

using test::num;

// Every fragment passed in is raw DXF, a group code line followed by a value line, so each must
// end in a newline or the pairs after it shift. The arguments run from most to least often used,
// while the sections are handed on as header, tables, blocks, entities. `header` is appended after
// the $ACADVER variable.
loader::Drawing drawingOf(const std::string& entities, const std::string& blocks = "",
                          const std::string& tables = "", const std::string& header = "") {
  return test::readText(
      test::sectionsText("9\n$ACADVER\n1\nAC1032\n" + header, tables, blocks, entities));
}

// Default options, shared by all cases here; only the work budget check at the end of the file
// calls buildScene itself.
Scene sceneOf(const loader::Drawing& d) {
  return buildScene(d, SceneOptions{}, 0);
}

// The base point is (0, 0), so the body's coordinates need no shift when the block is placed. An
// empty `body` gives a block that exists but holds nothing, which differs from a name with no
// block at all.
std::string block(const std::string& name, const std::string& body) {
  return "0\nBLOCK\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n" + body + "0\nENDBLK\n";
}

// `extra` goes between the layer and the coordinates and must be whole code and value pairs, such
// as "62\n0\n" for the colour ByBlock.
std::string line(double x1, double y1, double x2, double y2, const std::string& extra = "") {
  return "0\nLINE\n8\n0\n" + extra + "10\n" + num(x1) + "\n20\n" + num(y1) + "\n11\n" + num(x2) +
         "\n21\n" + num(y2) + "\n";
}

// DXF writes a point's y under the x code plus 10: xy(13, 10, 0) gives 13/10 and 23/0.
std::string xy(int code, double x, double y) {
  return std::to_string(code) + "\n" + num(x) + "\n" + std::to_string(code + 10) + "\n" + num(y) +
         "\n";
}

// Nothing closes the record, so it runs on until the next "0" group. `extra` therefore carries
// everything else: block name (2), text (1), measurement (42) and points.
std::string dimension(const std::string& extra, const std::string& layer = "0") {
  return "0\nDIMENSION\n8\n" + layer + "\n" + extra;
}

// Vertices are repeated 10/20 pairs in path order, and the first one is the arrow's tip. The
// record stays open, so a caller can append more groups, as the spline case does with path type
// 72.
std::string leader(const std::vector<std::pair<double, double>>& points, bool arrow) {
  std::string s = "0\nLEADER\n8\n0\n71\n" + std::string(arrow ? "1" : "0") + "\n";
  for (const auto& [x, y] : points) s += xy(10, x, y);
  return s;
}

// A multileader with one leader line from `tip` to the landing, its text top left at
// (50, 50).
std::string multiLeader(double arrowSize, double tipX, double tipY, const std::string& text) {
  // The same codes mean different things at different depths: 304 is the text in the context but
  // opens a line inside LEADER{, and 10 is the landing point in the leader but the tip in the
  // line. The order and the closing 305, 303 and 301 groups must stay as they are. After the last
  // brace a caller may add groups of the multileader itself, such as 342.
  return "0\nMULTILEADER\n8\n0\n300\nCONTEXT_DATA{\n41\n3\n140\n" + num(arrowSize) + "\n304\n" +
         text + "\n" + xy(12, 50, 50) + "302\nLEADER{\n" + xy(10, 40, 40) + "304\nLEADER_LINE{\n" +
         xy(10, tipX, tipY) + "305\n}\n303\n}\n301\n}\n";
}

// `extra` comes first, so that its status (68) wins over the default one.
std::string viewport(int id, double cx, double cy, double w, double h, const std::string& extra) {
  // Group 67 = 1 puts the record in paper space, so it turns up in the scene's second layout.
  // Without it the viewport belongs to model space.
  return "0\nVIEWPORT\n8\n0\n67\n1\n" + extra + xy(10, cx, cy) + "40\n" + num(w) + "\n41\n" +
         num(h) + "\n68\n1\n69\n" + std::to_string(id) + "\n";
}

std::string layerTable(const std::string& entries) {
  return "0\nTABLE\n2\nLAYER\n" + entries + "0\nENDTAB\n";
}

// The handle (5) is what a viewport's frozen layer list refers to; the name never appears there.
std::string layerEntry(const std::string& name, const std::string& handle) {
  return "0\nLAYER\n5\n" + handle + "\n2\n" + name + "\n70\n0\n62\n7\n";
}

// The whole layer list has to match, in order, so a batch that also carries another layer is not
// found. The pointer reaches into the layout and lives only as long as the scene.
const Batch* batchOf(const SceneLayout& l, const std::vector<std::string>& layers) {
  for (const Batch& b : l.batches) {
    if (b.layers == layers) return &b;
  }
  return nullptr;
}

// One segment takes four numbers, x0, y0, x1, y1, in the thin and the wide lists alike, so a
// viewport frame of 16 numbers counts as 4.
std::size_t segments(const SceneLayout& l) {
  std::size_t n = 0;
  for (const Batch& b : l.batches) n += b.lines.size() / 4 + b.wide.size() / 4;
  return n;
}

// The filled triangles of a layout, in absolute coordinates.
std::vector<double> fills(const SceneLayout& l) {
  // Each triangle gives six numbers. For an arrow head these are the tip and then the two base
  // corners, which is why the checks read f[0], f[1] as the tip and average f[2] with f[4] for the
  // middle of the base.
  std::vector<double> out;
  for (const Batch& b : l.batches) {
    for (std::size_t i = 0; i + 1 < b.fills.size(); i += 2) {
      // Batches store coordinates relative to the layout's origin; adding it back lets the checks
      // compare with the numbers written in the drawing.
      out.push_back(b.fills[i] + l.originX);
      out.push_back(b.fills[i + 1] + l.originY);
    }
  }
  return out;
}

double distance(double x1, double y1, double x2, double y2) {
  return std::hypot(x2 - x1, y2 - y1);
}

// Returns the first entry of that kind, which is enough because each case that uses it creates one
// such text. The pointer is valid while the scene lives.
const TextEntry* textOf(const Scene& s, const std::string& kind) {
  for (const TextEntry& t : s.texts) {
    if (t.kind == kind) return &t;
  }
  return nullptr;
}

TEST(ArrowHead, SlenderTriangleCappedAtHalfTheSegment) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2, size;
    double length;  // expected head length, 0 for none
  };
  // The segment runs from (x1, y1) to the tip (x2, y2). In the diagonal case it is 5 long, so half
  // of it, 2.5, does not limit the size of 1, and the middle of the base falls at (0.6, 0.8). In
  // the 1 unit case half the segment, 0.5, wins over 2.5.
  const Case cases[] = {
      {"long segment: the size", 0, 0, 10, 0, 2.5, 2.5},
      {"1 unit: half of it", 0, 0, 0, 1, 2.5, 0.5},
      {"diagonal", 3, 4, 0, 0, 1, 1},
      {"zero length: none", 2, 2, 2, 2, 2.5, 0},
      {"NaN point: none", NAN, 0, 1, 1, 2.5, 0},
      {"infinite point: none", INFINITY, 0, 1, 1, 2.5, 0},
      {"zero size: none", 0, 0, 10, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto head = arrowHead(c.x1, c.y1, c.x2, c.y2, c.size);
    if (c.length == 0) {
      EXPECT_FALSE(head);
      continue;
    }
    ASSERT_TRUE(head);
    const auto& h = *head;
    // The tip must be the segment's end exactly, without rounding, so that the head meets the
    // line's point.
    EXPECT_EQ(h[0], c.x2);
    EXPECT_EQ(h[1], c.y2);
    // The middle of the base, from which the head's length is measured back to the tip.
    const double bx = (h[2] + h[4]) / 2;
    const double by = (h[3] + h[5]) / 2;
    EXPECT_NEAR(distance(bx, by, c.x2, c.y2), c.length, 1e-12);
    // The base is a third as wide as the head is long: a head of 2.5 has a base of about 0.83.
    EXPECT_NEAR(distance(h[2], h[3], h[4], h[5]), c.length / 3, 1e-12);
    // The base lies back along the segment, towards (x1, y1).
    EXPECT_NEAR(distance(bx, by, c.x1, c.y1) + c.length, distance(c.x1, c.y1, c.x2, c.y2), 1e-9);
  }
}

TEST(DimensionText, OverrideWithMeasurement) {
  struct Case {
    const char* text;
    std::optional<double> measurement;
    const char* shown;
  };
  // Only the first "<>" is replaced, so "<> a <>" with 3 keeps its second marker. An empty text
  // stands for the measurement alone, and words without a marker hide it. A measurement that is
  // absent or NaN puts nothing in the marker's place, leaving "L=" from "L=<>". Numbers are shown
  // with a decimal comma.
  const Case cases[] = {
      {"<>", 12.5, "12,5"},     {"", 12.5, "12,5"},           {"L=<> mm", 12.5, "L=12,5 mm"},
      {"<> a <>", 3, "3 a <>"}, {"fixed", 12.5, "fixed"},     {"", std::nullopt, ""},
      {"<>", std::nullopt, ""}, {"L=<>", std::nullopt, "L="}, {"<>", NAN, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    loader::DimensionData d;
    d.text = c.text;
    d.measurement = c.measurement;
    EXPECT_EQ(dimensionText(d), c.shown);
  }
}

TEST(SceneViewportRecord, ViewCentreTwistAndFrozenLayers) {
  loader::Drawing d = loader::makeDrawing();
  for (const auto& [name, handle] : {std::pair<std::string, std::optional<std::string>>{"A", "1f"},
                                     {"B", std::nullopt},
                                     {"C", "2A"}}) {
    // Layer B has no handle, so no frozen entry can name it.
    loader::Layer layer = loader::defaultLayer(name);
    layer.handle = handle;
    d.layers.set(name, layer);
  }
  loader::ViewportData v;
  v.center = {100, 50, 0};
  v.width = 40;
  v.height = 20;
  // The view's model centre is the target plus the turned view centre: y is 2000 - 10 = 1990, and
  // x stays 1000.
  v.viewTarget = {1000, 2000, 0};
  v.viewCenter = {10, 0};
  v.viewHeight = 0;
  v.twist = 90;
  // "1F" has to find the layer stored as "1f", so handles compare without regard to case. "77"
  // belongs to no layer and is dropped. The expected result is A, C even though C's handle is
  // listed first.
  v.frozenLayerHandles = {"2A", "1F", "77"};
  const auto vp = sceneViewport(v, d);
  ASSERT_TRUE(vp);
  // Display coordinates turn by minus the twist into model space: (10, 0) becomes (0, -10).
  EXPECT_NEAR(vp->viewX, 1000, 1e-9);
  EXPECT_NEAR(vp->viewY, 1990, 1e-9);
  EXPECT_NEAR(vp->twist, std::numbers::pi / 2, 1e-12);
  EXPECT_EQ(vp->viewHeight, 20) << "no view height: model space at 1:1";
  EXPECT_EQ(vp->frozenLayers, (std::vector<std::string>{"A", "C"}));

  // A finite but absurd angle does not reject the viewport; it is folded into the range from -pi
  // to pi.
  v.twist = 1e300;
  ASSERT_TRUE(sceneViewport(v, d));
  EXPECT_LE(std::abs(sceneViewport(v, d)->twist), std::numbers::pi);
  v.viewCenter = {NAN, 0};
  EXPECT_FALSE(sceneViewport(v, d)) << "a view that is no point shows nothing";
}

// The edge cases of annotations and viewports, each a small drawing through the builder.
TEST(Annotations, DrawThroughTheBuilder) {
  struct Case {
    const char* name;
    std::string entities;
    std::string blocks;
    std::string tables;
    std::string header;
    // A function returning void, so that ASSERT_ macros work inside it. A failed one leaves only
    // that check, and the loop goes on to the next case.
    std::function<void(const Scene&)> check;
  };
  // The line takes its colour ByBlock and lies on layer 0, so both must come from whatever places
  // the block. The text is "10" at (5, 1) with height 2.5.
  const std::string dimBlock =
      block("*D1", line(0, 0, 10, 0, "62\n0\n") + "0\nTEXT\n8\n0\n1\n10\n10\n5\n20\n1\n40\n2.5\n");
  const Case cases[] = {
      {"dimension block on layer 0 and ByBlock takes the dimension's layer and colour",
       dimension("62\n1\n2\n*D1\n" + xy(10, 0, 0) + xy(13, 10, 0), "DIMS"), dimBlock,
       layerTable(layerEntry("DIMS", "20")), "",
       [](const Scene& s) {
         const SceneLayout& l = s.layouts[0];
         ASSERT_EQ(l.batches.size(), 1u);
         const Batch* b = batchOf(l, {"DIMS"});
         ASSERT_TRUE(b);
         ASSERT_EQ(b->lines.size(), 4u) << "the block's line, not the definition points";
         // One RGBA colour for each end of the line. Red is the dimension's own colour 1, reached
         // through the line's ByBlock, and not the colour 7 of layer DIMS.
         EXPECT_EQ(b->lineColors, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255}));
         const TextEntry* t = textOf(s, "DIM");
         ASSERT_TRUE(t);
         EXPECT_EQ(t->text, "10");
         EXPECT_EQ(t->layer, "DIMS");
         EXPECT_TRUE(t->blocks.empty()) << "a dimension block is no insertion";
         EXPECT_EQ(s.stats.entities, 3) << "the dimension and its block's two entities";
         EXPECT_TRUE(s.warnings.empty());
       }},
      {"dimension without block shows its measurement centred on the text position",
       dimension("1\n<>\n42\n12.5\n" + xy(10, 0, 0) + xy(13, 20, 0) + xy(11, 100, 50)), "", "", "",
       [](const Scene& s) {
         const TextEntry* t = textOf(s, "DIM");
         ASSERT_TRUE(t);
         EXPECT_EQ(t->text, "12,5");
         // The quad holds the corners as x, y pairs in the order bottom left, bottom right, top
         // right, top left, so these two values are the ends of the bottom edge.
         EXPECT_NEAR((t->quad[0] + t->quad[2]) / 2, 100, 1e-9);
         // Middle centre: the capitals (2.5 high) straddle the position.
         const double k = 2.5 / 9;
         // The box reaches from 2 font units below the baseline to 10 above it. With the middle of
         // the 9 unit capitals, 4.5, on the position, that leaves 6.5 below and 5.5 above, or
         // about 48.19 to 51.53.
         EXPECT_NEAR(t->quad[1], 50 - 6.5 * k, 1e-9);
         EXPECT_NEAR(t->quad[5], 50 + 5.5 * k, 1e-9);
       }},
      {"the override keeps its words around the measurement, at dimension scale 2",
       dimension("2\n*MISSING\n1\nL=<> mm\n42\n12.5\n" + xy(11, 0, 0)), "", "",
       "9\n$DIMSCALE\n40\n2\n",
       [](const Scene& s) {
         // The named block does not exist, so the text is made from the override and the
         // measurement. Its box is 12 font units high, here 12 x 5 / 9, about 6.67.
         const TextEntry* t = textOf(s, "DIM");
         ASSERT_TRUE(t);
         EXPECT_EQ(t->text, "L=12,5 mm");
         EXPECT_NEAR(t->quad[7] - t->quad[1], 12 * 5.0 / 9, 1e-9) << "height 2.5 x 2";
         EXPECT_TRUE(s.warnings.empty()) << "a missing dimension block is no warning";
       }},
      {"an empty dimension block falls back; without text only the definition points",
       dimension("2\n*E\n" + xy(10, 0, 0) + xy(13, 5, 0) + xy(14, 5, 5) + xy(11, 1, 1)),
       block("*E", ""), "", "",
       [](const Scene& s) {
         // Points 10, 13 and 14 are joined in turn, giving two segments. Point 11 is the text
         // position and adds no line, and with neither text nor measurement there is no text entry
         // to index.
         EXPECT_EQ(segments(s.layouts[0]), 2u);
         EXPECT_TRUE(s.texts.empty());
       }},
      {"leader without arrow has no head", leader({{0, 0}, {10, 0}, {10, 10}}, false), "", "", "",
       [](const Scene& s) {
         EXPECT_EQ(segments(s.layouts[0]), 2u);
         EXPECT_EQ(s.stats.triangles, 0);
       }},
      // Path type 1: a curve through the three vertices, its head along the curve's start.
      {"spline leader", leader({{0, 0}, {10, 0}, {10, 10}}, true) + "72\n1\n", "", "", "",
       [](const Scene& s) {
         // Straight legs would give two segments; more than ten shows that the path was sampled as
         // a curve.
         EXPECT_GT(segments(s.layouts[0]), 10u);
         const std::vector<double> f = fills(s.layouts[0]);
         ASSERT_EQ(f.size(), 6u);
         EXPECT_NEAR(f[0], 0, 1e-6);
         EXPECT_NEAR(f[1], 0, 1e-6);
         // Catmull-Rom leaves the tip heading slightly below the first leg's line.
         EXPECT_GT((f[2] + f[4]) / 2, 0.1);
       }},
      {"leader whose first leg is 1 long gets a head half as long",
       leader({{0, 0}, {1, 0}, {5, 5}}, true), "", "", "",
       [](const Scene& s) {
         // The first leg limits the head, not the whole path: the base lies at x = 0.5 and is 0.5
         // / 3 wide, although the second leg is longer.
         const std::vector<double> f = fills(s.layouts[0]);
         ASSERT_EQ(f.size(), 6u);
         EXPECT_NEAR(f[0], 0, 1e-6);
         EXPECT_NEAR(f[1], 0, 1e-6);
         EXPECT_NEAR((f[2] + f[4]) / 2, 0.5, 1e-6);
         EXPECT_NEAR(distance(f[2], f[3], f[4], f[5]), 0.5 / 3, 1e-6);
       }},
      {"multileader with arrow size 0 takes 2.5 x the dimension scale; its text is indexed",
       multiLeader(0, 0, 0, "Pozn. 1"), "", "", "9\n$DIMSCALE\n40\n2\n",
       [](const Scene& s) {
         // The leader line from (0, 0) to (40, 40) is about 56.6 long, so the limit of half a
         // segment does not apply and the full 2.5 x 2 = 5 shows.
         const std::vector<double> f = fills(s.layouts[0]);
         ASSERT_EQ(f.size(), 6u);
         EXPECT_NEAR(distance((f[2] + f[4]) / 2, (f[3] + f[5]) / 2, 0, 0), 5, 1e-5);
         const TextEntry* t = textOf(s, "MLEADER");
         ASSERT_TRUE(t);
         EXPECT_EQ(t->text, "Pozn. 1");
         // Top left at (50, 50), height 3.
         EXPECT_NEAR(t->quad[6], 50, 1e-9);
         // The attachment sets the top of the capitals at y = 50. The box goes one font unit
         // higher, which is 3 / 9 at height 3.
         EXPECT_NEAR(t->quad[7], 50 + 3.0 / 9, 1e-9);
       }},
      {"multileader with its own arrow size", multiLeader(1.5, 0, 0, ""), "", "", "",
       [](const Scene& s) {
         // An arrow size given in the record is used as it is, without the default of 2.5. An
         // empty text leaves no entry in the index.
         const std::vector<double> f = fills(s.layouts[0]);
         ASSERT_EQ(f.size(), 6u);
         EXPECT_NEAR(distance((f[2] + f[4]) / 2, (f[3] + f[5]) / 2, 0, 0), 1.5, 1e-5);
         EXPECT_TRUE(s.texts.empty());
       }},
      {"multileader landings: the leader's own length, else the multileader's; none when off",
       // Leader 1 lands 4 to the right, leader 2 (no length of its own) 6 to the left; a
       // top centre attachment centres the text on its position.
       "0\nMULTILEADER\n8\n0\n300\nCONTEXT_DATA{\n41\n3\n304\nMid\n" + xy(12, 50, 50) +
           "171\n2\n302\nLEADER{\n" + xy(10, 40, 40) + xy(11, 2, 0) + "40\n4\n304\nLEADER_LINE{\n" +
           xy(10, 0, 0) + "305\n}\n303\n}\n302\nLEADER{\n" + xy(10, 60, 40) + xy(11, -1, 0) +
           "304\nLEADER_LINE{\n" + xy(10, 90, 0) + "305\n}\n303\n}\n301\n}\n291\n1\n41\n6\n" +
           "0\nMULTILEADER\n8\n0\n300\nCONTEXT_DATA{\n302\nLEADER{\n" + xy(10, 140, 40) +
           xy(11, 1, 0) + "40\n4\n304\nLEADER_LINE{\n" + xy(10, 100, 0) +
           "305\n}\n303\n}\n301\n}\n291\n0\n",
       "", "", "",
       [](const Scene& s) {
         const SceneLayout& l = s.layouts[0];
         // Collects the strokes along y = 40 from all batches, so the check does not depend on how
         // lines are split between them.
         std::vector<std::array<double, 4>> horizontal;
         for (const Batch& b : l.batches) {
           for (std::size_t i = 0; i + 3 < b.lines.size(); i += 4) {
             // The landings are the only strokes along y = 40; the text stands above it.
             const double y0 = b.lines[i + 1] + l.originY, y1 = b.lines[i + 3] + l.originY;
             if (std::abs(y0 - 40) > 1e-4 || std::abs(y1 - 40) > 1e-4) continue;
             horizontal.push_back({b.lines[i] + l.originX, b.lines[i + 1] + l.originY,
                                   b.lines[i + 2] + l.originX, b.lines[i + 3] + l.originY});
           }
         }
         // Sorted by starting x, so the leader at 40 comes before the one at 60 whatever order
         // they were drawn in.
         std::sort(horizontal.begin(), horizontal.end());
         ASSERT_EQ(horizontal.size(), 2u) << "two landings; the disabled one is not drawn";
         // Each landing starts at the leader's point and runs along its direction. Only the
         // direction counts, not its length: (2, 0) with length 4 ends at 44, not 48. The second
         // leader takes the multileader's 6 and goes left from 60 to 54. The third, switched off
         // by 291 = 0, would have run from 140 to 144.
         const std::array<double, 4> first{40, 40, 44, 40}, second{60, 40, 54, 40};
         for (std::size_t k = 0; k < 4; ++k) {
           EXPECT_NEAR(horizontal[0][k], first[k], 1e-4);
           EXPECT_NEAR(horizontal[1][k], second[k], 1e-4);
         }
         const TextEntry* t = textOf(s, "MLEADER");
         ASSERT_TRUE(t);
         // The mean of the four corners' x is the middle of the box, which a top centre attachment
         // places at the text position.
         EXPECT_NEAR((t->quad[0] + t->quad[2] + t->quad[4] + t->quad[6]) / 4, 50, 1e-6);
       }},
      {"a multileader whose arrowhead block is _NONE has none; another block keeps it",
       multiLeader(0, 0, 0, "") + "342\na1\n" + multiLeader(0, 100, 0, "") + "342\nB2\n",
       "0\nBLOCK\n330\nA1\n2\n_NONE\n70\n0\n10\n0\n20\n0\n0\nENDBLK\n"
       "0\nBLOCK\n330\nB2\n2\n_DOT\n70\n0\n10\n0\n20\n0\n0\nENDBLK\n",
       "", "",
       [](const Scene& s) {
         // The arrowhead's handle is written "a1" in the multileader and "A1" in the block, so the
         // match must ignore case. The second multileader names _DOT and still gets the ordinary
         // triangle; its tip at x = 100 tells the two apart.
         const std::vector<double> f = fills(s.layouts[0]);
         ASSERT_EQ(f.size(), 6u) << "one head, on the second multileader";
         EXPECT_NEAR(f[0], 100, 1e-5);
       }},
      {"sheet viewport id 1 is left out; id 2 is listed, framed and bounded",
       viewport(1, 0, 0, 400, 300, "") +
           viewport(2, 500, 100, 40, 20, xy(12, 0, 0) + xy(17, 7, 8) + "45\n0\n"),
       "", "", "",
       [](const Scene& s) {
         // Layout 0 is model space and layout 1 the sheet that the paper-space records belong to.
         ASSERT_EQ(s.layouts.size(), 2u);
         const SceneLayout& l = s.layouts[1];
         ASSERT_EQ(l.viewports.size(), 1u);
         const SceneViewport& v = l.viewports[0];
         EXPECT_EQ(v.cx + l.originX, 500);
         EXPECT_EQ(v.cy + l.originY, 100);
         // The view centre is (0, 0), so the target in group 17 alone gives (7, 8).
         EXPECT_EQ(v.viewX, 7);
         EXPECT_EQ(v.viewY, 8);
         EXPECT_EQ(v.viewHeight, 20) << "view height 0: scale 1";
         EXPECT_EQ(segments(l), 4u) << "the frame";
         // 500 ± 20 by 100 ± 10, the frame of viewport 2 alone. Had viewport 1 counted, its 400 x
         // 300 about the origin would have stretched this to x = -200.
         EXPECT_EQ(l.bounds, (Bounds{480, 90, 520, 110}));
         EXPECT_EQ(s.stats.entities, 0) << "viewports are not counted";
         EXPECT_TRUE(s.notDrawn.empty());
       }},
      {"frozen handles name known layers only; off and degenerate viewports are skipped",
       viewport(2, 0, 0, 10, 10, "331\n1a\n331\nFF\n") + viewport(3, 0, 0, 0, 10, "") +
           viewport(4, 0, 0, 10, -1, "") + viewport(5, 0, 0, 10, 10, "68\n0\n"),
       "", layerTable(layerEntry("HIDDEN", "1A") + layerEntry("SHOWN", "1B")), "",
       [](const Scene& s) {
         // Of four viewports only id 2 remains: 3 has no width, 4 a negative height, and 5 is off
         // through its status of 0. Handle "1a" finds HIDDEN despite its case, and "FF" names no
         // layer, so it adds nothing.
         const SceneLayout& l = s.layouts[1];
         ASSERT_EQ(l.viewports.size(), 1u);
         EXPECT_EQ(l.viewports[0].frozenLayers, (std::vector<std::string>{"HIDDEN"}));
         EXPECT_EQ(segments(l), 4u);
       }},
      {"viewports in model space are no viewports", "0\nVIEWPORT\n8\n0\n40\n10\n41\n10\n", "", "",
       "",
       [](const Scene& s) {
         // The record has no group 67, so it lands in model space, where it gives neither a
         // viewport nor a frame.
         EXPECT_TRUE(s.layouts[0].viewports.empty());
         EXPECT_EQ(segments(s.layouts[0]), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(sceneOf(drawingOf(c.entities, c.blocks, c.tables, c.header)));
  }
}

// A dimension block is walked without the insertion chain's guard; one that holds a
// dimension of itself, directly or through other blocks, must end and say so once.
TEST(Annotations, SelfReferencingDimensionBlocksEndWithOneWarning) {
  struct Case {
    const char* name;
    std::string blocks;
    // Segments drawn for one dimension of *D1: each block on the way round contributes its single
    // line once before the walk stops.
    std::size_t segments;
  };
  // Used both as the drawing's own entity and inside the blocks, where it closes the loop back to
  // *D1.
  const std::string dimD1 = dimension("2\n*D1\n");
  const Case cases[] = {
      {"directly", block("*D1", line(0, 0, 1, 0) + dimD1), 1},
      {"through another dimension",
       block("*D1", line(0, 0, 1, 0) + dimension("2\n*D2\n")) +
           block("*D2", line(0, 1, 1, 1) + dimD1),
       2},
      {"through an insertion",
       block("*D1", line(0, 0, 1, 0) + "0\nINSERT\n8\n0\n2\nB\n") +
           block("B", line(0, 1, 1, 1) + dimD1),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two dimensions of the block: each is drawn, the warning comes once.
    const Scene s = sceneOf(drawingOf(dimD1 + dimD1, c.blocks));
    // The stop holds only for the walk in progress. The second dimension must draw its block again
    // in full, so two dimensions through two blocks give 4 segments.
    EXPECT_EQ(segments(s.layouts[0]), 2 * c.segments);
    EXPECT_EQ(
        s.warnings,
        (std::vector<std::string>{"Blok kóty „*D1“ obsahuje sám sebe – vnoření bylo přerušeno."}));
  }
}

// A layout without bounds passes, since bad input may leave nothing to draw.
bool finiteBounds(const SceneLayout& l) {
  return !l.bounds || (std::isfinite(l.bounds->minX) && std::isfinite(l.bounds->minY) &&
                       std::isfinite(l.bounds->maxX) && std::isfinite(l.bounds->maxY));
}

// `type` and the kind of `data` are set separately, so the caller must pass a matching pair. The
// other fields keep their defaults.
loader::Entity entityOf(loader::EntityType type, loader::EntityData data) {
  loader::Entity e;
  e.type = type;
  e.data = std::move(data);
  return e;
}

loader::Entity multiLeaderEntity(std::size_t lines) {
  loader::MultiLeaderData ml;
  ml.leaders.reserve(lines);
  for (std::size_t i = 0; i < lines; ++i) {
    // x wraps at 1000, so the coordinates stay small and the lines overlap however many are asked
    // for.
    const double x = static_cast<double>(i % 1000);
    // Every other line has a zero-length first leg.
    const double y = i % 2 == 0 ? 0 : 1;
    ml.leaders.push_back({{x, 0, 0}, {x, y, 0}});
  }
  return entityOf(loader::EntityType::MultiLeader, std::move(ml));
}

// `change` runs last and can override the geometry set before it. The default is an empty
// function, which tests as false and is skipped.
loader::Entity viewportEntity(double cx, double cy, double w, double h,
                              const std::function<void(loader::ViewportData&)>& change = {}) {
  loader::ViewportData v;
  v.center = {cx, cy, 0};
  v.width = w;
  v.height = h;
  if (change) change(v);
  return entityOf(loader::EntityType::Viewport, v);
}

// Hostile annotation records, made directly since a text file cannot spell a NaN: no
// crash, no hang, output bounded, and nothing that is not a number reaches a layout's
// bounds or a viewport's camera.
TEST(AnnotationBadInput, EndsBounded) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<loader::Entity> model;
    std::vector<loader::Entity> paper;
    // An upper limit over all layouts, since how much of a broken record is still drawn is left
    // open. The viewport count below it must match exactly.
    std::size_t maxSegments;
    std::size_t viewports;
  };
  loader::DimensionData nanDimension;
  nanDimension.text = "<>";
  nanDimension.measurement = kNan;
  nanDimension.textPosition = loader::Point3{kNan, 0, 0};
  // Only the last point is finite. Three points allow at most two segments, which is the limit the
  // case sets.
  nanDimension.defPoints = {{kNan, 0, 0}, {1, kNan, 0}, {2, 2, 0}};
  loader::DimensionData infDimension;
  // No text is set, so the measurement alone would be shown; an infinite one must not draw
  // anything.
  infDimension.measurement = kInf;
  infDimension.textPosition = loader::Point3{0, 0, 0};
  loader::MultiLeaderData badHeads;
  // One leader of length 5, which can carry a head, and one whose two points coincide. The case
  // uses this data twice, with a NaN and a negative size, so 2 x 2 lines give its limit of 4.
  badHeads.leaders = {{{0, 0, 0}, {5, 0, 0}}, {{1, 1, 0}, {1, 1, 0}}};
  badHeads.arrowSize = kNan;
  loader::MultiLeaderData negativeHead = badHeads;
  negativeHead.arrowSize = -4;
  const Case cases[] = {
      {"NaN definition points, text position and measurement",
       {entityOf(loader::EntityType::Dimension, nanDimension)},
       {},
       2,
       0},
      {"infinite measurement", {entityOf(loader::EntityType::Dimension, infDimension)}, {}, 0, 0},
      {"leaders of one point and of NaN points",
       {entityOf(loader::EntityType::Leader, loader::LeaderData{{{0, 0, 0}}, true}),
        entityOf(loader::EntityType::Leader,
                 loader::LeaderData{{{kNan, 0, 0}, {kNan, kNan, 0}}, true})},
       {},
       1,
       0},
      {"multileader heads of NaN and negative size, one leader of zero length",
       {entityOf(loader::EntityType::MultiLeader, badHeads),
        entityOf(loader::EntityType::MultiLeader, negativeHead)},
       {},
       4,
       0},
      {"viewports with zero, negative, NaN and infinite sizes or a NaN centre",
       {},
       {viewportEntity(0, 0, 0, 0), viewportEntity(0, 0, -5, -5), viewportEntity(0, 0, kNan, 5),
        viewportEntity(0, 0, 5, kInf), viewportEntity(kNan, 0, 5, 5)},
       0,
       0},
      {"viewports with bad view heights and twists",
       {},
       {viewportEntity(0, 0, 10, 10,
                       [](loader::ViewportData& v) {
                         // A bad view height or twist does not drop the viewport: all three in
                         // this case stay listed, each with a frame of 4 segments, which makes the
                         // limit 12. The checks below require the values replaced by usable ones.
                         v.viewHeight = -3;
                         v.twist = 1e300;
                       }),
        viewportEntity(0, 0, 10, 10, [](loader::ViewportData& v) { v.viewHeight = kNan; }),
        viewportEntity(0, 0, 10, 10,
                       [](loader::ViewportData& v) {
                         v.viewHeight = kInf;
                         v.twist = kNan;
                       })},
       12,
       3},
      {"a viewport looking at no point keeps its frame only",
       {},
       {viewportEntity(0, 0, 10, 10, [](loader::ViewportData& v) { v.viewTarget.x = kInf; })},
       4,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loader::Drawing d = loader::makeDrawing();
    *d.layouts[0].entities = c.model;
    // A new drawing already has its model layout at index 0; the sheet is added after it. Its
    // entities are filled before the move, as `paper` must not be used afterwards.
    loader::Layout paper;
    paper.name = "Layout1";
    *paper.entities = c.paper;
    d.layouts.push_back(std::move(paper));
    const Scene s = sceneOf(d);
    std::size_t total = 0;
    std::size_t viewports = 0;
    for (const SceneLayout& l : s.layouts) {
      total += segments(l);
      viewports += l.viewports.size();
      EXPECT_TRUE(finiteBounds(l));
      for (const SceneViewport& v : l.viewports) {
        // Each number of the view is checked, because one NaN or infinity among them would spoil
        // the whole camera.
        for (const double x :
             {v.cx, v.cy, v.width, v.height, v.viewX, v.viewY, v.viewHeight, v.twist}) {
          EXPECT_TRUE(std::isfinite(x));
        }
        EXPECT_GT(v.viewHeight, 0);
        EXPECT_LE(std::abs(v.twist), std::numbers::pi);
      }
    }
    EXPECT_LE(total, c.maxSegments);
    EXPECT_EQ(viewports, c.viewports);
  }

  // A million leader lines, half of them zero-length: one segment each, heads only on the
  // real ones.
  loader::Drawing d = loader::makeDrawing();
  // The odd half of the lines are 1 long and get a head each, so at most 500,000 triangles may
  // come out of a million lines.
  d.layouts[0].entities->push_back(multiLeaderEntity(1'000'000));
  const Scene s = sceneOf(d);
  EXPECT_LE(s.stats.segments, 1'000'000);
  EXPECT_LE(s.stats.triangles, 500'000);
  EXPECT_TRUE(finiteBounds(s.layouts[0]));
  // The same under a small work budget stops early with the budget's warning.
  const Scene cut = buildScene(d, SceneOptions{nullptr, 10'000}, 0);
  // Segments and triangles draw on the same budget, so it is their sum that must stay within
  // 10,000. Stopping gives one warning, not one for each line left out.
  EXPECT_LE(cut.stats.segments + cut.stats.triangles, 10'000);
  EXPECT_EQ(cut.warnings.size(), 1u);
}

}  // namespace
}  // namespace tavrin::scene
