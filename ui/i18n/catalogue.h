#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The program's one message catalogue: every text the window shows, looked up by dotted key
// ("errors.corrupted"), Czech only. Texts are compiled in and never change at run time, so
// every function here is thread-safe.
namespace tavrin::i18n {

// One named value for a "{{name}}" placeholder. Numbers are written as plain digits, as a
// placeholder value is inserted unchanged; Czech grouping or decimals are the caller's
// choice (countText, decimalText).
struct MessageValue {
  MessageValue(std::string_view valueName, std::string_view valueText)
      : name(valueName), text(valueText) {}
  MessageValue(std::string_view valueName, const char* valueText)
      : name(valueName), text(valueText) {}
  MessageValue(std::string_view valueName, const std::string& valueText)
      : name(valueName), text(valueText) {}
  template <std::integral Int>
  MessageValue(std::string_view valueName, Int value)
      : name(valueName), text(std::to_string(value)) {}

  std::string_view name;
  std::string text;
};

// The text of `key` with each placeholder replaced, left to right, by the value of the same
// name (inserted as it stands, never escaped, never expanded again). A placeholder without
// a value stays as written. A key without an entry yields `defaultValue` when given,
// otherwise the key itself, so that a missing text is visible rather than blank.
[[nodiscard]] std::string messageText(std::string_view key, std::span<const MessageValue> values,
                                      std::optional<std::string_view> defaultValue = {});
[[nodiscard]] inline std::string messageText(std::string_view key,
                                             std::initializer_list<MessageValue> values = {},
                                             std::optional<std::string_view> defaultValue = {}) {
  return messageText(key, std::span<const MessageValue>(values.begin(), values.size()),
                     defaultValue);
}

// Whether the catalogue has a text for `key`.
[[nodiscard]] bool hasMessage(std::string_view key);

// `number` in the Czech locale with exactly `digits` decimal places, a decimal comma and no
// grouping: 1234.5 -> "1234,500".
[[nodiscard]] std::string decimalText(double number, int digits = 3);

// A whole count in the Czech locale with its thousands grouping: 12345 -> "12 345" (the
// separator is a no-break space).
[[nodiscard]] std::string countText(std::int64_t count);

// Local calendar texts of an instant (milliseconds since 1970-01-01 UTC) in the Czech
// locale. `timeZone` is an IANA zone name; empty means the system's zone.
// The time of day, the hour as a plain number and the minutes as two digits: "9:05".
[[nodiscard]] std::string clockText(std::int64_t epochMs, std::string_view timeZone = {});
// The date with day, month and year as plain numbers: "5. 3. 2024".
[[nodiscard]] std::string dateText(std::int64_t epochMs, std::string_view timeZone = {});
// The date in the long style and the time in the short style: "13. prosince 2026 v 9:05".
[[nodiscard]] std::string longDateTimeText(std::int64_t epochMs, std::string_view timeZone = {});
// The text of a failed system call for the user: the program's own Czech words for the
// common causes (a missing file or folder, no permission, a folder where a file was
// expected, a full disk, a read-only disk, a file too large), then the system's `raw` text
// and the number in brackets ("Přístup odepřen (Permission denied, errno 13)"); for other
// numbers the raw text with the number. The number is what the window classifies read
// failures by.
[[nodiscard]] std::string systemErrorText(int number, std::string_view raw);

// The number of the local calendar day of the instant; the difference of two such numbers
// is the count of midnights between them.
[[nodiscard]] std::int64_t localDayNumber(std::int64_t epochMs, std::string_view timeZone = {});

}  // namespace tavrin::i18n
