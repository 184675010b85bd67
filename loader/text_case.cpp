/*
 * Upper-cases UTF-8 text: one pass converts ASCII letters and notes any byte of 0x80 or more, in
 * which case ICU starts again from the original text.
 */
#include "loader/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tavrin::loader {

std::string toUpper(std::string_view text) {
  std::string out(text);
  bool ascii = true;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (ascii) return out;
  // Locale-independent ("root") rules: names must fold the same on every machine.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  // The length may change, since ß becomes SS.
  std::string upper;
  u.toUTF8String(upper);
  return upper;
}

}  // namespace tavrin::loader
