/*
 * Decides from a file's first bytes, and failing that from its name, whether it is a DWG or a DXF,
 * and answers questions about DWG version strings. detectFormat tries the strict signatures first
 * and the looser text test and name endings last. It does not check that a DWG version can be
 * converted; isSupportedDwgVersion tells that separately, and versionDisplayName turns the version
 * into text for messages.
 */
#include "loader/format.h"

#include <algorithm>
#include <array>

#include "loader/tag_reader.h"

namespace tavrin::loader {

namespace {

struct VersionRow {
  std::string_view version;
  std::string_view name;
};

constexpr std::array<VersionRow, 15> kVersions{{
    {"MC0", "R1.0"},
    {"AC1001", "R2.2"},
    {"AC1002", "R2.5"},
    {"AC1003", "R2.6"},
    {"AC1004", "R9"},
    {"AC1006", "R10"},
    {"AC1009", "R11/R12"},
    {"AC1012", "R13"},
    {"AC1014", "R14"},
    {"AC1015", "AutoCAD 2000"},
    {"AC1018", "AutoCAD 2004"},
    {"AC1021", "AutoCAD 2007"},
    {"AC1024", "AutoCAD 2010"},
    {"AC1027", "AutoCAD 2013"},
    {"AC1032", "AutoCAD 2018"},
}};

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  // Without this check a name shorter than the suffix would put the start of the comparison before
  // its first character.
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(),
                    s.end() - static_cast<std::ptrdiff_t>(suffix.size()), [](char a, char b) {
                      auto lower = [](char c) {
                        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
                      };
                      return lower(a) == lower(b);
                    });
}

bool isLatin1Space(unsigned char c) {
  // JavaScript's \s over Latin-1 text: ASCII white space and the no-break space.
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0;
}

// Looks at no more than the first 2048 bytes, so a SECTION or EOF that comes later does not count.
// A file starting "0\r\nSECTION" passes; "0 SECTION" with no line feed after the code fails.
bool looksLikeTextDxf(const Bytes& bytes) {
  const std::size_t n = std::min<std::size_t>(bytes.size(), 2048);
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), n);
  std::size_t i = 0;
  // Leading white space may hold blank lines before the first group code.
  while (i < n && isLatin1Space(static_cast<unsigned char>(head[i]))) ++i;
  std::size_t codeLen = 0;
  // `i` is at most `n`, so substr cannot throw; for a head of white space alone it gives an empty
  // text and the test fails.
  if (head.substr(i, 3) == "999") {
    codeLen = 3;
  } else if (i < n && head[i] == '0') {
    codeLen = 1;
  } else {
    return false;
  }
  std::size_t j = i + codeLen;
  // Optional white space, then a line break: take the white-space run and require that it
  // holds an LF (a greedy match backs off to its last LF).
  const std::size_t runStart = j;
  while (j < n && isLatin1Space(static_cast<unsigned char>(head[j]))) ++j;
  if (head.substr(runStart, j - runStart).find('\n') == std::string_view::npos) return false;
  return head.find("SECTION") != std::string_view::npos ||
         head.find("EOF") != std::string_view::npos;
}

}  // namespace

std::string versionDisplayName(std::string_view version) {
  for (const auto& row : kVersions) {
    if (row.version == version) return std::string(row.name);
  }
  // An unknown version comes straight from the file, so each byte outside printable ASCII is shown
  // as a question mark.
  std::string out;
  for (char c : version) {
    const auto u = static_cast<unsigned char>(c);
    out += (u >= 0x20 && u <= 0x7E) ? c : '?';
  }
  return out.empty() ? "?" : out;
}

bool isSupportedDwgVersion(std::string_view version) noexcept {
  static constexpr std::array<std::string_view, 8> kSupported{
      "AC1012", "AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"};
  return std::find(kSupported.begin(), kSupported.end(), version) != kSupported.end();
}

LoadResult<std::string> detectFormat(const Bytes& bytes, std::string_view fileName) {
  if (bytes.empty()) return loadFailure(LoadErrorCode::emptyFile);
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 6));
  // Six characters are needed: "AC1015" matches, while a file cut off after "AC10" does not.
  const bool acVersion = head.size() == 6 && head.substr(0, 4) == "AC10" && head[4] >= '0' &&
                         head[4] <= '9' && head[5] >= '0' && head[5] <= '9';
  if (acVersion || head.starts_with("MC0")) return std::string("DWG");
  if (isBinaryDxf(bytes)) return std::string("DXF");
  // The name alone is enough here, so content that fails the text test is still passed on as DXF.
  if (looksLikeTextDxf(bytes) || endsWithNoCase(fileName, ".dxf")) return std::string("DXF");
  if (endsWithNoCase(fileName, ".dwg"))
    return loadFailure(LoadErrorCode::corrupted, "neplatná hlavička DWG");
  return loadFailure(LoadErrorCode::unknownFormat);
}

}  // namespace tavrin::loader
