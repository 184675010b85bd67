/*
 * Shows one drawing in a bare window, which stays open until closed unless a picture was asked
 * for; then the picture is saved and the program quits. Arguments, display and file are checked
 * before the application object exists, so those failures return without a window. After that the
 * load service hands its result to a callback that fills the view, applies the zoom windows and
 * starts the picture. The callbacks share runView's local variables and end the event loop through
 * app.exit.
 */
#include "host/view_command.h"

#include <QApplication>
#include <QImage>
#include <QMetaObject>
#include <QOpenGLContext>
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
#include "host/cli/error_text.h"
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

std::string fileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int runView(int argc, char** argv, const cli::ParsedArguments& parsed, std::ostream& err) {
  const std::string path = parsed.operands.at(0);
  const std::string screenshot = parsed.value("--screenshot").value_or("");
  const std::optional<std::string> layoutChoice = parsed.value("--layout");
  const std::string image = parsed.value("--image").value_or("");
  const std::int64_t longSide = parsed.number("--long-side").value_or(4000);
  std::vector<std::array<double, 4>> windows;
  for (const std::string& text : parsed.values("--zoom-window")) {
    std::array<double, 4> w{};
    // sscanf returns how many numbers it converted: 0,0,100,50 gives 4 and passes, 0,0,100 gives 3
    // and is a usage error.
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf", &w[0], &w[1], &w[2], &w[3]) != 4) {
      err << cli::usageError(*parsed.command, "--zoom-window: X1,Y1,X2,Y2");
      return cli::kExitUsage;
    }
    windows.push_back(w);
  }

  // Qt aborts the process when it finds no display; say so plainly instead.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
      !std::getenv("WAYLAND_DISPLAY")) {
    // A set QT_QPA_PLATFORM passes this check whatever its value, as it may name a platform that
    // needs no display.
    err << "tavrin: okno nelze otevřít, není k dispozici displej (DISPLAY ani WAYLAND_DISPLAY)\n";
    return cli::kExitUsage;
  }

  auto bytes = cli::readWholeFile(path);
  if (!bytes) {
    err << cli::errorLine(bytes.error());
    return cli::kExitReadError;
  }

  // Before the application object, so that every context made later can share with the
  // view's and agrees on GL 3.3 core.
  QSurfaceFormat::setDefaultFormat(viewer::Viewer::surfaceFormat());
  QApplication app(argc, argv);
  // A platform without OpenGL (QT_QPA_PLATFORM=offscreen) cannot show the GL view: Qt's
  // backing store crashes on the first paint instead of failing, so ask first.
  if (QOpenGLContext probe; !probe.create()) {
    err << "tavrin: okno nelze otevřít, platforma „"
        << QGuiApplication::platformName().toStdString() << "“ nemá OpenGL\n";
    return cli::kExitUsage;
  }

  // Declared after app, so it is destroyed first, as Qt requires of widgets; it takes the layout
  // and the view with it.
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
    // Queued, so the task runs from the event loop in app's thread, whichever thread posts it;
    // widgets may be touched only there. A task posted before exec() waits until the loop starts.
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
          err << cli::errorLine(result.error());
          status = cli::kExitLoadError;
          app.exit(status);
          return;
        }
        if (!view->glError().empty()) {
          err << "tavrin: OpenGL nelze použít: " << view->glError() << '\n';
        }
        auto scene = std::make_shared<const scene::Scene>(std::move(result->scene));
        int layoutIndex = 0;
        if (layoutChoice) {
          const std::optional<int> found = cli::findLayout(*scene, *layoutChoice);
          if (!found) {
            err << cli::unknownLayoutLine(*scene, *layoutChoice);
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
        // scene is given away here and must not be used afterwards, so the export plan below asks
        // the view for it. hidden is not moved, because the plan needs it too.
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
            err << cli::errorLine(plan.error());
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
          // The callback refers only to variables of runView, which outlive the event loop, and
          // not to plan, raster or request, which end with the enclosing callback.
          view->renderImage(request, [&](auto picture) {
            // A failed rendering passes its error on through png into written, and so does a
            // failed encoding, so the one test of written reports whichever of the three steps
            // failed.
            const auto png = picture ? viewer::encodeImage(viewer::asQImage(*picture), "png")
                                     : std::unexpected(picture.error());
            const auto written = png ? exporting::writeFileAtomically(image, *png)
                                     : std::unexpected(exporting::ExportError{
                                           exporting::ExportErrorCode::failed, png.error()});
            if (!written) {
              err << cli::errorLine(written.error());
              status = cli::kExitReadError;
            }
            app.exit(status);
          });
          // Leaves before the screenshot part: with both --image and --screenshot given, only the
          // image is written.
          return;
        }
        // With no picture asked for, nothing here calls app.exit, so the window stays until the
        // user closes it.
        if (screenshot.empty()) return;
        QObject::connect(
            view, &QOpenGLWidget::frameSwapped, &app,
            [&, saved = false]() mutable {
              // frameSwapped comes after every frame, and more may be queued before the exit takes
              // effect; the flag, kept in the connection's own copy of the lambda, lets only the
              // first one save.
              if (saved) return;
              saved = true;
              if (!view->grabFramebuffer().save(QString::fromStdString(screenshot))) {
                err << "tavrin: snímek nelze uložit do " << screenshot << '\n';
                status = cli::kExitReadError;
              }
              app.exit(status);
            },
            Qt::QueuedConnection);
      });
  const int code = app.exec();
  // A failure noted in status wins over the event loop's code. The failed export plan sets no
  // status and passes kExitUsage to app.exit alone, so code has to be returned when status is
  // still kExitOk.
  return status != cli::kExitOk ? status : code;
}

}  // namespace tavrin::host
