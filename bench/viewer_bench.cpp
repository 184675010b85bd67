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
// Then the same pan zoomed in to a tenth of the extents each way (1 % of their area), and
// a layer toggle: the time from hiding the layer with the most geometry to the frame that
// shows it hidden, and from showing it again to that frame.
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
#include "pipeline/load_service.h"
#include "viewer/detail/gl_shaders.h"
#include "viewer/viewer.h"

namespace {

using namespace tavrin;
using Clock = std::chrono::steady_clock;

// The clock is steady, so a change of the system time during a run cannot distort a measurement.
double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's list in order. With an even count it gives the
// upper of the two middle values: for 1, 2, 3, 4 it is v[2] = 3. An empty list gives 0.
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
  pipeline::LoadServiceOptions options;
  options.post = [&app](std::move_only_function<void()> task) {
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(task));
    QMetaObject::invokeMethod(
        &app, [shared] { (*shared)(); }, Qt::QueuedConnection);
  };
  options.makeHandler = [] { return pipeline::makePipelineHandler(cli::pipelineEnvironment()); };
  pipeline::LoadService service(std::move(options));
  std::shared_ptr<const scene::Scene> result;
  QEventLoop loop;
  service.load(std::move(*bytes), path, {}, [&](loader::LoadResult<pipeline::LoadedDrawing> r) {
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
  // There is no timeout, so a call must follow something that makes the widget draw, such as show,
  // a new scene or a pan. With no frame on the way the loop would wait forever.
  QEventLoop loop;
  const auto c = QObject::connect(&view, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(c);
}

// How the bare draw draws thin segments: as the renderer does (GL lines widened to
// one-pixel quads by a geometry program), as plain GL lines (what they cost before), or as
// instanced quads over the template quad (the other way to widen them).
enum class ThinAs : std::uint8_t { GeometryQuads, GlLines, InstancedQuads, AliasedLinesAndPoints };

// The ceiling: the layout's own vertex arrays drawn with programs of the same sources, one
// call per array, no visibility, ordering or camera logic.
double bareDrawMs(viewer::Viewer& view, const viewer::BuiltLayout& built, int frames,
                  ThinAs thinAs) {
  // Every GL call below needs the widget's context current, including the creation of the programs
  // and buffers.
  view.makeCurrent();
  auto* gl = QOpenGLContext::currentContext()->extraFunctions();
  QOpenGLShaderProgram basic;
  basic.addShaderFromSourceCode(QOpenGLShader::Vertex, viewer::detail::basicVertexShader().c_str());
  basic.addShaderFromSourceCode(QOpenGLShader::Fragment, viewer::detail::kColorFragmentShader);
  basic.link();
  QOpenGLShaderProgram thin;
  thin.addShaderFromSourceCode(QOpenGLShader::Vertex, viewer::detail::thinVertexShader().c_str());
  thin.addShaderFromSourceCode(QOpenGLShader::Geometry, viewer::detail::kThinGeometryShader);
  thin.addShaderFromSourceCode(QOpenGLShader::Fragment, viewer::detail::kColorFragmentShader);
  thin.link();
  QOpenGLShaderProgram wide;
  wide.addShaderFromSourceCode(QOpenGLShader::Vertex, viewer::detail::wideVertexShader().c_str());
  wide.addShaderFromSourceCode(QOpenGLShader::Fragment, viewer::detail::kColorFragmentShader);
  wide.link();

  // Instanced quads over the thin objects' own buffers: both ends per instance from one
  // stride, the first vertex's colour, the template quad of the wide objects.
  std::vector<GLuint> quadArrays(built.batches.size(), 0);
  GLuint templateQuad = 0;
  if (thinAs == ThinAs::InstancedQuads) {
    gl->glGenBuffers(1, &templateQuad);
    gl->glBindBuffer(GL_ARRAY_BUFFER, templateQuad);
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof viewer::detail::kTemplateQuad,
                     viewer::detail::kTemplateQuad, GL_STATIC_DRAW);
    for (std::size_t i = 0; i < built.batches.size(); ++i) {
      const auto& lines = built.batches[i].lines;
      if (!lines) continue;
      gl->glGenVertexArrays(1, &quadArrays[i]);
      gl->glBindVertexArray(quadArrays[i]);
      gl->glBindBuffer(GL_ARRAY_BUFFER, templateQuad);
      // Attribute 0 keeps the default divisor of 0, so it advances per vertex over the template
      // quad, while the attributes with divisor 1 advance once per segment.
      gl->glEnableVertexAttribArray(0);
      gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
      gl->glBindBuffer(GL_ARRAY_BUFFER, lines->buffers[0]);
      // A segment is x1, y1, x2, y2 in four floats. Attribute 1 starts at byte 0 and takes the
      // first end, attribute 2 starts at byte 8 and takes the second; the stride of 16 bytes moves
      // both to the next segment.
      for (GLuint a : {1u, 2u}) {
        gl->glEnableVertexAttribArray(a);
        gl->glVertexAttribPointer(a, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                                  reinterpret_cast<const void*>((a - 1) * 2 * sizeof(float)));
        gl->glVertexAttribDivisor(a, 1);
      }
      gl->glBindBuffer(GL_ARRAY_BUFFER, lines->buffers[1]);
      gl->glEnableVertexAttribArray(3);
      // Colours are stored per vertex in 4 bytes, so a stride of 8 skips the colour of the second
      // end.
      gl->glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 8, nullptr);
      gl->glVertexAttribDivisor(3, 1);
    }
    gl->glBindVertexArray(0);
  }

  const double pr = view.devicePixelRatioF();
  const viewer::ViewSize size = view.viewSize();
  const viewer::ViewState v = view.view();
  const viewer::Camera camera{v.cx, v.cy, v.scale, 0};
  // The matrices are computed once because the camera stands still here; the timed frames repeat
  // the same picture.
  const auto mv = viewer::modelViewMatrix(camera);
  const auto proj = viewer::projectionMatrix(camera, size.width, size.height);
  // Can be used for all three programs even where a shader lacks one of the uniforms, since GL
  // ignores a value set at location -1. It leaves the program bound.
  const auto setCommon = [&](QOpenGLShaderProgram& p) {
    p.bind();
    gl->glUniformMatrix4fv(p.uniformLocation("modelViewMatrix"), 1, GL_FALSE, mv.data());
    gl->glUniformMatrix4fv(p.uniformLocation("projectionMatrix"), 1, GL_FALSE, proj.data());
    p.setUniformValue("uFg", 1.0f, 1.0f, 1.0f);
    p.setUniformValue("uMono", 0.0f);
    p.setUniformValue("uOpacity", 1.0f);
    // In device pixels, not widget units: a width of 1280 at a pixel ratio of 2 gives 2560.
    p.setUniformValue("uResolution", static_cast<float>(size.width * pr),
                      static_cast<float>(size.height * pr));
  };
  // Uniform values stay with their program, so setting them once ahead of the timed loop is enough
  // for thin and wide.
  setCommon(thin);
  setCommon(wide);
  wide.setUniformValue("uPxPerMm", static_cast<float>(viewer::screenPxPerMm(pr)));
  wide.setUniformValue("uShowLw", 1.0f);

  std::vector<double> times;
  for (int i = 0; i < frames; ++i) {
    const auto start = Clock::now();
    // A QOpenGLWidget draws into a framebuffer object of its own, so framebuffer 0 would be the
    // wrong target.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebufferObject());
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    // Also binds the basic program, which then draws the fills and, for the two plain line
    // variants, the thin lines too.
    setCommon(basic);
    for (const auto& b : built.batches) {
      if (b.fill) {
        gl->glBindVertexArray(b.fill->vao);
        gl->glDrawArrays(GL_TRIANGLES, 0, b.fill->count);
      }
    }
    // Multisampling goes off for the widened quads and comes back on before the wide objects are
    // drawn.
    if (thinAs == ThinAs::GeometryQuads) {
      thin.bind();
      gl->glDisable(GL_MULTISAMPLE);
    }
    if (thinAs == ThinAs::InstancedQuads) {
      wide.bind();
      // A width of 0 mm: one pixel.
      gl->glVertexAttrib1f(4, 0.0f);
    }
    for (std::size_t k = 0; k < built.batches.size(); ++k) {
      const auto& b = built.batches[k];
      if (!b.lines) continue;
      if (thinAs == ThinAs::InstancedQuads) {
        gl->glBindVertexArray(quadArrays[k]);
        // Six vertices make the two triangles of the quad. The count is in vertices, two per
        // segment, so 1000 vertices become 500 instances.
        gl->glDrawArraysInstanced(GL_TRIANGLES, 0, 6, b.lines->count / 2);
      } else {
        gl->glBindVertexArray(b.lines->vao);
        if (thinAs == ThinAs::AliasedLinesAndPoints) gl->glDisable(GL_MULTISAMPLE);
        gl->glDrawArrays(GL_LINES, 0, b.lines->count);
        if (thinAs == ThinAs::AliasedLinesAndPoints) {
          // Draws the same vertices again as points, so each segment end is covered by a point as
          // well.
          gl->glDrawArrays(GL_POINTS, 0, b.lines->count);
          gl->glEnable(GL_MULTISAMPLE);
        }
      }
    }
    gl->glEnable(GL_MULTISAMPLE);
    wide.bind();
    for (const auto& b : built.batches) {
      if (b.wide) {
        gl->glBindVertexArray(b.wide->vao);
        gl->glDrawArraysInstanced(GL_TRIANGLES, 0, 6, b.wide->count);
      }
    }
    gl->glBindVertexArray(0);
    // GL calls only queue work. Waiting for the GPU here makes the measured time cover the drawing
    // and not just the submission.
    gl->glFinish();
    times.push_back(msSince(start));
  }
  for (GLuint a : quadArrays) {
    if (a != 0) gl->glDeleteVertexArrays(1, &a);
  }
  if (templateQuad != 0) gl->glDeleteBuffers(1, &templateQuad);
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
    // Moves the camera ahead of the timer, so each frame has a new view but the cost of panBy
    // itself is not counted.
    view.panBy(1, 0);
    // The parameters are filled in by hand because render() is called directly, without a paint
    // event of the widget.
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

// Median time from a pan request to the moved picture on screen.
double panFrameMs(viewer::Viewer& view, int frames) {
  std::vector<double> times;
  for (int i = 0; i < frames; ++i) {
    const auto t = Clock::now();
    view.panBy(2, 1);
    waitForSwap(view);
    times.push_back(msSince(t));
  }
  return median(times);
}

// The layer that carries the most segments and triangles of the layout: the toggle that
// changes the most.
std::string heaviestLayer(const scene::SceneLayout& layout) {
  std::vector<std::pair<std::string, std::size_t>> sizes;
  for (const auto& b : layout.batches) {
    if (b.layers.empty()) continue;
    const std::size_t n = b.lines.size() + b.wide.size() + b.fills.size();
    auto it = std::find_if(sizes.begin(), sizes.end(),
                           [&](const auto& e) { return e.first == b.layers.back(); });
    if (it == sizes.end()) {
      sizes.emplace_back(b.layers.back(), n);
    } else {
      it->second += n;
    }
  }
  const auto best = std::max_element(
      sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return best == sizes.end() ? std::string() : best->first;
}

// Median times from hiding `layer` to the frame on screen, and from showing it again.
std::pair<double, double> layerToggleMs(viewer::Viewer& view, const std::string& layer,
                                        int frames) {
  std::vector<double> hide;
  std::vector<double> show;
  for (int i = 0; i < std::max(1, frames / 4); ++i) {
    auto t = Clock::now();
    view.setHiddenLayers({layer});
    waitForSwap(view);
    hide.push_back(msSince(t));
    t = Clock::now();
    view.setHiddenLayers({});
    waitForSwap(view);
    show.push_back(msSince(t));
  }
  return {median(hide), median(show)};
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
    const double panMs = panFrameMs(view, frames);
    const bool noUpload = view.frameRenderer().renderer().uploadedBytes() == uploaded;

    const std::int64_t drawn = view.framesDrawn();
    QEventLoop idle;
    QTimer::singleShot(500, &idle, &QEventLoop::quit);
    idle.exec();
    const bool quiet = view.framesDrawn() == drawn;

    const double viewerMs = viewerDrawMs(view, frames);
    const viewer::BuiltLayout* built = view.frameRenderer().layout(0);
    const double bareMs = built ? bareDrawMs(view, *built, frames, ThinAs::GeometryQuads) : 0;
    const double glLinesMs = built ? bareDrawMs(view, *built, frames, ThinAs::GlLines) : 0;
    const double instancedMs = built ? bareDrawMs(view, *built, frames, ThinAs::InstancedQuads) : 0;
    const double pointsMs =
        built ? bareDrawMs(view, *built, frames, ThinAs::AliasedLinesAndPoints) : 0;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("%-28s %10lld %9lld %9lld %9.1f ms %8.1f ms %8.1f ms %6.1f ms %6.2fx %7s %7s\n",
                name.c_str(), static_cast<long long>(thin + wide), static_cast<long long>(wide),
                static_cast<long long>(triangles), firstMs, panMs, viewerMs, bareMs,
                bareMs > 0 ? panMs / bareMs : 0, noUpload ? "none" : "AGAIN",
                quiet ? "quiet" : "BUSY");
    std::printf("%-28s viewer draw / bare draw: %.2fx\n", "", bareMs > 0 ? viewerMs / bareMs : 0);
    std::printf("%-28s bare draw, thin lines as GL lines: %.1f ms (quads / GL lines %.2fx)\n", "",
                glLinesMs, glLinesMs > 0 ? bareMs / glLinesMs : 0);
    std::printf("%-28s bare draw, thin lines as instanced quads: %.1f ms (/ GL lines %.2fx)\n", "",
                instancedMs, glLinesMs > 0 ? instancedMs / glLinesMs : 0);
    std::printf("%-28s bare draw, aliased GL lines and points: %.1f ms (/ GL lines %.2fx)\n", "",
                pointsMs, glLinesMs > 0 ? pointsMs / glLinesMs : 0);

    // A tenth of the extents each way about their centre.
    if (const auto box = view.localBounds()) {
      const double w = (box->maxX - box->minX) / 20;
      const double h = (box->maxY - box->minY) / 20;
      const double cx = (box->minX + box->maxX) / 2;
      const double cy = (box->minY + box->maxY) / 2;
      view.fitBounds({cx - w, cy - h, cx + w, cy + h}, 0);
    }
    waitForSwap(view);
    const double zoomedMs = panFrameMs(view, frames);
    view.zoomExtents();
    waitForSwap(view);
    const std::string layer = heaviestLayer(scene->layouts[0]);
    const auto [hideMs, showMs] =
        layer.empty() ? std::pair{0.0, 0.0} : layerToggleMs(view, layer, frames);
    std::printf("%-28s pan frame zoomed to 1 %% of the extents' area: %.1f ms\n", "", zoomedMs);
    std::printf("%-28s layer toggle at extents (%s): hide %.1f ms, show %.1f ms\n", "",
                layer.c_str(), hideMs, showMs);
    std::fflush(stdout);
  }
  return 0;
}
