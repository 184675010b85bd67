#include "host/cli/export_command.h"

#include <charconv>
#include <filesystem>
#include <memory>
#include <ostream>
#include <utility>

#include "export/atomic_file.h"
#include "export/export_worker.h"
#include "export/pdf_writer.h"
#include "host/cli/error_text.h"
#include "host/cli/event_loop.h"
#include "host/cli/file_read.h"
#include "host/cli/info_command.h"
#include "host/cli/layout_choice.h"
#include "host/cli/pipeline_environment.h"
#include "host/cli/progress_bar.h"
#include "pipeline/load_service.h"

namespace tavrin::cli {

namespace {

namespace fs = std::filesystem;

std::string fileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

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

std::vector<std::string> drawingHiddenLayers(const scene::Scene& scene) {
  std::vector<std::string> hidden;
  for (const scene::LayerInfo& layer : scene.layers) {
    if (layer.off || layer.frozen) hidden.push_back(layer.name);
  }
  return hidden;
}

std::expected<ExportArguments, std::string> exportArguments(const ParsedArguments& parsed) {
  ExportArguments a;
  a.drawing = parsed.operands.empty() ? std::string() : parsed.operands.front();
  a.output = parsed.value("--output").value_or("");
  a.layout = parsed.value("--layout");
  // Choices and numbers are checked, and spelled as the table spells them, by the parser.
  if (const auto paper = parsed.value("--paper")) a.options.paper = *paper;
  if (const auto orientation = parsed.value("--orientation")) a.options.orientation = *orientation;
  if (const auto longSide = parsed.number("--long-side")) a.options.longSide = *longSide;
  a.options.darkBackground = parsed.has("--dark");
  a.options.mono = parsed.has("--mono");
  a.options.lineweights = !parsed.has("--no-lineweights");
  if (a.output.empty()) return std::unexpected("chybí -o VÝSTUP");
  std::error_code ec;
  if (fs::is_directory(a.output, ec)) {
    a.options.format = "pdf";
    return a;
  }
  const std::optional<std::string> byName = formatOfPath(a.output);
  if (!byName) {
    return std::unexpected("výstup musí končit .pdf, .png, .jpg nebo .gif, nebo být složka");
  }
  a.options.format = *byName;
  return a;
}

std::expected<ExportArguments, std::string> parseExportArguments(
    std::span<const std::string_view> args) {
  auto parsed = parseArguments(*findCommand("export"), args);
  if (!parsed) return std::unexpected(parsed.error());
  return exportArguments(*parsed);
}

std::expected<PreparedExport, int> prepareExport(const ExportArguments& arguments,
                                                 std::ostream& err, ProgressBar* bar) {
  const auto fail = [&](int status) -> std::unexpected<int> {
    if (bar) bar->clear();
    return std::unexpected(status);
  };
  auto bytes = readWholeFile(arguments.drawing);
  if (!bytes) {
    err << errorLine(bytes.error());
    return std::unexpected(kExitReadError);
  }

  EventLoop loop;
  pipeline::LoadServiceOptions serviceOptions;
  serviceOptions.post = [&loop](std::move_only_function<void()> task) {
    loop.post(std::move(task));
  };
  serviceOptions.makeHandler = [] { return pipeline::makePipelineHandler(pipelineEnvironment()); };
  pipeline::LoadService service(std::move(serviceOptions));
  const std::string sourceName = fileNameOf(arguments.drawing);

  std::shared_ptr<const scene::Scene> scene;
  int status = kExitOk;
  service.load(
      std::move(*bytes), sourceName,
      [&](std::string_view stage, double fraction) {
        if (bar) bar->show(stage, fraction);
      },
      [&](loader::LoadResult<pipeline::LoadedDrawing> result) {
        if (result) {
          scene = std::make_shared<const scene::Scene>(std::move(result->scene));
        } else {
          if (bar) bar->clear();
          err << errorLine(result.error());
          status = kExitLoadError;
        }
        loop.quit();
      });
  loop.run();
  if (!scene) return std::unexpected(status);

  int layoutIndex = 0;
  if (arguments.layout) {
    const std::optional<int> found = findLayout(*scene, *arguments.layout);
    if (!found) {
      if (bar) bar->clear();
      err << unknownLayoutLine(*scene, *arguments.layout);
      return std::unexpected(kExitUsage);
    }
    layoutIndex = *found;
  }

  std::vector<std::string> hidden = drawingHiddenLayers(*scene);
  auto plan = exporting::planExport({scene, layoutIndex, std::nullopt, hidden}, arguments.options);
  if (!plan) {
    if (bar) bar->clear();
    err << errorLine(plan.error());
    return fail(kExitExportError);
  }
  std::string name = exporting::exportFileName(
      sourceName,
      plan->isPaper ? std::optional<std::string_view>(plan->layout->name) : std::nullopt,
      arguments.options.format);
  std::error_code ec;
  std::string target = fs::is_directory(arguments.output, ec)
                           ? (fs::path(arguments.output) / name).string()
                           : arguments.output;
  return PreparedExport{std::move(scene), std::move(*plan), std::move(hidden), std::move(name),
                        std::move(target)};
}

int runExport(const ExportArguments& arguments, std::ostream& out, std::ostream& err,
              bool progressBar) {
  ProgressBar bar(err);
  auto prepared = prepareExport(arguments, err, progressBar ? &bar : nullptr);
  if (!prepared) return prepared.error();

  exporting::PdfInput input =
      exporting::pdfInput(prepared->plan, arguments.options, prepared->name, prepared->hidden);
  EventLoop loop;
  std::optional<exporting::ExportOutcome> outcome;
  exporting::ExportJob job(
      [&input](const exporting::WorkProgress& progress) {
        return exporting::buildPdf(input, progress);
      },
      [&loop](std::move_only_function<void()> task) { loop.post(std::move(task)); },
      [&](double fraction) {
        if (progressBar) bar.show("render", fraction);
      },
      [&](exporting::ExportOutcome result) {
        outcome = std::move(result);
        loop.quit();
      });
  loop.run();
  if (progressBar) bar.clear();
  if (!outcome || !*outcome) {
    err << errorLine(
        outcome ? outcome->error()
                : exporting::ExportError{exporting::ExportErrorCode::failed, "export worker"});
    return kExitExportError;
  }
  if (auto written = exporting::writeFileAtomically(prepared->target, **outcome); !written) {
    err << errorLine(written.error());
    return kExitExportError;
  }
  out << prepared->target << '\n';
  return kExitOk;
}

}  // namespace tavrin::cli
