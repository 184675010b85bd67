#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/app/key_value_store.h"

// The list of recently opened drawings and the small text rules that show it. Pure
// functions on values: list operations return new lists and never change their arguments.
namespace tavrin::app {

inline constexpr std::string_view kRecentKey = "tavrin.recent";
inline constexpr std::size_t kRecentLimit = 15;

struct RecentEntry {
  // Derived from `path`; no two entries of a list share it.
  std::string key;
  std::string name;
  std::string path;
  // "path", "uri" or "url": the locator kind of `path`.
  std::string source;
  // Bytes; 0 when unknown.
  std::int64_t size = 0;
  // "DWG" or "DXF".
  std::optional<std::string> format;
  // Milliseconds since 1970-01-01 UTC; 0 when unknown.
  std::int64_t openedAt = 0;
  // A picture as a data address beginning with "data:image/".
  std::optional<std::string> thumb;

  friend bool operator==(const RecentEntry&, const RecentEntry&) = default;
};

using RecentList = std::vector<RecentEntry>;

// Fields to lay over an entry; absent ones stay as they are.
struct RecentPatch {
  std::optional<std::string> name;
  std::optional<std::int64_t> size;
  std::optional<std::string> format;
  std::optional<std::int64_t> openedAt;
  std::optional<std::string> thumb;
};

// "uri" for content URIs; "url" for http, https and blob addresses and the program's own
// assets ("qrc:/…"); "path" otherwise, POSIX paths beginning with "/" included.
[[nodiscard]] std::string locatorKind(std::string_view locator);
// For Windows paths (a drive letter or a UNC name), whose file systems ignore letter case:
// "/" made "\", trailing "\" removed, letters lower-cased, so that "C:/Data/Plan.DXF" and
// "c:\data\plan.dxf\" name the same entry. POSIX paths keep their case and separators
// ("/home/u/Plan.dxf" and "/home/u/plan.dxf" are two files) and lose only a trailing "/".
// Addresses and content URIs are their own keys.
[[nodiscard]] std::string locatorKey(std::string_view locator);
[[nodiscard]] bool windowsPath(std::string_view path);

// Any stored value to a valid list: records with a non-empty text `path` and a text `name`,
// first of each key, at most `limit`; `key` and `source` recomputed, odd optional fields
// dropped.
[[nodiscard]] RecentList cleanRecent(const nlohmann::json& value, std::size_t limit = kRecentLimit);
// The entry at the front, merged into the old entry of the same key (keeping its thumbnail
// unless a new one is given), the list cut to `limit`.
[[nodiscard]] RecentList upsertRecent(const RecentList& list, const RecentEntry& entry,
                                      std::size_t limit = kRecentLimit);
[[nodiscard]] RecentList patchRecent(const RecentList& list, std::string_view locator,
                                     const RecentPatch& fields);
[[nodiscard]] RecentList removeRecent(const RecentList& list, std::string_view locator);
[[nodiscard]] bool containsKey(const RecentList& list, std::string_view key);

[[nodiscard]] nlohmann::ordered_json recentToJson(const RecentList& list, bool withThumbs = true);
[[nodiscard]] RecentList loadRecent(const KeyValueStore& store);
// Whether the stored list holds keys that the key rule no longer gives (lists written by an
// older version folded POSIX paths), so that it should be written back once.
[[nodiscard]] bool storedKeysOutdated(const KeyValueStore& store);
// Stores the list; when that fails, once more without thumbnails; a second failure is
// silent. Returns whether anything was stored.
bool saveRecent(KeyValueStore& store, const RecentList& list);

// For paths, the text before the last "\" or "/" when that separator is not the first
// character; otherwise empty.
[[nodiscard]] std::string folderOf(const RecentEntry& entry);
// Shortens a path to about `maximum` characters by replacing middle folders with "…".
[[nodiscard]] std::string shortenPath(std::string_view text, std::size_t maximum = 48);
// "recent.android" for content URIs, "recent.web" for addresses, the shortened folder for
// paths.
[[nodiscard]] std::string locationText(const RecentEntry& entry, std::size_t maximum = 48);

struct RelativeTime {
  // "now", "today", "yesterday" or "date".
  std::string kind;
  std::string value;
  friend bool operator==(const RelativeTime&, const RelativeTime&) = default;
};
// When `time` was, seen at `now` (both milliseconds since 1970), in the Czech locale;
// `timeZone` is an IANA name, empty for the system's.
[[nodiscard]] RelativeTime relativeTime(std::int64_t time, std::int64_t now,
                                        std::string_view timeZone = {});
// The shown text: "právě teď", "dnes 9:05", "včera 23:50" or "5. 3. 2024".
[[nodiscard]] std::string relativeTimeText(const RelativeTime& time);
// "" for 0, "2 kB" below a mebibyte (kibibytes rounded up), "1,0 MB" from there.
[[nodiscard]] std::string sizeText(std::int64_t bytes);

}  // namespace tavrin::app
