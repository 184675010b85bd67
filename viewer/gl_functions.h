#pragma once

#include <expected>
#include <string>

#include <QtGui/qopengl.h>

// The OpenGL entry points the renderer uses, resolved by name from whichever API made the
// context: Qt's context in the window, EGL when there is no display. One table per
// context; resolving needs that context current.
namespace tavrin::viewer {

using GlProc = void (*)();
// Looks up an entry point of the current context; null when it has none.
using GlResolver = GlProc (*)(const char* name, void* user);

// The outcome of a step of OpenGL setup: nothing, or why it failed (English, for the log
// and the failure message).
using GlSetup = std::expected<void, std::string>;

// GL 1.x entry points have no pointer typedefs in the extension header; their prototypes
// give the type.
#define TAVRIN_GL_FUNCTIONS(X)                                                 \
  X(decltype(&::glBindTexture), glBindTexture)                                 \
  X(decltype(&::glClear), glClear)                                             \
  X(decltype(&::glClearColor), glClearColor)                                   \
  X(decltype(&::glDepthMask), glDepthMask)                                     \
  X(decltype(&::glDisable), glDisable)                                         \
  X(decltype(&::glDrawArrays), glDrawArrays)                                   \
  X(decltype(&::glEnable), glEnable)                                           \
  X(decltype(&::glFinish), glFinish)                                           \
  X(decltype(&::glGetError), glGetError)                                       \
  X(decltype(&::glGetIntegerv), glGetIntegerv)                                 \
  X(decltype(&::glGetString), glGetString)                                     \
  X(decltype(&::glPixelStorei), glPixelStorei)                                 \
  X(decltype(&::glReadPixels), glReadPixels)                                   \
  X(decltype(&::glScissor), glScissor)                                         \
  X(decltype(&::glViewport), glViewport)                                       \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                     \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                         \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                               \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                             \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                               \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                               \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                         \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                 \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                   \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                   \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                     \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                   \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                         \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                   \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                       \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                     \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                         \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)                       \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)               \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)               \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                         \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                               \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                             \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                               \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                           \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                     \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                             \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                       \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                         \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                       \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                     \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                           \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                           \
  X(PFNGLUNIFORM3FPROC, glUniform3f)                                           \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                             \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                         \
  X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)                       \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)

struct GlFunctions {
#define TAVRIN_GL_MEMBER(type, name) type name = nullptr;
  TAVRIN_GL_FUNCTIONS(TAVRIN_GL_MEMBER)
#undef TAVRIN_GL_MEMBER

  // Resolves every entry point; fails, naming the first one missing, when the context
  // lacks one (then the table must not be used).
  GlSetup load(GlResolver resolve, void* user);
};

// The resolver of Qt's current context (QOpenGLContext::currentContext()).
GlProc resolveFromQt(const char* name, void* user);

}  // namespace tavrin::viewer
