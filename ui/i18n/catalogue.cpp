/*
 * Looks up Czech user-interface texts by key, fills in their placeholders, and turns numbers,
 * instants and system error numbers into Czech text through ICU. The message table is sorted at
 * compile time; the presence test, the message builder and, for known error numbers, the error
 * text search it through one lookup helper. Number functions each build a formatter and pass it to
 * a shared helper, while the clock and short date differ only in the field list they hand to
 * another. The shared state is constant once set up: the sorted table and a single locale object.
 * ICU failures are not thrown: text functions give an empty string, and the day number falls back
 * to UTC arithmetic.
 */
#include "ui/i18n/catalogue.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <utility>

namespace tavrin::i18n {

namespace {

// One row of the table. Both views point at string literals, which live as long as the program, so
// sorting moves only views and a found text needs no copy. The text may hold placeholders in
// double braces.
struct Entry {
  std::string_view key;
  std::string_view text;
};

// The texts are fixed as written, typographic quotes, dashes and ellipses included.
constexpr Entry kEntries[] = {
    {"app.name", "Tavrin"},
    {"app.tagline", "Rychlý prohlížeč výkresů DWG a DXF"},
    {"toolbar.open", "Otevřít"},
    {"toolbar.openHint", "Otevřít výkres (Ctrl+O)"},
    {"toolbar.recent", "Nedávné"},
    {"toolbar.layersHint", "Hladiny (Ctrl+L)"},
    {"toolbar.searchHint", "Hledat text (Ctrl+F)"},
    {"toolbar.zoomIn", "Přiblížit (+)"},
    {"toolbar.zoomOut", "Oddálit (−)"},
    {"toolbar.zoomExtents", "Zoom na vše (F)"},
    {"toolbar.zoomWindow", "Zoom oknem (tažením vyberte oblast)"},
    {"copy.done", "Pohled je zkopírovaný do schránky jako obrázek."},
    {"copy.failed", "Pohled se nepodařilo zkopírovat."},
    {"toolbar.viewBack", "Předchozí pohled (Alt+←)"},
    {"toolbar.viewForward", "Následující pohled (Alt+→)"},
    {"toolbar.fullscreen", "Celá obrazovka (F11)"},
    {"toolbar.exitFullscreen", "Ukončit celou obrazovku (Esc)"},
    {"toolbar.export", "Export (PDF, PNG, JPG, GIF)"},
    {"toolbar.print", "Tisk (Ctrl+P)"},
    {"toolbar.background", "Přepnout pozadí (tmavé/světlé)"},
    {"toolbar.lineweights", "Zobrazit tloušťky čar"},
    {"toolbar.about", "O aplikaci"},
    {"toolbar.more", "Další"},
    {"start.subtitle", "Podporované formáty: DWG (R13 až 2018+) a DXF (všechny verze)."},
    {"start.openButton", "Otevřít soubor…"},
    {"start.dropHint", "nebo soubor přetáhněte sem"},
    {"start.samples", "Ukázkové výkresy"},
    {"recent.title", "Nedávné výkresy"},
    {"recent.empty", "Zatím jste neotevřeli žádný výkres."},
    {"recent.clear", "Vymazat seznam"},
    {"recent.cleared", "Seznam nedávných výkresů byl vymazán (soubory zůstaly beze změny)."},
    {"recent.removed", "Výkres „{{name}}“ byl odebrán ze seznamu."},
    {"recent.undo", "Vrátit"},
    {"recent.remove", "Odebrat ze seznamu"},
    {"recent.openOther", "Otevřít jiný výkres…"},
    {"recent.now", "právě teď"},
    {"recent.today", "dnes {{value}}"},
    {"recent.yesterday", "včera {{value}}"},
    {"recent.date", "{{value}}"},
    {"recent.android", "Úložiště zařízení"},
    {"recent.web", "Web"},
    {"drop.title", "Pusťte soubor pro otevření"},
    {"drop.hint", "DWG nebo DXF"},
    {"progress.read", "Čtení souboru…"},
    {"progress.convert", "Převod DWG (LibreDWG)…"},
    {"progress.parse", "Zpracování výkresu…"},
    {"progress.build", "Příprava geometrie…"},
    {"progress.render", "Vykreslování…"},
    {"status.layout", "Rozvržení"},
    {"status.noFile", "Žádný výkres"},
    {"status.entities", "{{count}} entit"},
    {"status.units.0", ""},
    {"status.units.1", "in"},
    {"status.units.2", "ft"},
    {"status.units.4", "mm"},
    {"status.units.5", "cm"},
    {"status.units.6", "m"},
    {"status.units.7", "km"},
    {"layers.title", "Hladiny"},
    {"layers.count", "{{visible}} z {{total}} viditelných"},
    {"layers.searchPlaceholder", "Hledat hladinu…"},
    {"layers.filterIcon", "Hledat hladinu"},
    {"search.queryIcon", "Hledat ve výkresu"},
    {"body.drawingArea", "Výkres"},
    {"layers.showAll", "Zobrazit vše"},
    {"layers.hideAll", "Skrýt vše"},
    {"layers.showFiltered", "Zobrazit nalezené"},
    {"layers.hideFiltered", "Skrýt nalezené"},
    {"layers.isolate", "Zobrazit jen tuto hladinu"},
    {"layers.rowHint", "Klepnutím přepnete viditelnost"},
    {"layers.frozen", "Ve výkresu zmrazená"},
    {"layers.locked", "Ve výkresu zamčená"},
    {"layers.none", "Tento výkres neobsahuje žádné hladiny."},
    {"layers.noMatch", "Žádná hladina neodpovídá hledání."},
    {"inspect.title", "Vlastnosti"},
    {"inspect.copy", "Kopírovat"},
    {"inspect.copyHint", "Zkopíruje vlastnosti do schránky"},
    {"inspect.close", "Zavřít vlastnosti"},
    {"inspect.type", "Typ"},
    {"inspect.layer", "Hladina"},
    {"inspect.blocks", "Bloky"},
    {"inspect.layerChain", "Hladiny vnoření"},
    {"inspect.colour", "Barva"},
    {"inspect.linetype", "Typ čáry"},
    {"inspect.lineweight", "Tloušťka čáry"},
    {"inspect.length", "Délka"},
    {"inspect.radius", "Poloměr"},
    {"inspect.diameter", "Průměr"},
    {"inspect.majorRadius", "Hlavní poloosa"},
    {"inspect.minorRadius", "Vedlejší poloosa"},
    {"inspect.area", "Plocha"},
    {"inspect.measurement", "Naměřená hodnota"},
    {"inspect.tag", "Štítek"},
    {"inspect.text", "Text"},
    {"inspect.foreground", "podle pozadí (bílá/černá)"},
    {"inspect.aci", "barva {{index}}"},
    {"inspect.defaultWeight", "výchozí"},
    {"toolbar.measure", "Měřit: vzdálenost, délka, plocha, úhel (M)"},
    {"measure.distance", "Vzdálenost"},
    {"measure.length", "Délka lomené čáry"},
    {"measure.area", "Plocha"},
    {"measure.angle", "Úhel"},
    {"measure.pickFirst", "klepněte na první bod (režim: 1 vzdálenost, 2 délka, 3 plocha, 4 úhel)"},
    {"measure.pickNext", "klepněte na další bod"},
    {"measure.finishHint", "Enter ukončí"},
    {"measure.snap.end", "Koncový bod"},
    {"measure.snap.middle", "Střed úsečky"},
    {"measure.snap.centre", "Střed"},
    {"measure.snap.nearest", "Nejbližší bod"},
    {"search.title", "Hledat text"},
    {"search.placeholder", "Hledat ve výkresu…"},
    {"search.exact", "Rozlišovat velikost písmen a diakritiku"},
    {"search.exactShort", "Aa"},
    {"search.wholeWord", "Jen celá slova"},
    {"search.wholeWordShort", "Slovo"},
    {"search.prev", "Předchozí (Shift+Enter)"},
    {"search.next", "Další (Enter, F3)"},
    {"search.counter", "{{current}} / {{total}}"},
    {"search.found", "Nalezeno: {{count}}"},
    {"search.truncated", "Zobrazeno prvních {{count}} výsledků, upřesněte hledání."},
    {"search.noResults", "Nic nenalezeno."},
    {"search.noTexts", "Výkres neobsahuje žádné texty."},
    {"search.hint",
     "Hledá v textech, odstavcích, atributech, kótách a názvech bloků, včetně textů vnořených v "
     "blocích. Velikost písmen a diakritika se ve výchozím stavu ignorují."},
    {"search.hiddenLayer", "Na skryté hladině – po výběru se hladina zobrazí"},
    {"search.layerShown", "Zobrazena hladina: {{list}}"},
    {"search.inBlock", "blok {{name}}"},
    {"search.layer", "hladina {{name}}"},
    {"search.tag", "atribut {{tag}}"},
    {"search.kind.TEXT", "Text"},
    {"search.kind.MTEXT", "Odstavec"},
    {"search.kind.ATTRIB", "Atribut"},
    {"search.kind.DIM", "Kóta"},
    {"search.kind.MLEADER", "Odkaz"},
    {"search.kind.BLOCK", "Blok"},
    {"layouts.model", "Model"},
    {"errors.title", "Výkres se nepodařilo otevřít"},
    {"errors.unknownFormat", "Soubor není výkres DXF ani DWG, nebo má neznámý formát."},
    {"errors.emptyFile", "Soubor je prázdný."},
    {"errors.corrupted", "Soubor je poškozený nebo neúplný a nelze ho přečíst."},
    {"errors.unsupportedDwgVersion",
     "Tato verze DWG ({{detail}}) není podporována. Zkuste výkres uložit jako DXF nebo novější "
     "DWG."},
    {"errors.dwgNotAvailable",
     "Načítání DWG ({{detail}}) není v této sestavě dostupné. Výkres uložte jako DXF."},
    {"errors.tooLarge", "Soubor je příliš velký pro dostupnou paměť."},
    {"errors.readFailed",
     "Soubor nelze přečíst. Zkontrolujte, zda existuje a máte k němu oprávnění."},
    {"errors.fileMissing",
     "Soubor už na původním místě není – mohl být přesunut, přejmenován nebo smazán, případně je "
     "odpojený disk či síťová složka."},
    {"errors.accessDenied",
     "K souboru nemáte přístup. Na Androidu může jít o zrušené oprávnění – otevřete soubor znovu "
     "přes „Otevřít“."},
    {"errors.removeFromRecent", "Odebrat ze seznamu"},
    {"errors.internal", "Při zpracování výkresu došlo k neočekávané chybě."},
    {"errors.details", "Podrobnosti"},
    {"system.fileMissing", "Soubor nebo složka neexistuje"},
    {"system.accessDenied", "Přístup odepřen"},
    {"system.isDirectory", "Je to složka, ne soubor"},
    {"system.noSpace", "Na disku není volné místo"},
    {"system.readOnly", "Disk nebo složka je jen pro čtení"},
    {"system.tooLarge", "Soubor je příliš velký"},
    {"errors.close", "Zavřít"},
    {"errors.unsupportedEntities", "Některé objekty nejsou podporovány a nezobrazí se: {{list}}"},
    {"errors.images",
     "Rastrové obrázky ({{count}}) se nezobrazují, vyznačen je jen jejich rámeček."},
    {"about.version", "Verze {{version}}"},
    {"about.built", "Sestaveno {{date}}"},
    {"about.description",
     "Open-source prohlížeč 2D výkresů DWG a DXF pro počítače s Linuxem. Výkresy zobrazuje, "
     "hledá v nich texty, exportuje je do PDF a obrázků a tiskne; nikdy je neupravuje."},
    {"about.license", "Licence"},
    {"about.licenseLink", "Plné znění licence GPL-3.0"},
    {"about.source", "Zdrojový kód"},
    {"about.libraries", "Použité knihovny a jejich licence"},
    {"about.library", "Knihovna"},
    {"about.purpose", "Účel"},
    {"about.licenseCol", "Licence"},
    {"about.close", "Zavřít"},
    {"export.title", "Export výkresu"},
    {"export.format", "Formát"},
    {"export.formatHint.pdf", "Vektorový – ostrý při libovolném přiblížení, vhodný k tisku."},
    {"export.formatHint.png", "Obrázek bez ztráty kvality."},
    {"export.formatHint.jpg", "Menší obrázek, mírně ztrátová komprese."},
    {"export.formatHint.gif", "Obrázek s paletou 256 barev (nejvýše 4000 px)."},
    {"export.range", "Rozsah"},
    {"export.rangeExtents", "Celý výkres"},
    {"export.rangeSheet", "Celý list"},
    {"export.rangeView", "Aktuální pohled"},
    {"export.rangeWindow", "Výřez"},
    {"export.rangeWindowHint", "Obdélník, který vyznačíte tažením na výkrese"},
    {"export.pickWindow", "Vyznačte tažením obdélník na výkrese. Esc vrátí dialog beze změny."},
    {"export.paper", "Papír"},
    {"export.paperLayout", "Podle rozvržení (1:1)"},
    {"export.orientation", "Orientace"},
    {"export.orient.auto", "Automaticky"},
    {"export.orient.portrait", "Na výšku"},
    {"export.orient.landscape", "Na šířku"},
    {"export.resolution", "Rozlišení (delší strana)"},
    {"export.px", "{{size}} px"},
    {"export.background", "Pozadí"},
    {"export.bgWhite", "Bílé"},
    {"export.bgDark", "Tmavé (jako obrazovka)"},
    {"export.colors", "Barvy"},
    {"export.colorsColor", "Barevně"},
    {"export.colorsMono", "Černobíle"},
    {"export.lineweights", "Tloušťky čar"},
    {"export.scale", "Měřítko"},
    {"export.scaleFit", "Přizpůsobit stránce"},
    {"export.scaleFits", "Výkres se v tomto měřítku na stránku vejde."},
    {"export.scaleCut",
     "Výkres se v tomto měřítku nevejde: stránka je na střed rozsahu a zbytek se ořízne."},
    {"export.scaleNoUnits", "Výkres neuvádí jednotky ($INSUNITS) – měřítko počítá s milimetry."},
    {"export.scaleInvalid", "Měřítko zapište jako 1:N nebo N:1, například 1:75."},
    {"export.pdfLayers", "Hladiny v PDF"},
    {"export.pdfText", "Prohledávatelný text"},
    {"export.note", "Exportuje se rozvržení „{{layout}}“ s hladinami, které jsou právě zobrazené."},
    {"export.run", "Exportovat"},
    {"export.rendering", "Vykresluji… {{percent}} %"},
    {"export.encoding", "Ukládám obrázek…"},
    {"export.saved", "Uloženo: {{name}}"},
    {"export.empty", "Rozvržení je prázdné – není co exportovat."},
    {"export.failed", "Export se nepodařil: {{detail}}"},
    {"print.title", "Tisk výkresu"},
    {"print.run", "Tisknout"},
    {"print.note",
     "Tiskne se rozvržení „{{layout}}“ s hladinami, které jsou právě zobrazené. Tiskárnu a počet "
     "kopií zvolíte v dalším kroku."},
    {"print.preparing", "Připravuji tisk…"},
    {"print.failed", "Tisk se nepodařil: {{detail}}"},
    {"common.close", "Zavřít"},
    {"common.cancel", "Zrušit"},
};

// A copy of the table ordered by key, so that the rows above can stay grouped by topic while
// lookup is a binary search. It is built during compilation and costs nothing at start. Keys must
// be unique: the sort is not stable, so with two equal keys it would be unspecified which text is
// found.
constexpr auto kSorted = [] {
  // The size comes from the table itself, so adding or removing a row needs no change here.
  std::array<Entry, std::size(kEntries)> sorted{};
  std::copy(std::begin(kEntries), std::end(kEntries), sorted.begin());
  // This order has to stay the same as the comparison in the lookup below. If only one of them
  // changed, for example to ignore case, the binary search would miss keys that exist.
  std::sort(sorted.begin(), sorted.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return sorted;
}();

// Returns a pointer into the sorted table, valid for the whole run, or null when the key has no
// entry. Matching is exact, including case.
const Entry* find(std::string_view key) {
  const auto it = std::lower_bound(kSorted.begin(), kSorted.end(), key,
                                   [](const Entry& e, std::string_view k) { return e.key < k; });
  // The search yields the first key not less than the one asked for, which need not be equal:
  // "export.p" lands on "export.paper". Hence the equality test, and before it the end test for a
  // key greater than the last one.
  return it != kSorted.end() && it->key == key ? &*it : nullptr;
}

// Built on first use and then shared. Initialisation of a local static is thread-safe, so
// concurrent first calls are fine.
const icu::Locale& czech() {
  static const icu::Locale locale("cs", "CZ");
  return locale;
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  // ICU appends to the string rather than replacing it, so it has to start empty.
  text.toUTF8String(out);
  return out;
}

// Makes a new zone object that the caller owns; the users below release it straight into an ICU
// object that adopts it. ICU answers an unrecognised name with its unknown zone, which behaves
// like GMT, not with null, so a mistyped name shows as shifted times rather than as an error.
std::unique_ptr<icu::TimeZone> zoneOf(std::string_view name) {
  if (name.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
  // The length is passed explicitly because a string view need not end with a null character.
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))));
}

