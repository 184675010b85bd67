#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Lenient UTF-8 reading for text layout: texts reach the builder as UTF-8, but a broken
// sequence must still cost one character and never stop the walk.
namespace tavrin::scene::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at `i`, moving `i` past it. A malformed or truncated sequence
// yields U+FFFD and moves by one byte. Requires i < s.size().
inline char32_t nextCodePoint(std::string_view s, std::size_t& i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1Fu;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0Fu;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07u;
    min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// UTF-16 code units of a code point: what a text without a font is measured by.
inline int utf16Units(char32_t cp) noexcept {
  return cp >= 0x10000 ? 2 : 1;
}

}  // namespace tavrin::scene::detail
