/*
 * Runs readTags over small texts and byte blocks built in place, over a large generated drawing
 * and over corpus drawings, and checks the code and value pairs or the error that comes back. The
 * tests with one thread state exact results for line breaks, trimming, the end of the file,
 * encodings and the binary form. The tests with helper threads mostly state no result:
 * expectSameAsSequential reads the same bytes with one thread and takes that as the truth. A rule
 * of the format therefore has to be fixed in the first group, as the second notices only a
 * difference between the two ways of reading.
 */
#include "loader/tag_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "loader/cancellation.h"
#include "testing/prerequisites.h"

#include "loader/tests/test_support.h"

namespace tavrin::loader {
namespace {

using test::binaryDxf;
using test::bytesOf;
using test::Tag;
using test::tagPairs;

// CR LF has to count as one break. Taken as two, it would put an empty line after the first 0, and
// every later line would change its role between code and value.
TEST(TagReader, SplitsLinesAtEveryKindOfBreak) {
  const auto tags = readTags(bytesOf("0\r\nSECTION\r2\nHEADER\r\n  9\n$ACADVER\n1\nAC1015\n"));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tagPairs(*tags),
            (std::vector<Tag>{{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}}));
}

// Codes 1, 3, 300 and 1000 keep the spaces around their values, 2 and 7 lose them. Under 7 the
// no-break space in front and the byte-order mark behind go as well, so trimming covers more than
// ASCII blanks.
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
    // Empty when the read must succeed with the given number of tags; otherwise the whole message
    // expected, and the number of tags is not looked at.
    std::string error;
  };
  // Four tags in eight lines, the last one without a break, so that the first cases differ only in
  // what follows EOF.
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
      // The streamed message is evaluated only when the assertion fails, so error() is not asked
      // of a read that succeeded.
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

  // The mark stands in a literal of its own because a hex escape takes in every hex digit after
  // it: joined with the next literal, \xBF would run on into the 0.
  const std::string utf8 =
      "\xEF\xBB\xBF"
      "0\nTEXT\n1\núpěl ďábelské ódy\n";
  tags = readTags(bytesOf(utf8));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tagPairs(*tags), (std::vector<Tag>{{0, "TEXT"}, {1, "úpěl ďábelské ódy"}}));
}