// Formats by skeleton: the caller names just the fields and their widths, and ICU picks their
// order and punctuation for the locale. The result is empty when the generator or the format
// cannot be made.
std::string formatInstant(std::int64_t epochMs, std::string_view timeZone, const char* skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(czech(), status));
  if (U_FAILURE(status)) return {};
  // The status is not tested right after this call. ICU functions do nothing when handed a status
  // that already holds a failure, so the one test after the format is built covers both steps.
  const icu::UnicodeString pattern = generator->getBestPattern(skeleton, status);
  icu::SimpleDateFormat format(pattern, czech(), status);
  if (U_FAILURE(status)) return {};
  // The format takes ownership of the zone, hence the release; keeping the pointer owned here as
  // well would delete it twice.
  format.adoptTimeZone(zoneOf(timeZone).release());
  icu::UnicodeString out;
  // ICU dates are doubles counting milliseconds from the same epoch, so the value needs no
  // scaling.
  format.format(static_cast<UDate>(epochMs), out);
  return toUtf8(out);
}

// Common last step of the number functions, which differ only in the formatter they set up. Gives
// an empty string when formatting fails.
std::string formatNumber(const icu::number::LocalizedNumberFormatter& formatter, double number) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber formatted = formatter.formatDouble(number, status);
  if (U_FAILURE(status)) return {};
  return toUtf8(formatted.toString(status));
}

