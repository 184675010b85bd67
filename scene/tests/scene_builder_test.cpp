#include "scene/scene_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "loader/cancellation.h"
#include "loader/dxf_reader.h"
#include "scene/tests/scene_test_support.h"

namespace tavrin::scene {
namespace {

// A drawing from DXF sections written inline: `blocks` and `entities` are raw tag text.
loader::Drawing drawingOf(const std::string& entities, const std::string& blocks = "",
                          const std::string& tables = "", const std::string& header = "") {
  return test::readText(test::sectionsText(header, tables, blocks, entities));
}

Scene sceneOf(const loader::Drawing& d) {
  return buildScene(d, SceneOptions{}, 0);
}

std::string line(double x1, double y1, double x2, double y2, const std::string& extra = "",
                 const std::string& layer = "0") {
  const auto n = test::num;
  return "0\nLINE\n8\n" + layer + "\n" + extra + "10\n" + n(x1) + "\n20\n" + n(y1) + "\n11\n" +
         n(x2) + "\n21\n" + n(y2) + "\n";
}

std::string block(const std::string& name, const std::string& body, double bx = 0, double by = 0) {
  return "0\nBLOCK\n2\n" + name + "\n70\n0\n10\n" + std::to_string(bx) + "\n20\n" +
         std::to_string(by) + "\n" + body + "0\nENDBLK\n";
}

std::string insert(const std::string& name, const std::string& extra,
                   const std::string& layer = "0") {
  return "0\nINSERT\n8\n" + layer + "\n2\n" + name + "\n" + extra;
}

std::string layerTable(const std::string& entries) {
  return "0\nTABLE\n2\nLAYER\n" + entries + "0\nENDTAB\n";
}

std::string layerEntry(const std::string& name, const std::string& extra) {
  return "0\nLAYER\n2\n" + name + "\n70\n0\n" + extra;
}

// Absolute segment end points of all thin and wide lines of a layout.
std::vector<double> absoluteSegments(const SceneLayout& l) {
  std::vector<double> out;
  for (const Batch& b : l.batches) {
    for (std::size_t i = 0; i < b.lines.size(); i += 2) {
      out.push_back(b.lines[i] + l.originX);
      out.push_back(b.lines[i + 1] + l.originY);
    }
    for (std::size_t i = 0; i < b.wide.size(); i += 2) {
      out.push_back(b.wide[i] + l.originX);
      out.push_back(b.wide[i + 1] + l.originY);
    }
  }
  return out;
}

void expectPoints(const std::vector<double>& got, const std::vector<double>& expected,
                  double tol = 1e-6) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tol) << "at " << i;
}

