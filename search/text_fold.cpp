/*
 * Turns text into a form where case and common diacritics no longer matter, and converts between
 * UTF-8 and UTF-16. Text is walked by code point; ASCII is folded in place, the rest of the basic
 * plane through a memo filled on first use, and higher code points afresh each time. The fold and
 * its position map grow in step, which lets a match in the fold be traced to the original.
 */
#include "search/text_fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>

namespace tavrin::search {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isStrippedMark(char32_t c) {
  return c >= 0x0300 && c <= 0x036F;
}

}  // namespace

// The memo takes 65,536 slots of four bytes, 256 KiB, so a Folder is worth reusing for many texts
// rather than making one per text.
Folder::Folder() : m_memo(0x10000, 0) {}

std::u16string Folder::foldSlow(char32_t c) const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  std::array<char16_t, 2> unit{};
  int32_t length = 0;
  UBool error = false;
  U16_APPEND(unit.data(), length, 2, static_cast<UChar32>(c), error);
  // The append fails for values above U+10FFFF, which have no UTF-16 form.
  if (error) return std::u16string(1, u'\uFFFD');
  icu::UnicodeString decomposed(unit.data(), length);
  if (U_SUCCESS(status)) {
    icu::UnicodeString normal = nfd->normalize(decomposed, status);
    if (U_SUCCESS(status)) decomposed = std::move(normal);
  }
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 cp = decomposed.char32At(i);
    if (!isStrippedMark(static_cast<char32_t>(cp))) kept.append(cp);
    i += U16_LENGTH(cp);
  }
  // A combining mark on its own folds to nothing, so it adds no unit and no map entry.
  if (kept.isEmpty()) return {};
  // The root locale: full mappings without the Turkish or Lithuanian special cases.
  std::array<char16_t, 16> lower{};
  // ICU calls return at once when handed a failed status, so an error from the normalizer must be
  // cleared first.
  status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), kept.getBuffer(),
                                 kept.length(), "", &status);
  // A result of exactly 16 units raises a warning, not a failure. That is fine here, as the length
  // is passed on and no terminator is needed.
  if (U_FAILURE(status) || n > static_cast<int32_t>(lower.size())) {
    return std::u16string(kept.getBuffer(), static_cast<std::size_t>(kept.length()));
  }
  return std::u16string(lower.data(), static_cast<std::size_t>(n));
}

void Folder::foldCodePoint(char32_t c, std::int32_t position, std::u16string& out,
                           std::vector<std::int32_t>& map) {
  if (c < 0x80) {
    out.push_back(static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    map.push_back(position);
    return;
  }
  // The memo has no slots beyond the basic plane, so this branch must come before it is indexed.
  if (c >= 0x10000) {
    const std::u16string folded = foldSlow(c);
    out += folded;
    map.insert(map.end(), folded.size(), position);
    return;
  }
  std::uint32_t& slot = m_memo[c];
  if (slot == 0) {
    const std::u16string folded = foldSlow(c);
    // With an empty pool, "Ž" gets slot 1 and the pool becomes {1, z}; "ů" then gets slot 3. The
    // added 1 keeps 0 free to mean not folded yet, also for marks whose stored length is 0.
    slot = static_cast<std::uint32_t>(m_pool.size()) + 1;
    m_pool.push_back(static_cast<char16_t>(folded.size()));
    m_pool += folded;
  }
  const std::size_t at = slot - 1;
  const std::size_t length = m_pool[at];
  out.append(m_pool, at + 1, length);
  map.insert(map.end(), length, position);
}

FoldedText foldText(std::u16string_view text, bool exact) {
  FoldedText result;
  if (exact) {
    result.text.assign(text);
    result.map.resize(text.size() + 1);
    for (std::size_t i = 0; i <= text.size(); ++i) result.map[i] = static_cast<std::int32_t>(i);
    return result;
  }
  // The memo is worth keeping between calls: folding layer names calls this per name.
  thread_local Folder folder;
  result.text.reserve(text.size());
  result.map.reserve(text.size() + 1);
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    // Taken before U16_NEXT moves i on, so that the map names the first unit of a pair.
    const int32_t start = i;
    UChar32 c = 0;
    U16_NEXT(text.data(), i, length, c);
    folder.foldCodePoint(U_IS_SURROGATE(c) ? kReplacement : static_cast<char32_t>(c), start,
                         result.text, result.map);
  }
  result.map.push_back(length);
  return result;
}

std::string foldName(std::string_view utf8) {
  return toUtf8(foldText(toUtf16(utf8), false).text);
}

bool isWordUnit(char16_t unit) {
  if (unit == u'_') return true;
  // Combining marks are neither letters nor numbers, so they also end a word.
  if (U16_IS_SURROGATE(unit)) return false;
  return (U_GET_GC_MASK(unit) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: no UTF-8 sequence gives more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  const auto length = static_cast<int32_t>(utf8.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = static_cast<UChar32>(kReplacement);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  const auto length = static_cast<int32_t>(utf16.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(utf16.data(), i, length, c);
    // Must come before the append below, which does no checking of its own.
    if (U_IS_SURROGATE(c)) c = static_cast<UChar32>(kReplacement);
    std::array<std::uint8_t, 4> buffer{};
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer.data(), n, c);
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace tavrin::search
