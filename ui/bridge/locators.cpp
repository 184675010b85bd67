/*
 * Sorts locators into URIs and file-system paths by their leading characters and turns them into
 * display names. fileNameOf asks hasUriScheme first, because the two kinds are split differently,
 * and for URIs uses percentDecode, which hands out its result only after validUtf8 has accepted
 * it. Text is handled byte by byte and no state is kept, so the order of calls does not matter.
 */
#include "ui/bridge/locators.h"

#include <algorithm>
#include <cctype>

namespace tavrin::bridge {

namespace {

// The cast is needed because std::tolower is undefined for negative values other than EOF, and the
// bytes of multi-byte characters are negative where char is signed.
char lowerAscii(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07u;
    } else {
      return false;
    }
    // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of the
    // text fails here before the loop can read past it.
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // The smallest code point that needs each length, indexed by `extra`. The bytes C0 80 give cp
    // 0, below 0x80, so this overlong form is refused, as are surrogates.
    const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string_view lastPiece(std::string_view text) {
  const std::size_t cut = text.find_last_of("\\/");
  return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

}  // namespace

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

bool endsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(),
                    text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

bool hasUriScheme(std::string_view locator) {
  const std::size_t colon = locator.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(locator[0]))) return false;
  // A "/" before the colon fails this test, so "dir/a:b.dxf" counts as a path.
  return std::all_of(locator.begin(), locator.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) {
                       const auto u = static_cast<unsigned char>(c);
                       return std::isalnum(u) || c == '+' || c == '-' || c == '.';
                     });
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two digits must follow the "%": in "100%" i is 3, and 3 + 2 >= 4 gives none.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (!validUtf8(out)) return std::nullopt;
  return out;
}

std::string fileNameOf(std::string_view locator) {
  if (!hasUriScheme(locator)) {
    const std::string_view piece = lastPiece(locator);
    return std::string(piece.empty() ? locator : piece);
  }
  // Cutting comes before decoding so that an escaped "?" stays in the name. Splitting comes last
  // because escaped slashes separate too: "raw%3A%2Fplan%20A.dwg" becomes "raw:/plan A.dwg" and
  // yields "plan A.dwg".
  const std::string_view beforeQuery = locator.substr(0, locator.find('?'));
  const std::optional<std::string> decoded = percentDecode(beforeQuery);
  const std::string text = decoded ? *decoded : std::string(beforeQuery);
  const std::string_view piece = lastPiece(text);
  return piece.empty() ? text : std::string(piece);
}

bool isAbsolutePathLocator(std::string_view locator) {
  if (locator.size() >= 3 && std::isalpha(static_cast<unsigned char>(locator[0])) &&
      locator[1] == ':' && (locator[2] == '\\' || locator[2] == '/')) {
    return true;
  }
  return locator.starts_with("\\\\") || locator.starts_with('/');
}

}  // namespace tavrin::bridge
