#include "host/view_command.h"

#include <QApplication>
#include <QImage>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/atomic_file.h"
#include "export/export_plan.h"
#include "host/cli/file_read.h"
#include "host/cli/info_command.h"
#include "host/cli/layout_choice.h"
#include "host/cli/pipeline_environment.h"
#include "pipeline/load_service.h"
#include "viewer/image_encoding.h"
#include "viewer/pointer_input.h"
#include "viewer/viewer.h"

namespace tavrin::host {

namespace {

constexpr const char* kUsage =
    "Použití: tavrin view VÝKRES [--layout NÁZEV|ČÍSLO] [--screenshot SOUBOR.png]\n";

std::string fileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int runView(int argc, char** argv, std::ostream& err) {
  std::string path;
  std::string screenshot;
  std::optional<std::string> layoutChoice;
  std::vector<std::array<double, 4>> windows;
  std::string image;
  std::int64_t longSide = 4000;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::array<double, 4> w{};
    if (arg == "--screenshot" && i + 1 < argc) {
      screenshot = argv[++i];
    } else if (arg == "--image" && i + 1 < argc) {
      image = argv[++i];
    } else if (arg == "--long-side" && i + 1 < argc) {
      longSide = std::atoll(argv[++i]);
    } else if (arg == "--layout" && i + 1 < argc) {
      layoutChoice = argv[++i];
    } else if (arg == "--zoom-window" && i + 1 < argc &&
               std::sscanf(argv[++i], "%lf,%lf,%lf,%lf", &w[0], &w[1], &w[2], &w[3]) == 4) {
      windows.push_back(w);
    } else if (path.empty() && !arg.starts_with("--")) {
      path = argv[i];
    } else {
      err << kUsage;
      return cli::kExitUsage;
    }
  }
  if (path.empty()) {
    err << kUsage;
    return cli::kExitUsage;
  }

  // Qt aborts the process when it finds no display; say so plainly instead.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY")) {
    err << "tavrin: no display to open the window on\n";
    return cli::kExitUsage;
  }

  auto bytes = cli::readWholeFile(path);
  if (!bytes) {
    err << "tavrin: " << bytes.error().message() << '\n';
    return cli::kExitReadError;
  }

  // Before the application object, so that every context made later can share with the
  // view's and agrees on GL 3.3 core.
  QSurfaceFormat::setDefaultFormat(viewer::Viewer::surfaceFormat());
  QApplication app(argc, argv);

  QWidget window;
  window.setWindowTitle(QString::fromStdString(fileNameOf(path)));
  window.resize(1280, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new viewer::Viewer(&window);
  layout->addWidget(view);
  new viewer::PointerInput(view, {});
  view->setTheme(viewer::darkTheme());
  window.show();

  pipeline::LoadServiceOptions options;
  options.post = [&app](std::move_only_function<void()> task) {
    // Qt's queued functor call wants a copyable callable; the task itself is move-only.
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(task));
    QMetaObject::invokeMethod(
        &app, [shared] { (*shared)(); }, Qt::QueuedConnection);
  };
  options.makeHandler = [] { return pipeline::makePipelineHandler(cli::pipelineEnvironment()); };
  pipeline::LoadService service(std::move(options));

  int status = cli::kExitOk;
  service.load(
      std::move(*bytes), fileNameOf(path), {},
      [&](loader::LoadResult<pipeline::LoadedDrawing> result) {
        if (!result) {
          err << "tavrin: " << result.error().message() << '\n';
          status = cli::kExitLoadError;
          app.exit(status);
          return;
        }
        if (!view->glError().empty()) {
          err << "tavrin: OpenGL: " << view->glError() << '\n';
        }
        auto scene = std::make_shared<const scene::Scene>(std::move(result->scene));
        int layoutIndex = 0;
        if (layoutChoice) {
          const std::optional<int> found = cli::findLayout(*scene, *layoutChoice);
          if (!found) {
            err << "tavrin: no layout \"" << *layoutChoice << "\"; the drawing has:";
            for (std::size_t i = 0; i < scene->layouts.size(); ++i) {
              err << (i ? ", " : " ") << i << " " << scene->layouts[i].name;
            }
            err << '\n';
            status = cli::kExitUsage;
            app.exit(status);
            return;
          }
          layoutIndex = *found;
        }
        // As the window opens a drawing: layers off or frozen in it start hidden.
        std::vector<std::string> hidden;
        for (const scene::LayerInfo& layer : scene->layers) {
          if (layer.off || layer.frozen) hidden.push_back(layer.name);
        }
        view->resizeNow();
        view->setScene(std::move(scene), hidden, layoutIndex);
        for (const auto& w : windows) view->zoomWindow({w[0], w[1]}, {w[2], w[3]});
        if (!image.empty()) {
          // The window's own picture of the extents, planned as an export plans it.
          exporting::ExportOptions o;
          o.format = "png";
          o.longSide = longSide;
          const auto plan = exporting::planExport(
              {view->sharedScene(), view->currentLayout(), view->visibleBounds(), hidden}, o);
          if (!plan) {
            err << "tavrin: " << plan.error().message() << '\n';
            app.exit(cli::kExitUsage);
            return;
          }
          const exporting::RasterPlan raster = exporting::rasterPlan(*plan, o);
          viewer::ImageRenderRequest request;
          request.range = raster.range;
          request.width = static_cast<int>(raster.size.width);
          request.height = static_cast<int>(raster.size.height);
          request.pxPerMm = raster.size.pxPerMm;
          request.theme = raster.theme;
          view->renderImage(request, [&](auto picture) {
            const auto png = picture ? viewer::encodeImage(viewer::asQImage(*picture), "png")
                                     : std::unexpected(picture.error());
            const auto written = png ? exporting::writeFileAtomically(image, *png)
                                     : std::unexpected(exporting::ExportError{
                                           exporting::ExportErrorCode::failed, png.error()});
            if (!written) {
              err << "tavrin: " << written.error().message() << '\n';
              status = cli::kExitReadError;
            }
            app.exit(status);
          });
          return;
        }
        if (screenshot.empty()) return;
        QObject::connect(
            view, &QOpenGLWidget::frameSwapped, &app,
            [&, saved = false]() mutable {
              if (saved) return;
              saved = true;
              if (!view->grabFramebuffer().save(QString::fromStdString(screenshot))) {
                err << "tavrin: cannot write " << screenshot << '\n';
                status = cli::kExitReadError;
              }
              app.exit(status);
            },
            Qt::QueuedConnection);
      });
  const int code = app.exec();
  return status != cli::kExitOk ? status : code;
}

}  // namespace tavrin::host
