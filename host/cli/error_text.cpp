/*
 * Formats errors for the terminal and puts a drawing's name into lines already formatted. Both
 * errorLine overloads look up a text by the error code's name and pass it to line, which adds the
 * prefix, code and detail. namedLines recognises such lines by that same prefix, so the two
 * literals must stay identical.
 */
#include "host/cli/error_text.h"

#include "ui/i18n/catalogue.h"

namespace tavrin::cli {

namespace {

std::string line(const std::string& text, std::string_view code, const std::string& detail) {
  std::string out = "tavrin: ";
  out += text;
  out += " [";
  out += code;
  out += "]";
  // Many texts can already contain the detail, and it is then not printed twice.
  if (!detail.empty() && text.find(detail) == std::string::npos) out += " " + detail;
  out += '\n';
  return out;
}

}  // namespace

std::string errorLine(const loader::LoadError& error) {
  const std::string text =
      i18n::messageText("errors." + std::string(name(error.code)), {{"detail", error.detail}},
                        i18n::messageText("errors.internal"));
  return line(text, name(error.code), error.detail);
}

std::string errorLine(const exporting::ExportError& error) {
  const std::string text =
      i18n::messageText("export." + std::string(name(error.code)), {{"detail", error.detail}},
                        i18n::messageText("export.failed", {{"detail", error.detail}}));
  return line(text, name(error.code), error.detail);
}

std::string namedLines(std::string_view messages, std::string_view name) {
  constexpr std::string_view kPrefix = "tavrin: ";
  std::string named;
  std::size_t at = 0;
  while (at < messages.size()) {
    std::size_t end = messages.find('\n', at);
    // The end includes the line break, so each line is copied with its own; a last line without
    // one runs to the end of the text.
    end = end == std::string_view::npos ? messages.size() : end + 1;
    const std::string_view line = messages.substr(at, end - at);
    // Lines that lack the prefix pass through unchanged.
    if (line.starts_with(kPrefix)) {
      named += kPrefix;
      named += name;
      named += ": ";
      named += line.substr(kPrefix.size());
    } else {
      named += line;
    }
    at = end;
  }
  return named;
}

}  // namespace tavrin::cli
