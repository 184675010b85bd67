#pragma once

#include <vector>

// The third-party parts of the program as the About dialog lists them, generated at build
// time from assets/libraries.json, the same list the build checks against what it links.
namespace tavrin::window {

struct LibraryRow {
  const char* name;
  const char* home;
  // An SPDX licence identifier.
  const char* license;
  // The purpose text, in Czech.
  const char* purpose;
};

namespace detail {
extern const std::vector<LibraryRow> kLibraries;
}  // namespace detail

[[nodiscard]] inline const std::vector<LibraryRow>& aboutLibraries() {
  return detail::kLibraries;
}

}  // namespace tavrin::window
