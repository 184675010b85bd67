/*
 * Checks how a cursor walks a tag list one record at a time, how a record answers lookups by group
 * code, and how leniently numbers are parsed underneath. The record tests get their list from DXF
 * text through tagsOf, so the text reader runs first and its trimming is part of the input. Failed
 * lookups and failed parses show up as the default passed in, which is why the defaults here
 * differ from real values.
 */
#include "loader/tag_cursor.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "loader/tests/test_support.h"

namespace tavrin::loader {
namespace {

using test::tagsOf;

TEST(TagCursor, RecordsStopAtTheNextCodeZero) {
  const TagList tags = tagsOf("0\nLINE\n8\nA\n10\n1\n0\nCIRCLE\n40\n2\n0\nEOF\n");
  TagCursor cursor(tags);
  const TagRecord line = cursor.record();
  EXPECT_EQ(line.type(), "LINE");
  // The opening 0/LINE tag supplies the type and is not counted, which leaves the tags 8 and 10.
  EXPECT_EQ(line.size(), 2u);
  EXPECT_TRUE(cursor.atZero("CIRCLE"));
  EXPECT_FALSE(cursor.atZero("circle"));
  cursor.skipToNext();
  EXPECT_TRUE(cursor.atZero("EOF"));
  cursor.skipToNext();
  EXPECT_TRUE(cursor.done());
  // At the end of the list atZero has to answer false, although the last tag passed was 0/EOF.
  EXPECT_FALSE(cursor.atZero("EOF"));
}

TEST(TagRecord, LookupsTakeTheFirstTagOfACode) {
  const TagList tags = tagsOf(
      "0\nX\n1\n\n1\nsecond\n40\n  2.5e1xyz\n41\nabc\n42\n1e999\n70\n1.9\n71\n-12abc\n72\nx\n"
      "10\n1\n20\n2\n11\n5\n");
  TagCursor cursor(tags);
  const TagRecord r = cursor.record();
  EXPECT_EQ(r.str(1, "dflt"), "");  // present but empty is not the default
  EXPECT_EQ(r.str(2, "dflt"), "dflt");
  // The leading blanks are skipped and parsing stops at the x, so 2.5e1 gives 25.
  EXPECT_DOUBLE_EQ(r.num(40), 25);
  EXPECT_DOUBLE_EQ(r.num(41, 7), 7);
  EXPECT_DOUBLE_EQ(r.num(42, 3), 3);  // not finite
  // The fraction is dropped, not rounded to 2.
  EXPECT_EQ(r.integer(70), 1);
  EXPECT_EQ(r.integer(71), -12);
  EXPECT_EQ(r.integer(72, 9), 9);
  // A missing second or third coordinate counts as 0; the default is used when the first one is
  // missing.
  EXPECT_EQ(r.vec(10), (Point3{1, 2, 0}));
  EXPECT_EQ(r.vec(11), (Point3{5, 0, 0}));
  EXPECT_EQ(r.vec(12, Point3{7, 8, 9}), (Point3{7, 8, 9}));
}

TEST(TagRecord, NumAfterPairsRepeatedCodes) {
  const TagList tags = tagsOf("0\nLEADER\n10\n1\n20\n2\n10\n3\n20\n4\n30\n5\n");
  TagCursor cursor(tags);
  const TagRecord r = cursor.record();
  const std::size_t second = r.find(10, 1);
  // Indices count after the type tag: 10, 20, 10, 20, 30, so the second 10 is at index 2.
  ASSERT_EQ(second, 2u);
  EXPECT_DOUBLE_EQ(r.numAfter(second, 20), 4);
  // The search for 30 runs past the second 10 up to index 4.
  EXPECT_DOUBLE_EQ(r.numAfter(0, 30), 5);
  // Index 5 equals the record's size, so there is nothing left to search and the default comes
  // back.
  EXPECT_DOUBLE_EQ(r.numAfter(5, 20, -1), -1);
}

TEST(TagRecord, NumberParsingTable) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"1.5", 1.5},
      {"  -2", -2},
      {"+3", 3},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"1e", 1},
      {"0x10", 0},
      {"", -1},
      {"-", -1},
      {"abc", -1},
      {"inf", -1},
      {"NaN", -1},
      {"1,5", 1},
      {"\xC2\xA0"
       "4",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(parseNumber(c.text, -1), c.expected);
  }
  // A number too large for 64 bits is clamped to the maximum instead of wrapping or failing.
  EXPECT_EQ(parseInteger("99999999999999999999999"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parseInteger(" 42 "), 42);
  EXPECT_EQ(parseInteger("--1", 5), 5);
}

}  // namespace
}  // namespace tavrin::loader

namespace tavrin::loader {
namespace {

// The short-decimal fast path must agree bit for bit with correctly rounded parsing.
TEST(TagRecord, NumberParsingMatchesCorrectRoundingOnRandomDecimals) {
  std::mt19937_64 rng(42);
  for (int k = 0; k < 200000; ++k) {
    // Up to 8 digits on either side of the point make at most 16, which reaches past 2^53 (about
    // 9.007e15), where a double stops holding every integer exactly.
    const int intDigits = static_cast<int>(rng() % 9);
    const int fracDigits = static_cast<int>(rng() % 9);
    std::string text = (rng() % 2) ? "-" : "";
    for (int i = 0; i < intDigits; ++i) text += static_cast<char>('0' + rng() % 10);
    if (fracDigits > 0 || intDigits == 0) text += '.';
    for (int i = 0; i < fracDigits; ++i) text += static_cast<char>('0' + rng() % 10);
    if (intDigits + fracDigits == 0) text += '0';
    double expected = 0;
    // The sign is left out here and put back afterwards; rounding to nearest is symmetric, so the
    // result is the same.
    const char* begin = text.data() + (text[0] == '-' ? 1 : 0);
    std::from_chars(begin, text.data() + text.size(), expected);
    if (text[0] == '-') expected = -expected;
    ASSERT_EQ(parseNumber(text), expected) << text;
  }
}

}  // namespace
}  // namespace tavrin::loader
