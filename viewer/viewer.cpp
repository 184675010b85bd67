#include "viewer/viewer.h"

#include <QOpenGLContext>
#include <cmath>

namespace tavrin::viewer {

Viewer::Viewer(QWidget* parent) : QOpenGLWidget(parent) {
  setFormat(surfaceFormat());
  // The drawing is opaque and repainted whole, so nothing behind it needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_nav.onFrame = [this] { requestRender(); };
  m_nav.onViewChange = [this] {
    if (m_onViewChange) m_onViewChange();
  };
  m_nav.resize(width(), height());
}

Viewer::~Viewer() {
  // The base class destroys the context after this object is gone; its signal must not
  // reach us then.
  if (context()) disconnect(context(), nullptr, this, nullptr);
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
  m_glError.clear();
  if (!m_frame.initialize(&m_glError)) return;
  m_frame.setScene(m_scene.get());
  // A widget moved to another window gets a new context; the old one's objects go first.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &Viewer::releaseGl,
          Qt::UniqueConnection);
}

void Viewer::resizeGL(int, int) {
  m_nav.resize(width(), height());
}

void Viewer::resizeNow() {
  m_nav.resize(width(), height());
}

void Viewer::paintGL() {
  m_frames.begin();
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
  const bool current = m_frame.initialized() && context();
  if (current) makeCurrent();
  m_frame.setScene(scene.get());
  m_frame.setHidden(LayerSet(hiddenLayers.begin(), hiddenLayers.end()));
  if (current) doneCurrent();
  m_scene = std::move(scene);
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
  m_frame.renderer().uniforms.fg = parseColor(theme.foreground).value_or(Rgb{1, 1, 1});
  requestRender();
}

void Viewer::setShowLineweights(bool on) {
  m_frame.renderer().uniforms.showLw = on ? 1.0f : 0.0f;
  requestRender();
}

}  // namespace tavrin::viewer
