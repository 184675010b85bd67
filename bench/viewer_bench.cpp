// Frame cost of the drawing view at 1280 x 800, against a bare draw of the same arrays.
//
//   tavrin_bench_viewer DRAWING... [--frames N]
//
// Run it under `xvfb-run -a -s '-screen 0 1280x800x24'`. For each drawing: the time from
// setScene to the first frame on screen (building and uploading the layout included), the
// time of a frame while panning (the widget's whole frame, from the request to the swap,
// and the viewer's drawing alone, finished with glFinish), and the ceiling: one glDrawArrays
// per array of the same GPU buffers with the same programs and no viewer logic. It also
// checks that panning uploads nothing and that no frame is drawn while nothing changes.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/file_read.h"
#include "host/cli/pipeline_environment.h"
#include "loader/load_service.h"
#include "viewer/detail/gl_shaders.h"
#include "viewer/viewer.h"

namespace {

using namespace tavrin;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::shared_ptr<const scene::Scene> load(const std::string& path, QApplication& app) {
  auto bytes = cli::readWholeFile(path);
  if (!bytes) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), bytes.error().message().c_str());
    return nullptr;
  }
  loader::LoadServiceOptions options;
  options.post = [&app](std::move_only_function<void()> task) {
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(task));
    QMetaObject::invokeMethod(
        &app, [shared] { (*shared)(); }, Qt::QueuedConnection);
  };
  options.makeHandler = [] { return loader::makePipelineHandler(cli::pipelineEnvironment()); };
  loader::LoadService service(std::move(options));
  std::shared_ptr<const scene::Scene> result;
  QEventLoop loop;
  service.load(std::move(*bytes), path, {}, [&](loader::LoadResult<loader::LoadedDrawing> r) {
    if (r) {
      result = std::make_shared<const scene::Scene>(std::move(r->scene));
    } else {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), r.error().message().c_str());
    }
    loop.quit();
  });
  loop.exec();
  return result;
}

// Waits for the next frame the widget puts on screen.
void waitForSwap(viewer::Viewer& view) {
  QEventLoop loop;
  const auto c = QObject::connect(&view, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(c);
}

// The ceiling: the layout's own vertex arrays drawn with programs of the same sources, one
// call per array, no visibility, ordering or camera logic. Thin lines are drawn
// single-sampled as the renderer draws them, or with `multisampledLines` as they were drawn
// before, to compare both in one run.
double bareDrawMs(viewer::Viewer& view, const viewer::BuiltLayout& built, int frames,
                  bool multisampledLines) {
  view.makeCurrent();
  auto* gl = QOpenGLContext::currentContext()->extraFunctions();
  QOpenGLShaderProgram basic;
  basic.addShaderFromSourceCode(QOpenGLShader::Vertex, viewer::detail::basicVertexShader().c_str());
  basic.addShaderFromSourceCode(QOpenGLShader::Fragment, viewer::detail::kColorFragmentShader);
  basic.link();
  QOpenGLShaderProgram wide;
  wide.addShaderFromSourceCode(QOpenGLShader::Vertex, viewer::detail::wideVertexShader().c_str());
  wide.addShaderFromSourceCode(QOpenGLShader::Fragment, viewer::detail::kColorFragmentShader);
  wide.link();

  const double pr = view.devicePixelRatioF();
  const viewer::ViewSize size = view.viewSize();
  const viewer::ViewState v = view.view();
  const viewer::Camera camera{v.cx, v.cy, v.scale, 0};
  const auto mv = viewer::modelViewMatrix(camera);
  const auto proj = viewer::projectionMatrix(camera, size.width, size.height);
  const auto setCommon = [&](QOpenGLShaderProgram& p) {
    p.bind();
    gl->glUniformMatrix4fv(p.uniformLocation("modelViewMatrix"), 1, GL_FALSE, mv.data());
    gl->glUniformMatrix4fv(p.uniformLocation("projectionMatrix"), 1, GL_FALSE, proj.data());
    p.setUniformValue("uFg", 1.0f, 1.0f, 1.0f);
    p.setUniformValue("uMono", 0.0f);
    p.setUniformValue("uOpacity", 1.0f);
  };
  setCommon(wide);
  wide.setUniformValue("uResolution", static_cast<float>(size.width * pr),
                       static_cast<float>(size.height * pr));
  wide.setUniformValue("uPxPerMm", static_cast<float>(viewer::screenPxPerMm(pr)));
  wide.setUniformValue("uShowLw", 1.0f);

  std::vector<double> times;
  for (int i = 0; i < frames; ++i) {
    const auto start = Clock::now();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebufferObject());
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    setCommon(basic);
    for (const auto& b : built.batches) {
      if (b.fill) {
        gl->glBindVertexArray(b.fill->vao);
        gl->glDrawArrays(GL_TRIANGLES, 0, b.fill->count);
      }
      if (b.lines) {
        if (!multisampledLines) gl->glDisable(GL_MULTISAMPLE);
        gl->glBindVertexArray(b.lines->vao);
        gl->glDrawArrays(GL_LINES, 0, b.lines->count);
        gl->glEnable(GL_MULTISAMPLE);
      }
    }
    wide.bind();
    for (const auto& b : built.batches) {
      if (b.wide) {
        gl->glBindVertexArray(b.wide->vao);
        gl->glDrawArraysInstanced(GL_TRIANGLES, 0, 6, b.wide->count);
      }
    }
    gl->glBindVertexArray(0);
    gl->glFinish();
    times.push_back(msSince(start));
  }
  view.doneCurrent();
  return median(times);
}

