/*
 * Exports drawings from the command line, from option checks to the finished file. exportArguments
 * settles the output kind and format; runExports then loads each drawing, chooses its layouts,
 * plans each one and passes the plan to a writer. Loading and PDF building report back through an
 * EventLoop that the calling thread runs until the result arrives. Failed steps return an exit
 * code, and the loading, layout and planning steps have by then printed their own message, so
 * callers only pass the code on. Prepared exports carry everything the writers need, including the
 * target.
 */
#include "host/cli/export_command.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include "export/atomic_file.h"
#include "export/export_worker.h"
#include "export/pdf_writer.h"
#include "host/cli/drawing_input.h"
#include "host/cli/error_text.h"
#include "host/cli/event_loop.h"
#include "host/cli/info_command.h"
#include "host/cli/layout_choice.h"
#include "host/cli/output_file.h"
#include "host/cli/pipeline_environment.h"
#include "host/cli/progress_bar.h"
#include "pipeline/load_service.h"

namespace tavrin::cli {

namespace {

namespace fs = std::filesystem;

// Changes ASCII letters only, so the bytes of accented UTF-8 names stay as they are.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// Matches the suffix without regard to case: "PLAN.JPEG" gives "jpg". An unknown suffix gives
// nothing, which the caller reports.
std::optional<std::string> formatOfPath(const std::string& path) {
  const std::string name = lower(path);
  for (const auto& [suffix, format] :
       std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {".pdf", "pdf"}, {".png", "png"}, {".jpg", "jpg"}, {".jpeg", "jpg"}, {".gif", "gif"}}) {
    if (name.ends_with(suffix)) return std::string(format);
  }
  return std::nullopt;
}

}  // namespace

// The corners may come in any order: "10,20,0,5" gives the bounds 0, 5, 10, 20. A window without
// width or height is refused.
std::optional<scene::Bounds> windowCorners(std::string_view text) {
  std::array<double, 4> v{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The first three numbers must be followed by a comma and the last takes all the rest. In
    // "1,2,3,4,5" the last part is "4,5", which is not one number, so it is refused.
    const std::size_t end = i + 1 < v.size() ? text.find(',', at) : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view part = text.substr(at, end - at);
    while (part.starts_with(' ')) part.remove_prefix(1);
    while (part.ends_with(' ')) part.remove_suffix(1);
    // The whole part must be used up, so "5x" fails. from_chars also accepts "inf" and "nan",
    // which is why the value is tested for being finite.
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), v[i]);
    if (ec != std::errc() || ptr != part.data() + part.size() || part.empty() ||
        !std::isfinite(v[i])) {
      return std::nullopt;
    }
    at = end + 1;
  }
  if (v[0] == v[2] || v[1] == v[3]) return std::nullopt;
  return scene::Bounds{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                       std::max(v[1], v[3])};
}

// Names the layers that are off or frozen in the drawing itself, in scene order.
std::vector<std::string> drawingHiddenLayers(const scene::Scene& scene) {
  std::vector<std::string> hidden;
  for (const scene::LayerInfo& layer : scene.layers) {
    if (layer.off || layer.frozen) hidden.push_back(layer.name);
  }
  return hidden;
}

