#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Folding texts for a search that ignores case and diacritics, with a map from every
// position of the folded text back to the original, so that a match found in the folded
// form marks the right characters of the text as written. Positions are UTF-16 code
// units throughout, the units the window's text widgets count in. No Qt; thread-safe.
namespace tavrin::search {

struct FoldedText {
  std::u16string text;
  // map[i] is the position in the original text of the code point that produced unit i;
  // map[text.size()] is the original's length. Always text.size() + 1 entries.
  std::vector<std::int32_t> map;
};

// `exact`: the text itself with the identity map. Otherwise each code point is decomposed
// canonically, stripped of the combining marks U+0300..U+036F and lower-cased in full
// (which may give several units, as "İ" does).
[[nodiscard]] FoldedText foldText(std::u16string_view text, bool exact);

// The folded form alone, UTF-8 in and out: for matching names (layers) where no position
// needs mapping back. Invalid UTF-8 is folded as U+FFFD.
[[nodiscard]] std::string foldName(std::string_view utf8);

// A Unicode letter, a Unicode number or "_", judged per UTF-16 unit: a surrogate is never
// a word character, so neither is any character beyond the basic plane.
[[nodiscard]] bool isWordUnit(char16_t unit);

// Conversions at the edge of this module. Invalid UTF-8 becomes U+FFFD; unpaired
// surrogates become U+FFFD.
[[nodiscard]] std::u16string toUtf16(std::string_view utf8);
[[nodiscard]] std::string toUtf8(std::u16string_view utf16);

// Appends the fold of one code point to `out` and its origin `position` to `map` once per
// unit appended. Keeps a memo of the basic plane, so folding a whole drawing calls into
// the Unicode tables once per distinct character. Not thread-safe; one per thread.
class Folder {
 public:
  Folder();
  void foldCodePoint(char32_t c, std::int32_t position, std::u16string& out,
                     std::vector<std::int32_t>& map);

 private:
  std::u16string foldSlow(char32_t c) const;

  // For each basic-plane code point: 0 = not folded yet, else 1 + offset into m_pool, whose
  // entry starts with the length.
  std::vector<std::uint32_t> m_memo;
  std::u16string m_pool;
};

}  // namespace tavrin::search
