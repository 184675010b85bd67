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

  bool create(std::string* error) {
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
      if (error) *error = "Qt cannot create an OpenGL context";
      return false;
    }
    m_surface.setFormat(m_context.format());
    m_surface.create();
    if (!m_surface.isValid()) {
      if (error) *error = "Qt cannot create an offscreen surface";
      return false;
    }
    return true;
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

std::unique_ptr<OffscreenGl> createOffscreenGl(std::string* error) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    auto gl = std::make_unique<QtOffscreenGl>();
    std::string qtError;
    if (gl->create(&qtError)) return gl;
    std::string eglError;
    if (auto egl = createEglOffscreenGl(&eglError)) return egl;
    if (error) *error = qtError + "; " + eglError;
    return nullptr;
  }
  return createEglOffscreenGl(error);
}

}  // namespace tavrin::viewer
