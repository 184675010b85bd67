#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text rules for locators: the texts by which files are known (a file-system path, a
// content URI, a file URI or a web address). Pure functions.
namespace tavrin::bridge {

// ASCII case-insensitive prefix test.
[[nodiscard]] bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);
[[nodiscard]] bool endsWithIgnoreCase(std::string_view text, std::string_view suffix);

// Whether the locator begins with a URI scheme of two or more letters ("content:",
// "https:"); a drive letter ("C:") is not a scheme.
[[nodiscard]] bool hasUriScheme(std::string_view locator);

// Percent-decodes `text`; none when a "%" starts no valid escape or the result is not
// valid UTF-8.
[[nodiscard]] std::optional<std::string> percentDecode(std::string_view text);

// The display name of a locator. For URIs and web addresses: cut at the first "?",
// percent-decode, split at every "\" and "/", take the last piece (the whole decoded text
// when that piece is empty). Plain file-system paths are split without cutting or decoding,
// since "?" and "%" are ordinary characters in file names; a URI whose escapes are broken
// is split as it stands.
[[nodiscard]] std::string fileNameOf(std::string_view locator);

// An absolute path in the save rule's sense: a drive letter, a colon and "\" or "/"; two
// backslashes; or "/".
[[nodiscard]] bool isAbsolutePathLocator(std::string_view locator);

}  // namespace tavrin::bridge
