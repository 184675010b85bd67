#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/scene.h"

// Finding the drawing's texts (texts, paragraphs, attributes, dimension and leader texts,
// block names) through the Scene's text index. No Qt, so that the command line searches
// with the same code as the window. Positions are UTF-16 code units of an entry's text.
namespace tavrin::search {

// The most hits one search returns.
inline constexpr std::size_t kHitLimit = 5000;

struct SearchOptions {
  // Compare the texts as they are, without folding case and diacritics.
  bool exact = false;
  // Accept only a match whose start and end are word boundaries.
  bool wholeWord = false;
  std::size_t limit = kHitLimit;
};

struct SearchHit {
  // Position of the entry in the text index.
  std::size_t index = 0;
  // The entry itself; points into the index searched, so it is valid as long as that
  // index (the Scene) is.
  const scene::TextEntry* entry = nullptr;
  // The first accepted match in the entry's text, end exclusive.
  std::int32_t start = 0;
  std::int32_t end = 0;
};

struct SearchResult {
  // In display order.
  std::vector<SearchHit> hits;
  // More entries matched than the limit let in.
  bool truncated = false;
};

// One text index prepared for searching: the folded texts (for the default search) and the
// plain UTF-16 texts (for exact search) are each made on the first search that needs them
// and reused for every later one, laid end to end in one buffer so that a search is one
// scan. The index must outlive the searcher and not change. Not thread-safe.
class TextSearcher {
 public:
  explicit TextSearcher(const std::vector<scene::TextEntry>& texts);
  ~TextSearcher();
  TextSearcher(const TextSearcher&) = delete;
  TextSearcher& operator=(const TextSearcher&) = delete;

  [[nodiscard]] SearchResult search(std::string_view query, const SearchOptions& options);
  [[nodiscard]] const std::vector<scene::TextEntry>& texts() const { return m_texts; }
  // Bytes held by the prepared forms made so far.
  [[nodiscard]] std::size_t memoryBytes() const;

 private:
  struct Prepared;
  const Prepared& prepared(bool exact);

  const std::vector<scene::TextEntry>& m_texts;
  std::unique_ptr<Prepared> m_folded;
  std::unique_ptr<Prepared> m_plain;
};

// A one-off search; a caller searching the same index again keeps a TextSearcher instead.
[[nodiscard]] SearchResult searchTexts(const std::vector<scene::TextEntry>& texts,
                                       std::string_view query, const SearchOptions& options = {});

// The display order: by layout, then in rows from the top (two texts are on one row when
// their tops differ by at most half the first one's height), then from the left. Not a
// strict ordering for texts of very different heights, so sort with a stable sort.
[[nodiscard]] bool compareHits(const SearchHit& a, const SearchHit& b);

[[nodiscard]] scene::Bounds quadBounds(const std::array<double, 8>& quad);

// The match with up to `context` units of text on each side, never splitting a surrogate
// pair; white space runs become one space, "…" marks a cut. UTF-8.
struct Snippet {
  std::string before;
  std::string match;
  std::string after;
  friend bool operator==(const Snippet&, const Snippet&) = default;
};
[[nodiscard]] Snippet hitSnippet(const SearchHit& hit, std::int32_t context = 30);

}  // namespace tavrin::search