// Julian day numbering, like the calendar's, for the unlikely case that ICU cannot make one.
std::int64_t utcDayNumber(std::int64_t epochMs) {
  constexpr std::int64_t kDayMs = 86'400'000;
  // The Julian day number of 1970-01-01, which puts this result on the same scale as the calendar
  // field read in localDayNumber.
  constexpr std::int64_t kJulianDayOfEpoch = 2'440'588;
  // Integer division rounds towards zero, so instants before the epoch need one day less unless
  // they fall exactly on midnight. For -1 the quotient is 0 and the remainder -1, giving day -1;
  // for -86400000 the quotient is -1 and the remainder 0, which is already right.
  const std::int64_t days = epochMs / kDayMs - (epochMs % kDayMs < 0 ? 1 : 0);
  return days + kJulianDayOfEpoch;
}

}  // namespace

bool hasMessage(std::string_view key) {
  // Tests the key and not the text, so an entry with a blank text still counts as present.
  return find(key) != nullptr;
}

// Copies the text in one pass, with pos marking the first character not yet handled. For
// "Nalezeno: {{count}}" and count 3, the braces open at 10 and close at 17, so the ten characters
// before them are copied, then "3", and pos becomes 19, the end of the text.
std::string messageText(std::string_view key, std::span<const MessageValue> values,
                        std::optional<std::string_view> defaultValue) {
  const Entry* entry = find(key);
  // The default and the key are returned as they stand; placeholders in a default are not
  // replaced.
  if (!entry) return std::string(defaultValue ? *defaultValue : key);
  const std::string_view text = entry->text;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find("{{", pos);
    // Leaving the loop here, or below when the closing braces are absent, keeps pos where it was,
    // so the unhandled rest is copied literally after the loop.
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    out.append(text, pos, open - pos);
    // The name is whatever stands between the braces, spaces included, and is compared exactly:
    // "{{ name }}" would not match a value called "name".
    const std::string_view name = text.substr(open + 2, close - open - 2);
    // If two values share a name, the first one is used.
    const auto value = std::find_if(values.begin(), values.end(),
                                    [&](const MessageValue& v) { return v.name == name; });
    if (value != values.end()) {
      out += value->text;
    } else {
      // Without a value, the placeholder is copied together with its braces; the length runs from
      // the opening pair to just past the closing pair.
      out.append(text, open, close + 2 - open);
    }
    // Moves on in the source text, not in the output, which is why braces inside an inserted value
    // are never taken for a placeholder.
    pos = close + 2;
  }
  // pos can equal the length when the text ends with a placeholder; that is a valid position and
  // appends nothing.
  out.append(text, pos);
  return out;
}

