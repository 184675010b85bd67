/*
 * Finds the layout a command line names by trying three matches in turn, exact name, number, then
 * name without regard to ASCII case, and builds the message that lists the choices when none fits.
 */
#include "host/cli/layout_choice.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace tavrin::cli {

namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // Bytes are compared, so "výkres" matches "Výkres", but "VÝKRES" does not: the two forms of ý
  // differ in UTF-8.
  return std::ranges::equal(a, b, [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

}  // namespace

std::string unknownLayoutLine(const scene::Scene& scene, std::string_view choice) {
  std::string line = "tavrin: rozvržení „";
  line += choice;
  line += "“ ve výkresu není; výkres má:";
  for (std::size_t i = 0; i < scene.layouts.size(); ++i) {
    line += i ? ", " : " ";
    line += std::to_string(i) + " " + scene.layouts[i].name;
  }
  line += '\n';
  return line;
}

std::optional<int> findLayout(const scene::Scene& scene, std::string_view choice) {
  const auto count = static_cast<int>(std::min<std::size_t>(scene.layouts.size(), 1 << 30));
  // A name wins over an index, so a layout called "2" can still be reached by name.
  for (int i = 0; i < count; ++i) {
    if (scene.layouts[static_cast<std::size_t>(i)].name == choice) return i;
  }
  // from_chars leaves -1 in place when the number overflows, so "99999999999" fails the range
  // test. "2x" fails because parsing stops before the x.
  int index = -1;
  const char* end = choice.data() + choice.size();
  if (!choice.empty() && std::from_chars(choice.data(), end, index).ptr == end && index >= 0 &&
      index < count) {
    return index;
  }
  for (int i = 0; i < count; ++i) {
    if (equalIgnoringCase(scene.layouts[static_cast<std::size_t>(i)].name, choice)) return i;
  }
  return std::nullopt;
}

}  // namespace tavrin::cli
