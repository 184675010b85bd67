#include "scene/stroke_font.h"
#include "testing/prerequisites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "scene/tests/scene_test_support.h"

namespace tavrin::scene {
namespace {

// A font small enough to reason about: every glyph here exists to show one rule.
constexpr std::string_view kTinyFont =
    "# Format:            LibreCAD Font 1\n"
    "# LetterSpacing:     2\n"
    "# WordSpacing:       5\n"
    "# LineSpacingFactor: 1.5\n"
    "# Author:            nobody: 7\n"
    "\n"
    "# Lines before the first glyph belong to no glyph.\n"
    "0,0;100,100\n"
    "[0041] A\n"
    "0,0;3,9;6,0\n"
    "1.,3.;5,3\n"
    "\n"
    "[0042] B is an A with a dot\r\n"
    "C0041\r\n"
    "# a comment inside a glyph\r\n"
    "  8,0  \r\n"
    "[003f] ?\n"
    "0,9;4,9;4,5;2,5\n"
    "2,0;2,.5\n"
    "[#002D] -\n"
    "0,4;4,4\n"
    "[0030] half circle\n"
    "0,0;4,0,A1\n"
    "[0031] refers to 2\n"
    "C0032\n"
    "[0032] refers to 1\n"
    "C0031\n"
    "[0043] bad points are skipped\n"
    "x,1;1;1,y;2,2;1e999,3;3,3,Abad;5,5\n"
    "zzz\n"
    "C\n"
    "C10FFFF\n"
    "[0044] replaced below\n"
    "0,0;9,9\n"
    "[0044] D\n"
    "0,0;0,9\n";

StrokeFont tinyFont() {
  auto font = StrokeFont::parse(kTinyFont);
  EXPECT_TRUE(font.has_value());
  return std::move(*font);
}

// The fallback's grid: baseline 1.25, capitals 8.75 high and a left bearing, as in
// iso3098.lff; the main font's "H" stands from 0 to 9.
TEST(StrokeFont, AFallbackFillsTheCodePointsTheFontLacksOnItsGrid) {
  auto main = StrokeFont::parse("[0048] H\n0,0;0,9\n6,0;6,9\n[0041] A\n0,0;3,9;6,0\n");
  auto fallback = StrokeFont::parse(
      "[0048] H\n2,1.25;2,10\n7,1.25;7,10\n[0041] A\n0,0;1,1\n[03b1] a\n3,1.25;5,10\n");
  ASSERT_TRUE(main && fallback);
  main->setFallback(std::move(*fallback));
  // Its own glyphs stay its own.
  const Glyph* a = main->glyph(U'A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->strokes, (std::vector<std::vector<double>>{{0, 0, 3, 9, 6, 0}}));
  // Alpha comes from the fallback, on the main grid: from the baseline to the cap height,
  // its left edge at 0.
  EXPECT_TRUE(main->has(0x3B1));
  const Glyph* alpha = main->glyph(0x3B1);
  ASSERT_NE(alpha, nullptr);
  ASSERT_EQ(alpha->strokes.size(), 1u);
  const double k = 9 / 8.75;
  const std::vector<double> expected = {0, 0, 2 * k, 9};
  ASSERT_EQ(alpha->strokes[0].size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(alpha->strokes[0][i], expected[i], 1e-12);
  EXPECT_NEAR(alpha->width, 2 * k, 1e-12);
  EXPECT_NEAR(main->advance(0x3B1), 2 * k + main->letterSpacing(), 1e-12);
  // Neither font has omega.
  EXPECT_FALSE(main->has(0x3C9));
  EXPECT_EQ(main->glyph(0x3C9), nullptr);
  // A line feed takes no room.
  EXPECT_EQ(main->advance(U'\n'), 0);
}

TEST(StrokeFont, ReadsSettingsAndGlyphBlocks) {
  const StrokeFont font = tinyFont();
  EXPECT_EQ(font.letterSpacing(), 2);
  EXPECT_EQ(font.wordSpacing(), 5);
  EXPECT_EQ(font.lineSpacingFactor(), 1.5);
  EXPECT_EQ(font.size(), 9u);

  // Defaults stand when the file does not set them or sets them to no number.
  const auto plain = StrokeFont::parse("# LetterSpacing: wide\n[0041]\n0,0;1,1\n");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->letterSpacing(), 3);
  EXPECT_EQ(plain->wordSpacing(), 6.75);

  // Text without a single glyph header is no font.
  for (const std::string_view text : {"", "# only a comment\n", "[zz]\n0,0;1,1\n", "\x89PNG\r\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(StrokeFont::parse(text).has_value());
  }
}

TEST(StrokeFont, BuildsStrokesReferencesAndDots) {
  const StrokeFont font = tinyFont();
  const Glyph* a = font.glyph(U'A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->strokes, (std::vector<std::vector<double>>{{0, 0, 3, 9, 6, 0}, {1, 3, 5, 3}}));
  EXPECT_EQ(a->width, 6);

  // A reference includes the other glyph unchanged; a single point is a dot.
  const Glyph* b = font.glyph(U'B');
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->strokes,
            (std::vector<std::vector<double>>{{0, 0, 3, 9, 6, 0}, {1, 3, 5, 3}, {8, 0, 8, 0}}));
  EXPECT_EQ(b->width, 8);

  // Points without two readable, finite coordinates are skipped; an unreadable bulge is
  // none; a line that is no stroke and references to nothing add nothing.
  const Glyph* c = font.glyph(U'C');
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->strokes, (std::vector<std::vector<double>>{{2, 2, 3, 3, 5, 5}}));
  EXPECT_EQ(c->width, 5);

  // A later header for the same code point wins.
  ASSERT_NE(font.glyph(U'D'), nullptr);
  EXPECT_EQ(font.glyph(U'D')->strokes, (std::vector<std::vector<double>>{{0, 0, 0, 9}}));
}

TEST(StrokeFont, BulgeMakesAHalfCircleInEightSteps) {
  const StrokeFont font = tinyFont();
  const Glyph* g = font.glyph(U'0');
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->strokes.size(), 1u);
  const std::vector<double>& s = g->strokes[0];
  ASSERT_EQ(s.size(), 2u * 9);  // the start and eight segments
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 0);
  // Counter-clockwise from (0, 0) to (4, 0): through (2, -2), radius 2 about (2, 0).
  EXPECT_NEAR(s[8], 2, 1e-12);
  EXPECT_NEAR(s[9], -2, 1e-12);
  EXPECT_NEAR(s[16], 4, 1e-12);
  EXPECT_NEAR(s[17], 0, 1e-12);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    EXPECT_NEAR(std::hypot(s[i] - 2, s[i + 1]), 2, 1e-12) << "point " << i / 2;
    EXPECT_LE(s[i + 1], 1e-12) << "point " << i / 2;
  }
  EXPECT_EQ(g->width, 4);
}