std::string decimalText(double number, int digits) {
  // Out-of-range requests are brought to the nearest limit instead of failing: -1 gives no
  // decimals and 50 gives 20.
  const int places = std::clamp(digits, 0, 20);
  // The rounding mode is set because ICU rounds halves to the even neighbour by default. With
  // half-up, 0.125 at two places becomes "0,13" and not "0,12". The fixed fraction also keeps
  // trailing zeros.
  return formatNumber(icu::number::NumberFormatter::withLocale(czech())
                          .precision(icu::number::Precision::fixedFraction(places))
                          .roundingMode(UNUM_ROUND_HALFUP)
                          .grouping(UNUM_GROUPING_OFF),
                      number);
}

// The count passes through a double, which is exact for magnitudes up to 2 to the power 53; beyond
// that the last digits may be rounded.
std::string countText(std::int64_t count) {
  return formatNumber(icu::number::NumberFormatter::withLocale(czech())
                          .precision(icu::number::Precision::integer())
                          .grouping(UNUM_GROUPING_AUTO),
                      static_cast<double>(count));
}

std::string clockText(std::int64_t epochMs, std::string_view timeZone) {
  // In a skeleton, a single H asks for the 24-hour clock without a leading zero and mm for
  // two-digit minutes; the separator comes from the locale.
  return formatInstant(epochMs, timeZone, "Hmm");
}

