#pragma once

#include <expected>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "export/export_plan.h"

namespace tavrin::cli {

// The export failed: nothing to export, a page that cannot be drawn, or a file that could
// not be written (the statuses 0 to 3 are those of `tavrin info`).
inline constexpr int kExitExportError = 4;

struct ExportArguments {
  std::string drawing;
  // A file, or a folder that takes the planned file name.
  std::string output;
  // A layout's name, or its index when no layout has that name; model space when none.
  std::optional<std::string> layout;
  exporting::ExportOptions options;
};

// `DRAWING -o OUT.pdf [--layout NAME|INDEX] [--paper A4..A0|layout]
// [--orientation auto|portrait|landscape] [--mono] [--no-lineweights] [--range extents]`;
// the failure is the text to show with the usage.
[[nodiscard]] std::expected<ExportArguments, std::string> parseExportArguments(
    std::span<const std::string_view> args);

// `tavrin export`: reads the drawing through the load service as the window does, plans
// the export as the window would with the drawing's own hidden layers (off or frozen),
// writes the file atomically and prints its path on `out`. Errors go to `err`, with a
// progress bar when `progressBar` is set. Needs no display. Returns the exit status.
int runExport(const ExportArguments& arguments, std::ostream& out, std::ostream& err,
              bool progressBar);

}  // namespace tavrin::cli