TEST(StrokeFont, ReferenceLoopsEndAsEmptyGlyphs) {
  const StrokeFont font = tinyFont();
  for (const char32_t cp : {U'1', U'2'}) {
    SCOPED_TRACE(static_cast<int>(cp));
    const Glyph* g = font.glyph(cp);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->strokes.empty());
    EXPECT_EQ(g->width, 0);
    EXPECT_EQ(font.advance(cp), font.letterSpacing());
  }
  std::size_t work = 100;
  EXPECT_FALSE(font.build(U'1', 5, work).has_value());
}

TEST(StrokeFont, AGlyphThatReferencesItselfManyTimesStaysSmallAndQuick) {
  // Found by fuzzing: thirty self-references, followed four levels deep, read 30^5 glyph
  // blocks, minutes of work for a font of 200 bytes. The glyph keeps its own stroke and
  // what fits into a bounded amount of work.
  std::string text = "[0041] A\n0,0;5,9\n";
  for (int i = 0; i < 30; ++i) text += "C0041\n";
  const auto font = StrokeFont::parse(text);
  ASSERT_TRUE(font.has_value());
  const Glyph* g = font->glyph(U'A');
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->strokes.empty());
  EXPECT_LE(g->strokes.size(), 4096u);
  EXPECT_EQ(g->width, 5);
}

TEST(StrokeFont, SubstitutesAndMissingGlyphs) {
  const StrokeFont font = tinyFont();
  // En dash and minus sign are drawn with the hyphen-minus the font has.
  for (const char32_t cp : {char32_t{0x2013}, char32_t{0x2212}}) {
    SCOPED_TRACE(static_cast<int>(cp));
    EXPECT_TRUE(font.has(cp));
    ASSERT_NE(font.glyph(cp), nullptr);
    EXPECT_EQ(font.glyph(cp)->strokes, font.glyph(U'-')->strokes);
  }
  // A substitute the font lacks helps nothing.
  EXPECT_FALSE(font.has(0x2026));
  EXPECT_EQ(font.glyph(0x2026), nullptr);
  // A missing code point advances like "?".
  EXPECT_FALSE(font.has(U'Z'));
  EXPECT_EQ(font.glyph(U'Z'), nullptr);
  EXPECT_EQ(font.advance(U'Z'), font.advance(U'?'));
  EXPECT_EQ(font.advance(U'?'), 4 + 2);
  // Without even "?", a missing character is 6 wide.
  const auto bare = StrokeFont::parse("[0041]\n0,0;1,1\n");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->advance(U'Z'), 6 + 3);

  // Results, absent ones included, are built once and kept: the same glyph comes back.
  EXPECT_EQ(font.glyph(U'A'), font.glyph(U'A'));
  EXPECT_EQ(font.glyph(0x2013), font.glyph(0x2013));
}

