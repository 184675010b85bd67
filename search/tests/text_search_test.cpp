/*
 * Pins down the search module's behaviour with tables of small cases: folding and its position
 * maps, matching, whole-word rules, the hit limit, display order and snippets. Texts are wrapped
 * into entries by two helpers, run through the public functions, and compared with hand-counted
 * UTF-16 positions. In those positions an emoji takes two units, and a combining accent takes one
 * that its folded form lacks. Expected values depend on one another across layers: a wrong map in
 * the folding shows up again as wrong hit ends in the search tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/text_fold.h"
#include "search/text_search.h"

namespace tavrin::search {
namespace {

// The quad is an upright box four heights wide with its lower-left corner at (x, y), listed
// lower-left, lower-right, upper-right, upper-left. compareHits reads elements 0 and 6 as the x of
// the two left corners, so this order matters to the sorting tests.
scene::TextEntry entry(std::string text, int layout = 0, double x = 0, double y = 0, double h = 1) {
  scene::TextEntry e;
  e.text = std::move(text);
  e.kind = "TEXT";
  e.layer = "0";
  e.layoutIndex = layout;
  const double w = 4 * h;
  e.quad = {x, y, x + w, y, x + w, y + h, x, y + h};
  return e;
}

// The entries share one layout and one place, so they tie in display order and the stable sort
// leaves them in index order.
std::vector<scene::TextEntry> entries(std::vector<std::string> texts) {
  std::vector<scene::TextEntry> out;
  for (std::string& t : texts) out.push_back(entry(std::move(t)));
  return out;
}

TEST(FoldTextTest, FoldsCaseAndMarksAndMapsEveryUnitBack) {
  struct Case {
    std::u16string text;
    std::u16string folded;
    std::vector<std::int32_t> map;
  };
  const Case cases[] = {
      {u"Dům", u"dum", {0, 1, 2, 3}},
      // A precomposed letter and a letter followed by its combining accent fold alike; the
      // accent's own position gives no unit.
      {u"ŽE\u0301X", u"zex", {0, 1, 3, 4}},
      {u"ß", u"ß", {0, 1}},
      // Decomposed first, so the dot above goes before lower-casing could add one.
      {u"İstanbul", u"istanbul", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      // A compatibility ligature stays one unit: only canonical decomposition applies.
      {u"ﬁx", u"ﬁx", {0, 1, 2}},
      // A surrogate pair is one code point: both its units map to where the pair starts.
      {u"a😀B", u"a😀b", {0, 1, 1, 3, 4}},
      {u"", u"", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    const FoldedText f = foldText(c.text, false);
    EXPECT_EQ(f.text, c.folded);
    EXPECT_EQ(f.map, c.map);
    const FoldedText exact = foldText(c.text, true);
    EXPECT_EQ(exact.text, c.text);
    // The identity map still has one entry past the last unit, so that a match ending at the end
    // of the text has a position to map to.
    ASSERT_EQ(exact.map.size(), c.text.size() + 1);
    EXPECT_EQ(exact.map.back(), static_cast<std::int32_t>(c.text.size()));
  }
  EXPECT_EQ(foldName("ZEĎ 1.NP"), "zed 1.np");
  // Broken UTF-8 folds to replacement characters, never past the end.
  EXPECT_EQ(foldName("a\xC3"), "a\xEF\xBF\xBD");
}

// In the first text the ž is unit 7 and the text is 20 units long. The hit for "zlutoucky kun"
// ends at 20, a value that comes from the map entry at the separator.
TEST(SearchTextsTest, FindsTextsIgnoringCaseAndDiacriticsUnlessExact) {
  const auto texts =
      entries({"Příliš žluťoučký kůň", "DŮM", "Dům", "dum", "Cafe\u0301 bar", "😀 İstanbul"});
  struct Case {
    std::string query;
    bool exact;
    // (index, start, end) of each hit, by index.
    std::vector<std::array<std::int32_t, 3>> hits;
  };
  const Case cases[] = {
      {"zlutoucky kun", false, {{0, 7, 20}}},
      {"  ŽLUŤOUČKÝ  ", false, {{0, 7, 16}}},
      {"dum", false, {{1, 0, 3}, {2, 0, 3}, {3, 0, 3}}},
      {"dum", true, {{3, 0, 3}}},
      {"Dům", true, {{2, 0, 3}}},
      // The match ends after the combining accent, so all of "Café" is marked.
      {"cafe", false, {{4, 0, 5}}},
      {"istanbul", false, {{5, 3, 11}}},
      {"   ", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + (c.exact ? " exact" : ""));
    SearchOptions options;
    options.exact = c.exact;
    const SearchResult r = searchTexts(texts, c.query, options);
    EXPECT_FALSE(r.truncated);
    std::vector<std::array<std::int32_t, 3>> got;
    for (const SearchHit& h : r.hits) {
      got.push_back({static_cast<std::int32_t>(h.index), h.start, h.end});
      // Hits must point at the caller's own entries, also after the searcher inside searchTexts is
      // gone.
      EXPECT_EQ(h.entry, &texts[h.index]);
    }
    // Sorting by index keeps this table independent of display order, which has its own test.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.hits);
  }
}

// A rejected match must not end the search of its entry: in "xab ab" the match at 1 fails because
// of the x, and the one at 4 is accepted. Likewise "121 12" passes over 0 and gives 4.
TEST(SearchTextsTest, WholeWordNeedsBoundariesAtBothEnds) {
  struct Case {
    std::string text;
    std::string query;
    // Start of the accepted match, or -1 for none.
    std::int32_t start;
  };
  const Case cases[] = {
      {"ab-c", "ab", 0}, {"(ab)", "ab", 1},   {"ab_c", "ab", -1},   {"abc", "ab", -1},
      {"1ab", "ab", -1}, {"ab2", "ab", -1},   {"xab ab", "ab", 4},  {"ab.", "ab", 0},
      {"Šab", "ab", -1}, {"😀ab😀", "ab", 2},   {"č.p. 12", "12", 5}, {"121 12", "12", 4},
      {"ŽEĎ", "zed", 0}, {"zeď2", "zed", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.query);
    SearchOptions options;
    options.wholeWord = true;
    // The entries are a temporary that dies with this statement, so afterwards the checks may read
    // the hit's numbers but not its entry pointer.
    const SearchResult r = searchTexts(entries({c.text}), c.query, options);
    if (c.start < 0) {
      EXPECT_TRUE(r.hits.empty());
    } else {
      ASSERT_EQ(r.hits.size(), 1u);
      EXPECT_EQ(r.hits[0].start, c.start);
    }
  }
}

TEST(SearchTextsTest, OneHitPerEntryAndTheLimitTruncates) {
  const SearchResult twice = searchTexts(entries({"dveře, dveře"}), "dvere");
  ASSERT_EQ(twice.hits.size(), 1u);
  EXPECT_EQ(twice.hits[0].start, 0);

  std::vector<scene::TextEntry> many;
  // Entry i sits at y = -i with height 1, so neighbouring rows are further apart than the half
  // height that counts as one row, and display order equals index order.
  for (int i = 0; i < 6000; ++i) many.push_back(entry("místnost " + std::to_string(i), 0, 0, -i));
  const SearchResult capped = searchTexts(many, "MISTNOST");
  EXPECT_EQ(capped.hits.size(), 5000u);
  EXPECT_TRUE(capped.truncated);
  // The first 5000 in index order are kept, then shown in display order (top row first).
  EXPECT_EQ(capped.hits.front().index, 0u);
  EXPECT_EQ(capped.hits.back().index, 4999u);

  SearchOptions exactLimit;
  // A limit equal to the number of matches is not a truncation: the flag needs one more accepted
  // match after the limit is reached.
  exactLimit.limit = 6000;
  EXPECT_FALSE(searchTexts(many, "místnost", exactLimit).truncated);
}

// Memory use serves as the probe for the cache. It is zero until the first search, unchanged by a
// second folded search, and grows when the exact mode builds its own form beside the folded one.
TEST(SearchTextsTest, SearcherReusesItsPreparedTextsAcrossModes) {
  const auto texts = entries({"Kuchyň", "KUCHYNĚ", "obývací pokoj"});
  TextSearcher searcher(texts);
  EXPECT_EQ(searcher.memoryBytes(), 0u);
  EXPECT_EQ(searcher.search("kuchyn", {}).hits.size(), 2u);
  const std::size_t folded = searcher.memoryBytes();
  EXPECT_GT(folded, 0u);
  EXPECT_EQ(searcher.search("kuch", {}).hits.size(), 2u);
  EXPECT_EQ(searcher.memoryBytes(), folded);
  SearchOptions exact;
  exact.exact = true;
  EXPECT_EQ(searcher.search("Kuchyň", exact).hits.size(), 1u);
  EXPECT_GT(searcher.memoryBytes(), folded);
}

// With height 1, tops at 1.4 and 1 differ by 0.4, within half a height, so both count as one row
// and x decides. A tie must give false, as a sort needs a strict order.
TEST(CompareHitsTest, OrdersByLayoutThenRowsFromTheTopThenFromTheLeft) {
  struct Case {
    const char* name;
    scene::TextEntry a;
    scene::TextEntry b;
    bool aFirst;
  };
  const Case cases[] = {
      {"earlier layout", entry("a", 0, 0, 0), entry("b", 1, 0, 100), true},
      {"higher row", entry("a", 0, 50, 10), entry("b", 0, 0, 0), true},
      {"lower row", entry("a", 0, 0, 0), entry("b", 0, 50, 10), false},
      {"same row, further left", entry("a", 0, 0, 0.4), entry("b", 0, 10, 0), true},
      {"same row, further right", entry("a", 0, 10, 0.4), entry("b", 0, 0, 0), false},
      {"tie", entry("a", 0, 5, 5), entry("b", 0, 5, 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchHit a{0, &c.a, 0, 1};
    const SearchHit b{1, &c.b, 0, 1};
    EXPECT_EQ(compareHits(a, b), c.aFirst);
  }
  // A slanted quad takes its extremes from different corners: the smallest x from the first, the
  // smallest y from the second.
  const auto box = quadBounds({1, 2, 5, 0, 6, 4, 2, 6});
  EXPECT_EQ(box, (scene::Bounds{1, 0, 6, 6}));
}

TEST(HitSnippetTest, CutsContextAtBothEndsWithoutSplittingPairs) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t start;
    std::int32_t end;
    std::int32_t context;
    Snippet want;
  };
  // Start and end count units of the raw text, before white space is collapsed. In the first case
  // "pokoj" starts at 12 because the three spaces before it still count.
  const Case cases[] = {
      {"whole text", "  Obývací   pokoj 12 ", 12, 17, 30, {"Obývací ", "pokoj", " 12"}},
      {"both ends cut", "aaaa bbbb MATCH cccc dddd", 10, 15, 5, {"…bbbb ", "MATCH", " cccc…"}},
      {"white space inside the match", "x a \n b y", 2, 7, 30, {"x ", "a b", " y"}},
      // Five units back lands on the second half of the emoji: the cut moves before it.
      {"pair at the start", "ab😀cdefMATCH", 8, 13, 5, {"…😀cdef", "MATCH", ""}},
      {"pair at the end", "MATCHabcd😀ef", 0, 5, 5, {"", "MATCH", "abcd😀…"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene::TextEntry e = entry(c.text);
    const SearchHit hit{0, &e, c.start, c.end};
    EXPECT_EQ(hitSnippet(hit, c.context), c.want);
  }
}

}  // namespace
}  // namespace tavrin::search
