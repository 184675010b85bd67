// Kept apart from Qt: the EGL headers may pull in platform headers whose macros clash with
// Qt's.
#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "viewer/offscreen_gl.h"

namespace tavrin::viewer {

namespace {

#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Fallback for EGL headers that lack the constant.
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

// Compares whole space-separated words, because a plain substring search would also accept a
// longer extension name that merely contains this one. A null list, which eglQueryString returns
// on failure, counts as having no extensions.
bool hasExtension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == name) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

// Must run straight after the failing call: eglGetError reports the last EGL call on this thread
// and clears the code. The text reads like "eglInitialize failed (EGL error 0x3001)".
std::string eglErrorText(const char* step) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(step) + " failed (EGL error " + code + ")";
}

GlProc resolveFromEgl(const char* name, void*) {
  return reinterpret_cast<GlProc>(eglGetProcAddress(name));
}

// Holds a display and a context but no surface. create() runs once before anything else, and the
// destructor undoes as much of it as succeeded.
class EglOffscreenGl final : public OffscreenGl {
 public:
  ~EglOffscreenGl() override {
    if (m_display == EGL_NO_DISPLAY) return;
    // Unbound first, since EGL puts off destroying a context that is still current.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
    // Gives the driver's memory back now rather than at exit.
    eglTerminate(m_display);
    eglReleaseThread();
  }

  // The steps depend on each other: client extensions can be queried without a display, display
  // extensions only after eglInitialize. A failing step just returns its reason and leaves the
  // cleanup to the destructor.
  GlSetup create() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
      return std::unexpected(
          std::string("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)"));
    }
    m_display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                      reinterpret_cast<void*>(EGL_DEFAULT_DISPLAY), nullptr);
    if (m_display == EGL_NO_DISPLAY) {
      return std::unexpected(eglErrorText("eglGetPlatformDisplay"));
    }
    if (!eglInitialize(m_display, nullptr, nullptr)) {
      // Makes the destructor skip a display that was never initialised.
      m_display = EGL_NO_DISPLAY;
      return std::unexpected(eglErrorText("eglInitialize"));
    }
    // makeCurrent() binds the context with EGL_NO_SURFACE, which needs this extension.
    if (!hasExtension(eglQueryString(m_display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
      return std::unexpected(std::string("EGL cannot make a context current without a surface"));
    }
    // EGL's default API is OpenGL ES, so without this the context request below would not be for
    // desktop OpenGL.
    if (!eglBindAPI(EGL_OPENGL_API)) {
      return std::unexpected(eglErrorText("eglBindAPI(OpenGL)"));
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // eglChooseConfig can succeed with zero matches, hence the check of the count. No match is
    // still fine if the display can create a context without a configuration.
    if (!eglChooseConfig(m_display, configAttributes, &config, 1, &configs) || configs < 1) {
      if (!hasExtension(eglQueryString(m_display, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) {
        return std::unexpected(std::string("EGL offers no configuration for OpenGL"));
      }
      config = nullptr;  // EGL_NO_CONFIG_KHR
    }
    // The same version and profile that the Qt context asks for, so one set of programs serves
    // both.
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
    if (m_context == EGL_NO_CONTEXT) {
      return std::unexpected(eglErrorText("eglCreateContext(OpenGL 3.3 core)"));
    }
    return {};
  }

  bool makeCurrent() override {
    return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
  }
  void doneCurrent() override {
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  [[nodiscard]] GlResolver resolver() const override { return resolveFromEgl; }
  [[nodiscard]] void* resolverData() override { return nullptr; }
  [[nodiscard]] const char* kind() const override { return "EGL"; }

 private:
  EGLDisplay m_display = EGL_NO_DISPLAY;
  EGLContext m_context = EGL_NO_CONTEXT;
};

}  // namespace

// The context is returned without being current; the caller calls makeCurrent() before resolving
// entry points. On failure the half-built object is destroyed here, which releases what create()
// had acquired.
OffscreenGlResult createEglOffscreenGl() {
  auto gl = std::make_unique<EglOffscreenGl>();
  if (GlSetup created = gl->create(); !created) return std::unexpected(created.error());
  return gl;
}

}  // namespace tavrin::viewer