// Builds the export settings or returns a message about wrong usage. It also looks at the file
// system, since an existing folder as output changes which combinations are allowed and how the
// format is found. The combination checks come before the three endings for a folder, standard
// output and a file.
std::expected<ExportArguments, std::string> exportArguments(const ParsedArguments& parsed) {
  ExportArguments a;
  a.drawings = parsed.operands;
  a.drawing = parsed.operands.empty() ? std::string() : parsed.operands.front();
  a.output = parsed.value("--output").value_or("");
  a.layout = parsed.value("--layout");
  a.allLayouts = parsed.has("--all-layouts");
  // Choices and numbers are checked, and spelled as the table spells them, by the parser.
  if (const auto paper = parsed.value("--paper")) a.options.paper = *paper;
  if (const auto orientation = parsed.value("--orientation")) a.options.orientation = *orientation;
  if (const auto longSide = parsed.number("--long-side")) a.options.longSide = *longSide;
  a.options.darkBackground = parsed.has("--dark");
  a.options.mono = parsed.has("--mono");
  a.options.lineweights = !parsed.has("--no-lineweights");
  a.options.pdfLayers = !parsed.has("--no-pdf-layers");
  a.options.searchableText = !parsed.has("--no-pdf-text");
  if (const auto scale = parsed.value("--scale")) {
    if (!exporting::isValidScale(*scale)) {
      return std::unexpected("--scale čeká fit, 1:N nebo N:1, ne " + *scale);
    }
    a.options.scale = *scale;
  }
  if (const auto window = parsed.value("--window")) {
    const std::optional<scene::Bounds> corners = windowCorners(*window);
    if (!corners) return std::unexpected("--window čeká X1,Y1,X2,Y2 (čtyři čísla), ne " + *window);
    // Giving a window also selects the window range, so no second option is needed.
    a.options.range = "window";
    a.options.window = corners;
  }
  const std::optional<std::string> format = parsed.value("--format");
  if (a.output.empty()) return std::unexpected("chybí -o VÝSTUP");
  if (std::ranges::count(a.drawings, std::string(kStandardInput)) > 1) {
    return std::unexpected("standardní vstup (-) lze číst jen jednou");
  }
  if (a.allLayouts && a.layout) return std::unexpected("--layout a --all-layouts se vylučují");
  // With an error code, is_directory returns false instead of throwing. A path that does not exist
  // therefore counts as a file, and its suffix decides the format.
  std::error_code ec;
  const bool folder = a.output != kStandardInput && fs::is_directory(a.output, ec);
  const bool pdfFile =
      !folder &&
      (a.output == kStandardInput ? format.value_or("") == "pdf"
                                  : formatOfPath(a.output) == std::optional<std::string>("pdf"));
  // One drawing with all its layouts going to a single PDF becomes a set of pages. Standard output
  // counts as a PDF only when --format says so.
  a.plotSet = a.allLayouts && a.drawings.size() == 1 && pdfFile;
  // A set of sheets prints each on its own sheet size unless a paper is asked for.
  if (a.plotSet && !parsed.has("--paper")) a.options.paper = "layout";
  // Whatever still makes several files needs a folder to hold them.
  if ((a.drawings.size() > 1 || a.allLayouts) && !folder && !a.plotSet) {
    return std::unexpected(
        "více výkresů potřebuje -o SLOŽKA (existující); --all-layouts složku nebo jeden "
        "soubor .pdf");
  }
  if (folder) {
    // A folder has no suffix to tell the format, so PDF is the default.
    a.options.format = format.value_or("pdf");
    return a;
  }
  if (a.output == kStandardInput) {
    if (!format) return std::unexpected("-o - (standardní výstup) potřebuje --format");
    a.options.format = *format;
    return a;
  }
  const std::optional<std::string> byName = formatOfPath(a.output);
  if (!byName) {
    return std::unexpected("výstup musí končit .pdf, .png, .jpg nebo .gif, nebo být složka");
  }
  // Naming the format as well as the suffix is fine while they agree: plan.pdf with --format pdf
  // passes, with --format png it does not.
  if (format && *format != *byName) {
    return std::unexpected("--format " + *format + " nesouhlasí s příponou výstupu");
  }
  a.options.format = *byName;
  return a;
}

std::expected<ExportArguments, std::string> parseExportArguments(
    std::span<const std::string_view> args) {
  // The result is dereferenced unchecked, so the command table must keep an entry named "export".
  auto parsed = parseArguments(*findCommand("export"), args);
  if (!parsed) return std::unexpected(parsed.error());
  return exportArguments(*parsed);
}

