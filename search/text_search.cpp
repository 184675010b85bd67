/*
 * Finds a query in many text entries with one scan over a single buffer that holds them end to
 * end. The buffer is built by the first search in each mode, folded or exact, and kept, so later
 * changes to the texts would go unnoticed. A match is located in its entry, checked against the
 * entry's end and the word boundaries, and mapped back to positions in the original text. Hits are
 * then sorted into display order, and a snippet can be cut from a hit for showing.
 */
#include "search/text_search.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "search/text_fold.h"

namespace tavrin::search {

namespace {

// Separates the entries in the searched buffer. A needle holding it could match across two
// entries; such a match is rejected by the entry-bounds check like any other.
constexpr char16_t kSeparator = u'\0';

// The white space a query is trimmed of and snippets collapse: Unicode's White_Space and
// the byte-order mark, as a browser's trim() has it.
bool isSpaceUnit(char16_t u) {
  return u == u'\uFEFF' || u_isUWhiteSpace(u);
}

// The result is a view into the argument's text, so that text must stay alive while it is used.
std::u16string_view trimmed(std::u16string_view s) {
  while (!s.empty() && isSpaceUnit(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpaceUnit(s.back())) s.remove_suffix(1);
  return s;
}

// Runs of white space become one space.
std::u16string collapsed(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  bool inSpace = false;
  for (const char16_t u : s) {
    if (isSpaceUnit(u)) {
      if (!inSpace) out.push_back(u' ');
      inSpace = true;
    } else {
      out.push_back(u);
      inSpace = false;
    }
  }
  return out;
}

}  // namespace

// For the entries "Dům" and "ab" the folded form is d u m 0 a b 0, with starts {0, 4, 7} and map
// {0, 1, 2, 3, 0, 1, 2}. Entry i's length is starts[i + 1] - starts[i] - 1.
struct TextSearcher::Prepared {
  // The entries' texts end to end, each followed by kSeparator.
  std::u16string all;
  // For the folded form: for each unit of `all`, its position in the entry's original text;
  // at a separator, the original's length. Empty for the plain form (the identity).
  std::vector<std::int32_t> map;
  // Where entry i begins in `all`; one more entry holding all.size().
  std::vector<std::size_t> starts;
};

TextSearcher::TextSearcher(const std::vector<scene::TextEntry>& texts) : m_texts(texts) {}

// Defined here because destroying the owned Prepared objects needs the complete type.
TextSearcher::~TextSearcher() = default;

std::size_t TextSearcher::memoryBytes() const {
  std::size_t bytes = 0;
  for (const Prepared* p : {m_folded.get(), m_plain.get()}) {
    if (!p) continue;
    bytes += p->all.capacity() * sizeof(char16_t) + p->map.capacity() * sizeof(std::int32_t) +
             p->starts.capacity() * sizeof(std::size_t);
  }
  return bytes;
}

const TextSearcher::Prepared& TextSearcher::prepared(bool exact) {
  std::unique_ptr<Prepared>& slot = exact ? m_plain : m_folded;
  if (slot) return *slot;
  auto p = std::make_unique<Prepared>();
  // Bytes plus a separator per entry. The plain form never needs more units than that; for the
  // folded form it is an estimate.
  std::size_t bytes = 0;
  for (const scene::TextEntry& e : m_texts) bytes += e.text.size() + 1;
  p->all.reserve(bytes);
  if (!exact) p->map.reserve(bytes);
  p->starts.reserve(m_texts.size() + 1);
  Folder folder;
  for (const scene::TextEntry& e : m_texts) {
    p->starts.push_back(p->all.size());
    const auto* bytesOf = reinterpret_cast<const std::uint8_t*>(e.text.data());
    const auto length = static_cast<std::int32_t>(e.text.size());
    // Counts UTF-16 units of the entry's original text. It must advance as toUtf16 does, one unit
    // for a broken sequence too, because hitSnippet applies these positions to toUtf16's result.
    std::int32_t position = 0;
    for (std::int32_t i = 0; i < length;) {
      UChar32 c = 0;
      U8_NEXT(bytesOf, i, length, c);
      if (c < 0) c = 0xFFFD;
      if (exact) {
        if (c >= 0x10000) {
          p->all.push_back(static_cast<char16_t>(U16_LEAD(c)));
          p->all.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
          p->all.push_back(static_cast<char16_t>(c));
        }
      } else {
        folder.foldCodePoint(static_cast<char32_t>(c), position, p->all, p->map);
      }
      position += U16_LENGTH(c);
    }
    p->all.push_back(kSeparator);
    if (!exact) p->map.push_back(position);
  }
  // The closing entry lets starts[entry + 1] be read for the last text as well.
  p->starts.push_back(p->all.size());
  slot = std::move(p);
  return *slot;
}

SearchResult TextSearcher::search(std::string_view query, const SearchOptions& options) {
  SearchResult result;
  const std::u16string query16 = toUtf16(query);
  const std::u16string_view bare = trimmed(query16);
  if (bare.empty() || m_texts.empty()) return result;
  const std::u16string needle = options.exact ? std::u16string(bare) : foldText(bare, false).text;
  // A query of combining marks alone folds to nothing, and an empty needle would be found at every
  // position.
  if (needle.empty()) return result;

  const Prepared& p = prepared(options.exact);
  const std::u16string_view all(p.all);
  const std::size_t n = needle.size();
  std::size_t entry = 0;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = all.find(needle, from);
    if (at == std::u16string_view::npos) break;
    // The first start greater than `at` belongs to the next entry, so one before it is the match's
    // own: with starts {0, 4, 7}, a match at 5 is in entry 1. Matches come in rising order, so the
    // search can begin at the previous entry.
    entry = static_cast<std::size_t>(
        std::upper_bound(p.starts.begin() + static_cast<std::ptrdiff_t>(entry), p.starts.end(),
                         at) -
        p.starts.begin() - 1);
    const std::size_t begin = p.starts[entry];
    const std::size_t length = p.starts[entry + 1] - begin - 1;
    const std::size_t f = at - begin;
    // A boundary is either end of the entry, or a place where the units on both sides are not both
    // word units.
    const auto boundary = [&](std::size_t k) {
      return k == 0 || k >= length ||
             !(isWordUnit(all[begin + k - 1]) && isWordUnit(all[begin + k]));
    };
    if (f + n > length || (options.wholeWord && !(boundary(f) && boundary(f + n)))) {
      // Moves on by one unit, not by the needle's length, so that an overlapping match or a later
      // one in the same entry is still tried.
      from = at + 1;
      continue;
    }
    // Checked after a match is accepted, so `truncated` means that at least one more entry
    // matches.
    if (result.hits.size() >= options.limit) {
      result.truncated = true;
      break;
    }
    SearchHit hit;
    hit.index = entry;
    hit.entry = &m_texts[entry];
    if (options.exact) {
      hit.start = static_cast<std::int32_t>(f);
      hit.end = static_cast<std::int32_t>(f + n);
    } else {
      hit.start = p.map[at];
      // The unit after the match gives its end; at the end of an entry that is the separator,
      // mapped to the original's length. For "Cafe" plus accent the next unit is the space at 5,
      // so the accent is included.
      hit.end = p.map[at + n];
    }
    result.hits.push_back(hit);
    // Skips the rest of the entry, which gives at most one hit per entry.
    from = p.starts[entry + 1];
  }
  std::stable_sort(result.hits.begin(), result.hits.end(), compareHits);
  return result;
}

// The prepared form is thrown away on return; for repeated queries over the same texts, keep a
// TextSearcher.
SearchResult searchTexts(const std::vector<scene::TextEntry>& texts, std::string_view query,
                         const SearchOptions& options) {
  TextSearcher searcher(texts);
  return searcher.search(query, options);
}

scene::Bounds quadBounds(const std::array<double, 8>& quad) {
  scene::Bounds b{quad[0], quad[1], quad[0], quad[1]};
  for (std::size_t i = 2; i < 8; i += 2) {
    b.minX = std::min(b.minX, quad[i]);
    b.maxX = std::max(b.maxX, quad[i]);
    b.minY = std::min(b.minY, quad[i + 1]);
    b.maxY = std::max(b.maxY, quad[i + 1]);
  }
  return b;
}

bool compareHits(const SearchHit& a, const SearchHit& b) {
  // Without both entries there is no place on the sheet to compare, so the index decides.
  if (!a.entry || !b.entry) return a.index < b.index;
  const scene::TextEntry& ea = *a.entry;
  const scene::TextEntry& eb = *b.entry;
  if (ea.layoutIndex != eb.layoutIndex) return ea.layoutIndex < eb.layoutIndex;
  const scene::Bounds ba = quadBounds(ea.quad);
  const scene::Bounds bb = quadBounds(eb.quad);
  const double h = std::max(ba.maxY - ba.minY, 1e-9);
  // Tops more than half of a's height apart are different rows, and y grows upwards, so the larger
  // one comes first.
  if (std::abs(ba.maxY - bb.maxY) > h / 2) return ba.maxY > bb.maxY;
  return std::min(ea.quad[0], ea.quad[6]) < std::min(eb.quad[0], eb.quad[6]);
}

Snippet hitSnippet(const SearchHit& hit, std::int32_t context) {
  if (!hit.entry) return {};
  const std::u16string text = toUtf16(hit.entry->text);
  const auto length = static_cast<std::int32_t>(text.size());
  // Clamping keeps the range inside the text and the end no earlier than the start.
  const std::int32_t start = std::clamp(hit.start, 0, length);
  const std::int32_t end = std::clamp(hit.end, start, length);
  std::int32_t i = std::max(0, start - context);
  std::int32_t j = std::min(length, end + context);
  const auto unit = [&](std::int32_t k) { return text[static_cast<std::size_t>(k)]; };
  // A cut on the second half of a pair moves outwards, here and at the other end, so the context
  // may be one unit longer than asked.
  if (i > 0 && i < length && U16_IS_TRAIL(unit(i))) --i;
  if (j < length && U16_IS_TRAIL(unit(j))) ++j;
  const std::u16string_view all(text);
  const auto piece = [&](std::int32_t from, std::int32_t to) {
    return collapsed(
        all.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  };

  Snippet s;
  std::u16string before = piece(i, start);
  // Drops white space at the outer edge but keeps the space next to the match; a piece of nothing
  // but white space vanishes.
  before.erase(0, before.find_first_not_of(u' ') == std::u16string::npos
                      ? before.size()
                      : before.find_first_not_of(u' '));
  s.before = (i > 0 ? "…" : "") + toUtf8(before);
  s.match = toUtf8(piece(start, end));
  std::u16string after = piece(end, j);
  while (!after.empty() && after.back() == u' ') after.pop_back();
  // The ellipsis depends on where the cut fell, not on what was trimmed: reaching the end of the
  // text gives none.
  s.after = toUtf8(after) + (j < length ? "…" : "");
  return s;
}

}  // namespace tavrin::search
