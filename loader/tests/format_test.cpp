/*
 * Checks two lookups against tables of examples: which format a file's bytes and name add up to,
 * and what name a DWG version code is shown under. Recognised content decides first; the file name
 * is used where the content settles nothing. Each row sets a trace, so a failure names the row it
 * came from.
 */
#include "loader/format.h"

#include <gtest/gtest.h>

#include <string>

#include "loader/tag_reader.h"
#include "loader/tests/test_support.h"

namespace tavrin::loader {
namespace {

using test::bytesOf;

TEST(Format, DetectsByContentThenByName) {
  struct Case {
    std::string content;
    const char* name;
    const char* expected;  // format, or "error:<message>"
  };
  // Leading blanks and CRLF line ends must not hide the opening group code.
  const std::string dxfHead = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n";
  const Case cases[] = {
      {"", "a.dxf", "error:emptyFile"},
      {"", "a.dwg", "error:emptyFile"},
      {"AC1015\0\0\0", "x.bin", "DWG"},
      {"AC1009rest", "x", "DWG"},
      {"AC10x5", "x.dwg", "error:corrupted: neplatná hlavička DWG"},
      {"MC0.0", "x", "DWG"},
      {dxfHead, "noext", "DXF"},
      {"999\ncomment\n0\nSECTION\n", "noext", "DXF"},
      {"0\nEOF\n", "noext", "DXF"},
      {"0 LINE\nSECTION", "noext", "error:unknownFormat"},
      {"hello world", "noext.txt", "error:unknownFormat"},
      {"hello world", "Drawing.DWG", "error:corrupted: neplatná hlavička DWG"},
      {"hello world", "Drawing.DXF", "DXF"},
      // The byte-order mark is not white space in the Latin-1 test: only the name helps.
      {"\xEF\xBB\xBF"
       "0\nSECTION\n",
       "noext", "error:unknownFormat"},
      {"\xEF\xBB\xBF"
       "0\nSECTION\n",
       "a.dxf", "DXF"},
      {std::string(kBinaryDxfSentinel) + "x", "noext", "DXF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " <" + c.content.substr(0, 12) + ">");
    const auto format = detectFormat(bytesOf(c.content), c.name);
    // Both outcomes become one string, so a row can expect either: a success gives the bare
    // format, an empty file "error:emptyFile".
    const std::string got = format ? *format : "error:" + format.error().message();
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Format, VersionDisplayNames) {
  struct Case {
    // Not a char pointer, since one row has a NUL inside: its explicit length of 6 keeps the two
    // bytes after it, and NUL and 0xFF each show as '?'.
    std::string version;
    const char* expected;
  };
  const Case cases[] = {
      {"AC1009", "R11/R12"},
      {"AC1015", "AutoCAD 2000"},
      {"AC1032", "AutoCAD 2018"},
      {"MC0", "R1.0"},
      {std::string("MC0\0\xFFx", 6), "MC0??x"},
      {"AC1099", "AC1099"},
      {"", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(versionDisplayName(c.version), c.expected);
  }
}

}  // namespace
}  // namespace tavrin::loader