namespace {

// One loaded drawing, shared by the plans of all its layouts so that it is read only once.
struct LoadedExport {
  std::shared_ptr<const scene::Scene> scene;
  std::string sourceName;
};

// Loads one drawing and waits for it, returning the scene or the exit code of the step that
// failed. An unreadable input and an unusable drawing have different codes.
std::expected<LoadedExport, int> loadForExport(const std::string& drawing, std::ostream& err,
                                               ProgressBar* bar) {
  auto bytes = readDrawing(drawing);
  if (!bytes) {
    err << errorLine(bytes.error());
    return std::unexpected(kExitReadError);
  }

  // Declared before the service, so it is destroyed after it: the service's post function refers
  // to this loop.
  EventLoop loop;
  pipeline::LoadServiceOptions serviceOptions;
  serviceOptions.post = [&loop](std::move_only_function<void()> task) {
    loop.post(std::move(task));
  };
  serviceOptions.makeHandler = [] { return pipeline::makePipelineHandler(pipelineEnvironment()); };
  pipeline::LoadService service(std::move(serviceOptions));
  LoadedExport loaded{nullptr, drawingName(drawing)};

  int status = kExitOk;
  // The callbacks refer to locals of this function, which stay alive because loop.run() below does
  // not return until the result callback has called quit().
  service.load(
      std::move(*bytes), loaded.sourceName,
      [&](std::string_view stage, double fraction) {
        if (bar) bar->show(stage, fraction);
      },
      [&](loader::LoadResult<pipeline::LoadedDrawing> result) {
        if (result) {
          loaded.scene = std::make_shared<const scene::Scene>(std::move(result->scene));
        } else {
          // The bar is removed first so that the message does not end up on the bar's line.
          if (bar) bar->clear();
          err << errorLine(result.error());
          status = kExitLoadError;
        }
        loop.quit();
      });
  loop.run();
  // A scene that is still null marks the failure, and the callback has set the status by then.
  if (!loaded.scene) return std::unexpected(status);
  return loaded;
}

std::expected<PreparedExport, int> planForExport(const LoadedExport& loaded, int layoutIndex,
                                                 const ExportArguments& arguments,
                                                 std::ostream& err, ProgressBar* bar) {
  // The same list goes into the plan and into the prepared export, so the writer works with the
  // layers that were planned as hidden.
  std::vector<std::string> hidden = drawingHiddenLayers(*loaded.scene);
  auto plan =
      exporting::planExport({loaded.scene, layoutIndex, std::nullopt, hidden}, arguments.options);
  if (!plan) {
    if (bar) bar->clear();
    err << errorLine(plan.error());
    return std::unexpected(kExitExportError);
  }
  // Only a paper layout passes its name on to the file name; model space passes none.
  std::string name = exporting::exportFileName(
      loaded.sourceName,
      plan->isPaper ? std::optional<std::string_view>(plan->layout->name) : std::nullopt,
      arguments.options.format);
  std::error_code ec;
  // In a folder the planned name is appended; otherwise the output is used exactly as given,
  // including "-" for standard output.
  std::string target = arguments.output != kStandardInput && fs::is_directory(arguments.output, ec)
                           ? (fs::path(arguments.output) / name).string()
                           : arguments.output;
  return PreparedExport{loaded.scene,    std::move(*plan),  std::move(hidden),
                        std::move(name), std::move(target), arguments.options};
}

// The layouts to export: the chosen one, model space, or every paper layout in tab order.
std::expected<std::vector<int>, int> exportedLayouts(const scene::Scene& scene,
                                                     const ExportArguments& arguments,
                                                     std::ostream& err, ProgressBar* bar) {
  if (arguments.allLayouts) {
    // The scene keeps the layouts in tab order, model space first. A sheet with nothing on
    // it (no geometry, no viewport: what planning calls empty) is left out rather than
    // failing the drawing; drawings often carry an unused default sheet.
    std::vector<int> paper;
    for (std::size_t i = 0; i < scene.layouts.size(); ++i) {
      const scene::SceneLayout& layout = scene.layouts[i];
      if (!layout.isModel && (!layout.batches.empty() || !layout.viewports.empty())) {
        paper.push_back(static_cast<int>(i));
      }
    }
    // With no paper sheet worth printing, model space is exported instead. The list is thus never
    // empty, and prepareExport can take its front.
    if (paper.empty()) paper.push_back(0);
    return paper;
  }
  if (!arguments.layout) return std::vector<int>{0};
  const std::optional<int> found = findLayout(scene, *arguments.layout);
  if (!found) {
    if (bar) bar->clear();
    err << unknownLayoutLine(scene, *arguments.layout);
    // Counts as wrong usage, although it can only be noticed once the drawing has been loaded.
    return std::unexpected(kExitUsage);
  }
  return std::vector<int>{*found};
}

}  // namespace