std::string dateText(std::int64_t epochMs, std::string_view timeZone) {
  // Single letters ask for the plain numeric form of year, month and day. Their order here does
  // not matter, as the locale decides the order shown.
  return formatInstant(epochMs, timeZone, "yMd");
}

// Uses ICU's ready-made long and short styles instead of a skeleton, so the wording between date
// and time also comes from the locale data.
std::string longDateTimeText(std::int64_t epochMs, std::string_view timeZone) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kLong, icu::DateFormat::kShort, czech()));
  // This factory has no status argument and reports failure by a null pointer, so it must be
  // tested before the zone is handed over.
  if (!format) return {};
  format->adoptTimeZone(zoneOf(timeZone).release());
  icu::UnicodeString out;
  format->format(static_cast<UDate>(epochMs), out);
  return toUtf8(out);
}

// Asks a calendar set to the zone for its Julian day, which changes at local midnight. Instant
// 84600000 is 23:30 UTC on 1 January 1970, day 2440588, but in a zone one hour ahead it is already
// 2 January, day 2440589. Numbers to be subtracted should come from the same zone.
std::int64_t localDayNumber(std::int64_t epochMs, std::string_view timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(zoneOf(timeZone).release(), czech(), status));
  // The fallback ignores the zone, so near midnight it can differ by a day from the local number,
  // but it stays on the same scale.
  if (U_FAILURE(status)) return utcDayNumber(epochMs);
  calendar->setTime(static_cast<UDate>(epochMs), status);
  // Setting the time and reading the field share one status, and a failure in the first makes the
  // second do nothing, so the test below covers both. The value must not be used before it.
  const std::int32_t julianDay = calendar->get(UCAL_JULIAN_DAY, status);
  if (U_FAILURE(status)) return utcDayNumber(epochMs);
  return julianDay;
}

