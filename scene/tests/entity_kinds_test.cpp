// Entity kinds drawn from their DXF records: areas with drawn boundaries, construction
// lines and helices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/infinite_lines.h"
#include "scene/scene_builder.h"
#include "scene/tests/scene_test_support.h"

namespace tavrin::scene {
namespace {

Scene buildText(const std::string& entities) {
  return buildScene(test::readText(test::sectionsText("", "", "", entities)), SceneOptions{}, 0);
}

// The colour of a batch vertex as 0xRRGGBB, or -1 for the foreground.
std::int32_t colorAt(const std::vector<std::uint8_t>& colors, std::size_t vertex) {
  const std::size_t i = 4 * vertex;
  // A zero alpha byte stands for the foreground, so it is tested before the other bytes are
  // packed: {255, 0, 0, 255} gives 0xFF0000.
  if (colors[i + 3] == 0) return -1;
  return (colors[i] << 16) | (colors[i + 1] << 8) | colors[i + 2];
}

// Totals over the batches of one layout. The colour lists hold distinct values in the order first
// met, so comparing them with a list also checks that order.
struct Drawn {
  std::size_t segments = 0;
  std::size_t triangles = 0;
  double fillArea = 0;
  std::vector<std::int32_t> lineColors;
  std::vector<std::int32_t> fillColors;
};

Drawn drawnOf(const SceneLayout& l) {
  Drawn d;
  auto addColor = [](std::vector<std::int32_t>& to, std::int32_t c) {
    if (std::find(to.begin(), to.end(), c) == to.end()) to.push_back(c);
  };
  for (const Batch& b : l.batches) {
    // Thin lines hold two vertices per segment and a colour for each vertex, so the segment at i =
    // 8 starts at vertex 4. The bound is i + 3 < size because size - 3 would wrap around for an
    // empty array.
    for (std::size_t i = 0; i + 3 < b.lines.size(); i += 4) {
      ++d.segments;
      addColor(d.lineColors, colorAt(b.lineColors, i / 2));
    }
    for (std::size_t i = 0; i + 3 < b.wide.size(); i += 4) {
      ++d.segments;
      // Wide segments have one colour for the whole segment, hence i / 4 where the others use i /
      // 2.
      addColor(d.lineColors, colorAt(b.wideColors, i / 4));
    }
    for (std::size_t i = 0; i + 5 < b.fills.size(); i += 6) {
      const double ax = b.fills[i], ay = b.fills[i + 1];
      const double bx = b.fills[i + 2], by = b.fills[i + 3];
      const double cx = b.fills[i + 4], cy = b.fills[i + 5];
      // Half the cross product of two sides; the absolute value keeps triangles of opposite
      // winding from cancelling out. Overlapping triangles would count twice, so a fill that
      // covers a place again shows up as too large an area.
      d.fillArea += std::abs((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
      ++d.triangles;
      addColor(d.fillColors, colorAt(b.fillColors, i / 2));
    }
  }
  return d;
}

// A 10 × 10 square with a 4 × 4 hole, as an MPOLYGON in ACI 5 with `fill` after its loops.
std::string mpolygon(const std::string& fill) {
  std::string s =
      "0\nMPOLYGON\n8\nParcels\n62\n5\n100\nAcDbEntity\n100\nAcDbMPolygon\n70\n1\n"
      "10\n0\n20\n0\n30\n0\n2\nSOLID\n91\n2\n";
  // Writes one closed outline of four corners without bulges. The second outline lies inside the
  // first and is a hole, which leaves 100 - 16 = 84 to fill.
  auto loop = [&s](double x, double y, double size) {
    s += "92\n2\n72\n0\n73\n1\n93\n4\n";
    for (const auto& [dx, dy] :
         std::array<std::array<double, 2>, 4>{{{0, 0}, {size, 0}, {size, size}, {0, size}}}) {
      s += "10\n" + test::num(x + dx) + "\n20\n" + test::num(y + dy) + "\n";
    }
  };
  loop(0, 0, 10);
  loop(3, 3, 4);
  return s + fill;
}

TEST(EntityKinds, MPolygonDrawsItsBoundariesAndItsOwnFillInTheFillColour) {
  struct Case {
    const char* name;
    std::string fill;
    double fillArea;
    std::vector<std::int32_t> fillColors;
    bool patternLines;
  };
  const std::int32_t blue = 0x0000FF, red = 0xFF0000, green = 0x00FF00;
  // Code 63 gives the fill an ACI colour and 421 a true colour, which wins: 65280 is 0x00FF00.
  // With neither, the fill takes the entity's ACI 5. The pattern is one family of horizontal lines
  // a unit apart.
  const Case cases[] = {
      {"boundaries only", "71\n0\n", 0, {}, false},
      {"solid in its fill colour", "71\n1\n63\n1\n", 84, {red}, false},
      {"solid in the entity's colour", "71\n1\n", 84, {blue}, false},
      {"solid in a true colour", "71\n1\n63\n1\n421\n65280\n", 84, {green}, false},
      {"pattern in its fill colour",
       "71\n0\n75\n0\n76\n1\n52\n0\n41\n1\n77\n0\n78\n1\n53\n0\n43\n0\n44\n0\n45\n0\n46\n1\n"
       "79\n0\n63\n1\n",
       0,
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene s = buildText(mpolygon(c.fill));
    EXPECT_TRUE(s.unsupported.empty());
    EXPECT_TRUE(s.notDrawn.empty());
    ASSERT_EQ(s.layouts.size(), 1u);
    const Drawn d = drawnOf(s.layouts[0]);
    EXPECT_NEAR(d.fillArea, c.fillArea, 1e-6);
    EXPECT_EQ(d.fillColors, c.fillColors);
    // The eight boundary edges in the entity's colour, and the pattern's lines (one per
    // unit of height, each cut by the hole or not) in the fill's.
    if (c.patternLines) {
      // Heights 1 to 9 give nine lines, and the hole cuts those at 4, 5 and 6 in two. That makes
      // at least twelve pieces, whatever is decided for lines that run along an edge.
      EXPECT_GT(d.segments, 8u + 10u);
      EXPECT_EQ(d.lineColors, (std::vector<std::int32_t>{blue, red}));
    } else {
      EXPECT_EQ(d.segments, 8u);
      EXPECT_EQ(d.lineColors, std::vector<std::int32_t>{blue});
    }
    ASSERT_TRUE(s.layouts[0].bounds);
    EXPECT_EQ(s.layouts[0].bounds->maxX, 10);
  }
}

TEST(EntityKinds, HelixDrawsItsSplineInPlan) {
  // A quarter-turn-per-span helix of radius 1 seen from above: the circle's control
  // polygon, its helix data (which reuses the spline's codes) ignored.
  std::string helix = "0\nHELIX\n100\nAcDbEntity\n100\nAcDbSpline\n70\n0\n71\n2\n72\n6\n";
  // Three control points of degree 2 need 3 + 2 + 1 = 6 knots. Tripled at both ends, they make the
  // curve start at (1, 0) and end at (0, 1), which gives the bounds checked below.
  for (const double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) helix += "40\n" + test::num(k) + "\n";
  helix += "73\n3\n10\n1\n20\n0\n30\n0\n10\n1\n20\n1\n30\n0.5\n10\n0\n20\n1\n30\n1\n";
  // Codes 10, 20 and 40 mean something else here. Taken as another control point, (50, 50) would
  // push the bounds far past 1.
  helix +=
      "100\nAcDbHelix\n90\n29\n91\n63\n10\n50\n20\n50\n30\n0\n11\n1\n21\n0\n31\n0\n"
      "12\n0\n22\n0\n32\n1\n40\n80\n41\n0.25\n42\n4\n290\n1\n280\n1\n";
  const Scene s = buildText(helix);
  EXPECT_TRUE(s.unsupported.empty());
  ASSERT_TRUE(s.layouts[0].bounds);
  const Bounds b = *s.layouts[0].bounds;
  EXPECT_NEAR(b.minX, 0, 1e-6);
  EXPECT_NEAR(b.maxX, 1, 1e-6);
  EXPECT_NEAR(b.maxY, 1, 1e-6);
  // The bare control polygon has two segments, so more than four shows that the curve itself was
  // flattened.
  EXPECT_GT(drawnOf(s.layouts[0]).segments, 4u);
}

TEST(EntityKinds, EndlessLinesAreClippedToTheBoxAskedFor) {
  const Bounds box{-10, -5, 10, 5};
  struct Case {
    const char* name;
    double x, y, dx, dy;
    bool ray;
    std::optional<std::array<double, 4>> expected;
  };
  // Take a line as its point plus t times its direction. From (20, 0) heading right, the box spans
  // t from -30 to -10; a ray has no negative t, so nothing is left. For (0, 20) along (1, 1), x
  // allows -10 to 10 but y -25 to -15, which do not meet. The ends come out in the line's
  // direction, and the edge counts as inside: the downward line at x = 10 runs from y = 5 to -5.
  const Case cases[] = {
      {"across", 100, 0, 1, 0, false, std::array<double, 4>{-10, 0, 10, 0}},
      {"ray from inside", 0, 1, -1, 0, true, std::array<double, 4>{0, 1, -10, 1}},
      {"ray pointing away", 20, 0, 1, 0, true, std::nullopt},
      {"ray pointing back", 20, 0, -1, 0, true, std::array<double, 4>{10, 0, -10, 0}},
      {"vertical outside", 11, 0, 0, 1, false, std::nullopt},
      {"vertical on the edge", 10, 0, 0, -1, false, std::array<double, 4>{10, 5, 10, -5}},
      {"through a corner", 0, 0, 2, 1, false, std::array<double, 4>{-10, -5, 10, 5}},
      {"missing the box", 0, 20, 1, 1, false, std::nullopt},
      {"no direction", 0, 0, 0, 0, false, std::nullopt},
      {"not a number", std::nan(""), 0, 1, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = clipLine(c.x, c.y, c.dx, c.dy, c.ray, box);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*got)[i], (*c.expected)[i], 1e-9) << i;
  }
}

TEST(EntityKinds, XlinesAndRaysWidenNoExtentsAndKeepTheirPlaceForEachView) {
  // The block's ray starts at (1, 0) and runs along x. Inserted at (50, 0) and turned by 90
  // degrees, it starts at (50, 1) and runs along y. It lies on layer 0 and so takes the
  // insertion's layer, Axes.
  const std::string blocks =
      "0\nBLOCK\n2\nAXES\n10\n0\n20\n0\n30\n0\n"
      "0\nRAY\n8\n0\n10\n1\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n0\nENDBLK\n";
  const std::string entities =
      "0\nLINE\n8\nWalls\n10\n0\n20\n0\n30\n0\n11\n100\n21\n50\n31\n0\n"
      "0\nXLINE\n8\nAxes\n62\n1\n10\n20\n20\n30\n30\n0\n11\n3\n21\n4\n31\n0\n"
      "0\nINSERT\n8\nAxes\n2\nAXES\n10\n50\n20\n0\n30\n0\n50\n90\n";
  const Scene s =
      buildScene(test::readText(test::sectionsText("", "", blocks, entities)), SceneOptions{}, 0);
  EXPECT_TRUE(s.unsupported.empty());
  EXPECT_TRUE(s.notDrawn.empty());
  const SceneLayout& l = s.layouts[0];
  ASSERT_TRUE(l.bounds);
  // These are the extents of the finite line alone.
  EXPECT_EQ(*l.bounds, (Bounds{0, 0, 100, 50}));
  std::vector<InfiniteLine> lines;
  for (const Batch& b : l.batches) {
    // Taken by value because it is changed: batch coordinates are relative to the layout's origin,
    // and adding that back gives drawing coordinates.
    for (InfiniteLine line : b.infinite) {
      EXPECT_EQ(b.layers.back(), "Axes");
      line.x += l.originX;
      line.y += l.originY;
      lines.push_back(line);
    }
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].ray);
  EXPECT_NEAR(lines[0].x, 20, 1e-9);
  EXPECT_NEAR(lines[0].y, 30, 1e-9);
  // Directions come out at unit length: (3, 4) has length 5 and becomes (0.6, 0.8).
  EXPECT_NEAR(lines[0].dx, 0.6, 1e-12);
  EXPECT_NEAR(lines[0].dy, 0.8, 1e-12);
  EXPECT_EQ(lines[0].color, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  // The ray of the block, turned with its insertion.
  EXPECT_TRUE(lines[1].ray);
  EXPECT_NEAR(lines[1].x, 50, 1e-9);
  EXPECT_NEAR(lines[1].y, 1, 1e-9);
  EXPECT_NEAR(lines[1].dx, 0, 1e-12);
  EXPECT_NEAR(lines[1].dy, 1, 1e-12);
}

// An L-shaped multiline in ACI 5 through (0, 0), (10, 0), (10, 10) with elements at +0.5
// and -0.5; `firstElement` holds the parameters of the first element on the first segment.
std::string mline(const std::string& firstElement = "74\n2\n41\n0.5\n41\n0\n") {
  const double r = std::sqrt(0.5);
  std::string s =
      "0\nMLINE\n8\nWalls\n62\n5\n100\nAcDbEntity\n100\nAcDbMline\n2\nWALL\n340\n2A\n"
      "40\n1\n70\n1\n71\n1\n72\n3\n73\n2\n10\n0\n20\n0\n30\n0\n";
  struct V {
    double x, y, dx, dy, mx, my, scale;
  };
  // At the corner the elements are offset along the diagonal (-r, r), where 0.5 from the axis
  // means 0.5 / r, about 0.707. That puts them at (9.5, 0.5) and (10.5, -0.5); without the scale
  // the band would narrow there.
  const V vs[] = {{0, 0, 1, 0, 0, 1, 1}, {10, 0, 0, 1, -r, r, 1 / r}, {10, 10, 0, 1, -1, 0, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    const V& v = vs[i];
    s += "11\n" + test::num(v.x) + "\n21\n" + test::num(v.y) + "\n31\n0\n12\n" + test::num(v.dx) +
         "\n22\n" + test::num(v.dy) + "\n32\n0\n13\n" + test::num(v.mx) + "\n23\n" +
         test::num(v.my) + "\n33\n0\n";
    // Code 74 counts the parameters that follow: the offset, then the distances along the segment
    // where the element starts and breaks. `firstElement` replaces them at the first vertex alone,
    // so the other pieces stay whole.
    s += i == 0 ? firstElement : "74\n2\n41\n" + test::num(0.5 * v.scale) + "\n41\n0\n";
    s += "75\n0\n74\n2\n41\n" + test::num(-0.5 * v.scale) + "\n41\n0\n75\n0\n";
  }
  return s;
}

// Filled with ACI 3, square caps at both ends; the first element red, the second BYBLOCK.
const std::string kWallStyle =
    "0\nSECTION\n2\nOBJECTS\n0\nMLINESTYLE\n5\n2A\n100\nAcDbMlineStyle\n2\nWall\n70\n273\n3\n\n"
    "62\n3\n51\n90\n52\n90\n71\n2\n49\n0.5\n62\n1\n6\nBYLAYER\n49\n-0.5\n62\n0\n6\nBYBLOCK\n"
    "0\nENDSEC\n";

TEST(EntityKinds, MLineDrawsItsStylesElementsCapsAndFill) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t segments;
    double fillArea;
    std::vector<std::int32_t> lineColors;
  };
  // The style comes in the OBJECTS section, after the multiline that refers to it, so the
  // reference cannot be resolved while the entity is being read.
  const std::string entities = "0\nSECTION\n2\nENTITIES\n" + mline() + "0\nENDSEC\n";
  // Four parameters: offset 0.5, drawn from 0 to 3, then again from 6 to the segment's end.
  const std::string cut =
      "0\nSECTION\n2\nENTITIES\n" + mline("74\n4\n41\n0.5\n41\n0\n41\n3\n41\n6\n") + "0\nENDSEC\n";
  // The band is 1 wide, and the sides of each leg measure 9.5 and 10.5, so a leg covers 10 and
  // both cover 20; a cut element does not change that. The BYBLOCK element takes the multiline's
  // ACI 5.
  const Case cases[] = {
      // Two elements of two segments each and the two caps; the fill spans the band. The
      // style's name differs from the multiline's in letter case only.
      {"with its style", entities + kWallStyle + "0\nEOF\n", 6, 20, {0xFF0000, 0x0000FF}},
      // Its own offsets in its own colour, without caps or fill.
      {"without its style", entities + "0\nEOF\n", 4, 0, {0x0000FF}},
      // The cut first element: two pieces on its first segment, then its second segment.
      {"a cut element", cut + kWallStyle + "0\nEOF\n", 7, 20, {0xFF0000, 0x0000FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene s = buildScene(test::readText(c.text), SceneOptions{}, 0);
    EXPECT_TRUE(s.unsupported.empty());
    EXPECT_TRUE(s.warnings.empty());
    const Drawn d = drawnOf(s.layouts[0]);
    EXPECT_EQ(d.segments, c.segments);
    EXPECT_NEAR(d.fillArea, c.fillArea, 1e-6);
    EXPECT_EQ(d.lineColors, c.lineColors);
    if (c.fillArea > 0) {
      EXPECT_EQ(d.fillColors, std::vector<std::int32_t>{0x00FF00});
    }
    ASSERT_TRUE(s.layouts[0].bounds);
    // The outer corner (10.5, -0.5) sets both values, with or without the style, because the
    // offsets come from the multiline's own parameters.
    EXPECT_NEAR(s.layouts[0].bounds->minY, -0.5, 1e-9);
    EXPECT_NEAR(s.layouts[0].bounds->maxX, 10.5, 1e-9);
  }
}

TEST(EntityKinds, UnderlaysAndOleObjectsShowTheirFramesAndFileAndStayCounted) {
  // The underlay's corner (100, 50) becomes (200, 100) by the scale, (-100, 200) by the turn and
  // (400, 200) by the insertion at (500, 0). Its reference 1f0 and the definition's handle 1F0
  // differ in letter case and must still match.
  const std::string text =
      "0\nSECTION\n2\nENTITIES\n"
      // Clipped to 0..100 × 0..50 of its own units, scaled by 2 and turned by 90 degrees.
      "0\nPDFUNDERLAY\n8\nRef\n100\nAcDbEntity\n100\nAcDbUnderlayReference\n340\n1f0\n"
      "10\n500\n20\n0\n30\n0\n41\n2\n42\n2\n43\n2\n50\n90\n280\n2\n11\n0\n21\n0\n11\n100\n21\n50\n"
      "0\nOLE2FRAME\n8\nRef\n100\nAcDbOle2Frame\n70\n2\n10\n0\n20\n30\n30\n0\n11\n40\n21\n0\n31\n0"
      "\n"
      "71\n2\n0\nENDSEC\n"
      "0\nSECTION\n2\nOBJECTS\n0\nPDFDEFINITION\n5\n1F0\n100\nAcDbUnderlayDefinition\n"
      "1\nC:\\plans\\site.pdf\n2\n1\n0\nENDSEC\n0\nEOF\n";
  const Scene s = buildScene(test::readText(text), SceneOptions{}, 0);
  const std::vector<std::pair<std::string, std::int64_t>> counted = {{"PDFUNDERLAY", 1},
                                                                     {"OLE2FRAME", 1}};
  EXPECT_EQ(s.unsupported, counted);
  ASSERT_TRUE(s.layouts[0].bounds);
  // The underlay's frame runs from (400, 0) to (500, 200); the OLE object's from (0, 0)
  // to (40, 30).
  EXPECT_NEAR(s.layouts[0].bounds->minX, 0, 1e-9);
  EXPECT_NEAR(s.layouts[0].bounds->maxX, 500, 1e-9);
  EXPECT_NEAR(s.layouts[0].bounds->maxY, 200, 1e-9);
  // The one text is the underlay's file path; the OLE object adds a frame but no text.
  ASSERT_EQ(s.texts.size(), 1u);
  EXPECT_EQ(s.texts[0].text, "C:\\plans\\site.pdf");
  EXPECT_EQ(s.texts[0].layer, "Ref");
  // Inside the frame.
  for (std::size_t i = 0; i < 8; i += 2) {
    EXPECT_GE(s.texts[0].quad[i], 400 - 1e-9);
    EXPECT_LE(s.texts[0].quad[i + 1], 200 + 1e-9);
  }
}

TEST(EntityKinds, WipeoutFramesFollowTheDrawingsWipeoutVariables) {
  struct Case {
    const char* name;
    std::string objects;
    std::size_t segments;
  };
  const Case cases[] = {
      {"frames on", "0\nWIPEOUTVARIABLES\n100\nAcDbWipeoutVariables\n70\n1\n", 4},
      {"frames off", "0\nWIPEOUTVARIABLES\n100\nAcDbWipeoutVariables\n70\n0\n", 0},
      {"no variables", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The image is one pixel, 4 wide and 2 high, and the clip from -0.5 to 0.5 covers all of it,
    // so a frame is a 4 × 2 rectangle of four segments.
    const std::string text =
        "0\nSECTION\n2\nENTITIES\n0\nWIPEOUT\n8\nMask\n100\nAcDbEntity\n100\n"
        "AcDbWipeout\n10\n0\n20\n0\n30\n0\n11\n4\n21\n0\n31\n0\n12\n0\n22\n2\n32\n0\n"
        "13\n1\n23\n1\n70\n7\n280\n1\n71\n1\n91\n2\n14\n-0.5\n24\n-0.5\n14\n0.5\n24\n0.5\n"
        "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n" +
        c.objects + "0\nENDSEC\n0\nEOF\n";
    const Scene s = buildScene(test::readText(text), SceneOptions{}, 0);
    const std::vector<std::pair<std::string, std::int64_t>> counted = {{"WIPEOUT", 1}};
    // A wipeout is counted as unsupported whether or not its frame is drawn.
    EXPECT_EQ(s.unsupported, counted);
    ASSERT_FALSE(s.layouts.empty());
    EXPECT_EQ(drawnOf(s.layouts[0]).segments, c.segments);
  }
}

TEST(EntityKinds, ToleranceDrawsABoxPerCellAndIndexesItsTexts) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t boxes;
    std::vector<std::string> texts;
  };
  // %%v separates cells and ^J separates rows. The last string splits into four cells of which one
  // has text; as the frame must still start at x = 10, the empty cells take up no width either.
  const Case cases[] = {
      // Position (a path), diameter (a glyph), the value, maximum material (a circled M,
      // not indexed), then two datums.
      {"one row", "{\\Fgdt;j}%%v{\\Fgdt;n}0.5{\\Fgdt;m}%%vA%%vB", 4, {"⌀", "0.5", "A", "B"}},
      {"two rows", "{\\Fgdt;u}%%v0.1^J{\\Fgdt;c}%%v0.05", 4, {"0.1", "0.05"}},
      {"empty cells are no boxes", "%%v%%v0.2%%v", 1, {"0.2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string entities =
        "0\nTOLERANCE\n8\nGdt\n100\nAcDbEntity\n100\nAcDbFcf\n3\nSTANDARD\n"
        "10\n10\n20\n20\n30\n0\n1\n" +
        c.text + "\n11\n1\n21\n0\n31\n0\n";
    const loader::Drawing d = test::readText(test::sectionsText("", "", "", entities));
    SceneOptions options;
    options.font = test::realFont();
    const Scene s = buildScene(d, options, 0);
    EXPECT_TRUE(s.unsupported.empty());
    std::vector<std::string> texts;
    for (const TextEntry& t : s.texts) texts.push_back(t.text);
    EXPECT_EQ(texts, c.texts);
    // Each box is four segments of its own; the frame starts at the insertion point and
    // its first row is centred on it (2.5 high texts in boxes 5 high).
    ASSERT_TRUE(s.layouts[0].bounds);
    EXPECT_NEAR(s.layouts[0].bounds->minX, 10, 1e-9);
    EXPECT_NEAR(s.layouts[0].bounds->maxY, 22.5, 1e-9);
    // Without a font the texts and bounds have been checked and the segment count is left out.
    // With one, the count is a lower bound, since symbols drawn as paths can add segments to those
    // of the boxes.
    if (!options.font) continue;
    EXPECT_GE(drawnOf(s.layouts[0]).segments, 4 * c.boxes);
  }
}

}  // namespace
}  // namespace tavrin::scene
