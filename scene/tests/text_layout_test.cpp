#include "scene/text_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/stroke_font.h"

namespace tavrin::scene {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(StripMtext, FormattingCodesReduceToPlainText) {
  struct Case {
    const char* content;
    const char* plain;
  };
  const Case cases[] = {
      {"Line one\\P{\\C1;two}", "Line one\ntwo"},
      {"a\\Xb\\Nc", "a\nb\nc"},
      {"100\\~mm", "100\u00A0mm"},
      {"C:\\\\temp \\{x\\}", "C:\\temp {x}"},
      {"{\\fArial|b1|i0;Bold} plain", "Bold plain"},
      {"\\H2.5;word", "word"},
      {"\\H2.5x;", ""},
      {"text \\Hrest without end", "text "},
      {"\\W0.8;\\Q15;\\T1.1;\\A1;\\pxi-3,l3;\\c255;\\F@x;x", "x"},
      {"\\Lunder\\l \\Oover\\o \\Kstrike\\k", "under over strike"},
      {"\\S1/2;", "1/2"},
      {"\\S1#2;", "1/2"},
      {"\\S1^2;", "1 2"},
      {"\\S ^ 2;", "2"},
      {"\\S3^;", "3"},
      {"\\S^ ;", ""},
      {"\\Sabc;", "abc"},
      {"x\\S1/2", "x1/2"},  // no ";": only the code goes
      {"\\U+0158ekl", "\u0158ekl"},
      {"\\U+D83D\\U+DE00", "\U0001F600"},
      {"\\U+12G4", "+12G4"},
      {"\\U", ""},
      {"\\zq \\ä", "zq \u00e4"},
      {"end\\", "end"},
      {"45%%d %%c10 %%p0,1 %%%", "45\u00b0 \u00d810 \u00b10,1 %"},
      {"{{{unterminated", "unterminated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(stripMtext(c.content), c.plain);
  }
}

TEST(FormatMeasurement, TwoDecimalsHalvesUpDecimalComma) {
  struct Case {
    std::optional<double> value;
    const char* text;
  };
  const Case cases[] = {
      {12.5, "12,5"},     {3, "3"},
      {0.125, "0,13"},    {-2.345, "-2,34"},
      {-2.346, "-2,35"},  {1.005, "1,01"},
      {9.995, "10"},      {-0.004, "0"},
      {-0.005, "0"},      {-0.0051, "-0,01"},
      {0.1 + 0.2, "0,3"}, {1234.567, "1234,57"},
      {1e-300, "0"},      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},    {std::nullopt, ""},
      {std::nan(""), ""}, {kInf, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatMeasurement(c.value), c.text);
  }
}

// Wrapping without a font: every character is 9 units, so widths are easy to count.
TEST(WrapParagraph, BreaksAtWhiteSpaceWithinTheWidth) {
  const TextMetrics metrics(nullptr);
  struct Case {
    const char* text;
    double width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // 72 units hold eight characters.
      {"aaa bbb ccc dddddddddddd eee", 72, {"aaa bbb", "ccc", "dddddddddddd", "eee"}},
      {"aaaa bbb", 72, {"aaaa bbb"}},           // exactly the width: one line
      {"aaaa bbbb", 72, {"aaaa", "bbbb"}},      //
      {"aaaa   bbbb  ", 72, {"aaaa", "bbbb"}},  // spaces vanish at the break and the end
      {"  aa bbbbbbbbb", 72, {"  aa", "bbbbbbbbb"}},
      {"aaaa\u00A0bbbb cc", 72, {"aaaa\u00A0bbbb", "cc"}},  // no break at a no-break space
      {"one long paragraph", kInf, {"one long paragraph"}},
      {"aaaa bbbb", 0, {"aaaa", "bbbb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapParagraph(c.text, c.width, metrics), c.lines);
  }
}

TEST(WrapParagraph, MeasuresCandidatesLikeTheFont) {
  // Glyph "a" is 6 wide; letter spacing 3, word spacing 6. "aa aa" measures
  // 9 + 9 + 6 + 9 + 6 = 39: it fits 39 but not 38, although its advances sum to 42.
  const auto font =
      StrokeFont::parse("# LetterSpacing: 3\n# WordSpacing: 6\n[0061]\n0,0;6,0\n[003f]\n0,0;1,1\n");
  ASSERT_TRUE(font.has_value());
  const TextMetrics metrics(&*font);
  EXPECT_EQ(wrapParagraph("aa aa aa", 39, metrics), (std::vector<std::string>{"aa aa", "aa"}));
  EXPECT_EQ(wrapParagraph("aa aa aa", 38, metrics), (std::vector<std::string>{"aa", "aa", "aa"}));
}

TEST(LayoutParagraph, AttachmentPlacesTheBlock) {
  const TextMetrics metrics(nullptr);
  // Three lines "a", "bbb", "cc": widths 9, 27, 18; H = 9 + 2 × 15 = 39.
  struct Case {
    int attachment;
    double shift;  // the top baseline is at shift − 9
    int column;    // 0 left, 1 centre, 2 right
  };
  const Case cases[] = {{1, 0, 0},    {2, 0, 1},    {3, 0, 2},  {4, 19.5, 0},
                        {5, 19.5, 1}, {6, 19.5, 2}, {7, 39, 0}, {8, 39, 1},
                        {9, 39, 2},   {0, 0, 0},    {10, 0, 0}, {-3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attachment);
    const auto layout = layoutParagraph("a\nbbb\ncc", kInf, 1, c.attachment, metrics);
    ASSERT_TRUE(layout.has_value());
    ASSERT_EQ(layout->lines.size(), 3u);
    const double widths[3] = {9, 27, 18};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(layout->lines[i].width, widths[i]);
      EXPECT_EQ(layout->lines[i].x, -widths[i] * c.column / 2);
      EXPECT_EQ(layout->lines[i].y, -9 - 15 * static_cast<double>(i) + c.shift);
    }
    EXPECT_EQ(layout->box.minX, -27.0 * c.column / 2);
    EXPECT_EQ(layout->box.maxX, 27 - 27.0 * c.column / 2);
    EXPECT_EQ(layout->box.minY, c.shift - 39 - 2);
    EXPECT_EQ(layout->box.maxY, c.shift + 1);
  }
  // Middle centre: the middle line's baseline is 4.5 units below the insertion point.
  EXPECT_EQ(layoutParagraph("a\nb\nc", kInf, 1, 5, metrics)->lines[1].y, -4.5);
  // Line spacing 2 doubles the pitch; 0 counts as 1.
  EXPECT_EQ(layoutParagraph("a\nb", kInf, 2, 1, metrics)->lines[1].y, -39);
  EXPECT_EQ(layoutParagraph("a\nb", kInf, 0, 1, metrics)->lines[1].y, -24);
}

TEST(LayoutParagraph, IndexTextAndBlankContent) {
  const TextMetrics metrics(nullptr);
  const auto layout = layoutParagraph("  Line\tone \n\ntwo\u00A0 three ", kInf, 1, 1, metrics);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->indexText, "Line one two three");
  // An empty paragraph is a line of its own.
  EXPECT_EQ(layout->lines.size(), 3u);

  for (const char* blank : {"", " ", "\n\n", "\u00A0\t"}) {
    SCOPED_TRACE(blank);
    EXPECT_FALSE(layoutParagraph(blank, kInf, 1, 1, metrics).has_value());
  }
}

TEST(LayoutParagraph, HugeInputStaysBounded) {
  // 100 000 characters of words: wrapping is one pass, not one measure per word.
  std::string text;
  for (int i = 0; i < 16'800; ++i) text += "slovo ";
  const TextMetrics metrics(nullptr);
  const auto layout = layoutParagraph(text, 200, 1, 5, metrics);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->lines.size(), 5'600u);  // three words a line: a fourth would be 207 wide
  // One unbreakable word and an absurd width alike end in one line.
  const std::string word(100'000, 'x');
  EXPECT_EQ(layoutParagraph(word, 10, 1, 1, metrics)->lines.size(), 1u);
  EXPECT_EQ(layoutParagraph(text, std::nan(""), 1, 1, metrics)->lines.size(), 1u);
}

}  // namespace
}  // namespace tavrin::scene