TEST(StrokeFont, MeasureDropsTheLastLetterSpacing) {
  const StrokeFont font = tinyFont();
  struct Case {
    const char* text;
    double width;
  };
  const Case cases[] = {
      {"", 0},
      {"A", 6},                      // the glyph's width alone
      {"A ", 6 + 2 + 5},             // A's advance, then word spacing
      {"AB", 6 + 2 + 8},             //
      {"A\u00A0", 6 + 2 + 5},        // a trailing no-break space keeps letter spacing
      {"A\t", 6 + 2 + 4 * 5},        // so does a tab, four words wide
      {"AZ", 6 + 2 + 4},             // a missing letter measures as "?"
      {"\xC3", 4},                   // a broken UTF-8 byte is one missing character
      {"1", 0},                      // an empty glyph never measures below 0
      {"A\xE2\x80\x93", 6 + 2 + 4},  // an en dash measures as the hyphen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(font.measure(c.text), c.width);
  }
}

using test::realFont;

TEST(StrokeFontShipped, CzechLettersCarryTheirAccents) {
  const StrokeFont* font = realFont();
  TAVRIN_REQUIRE(font, std::string("the stroke font ") + TAVRIN_STROKE_FONT_FILE);
  EXPECT_EQ(font->letterSpacing(), 3);
  EXPECT_EQ(font->wordSpacing(), 6.75);
  EXPECT_GT(font->size(), 2500u);

  const auto highest = [](const Glyph& g) {
    double y = -1e9;
    for (const auto& s : g.strokes) {
      for (std::size_t i = 1; i < s.size(); i += 2) y = std::max(y, s[i]);
    }
    return y;
  };
  // Each accented letter differs from its base letter by strokes that reach above it
  // (í trades the dot of i for its accent).
  struct Case {
    char32_t letter;
    char32_t base;
  };
  const Case cases[] = {{U'č', U'c'}, {U'ř', U'r'}, {U'š', U's'}, {U'ž', U'z'}, {U'ě', U'e'},
                        {U'ň', U'n'}, {U'ť', U't'}, {U'ď', U'd'}, {U'á', U'a'}, {U'í', U'i'},
                        {U'é', U'e'}, {U'ý', U'y'}, {U'ó', U'o'}, {U'ú', U'u'}, {U'ů', U'u'},
                        {U'Č', U'C'}, {U'Ř', U'R'}, {U'Š', U'S'}, {U'Ž', U'Z'}, {U'Ě', U'E'},
                        {U'Ň', U'N'}, {U'Ť', U'T'}, {U'Ď', U'D'}, {U'Á', U'A'}, {U'Í', U'I'},
                        {U'É', U'E'}, {U'Ý', U'Y'}, {U'Ó', U'O'}, {U'Ú', U'U'}, {U'Ů', U'U'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.letter));
    const Glyph* g = font->glyph(c.letter);
    const Glyph* base = font->glyph(c.base);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(base, nullptr);
    EXPECT_NE(g->strokes, base->strokes);
    // ť and ď carry their háček as an apostrophe beside the stem, not above it.
    if (c.letter != U'ť' && c.letter != U'ď') {
      EXPECT_GT(highest(*g), highest(*base));
    }
  }
}

TEST(StrokeFontShipped, MissingCodePointsFallBack) {
  const StrokeFont* font = realFont();
  TAVRIN_REQUIRE(font, std::string("the stroke font ") + TAVRIN_STROKE_FONT_FILE);
  // A private-use code point is missing: the layout draws U+FFFD and spaces it as "?".
  EXPECT_FALSE(font->has(0xE000));
  EXPECT_EQ(font->glyph(0xE000), nullptr);
  EXPECT_NE(font->glyph(0xFFFD), nullptr);
  EXPECT_EQ(font->advance(0xE000), font->advance(U'?'));
  // The en dash is missing from the font and borrows the hyphen.
  EXPECT_TRUE(font->has(0x2013));
  ASSERT_NE(font->glyph(0x2013), nullptr);
  EXPECT_EQ(font->glyph(0x2013)->strokes, font->glyph(U'-')->strokes);
}

}  // namespace
}  // namespace tavrin::scene
