/*
 * Fills the table of OpenGL entry points by name, and supplies the resolver that asks Qt's current
 * context for them.
 */
#include "viewer/gl_functions.h"

#include <QOpenGLContext>

namespace tavrin::viewer {

// Lookup goes on after a failure, but the test on result keeps the first missing name.
GlSetup GlFunctions::load(GlResolver resolve, void* user) {
  GlSetup result;
#define TAVRIN_GL_LOAD(type, name)                                             \
  name = reinterpret_cast<type>(resolve(#name, user));                         \
  if (result && !name) {                                                       \
    result = std::unexpected(std::string("the OpenGL context has no " #name)); \
  }
  TAVRIN_GL_FUNCTIONS(TAVRIN_GL_LOAD)
#undef TAVRIN_GL_LOAD
  return result;
}

GlProc resolveFromQt(const char* name, void*) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? context->getProcAddress(name) : nullptr;
}

}  // namespace tavrin::viewer
