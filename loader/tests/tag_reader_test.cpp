#include "loader/tag_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/tests/test_support.h"

namespace tavrin::loader {
namespace {

using test::binaryDxf;
using test::bytesOf;
using test::Tag;
using test::tagPairs;

TEST(TagReader, SplitsLinesAtEveryKindOfBreak) {
  const auto tags = readTags(bytesOf("0\r\nSECTION\r2\nHEADER\r\n  9\n$ACADVER\n1\nAC1015\n"));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tagPairs(*tags),
            (std::vector<Tag>{{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}}));
}

TEST(TagReader, TrimsValuesExceptTextCodes) {
  const std::string nbsp = "\xC2\xA0";
  const auto tags =
      readTags(bytesOf(" 1\n  keep me  \n2\n  trim me  \n3\n x \n300\n y \n1000\n z \n"
                       "7\n" +
                       nbsp + "style\xEF\xBB\xBF\n"));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tagPairs(*tags), (std::vector<Tag>{{1, "  keep me  "},
                                               {2, "trim me"},
                                               {3, " x "},
                                               {300, " y "},
                                               {1000, " z "},
                                               {7, "style"}}));
}

TEST(TagReader, EndOfFileRules) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t tags;
    std::string error;
  };
  const std::string body = "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF";
  const Case cases[] = {
      {"no final break", body, 4, ""},
      {"final break", body + "\n", 4, ""},
      {"one blank line more", body + "\n\n", 4, ""},
      // Nothing after EOF is read: blank lines, a DOS end-of-file byte, junk.
      {"two blank lines more", body + "\n\n\n", 4, ""},
      {"DOS end-of-file byte", body + "\r\n\x1A", 4, ""},
      {"text after EOF in a code position", body + "\ngarbage\nmore\n", 4, ""},
      {"tags after EOF", body + "\n0\nLINE\n8\nA\n", 4, ""},
      {"EOF code and value padded", "0\nSECTION\n  0  \r\n  EOF \r\n\x1A", 2, ""},
      {"blank code line inside", "0\nSECTION\n\nx\n0\nEOF\n", 0,
       "corrupted: neplatný skupinový kód na řádku 3"},
      {"EOF as a value of another code", "0\nSECTION\n1\nEOF\nbad\nx\n", 0,
       "corrupted: neplatný skupinový kód na řádku 5"},
      {"odd last line ignored", "0\nSECTION\n2", 1, ""},
      {"first line not a code", "HELLO\nWORLD\n", 0, "unknownFormat"},
      {"only whitespace", "   \n\t\n", 0, "unknownFormat"},
      {"single line", "0", 0, "unknownFormat"},
      {"signed code", "-1\nx\n+5\ny\n", 2, ""},
      {"code with trailing text", "10abc\n1.5\n", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tags = readTags(bytesOf(c.text));
    if (c.error.empty()) {
      ASSERT_TRUE(tags.has_value()) << tags.error().message();
      EXPECT_EQ(tags->size(), c.tags);
    } else {
      ASSERT_FALSE(tags.has_value());
      EXPECT_EQ(tags.error().message(), c.error);
    }
  }
}

TEST(TagReader, DecodesCzechTextInWindows1250AndUtf8WithMark) {
  const std::string cp1250 =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_1250\n"
      "0\nENDSEC\n0\nTEXT\n1\nP\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2\n";
  auto tags = readTags(bytesOf(cp1250));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tags->value(tags->size() - 1), "Příliš žluťoučký kůň");

  const std::string utf8 =
      "\xEF\xBB\xBF"
      "0\nTEXT\n1\núpěl ďábelské ódy\n";
  tags = readTags(bytesOf(utf8));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tagPairs(*tags), (std::vector<Tag>{{0, "TEXT"}, {1, "úpěl ďábelské ódy"}}));
}

