#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "loader/load_error.h"

namespace tavrin::loader {

// The decoding label (Encoding Standard) for a text DXF: from $ACADVER and $DWGCODEPAGE
// in the first 512 KiB, overridden by "utf-8" when the first 1 MiB looks like UTF-8.
std::string detectEncoding(const Bytes& bytes);

// Whether the first `limit` bytes hold at least one valid UTF-8 multi-byte sequence and
// no invalid one (a sequence cut off by the limit is not judged).
bool looksLikeUtf8(const std::uint8_t* data, std::size_t size, std::size_t limit = 1'048'576);

// The decoding label for a $DWGCODEPAGE value (trimmed, upper case), or none.
std::optional<std::string_view> codePageLabel(std::string_view codePage);

// Decodes `size` bytes of `label` into UTF-8 with the Encoding Standard's rules: invalid
// bytes become U+FFFD, "iso-8859-1" and "latin1" decode as windows-1252. Returns none
// when no decoder exists for the label.
std::optional<std::string> decodeToUtf8(const std::uint8_t* data, std::size_t size,
                                        std::string_view label);

// Whether `label` names a decoder this build can make.
bool canDecode(std::string_view label);

// Strict UTF-8 validity (overlongs, surrogates and code points past U+10FFFF are invalid).
bool isValidUtf8(std::string_view text) noexcept;

// Replaces \U+XXXX (UTF-16 code units; a surrogate pair yields one character) and
// \M+nXXXX escapes. Returns the text unchanged when it holds none.
std::string decodeUnicodeEscapes(std::string_view text);

// Replaces the "%%" control codes of single-line and dimension texts.
std::string decodePercentCodes(std::string_view text);

// Replaces the caret codes a DXF text value stores control characters as: "^" and a
// character from "@" to "_" is that character's control code (^J a line feed, ^I a tab),
// "^ " is a caret itself. Any other caret stays as it is.
std::string decodeCaretCodes(std::string_view text);

// Appends the UTF-8 form of a code point (lone surrogates become U+FFFD).
void appendUtf8(std::string& out, char32_t cp);

}  // namespace tavrin::loader

namespace tavrin::loader::detail {
// Decodes into `out` (replacing its content); false when there is no decoder for `label`.
bool decodeInto(Bytes& out, const std::uint8_t* data, std::size_t size, std::string_view label);

// A single-byte code page as a table from byte to UTF-8, so that text in it can be decoded
// piece by piece (the tag reader decodes only the values that are not ASCII).
class SingleByteDecoder {
 public:
  // The decoder of a single-byte label, or null for multi-byte and unknown labels. The
  // decoder lives as long as the program.
  static const SingleByteDecoder* forLabel(std::string_view label);

  void append(std::string& out, const std::uint8_t* data, std::size_t size) const;

  struct Entry {
    char bytes[4];
    std::uint8_t length;
  };
  std::array<Entry, 256> table{};
};
}  // namespace tavrin::loader::detail
