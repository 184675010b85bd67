// Texts through the whole scene build: placement, the text index, glyph strokes, and
// a picture of Czech text to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "loader/dxf_reader.h"
#include "scene/scene_builder.h"
#include "scene/stroke_font.h"
#include "scene/tests/scene_test_support.h"
#include "testing/prerequisites.h"

namespace tavrin::scene {
namespace {

using Quad = std::array<double, 8>;

loader::Drawing drawingOf(const std::string& entities, const std::string& blocks = "",
                          const std::string& tables = "") {
  // AC1021 and later files are UTF-8.
  return test::readText(test::sectionsText("9\n$ACADVER\n1\nAC1032\n", tables, blocks, entities));
}

Scene sceneOf(const loader::Drawing& d, const StrokeFont* font = nullptr) {
  return buildScene(d, SceneOptions{font}, 0);
}

using test::num;

// A TEXT record; `extra` holds further tags (alignment, rotation, …).
std::string text(const std::string& value, double x, double y, double height,
                 const std::string& extra = "", const std::string& layer = "0") {
  return "0\nTEXT\n8\n" + layer + "\n1\n" + value + "\n10\n" + num(x) + "\n20\n" + num(y) +
         "\n40\n" + num(height) + "\n" + extra;
}

std::string mtext(const std::string& value, double x, double y, double height,
                  const std::string& extra = "", const std::string& layer = "0") {
  return "0\nMTEXT\n8\n" + layer + "\n1\n" + value + "\n10\n" + num(x) + "\n20\n" + num(y) +
         "\n40\n" + num(height) + "\n" + extra;
}

std::string block(const std::string& name, const std::string& body) {
  return "0\nBLOCK\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n" + body + "0\nENDBLK\n";
}

Quad box(double x0, double y0, double x1, double y1) {
  return {x0, y0, x1, y0, x1, y1, x0, y1};
}

void expectQuad(const Quad& got, const Quad& expected) {
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << "at " << i;
}

// A font whose "A" is 6 wide and "B" an "A" with a dot at x = 8; letter spacing 2.
constexpr std::string_view kTinyFont =
    "# LetterSpacing: 2\n# WordSpacing: 5\n"
    "[0041]\n0,0;3,9;6,0\n1,3;5,3\n"
    "[0042]\nC0041\n8,0\n"
    "[003F]\n0,9;4,9;4,5;2,5\n2,0;2,.5\n";

const StrokeFont& tinyFont() {
  static const StrokeFont font = *StrokeFont::parse(kTinyFont);
  return font;
}

using test::realFont;

// Without a font every character is 9 units wide, so "AB" at height 9 is a box 18 long
// from y = -2 to 10 around its baseline; the alignment moves that box.
TEST(TextPlacement, AlignmentPlacesTheBox) {
  struct Case {
    int hAlign;
    int vAlign;
    Quad quad;
  };
  // Position (10, 20), align point (46, 20): 36 units of baseline for the aligned and
  // fitted texts.
  const Case cases[] = {
      {0, 0, box(10, 18, 28, 30)},  // no alignment: the position, not the align point
      {0, 1, box(46, 21, 64, 33)},
      {0, 2, box(46, 13.5, 64, 25.5)},
      {0, 3, box(46, 9, 64, 21)},
      {1, 0, box(37, 18, 55, 30)},
      {1, 1, box(37, 21, 55, 33)},
      {1, 2, box(37, 13.5, 55, 25.5)},
      {1, 3, box(37, 9, 55, 21)},
      {2, 0, box(28, 18, 46, 30)},
      {2, 1, box(28, 21, 46, 33)},
      {2, 2, box(28, 13.5, 46, 25.5)},
      {2, 3, box(28, 9, 46, 21)},
      // Middle centres on the middle whatever the vertical alignment says.
      {4, 0, box(37, 13.5, 55, 25.5)},
      {4, 1, box(37, 13.5, 55, 25.5)},
      {4, 2, box(37, 13.5, 55, 25.5)},
      {4, 3, box(37, 13.5, 55, 25.5)},
      // Aligned: scaled by 36 / 18 both ways; fit: only along the baseline.
      {3, 0, box(10, 16, 46, 40)},
      {3, 3, box(10, 16, 46, 40)},
      {5, 0, box(10, 18, 46, 30)},
      {5, 2, box(10, 18, 46, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("hAlign " + std::to_string(c.hAlign) + " vAlign " + std::to_string(c.vAlign));
    const Scene s = sceneOf(drawingOf(text("AB", 10, 20, 9,
                                           "11\n46\n21\n20\n72\n" + std::to_string(c.hAlign) +
                                               "\n73\n" + std::to_string(c.vAlign) + "\n")));
    ASSERT_EQ(s.texts.size(), 1u);
    expectQuad(s.texts[0].quad, c.quad);
  }

  struct Other {
    const char* name;
    std::string tags;
    Quad quad;
  };
  const Other others[] = {
      {"centred without align point stands at the position", "72\n1\n", box(10, 18, 28, 30)},
      {"aligned follows its baseline's direction",
       "11\n10\n21\n56\n72\n3\n",
       {14, 20, 14, 56, -10, 56, -10, 20}},
      {"aligned on a zero-length baseline is left-aligned", "11\n10\n21\n20\n72\n3\n",
       box(10, 18, 28, 30)},
  };
  for (const Other& c : others) {
    SCOPED_TRACE(c.name);
    const Scene s = sceneOf(drawingOf(text("AB", 10, 20, 9, c.tags)));
    ASSERT_EQ(s.texts.size(), 1u);
    expectQuad(s.texts[0].quad, c.quad);
  }
}

TEST(TextPlacement, MirroringRotationSlantAndStyle) {
  struct Case {
    const char* name;
    std::string tags;
    Quad quad;
    double height = 9;
  };
  const std::string narrowStyle =
      "0\nTABLE\n2\nSTYLE\n0\nSTYLE\n2\nNarrow\n70\n0\n40\n18\n41\n1\n0\nENDTAB\n";
  const Case cases[] = {
      {"backwards mirrors about the anchor", "71\n2\n", {10, 18, -8, 18, -8, 30, 10, 30}},
      {"upside down", "71\n4\n", {10, 22, 28, 22, 28, 10, 10, 10}},
      {"both", "71\n6\n", {10, 22, -8, 22, -8, 10, 10, 10}},
      {"rotated 90 degrees", "50\n90\n", {12, 20, 12, 38, 0, 38, 0, 20}},
      // The slant comes after the width factor: the top edge moves by its height only.
      {"width factor 2 and oblique 45", "41\n2\n51\n45\n", {8, 18, 44, 18, 56, 30, 20, 30}},
      {"extrusion -Z mirrors the object coordinates",
       "210\n0\n220\n0\n230\n-1\n",
       {-10, 18, -28, 18, -28, 30, -10, 30}},
      // Aligned and fitted text fills the baseline between its points whichever way it
      // reads: backwards, the box still runs from 10 to 46.
      {"fit, backwards", "72\n5\n11\n46\n21\n20\n71\n2\n", {46, 18, 10, 18, 10, 30, 46, 30}},
      {"aligned, backwards", "72\n3\n11\n46\n21\n20\n71\n2\n", {46, 16, 10, 16, 10, 40, 46, 40}},
      {"zero height takes the style's fixed height", "7\nnarrow\n", box(10, 16, 46, 40), 0},
      {"zero height without style fixed height is 2.5", "",
       box(10, 20 - 2.5 * 2 / 9, 10 + 18 * 2.5 / 9, 20 + 2.5 * 10 / 9), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene s = sceneOf(drawingOf(text("AB", 10, 20, c.height, c.tags), "", narrowStyle));
    ASSERT_EQ(s.texts.size(), 1u);
    expectQuad(s.texts[0].quad, c.quad);
  }
}

TEST(TextIndex, KindsTagsLayersAndBlockChains) {
  const std::string blocks =
      block("INNER", text("deep", 0, 0, 1) + mtext("para\\Pgraph", 0, 0, 1) +
                         "0\nATTDEF\n8\n0\n1\ndefault\n2\nHIDDENDEF\n10\n0\n20\n0\n40\n1\n" +
                         "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n") +
      block("OUTER", "0\nINSERT\n8\nDoors\n2\nINNER\n10\n0\n20\n0\n");
  const std::string entities = text("top", 0, 0, 1) + text("", 0, 0, 1) + text(" \t ", 0, 0, 1) +
                               "0\nINSERT\n8\nWalls\n2\nOUTER\n10\n100\n20\n0\n66\n1\n"
                               "0\nATTRIB\n8\n0\n1\n12\n2\nNUM\n10\n100\n20\n0\n40\n1\n"
                               "0\nATTRIB\n8\n0\n1\nhidden\n2\nGONE\n70\n1\n10\n0\n20\n0\n40\n1\n"
                               "0\nSEQEND\n"
                               "0\nATTDEF\n8\n0\n1\nvalue\n2\nTAG1\n10\n0\n20\n0\n40\n1\n";
  const Scene s = sceneOf(drawingOf(entities, blocks));

  struct Expected {
    const char* text;
    const char* kind;
    const char* layer;
    std::vector<std::string> layers;
    std::vector<std::string> blocks;
    std::optional<std::string> tag;
  };
  const Expected expected[] = {
      {"top", "TEXT", "0", {"0"}, {}, std::nullopt},
      // Layer "0" in a block takes the layer of the insertion, here Doors.
      {"deep", "TEXT", "Doors", {"Walls", "Doors"}, {"OUTER", "INNER"}, std::nullopt},
      {"para graph", "MTEXT", "Doors", {"Walls", "Doors"}, {"OUTER", "INNER"}, std::nullopt},
      {"INNER", "BLOCK", "Doors", {"Walls", "Doors"}, {"OUTER"}, std::nullopt},
      {"OUTER", "BLOCK", "Walls", {"Walls"}, {}, std::nullopt},
      // The attribute belongs to the insertion: its chain ends with the inserted block.
      {"12", "ATTRIB", "Walls", {"Walls"}, {"OUTER"}, "NUM"},
  };
  ASSERT_EQ(s.texts.size(), std::size(expected));
  for (std::size_t i = 0; i < s.texts.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    const TextEntry& t = s.texts[i];
    EXPECT_EQ(t.text, expected[i].text);
    EXPECT_EQ(t.kind, expected[i].kind);
    EXPECT_EQ(t.layer, expected[i].layer);
    EXPECT_EQ(t.layers, expected[i].layers);
    EXPECT_EQ(t.blocks, expected[i].blocks);
    EXPECT_EQ(t.tag, expected[i].tag);
    EXPECT_EQ(t.layoutIndex, 0);
  }
  // Counted: three top-level texts, the attribute definition, the visible attribute and
  // the inner block's four entities; not the invisible attribute nor the insertions.
  EXPECT_EQ(s.stats.entities, 3 + 1 + 1 + 4);
  EXPECT_TRUE(s.notDrawn.empty());
}

TEST(TextIndex, AttributeDefinitionsShowTheirTagAtTheTopOnly) {
  const StrokeFont& font = tinyFont();
  const std::string attdef = "0\nATTDEF\n8\n0\n1\nBBBB\n2\nA\n10\n0\n20\n0\n40\n9\n";
  struct Case {
    const char* name;
    std::string entities;
    std::string blocks;
    std::int64_t segments;
  };
  const Case cases[] = {
      {"top level: the tag A, three segments", attdef, "", 3},
      {"inside a block: nothing", "0\nINSERT\n8\n0\n2\nD\n", block("D", attdef), 0},
      {"empty tag: nothing", "0\nATTDEF\n8\n0\n1\nBBBB\n2\n\n10\n0\n20\n0\n40\n9\n", "", 0},
      {"no tag at all: its text BBBB, four segments a letter",
       "0\nATTDEF\n8\n0\n1\nBBBB\n10\n0\n20\n0\n40\n9\n", "", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene s = sceneOf(drawingOf(c.entities, c.blocks), &font);
    EXPECT_EQ(s.stats.segments, c.segments);
    for (const TextEntry& t : s.texts) EXPECT_EQ(t.kind, "BLOCK");
  }
}

TEST(TextIndex, ParagraphTextsJoinTheirLines) {
  struct Case {
    const char* name;
    std::string entity;
    std::optional<std::string> text;
    Quad quad;
  };
  // Without a font "Line one" is 72 units and "two" 27; height 9 makes units drawing units.
  const Case cases[] = {
      {"break and colour group", mtext("Line one\\P{\\C1;two}", 0, 0, 9), "Line one two",
       box(0, -26, 72, 1)},
      {"wrapped at width 20 of height 2.5, i.e. 72 units",
       mtext("aaa bbb ccc", 0, 0, 2.5, "41\n20\n"), "aaa bbb ccc",
       box(0, -26 * 2.5 / 9, 63 * 2.5 / 9, 2.5 / 9)},
      {"bottom right attachment, rotated a quarter turn",
       mtext("abcd", 100, 0, 9, "71\n9\n50\n" + num(std::numbers::pi / 2) + "\n"),
       "abcd",
       {102, -36, 102, 0, 90, 0, 90, -36}},
      {"a height code without its ; leaves nothing",
       mtext("\\H2.5 word", 0, 0, 9),
       std::nullopt,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene s = sceneOf(drawingOf(c.entity));
    if (!c.text) {
      EXPECT_TRUE(s.texts.empty());
      EXPECT_EQ(s.stats.segments, 0);
      continue;
    }
    ASSERT_EQ(s.texts.size(), 1u);
    EXPECT_EQ(s.texts[0].text, *c.text);
    EXPECT_EQ(s.texts[0].kind, "MTEXT");
    expectQuad(s.texts[0].quad, c.quad);
  }
}

// A paragraph text on a plane seen from below is mirrored as its author saw it: about its
// position's vertical when its direction is an angle in the object's coordinates (their
// x axis runs along -X), about its horizontal when the file gives the direction in world
// coordinates.
TEST(TextIndex, ParagraphTextsOnAFlippedPlaneAreMirrored) {
  const std::string flipped = "210\n0\n220\n0\n230\n-1\n";
  const Scene plain = sceneOf(drawingOf(mtext("abcd", 100, 0, 9)));
  ASSERT_EQ(plain.texts.size(), 1u);
  const Quad q = plain.texts[0].quad;
  struct Case {
    const char* name;
    std::string tags;
    bool mirrorX;  // else mirrored in y
  };
  const Case cases[] = {
      {"angle in the object's coordinates", flipped, true},
      {"direction in world coordinates", flipped + "11\n1\n21\n0\n31\n0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene s = sceneOf(drawingOf(mtext("abcd", 100, 0, 9, c.tags)));
    ASSERT_EQ(s.texts.size(), 1u);
    Quad expected = q;
    for (std::size_t i = 0; i < 8; i += 2) {
      if (c.mirrorX) {
        expected[i] = 200 - q[i];
      } else {
        expected[i + 1] = -q[i + 1];
      }
    }
    expectQuad(s.texts[0].quad, expected);
  }
}

// Six one-letter lines (the tiny font's "A" is 6 wide; two do not fit in 10 units) at
// height 9, so font units are drawing units and lines are 15 apart.
TEST(TextColumns, ParagraphTextFlowsThroughItsColumns) {
  const std::string words = "A A A A A A";
  struct Case {
    const char* name;
    std::string extra;
    Quad quad;
  };
  // Newer files: an embedded object after 101 whose 44 is the column width, not the main
  // record's line spacing.
  const std::string embedded = "101\nEmbedded Object\n70\n1\n10\n1\n20\n0\n11\n0\n21\n0\n";
  const Case cases[] = {
      {"no columns: one line a word", "41\n10\n", box(0, -86, 6, 1)},
      {"static, 3 columns of 2 lines, gutter 5",
       "41\n10\n46\n24\n" + embedded + "40\n10\n41\n24\n71\n1\n72\n3\n44\n10\n45\n5\n73\n0\n",
       box(0, -26, 36, 1)},
      {"static, 2 columns: the last takes what does not fit",
       "41\n10\n" + embedded + "41\n24\n71\n1\n72\n2\n44\n10\n45\n5\n", box(0, -56, 21, 1)},
      {"dynamic, own heights of 2 and 4 lines",
       "41\n10\n" + embedded + "71\n2\n72\n2\n44\n10\n45\n5\n73\n0\n46\n24\n46\n54\n",
       box(0, -56, 21, 1)},
      {"dynamic, automatic height of 2 lines",
       "41\n10\n" + embedded + "41\n24\n71\n2\n72\n3\n44\n10\n45\n5\n73\n1\n", box(0, -26, 36, 1)},
      {"older files: column codes in the main record",
       "41\n10\n46\n24\n75\n1\n76\n3\n48\n10\n49\n5\n", box(0, -26, 36, 1)},
      {"embedded object without columns keeps the normal spacing",
       "41\n10\n" + embedded + "40\n10\n41\n0\n71\n0\n72\n0\n44\n20\n45\n0\n", box(0, -86, 6, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene s = sceneOf(drawingOf(mtext(words, 0, 0, 9, c.extra)), &tinyFont());
    ASSERT_EQ(s.texts.size(), 1u);
    expectQuad(s.texts[0].quad, c.quad);
    // The glyphs lie in the box's columns.
    ASSERT_EQ(s.layouts.size(), 1u);
    ASSERT_TRUE(s.layouts[0].bounds);
    const Bounds& b = *s.layouts[0].bounds;
    EXPECT_NEAR(b.minX, c.quad[0], 1e-4);
    EXPECT_NEAR(b.maxX, c.quad[2], 1e-4);
    EXPECT_NEAR(b.minY, c.quad[1] + 2, 1e-4);
  }
}

// Thin segments of a scene, absolute, as x0, y0, x1, y1 each.
std::vector<double> thinSegments(const SceneLayout& l) {
  std::vector<double> out;
  for (const Batch& b : l.batches) {
    for (std::size_t i = 0; i < b.lines.size(); i += 2) {
      out.push_back(static_cast<double>(b.lines[i]) + l.originX);
      out.push_back(static_cast<double>(b.lines[i + 1]) + l.originY);
    }
  }
  return out;
}

TEST(TextGlyphs, StrokesAreThinAndFollowThePen) {
  const StrokeFont& font = tinyFont();
  // Lineweight 0.50 mm would make other geometry wide; glyphs stay thin.
  const Scene s = sceneOf(drawingOf(text("AB", 0, 0, 9, "370\n50\n")), &font);
  std::size_t wide = 0;
  for (const Batch& b : s.layouts[0].batches) wide += b.wideWidths.size();
  EXPECT_EQ(wide, 0u);
  // A: three segments. B: A's three again and its dot, all moved by A's advance 6 + 2.
  EXPECT_EQ(s.stats.segments, 7);
  const std::vector<double> segs = thinSegments(s.layouts[0]);
  ASSERT_EQ(segs.size(), 7u * 4);
  EXPECT_EQ(std::vector<double>(segs.begin() + 12, segs.begin() + 16),
            (std::vector<double>{8, 0, 11, 9}));
  EXPECT_EQ(std::vector<double>(segs.end() - 4, segs.end()), (std::vector<double>{16, 0, 16, 0}));
  // The index box ends where the measure says: A's advance and B's width.
  expectQuad(s.texts[0].quad, box(0, -2, 16, 10));

  // A character the font lacks is drawn as "?" (no U+FFFD here) and spaced like it.
  const Scene missing = sceneOf(drawingOf(text("ZA", 0, 0, 9)), &font);
  EXPECT_EQ(missing.stats.segments, 3 + 1 + 3);
  expectQuad(missing.texts[0].quad, box(0, -2, 4 + 2 + 6, 10));
}

// Found by fuzzing: a block's text inserted as an array of 180 302 columns drew glyph
// strokes until the whole budget was spent, half a gigabyte of them. The strokes are
// charged as every other segment is, so the build stops at the budget with its warning.
TEST(TextGlyphs, TextsInAWideArrayStopAtTheBudget) {
  constexpr std::int64_t kBudget = 20'000;
  const std::string array =
      "0\nINSERT\n8\n0\n2\nT\n10\n5\n20\n5\n70\n180302\n71\n2\n44\n10\n45\n10\n";
  const auto d = drawingOf(array, block("T", text(std::string(60, 'A'), 0, 0, 1)));
  SceneOptions options{&tinyFont()};
  options.workBudget = kBudget;
  const Scene s = buildScene(d, options, 0);
  EXPECT_EQ(std::count(s.warnings.begin(), s.warnings.end(),
                       "Výkres je příliš rozsáhlý – část výkresu nebyla vykreslena."),
            1);
  EXPECT_GT(s.stats.segments, kBudget / 2);
  EXPECT_LE(s.stats.segments, kBudget);
}

TEST(TextGlyphs, BadInputNeverBreaksTheBuild) {
  const StrokeFont& font = tinyFont();
  std::string huge;
  for (int i = 0; i < 25'000; ++i) huge += "AB\\P";
  const std::string nan = "nan";
  const std::string entities =
      text("AB", 0, 0, 1e300) + text("AB", 0, 0, 9, "50\n1e300\n41\n1e-300\n") +
      "0\nTEXT\n8\n0\n1\nAB\n10\n" + nan + "\n20\n" + nan + "\n40\n1\n" +
      mtext("AB", 0, 0, 1e308, "41\n1e-308\n") + mtext(huge, 0, 0, 1, "41\n5\n") +
      mtext(std::string(100'000, 'A'), 0, 0, 1, "41\n1\n") + mtext("{{{\\S1/2 open {\\H", 0, 0, 1) +
      mtext("\\S", 0, 0, 1) + text("AB", 0, 0, 1, "11\n1e308\n21\n-1e308\n72\n3\n");
  const Scene s = sceneOf(drawingOf(entities), &font);
  EXPECT_EQ(s.layouts.size(), 1u);
  EXPECT_GT(s.stats.segments, 100'000);
  // Every text but the one left empty is indexed, whatever became of its numbers.
  EXPECT_EQ(s.texts.size(), 8u);
}

// A greyscale picture of thin segments, for a person to look at.
class Raster {
 public:
  Raster(int width, int height, Bounds world) : m_w(width), m_h(height), m_world(world) {
    m_pixels.assign(static_cast<std::size_t>(width * height), 255);
    m_scale = std::min((width - 20) / (world.maxX - world.minX),
                       (height - 20) / (world.maxY - world.minY));
  }

  void line(double x0, double y0, double x1, double y1) {
    const auto [ax, ay] = toPixel(x0, y0);
    const auto [bx, by] = toPixel(x1, y1);
    const int steps = static_cast<int>(std::ceil(std::max(std::abs(bx - ax), std::abs(by - ay))));
    for (int i = 0; i <= steps; ++i) {
      const double t = steps == 0 ? 0 : static_cast<double>(i) / steps;
      const int px = static_cast<int>(std::lround(ax + (bx - ax) * t));
      const int py = static_cast<int>(std::lround(ay + (by - ay) * t));
      if (px >= 0 && py >= 0 && px < m_w && py < m_h) {
        m_pixels[static_cast<std::size_t>(py * m_w + px)] = 0;
      }
    }
  }

  void savePgm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << m_w << ' ' << m_h << "\n255\n";
    out.write(reinterpret_cast<const char*>(m_pixels.data()),
              static_cast<std::streamsize>(m_pixels.size()));
  }

 private:
  std::pair<double, double> toPixel(double x, double y) const {
    return {10 + (x - m_world.minX) * m_scale, m_h - 10 - (y - m_world.minY) * m_scale};
  }

  int m_w;
  int m_h;
  Bounds m_world;
  double m_scale = 1;
  std::vector<std::uint8_t> m_pixels;
};

// Whether (x, y) lies in the quad (convex, either orientation) grown by `margin`.
bool insideQuad(const Quad& q, double x, double y, double margin) {
  // Mirrored texts run clockwise; the signed area says which side is inside.
  double area = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    area += q[2 * i] * q[(2 * i + 3) % 8] - q[(2 * i + 2) % 8] * q[2 * i + 1];
  }
  const double sign = area >= 0 ? 1 : -1;
  for (std::size_t i = 0; i < 4; ++i) {
    const double ax = q[2 * i], ay = q[2 * i + 1];
    const double bx = q[(2 * i + 2) % 8], by = q[(2 * i + 3) % 8];
    const double len = std::hypot(bx - ax, by - ay);
    const double distance = ((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / len;
    if (distance * sign < -margin) return false;
  }
  return true;
}

TEST(TextGlyphs, CzechTextRendersInsideItsBox) {
  const StrokeFont* font = realFont();
  TAVRIN_REQUIRE(font, std::string("the stroke font ") + TAVRIN_STROKE_FONT_FILE);
  const std::string phrase = "Příliš žluťoučký kůň úpěl ďábelské ódy";
  // Each text on a layer of its own, so that its strokes land in a batch of their own.
  const std::string entities =
      text(phrase, 0, 0, 10, "", "plain") +
      text(phrase, 0, -25, 10, "51\n15\n41\n0.8\n", "slanted") +
      text("ČŘŠŽŤĎŇĚ ÁÍÉÝÓÚŮ 25%%d ±1 – „uvozovky“", 0, -50, 10, "", "capitals") +
      mtext("Příliš žluťoučký kůň\\Púpěl {\\C1;ďábelské} ódy", 0, -70, 8, "", "paragraph") +
      text(phrase, 0, -190, 10, "50\n20\n", "rotated") +
      text(phrase, 340, -210, 10, "71\n2\n", "backwards");
  const Scene s = sceneOf(drawingOf(entities), font);
  ASSERT_EQ(s.texts.size(), 6u);
  const SceneLayout& layout = s.layouts[0];
  ASSERT_TRUE(layout.bounds.has_value());

  Raster raster(1800, 900, *layout.bounds);
  for (const Batch& b : layout.batches) {
    SCOPED_TRACE(b.key);
    const auto entry = std::find_if(s.texts.begin(), s.texts.end(),
                                    [&](const TextEntry& t) { return t.layer == b.key; });
    ASSERT_NE(entry, s.texts.end());
    EXPECT_GT(b.lines.size(), 4u * 100);  // at least a hundred segments per text
    for (std::size_t i = 0; i + 3 < b.lines.size(); i += 4) {
      const double x0 = b.lines[i] + layout.originX, y0 = b.lines[i + 1] + layout.originY;
      const double x1 = b.lines[i + 2] + layout.originX, y1 = b.lines[i + 3] + layout.originY;
      raster.line(x0, y0, x1, y1);
      // The box runs from -2 to 10 units; capital accents reach 13 and descenders -3.
      // Allow that, at the largest height here (10, i.e. 10/9 per unit).
      const double margin = 3.5 * 10 / 9;
      EXPECT_TRUE(insideQuad(entry->quad, x0, y0, margin) &&
                  insideQuad(entry->quad, x1, y1, margin))
          << x0 << ", " << y0 << " – " << x1 << ", " << y1;
    }
    for (std::size_t c = 0; c < 4; ++c) {
      raster.line(entry->quad[2 * c], entry->quad[2 * c + 1], entry->quad[(2 * c + 2) % 8],
                  entry->quad[(2 * c + 3) % 8]);
    }
  }
  raster.savePgm(::testing::TempDir() + "tavrin_czech_text.pgm");
}

}  // namespace
}  // namespace tavrin::scene
