#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "viewer/draw_chunks.h"
#include "viewer/frame_plan.h"
#include "viewer/gl_functions.h"
#include "viewer/layer_visibility.h"
#include "viewer/theme.h"

// The line and fill renderer: turns the batches of a layout into GPU objects, uploaded once
// straight from the Scene's arrays, and draws them over OpenGL 3.3 core: fills, thin lines
// (GL lines widened to one-pixel quads) and wide lines (instanced quads) each with a program
// of their own.
// It holds no view state: cameras, uniform values and themes come from its callers. Every
// member function that touches the GPU needs the renderer's context current, on the thread
// that owns the context (the user-interface thread).
namespace tavrin::viewer {

// The values shared by both programs; set them before drawing.
struct Uniforms {
  Rgb fg{1, 1, 1};
  // Above 0.5 every colour resolves to `fg`.
  float mono = 0;
  // The render target in device pixels.
  float resolutionX = 1;
  float resolutionY = 1;
  float pxPerMm = static_cast<float>(96 / 25.4);
  // Above 0.5 wide segments are drawn at their lineweight, otherwise one pixel wide.
  float showLw = 1;
  // Above 0.5 thin segments too are drawn at their lineweight (exports; they need a
  // renderer that uploads weights, see Renderer::setThinWeights).
  float thinLw = 0;
  float opacity = 1;
  // Relative luminance of the surface drawn on (the theme's background, or its paper in a
  // paper layout): colours with less contrast against it than scene::kMinContrast draw at
  // a lightness that reaches it.
  float backgroundLuminance = 0;
};

// A vertex array with its buffers; `count` is vertices, or instances for wide lines.
struct GpuObject {
  GLuint vao = 0;
  std::array<GLuint, 3> buffers{};
  GLsizei count = 0;
};

// The objects of one batch, each present only when its source array is not empty.
struct BuiltBatch {
  std::vector<std::string> layers;
  std::optional<GpuObject> fill;
  std::optional<GpuObject> lines;
  std::optional<GpuObject> wide;
  // Clipped to the view and streamed anew at every frame; empty in most drawings.
  std::vector<scene::InfiniteLine> infinite;
  // Runs of each object's primitives (triangles, segments, instances) with their boxes.
  std::vector<DrawChunk> fillChunks;
  std::vector<DrawChunk> lineChunks;
  std::vector<DrawChunk> wideChunks;
  // The widest lineweights (mm), by which the boxes grow on screen.
  float wideMm = 0;
  float thinMm = 0;
  bool visible = true;
};

struct BuiltLayout {
  std::vector<BuiltBatch> batches;
  // Only for a layout with paper: two triangles in local coordinates.
  std::optional<GpuObject> sheet;
};

// Shows each batch exactly when none of its layers is hidden.
void applyVisibility(BuiltLayout& layout, const LayerSet& hidden);

class Renderer {
 public:
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles the programs and makes the template quad in the current context. Fails with
  // the reason when the context is not OpenGL 3.3 core or a program fails.
  GlSetup initialize();
  // The same with the entry points of a context Qt does not know (EGL without a display).
  GlSetup initialize(GlResolver resolve, void* user);
  // Releases the programs and the quad; built layouts must be released first.
  void release();
  [[nodiscard]] bool initialized() const { return m_basicProgram.id != 0; }
  // Layouts built from now on carry their thin segments' lineweights (a float a vertex
  // more), which Uniforms::thinLw draws. Off for the screen, on for exports.
  void setThinWeights(bool on) { m_thinWeights = on; }

  BuiltLayout buildLayout(const scene::SceneLayout& layout);
  void releaseLayout(BuiltLayout& layout);

  // The sheet in the paper colour; nothing for a layout without paper.
  void drawSheet(const BuiltLayout& layout, const Camera& camera, double width, double height,
                 const Rgb& paper);
  // Every visible batch object: all fills, then all thin lines, then all wide lines, each in
  // batch order, so every fill lies under every line. `width`, `height`: logical pixels.
  // `shown`, when given, is the part of the target the caller lets through (a viewport's
  // scissor), in logical pixels from the top left; only runs that can reach it are drawn.
  void drawGroup(const BuiltLayout& layout, const Camera& camera, double width, double height,
                 const std::optional<PixelRect>& shown = {});
  // Off, every run of every visible object is drawn wherever the camera looks: the plain
  // path, for comparisons.
  void setCulling(bool on) { m_culling = on; }

  Uniforms uniforms;

  // The context's entry points, valid once initialised.
  [[nodiscard]] const GlFunctions& gl() const { return m_gl; }

  // Bytes handed to the GPU so far, so that callers can check nothing is re-uploaded.
  [[nodiscard]] std::int64_t uploadedBytes() const { return m_uploadedBytes; }
  // Draw calls issued so far.
  [[nodiscard]] std::int64_t drawCalls() const { return m_drawCalls; }

 private:
  struct Program {
    GLuint id = 0;
    GLint modelView = -1;
    GLint projection = -1;
    GLint fg = -1;
    GLint mono = -1;
    GLint resolution = -1;
    GLint pxPerMm = -1;
    GLint showLw = -1;
    GLint thinLw = -1;
    GLint opacity = -1;
    GLint bgLum = -1;
    GLint minContrast = -1;
    GLint color = -1;
  };

  GLuint upload(const void* data, std::size_t bytes);
  GpuObject makeColored(const std::vector<float>& positions,
                        const std::vector<std::uint8_t>& colors, GLsizei vertices);
  void addThinWeights(GpuObject& lines, const scene::Batch& batch);
  GpuObject makeWide(const scene::Batch& batch, GLsizei segments);
  void releaseObject(std::optional<GpuObject>& object);
  std::expected<Program, std::string> link(const char* vertex, const char* fragment,
                                           const char* geometry = nullptr);
  void use(const Program& program, const Camera& camera, double width, double height);
  // The visible batches' endless lines, clipped to what the camera shows.
  void drawInfinite(const BuiltLayout& layout, const Camera& camera, double width, double height);
  // The runs of `chunks` to draw this frame into m_runs; all of them when culling is off.
  const std::vector<DrawChunk>& runsOf(const std::vector<DrawChunk>& chunks, GLsizei count,
                                       const scene::Bounds& view, double margin);
  // Points the wide object's per-instance attributes at instance `first`: OpenGL 3.3 has no
  // base instance.
  void pointWideAt(const GpuObject& wide, GLint first);

  GlFunctions m_gl;
  Program m_basicProgram;
  Program m_thinProgram;
  Program m_wideProgram;
  Program m_flatProgram;
  GLuint m_quad = 0;
  // The stream of clipped endless lines, made on first use: vertex array, positions, colours.
  GLuint m_streamVao = 0;
  std::array<GLuint, 2> m_streamBuffers{};
  std::vector<float> m_streamPositions;
  std::vector<std::uint8_t> m_streamColors;
  bool m_thinWeights = false;
  bool m_culling = true;
  std::vector<DrawChunk> m_runs;
  std::int64_t m_uploadedBytes = 0;
  std::int64_t m_drawCalls = 0;
};

}  // namespace tavrin::viewer
