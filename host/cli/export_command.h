#pragma once

#include <cstdint>
#include <expected>
#include <functional>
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
  // The first drawing: the one prepareExport() reads.
  std::string drawing;
  // Every drawing in the order given ("-" is standard input).
  std::vector<std::string> drawings;
  // A file, a folder that takes the planned file names, or "-" for standard output.
  std::string output;
  // A layout's name, or its index when no layout has that name; model space when none.
  std::optional<std::string> layout;
  // Every paper layout in tab order (model space when there is none), a file each.
  bool allLayouts = false;
  // With allLayouts into one PDF file (not a folder): a page per layout, each its own size.
  bool plotSet = false;
  exporting::ExportOptions options;
};

// The export of parsed `export` arguments (see the option table): the format is the
// output's extension (".jpeg" counts as "jpg"), or --format, which a folder (PDF without
// it) and standard output take. Several drawings need a folder; --all-layouts needs one too,
// except into one PDF (a file or standard output), which takes a page per layout. The
// failure is a Czech text to show with the usage.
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
  exporting::ExportOptions options;
};

// Reads the drawing through the load service as the window does, picks the layout and
// plans the export. On failure the message is on `err` and the exit status is returned.
[[nodiscard]] std::expected<PreparedExport, int> prepareExport(const ExportArguments& arguments,
                                                               std::ostream& err, ProgressBar* bar);

// Writes one prepared export (PDF, or an image drawn by the caller) and prints what it
// wrote; returns the exit status.
using ExportWriter = std::function<int(const PreparedExport&, std::ostream& out, std::ostream& err,
                                       ProgressBar* bar)>;

// A plot set: one PDF of a page per prepared layout, written as deliverExport writes.
int writePdfSet(const std::vector<PreparedExport>& sheets, std::ostream& out, std::ostream& err,
                ProgressBar* bar);

// Every drawing of `arguments`, one after the other, each read, planned (every paper
// layout with allLayouts) and handed to `write`, continuing past failures; a failure's
// messages name its drawing when there are several. One drawing is held at a time, so
// memory stays that of the largest. Returns the highest exit status.
int runExports(const ExportArguments& arguments, const ExportWriter& write, std::ostream& out,
               std::ostream& err, bool progressBar);

// The export's file: written atomically, or to standard output for "-". Prints the
// written path on `out` (nothing for standard output); returns the exit status.
int deliverExport(const PreparedExport& prepared, std::span<const std::uint8_t> bytes,
                  std::ostream& out, std::ostream& err);

// The PDF writer for runExports.
int writePdfExport(const PreparedExport& prepared, std::ostream& out, std::ostream& err,
                   ProgressBar* bar);

// The rectangle of "X1,Y1,X2,Y2" (any two opposite corners), none unless it is four finite
// numbers spanning an area.
[[nodiscard]] std::optional<scene::Bounds> windowCorners(std::string_view text);

// The drawing's layers that are off or frozen.
[[nodiscard]] std::vector<std::string> drawingHiddenLayers(const scene::Scene& scene);

// `tavrin export` to PDF: runExports with the PDF writer: the file is written atomically
// and its path printed on `out`. Errors go to `err`, with a progress bar when `progressBar` is set.
// Needs no display. Returns the exit status. Raster formats are drawn by the GL renderer and
// handled by the executable's image command.
int runExport(const ExportArguments& arguments, std::ostream& out, std::ostream& err,
              bool progressBar);

}  // namespace tavrin::cli
