/*
 * Checks the rules of the recent-drawings list and the Czech texts shown around it: paths, places,
 * sizes, times and failed opens. An entry's identity is the key derived from its locator, so
 * adding, patching, removing and cleaning all meet on that key. The list functions hand back a new
 * list and leave their argument alone, which is why the tests chain the results. The text tests
 * are tables of inputs and expected strings, where SCOPED_TRACE names the row that failed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/app/open_rules.h"
#include "ui/app/recent.h"
#include "ui/app/tests/fakes.h"

namespace tavrin::app {
namespace {

using Json = nlohmann::json;

// Derives key and source with the functions under test elsewhere, so an entry built here matches
// one that went through cleaning. A key typed by hand could drift from the rule and make two
// spellings of one file look like two files.
RecentEntry entry(const std::string& path, const std::string& name = "v.dxf") {
  RecentEntry e;
  e.path = path;
  e.name = name;
  e.key = locatorKey(path);
  e.source = locatorKind(path);
  return e;
}

TEST(RecentList, LocatorKindsAndKeys) {
  struct Case {
    std::string locator;
    std::string kind;
    std::string key;
  };
  const Case cases[] = {
      {"C:/Data/Plan.DXF", "path", "c:\\data\\plan.dxf"},
      {"c:\\data\\plan.dxf\\", "path", "c:\\data\\plan.dxf"},
      {"\\\\Server\\Share\\A.dxf", "path", "\\\\server\\share\\a.dxf"},
      // POSIX paths name files on case-sensitive file systems, where a backslash is part of
      // a name.
      {"/home/Jana/Plan.dxf", "path", "/home/Jana/Plan.dxf"},
      {"/home/Jana/Plan.dxf/", "path", "/home/Jana/Plan.dxf"},
      {"/home/Jana/a\\b.dxf", "path", "/home/Jana/a\\b.dxf"},
      {"//server/share/a.dxf", "path", "//server/share/a.dxf"},
      {"/", "path", "/"},
      {"CONTENT://docs/1", "uri", "CONTENT://docs/1"},
      {"https://example.com/A.dxf", "url", "https://example.com/A.dxf"},
      {"blob:xyz", "url", "blob:xyz"},
      {"qrc:/samples/jednoduchy-r12.dxf", "url", "qrc:/samples/jednoduchy-r12.dxf"},
      {"relative/Plan.dxf", "path", "relative/Plan.dxf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locator);
    EXPECT_EQ(locatorKind(c.locator), c.kind);
    EXPECT_EQ(locatorKey(c.locator), c.key);
  }
}

TEST(RecentList, PosixPathsDifferingInCaseAreTwoDrawings) {
  // The third record differs from the second only by its trailing slash, so both have the key
  // /home/u/plan.dxf. The earlier one stays and its name with it, giving two entries out of three.
  const RecentList cleaned = cleanRecent(Json::parse(R"([
    {"path":"/home/u/Plan.dxf","name":"Plan.dxf"},
    {"path":"/home/u/plan.dxf","name":"plan.dxf"},
    {"path":"/home/u/plan.dxf/","name":"the same file again"}])"));
  ASSERT_EQ(cleaned.size(), 2u);
  EXPECT_EQ(cleaned[1].name, "plan.dxf");

  const RecentList upserted = upsertRecent(cleaned, entry("/home/u/Plan.dxf", "Plan.dxf"));
  ASSERT_EQ(upserted.size(), 2u);
  EXPECT_EQ(upserted[0].path, "/home/u/Plan.dxf");
  // Removal takes a locator and compares keys, so only the lower-case drawing goes and Plan.dxf
  // remains.
  EXPECT_EQ(removeRecent(upserted, "/home/u/plan.dxf").size(), 1u);
}

TEST(RecentList, CleaningKeepsOnlyValidFirstEntries) {
  // Seven records go in and two come out. The second shares the first one's key, the third has no
  // name, two have an empty or numeric path, and one is a bare string.
  const Json stored = Json::parse(R"([
    {"path":"C:/Data/Plan.DXF","name":"Plan.DXF","size":1536,"format":"DXF","openedAt":5,
     "thumb":"data:image/jpeg;base64,AA","key":"forged","source":"url"},
    {"path":"c:\\data\\plan.dxf","name":"duplicate"},
    {"path":"C:/a.dxf"},
    {"path":"","name":"empty path"},
    {"path":5,"name":"number path"},
    "not a record",
    {"path":"C:/b.dwg","name":"b.dwg","size":"big","format":"DGN","thumb":"javascript:x","openedAt":null}
  ])");
  const RecentList list = cleanRecent(stored);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].key, "c:\\data\\plan.dxf");
  EXPECT_EQ(list[0].source, "path") << "stored key and source are not trusted";
  EXPECT_EQ(list[0].size, 1536);
  EXPECT_EQ(list[0].format, "DXF");
  EXPECT_EQ(list[0].thumb, "data:image/jpeg;base64,AA");
  EXPECT_EQ(list[1].name, "b.dwg");
  // A bad optional field costs the record that field, not its place in the list: the size "big"
  // and the null time become 0, while the unknown format and the thumb that is no image data are
  // left unset.
  EXPECT_EQ(list[1].size, 0);
  EXPECT_EQ(list[1].openedAt, 0);
  EXPECT_FALSE(list[1].format);
  EXPECT_FALSE(list[1].thumb);

  // Anything but an array at the top level reads as an empty list.
  EXPECT_TRUE(cleanRecent(Json::object()).empty());
  Json many = Json::array();
  // The paths all differ, so removing duplicates cannot shorten the list and the counts below come
  // from the limit alone.
  for (int i = 0; i < 20; ++i) many.push_back({{"path", "/d/" + std::to_string(i)}, {"name", "x"}});
  EXPECT_EQ(cleanRecent(many).size(), kRecentLimit);
  EXPECT_EQ(cleanRecent(many, 3).size(), 3u);
}

TEST(RecentList, UpsertMovesToTheFrontKeepsTheThumbAndDropsTheOldest) {
  RecentList list;
  // Each insertion goes to the front, so after fifteen rounds 14.dxf leads and 0.dxf is last. That
  // fills the list, and the sixteenth entry pushes 0.dxf out, leaving 1.dxf at the end.
  for (int i = 0; i < 15; ++i)
    list = upsertRecent(list, entry("C:/d/" + std::to_string(i) + ".dxf"));
  ASSERT_EQ(list.size(), 15u);
  EXPECT_EQ(list.back().path, "C:/d/0.dxf");
  const RecentList sixteen = upsertRecent(list, entry("C:/d/15.dxf"));
  ASSERT_EQ(sixteen.size(), 15u);
  EXPECT_EQ(sixteen.front().path, "C:/d/15.dxf");
  EXPECT_EQ(sixteen.back().path, "C:/d/1.dxf") << "the oldest drops off the end";
  EXPECT_EQ(list.size(), 15u) << "arguments are never changed";

  RecentPatch thumb;
  thumb.thumb = "data:image/jpeg;base64,T";
  // The patch finds its entry by locator in another spelling: c:\D\3.DXF folds to the key
  // c:\d\3.dxf. Only the thumb is set in the patch.
  list = patchRecent(list, "c:\\D\\3.DXF", thumb);
  // This entry carries no thumb, so the one expected after reopening must come from the old
  // record, while the name and size come from the new one.
  RecentEntry again = entry("C:/d/3.dxf", "renamed.dxf");
  again.size = 99;
  const RecentList reopened = upsertRecent(list, again);
  ASSERT_EQ(reopened.size(), 15u);
  EXPECT_EQ(reopened.front().name, "renamed.dxf");
  EXPECT_EQ(reopened.front().size, 99);
  EXPECT_EQ(reopened.front().thumb, "data:image/jpeg;base64,T");
  // Counting by key shows that the old record was moved rather than doubled, even if the two paths
  // were spelt differently.
  EXPECT_EQ(std::count_if(reopened.begin(), reopened.end(),
                          [](const RecentEntry& e) { return e.key == "c:\\d\\3.dxf"; }),
            1);

  const RecentList removed = removeRecent(reopened, "C:\\d\\3.dxf");
  EXPECT_EQ(removed.size(), 14u);
  EXPECT_FALSE(containsKey(removed, "c:\\d\\3.dxf"));
}

TEST(RecentList, AStorageFailureDropsTheThumbnailsFirst) {
  testing::MemoryStore store;
  RecentList list = {entry("C:/a.dxf"), entry("C:/b.dxf")};
  list[0].thumb = "data:image/jpeg;base64,QUFB";

  // Refuses any text that contains the word "thumb". The full list therefore fails, and the retry
  // passes only if an unset thumb is left out altogether: a "thumb":null would be refused as well.
  store.refuse = [](std::string_view, const std::string& text) {
    return text.find("thumb") != std::string::npos;
  };
  ASSERT_TRUE(saveRecent(store, list));
  const RecentList stored = loadRecent(store);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_FALSE(stored[0].thumb);

  store.values.clear();
  // With both attempts refused the save reports failure and leaves no partial value in the store.
  store.refuse = [](std::string_view, const std::string&) { return true; };
  EXPECT_FALSE(saveRecent(store, list));
  EXPECT_TRUE(store.values.empty());

  store.refuse = nullptr;
  ASSERT_TRUE(saveRecent(store, list));
  // The comparison covers the whole entries, the thumbnail included, so a field lost in writing or
  // reading would show here.
  EXPECT_EQ(loadRecent(store), list) << "a stored list reads back as it was";
  // Text that does not parse gives an empty list instead of an error, so a spoilt value cannot
  // keep the caller from going on.
  store.values[std::string(kRecentKey)] = "not json";
  EXPECT_TRUE(loadRecent(store).empty());
}

// The maximum counts characters, not bytes: "/…/řezy/detaily/schodiště/2024" is exactly 30
// characters but longer in UTF-8. Whole folders are dropped from the middle first. In the first
// row the result has 40 characters, and keeping "Stavba 12\" would make it 50, over the 48
// allowed. When the last folder alone is too long, the text becomes an ellipsis and its last
// maximum - 1 characters, as in the final row with 1 + 9.
TEST(RecentTexts, ShortenedPaths) {
  struct Case {
    std::string text;
    std::size_t maximum;
    std::string expected;
  };
  const Case cases[] = {
      {"D:\\Data\\Projekty\\Stavba 12\\Vykresy\\Dokumentace\\Revize 3\\Archiv", 48,
       "D:\\…\\Vykresy\\Dokumentace\\Revize 3\\Archiv"},
      {"D:\\Projekty\\velmi-dlouhy-nazev-slozky-s-vykresy-stavby-rodinneho-domu", 48,
       "…hy-nazev-slozky-s-vykresy-stavby-rodinneho-domu"},
      {"/home/jana/short", 48, "/home/jana/short"},
      {"/home/jana/výkresy/přízemí/řezy/detaily/schodiště/2024", 30,
       "/…/řezy/detaily/schodiště/2024"},
      {"jednodlouhejmenoprostrednictvimkterehojenicneprojde", 10, "…cneprojde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shortenPath(c.text, c.maximum), c.expected);
  }
}

TEST(RecentTexts, LocationsFoldersAndSizes) {
  EXPECT_EQ(folderOf(entry("C:\\v\\a.dxf")), "C:\\v");
  // A file directly under the root has no folder name to show, so the text is empty rather than a
  // lone backslash.
  EXPECT_EQ(folderOf(entry("\\a.dxf")), "");
  // The place shown follows from the entry's source: a URI and a URL get a fixed word, a path gets
  // its folder.
  EXPECT_EQ(locationText(entry("content://x/1")), "Úložiště zařízení");
  EXPECT_EQ(locationText(entry("https://x/a.dxf")), "Web");
  EXPECT_EQ(locationText(entry("C:\\v\\a.dxf")), "C:\\v");

  struct Size {
    std::int64_t bytes;
    std::string text;
  };
  // Kilobytes are whole numbers and never 0 for a file with content: 1536 bytes are 1.5 kB and
  // show as 2, and a single byte shows as 1. From 1048576 bytes on there is one decimal with a
  // Czech comma, and an unknown size of 0 gives no text.
  for (const Size& s : {Size{1536, "2 kB"}, Size{1048576, "1,0 MB"}, Size{1, "1 kB"}, Size{0, ""},
                        Size{1024, "1 kB"}, Size{5 * 1048576 + 524288, "5,5 MB"}}) {
    SCOPED_TRACE(s.bytes);
    EXPECT_EQ(sizeText(s.bytes), s.text);
  }
}

// The wording goes by the calendar day in the given zone, not by the hours elapsed: 23:50 seen
// twenty minutes later, at 00:10, is already yesterday. A time ahead of now is allowed too, and
// reads as today or as a date. Seven days before 5 March 2024 is 27 February, because that
// February has 29 days.
TEST(RecentTexts, RelativeTimes) {
  constexpr std::int64_t kMinute = 60'000;
  constexpr std::int64_t kHour = 60 * kMinute;
  // 2024-03-05 12:00 in Prague (11:00 UTC).
  const std::int64_t noon = 1709636400000;
  // 2024-03-06 00:10 in Prague.
  const std::int64_t afterMidnight = noon + 12 * kHour + 10 * kMinute;
  struct Case {
    std::string what;
    std::int64_t time;
    std::int64_t now;
    std::string kind;
    std::string text;
  };
  const Case cases[] = {
      {"30 seconds ago", noon - 30'000, noon, "now", "právě teď"},
      {"2 hours ago", noon - 2 * kHour, noon, "today", "dnes 10:00"},
      {"23:50 yesterday seen at 00:10", afterMidnight - 20 * kMinute, afterMidnight, "yesterday",
       "včera 23:50"},
      {"later today", noon + kHour, noon, "today", "dnes 13:00"},
      {"a later day", noon + 48 * kHour, noon, "date", "7. 3. 2024"},
      {"last week", noon - 7 * 24 * kHour, noon, "date", "27. 2. 2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The zone is passed in, so the expected clock times hold on a machine set to any other zone.
    const RelativeTime t = relativeTime(c.time, c.now, "Europe/Prague");
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(relativeTimeText(t), c.text);
  }
}

// A number is read whole and together with its prefix. "os error 21" must not match as "os error
// 2", nor 50 as 5, and "os error 5" means access denied while "errno 5" is an input/output error.
// Without a number the words decide, and a text that matches nothing, the empty one included,
// counts as a failed read.
TEST(ReadErrors, ClassifiedByTheirText) {
  struct Case {
    std::string text;
    loader::LoadErrorCode code;
  };
  const Case cases[] = {
      {"Přístup odepřen. (os error 5)", loader::LoadErrorCode::accessDenied},
      {"Systém nemůže nalézt uvedenou cestu. (os error 3)", loader::LoadErrorCode::fileMissing},
      {"Požadavek nebyl podporován. (os error 50)", loader::LoadErrorCode::readFailed},
      {"os error 2", loader::LoadErrorCode::fileMissing},
      {"os error 21", loader::LoadErrorCode::readFailed},
      {"No such file or directory", loader::LoadErrorCode::fileMissing},
      {"Permission denied", loader::LoadErrorCode::accessDenied},
      {"java.lang.SecurityException: Permission Denial", loader::LoadErrorCode::accessDenied},
      {"HTTP 404", loader::LoadErrorCode::fileMissing},
      {"HTTP 403", loader::LoadErrorCode::accessDenied},
      {"HTTP 500", loader::LoadErrorCode::readFailed},
      {"FileNotFoundException", loader::LoadErrorCode::fileMissing},
      {"ENOENT: open failed", loader::LoadErrorCode::fileMissing},
      {"Is a directory", loader::LoadErrorCode::readFailed},
      {"Not a regular file", loader::LoadErrorCode::readFailed},
      {"File too large", loader::LoadErrorCode::tooLarge},
      {"", loader::LoadErrorCode::readFailed},
      // The desktop's texts: Czech words first, classified by the number at the end.
      {"Soubor nebo složka neexistuje (No such file or directory, errno 2)",
       loader::LoadErrorCode::fileMissing},
      {"Soubor nebo složka neexistuje (Not a directory, errno 20)",
       loader::LoadErrorCode::fileMissing},
      {"Přístup odepřen (Permission denied, errno 13)", loader::LoadErrorCode::accessDenied},
      {"Přístup odepřen (Operation not permitted, errno 1)", loader::LoadErrorCode::accessDenied},
      {"Je to složka, ne soubor (Is a directory, errno 21)", loader::LoadErrorCode::readFailed},
      {"Soubor je příliš velký (File too large, errno 27)", loader::LoadErrorCode::tooLarge},
      {"Input/output error (errno 5)", loader::LoadErrorCode::readFailed},
      // The number decides, not words that a path or a translation may contain.
      {"/home/denied/plan.dxf: Input/output error (errno 5)", loader::LoadErrorCode::readFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(classifyReadError(c.text), c.code);
  }
}

// For an unsupported DWG version the detail goes into the sentence itself, here "(R10)", so the
// separate detail line stays empty and nothing is said twice. Removal is offered in the row of a
// missing file that also gives its path. A code without a text of its own falls back to the
// general message.
TEST(ErrorDialog, ShowsTheCodesTextAndOffersWhatFits) {
  struct Case {
    OpenError error;
    std::string message;
    std::string detail;
    bool removal;
  };
  const Case cases[] = {
      {{loader::LoadErrorCode::unsupportedDwgVersion, "R10", "stary.dwg", {}},
       "Tato verze DWG (R10) není podporována. Zkuste výkres uložit jako DXF nebo novější DWG.",
       "",
       false},
      {{loader::LoadErrorCode::fileMissing, "No such file or directory", "plan.dxf",
        "C:\\v\\plan.dxf"},
       "Soubor už na původním místě není – mohl být přesunut, přejmenován nebo smazán, případně "
       "je odpojený disk či síťová složka.",
       "No such file or directory",
       true},
      {{loader::LoadErrorCode::accessDenied, "Permission denied", "", {}},
       "K souboru nemáte přístup. Na Androidu může jít o zrušené oprávnění – otevřete soubor "
       "znovu přes „Otevřít“.",
       "Permission denied",
       false},
      {{static_cast<loader::LoadErrorCode>(200), "", "x.dxf", {}},
       "Při zpracování výkresu došlo k neočekávané chybě.",
       "",
       false},
      {{loader::LoadErrorCode::emptyFile, "", "x.dxf", {}}, "Soubor je prázdný.", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.code);
    const ErrorDialogTexts t = errorDialogTexts(c.error);
    EXPECT_EQ(t.heading, "Výkres se nepodařilo otevřít");
    EXPECT_EQ(t.name, c.error.name);
    EXPECT_EQ(t.message, c.message);
    EXPECT_EQ(t.detail, c.detail);
    EXPECT_EQ(t.offersRemoval, c.removal);
  }
}

}  // namespace
}  // namespace tavrin::app
