/*
 * Checks that encoding detection, conversion to UTF-8 and the decoding of escapes inside strings
 * give exact results on small hand-made inputs. Most tests walk a table of cases and name the
 * current one with SCOPED_TRACE, so a failure shows which row broke. Detection runs on whole DXF
 * headers built by headerDxf, while the other tests pass bytes or text straight to the function
 * under test. Expected values that are not plain text are spelled as UTF-8 bytes, such as EF BF BD
 * for U+FFFD.
 */
#include "loader/text_decoding.h"

#include <gtest/gtest.h>

#include <string>

#include "loader/tests/test_support.h"

namespace tavrin::loader {
namespace {

using test::bytesOf;

// An empty version or code page leaves its variable out altogether, which is how the cases reach
// the fallbacks for a missing entry. The body follows ENDSEC unchanged, so it may hold bytes of
// any encoding.
std::string headerDxf(std::string_view version, std::string_view codePage, std::string_view body) {
  std::string s = "0\nSECTION\n2\nHEADER\n";
  if (!version.empty()) s += "9\n$ACADVER\n1\n" + std::string(version) + "\n";
  if (!codePage.empty()) s += "9\n$DWGCODEPAGE\n3\n" + std::string(codePage) + "\n";
  s += "0\nENDSEC\n";
  s += body;
  return s;
}

TEST(TextDecoding, ChoosesDecodingFromVersionCodePageAndContent) {
  struct Case {
    const char* name;
    std::string file;
    const char* expected;
  };
  // C8 has the form of a two-byte UTF-8 lead, but the "e" after it is no continuation byte. The
  // content check therefore fails, and only the header can decide the result.
  const std::string czech1250 =
      "1\n\xC8"
      "ern\xE1 \xE8\xE1ra\n";  // "Černá čára" in windows-1250
  const Case cases[] = {
      {"2004 with ANSI_1250", headerDxf("AC1018", "ANSI_1250", czech1250), "windows-1250"},
      {"2007 is always UTF-8", headerDxf("AC1021", "ANSI_1250", czech1250), "utf-8"},
      {"unknown code page", headerDxf("AC1015", "ANSI_9999", "0\nEOF\n"), "windows-1250"},
      {"no code page", headerDxf("AC1015", "", "0\nEOF\n"), "windows-1252"},
      {"code page in lower case with spaces", headerDxf("AC1015", "  ansi_1251 ", "0\nEOF\n"),
       "windows-1251"},
      {"DOS852 borrows ibm866", headerDxf("AC1009", "DOS852", "0\nEOF\n"), "ibm866"},
      {"UTF-8 content without code page", headerDxf("", "", "1\nP\xC5\x99\xC3\xADli\xC5\xA1\n"),
       "utf-8"},
      {"one invalid byte keeps single-byte", headerDxf("", "", "1\nP\xC5\x99\n1\nstray \x80\n"),
       "windows-1252"},
      {"lead byte without continuation", headerDxf("", "", "1\n\xC5\x99\xC5 x\n"), "windows-1252"},
      {"byte-order mark is a valid sequence",
       "\xEF\xBB\xBF"
       "0\nEOF\n",
       "utf-8"},
      {"CRLF header", "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1250\r\n",
       "windows-1250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detectEncoding(bytesOf(c.file)), c.expected);
  }
}

TEST(TextDecoding, LooksLikeUtf8JudgesOnlyTheWindow) {
  const std::string s = "abc\xC5\x99";
  const auto* d = reinterpret_cast<const std::uint8_t*>(s.data());
  // C5 sits at index 3 and its continuation at index 4, inside the size of 5, so one whole
  // sequence is counted.
  EXPECT_TRUE(looksLikeUtf8(d, s.size()));
  // The sequence cut off by the limit is neither counted nor judged.
  EXPECT_FALSE(looksLikeUtf8(d, s.size(), 4));
  // F8 matches no lead byte pattern and fails the text. With a limit of 3 only C5 99 and the space
  // are read, and that one good pair is enough for true.
  const std::string bad = "\xC5\x99 \xF8";
  EXPECT_FALSE(looksLikeUtf8(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()));
  // A bad byte past the limit is not seen.
  EXPECT_TRUE(looksLikeUtf8(reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size(), 3));
}

TEST(TextDecoding, DecodesCodePagesAsTheWebDoes) {
  struct Case {
    const char* label;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"windows-1250",
       "\xC8"
       "ern\xE1 \xE8\xE1ra \x9E"
       "lu\x9D"
       "ou\xE8k\xFD",
       "Černá čára žluťoučký"},
      {"iso-8859-1", "caf\xE9 \x80", "café €"},  // Latin-1 decodes as windows-1252
      {"windows-1251", "\xCF\xF0\xE8", "При"},
      {"windows-1252", "\x81", "\xC2\x81"},    // undefined bytes keep their C1 control
      {"iso-8859-7", "\xAE", "\xEF\xBF\xBD"},  // undefined there: U+FFFD
      {"utf-8", "ok \xFF end", "ok \xEF\xBF\xBD end"},
      {"shift_jis", "\x93\xFA\x96\x7B", "日本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto out = decodeToUtf8(reinterpret_cast<const std::uint8_t*>(c.input.data()),
                                  c.input.size(), c.label);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, c.expected);
  }
  // Null data is fine here because the label lookup fails before a byte is read.
  EXPECT_FALSE(decodeToUtf8(nullptr, 0, "x-no-such-label").has_value());
}

TEST(TextDecoding, UnicodeEscapes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // An \M+ escape needs a digit from 1 to 5 and then four hex digits: 0041 is below 0x100 and
  // gives "A", 8140 is above it and gives U+FFFD, and a leading 0 leaves the text as it was.
  const Case cases[] = {
      {"\\U+00D8", "Ø"},
      {"\\u+00d8 20", "Ø 20"},
      {"\\M+18140", "\xEF\xBF\xBD"},
      {"\\M+10041", "A"},
      {"\\M+0123", "\\M+0123"},
      {"\\U+D83D\\U+DE00", "\xF0\x9F\x98\x80"},
      {"lone \\U+D83D x", "lone \xEF\xBF\xBD x"},
      {"\\U+00G1 stays", "\\U+00G1 stays"},
      {"plain\\Ptext", "plain\\Ptext"},
      {"\\U+010D\\U+0159", "čř"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decodeUnicodeEscapes(c.input), c.expected);
  }
}

TEST(TextDecoding, CaretCodes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Only characters from "@" to "_" form a code, so "a^b" stays. The expected NUL is built with a
  // count, since a literal would end at it and compare as empty.
  const Case cases[] = {
      {"A^JB", "A\nB"}, {"A^IB", "A\tB"},   {"2^ 3", "2^3"},
      {"^M", "\r"},     {"x^", "x^"},       {"a^b", "a^b"},
      {"^^", "\x1e"},   {"plain", "plain"}, {"^@", std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decodeCaretCodes(c.input), c.expected);
  }
}

TEST(TextDecoding, PercentCodes) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // In "%%%%c" the first three signs become one "%", and the "%c" left over is no code, so the
  // result is "%%c".
  const Case cases[] = {
      {"%%c50", "Ø50"},   {"%%C50", "Ø50"},         {"90%%d", "90°"}, {"%%p0.5", "±0.5"},
      {"100%%%", "100%"}, {"%%uunder%%u", "under"}, {"%%176", "°"},   {"%%12", "%%12"},
      {"%%x", "%%x"},     {"50%", "50%"},           {"%%%%c", "%%c"}, {"%%O%%K", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decodePercentCodes(c.input), c.expected);
  }
}

// Each rejected string fails by a different rule: the lead byte, the surrogate range, the upper
// limit and the length.
TEST(TextDecoding, StrictUtf8Validation) {
  EXPECT_TRUE(isValidUtf8("Příliš žluťoučký kůň"));
  EXPECT_TRUE(isValidUtf8(""));
  EXPECT_FALSE(isValidUtf8("\xC0\x80"));          // overlong
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(isValidUtf8("ab\xC5"));            // cut off
}

}  // namespace
}  // namespace tavrin::loader
