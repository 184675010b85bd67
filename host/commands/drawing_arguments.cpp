/*
 * Picks the drawings out of a program's arguments and makes their paths absolute. A launch accepts
 * an argument by its name first, and asks the host's content test only about those the name does
 * not settle. Paths are resolved last, in one pass over everything kept.
 */
#include "host/commands/drawing_arguments.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tavrin::host {

namespace {

// ASCII only: the rule compares ASCII suffixes and prefixes, so bytes of other UTF-8
// characters can stay as they are.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool hasScheme(std::string_view text) {
  const std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  return std::all_of(
      text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
      [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

bool isDrawingArgument(std::string_view argument) {
  const std::string lower = asciiLower(argument);
  return lower.ends_with(".dwg") || lower.ends_with(".dxf") || lower.starts_with("content://");
}

std::vector<std::string> drawingArguments(std::span<const std::string> arguments) {
  std::vector<std::string> kept;
  for (const std::string& a : arguments) {
    if (isDrawingArgument(a)) kept.push_back(a);
  }
  return kept;
}

std::vector<std::string> launchDrawings(std::span<const std::string> arguments,
                                        std::string_view workingDirectory,
                                        const DrawingFileTest& isDrawingFile) {
  std::vector<std::string> kept;
  for (const std::string& a : arguments) {
    if (isDrawingArgument(a)) {
      // The content test comes last because the host reads the file for it; options and addresses
      // never reach it. An empty isDrawingFile switches this branch off.
      kept.push_back(a);
    } else if (!a.empty() && a.front() != '-' && !hasScheme(a) && isDrawingFile) {
      std::vector<std::string> path = resolveAgainst({a}, workingDirectory);
      // The argument is kept as given, since the return below resolves the whole list.
      if (isDrawingFile(path.front())) kept.push_back(a);
    }
  }
  return resolveAgainst(std::move(kept), workingDirectory);
}

std::vector<std::string> resolveAgainst(std::vector<std::string> locators,
                                        std::string_view workingDirectory) {
  if (workingDirectory.empty()) return locators;
  for (std::string& l : locators) {
    if (l.empty() || l.front() == '/' || hasScheme(l)) continue;
    // Normalizing works on the text alone: "../b.dwg" against "/home/a" becomes "/home/b.dwg",
    // whether or not the file exists.
    l = (std::filesystem::path(workingDirectory) / l).lexically_normal().string();
  }
  return locators;
}

}  // namespace tavrin::host
