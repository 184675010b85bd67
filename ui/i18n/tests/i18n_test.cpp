/*
 * Checks the Czech texts the user interface shows: catalogue messages, system errors, numbers and
 * dates. The tests call the catalogue's free functions with fixed input and compare whole strings,
 * so a changed dash, quote or space fails them. Larger groups of cases sit in tables, walked by a
 * loop whose trace names the failing entry. The tests share no state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/i18n/catalogue.h"

namespace tavrin::i18n {
namespace {

TEST(MessageText, FillsPlaceholdersAndKeepsTypography) {
  struct Case {
    std::string key;
    std::vector<MessageValue> values;
    std::string expected;
  };
  // Values are matched by name, not by position: layers.count is given total before visible, yet
  // the text reads "4 z 9".
  const Case cases[] = {
      {"recent.removed", {{"name", "plán A.dxf"}}, "Výkres „plán A.dxf“ byl odebrán ze seznamu."},
      {"errors.unsupportedDwgVersion",
       {{"detail", "R10"}},
       "Tato verze DWG (R10) není podporována. Zkuste výkres uložit jako DXF nebo novější DWG."},
      {"search.counter", {{"current", 3}, {"total", 17}}, "3 / 17"},
      {"layers.count", {{"total", 9}, {"visible", 4}}, "4 z 9 viditelných"},
      {"errors.images",
       {{"count", 2}},
       "Rastrové obrázky (2) se nezobrazují, vyznačen je jen jejich rámeček."},
      // A value that looks like a placeholder is inserted as it stands, never expanded again.
      {"export.saved", {{"name", "{{name}}.pdf"}}, "Uloženo: {{name}}.pdf"},
      // Markup is plain text here; nothing is escaped.
      {"export.failed", {{"detail", "<b>&amp;"}}, "Export se nepodařil: <b>&amp;"},
      {"toolbar.zoomOut", {}, "Oddálit (−)"},
      {"progress.read", {}, "Čtení souboru…"},
      {"status.units.0", {}, ""},
      {"errors.title", {}, "Výkres se nepodařilo otevřít"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(messageText(c.key, c.values), c.expected);
  }
}

TEST(MessageText, MissingKeysFallBackToTheGivenDefault) {
  EXPECT_EQ(messageText("status.units.3", {}, ""), "");
  // The default may itself be a lookup, so an unknown code ends in the text of errors.internal.
  EXPECT_EQ(messageText("errors.noSuchCode", {}, messageText("errors.internal")),
            "Při zpracování výkresu došlo k neočekávané chybě.");
  // An existing empty text is a text, not a miss.
  EXPECT_EQ(messageText("status.units.0", {}, "default"), "");
  EXPECT_TRUE(hasMessage("status.units.0"));
  // A group is not a text.
  EXPECT_FALSE(hasMessage("errors"));
  EXPECT_EQ(messageText("errors", {}, "x"), "x");
  // Without a default the key shows, so that a forgotten text is visible.
  EXPECT_EQ(messageText("no.such.key"), "no.such.key");
}

TEST(MessageText, EveryErrorCodeOfTheOpenPathHasAText) {
  // The codes are listed by hand, so a new one is checked only once it is added here. hasMessage()
  // is asked because messageText() would answer a missing key with the key.
  for (const char* code :
       {"unknownFormat", "emptyFile", "corrupted", "unsupportedDwgVersion", "dwgNotAvailable",
        "tooLarge", "internal", "fileMissing", "accessDenied", "readFailed"}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(hasMessage(std::string("errors.") + code));
  }
  for (const char* stage : {"read", "convert", "parse", "build", "render"}) {
    SCOPED_TRACE(stage);
    EXPECT_TRUE(hasMessage(std::string("progress.") + stage));
  }
}

TEST(SystemErrors, CzechWordsComeFirstAndTheSystemsTextAfter) {
  struct Case {
    int number;
    const char* raw;
    std::string expected;
  };
  // The expected texts spell the errno values out, so the table holds where the platform's macros
  // have these numbers. An empty system text also drops the comma before the number.
  const Case cases[] = {
      {ENOENT, "No such file or directory",
       "Soubor nebo složka neexistuje (No such file or directory, errno 2)"},
      {EACCES, "Permission denied", "Přístup odepřen (Permission denied, errno 13)"},
      {EISDIR, "Is a directory", "Je to složka, ne soubor (Is a directory, errno 21)"},
      {ENOSPC, "/d/a.pdf: No space left on device",
       "Na disku není volné místo (/d/a.pdf: No space left on device, errno 28)"},
      {EROFS, "Read-only file system",
       "Disk nebo složka je jen pro čtení (Read-only file system, errno 30)"},
      {ENOENT, "", "Soubor nebo složka neexistuje (errno 2)"},
      // Numbers without words of their own keep the system's text, still with the number.
      {EIO, "Input/output error", "Input/output error (errno 5)"},
      {EIO, "", "errno 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(systemErrorText(c.number, c.raw), c.expected);
  }
}

TEST(CzechNumbers, DecimalsUseACommaAndNoGrouping) {
  struct Case {
    double number;
    int digits;
    std::string expected;
  };
  // 2.25 is exact in binary, so one digit is a true tie: 2,3 asks for rounding away from zero,
  // where half-to-even would give 2,2. Zero digits leave out the comma too.
  const Case cases[] = {
      {1234.5, 3, "1234,500"}, {0, 3, "0,000"},    {1.0, 1, "1,0"},
      {2.25, 1, "2,3"},        {-0.5, 2, "-0,50"}, {1234567.0, 0, "1234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " digits " << c.digits);
    EXPECT_EQ(decimalText(c.number, c.digits), c.expected);
  }
  EXPECT_EQ(decimalText(1234.5), "1234,500");
}

TEST(CzechNumbers, CountsAreGroupedByThousands) {
  EXPECT_EQ(countText(12), "12");
  // The separator is a no-break space, so a line end cannot split the number.
  EXPECT_EQ(countText(12345), "12\u00a0345");
  EXPECT_EQ(countText(1234567), "1\u00a0234\u00a0567");
}

// Instants are milliseconds since the Unix epoch, and the zone is passed by name, so the machine's
// own zone does not matter. The hour has no leading zero.
TEST(CzechDates, ClockAndDateTextsInAGivenZone) {
  // 2024-03-05 08:05:00 UTC is 09:05 in Prague (winter time).
  const std::int64_t instant = 1709625900000;
  EXPECT_EQ(clockText(instant, "Europe/Prague"), "9:05");
  EXPECT_EQ(dateText(instant, "Europe/Prague"), "5. 3. 2024");
  // 23:30 UTC on 5 March is already 6 March in Prague: the day follows the zone.
  const std::int64_t lateEvening = 1709681400000;
  // Only differences are compared, so the day the numbers count from does not matter.
  EXPECT_EQ(localDayNumber(lateEvening, "Europe/Prague") - localDayNumber(instant, "Europe/Prague"),
            1);
  EXPECT_EQ(localDayNumber(lateEvening, "UTC") - localDayNumber(instant, "UTC"), 0);
}

}  // namespace
}  // namespace tavrin::i18n
