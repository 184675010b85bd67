#pragma once

#include <string>
#include <string_view>

namespace tavrin::loader {

// Full Unicode upper case of UTF-8 text (so "čárkovaná" and "ČÁRKOVANÁ" name the same
// linetype or block). ASCII text takes a fast path; invalid UTF-8 is left as it is.
std::string toUpper(std::string_view text);

}  // namespace tavrin::loader
