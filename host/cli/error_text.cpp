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

}  // namespace tavrin::cli