// The viewer's own frame drawing into its framebuffer, finished, without the compositor.
double viewerDrawMs(viewer::Viewer& view, int frames) {
  view.makeCurrent();
  auto* gl = QOpenGLContext::currentContext()->functions();
  const double pr = view.devicePixelRatioF();
  std::vector<double> times;
  for (int i = 0; i < frames; ++i) {
    view.panBy(1, 0);
    viewer::FrameParams p;
    p.width = view.viewSize().width;
    p.height = view.viewSize().height;
    p.pr = pr;
    p.view = view.view();
    p.pxPerMm = viewer::screenPxPerMm(pr);
    const auto start = Clock::now();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebufferObject());
    view.frameRenderer().render(p, view.theme(), view.currentLayout());
    gl->glFinish();
    times.push_back(msSince(start));
  }
  view.doneCurrent();
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  int frames = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: tavrin_bench_viewer DRAWING... [--frames N]\n");
    return 1;
  }
  QSurfaceFormat::setDefaultFormat(viewer::Viewer::surfaceFormat());
  QApplication app(argc, argv);

  std::printf("%-28s %10s %9s %9s %12s %11s %11s %9s %7s %7s %7s\n", "drawing", "segments", "wide",
              "triangles", "first frame", "pan frame", "viewer draw", "bare draw", "ratio",
              "upload", "idle");
  for (const std::string& path : files) {
    const auto scene = load(path, app);
    if (!scene || scene->layouts.empty()) continue;
    std::int64_t thin = 0;
    std::int64_t wide = 0;
    std::int64_t triangles = 0;
    for (const auto& b : scene->layouts[0].batches) {
      thin += static_cast<std::int64_t>(b.lines.size() / 4);
      wide += static_cast<std::int64_t>(b.wideWidths.size());
      triangles += static_cast<std::int64_t>(b.fills.size() / 6);
    }

    viewer::Viewer view;
    view.resize(1280, 800);
    view.show();
    waitForSwap(view);
    view.setTheme(viewer::darkTheme());
    waitForSwap(view);

    const auto start = Clock::now();
    view.resizeNow();
    view.setScene(scene);
    waitForSwap(view);
    const double firstMs = msSince(start);

    const std::int64_t uploaded = view.frameRenderer().renderer().uploadedBytes();
    std::vector<double> panTimes;
    for (int i = 0; i < frames; ++i) {
      const auto t = Clock::now();
      view.panBy(2, 1);
      waitForSwap(view);
      panTimes.push_back(msSince(t));
    }
    const bool noUpload = view.frameRenderer().renderer().uploadedBytes() == uploaded;

    const std::int64_t drawn = view.framesDrawn();
    QEventLoop idle;
    QTimer::singleShot(500, &idle, &QEventLoop::quit);
    idle.exec();
    const bool quiet = view.framesDrawn() == drawn;

    const double viewerMs = viewerDrawMs(view, frames);
    const viewer::BuiltLayout* built = view.frameRenderer().layout(0);
    const double bareMs = built ? bareDrawMs(view, *built, frames, false) : 0;
    const double multisampledMs = built ? bareDrawMs(view, *built, frames, true) : 0;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("%-28s %10lld %9lld %9lld %9.1f ms %8.1f ms %8.1f ms %6.1f ms %6.2fx %7s %7s\n",
                name.c_str(), static_cast<long long>(thin + wide), static_cast<long long>(wide),
                static_cast<long long>(triangles), firstMs, median(panTimes), viewerMs, bareMs,
                bareMs > 0 ? median(panTimes) / bareMs : 0, noUpload ? "none" : "AGAIN",
                quiet ? "quiet" : "BUSY");
    std::printf("%-28s viewer draw / bare draw: %.2fx\n", "", bareMs > 0 ? viewerMs / bareMs : 0);
    std::printf("%-28s bare draw with multisampled thin lines: %.1f ms (single / multi %.2fx)\n",
                "", multisampledMs, multisampledMs > 0 ? bareMs / multisampledMs : 0);
    std::fflush(stdout);
  }
  return 0;
}