// A sheet's unit decides how big a lineweight is on it: the plot settings' paper units
// first (0 inches, 1 millimetres), else the drawing's insertion units.
TEST(SceneBuilder, SheetsKnowTheirUnitInMillimetres) {
  struct Case {
    const char* name;
    const char* plotUnits;  // the code 72 line, or nothing
    int insUnits;
    double mmPerUnit;
  };
  const Case cases[] = {
      {"inch paper in a millimetre drawing", "72\n0\n", 4, 25.4},
      {"millimetre paper in an inch drawing", "72\n1\n", 1, 1},
      {"pixels fall back to the drawing's inches", "72\n2\n", 1, 25.4},
      {"no plot settings, inch drawing", "", 1, 25.4},
      {"no plot settings, centimetres", "", 5, 10},
      {"no plot settings, unitless", "", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string objects =
        std::string("0\nSECTION\n2\nOBJECTS\n0\nLAYOUT\n100\nAcDbPlotSettings\n") + c.plotUnits +
        "100\nAcDbLayout\n1\nSheet\n71\n1\n10\n0\n20\n0\n11\n11\n21\n8.5\n0\nENDSEC\n";
    std::string text = test::sectionsText("9\n$INSUNITS\n70\n" + std::to_string(c.insUnits) + "\n",
                                          "", "", line(0, 0, 1, 1, "67\n1\n"));
    text.insert(text.rfind("0\nEOF"), objects);
    const Scene s = sceneOf(test::readText(text));
    ASSERT_EQ(s.layouts.size(), 2u);
    EXPECT_EQ(s.layouts[0].mmPerUnit, 1);
    EXPECT_EQ(s.layouts[1].name, "Sheet");
    EXPECT_DOUBLE_EQ(s.layouts[1].mmPerUnit, c.mmPerUnit);
  }
}

// Thin lines keep their weight for exports: a run where it changes, none where it stays.
TEST(SceneBuilder, ThinLinesKeepTheirLineweightsAsRuns) {
  const std::string entities = line(0, 0, 1, 0, "370\n13\n") + line(0, 1, 1, 1, "370\n13\n") +
                               line(0, 2, 1, 2) + line(0, 3, 1, 3, "370\n0\n") +
                               line(0, 4, 1, 4, "370\n50\n") + line(0, 5, 1, 5, "370\n13\n");
  const Scene s = sceneOf(drawingOf(entities));
  ASSERT_EQ(s.layouts[0].batches.size(), 1u);
  const Batch& b = s.layouts[0].batches[0];
  EXPECT_EQ(b.lines.size(), 5u * 4);
  EXPECT_EQ(b.wideWidths.size(), 1u);
  const std::vector<LineWeightRun> expected = {{0, 13}, {2, 25}, {3, 0}, {4, 13}};
  EXPECT_EQ(b.lineWeights, expected);
  // Only the default weight: no runs at all.
  EXPECT_TRUE(sceneOf(drawingOf(line(0, 0, 1, 0))).layouts[0].batches[0].lineWeights.empty());
}

TEST(SceneBuilder, InsertTransformsPlaceBlockGeometry) {
  struct Case {
    const char* name;
    std::string insertTags;
    std::vector<double> expected;  // the block's line (0,0)-(1,0) with base (0,0)
  };
  const Case cases[] = {
      {"translate and scale", "10\n10\n20\n5\n41\n2\n42\n3\n", {10, 5, 12, 5}},
      {"rotate 90", "10\n0\n20\n0\n50\n90\n", {0, 0, 0, 1}},
      {"negative x scale mirrors", "10\n0\n20\n0\n41\n-1\n", {0, 0, -1, 0}},
      {"zero scale is one", "10\n0\n20\n0\n41\n0\n", {0, 0, 1, 0}},
      {"extrusion (0,0,-1) mirrors x", "10\n4\n20\n0\n210\n0\n220\n0\n230\n-1\n", {-4, 0, -5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = drawingOf(insert("B", c.insertTags), block("B", line(0, 0, 1, 0)));
    const Scene s = sceneOf(d);
    expectPoints(absoluteSegments(s.layouts[0]), c.expected);
  }
}

TEST(SceneBuilder, BlockBasePointAndArrays) {
  // Base (1, 1): the block's point (1, 1) lands on the insertion point.
  auto d = drawingOf(insert("B", "10\n5\n20\n5\n"), block("B", line(1, 1, 2, 1), 1, 1));
  expectPoints(absoluteSegments(sceneOf(d).layouts[0]), {5, 5, 6, 5});

  // Array offsets rotate with the insertion but are not scaled.
  d = drawingOf(insert("B", "10\n0\n20\n0\n41\n2\n42\n2\n50\n90\n70\n2\n44\n10\n"),
                block("B", line(0, 0, 1, 0)));
  expectPoints(absoluteSegments(sceneOf(d).layouts[0]), {0, 0, 0, 2, 0, 10, 0, 12});

  // 200 rows × 100 columns: only the first 10000 instances, i.e. 100 rows.
  d = drawingOf(insert("B", "70\n100\n71\n200\n44\n1\n45\n1\n"), block("B", line(0, 0, 0.5, 0)));
  const Scene s = sceneOf(d);
  EXPECT_EQ(s.stats.segments, 10000);
  EXPECT_NEAR(s.layouts[0].bounds->maxY, 99, 1e-9);
}

TEST(SceneBuilder, StylesResolveThroughInsertions) {
  const std::string tables =
      layerTable(layerEntry("Walls", "62\n1\n370\n50\n") + layerEntry("Doors", "62\n3\n") +
                 layerEntry("TC", "62\n5\n420\n1193046\n") + layerEntry("Thin", "370\n-3\n"));
  const std::string blocks =
      block("B", line(0, 0, 1, 0, "62\n0\n") + line(0, 0, 1, 0, "", "Doors") +
                     line(0, 0, 1, 0, "370\n-2\n6\nBYBLOCK\n"));
  const auto d =
      drawingOf(insert("B", "10\n0\n20\n0\n", "Walls") + line(0, 0, 1, 0, "62\n0\n") +
                    line(0, 0, 1, 0, "", "TC") + line(0, 0, 1, 0, "420\n16777215\n") +
                    line(0, 0, 1, 0, "420\n16777214\n") + line(0, 0, 1, 0, "62\n7\n") +
                    line(0, 0, 1, 0, "62\n-3\n", "Doors") + line(0, 0, 1, 0, "370\n30\n") +
                    line(0, 0, 1, 0, "", "Thin") + line(0, 0, 1, 0, "", "Missing"),
                blocks, tables);
  const Scene s = sceneOf(d);
  const SceneLayout& l = s.layouts[0];
  auto find = [&](const std::string& key) -> const Batch* {
    for (const Batch& b : l.batches) {
      if (b.key == key) return &b;
    }
    return nullptr;
  };
  // Layer "0" inside the block takes the insertion's layer; other layers chain under it.
  const Batch* walls = find("Walls");
  const Batch* wallsDoors = find(std::string("Walls\x01") + "Doors");
  ASSERT_NE(walls, nullptr);
  ASSERT_NE(wallsDoors, nullptr);
  EXPECT_EQ(wallsDoors->layers, (std::vector<std::string>{"Walls", "Doors"}));
  // Walls has lineweight 50: block geometry on it is wide and red (ByBlock colour → the
  // insertion's ByLayer red, ByBlock lineweight → 50).
  ASSERT_EQ(walls->wide.size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(walls->wideColors.begin(), walls->wideColors.begin() + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_FLOAT_EQ(walls->wideWidths[0], 0.5f);
  // Doors in the block: green thin line.
  ASSERT_EQ(wallsDoors->lineColors.size(), 8u);
  EXPECT_EQ(wallsDoors->lineColors[1], 255);

  const Batch* zero = find("0");
  ASSERT_NE(zero, nullptr);
  // Top level, in order: ByBlock → foreground; true white → foreground; 0xFFFFFE kept;
  // ACI 7 → foreground; then lineweight 30 → wide.
  ASSERT_EQ(zero->lineColors.size(), 4u * 8u);
  const std::vector<std::uint8_t> fg{0, 0, 0, 0};
  auto color = [&](std::size_t segment) {
    return std::vector<std::uint8_t>(zero->lineColors.begin() + static_cast<long>(segment * 8),
                                     zero->lineColors.begin() + static_cast<long>(segment * 8 + 4));
  };
  EXPECT_EQ(color(0), fg);
  EXPECT_EQ(color(1), fg);
  EXPECT_EQ(color(2), (std::vector<std::uint8_t>{255, 255, 254, 255}));
  EXPECT_EQ(color(3), fg);
  ASSERT_EQ(zero->wideWidths.size(), 1u);
  EXPECT_FLOAT_EQ(zero->wideWidths[0], 0.3f);
  // ByLayer on a true-colour layer; a negative ACI is ByLayer too; default lineweight thin.
  EXPECT_EQ(
      std::vector<std::uint8_t>(find("TC")->lineColors.begin(), find("TC")->lineColors.begin() + 4),
      (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(find("Doors")->lineColors[1], 255);
  EXPECT_EQ(find("Thin")->lines.size(), 4u);
  EXPECT_EQ(find("Missing")->lineColors[3], 0);  // a layer not in the table: foreground
}

TEST(SceneBuilder, NestingLimitsAndMissingBlocks) {
  // A block inserting itself draws once; the inner insertion draws nothing.
  auto d =
      drawingOf(insert("SELF", ""), block("SELF", line(0, 0, 1, 0) + insert("SELF", "10\n5\n")));
  EXPECT_EQ(sceneOf(d).stats.segments, 1);

  // A chain of 40 nested blocks is drawn down to the 32nd level.
  std::string blocks;
  for (int i = 0; i < 40; ++i) {
    blocks += block("N" + std::to_string(i),
                    line(0, 0, 1, 0) + (i + 1 < 40 ? insert("N" + std::to_string(i + 1), "") : ""));
  }
  d = drawingOf(insert("N0", ""), blocks);
  EXPECT_EQ(sceneOf(d).stats.segments, 32);

  // Five insertions of a missing block spelled two ways: one warning, first spelling.
  d = drawingOf(insert("door", "") + insert("DOOR", "") + insert("door", "") + insert("Door", "") +
                insert("DOOR", "66\n1\n") + "0\nATTRIB\n8\nA\n1\nx\n2\nT\n0\nSEQEND\n");
  const Scene s = sceneOf(d);
  EXPECT_EQ(s.warnings, (std::vector<std::string>{"Chybí definice bloku „door“."}));
  // The missing block's attribute is still counted on its own layer.
  const auto it = std::find_if(s.layers.begin(), s.layers.end(),
                               [](const LayerInfo& l) { return l.name == "A"; });
  ASSERT_NE(it, s.layers.end());
  EXPECT_EQ(it->entityCount, 1);

  // An external reference is reported once as unavailable.
  d = drawingOf(insert("X", "") + insert("x", ""), "0\nBLOCK\n2\nX\n70\n4\n0\nENDBLK\n");
  EXPECT_EQ(sceneOf(d).warnings,
            (std::vector<std::string>{"Externí reference „X“ není k dispozici."}));
}

TEST(SceneBuilder, CountsAndBlockIndexEntries) {
  const auto d = drawingOf(insert("B", "10\n0\n20\n0\n70\n3\n44\n10\n", "L1") +
                               line(0, 0, 1, 1, "", "L2") + line(0, 0, 1, 1, "60\n1\n", "L2"),
                           block("B", line(0, 0, 1, 0) + line(0, 0, 0, 1, "", "Inner")),
                           layerTable(layerEntry("Unused", "")));
  const Scene s = sceneOf(d);
  // Three instances × two lines, plus one visible top-level line; the insert itself and
  // the invisible line are not counted.
  EXPECT_EQ(s.stats.entities, 7);
  EXPECT_EQ(s.layouts[0].entityCount, 3);
  std::map<std::string, std::int64_t> counts;
  for (const auto& l : s.layers) counts[l.name] = l.entityCount;
  EXPECT_EQ(counts["L1"], 3);
  EXPECT_EQ(counts["Inner"], 3);
  EXPECT_EQ(counts["L2"], 1);
  EXPECT_EQ(counts["Unused"], 0);
  ASSERT_EQ(s.texts.size(), 3u);
  EXPECT_EQ(s.texts[1].kind, "BLOCK");
  EXPECT_EQ(s.texts[1].text, "B");
  EXPECT_EQ(s.texts[1].layer, "L1");
  EXPECT_EQ(s.texts[1].quad, (std::array<double, 8>{10, 0, 11, 0, 11, 1, 10, 1}));
}

std::string polyline(const std::string& layer, const std::vector<std::pair<double, double>>& points,
                     bool closed) {
  std::string t = "0\nPOLYLINE\n8\n" + layer + "\n66\n1\n10\n0.0\n20\n0.0\n30\n0.0\n";
  if (closed) t += "70\n1\n";
  for (const auto& [x, y] : points) {
    t += "0\nVERTEX\n8\n" + layer + "\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) +
         "\n30\n0.0\n";
  }
  return t + "0\nSEQEND\n8\n" + layer + "\n";
}

// Three open polylines, a closed rectangle on L and one around it on D: the viewer once
// lost the inner rectangle's top edge. Every segment the builder emits is exact.
TEST(SceneBuilder, EverySegmentOfNestedRectanglesIsEmittedExactly) {
  const std::string e = polyline("L", {{170, 30}, {170, 50}}, false) +
                        polyline("L", {{115, 30}, {115, 50}}, false) +
                        polyline("L", {{55, 30}, {55, 50}}, false) +
                        polyline("L", {{5, 5}, {135, 5}, {135, 75}, {5, 75}}, true) +
                        polyline("D", {{0, 0}, {140, 0}, {140, 80}, {0, 80}}, true);
  const Scene s = sceneOf(drawingOf(e));
  ASSERT_EQ(s.layouts.size(), 1u);
  const SceneLayout& l = s.layouts[0];
  EXPECT_EQ(l.bounds, (Bounds{0, 0, 170, 80}));
  EXPECT_EQ(s.stats.segments, 11);
  ASSERT_EQ(l.batches.size(), 2u);
  const std::vector<std::vector<double>> expected = {
      {170, 30, 170, 50, 115, 30, 115, 50, 55,  30, 55, 50,  //
       5,   5,  135, 5,  135, 5,  135, 75, 135, 75, 5,  75, 5, 75, 5, 5},
      {0, 0, 140, 0, 140, 0, 140, 80, 140, 80, 0, 80, 0, 80, 0, 0},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(l.batches[i].key);
    const Batch& b = l.batches[i];
    ASSERT_EQ(b.lines.size(), expected[i].size());
    ASSERT_EQ(b.lineColors.size(), 2 * b.lines.size());
    for (std::size_t k = 0; k < b.lines.size(); ++k) {
      const double origin = k % 2 == 0 ? l.originX : l.originY;
      EXPECT_EQ(static_cast<double>(b.lines[k]) + origin, expected[i][k]) << "at " << k;
    }
  }
}

TEST(SceneBuilder, LayoutBoundsOriginAndPrecisionFarFromOrigin) {
  const auto d = drawingOf(line(5'000'000.0, 1e7, 5'000'000.001, 1e7 + 0.002));
  const Scene s = sceneOf(d);
  const SceneLayout& l = s.layouts[0];
  EXPECT_NEAR(l.originX, 5'000'000.0005, 1e-6);
  ASSERT_EQ(l.batches.size(), 1u);
  const auto& v = l.batches[0].lines;
  // Stored relative to the origin: small numbers that keep sub-millimetre detail.
  EXPECT_LT(std::abs(v[0]), 0.01f);
  EXPECT_NEAR(static_cast<double>(v[2] - v[0]), 0.001, 1e-6);
  EXPECT_NEAR(static_cast<double>(v[3] - v[1]), 0.002, 1e-6);

  const Scene empty = sceneOf(drawingOf(""));
  EXPECT_FALSE(empty.layouts[0].bounds.has_value());
  EXPECT_EQ(empty.layouts[0].originX, 0);
  EXPECT_TRUE(empty.layouts[0].batches.empty());
}

TEST(SceneBuilder, BlockGeometryFarFromItsInsertionKeepsPrecision) {
  // The top-level entities suggest an origin near (0, 0), but everything drawn lies at
  // 5e6: the layout is walked again around the real centre, counted once.
  const auto d =
      drawingOf(insert("FAR", "10\n0\n20\n0\n"),
                block("FAR", line(5'000'000.0, 5'000'000.0, 5'000'000.001, 5'000'000.002)));
  const Scene s = sceneOf(d);
  const SceneLayout& l = s.layouts[0];
  EXPECT_NEAR(l.originX, 5'000'000.0005, 1e-6);
  ASSERT_EQ(l.batches.size(), 1u);
  const auto& v = l.batches[0].lines;
  EXPECT_NEAR(static_cast<double>(v[2] - v[0]), 0.001, 1e-6);
  EXPECT_NEAR(static_cast<double>(v[3] - v[1]), 0.002, 1e-6);
  EXPECT_EQ(s.stats.entities, 1);
  EXPECT_EQ(s.stats.segments, 1);
  EXPECT_EQ(s.texts.size(), 1u);
}

TEST(SceneBuilder, CurvesAndPointsReachTheBatches) {
  // CIRCLE radius 1000 in a layout of size ~2000 → tolerance 0.2; check closure and
  // that the OCS mirror moves the centre.
  auto d = drawingOf("0\nCIRCLE\n8\n0\n10\n5\n20\n0\n40\n1\n210\n0\n220\n0\n230\n-1\n");
  Scene s = sceneOf(d);
  const auto pts = absoluteSegments(s.layouts[0]);
  ASSERT_FALSE(pts.empty());
  double cx = 0;
  for (std::size_t i = 0; i < pts.size(); i += 2) cx += pts[i];
  EXPECT_NEAR(cx / static_cast<double>(pts.size() / 2), -5, 0.05);

  // pdmode 34: a plus and a circle; pdmode 1 draws nothing; default a 0.5 mm dot.
  for (const auto& [mode, expectSegments, expectDots] :
       std::vector<std::tuple<int, bool, std::size_t>>{
           {34, true, 0}, {1, false, 0}, {0, false, 1}}) {
    SCOPED_TRACE(mode);
    d = drawingOf("0\nPOINT\n8\n0\n10\n1\n20\n1\n", "", "",
                  "9\n$PDMODE\n70\n" + std::to_string(mode) + "\n9\n$PDSIZE\n40\n2\n");
    s = sceneOf(d);
    EXPECT_EQ(s.stats.segments > 0, expectSegments);
    std::size_t dots = 0;
    for (const Batch& b : s.layouts[0].batches) dots += b.wideWidths.size();
    EXPECT_EQ(dots, expectDots);
  }
}

TEST(SceneBuilder, WarningsAreDeduplicatedAndPendingTypesCounted) {
  auto d = drawingOf(insert("Q", "") + "0\nDIMENSION\n8\n0\n0\nHATCH\n8\n0\n");
  d.warnings.push_back("Chybí definice bloku „Q“.");
  const Scene s = sceneOf(d);
  EXPECT_EQ(s.warnings, (std::vector<std::string>{"Chybí definice bloku „Q“."}));
  EXPECT_TRUE(s.notDrawn.empty()) << "every type the reader keeps is drawn";
}

// A block of `n` copies of `entity`.
std::string repeatedBlock(const std::string& name, const std::string& entity, int n) {
  std::string body;
  for (int i = 0; i < n; ++i) body += entity;
  return block(name, body);
}

TEST(SceneBuilder, WorkBudgetBoundsEveryKindOfWork) {
  constexpr std::int64_t kBudget = 5000;
  const std::string kWarning = "Výkres je příliš rozsáhlý – část výkresu nebyla vykreslena.";
  const std::string oneLine = block("L", line(0, 0, 1, 0));
  const std::string point = "0\nPOINT\n8\n0\n10\n1\n20\n1\n";
  std::string manyLines;
  for (int i = 0; i < 6000; ++i) manyLines += line(i, 0, i, 1);
  std::string manyInserts;
  for (int i = 0; i < 1000; ++i) manyInserts += insert("L", "10\n" + std::to_string(i) + "\n");
  // Vertices that swing between two points with a bulge of 1 (half circles) flatten into
  // dozens of points each: the boundary and the polyline are many times the budget.
  std::string bulges;
  for (int i = 0; i < 2000; ++i)
    bulges += "10\n" + std::to_string(i % 2 * 1000) + "\n20\n0\n42\n1\n";
  const std::string bulgedHatch =
      "0\nHATCH\n8\n0\n100\nAcDbHatch\n2\nSOLID\n70\n1\n91\n1\n92\n2\n72\n1\n73\n1\n93\n2000\n" +
      bulges + "97\n0\n";
  const std::string bulgedPolyline = "0\nLWPOLYLINE\n8\n0\n90\n2000\n70\n0\n" + bulges;
  struct Case {
    const char* name;
    std::string entities;
    std::string blocks;
    bool draws = true;
  };
  const Case cases[] = {
      {"top-level lines", manyLines, ""},
      // Flattened before anything was charged, these took gigabytes at a million vertices.
      {"bulged hatch boundary", bulgedHatch, ""},
      {"bulged polyline", bulgedPolyline, ""},
      {"dots only", insert("D", "70\n100\n71\n100\n"), repeatedBlock("D", point, 10)},
      // Instances of an empty block emit nothing, but entering them is work.
      {"empty block array", insert("E", "70\n100\n71\n100\n"), block("E", ""), false},
      // Each instance of a named block adds a "BLOCK" index entry.
      {"index entries", manyInserts, oneLine},
      {"nested arrays", insert("A2", "70\n100\n71\n100\n"),
       oneLine + block("A1", insert("L", "70\n100\n71\n100\n")) +
           block("A2", insert("A1", "70\n100\n71\n100\n"))},
      // Only the rows holding the first instances are visited, however many are declared.
      {"2^31 rows nested", insert("R", "71\n2147483647\n"),
       oneLine + block("R", insert("L", "71\n2147483647\n45\n1\n"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = drawingOf(c.entities, c.blocks);
    SceneOptions options;
    options.workBudget = kBudget;
    const Scene s = buildScene(d, options, 0);
    EXPECT_EQ(std::count(s.warnings.begin(), s.warnings.end(), kWarning), 1);
    std::int64_t items = 0;
    for (const Batch& b : s.layouts[0].batches) {
      items +=
          static_cast<std::int64_t>(b.lines.size() / 4 + b.wideWidths.size() + b.fills.size() / 6);
    }
    EXPECT_LE(items, kBudget);
    EXPECT_LE(static_cast<std::int64_t>(s.texts.size()) * kIndexEntryCost, kBudget);
    EXPECT_LE(s.stats.entities, kBudget);
    // What fits is drawn: the budget cuts, it does not discard.
    if (c.draws) {
      EXPECT_GT(items + static_cast<std::int64_t>(s.texts.size()), 0);
    }
  }

  // A drawing within the budget is drawn whole and without the warning.
  const auto d = drawingOf(insert("L", "70\n10\n71\n10\n"), oneLine);
  SceneOptions options;
  options.workBudget = kBudget;
  const Scene s = buildScene(d, options, 0);
  EXPECT_EQ(s.stats.segments, 100);
  EXPECT_TRUE(s.warnings.empty());
}

TEST(SceneBuilder, AnAbandonedBuildStopsAndEmitsNothingMore) {
  // With the real budget this drawing would take its whole share of work and memory.
  const auto d =
      drawingOf(insert("A2", "70\n100\n71\n100\n"),
                block("L", line(0, 0, 1, 0)) + block("A1", insert("L", "70\n100\n71\n100\n")) +
                    block("A2", insert("A1", "70\n100\n71\n100\n")));
  const std::atomic<bool> cancelled = true;
  const loader::CancelScope scope(cancelled);
  const Scene s = sceneOf(d);
  EXPECT_EQ(s.stats.segments, 0);
  EXPECT_TRUE(s.texts.empty());
}

}  // namespace
}  // namespace tavrin::scene
