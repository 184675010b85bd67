#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "viewer/gl_functions.h"

// A GL 3.3 core context with no window of its own, for drawing images into framebuffer
// objects. In the window it is Qt's (an offscreen surface beside the view's context);
// without a display server (the command line on a server, a thumbnailer) it is EGL's
// surfaceless platform, which Mesa offers with or without a GPU. Either way the same
// renderer and programs draw into it. Used on one thread; released when destroyed.
namespace tavrin::viewer {

class OffscreenGl {
 public:
  virtual ~OffscreenGl() = default;
  virtual bool makeCurrent() = 0;
  virtual void doneCurrent() = 0;
  // Looks up the context's entry points; needs it current.
  [[nodiscard]] virtual GlResolver resolver() const = 0;
  [[nodiscard]] virtual void* resolverData() = 0;
  // "Qt" or "EGL", for diagnostics.
  [[nodiscard]] virtual const char* kind() const = 0;
};

// A context that can be made current, or why none could be had.
using OffscreenGlResult = std::expected<std::unique_ptr<OffscreenGl>, std::string>;

// Qt's offscreen context when a Qt GUI application with OpenGL exists, EGL's surfaceless
// one otherwise (or when Qt cannot make one). Fails with the reason when neither gives
// GL 3.3 core.
OffscreenGlResult createOffscreenGl();

// Only EGL's surfaceless platform, whatever display there is.
OffscreenGlResult createEglOffscreenGl();

// How image rendering gets its context; replaced in tests to make one fail.
using OffscreenGlFactory = std::function<OffscreenGlResult()>;

}  // namespace tavrin::viewer
