/*
 * Connects the navigation state and the frame renderer to a Qt OpenGL widget. A change in the
 * navigator calls requestRender(), which schedules an update() that ends in paintGL(), where the
 * current view, size and theme are read afresh. The widget shares ownership of the scene while the
 * navigator and renderer get raw pointers, so the order in which they are switched matters.
 * Pictures take a separate path through an offscreen context, either tile by tile from zero timers
 * or at once for a snapshot.
 */
#include "viewer/viewer.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>
#include <cmath>

#include "viewer/image_encoding.h"

namespace tavrin::viewer {

Viewer::Viewer(QWidget* parent) : QOpenGLWidget(parent) {
  setFormat(surfaceFormat());
  // The drawing is opaque and repainted whole, so nothing behind it needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_nav.onFrame = [this] { requestRender(); };
  // Looks up m_onViewChange at each call, so a callback set later still takes effect.
  m_nav.onViewChange = [this] {
    if (m_onViewChange) m_onViewChange();
  };
  m_nav.resize(width(), height());
}

Viewer::~Viewer() {
  // The base class destroys the context after this object is gone; its signal must not
  // reach us then.
  if (context()) disconnect(context(), nullptr, this, nullptr);
  // Has to happen in this body, while the base class still holds the context that releasing GPU
  // objects needs.
  releaseGl();
}

QSurfaceFormat Viewer::surfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setSamples(4);
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  format.setAlphaBufferSize(0);
  return format;
}

void Viewer::releaseGl() {
  if (!m_frame.initialized() || !context()) return;
  makeCurrent();
  m_frame.release();
  doneCurrent();
}

void Viewer::initializeGL() {
  // Initialization runs again for a new context, so an earlier failure must not linger.
  m_glError.clear();
  if (GlSetup ready = m_frame.initialize(); !ready) {
    m_glError = std::move(ready.error());
    return;
  }
  // The scene may have been set before GL was ready, or may have been shown in a previous context,
  // so the renderer is given it here.
  m_frame.setScene(m_scene.get());
  // A widget moved to another window gets a new context; the old one's objects go first.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &Viewer::releaseGl,
          Qt::UniqueConnection);
}

void Viewer::resizeGL(int, int) {
  // Uses the widget's logical size, the unit the navigator works in, and ignores the arguments.
  m_nav.resize(width(), height());
}

void Viewer::resizeNow() {
  m_nav.resize(width(), height());
}