// Goes as far as the plan and writes nothing. It takes the first drawing and the first chosen
// layout only; runExports is the one that covers them all.
std::expected<PreparedExport, int> prepareExport(const ExportArguments& arguments,
                                                 std::ostream& err, ProgressBar* bar) {
  auto loaded = loadForExport(arguments.drawing, err, bar);
  if (!loaded) return std::unexpected(loaded.error());
  auto layouts = exportedLayouts(*loaded->scene, arguments, err, bar);
  if (!layouts) return std::unexpected(layouts.error());
  return planForExport(*loaded, layouts->front(), arguments, err, bar);
}

// Works through the drawings in order and goes on after a failure; the result is the highest exit
// code met. The given writer handles single layouts, while a plot set goes to writePdfSet whatever
// the writer is.
int runExports(const ExportArguments& arguments, const ExportWriter& write, std::ostream& out,
               std::ostream& err, bool progressBar) {
  ProgressBar bar(err);
  // A null pointer means no bar, so every use of it is guarded.
  ProgressBar* shown = progressBar ? &bar : nullptr;
  const bool several = arguments.drawings.size() > 1;
  // Two drawings of one name (plan.dxf and plan.dwg) plan the same file: the second gets
  // " (2)" and so on, so one run never overwrites what it wrote itself.
  std::set<std::string> written;
  // If out/plan.pdf is taken, the next gets "out/plan (2).pdf" and then "out/plan (3).pdf", each
  // built from the original target so that suffixes do not pile up. Only names planned in this run
  // count, not files already in the folder. Standard output has no name to keep apart.
  const auto unique = [&written](PreparedExport& prepared) {
    if (prepared.target == kStandardInput) return;
    const fs::path target(prepared.target);
    for (int n = 2; written.contains(prepared.target); ++n) {
      const std::string suffix = " (" + std::to_string(n) + ")";
      prepared.name = target.stem().string() + suffix + target.extension().string();
      prepared.target = (target.parent_path() / prepared.name).string();
    }
    written.insert(prepared.target);
  };
  int worst = kExitOk;
  for (const std::string& drawing : arguments.drawings) {
    // With several drawings the messages are held back until the drawing is done, so that its name
    // can be put into each line. With one drawing they go straight to the error stream.
    std::ostringstream messages;
    std::ostream& says = several ? messages : err;
    int status = kExitOk;
    // Variables declared in an if condition stay in scope in the else branches, which is how the
    // last two branches can use both loaded and layouts.
    if (auto loaded = loadForExport(drawing, says, shown); !loaded) {
      status = loaded.error();
    } else if (auto layouts = exportedLayouts(*loaded->scene, arguments, says, shown); !layouts) {
      status = layouts.error();
    } else if (arguments.plotSet) {
      std::vector<PreparedExport> sheets;
      for (const int layout : *layouts) {
        auto prepared = planForExport(*loaded, layout, arguments, says, shown);
        if (!prepared) {
          status = std::max(status, prepared.error());
          // The remaining sheets are still planned, so one run reports the problems of them all.
          continue;
        }
        sheets.push_back(std::move(*prepared));
      }
      // One sheet that cannot be planned fails the set: a set with a page missing would
      // look complete.
      if (status == kExitOk) status = writePdfSet(sheets, out, says, shown);
    } else {
      for (const int layout : *layouts) {
        auto prepared = planForExport(*loaded, layout, arguments, says, shown);
        if (prepared) unique(*prepared);
        // A layout that fails does not stop the others; its code only raises the status.
        status = std::max(status, prepared ? write(*prepared, out, says, shown) : prepared.error());
      }
    }
    if (several) err << namedLines(messages.str(), drawingName(drawing));
    worst = std::max(worst, status);
  }
  return worst;
}

