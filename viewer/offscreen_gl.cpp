#include "viewer/offscreen_gl.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace tavrin::viewer {

namespace {

GlProc resolveFromContext(const char* name, void* user) {
  return static_cast<QOpenGLContext*>(user)->getProcAddress(name);
}

// The window's way: the platform's own GL beside the view's context, so that the driver
// the screen uses also draws the images.
class QtOffscreenGl final : public OffscreenGl {
 public:
  ~QtOffscreenGl() override {
    if (m_context.isValid() && QOpenGLContext::currentContext() == &m_context) {
      m_context.doneCurrent();
    }
  }

  GlSetup create() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    // Tiles are drawn into framebuffer objects of their own; the surface is never shown.
    format.setSamples(0);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    m_context.setFormat(format);
    if (!m_context.create()) {
      return std::unexpected(std::string("Qt cannot create an OpenGL context"));
    }
    m_surface.setFormat(m_context.format());
    m_surface.create();
    if (!m_surface.isValid()) {
      return std::unexpected(std::string("Qt cannot create an offscreen surface"));
    }
    return {};
  }

  bool makeCurrent() override { return m_context.makeCurrent(&m_surface); }
  void doneCurrent() override { m_context.doneCurrent(); }
  [[nodiscard]] GlResolver resolver() const override { return resolveFromContext; }
  [[nodiscard]] void* resolverData() override { return &m_context; }
  [[nodiscard]] const char* kind() const override { return "Qt"; }

 private:
  // Destroyed after the context, as Qt asks.
  QOffscreenSurface m_surface;
  QOpenGLContext m_context;
};

}  // namespace

OffscreenGlResult createOffscreenGl() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    auto gl = std::make_unique<QtOffscreenGl>();
    GlSetup qt = gl->create();
    if (qt) return gl;
    OffscreenGlResult egl = createEglOffscreenGl();
    if (egl) return egl;
    return std::unexpected(qt.error() + "; " + egl.error());
  }
  return createEglOffscreenGl();
}

}  // namespace tavrin::viewer
