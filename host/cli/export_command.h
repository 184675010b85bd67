#pragma once

#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_plan.h"
#include "host/cli/command_line.h"
#include "host/cli/progress_bar.h"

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

// The export of parsed `export` arguments (see the option table): the format is the
// output's extension (".jpeg" counts as "jpg"); a folder takes a PDF. The failure is a
// Czech text to show with the usage.
[[nodiscard]] std::expected<ExportArguments, std::string> exportArguments(
    const ParsedArguments& parsed);
// The same from the arguments after `export`.
[[nodiscard]] std::expected<ExportArguments, std::string> parseExportArguments(
    std::span<const std::string_view> args);

// A drawing read and planned for export, with the file to write.
struct PreparedExport {
  std::shared_ptr<const scene::Scene> scene;
  exporting::ExportPlan plan;
  // The drawing's own hidden layers (off or frozen), as the window starts with them.
  std::vector<std::string> hidden;
  // The planned file name, and the path to write (the output, or the name in the folder).
  std::string name;
  std::string target;
};

// Reads the drawing through the load service as the window does, picks the layout and
// plans the export. On failure the message is on `err` and the exit status is returned.
[[nodiscard]] std::expected<PreparedExport, int> prepareExport(const ExportArguments& arguments,
                                                               std::ostream& err, ProgressBar* bar);

// The drawing's layers that are off or frozen.
[[nodiscard]] std::vector<std::string> drawingHiddenLayers(const scene::Scene& scene);

// `tavrin export` to PDF: prepares the export, writes the file atomically and prints its
// path on `out`. Errors go to `err`, with a progress bar when `progressBar` is set. Needs
// no display. Returns the exit status. Raster formats are drawn by the GL renderer and
// handled by the executable's image command.
int runExport(const ExportArguments& arguments, std::ostream& out, std::ostream& err,
              bool progressBar);

}  // namespace tavrin::cli