TEST(TagReader, ReplacesUnicodeEscapesInValues) {
  const auto tags = readTags(bytesOf("1\n\\U+010Cesk\\U+00E1\n1\nC:\\path\\file\n"));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tags->value(0), "Česká");
  EXPECT_EQ(tags->value(1), "C:\\path\\file");
}

TEST(TagReader, ReportsFractionsUpToOne) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "0\nLINE\n10\n1.5\n";
  std::vector<double> reports;
  const auto tags = readTags(bytesOf(text), [&](double f) { reports.push_back(f); });
  ASSERT_TRUE(tags.has_value());
  EXPECT_GE(reports.size(), 40u);
  EXPECT_LE(reports.size(), 60u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

TEST(TagReader, BinaryAndTextTwinsReadTheSame) {
  const std::vector<Tag> tags{
      {0, "SECTION"},        {2, "ENTITIES"}, {0, "LINE"},       {5, "1F"},
      {8, "Vrstva Č"},       {62, "3"},       {10, "1"},         {20, "-2.5"},
      {30, "0.1"},           {370, "-3"},     {420, "16711680"}, {290, "1"},
      {160, "123456789012"}, {1000, "xdata"}, {1071, "-7"},      {310, "0aff"},
      {0, "ENDSEC"},         {0, "EOF"},
  };
  const auto text = readTags(bytesOf(test::dxfText(tags)));
  const auto binary = readTags(binaryDxf(tags));
  ASSERT_TRUE(text.has_value());
  ASSERT_TRUE(binary.has_value());
  EXPECT_EQ(tagPairs(*binary), tagPairs(*text));
}

void append(Bytes& b, std::initializer_list<std::uint8_t> bytes) {
  b.insert(b.end(), bytes.begin(), bytes.end());
}

TEST(TagReader, BinaryCodesAndValueForms) {
  Bytes b(kBinaryDxfSentinel.begin(), kBinaryDxfSentinel.end());
  // 1-byte codes: 255 escapes a 16-bit code (1000 = E8 03).
  append(b, {255, 0xE8, 0x03});
  for (char c : std::string("abc")) b.push_back(static_cast<std::uint8_t>(c));
  b.push_back(0);
  b.push_back(40);  // 64-bit float 1.0
  append(b, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
  b.push_back(1);  // a windows-1250 string that is not UTF-8
  append(b, {0x9E, 0x61, 0});
  auto tags = readTags(std::move(b));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tagPairs(*tags), (std::vector<Tag>{{1000, "abc"}, {40, "1"}, {1, "ža"}}));

  // Two zero bytes after the sentinel: 16-bit codes throughout.
  Bytes wide(kBinaryDxfSentinel.begin(), kBinaryDxfSentinel.end());
  append(wide, {0, 0, 'S', 'E', 'C', 0, 2, 0, 'H', 0});
  tags = readTags(std::move(wide));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tagPairs(*tags), (std::vector<Tag>{{0, "SEC"}, {2, "H"}}));
}

TEST(TagReader, BinaryStopsAtEofAndAtTruncation) {
  Bytes full = binaryDxf({{0, "SECTION"}, {10, "2.5"}, {0, "EOF"}, {0, "AFTER"}});
  auto tags = readTags(full);
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tags->size(), 3u);

  Bytes cut = binaryDxf({{0, "SECTION"}, {10, "2.5"}});
  cut.resize(cut.size() - 3);  // the float runs past the end
  tags = readTags(cut);
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tagPairs(*tags), (std::vector<Tag>{{0, "SECTION"}}));

  Bytes nothing = binaryDxf({{10, "2.5"}});
  nothing.resize(nothing.size() - 1);
  EXPECT_EQ(readTags(nothing).error().message(), "corrupted: binární DXF nelze přečíst");
  EXPECT_EQ(readTags(Bytes(kBinaryDxfSentinel.begin(), kBinaryDxfSentinel.end())).error().message(),
            "corrupted: binární DXF nelze přečíst");
}

}  // namespace
}  // namespace tavrin::loader