void Viewer::paintGL() {
  m_frames.begin();
  // Counts frames that only clear the view as well.
  ++m_framesDrawn;
  const double pr = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
  const ViewSize size = m_nav.size();
  FrameParams params;
  params.width = size.width;
  params.height = size.height;
  params.pr = pr;
  params.view = m_nav.view();
  params.pxPerMm = screenPxPerMm(pr);
  if (!m_frame.initialized()) {
    // Without GL 3.3 the view still clears, so a failure shows as an empty drawing.
    const Rgb c = parseColor(m_theme.background).value_or(Rgb{});
    QOpenGLContext::currentContext()->functions()->glClearColor(c.r, c.g, c.b, 1);
    QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  m_frame.render(params, m_theme, m_nav.currentLayout());
}

void Viewer::requestRender() {
  if (m_frames.request()) update();
}

void Viewer::setScene(std::shared_ptr<const scene::Scene> scene,
                      const std::vector<std::string>& hiddenLayers, int layoutIndex) {
  // Before the first initialization there is no context to make current; initializeGL() passes the
  // scene on later.
  const bool current = m_frame.initialized() && context();
  if (current) makeCurrent();
  // The renderer switches while m_scene still keeps the old scene alive, so its raw pointer never
  // outlives what it points to.
  m_frame.setScene(scene.get());
  m_frame.setHidden(LayerSet(hiddenLayers.begin(), hiddenLayers.end()));
  if (current) doneCurrent();
  m_scene = std::move(scene);
  // Comes last because it zooms to extents and so fires the view-change callback, whose listener
  // then already finds the new scene and hidden layers.
  m_nav.setScene(m_scene.get(), layoutIndex);
}

void Viewer::clearScene() {
  const bool current = m_frame.initialized() && context();
  if (current) makeCurrent();
  m_frame.setScene(nullptr);
  if (current) doneCurrent();
  m_scene.reset();
  m_nav.clearScene();
}

void Viewer::setLayout(int index) {
  m_nav.setLayout(index);
}

void Viewer::setHiddenLayers(const std::vector<std::string>& names) {
  m_frame.setHidden(LayerSet(names.begin(), names.end()));
  requestRender();
}

std::vector<std::string> Viewer::hiddenLayers() const {
  return {m_frame.hidden().begin(), m_frame.hidden().end()};
}

void Viewer::setTheme(const Theme& theme) {
  m_theme = theme;
  // A foreground that is not "#rrggbb" falls back to white; the background is parsed when a frame
  // is drawn.
  m_frame.renderer().uniforms.fg = parseColor(theme.foreground).value_or(Rgb{1, 1, 1});
  requestRender();
}

void Viewer::setShowLineweights(bool on) {
  m_frame.renderer().uniforms.showLw = on ? 1.0f : 0.0f;
  requestRender();
}

void Viewer::renderImage(ImageRenderRequest request, ImageDone done) {
  if (m_imageRender) {
    if (done) done(std::unexpected(std::string("another picture is being drawn")));
    return;
  }
  // Layout and hidden layers are taken now, so switching either while tiles are drawn does not
  // alter the picture.
  ImageSource source{m_scene, m_nav.currentLayout(), m_frame.hidden()};
  m_imageRender =
      std::make_unique<TiledImageRender>(std::move(source), std::move(request), m_offscreen);
  m_imageDone = std::move(done);
  // The first tile waits for the event loop, so an accepted request never calls `done` before this
  // function returns. With this widget as the timer's context, destroying it cancels the pending
  // step.
  QTimer::singleShot(0, this, &Viewer::stepImage);
}

void Viewer::stepImage() {
  if (!m_imageRender) return;
  const TiledImageRender::Step step = m_imageRender->step();
  if (step == TiledImageRender::Step::More) {
    // Input and progress are handled before the next tile.
    QTimer::singleShot(0, this, &Viewer::stepImage);
    return;
  }
  // Both members are emptied before `done` runs, so the callback may start another picture without
  // being refused.
  std::unique_ptr<TiledImageRender> finished = std::move(m_imageRender);
  ImageDone done = std::move(m_imageDone);
  m_imageDone = nullptr;
  std::expected<RgbaImage, std::string> result =
      step == TiledImageRender::Step::Done
          ? std::expected<RgbaImage, std::string>(finished->takeImage())
          : std::unexpected(finished->error());
  // The image or error has already been taken out, so the renderer can go before the callback
  // runs.
  finished.reset();
  requestRender();
  // Calls the local copy as the last act; no member is touched afterwards.
  if (done) done(std::move(result));
}

std::optional<std::string> Viewer::snapshot(int size) {
  if (size < 1 || !m_scene) return std::nullopt;
  const ViewSize canvas = m_nav.size();
  // A 1600 by 800 view with size 256 has ratio 2, giving a 256 by 128 thumbnail that is drawn at
  // 512 by 256.
  const ViewSize thumb = thumbnailSize(static_cast<double>(canvas.width) / canvas.height, size);
  // Drawn at twice the size and scaled down smoothly, so thin lines stay visible.
  ImageRenderRequest request;
  request.range = m_nav.visibleBounds();
  request.width = thumb.width * 2;
  request.height = thumb.height * 2;
  // Scales the screen's density by the picture's width against the view's, so widths in
  // millimetres keep their proportion to the drawing: 512 over 1600 gives 0.32 of the screen's
  // value.
  request.pxPerMm = screenPxPerMm(1) * request.width / canvas.width;
  request.theme = m_theme;
  request.mono = m_frame.renderer().uniforms.mono > 0.5f;
  request.lineweights = m_frame.renderer().uniforms.showLw > 0.5f;
  auto image = renderImageNow({m_scene, m_nav.currentLayout(), m_frame.hidden()},
                              std::move(request), m_offscreen);
  if (!image) return std::nullopt;
  return jpegThumbnailDataUrl(asQImage(*image), size);
}

}  // namespace tavrin::viewer
