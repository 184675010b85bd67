/*
 * Fills the table of OpenGL entry points from one macro list of names, and supplies the resolver
 * for Qt's current context.
 */
#include "viewer/gl_functions.h"

#include <QOpenGLContext>

namespace tavrin::viewer {

bool GlFunctions::load(GlResolver resolve, void* user, std::string* error) {
  bool ok = true;
// Loading goes on past a missing name, but `ok` lets only the first one write the message.
#define TAVRIN_GL_LOAD(type, name)                          \
  name = reinterpret_cast<type>(resolve(#name, user));      \
  if (ok && !name) {                                        \
    ok = false;                                             \
    if (error) *error = "the OpenGL context has no " #name; \
  }
  TAVRIN_GL_FUNCTIONS(TAVRIN_GL_LOAD)
#undef TAVRIN_GL_LOAD
  return ok;
}

GlProc resolveFromQt(const char* name, void*) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? context->getProcAddress(name) : nullptr;
}

}  // namespace tavrin::viewer
