#pragma once

#include <string>
#include <string_view>

#include "export/export_plan.h"
#include "loader/load_error.h"

namespace tavrin::cli {

// An error as the command line prints it on standard error: "tavrin: ", the catalogue's
// Czech text for the error (the one the window shows), its code in brackets for scripts
// and searches, then the detail unless the text already holds it, and a line end.
// "tavrin: Soubor je prázdný. [emptyFile]\n"
[[nodiscard]] std::string errorLine(const loader::LoadError& error);
[[nodiscard]] std::string errorLine(const exporting::ExportError& error);

// Messages about one drawing among several, naming it: each line's "tavrin: " becomes
// "tavrin: NAME: ".
[[nodiscard]] std::string namedLines(std::string_view messages, std::string_view name);

}  // namespace tavrin::cli