// Picks a catalogue key by error number, then joins the Czech text, the raw text and the number.
// The number is part of the result in each case, even when the raw text is empty.
std::string systemErrorText(int number, std::string_view raw) {
  const char* key = nullptr;
  switch (number) {
    case ENOENT:
    // This error means that a part of the path is not a folder, so the file cannot exist there; it
    // gets the same words as a missing file.
    case ENOTDIR: key = "system.fileMissing"; break;
    case EACCES:
    case EPERM: key = "system.accessDenied"; break;
    case EISDIR: key = "system.isDirectory"; break;
    case ENOSPC:
    // An exhausted disk quota is presented to the user as a full disk.
    case EDQUOT: key = "system.noSpace"; break;
    case EROFS: key = "system.readOnly"; break;
    case EFBIG: key = "system.tooLarge"; break;
    default: break;
  }
  const std::string tail = "errno " + std::to_string(number);
  // Without a Czech text the raw one leads: 5 with "Input/output error" gives "Input/output error
  // (errno 5)", and with no raw text just "errno 5".
  if (!key) return raw.empty() ? tail : std::string(raw) + " (" + tail + ")";
  // With a known cause the brackets hold the raw text and the number, or the number alone when
  // there is no raw text, which avoids a stray comma.
  return messageText(key) + " (" + (raw.empty() ? tail : std::string(raw) + ", " + tail) + ")";
}

}  // namespace tavrin::i18n