TEST(TagReader, ReplacesUnicodeEscapesInValues) {
  // Only a backslash followed by U+ and the hex digits is replaced: \U+010C becomes Č, while the
  // backslashes of the path stay as they are.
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
  // Ten thousand tags may cause only some fifty calls: the bounds keep the reports frequent enough
  // to show progress and far fewer than one for each tag.
  EXPECT_GE(reports.size(), 40u);
  EXPECT_LE(reports.size(), 60u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

// The read with helper threads must give exactly the sequential read's result: the same
// tags and values, or the same error.
void expectSameAsSequential(const std::string& text, const ReadOptions& options) {
  // Only the number of threads differs from the read under test; the stretch size is passed on
  // unchanged.
  const auto sequential = readTags(bytesOf(text), {}, ReadOptions{1, options.chunkBytes});
  const auto parallel = readTags(bytesOf(text), {}, options);
  // An ASSERT here leaves only this function, not the test that called it, so a caller that wants
  // to stop has to ask for the failure itself.
  ASSERT_EQ(parallel.has_value(), sequential.has_value());
  if (!sequential) {
    EXPECT_EQ(parallel.error().message(), sequential.error().message());
    return;
  }
  ASSERT_EQ(parallel->size(), sequential->size());
  EXPECT_EQ(parallel->codes, sequential->codes);
  for (std::size_t i = 0; i < sequential->size(); ++i) {
    if (parallel->value(i) != sequential->value(i)) {
      ADD_FAILURE() << "tag " << i << ": " << parallel->value(i) << " instead of "
                    << sequential->value(i);
      // One differing value is enough: after a slip by one line nearly all later tags would differ
      // and flood the output.
      return;
    }
  }
  EXPECT_EQ(parallel->extra, sequential->extra);
}

TEST(TagReader, ReadsTheSameInStretchesSplitAnywhere) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::string entity = "0\nLINE\n8\nA\n10\n1.5\n20\n2\n";
  // Several of these texts are meant to fail, and then both reads must give the same message with
  // the same line number. In the others a stretch may begin on a value such as 0 or 10 that could
  // pass for a code.
  const Case cases[] = {
      {"plain", "0\nSECTION\n2\nENTITIES\n" + entity + entity + "0\nENDSEC\n0\nEOF\n"},
      {"CR LF breaks", "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n10\r\n1\r\n0\r\nEOF\r\n"},
      {"lone CR and LF CR breaks", "0\rSECTION\r2\n\rx\r\n5\n\r0\rEOF\r"},
      // Long runs of integer values give no hint where the code lines are.
      {"values that look like codes",
       "0\nSECTION\n70\n0\n70\n10\n71\n20\n72\n0\n73\n999\n74\n5\n75\n0\n76\n1\n0\nEOF\n"},
      {"blank and padded lines", "  0\n  \n 10\n   7  \n1\n  \n999\n\n0\nEOF\n"},
      {"text codes keep their spaces", "1\n  a  \n3\n 0 \n300\n\t7\t\n1000\n 10 \n0\nEOF\n"},
      {"escapes", "1\nx\\U+0158y\n2\n\\U+00e9\n1\n\\\\\n0\nEOF\n"},
      {"bad code in the middle", entity + entity + "zz\n1\n" + entity},
      {"bad code on the last line", entity + entity + "0\nA\nbad"},
      {"first line bad", "HELLO\n0\nLINE\n"},
      {"blank code line", entity + "\nx\n" + entity},
      {"junk after EOF", entity + "0\nEOF\n\x1A" + "garbage\n" + entity},
      {"EOF as a value", entity + "1\nEOF\n" + entity + "0\nEOF\n"},
      {"odd last line", entity + "0"},
      {"no final break", entity + "0\nEOF"},
      {"empty code line last", entity + "\n"},
      {"one long value", "1\n" + std::string(300, 'x') + "\n0\nEOF\n"},
      {"byte-order mark", "\xEF\xBB\xBF" + entity + "0\nEOF\n"},
      {"Windows-1250 values",
       "0\nSECTION\n9\n$DWGCODEPAGE\n3\nANSI_1250\n1\n\x8A\xED\xF8ka\n8\n\xA0P\xF8\xED\xA0\n"
       "\xA0"
       "10\n1\n0\nEOF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sizes run from one byte, which puts a boundary between CR and LF and inside an escape, to
    // one byte more than the text, which leaves it whole.
    for (std::size_t chunk = 1; chunk <= c.text.size() + 1; ++chunk) {
      SCOPED_TRACE("stretch of " + std::to_string(chunk) + " bytes");
      for (const unsigned threads : {2u, 3u}) {
        expectSameAsSequential(c.text, ReadOptions{threads, chunk});
        // Without this, one fault would be reported again for every later size and number of
        // threads.
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(TagReader, ReadsTheSameInStretchesOnALargeGeneratedDrawing) {
  // Mostly numbers, with runs of integer values and text, about a megabyte.
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  // A fixed seed, so that a failure can be repeated with the same drawing.
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // The lowest bits of such a generator repeat after a few steps, the last two after four, and
    // next() % 4 would use just those; the shift drops the low eight.
    return state >> 8;
  };
  while (text.size() < (1u << 20)) {
    switch (next() % 4) {
      case 0:
        text += "0\nLINE\n8\nWalls\n10\n" + std::to_string(next() % 1000) + ".25\n20\n" +
                std::to_string(next()) + "\n";
        break;
      case 1:
        text += "0\nLWPOLYLINE\n90\n40\n";
        for (int i = 0; i < 40; ++i) {
          text += "10\n" + std::to_string(next() % 100) + "\n20\n" + std::to_string(next() % 100) +
                  "\n";
        }
        break;
      case 2: text += "  0\r\nTEXT\r\n1\r\n  Plan 1:50 \r\n 40\r\n2.5\r\n"; break;
      default: text += "0\nINSERT\n2\nDOOR\n70\n0\n71\n1\n72\n0\n"; break;
    }
  }
  text += "0\nENDSEC\n0\nEOF\n";
  for (const std::size_t chunk : {std::size_t{1000}, std::size_t{4093}, std::size_t{65536}}) {
    for (const unsigned threads : {2u, 4u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, stretches of " + std::to_string(chunk));
      expectSameAsSequential(text, ReadOptions{threads, chunk});
    }
  }
  // A damaged line deep in the file is reported at the same line.
  std::string damaged = text;
  // The search starts three fifths into the text, so that many stretches lie before the damage.
  const std::size_t at = damaged.find("\nLWPOLYLINE\n", damaged.size() * 3 / 5);
  ASSERT_NE(at, std::string::npos);
  damaged.replace(at + 12, 2, "x9");
  expectSameAsSequential(damaged, ReadOptions{2, 4093});
  // Read once more because the comparison would also pass if both reads accepted the damaged line.
  const auto read = readTags(bytesOf(damaged), {}, ReadOptions{2, 4093});
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().code, LoadErrorCode::corrupted);
}

TEST(TagReader, ReadsTheCorpusTheSameInStretches) {
  for (const char* name : {"dxf/example_2000.dxf", "dxf/example_2018.dxf", "dxf/example_r12.dxf",
                           "dxf/entities_r11.dxf"}) {
    SCOPED_TRACE(name);
    const Bytes file = test::corpusFile(name);
    // Two reads of an empty file could agree without having checked anything.
    TAVRIN_REQUIRE(!file.empty(), std::string("the corpus drawing ") + name);
    const std::string text(file.begin(), file.end());
    expectSameAsSequential(text, ReadOptions{2, 16 << 10});
  }
}

TEST(TagReader, ReportsGrowingFractionsFromHelperThreads) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "0\nLINE\n10\n1.5\n";
  for (const unsigned threads : {1u, 2u, 3u}) {
    SCOPED_TRACE(threads);
    std::vector<double> reports;
    const auto tags = readTags(
        bytesOf(text), [&](double f) { reports.push_back(f); }, ReadOptions{threads, 8192});
    ASSERT_TRUE(tags.has_value());
    EXPECT_EQ(tags->size(), 100000u);
    // How many reports come before the end depends on how the threads are scheduled (on a
    // busy machine the helpers may read everything before the calling thread reports);
    // alone, the calling thread reports as it goes.
    if (threads == 1) {
      EXPECT_GE(reports.size(), 2u);
    }
    // Stops here when there are no reports, as front() and back() need at least one.
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_GT(reports.front(), 0.0);
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
  }
}

TEST(TagReader, StopsWhenTheReadIsCancelled) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "0\nLINE\n10\n1.5\n";
  // Set before the read starts, so the outcome does not depend on timing. The flag is declared
  // before the scope that refers to it and so outlives it.
  std::atomic<bool> cancelled{true};
  const CancelScope scope(cancelled);
  for (const unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    const auto tags = readTags(bytesOf(text), {}, ReadOptions{threads, 64 << 10});
    // A cancelled read gives an error, not the tags read so far.
    ASSERT_FALSE(tags.has_value());
    EXPECT_EQ(tags.error().code, LoadErrorCode::internal);
  }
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
  // Numbers stored in binary must come back in the spelling of the text file: 0.1 as "0.1", not
  // with the further digits of its nearest double.
  EXPECT_EQ(tagPairs(*binary), tagPairs(*text));
}

// The braces at the calls refuse a constant that does not fit a byte, at compile time.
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
  // The bytes of 0x3FF0000000000000, lowest first; the value is read back as "1", without a
  // decimal point.
  append(b, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
  b.push_back(1);  // a windows-1250 string that is not UTF-8
  // 0x9E cannot begin a UTF-8 character, so the string is decoded as windows-1250, where it is ž.
  append(b, {0x9E, 0x61, 0});
  auto tags = readTags(std::move(b));
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tagPairs(*tags), (std::vector<Tag>{{1000, "abc"}, {40, "1"}, {1, "ža"}}));

  // Two zero bytes after the sentinel: 16-bit codes throughout.
  Bytes wide(kBinaryDxfSentinel.begin(), kBinaryDxfSentinel.end());
  // The two zeros are also the first code, 0, whose value is "SEC"; then 2, 0 is code 2, low byte
  // first. With 1-byte codes the second zero would be an empty value.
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
  // Five of the eight bytes of the float remain. The incomplete tag is dropped, and the read still
  // succeeds with the one before it.
  cut.resize(cut.size() - 3);  // the float runs past the end
  tags = readTags(cut);
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tagPairs(*tags), (std::vector<Tag>{{0, "SECTION"}}));

  // Here the cut tag is the only one. With no whole tag the read is an error, and so it is for the
  // sentinel alone below.
  Bytes nothing = binaryDxf({{10, "2.5"}});
  nothing.resize(nothing.size() - 1);
  EXPECT_EQ(readTags(nothing).error().message(), "corrupted: binární DXF nelze přečíst");
  EXPECT_EQ(readTags(Bytes(kBinaryDxfSentinel.begin(), kBinaryDxfSentinel.end())).error().message(),
            "corrupted: binární DXF nelze přečíst");
}

}  // namespace
}  // namespace tavrin::loader