namespace {

// Runs the PDF build on the export worker while the bar follows it, then writes the result
// where the prepared export points.
int buildAndDeliverPdf(exporting::ExportWork work, const PreparedExport& prepared,
                       std::ostream& out, std::ostream& err, ProgressBar* bar) {
  EventLoop loop;
  // Declared before the job, as the loop is, so both outlive the callbacks that refer to them.
  std::optional<exporting::ExportOutcome> outcome;
  exporting::ExportJob job(
      std::move(work),
      [&loop](std::move_only_function<void()> task) { loop.post(std::move(task)); },
      [&](double fraction) {
        if (bar) bar->show("render", fraction);
      },
      [&](exporting::ExportOutcome result) {
        outcome = std::move(result);
        loop.quit();
      });
  loop.run();
  if (bar) bar->clear();
  // Covers two cases: the loop ended without a result, which gets a general error, or the build
  // returned an error of its own.
  if (!outcome || !*outcome) {
    err << errorLine(
        outcome ? outcome->error()
                : exporting::ExportError{exporting::ExportErrorCode::failed, "export worker"});
    return kExitExportError;
  }
  // The first star opens the optional, the second the successful result inside it.
  return deliverExport(prepared, **outcome, out, err);
}

}  // namespace

// Writes all sheets as pages of one file, in the order given. The first sheet supplies the target
// for the whole set, so all of them must be planned for the same output. An empty set is a
// failure.
int writePdfSet(const std::vector<PreparedExport>& sheets, std::ostream& out, std::ostream& err,
                ProgressBar* bar) {
  if (sheets.empty()) return kExitExportError;
  std::vector<exporting::PdfInput> inputs;
  for (const PreparedExport& p : sheets) {
    inputs.push_back(exporting::pdfInput(p.plan, p.options, p.name, p.hidden));
  }
  // The file is named after the drawing, not after its first sheet.
  const std::string title = fs::path(sheets.front().target).stem().string();
  inputs.front().title = title;
  // The work holds the inputs by reference. That is sound because buildAndDeliverPdf waits for the
  // job, so the inputs outlast it.
  return buildAndDeliverPdf(
      [&inputs](const exporting::WorkProgress& progress) {
        return exporting::buildPdfPages(inputs, progress);
      },
      sheets.front(), out, err, bar);
}

// Sends the finished bytes to standard output or to the target file and turns a write failure into
// an exit code.
int deliverExport(const PreparedExport& prepared, std::span<const std::uint8_t> bytes,
                  std::ostream& out, std::ostream& err) {
  if (prepared.target == kStandardInput) {
    // The bytes go directly to the descriptor and bypass this stream, so text still buffered in it
    // has to leave first to keep the order.
    out.flush();
    if (auto written = writeAllTo(STDOUT_FILENO, bytes, "stdout"); !written) {
      err << errorLine(written.error());
      return kExitExportError;
    }
    return kExitOk;
  }
  if (auto written = exporting::writeFileAtomically(prepared.target, bytes); !written) {
    err << errorLine(written.error());
    return kExitExportError;
  }
  // The path is printed only after the file has been written, so the output lists real results.
  // Nothing is printed in the standard output case, where it would mix with the file's bytes.
  out << prepared.target << '\n';
  return kExitOk;
}

// Writes one layout as a PDF of its own. Its signature fits ExportWriter, which lets runExport
// pass it to runExports.
int writePdfExport(const PreparedExport& prepared, std::ostream& out, std::ostream& err,
                   ProgressBar* bar) {
  exporting::PdfInput input =
      exporting::pdfInput(prepared.plan, prepared.options, prepared.name, prepared.hidden);
  return buildAndDeliverPdf(
      [&input](const exporting::WorkProgress& progress) {
        return exporting::buildPdf(input, progress);
      },
      prepared, out, err, bar);
}

// The plain export command: the general run with the PDF writer plugged in.
int runExport(const ExportArguments& arguments, std::ostream& out, std::ostream& err,
              bool progressBar) {
  return runExports(arguments, writePdfExport, out, err, progressBar);
}

}  // namespace tavrin::cli
