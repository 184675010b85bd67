/*
 * Owns the GL programs and turns scene batches into vertex arrays and draw calls. initialize()
 * loads the entry points, links four programs and uploads the quad that wide segments share; only
 * then can buildLayout() fill buffers and cut their runs. Drawing selects a program through use(),
 * which also sends the camera and the shared uniforms, then draws the runs that survive culling.
 * There is no depth test, so the order of calls decides what lies on top. Layouts built here are
 * freed through releaseLayout(), not release().
 */
#include "viewer/gl_renderer.h"

#include <QOpenGLContext>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "scene/infinite_lines.h"
#include "scene/palette.h"
#include "viewer/detail/gl_shaders.h"

namespace tavrin::viewer {

namespace {

// Matches the attribute locations bound in the shader sources.
constexpr GLuint kPosition = 0;
// Locations 1 and 2 are used twice: kColor and kLineweight belong to the basic and thin programs,
// kA and kB to the wide one. The two sets never meet in one vertex array.
constexpr GLuint kColor = 1;
constexpr GLuint kLineweight = 2;
constexpr GLuint kA = 1;
constexpr GLuint kB = 2;
constexpr GLuint kWideColor = 3;
constexpr GLuint kWidth = 4;

}  // namespace

// Changes flags only, so hiding a layer uploads nothing; the draw loops skip batches whose flag is
// off.
void applyVisibility(BuiltLayout& layout, const LayerSet& hidden) {
  for (BuiltBatch& batch : layout.batches) batch.visible = batchVisible(batch.layers, hidden);
}

std::expected<Renderer::Program, std::string> Renderer::link(const char* vertex,
                                                             const char* fragment,
                                                             const char* geometry) {
  std::string error;
  // Returns 0 on failure, a name GL never gives to a shader, and leaves the log of the first
  // failure in error.
  const auto compile = [&](GLenum kind, const char* source) -> GLuint {
    const GLuint shader = m_gl.glCreateShader(kind);
    m_gl.glShaderSource(shader, 1, &source, nullptr);
    m_gl.glCompileShader(shader);
    GLint ok = 0;
    m_gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      m_gl.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      if (error.empty()) error = std::string("shader: ") + log;
      m_gl.glDeleteShader(shader);
      return 0;
    }
    return shader;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
  if (vs == 0) return std::unexpected(error);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
  const GLuint gs = geometry ? compile(GL_GEOMETRY_SHADER, geometry) : 0;
  if (fs == 0 || (geometry && gs == 0)) {
    // The fragment and geometry shaders are both tried before this check, so whichever did compile
    // must be deleted along with the vertex shader.
    for (const GLuint shader : {vs, fs, gs}) {
      if (shader != 0) m_gl.glDeleteShader(shader);
    }
    return std::unexpected(error);
  }
  Program p;
  p.id = m_gl.glCreateProgram();
  for (const GLuint shader : {vs, fs, gs}) {
    if (shader != 0) m_gl.glAttachShader(p.id, shader);
  }
  m_gl.glLinkProgram(p.id);
  // Deleting an attached shader only marks it; GL frees it together with the program. After this
  // the program id is the one thing left to release.
  for (const GLuint shader : {vs, fs, gs}) {
    if (shader != 0) m_gl.glDeleteShader(shader);
  }
  GLint ok = 0;
  m_gl.glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    m_gl.glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    m_gl.glDeleteProgram(p.id);
    return std::unexpected(std::string("program: ") + log);
  }
  // A uniform that the program lacks gives -1. That is how use() serves all four programs with one
  // piece of code.
  p.modelView = m_gl.glGetUniformLocation(p.id, "modelViewMatrix");
  p.projection = m_gl.glGetUniformLocation(p.id, "projectionMatrix");
  p.fg = m_gl.glGetUniformLocation(p.id, "uFg");
  p.mono = m_gl.glGetUniformLocation(p.id, "uMono");
  p.resolution = m_gl.glGetUniformLocation(p.id, "uResolution");
  p.pxPerMm = m_gl.glGetUniformLocation(p.id, "uPxPerMm");
  p.showLw = m_gl.glGetUniformLocation(p.id, "uShowLw");
  p.thinLw = m_gl.glGetUniformLocation(p.id, "uThinLw");
  p.opacity = m_gl.glGetUniformLocation(p.id, "uOpacity");
  p.bgLum = m_gl.glGetUniformLocation(p.id, "uBgLum");
  p.minContrast = m_gl.glGetUniformLocation(p.id, "uMinContrast");
  p.color = m_gl.glGetUniformLocation(p.id, "uColor");
  return p;
}

