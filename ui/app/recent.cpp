/*
 * Keeps the list of recently opened drawings and words its entries for display. loadRecent reads
 * the stored JSON through cleanRecent, which accepts only usable entries; upsertRecent,
 * patchRecent and removeRecent each return a changed copy, and saveRecent writes a list back.
 * Entries are matched by the key that locatorKey derives from a path or address, so every
 * comparison must use that key and not the raw path. The remaining functions turn an entry's
 * place, time and size into short texts.
 */
#include "ui/app/recent.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ui/i18n/catalogue.h"

namespace tavrin::app {

namespace {

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

std::optional<std::int64_t> numberOf(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    // The bound lies just under 2^53, up to which a double holds whole numbers exactly, and it
    // keeps llround within range. Larger, infinite and non-numeric values give none.
    const double d = value.get<double>();
    if (std::isfinite(d) && std::abs(d) < 9.0e15) return std::llround(d);
  }
  return std::nullopt;
}

// Code points, so that shortening never cuts a Czech letter in half.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits tell the sequence length. A byte that is no valid lead stands alone
    // as one character, so the loop always moves forward.
    std::size_t len = c < 0x80           ? 1
                      : (c >> 5) == 0x6  ? 2
                      : (c >> 4) == 0xE  ? 3
                      : (c >> 3) == 0x1E ? 4
                                         : 1;
    // A sequence cut off by the end of the text is taken byte by byte instead of reading past the
    // end.
    if (i + len > s.size()) len = 1;
    // The mask drops the length bits. For "č" (C4 8D) the length is 2, C4 & 1F leaves 4, and the
    // next byte makes it 4 * 64 + 13 = 0x10D.
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string encodeUtf8(std::u32string_view s) {
  std::string out;
  for (const char32_t cp : s) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u32string lastChars(const std::u32string& text, std::size_t count) {
  return count >= text.size() ? text : text.substr(text.size() - count);
}

}  // namespace

// The prefix decides alone, and what matches none is a "path", including "C:\Plans" with its drive
// colon.
std::string locatorKind(std::string_view locator) {
  if (startsWithIgnoreCase(locator, "content://")) return "uri";
  // A native program's own assets are addressed as "qrc:/…"; a plain "/…" is a file-system
  // path here, not an address relative to a page.
  const bool web = startsWithIgnoreCase(locator, "http:") ||
                   startsWithIgnoreCase(locator, "https:") ||
                   startsWithIgnoreCase(locator, "blob:") || startsWithIgnoreCase(locator, "qrc:");
  return web ? "url" : "path";
}

// Two spellings of one Windows file must give one key: "C:/Plans/A.dxf" and "c:\plans\a.dxf" both
// become the latter. Web addresses and content URIs are kept letter for letter. A change to these
// rules makes stored keys differ, which storedKeysOutdated detects.
std::string locatorKey(std::string_view locator) {
  if (locatorKind(locator) != "path") return std::string(locator);
  std::string key(locator);
  if (!windowsPath(locator)) {
    // A POSIX file system tells "Plan.dxf" from "plan.dxf", and a backslash is an ordinary
    // character in a name there: only a trailing separator is dropped.
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
  }
  std::replace(key.begin(), key.end(), '/', '\\');
  while (!key.empty() && key.back() == '\\') key.pop_back();
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

// A drive letter with a colon or two leading backslashes mark a Windows path, whatever system the
// program runs on.
bool windowsPath(std::string_view path) {
  const bool drive =
      path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
  return drive || path.starts_with("\\\\");
}

bool storedKeysOutdated(const KeyValueStore& store) {
  const std::optional<std::string> text = store.get(kRecentKey);
  if (!text) return false;
  // With exceptions switched off, broken JSON parses to a discarded value, which is not an array
  // and so counts as not outdated.
  const nlohmann::json stored = nlohmann::json::parse(*text, nullptr, false);
  if (!stored.is_array()) return false;
  for (const nlohmann::json& item : stored) {
    if (!item.is_object()) continue;
    const auto path = item.find("path");
    if (path == item.end() || !path->is_string()) continue;
    const auto key = item.find("key");
    // A missing key is as outdated as one that differs from what locatorKey gives now.
    if (key == item.end() || *key != locatorKey(path->get<std::string>())) return true;
  }
  return false;
}

// Path and name are required and an item without them is dropped; the other fields fall back to
// zero or stay unset. Key and source are worked out anew from the path, so their stored values are
// ignored. Of several items with one key the first is kept, and dropped items do not count towards
// the limit.
RecentList cleanRecent(const nlohmann::json& value, std::size_t limit) {
  RecentList list;
  if (!value.is_array()) return list;
  for (const nlohmann::json& item : value) {
    if (list.size() >= limit) break;
    if (!item.is_object()) continue;
    const auto path = item.find("path");
    const auto name = item.find("name");
    if (path == item.end() || !path->is_string() || path->get<std::string>().empty()) continue;
    if (name == item.end() || !name->is_string()) continue;
    RecentEntry entry;
    entry.path = path->get<std::string>();
    entry.key = locatorKey(entry.path);
    if (containsKey(list, entry.key)) continue;
    entry.name = name->get<std::string>();
    entry.source = locatorKind(entry.path);
    if (const auto size = item.find("size"); size != item.end())
      entry.size = numberOf(*size).value_or(0);
    if (const auto at = item.find("openedAt"); at != item.end())
      entry.openedAt = numberOf(*at).value_or(0);
    // Comparing the JSON value directly also rejects a format that is not a string.
    if (const auto format = item.find("format");
        format != item.end() && (*format == "DWG" || *format == "DXF")) {
      entry.format = format->get<std::string>();
    }
    if (const auto thumb = item.find("thumb");
        thumb != item.end() && thumb->is_string() &&
        thumb->get<std::string>().starts_with("data:image/")) {
      entry.thumb = thumb->get<std::string>();
    }
    list.push_back(std::move(entry));
  }
  return list;
}

bool containsKey(const RecentList& list, std::string_view key) {
  return std::any_of(list.begin(), list.end(), [&](const RecentEntry& e) { return e.key == key; });
}

// The entry moves to the front and its older twin is left out. `entry.key` need not be set, since
// it is computed here.
RecentList upsertRecent(const RecentList& list, const RecentEntry& entry, std::size_t limit) {
  const std::string key = locatorKey(entry.path);
  const auto old =
      std::find_if(list.begin(), list.end(), [&](const RecentEntry& e) { return e.key == key; });
  RecentEntry merged = entry;
  merged.key = key;
  if (old != list.end()) {
    // A fresh entry may not yet have a picture or format, so the known ones are carried over until
    // patchRecent supplies new ones.
    if (!merged.thumb) merged.thumb = old->thumb;
    if (!merged.format) merged.format = old->format;
  }
  RecentList out;
  out.push_back(std::move(merged));
  for (const RecentEntry& e : list) {
    if (out.size() >= limit) break;
    if (e.key != key) out.push_back(e);
  }
  // This matters only for a limit of zero, where the new entry alone is already too many.
  if (out.size() > limit) out.resize(limit);
  return out;
}

// The entry keeps its place, path and key. An unset field means "leave as it is", so a patch
// cannot clear a thumbnail or format.
RecentList patchRecent(const RecentList& list, std::string_view locator,
                       const RecentPatch& fields) {
  const std::string key = locatorKey(locator);
  RecentList out = list;
  for (RecentEntry& e : out) {
    if (e.key != key) continue;
    if (fields.name) e.name = *fields.name;
    if (fields.size) e.size = *fields.size;
    if (fields.format) e.format = fields.format;
    if (fields.openedAt) e.openedAt = *fields.openedAt;
    if (fields.thumb) e.thumb = fields.thumb;
  }
  return out;
}

RecentList removeRecent(const RecentList& list, std::string_view locator) {
  const std::string key = locatorKey(locator);
  RecentList out;
  for (const RecentEntry& e : list) {
    if (e.key != key) out.push_back(e);
  }
  return out;
}

// The ordered JSON type writes the fields in the order set here; an absent format or thumbnail
// gets no field at all.
nlohmann::ordered_json recentToJson(const RecentList& list, bool withThumbs) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const RecentEntry& e : list) {
    nlohmann::ordered_json j;
    j["key"] = e.key;
    j["name"] = e.name;
    j["path"] = e.path;
    j["source"] = e.source;
    j["size"] = e.size;
    if (e.format) j["format"] = *e.format;
    j["openedAt"] = e.openedAt;
    if (withThumbs && e.thumb) j["thumb"] = *e.thumb;
    out.push_back(std::move(j));
  }
  return out;
}

