#include "host/cli/export_command.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <memory>
#include <ostream>
#include <utility>

#include "export/atomic_file.h"
#include "export/export_worker.h"
#include "export/pdf_writer.h"
#include "host/cli/event_loop.h"
#include "host/cli/file_read.h"
#include "host/cli/info_command.h"
#include "host/cli/pipeline_environment.h"
#include "host/cli/progress_bar.h"
#include "pipeline/load_service.h"

namespace tavrin::cli {

namespace {

namespace fs = std::filesystem;

bool oneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
  for (const std::string_view a : allowed) {
    if (value == a) return true;
  }
  return false;
}

std::string fileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<int> findLayout(const scene::Scene& scene, const std::string& wanted) {
  for (std::size_t i = 0; i < scene.layouts.size(); ++i) {
    if (scene.layouts[i].name == wanted) return static_cast<int>(i);
  }
  int index = -1;
  const auto [end, ec] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), index);
  if (ec == std::errc() && end == wanted.data() + wanted.size() && index >= 0 &&
      static_cast<std::size_t>(index) < scene.layouts.size()) {
    return index;
  }
  return std::nullopt;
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

std::expected<ExportArguments, std::string> parseExportArguments(
    std::span<const std::string_view> args) {
  ExportArguments a;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool hasValue = i + 1 < args.size();
    const auto value = [&] { return std::string(args[++i]); };
    if ((arg == "-o" || arg == "--output") && hasValue) {
      a.output = value();
    } else if (arg == "--layout" && hasValue) {
      a.layout = value();
    } else if (arg == "--paper" && hasValue) {
      a.options.paper = value();
      if (!oneOf(a.options.paper, {"A4", "A3", "A2", "A1", "A0", "layout"})) {
        return std::unexpected("--paper: A4, A3, A2, A1, A0 nebo layout");
      }
    } else if (arg == "--orientation" && hasValue) {
      a.options.orientation = value();
      if (!oneOf(a.options.orientation, {"auto", "portrait", "landscape"})) {
        return std::unexpected("--orientation: auto, portrait nebo landscape");
      }
    } else if (arg == "--range" && hasValue) {
      // The command line has no view, so only the whole drawing can be exported.
      if (value() != "extents") return std::unexpected("--range: jen extents");
    } else if (arg == "--long-side" && hasValue) {
      const std::string text = value();
      std::int64_t n = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec != std::errc() || end != text.data() + text.size() || n < exporting::kMinLongSide ||
          n > exporting::kMaxLongSide) {
        return std::unexpected("--long-side: celé číslo 16 až 8192");
      }
      a.options.longSide = n;
    } else if (arg == "--dark") {
      a.options.darkBackground = true;
    } else if (arg == "--mono") {
      a.options.mono = true;
    } else if (arg == "--no-lineweights") {
      a.options.lineweights = false;
    } else if (a.drawing.empty() && !arg.starts_with("-")) {
      a.drawing = std::string(arg);
    } else {
      return std::unexpected("neznámý argument: " + std::string(arg));
    }
  }
  if (a.drawing.empty()) return std::unexpected("chybí výkres");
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

std::expected<PreparedExport, int> prepareExport(const ExportArguments& arguments,
                                                 std::ostream& err, ProgressBar* bar) {
  const auto fail = [&](int status) -> std::unexpected<int> {
    if (bar) bar->clear();
    return std::unexpected(status);
  };
  auto bytes = readWholeFile(arguments.drawing);
  if (!bytes) {
    err << "tavrin: " << bytes.error().message() << '\n';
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
          err << "tavrin: " << result.error().message() << '\n';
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
      err << "tavrin: rozvržení \"" << *arguments.layout << "\" ve výkresu není; je tu:";
      for (const scene::SceneLayout& l : scene->layouts) err << " \"" << l.name << '"';
      err << '\n';
      return std::unexpected(kExitUsage);
    }
    layoutIndex = *found;
  }

  std::vector<std::string> hidden = drawingHiddenLayers(*scene);
  auto plan = exporting::planExport({scene, layoutIndex, std::nullopt, hidden}, arguments.options);
  if (!plan) {
    if (bar) bar->clear();
    err << "tavrin: "
        << (plan.error().code == exporting::ExportErrorCode::empty
                ? "Rozvržení je prázdné – není co exportovat."
                : plan.error().message())
        << '\n';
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
    err << "tavrin: " << (outcome ? outcome->error().message() : "export worker") << '\n';
    return kExitExportError;
  }
  if (auto written = exporting::writeFileAtomically(prepared->target, **outcome); !written) {
    err << "tavrin: " << written.error().message() << '\n';
    return kExitExportError;
  }
  out << prepared->target << '\n';
  return kExitOk;
}

}  // namespace tavrin::cli