GlSetup Renderer::initialize() {
  // Without this check every lookup would come back null, and the error would name a missing entry
  // point instead of the missing context.
  if (!QOpenGLContext::currentContext()) {
    return std::unexpected(std::string("no current OpenGL context"));
  }
  return initialize(resolveFromQt, nullptr);
}

GlSetup Renderer::initialize(GlResolver resolve, void* user) {
  // Everything below calls through m_gl, so the table has to be complete first.
  if (GlSetup loaded = m_gl.load(resolve, user); !loaded) return loaded;
  const auto* version = reinterpret_cast<const char*>(m_gl.glGetString(GL_VERSION));
  GLint major = 0;
  GLint minor = 0;
  m_gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
  m_gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Version 3.2 is refused, 3.3 and 4.0 pass. A context older than 3.0 doesn't know the two
  // version queries, so major stays 0 and is refused as well.
  if (!version || std::string_view(version).starts_with("OpenGL ES") || major < 3 ||
      (major == 3 && minor < 3)) {
    return std::unexpected(
        "OpenGL 3.3 core is needed, the context offers " +
        (version ? std::string(version) : std::to_string(major) + "." + std::to_string(minor)));
  }
  // The string made by basicVertexShader() lives until the end of this statement, which is long
  // enough for link() to hand its text to GL.
  auto basic = link(detail::basicVertexShader().c_str(), detail::kColorFragmentShader);
  auto thin = link(detail::thinVertexShader().c_str(), detail::kColorFragmentShader,
                   detail::kThinGeometryShader);
  auto wide = link(detail::wideVertexShader().c_str(), detail::kColorFragmentShader);
  auto flat = link(detail::kFlatVertexShader, detail::kFlatFragmentShader);
  // All four links are attempted before any result is stored. If one fails, the others are deleted
  // and the member programs stay as they were.
  if (!basic || !thin || !wide || !flat) {
    std::string error;
    for (auto* p : {&basic, &thin, &wide, &flat}) {
      if (*p) {
        m_gl.glDeleteProgram((*p)->id);
      } else if (error.empty()) {
        error = p->error();
      }
    }
    return std::unexpected(error);
  }
  m_basicProgram = *basic;
  m_thinProgram = *thin;
  m_wideProgram = *wide;
  m_flatProgram = *flat;
  m_quad = upload(detail::kTemplateQuad, sizeof detail::kTemplateQuad);
  return {};
}

void Renderer::release() {
  // A second call, or one without a successful initialize(), makes no GL calls.
  if (!initialized()) return;
  for (Program* p : {&m_basicProgram, &m_thinProgram, &m_wideProgram, &m_flatProgram}) {
    m_gl.glDeleteProgram(p->id);
    *p = {};
  }
  m_gl.glDeleteBuffers(1, &m_quad);
  m_quad = 0;
  // These objects exist only once drawInfinite() has had a line to draw.
  if (m_streamVao != 0) {
    m_gl.glDeleteVertexArrays(1, &m_streamVao);
    m_gl.glDeleteBuffers(2, m_streamBuffers.data());
    m_streamVao = 0;
    m_streamBuffers = {};
  }
}

// Leaves the new buffer bound to GL_ARRAY_BUFFER. Callers depend on that, because
// glVertexAttribPointer ties the attribute to whichever buffer is bound at that moment.
GLuint Renderer::upload(const void* data, std::size_t bytes) {
  GLuint buffer = 0;
  m_gl.glGenBuffers(1, &buffer);
  m_gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
  m_gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  m_uploadedBytes += static_cast<std::int64_t>(bytes);
  return buffer;
}