RecentList loadRecent(const KeyValueStore& store) {
  const std::optional<std::string> text = store.get(kRecentKey);
  if (!text) return {};
  return cleanRecent(nlohmann::json::parse(*text, nullptr, false));
}

bool saveRecent(KeyValueStore& store, const RecentList& list) {
  const auto dump = [](const nlohmann::ordered_json& j) {
    // Invalid UTF-8, possible in a file name, is replaced in the output, where the default handler
    // would throw.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  };
  if (store.set(kRecentKey, dump(recentToJson(list, true)))) return true;
  // The store may refuse a text that is too large, so the list is tried again without its
  // pictures. Only the stored form loses them; `list` is unchanged.
  return store.set(kRecentKey, dump(recentToJson(list, false)));
}

std::string folderOf(const RecentEntry& entry) {
  if (entry.source != "path") return {};
  const std::size_t cut = entry.path.find_last_of("\\/");
  // A file directly under "/" has its only separator at 0 and gives an empty folder text.
  if (cut == std::string::npos || cut == 0) return {};
  return entry.path.substr(0, cut);
}

// Lengths count code points. The first piece and as many last pieces as fit are kept:
// "C:\Projects\Houses\North\Plans" with maximum 20 becomes "C:\…\North\Plans", since adding
// "Houses" would need 23.
std::string shortenPath(std::string_view text, std::size_t maximum) {
  const std::u32string chars = decodeUtf8(text);
  if (chars.size() <= maximum) return std::string(text);
  const std::u32string ellipsis = U"\u2026";
  const auto tailOnly = [&] {
    // The check for zero keeps the unsigned subtraction from wrapping.
    return encodeUtf8(ellipsis + lastChars(chars, maximum > 0 ? maximum - 1 : 0));
  };
  std::vector<std::u32string> pieces(1);
  for (const char32_t c : chars) {
    if (c == U'\\' || c == U'/') {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  const char32_t separator = chars.find(U'\\') != std::u32string::npos ? U'\\' : U'/';
  // With at most one separator there is no middle to leave out. The loop below also relies on this
  // return, as it needs at least three pieces.
  if (pieces.size() <= 2) return tailOnly();
  const std::u32string& head = pieces.front();
  std::u32string tail = pieces.back();
  for (std::size_t i = pieces.size() - 2; i >= 1; --i) {
    std::u32string candidate = pieces[i] + separator + tail;
    // The 3 stands for two separators and the ellipsis.
    if (head.size() + candidate.size() + 3 > maximum) break;
    tail = std::move(candidate);
  }
  std::u32string result = head + separator + ellipsis + separator + tail;
  // The last piece is kept even when it does not fit; an excess of two characters is accepted,
  // beyond that only the end of the text is shown.
  if (result.size() > maximum + 2) return tailOnly();
  return encodeUtf8(result);
}

std::string locationText(const RecentEntry& entry, std::size_t maximum) {
  if (entry.source == "uri") return i18n::messageText("recent.android");
  if (entry.source == "url") return i18n::messageText("recent.web");
  return shortenPath(folderOf(entry), maximum);
}

RelativeTime relativeTime(std::int64_t time, std::int64_t now, std::string_view timeZone) {
  // Tested before the day count, so 30 seconds across midnight is still "now". A time in the
  // future skips this case.
  if (now >= time && now - time < 60'000) return {"now", ""};
  // Calendar days in the given zone count, not spans of 24 hours: from 23:50 to 00:20 is
  // "yesterday". A negative difference ends up as a date.
  const std::int64_t days =
      i18n::localDayNumber(now, timeZone) - i18n::localDayNumber(time, timeZone);
  if (days == 0) return {"today", i18n::clockText(time, timeZone)};
  if (days == 1) return {"yesterday", i18n::clockText(time, timeZone)};
  return {"date", i18n::dateText(time, timeZone)};
}

std::string relativeTimeText(const RelativeTime& time) {
  return i18n::messageText("recent." + time.kind, {{"value", time.value}});
}

std::string sizeText(std::int64_t bytes) {
  if (bytes <= 0) return {};
  constexpr std::int64_t kMebibyte = 1'048'576;
  if (bytes >= kMebibyte) {
    return i18n::decimalText(static_cast<double>(bytes) / kMebibyte, 1) + " MB";
  }
  // Rounds up, so 1 byte shows as 1 kB and 1500 bytes as 2 kB; an unknown size of zero shows
  // nothing.
  const std::int64_t kibibytes = std::max<std::int64_t>(1, (bytes + 1023) / 1024);
  return std::to_string(kibibytes) + " kB";
}

}  // namespace tavrin::app