// Builds the two-buffer form shared by fills and thin lines. Each upload must be followed by its
// own attribute pointer before the next upload changes the binding.
GpuObject Renderer::makeColored(const std::vector<float>& positions,
                                const std::vector<std::uint8_t>& colors, GLsizei vertices) {
  GpuObject o;
  o.count = vertices;
  m_gl.glGenVertexArrays(1, &o.vao);
  m_gl.glBindVertexArray(o.vao);
  o.buffers[0] = upload(positions.data(), positions.size() * sizeof(float));
  m_gl.glEnableVertexAttribArray(kPosition);
  m_gl.glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  o.buffers[1] = upload(colors.data(), colors.size());
  m_gl.glEnableVertexAttribArray(kColor);
  // GL_TRUE scales the bytes to 0..1 for the shader's alpha test: 127 becomes 0.498 and takes the
  // foreground colour, 128 becomes 0.502 and keeps its own.
  m_gl.glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
  m_gl.glBindVertexArray(0);
  return o;
}

void Renderer::addThinWeights(GpuObject& lines, const scene::Batch& batch) {
  // Millimetres per vertex, both ends of a segment alike, from the batch's runs.
  std::vector<float> mm(static_cast<std::size_t>(lines.count));
  // Weights are hundredths of a millimetre. Segments before the first run, or a batch without
  // runs, keep this default.
  float weight = scene::kDefaultThinWeight / 100.0f;
  std::size_t run = 0;
  for (std::size_t i = 0; i + 1 < mm.size(); i += 2) {
    // A run's first is a segment index, and i / 2 is the segment of vertex i. Runs (first 0,
    // weight 25) and (first 2, weight 50) give vertices 0 to 3 0.25 mm and the rest 0.5 mm. The
    // runs must be in ascending order, since run only moves forward.
    while (run < batch.lineWeights.size() && batch.lineWeights[run].first <= i / 2) {
      weight = static_cast<float>(std::max(0, batch.lineWeights[run++].weight)) / 100.0f;
    }
    mm[i] = mm[i + 1] = weight;
  }
  m_gl.glBindVertexArray(lines.vao);
  lines.buffers[2] = upload(mm.data(), mm.size() * sizeof(float));
  m_gl.glEnableVertexAttribArray(kLineweight);
  m_gl.glVertexAttribPointer(kLineweight, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
  m_gl.glBindVertexArray(0);
}

// Makes an instanced array: the quad's corners advance per vertex, while ends, colour and width
// have a divisor of 1 and advance per segment. count therefore holds segments, not vertices as in
// the other objects.
GpuObject Renderer::makeWide(const scene::Batch& batch, GLsizei segments) {
  GpuObject o;
  o.count = segments;
  m_gl.glGenVertexArrays(1, &o.vao);
  m_gl.glBindVertexArray(o.vao);
  m_gl.glBindBuffer(GL_ARRAY_BUFFER, m_quad);
  m_gl.glEnableVertexAttribArray(kPosition);
  m_gl.glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

  // Both ends come from the one interleaved array, so each segment is stored once.
  o.buffers[0] = upload(batch.wide.data(), batch.wide.size() * sizeof(float));
  // One segment is 16 bytes, ax ay bx by: the first end is read at offset 0 and the second at
  // offset 8.
  constexpr GLsizei kStride = 4 * sizeof(float);
  m_gl.glEnableVertexAttribArray(kA);
  m_gl.glVertexAttribPointer(kA, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
  m_gl.glVertexAttribDivisor(kA, 1);
  m_gl.glEnableVertexAttribArray(kB);
  m_gl.glVertexAttribPointer(kB, 2, GL_FLOAT, GL_FALSE, kStride,
                             reinterpret_cast<const void*>(2 * sizeof(float)));
  m_gl.glVertexAttribDivisor(kB, 1);

  o.buffers[1] = upload(batch.wideColors.data(), batch.wideColors.size());
  m_gl.glEnableVertexAttribArray(kWideColor);
  m_gl.glVertexAttribPointer(kWideColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
  m_gl.glVertexAttribDivisor(kWideColor, 1);

  o.buffers[2] = upload(batch.wideWidths.data(), batch.wideWidths.size() * sizeof(float));
  m_gl.glEnableVertexAttribArray(kWidth);
  m_gl.glVertexAttribPointer(kWidth, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
  m_gl.glVertexAttribDivisor(kWidth, 1);
  m_gl.glBindVertexArray(0);
  return o;
}

BuiltLayout Renderer::buildLayout(const scene::SceneLayout& layout) {
  BuiltLayout built;
  built.batches.reserve(layout.batches.size());
  for (const scene::Batch& batch : layout.batches) {
    BuiltBatch b;
    b.layers = batch.layers;
    // Counts are taken from the shortest of a kind's arrays, so that a batch that breaks
    // its invariants can never make the GPU read past a buffer.
    const auto fillVertices =
        static_cast<GLsizei>(std::min(batch.fills.size() / 2, batch.fillColors.size() / 4) / 3 * 3);
    // The division and multiplication by 3 drop an incomplete triangle, so 11 usable vertices
    // become 9. An empty array makes no object, and the draw loops test for that.
    if (fillVertices > 0) b.fill = makeColored(batch.fills, batch.fillColors, fillVertices);
    const auto lineVertices =
        static_cast<GLsizei>(std::min(batch.lines.size() / 2, batch.lineColors.size() / 4) / 2 * 2);
    if (lineVertices > 0) {
      b.lines = makeColored(batch.lines, batch.lineColors, lineVertices);
      // Read at build time: a layout built while this is off has no weight buffer.
      if (m_thinWeights) addThinWeights(*b.lines, batch);
    }
    const auto wideSegments = static_cast<GLsizei>(
        std::min({batch.wide.size() / 4, batch.wideColors.size() / 4, batch.wideWidths.size()}));
    if (wideSegments > 0) b.wide = makeWide(batch, wideSegments);
    b.infinite = batch.infinite;
    // Runs are cut in primitives, with the same clamped counts as the buffers, so no run can reach
    // past what was uploaded. A wide segment counts as two points, its ends.
    b.fillChunks = chunkPrimitives(batch.fills, 3, static_cast<std::size_t>(fillVertices / 3));
    b.lineChunks = chunkPrimitives(batch.lines, 2, static_cast<std::size_t>(lineVertices / 2));
    b.wideChunks = chunkPrimitives(batch.wide, 2, static_cast<std::size_t>(wideSegments));
    for (std::size_t i = 0; i < static_cast<std::size_t>(wideSegments); ++i) {
      // The widest line sets the culling margin of the whole batch. An infinite width let in here
      // would make that margin infinite, and nothing in the batch would be culled.
      if (std::isfinite(batch.wideWidths[i])) b.wideMm = std::max(b.wideMm, batch.wideWidths[i]);
    }
    for (const scene::LineWeightRun& run : batch.lineWeights) {
      b.thinMm = std::max(b.thinMm, static_cast<float>(run.weight) / 100.0f);
    }
    // Segments not covered by a run are drawn at the default weight, so the margin must allow for
    // at least that.
    b.thinMm = std::max(b.thinMm, scene::kDefaultThinWeight / 100.0f);
    built.batches.push_back(std::move(b));
  }
  if (layout.paper) {
    const scene::Bounds& p = *layout.paper;
    // The origin is subtracted in double before narrowing. Near 5,000,000 neighbouring floats are
    // 0.5 apart, which would visibly shift the sheet's edges.
    const auto x0 = static_cast<float>(p.minX - layout.originX);
    const auto y0 = static_cast<float>(p.minY - layout.originY);
    const auto x1 = static_cast<float>(p.maxX - layout.originX);
    const auto y1 = static_cast<float>(p.maxY - layout.originY);
    const float corners[12] = {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1};
    GpuObject sheet;
    sheet.count = 6;
    m_gl.glGenVertexArrays(1, &sheet.vao);
    m_gl.glBindVertexArray(sheet.vao);
    sheet.buffers[0] = upload(corners, sizeof corners);
    m_gl.glEnableVertexAttribArray(kPosition);
    m_gl.glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    m_gl.glBindVertexArray(0);
    built.sheet = sheet;
  }
  return built;
}

// Unused buffer slots hold 0 and are skipped. The reset leaves the optional empty, so releasing it
// again does nothing.
void Renderer::releaseObject(std::optional<GpuObject>& object) {
  if (!object) return;
  m_gl.glDeleteVertexArrays(1, &object->vao);
  for (GLuint buffer : object->buffers) {
    if (buffer != 0) m_gl.glDeleteBuffers(1, &buffer);
  }
  object.reset();
}

void Renderer::releaseLayout(BuiltLayout& layout) {
  for (BuiltBatch& b : layout.batches) {
    releaseObject(b.fill);
    releaseObject(b.lines);
    releaseObject(b.wide);
  }
  layout.batches.clear();
  releaseObject(layout.sheet);
}

void Renderer::use(const Program& p, const Camera& camera, double width, double height) {
  // Both faces, no depth, no blending: later objects simply paint over earlier ones.
  m_gl.glDisable(GL_DEPTH_TEST);
  m_gl.glDepthMask(GL_FALSE);
  m_gl.glDisable(GL_BLEND);
  m_gl.glDisable(GL_CULL_FACE);
  // glUniform calls act on the program in use, so this must come before them. Values are sent on
  // each call, because camera and uniforms may have changed since the program was last used.
  m_gl.glUseProgram(p.id);
  const Matrix4 mv = modelViewMatrix(camera);
  const Matrix4 proj = projectionMatrix(camera, width, height);
  m_gl.glUniformMatrix4fv(p.modelView, 1, GL_FALSE, mv.data());
  m_gl.glUniformMatrix4fv(p.projection, 1, GL_FALSE, proj.data());
  if (p.fg >= 0) m_gl.glUniform3f(p.fg, uniforms.fg.r, uniforms.fg.g, uniforms.fg.b);
  if (p.mono >= 0) m_gl.glUniform1f(p.mono, uniforms.mono);
  if (p.resolution >= 0) m_gl.glUniform2f(p.resolution, uniforms.resolutionX, uniforms.resolutionY);
  if (p.pxPerMm >= 0) m_gl.glUniform1f(p.pxPerMm, uniforms.pxPerMm);
  if (p.showLw >= 0) m_gl.glUniform1f(p.showLw, uniforms.showLw);
  if (p.thinLw >= 0) m_gl.glUniform1f(p.thinLw, uniforms.thinLw);
  if (p.opacity >= 0) m_gl.glUniform1f(p.opacity, uniforms.opacity);
  if (p.bgLum >= 0) m_gl.glUniform1f(p.bgLum, uniforms.backgroundLuminance);
  if (p.minContrast >= 0) {
    m_gl.glUniform1f(p.minContrast, static_cast<float>(scene::kMinContrast));
  }
}

void Renderer::drawSheet(const BuiltLayout& layout, const Camera& camera, double width,
                         double height, const Rgb& paper) {
  if (!layout.sheet) return;
  use(m_flatProgram, camera, width, height);
  // use() doesn't send uColor, so it is set here while the flat program is current.
  m_gl.glUniform3f(m_flatProgram.color, paper.r, paper.g, paper.b);
  m_gl.glBindVertexArray(layout.sheet->vao);
  m_gl.glDrawArrays(GL_TRIANGLES, 0, layout.sheet->count);
  ++m_drawCalls;
  m_gl.glBindVertexArray(0);
}

// The result refers to m_runs, which the next call overwrites: finish with one batch's runs before
// asking for another's. count is in primitives, and with culling off it becomes a single run over
// everything.
const std::vector<DrawChunk>& Renderer::runsOf(const std::vector<DrawChunk>& chunks, GLsizei count,
                                               const scene::Bounds& view, double margin) {
  if (m_culling) {
    visibleRuns(chunks, view, margin, m_runs);
  } else {
    m_runs.assign(1, DrawChunk{0, count, {}});
  }
  return m_runs;
}

// glDrawArraysInstanced has no parameter for a first instance, so the attributes are moved to
// start at the wanted segment. For first = 10 the ends start at bytes 160 and 168, the colour at
// 40 and the width at 40. The object's vertex array must be bound, and the offsets stay in it, so
// each wide run sets them anew before its draw.
void Renderer::pointWideAt(const GpuObject& wide, GLint first) {
  const auto at = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
  const auto f = static_cast<std::size_t>(first);
  constexpr GLsizei kStride = 4 * sizeof(float);
  m_gl.glBindBuffer(GL_ARRAY_BUFFER, wide.buffers[0]);
  m_gl.glVertexAttribPointer(kA, 2, GL_FLOAT, GL_FALSE, kStride, at(f * kStride));
  m_gl.glVertexAttribPointer(kB, 2, GL_FLOAT, GL_FALSE, kStride,
                             at(f * kStride + 2 * sizeof(float)));
  m_gl.glBindBuffer(GL_ARRAY_BUFFER, wide.buffers[1]);
  m_gl.glVertexAttribPointer(kWideColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, at(f * 4));
  m_gl.glBindBuffer(GL_ARRAY_BUFFER, wide.buffers[2]);
  m_gl.glVertexAttribPointer(kWidth, 1, GL_FLOAT, GL_FALSE, 0, at(f * sizeof(float)));
}

// Draws all fills, then thin lines, infinite lines and wide lines, across all batches. Within a
// kind the batch order holds, but a later kind covers an earlier one even when its batch comes
// first.
void Renderer::drawGroup(const BuiltLayout& layout, const Camera& camera, double width,
                         double height, const std::optional<PixelRect>& shown) {
  // Runs are culled against what reaches the target, grown by what the programs add
  // around a primitive on screen: a pixel or two of rasterisation, a wide line's half
  // width and end caps, a dot's three pixels. Pixels here are device pixels, which are
  // never smaller than logical ones, so the margin errs on the generous side.
  const scene::Bounds view =
      visibleLocalBox(camera, width, height, shown.value_or(PixelRect{0, 0, width, height}));
  const double pxPerUnit = camera.scale > 0 ? camera.scale : 1;
  const double pxMargin = 4 / pxPerUnit;
  // Converts a lineweight into a margin in drawing units. At 10 pixels per millimetre and scale 2,
  // 0.5 mm gives (5 + 4) / 2 = 4.5 units; 0.1 mm is raised to 3 pixels and gives 3.5.
  const auto mmMargin = [&](float mm) {
    return (std::max(3.0, static_cast<double>(mm) * uniforms.pxPerMm) + 4) / pxPerUnit;
  };

  use(m_basicProgram, camera, width, height);
  for (const BuiltBatch& b : layout.batches) {
    if (!b.visible || !b.fill) continue;
    m_gl.glBindVertexArray(b.fill->vao);
    for (const DrawChunk& run : runsOf(b.fillChunks, b.fill->count / 3, view, pxMargin)) {
      m_gl.glDrawArrays(GL_TRIANGLES, run.first * 3, run.count * 3);
      ++m_drawCalls;
    }
  }
  // Thin quads are rasterised single-sampled even into a multisampled target: multisampled
  // they doubled the frame time of a large drawing, single-sampled they cost about what
  // the multisampled GL lines before them did.
  m_gl.glDisable(GL_MULTISAMPLE);
  bool thinInUse = false;
  for (const BuiltBatch& b : layout.batches) {
    if (!b.visible || !b.lines) continue;
    // The program is selected only when a visible batch has lines, which saves the state changes
    // for layouts without them.
    if (!thinInUse) {
      use(m_thinProgram, camera, width, height);
      thinInUse = true;
    }
    const double margin = uniforms.thinLw > 0.5f ? mmMargin(b.thinMm) : pxMargin;
    m_gl.glBindVertexArray(b.lines->vao);
    for (const DrawChunk& run : runsOf(b.lineChunks, b.lines->count / 2, view, margin)) {
      m_gl.glDrawArrays(GL_LINES, run.first * 2, run.count * 2);
      ++m_drawCalls;
    }
  }
  // Belongs between the two multisample switches, as these lines go through the thin program too.
  drawInfinite(layout, camera, width, height);
  // Needed for the wide lines below and for the fills of the next drawGroup() call.
  m_gl.glEnable(GL_MULTISAMPLE);
  bool wideInUse = false;
  for (const BuiltBatch& b : layout.batches) {
    if (!b.visible || !b.wide) continue;
    if (!wideInUse) {
      use(m_wideProgram, camera, width, height);
      wideInUse = true;
    }
    m_gl.glBindVertexArray(b.wide->vao);
    for (const DrawChunk& run : runsOf(b.wideChunks, b.wide->count, view, mmMargin(b.wideMm))) {
      pointWideAt(*b.wide, run.first);
      // Six vertices form the quad of one segment, and each instance is one segment of the run.
      m_gl.glDrawArraysInstanced(GL_TRIANGLES, 0, 6, run.count);
      ++m_drawCalls;
    }
  }
  m_gl.glBindVertexArray(0);
}

// Clips endless lines to the current view on every call and streams the pieces, since their ends
// depend on the camera. It covers the whole target even for a viewport; the caller's scissor trims
// the rest.
void Renderer::drawInfinite(const BuiltLayout& layout, const Camera& camera, double width,
                            double height) {
  m_streamPositions.clear();
  m_streamColors.clear();
  // What the camera shows, whatever its twist, with a margin that keeps the ends off screen.
  const double radius = std::hypot(width, height) / 2 / camera.scale * 1.01;
  // A square around the circle through the target's corners holds the view at any twist. For 800 x
  // 600 at scale 2 the radius is 1000 / 2 / 2 * 1.01 = 252.5 units.
  const scene::Bounds view{camera.cx - radius, camera.cy - radius, camera.cx + radius,
                           camera.cy + radius};
  for (const BuiltBatch& b : layout.batches) {
    if (!b.visible) continue;
    for (const scene::InfiniteLine& line : b.infinite) {
      const auto seg = scene::clipInfiniteLine(line, view);
      if (!seg) continue;
      for (const double v : *seg) m_streamPositions.push_back(static_cast<float>(v));
      // The colour is stored once per end, to keep the colour array in step with the vertices.
      for (int end = 0; end < 2; ++end) {
        m_streamColors.insert(m_streamColors.end(), line.color.begin(), line.color.end());
      }
    }
  }
  if (m_streamPositions.empty()) return;
  // Made on first need and kept. The vertex array remembers the buffer names, so later calls can
  // replace the contents without setting the attributes again.
  if (m_streamVao == 0) {
    m_gl.glGenVertexArrays(1, &m_streamVao);
    m_gl.glGenBuffers(2, m_streamBuffers.data());
    m_gl.glBindVertexArray(m_streamVao);
    m_gl.glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffers[0]);
    m_gl.glEnableVertexAttribArray(kPosition);
    m_gl.glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    m_gl.glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffers[1]);
    m_gl.glEnableVertexAttribArray(kColor);
    m_gl.glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
  }
  m_gl.glBindVertexArray(m_streamVao);
  // Not counted in uploadedBytes: that counts the scene's own arrays, uploaded once.
  m_gl.glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffers[0]);
  // The storage is specified anew each time, so its size may change freely between calls.
  m_gl.glBufferData(GL_ARRAY_BUFFER,
                    static_cast<GLsizeiptr>(m_streamPositions.size() * sizeof(float)),
                    m_streamPositions.data(), GL_STREAM_DRAW);
  m_gl.glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffers[1]);
  m_gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_streamColors.size()),
                    m_streamColors.data(), GL_STREAM_DRAW);
  // The stream array enables no lineweight attribute, so these lines stay one pixel wide even when
  // uThinLw is on.
  use(m_thinProgram, camera, width, height);
  m_gl.glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(m_streamPositions.size() / 2));
  ++m_drawCalls;
  m_gl.glBindVertexArray(0);
}

}  // namespace tavrin::viewer
