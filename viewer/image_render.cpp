/*
 * Renders a drawing into one RGBA image of any requested size by drawing it tile by tile in an
 * offscreen OpenGL context and copying each tile into place. The work is cut into steps: the first
 * call of step() sets up the memory, context, framebuffers and scene, and each later call draws
 * one tile, so a caller can do other things in between. Each tile goes from a multisampled
 * framebuffer through a single-sampled one into a staging buffer, then into the image. A failure
 * at any point ends the job with its message kept and the image dropped. The picture can be taken
 * once, after the last step.
 */
#include "viewer/image_render.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace tavrin::viewer {

namespace {

// As on screen: four samples where the driver has them.
constexpr GLint kSamples = 4;
// Each tile is drawn this many pixels larger on every side and only its inside kept: lines
// cut at a target's edge end there by the driver's own rule, which would show at the seams
// between tiles.
constexpr int kGuard = 2;

}  // namespace

TiledImageRender::TiledImageRender(ImageSource source, ImageRenderRequest request,
                                   OffscreenGlFactory factory)
    : m_source(std::move(source)), m_request(std::move(request)), m_factory(std::move(factory)) {}

// Covers a job abandoned between tiles; after a finished or failed one the context is already gone
// and this does nothing.
TiledImageRender::~TiledImageRender() {
  release();
}

// The message must not be empty: step() tells a failed job from a finished one by m_error alone.
TiledImageRender::Step TiledImageRender::fail(std::string error) {
  m_error = std::move(error);
  m_finished = true;
  m_image = {};
  release();
  return Step::Failed;
}

void TiledImageRender::release() {
  if (!m_gl) return;
  if (m_gl->makeCurrent()) {
    // Not initialised when start() failed early; no framebuffer exists then, and there are no
    // entry points to delete one with.
    if (m_frame.initialized()) {
      const GlFunctions& gl = m_frame.renderer().gl();
      gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
      for (GLuint* fbo : {&m_multisampled, &m_resolved}) {
        if (*fbo) gl.glDeleteFramebuffers(1, fbo);
        *fbo = 0;
      }
      for (GLuint* rb : {&m_multisampledColor, &m_resolvedColor}) {
        if (*rb) gl.glDeleteRenderbuffers(1, rb);
        *rb = 0;
      }
    }
    m_frame.setScene(nullptr);
    m_frame.release();
    m_gl->doneCurrent();
  }
  // The context goes last, since the deletions above need it current. A null m_gl also makes a
  // second call return at once.
  m_gl.reset();
  m_tilePixels = {};
}

bool TiledImageRender::start() {
  const ImageRenderRequest& r = m_request;
  if (r.width < 1 || r.height < 1) {
    m_error = "image size " + std::to_string(r.width) + " x " + std::to_string(r.height);
    return false;
  }
  try {
    // Widened before multiplying: 30000 x 30000 x 4 is 3.6 billion bytes, more than a 32-bit int
    // holds.
    m_image.pixels.assign(
        static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height) * 4, 0);
  } catch (const std::bad_alloc&) {
    m_error = "no memory for an image of " + std::to_string(r.width) + " x " +
              std::to_string(r.height) + " pixels";
    return false;
  }
  m_image.width = r.width;
  m_image.height = r.height;

  OffscreenGlResult context = m_factory ? m_factory() : std::unexpected(std::string("no factory"));
  if (!context || !*context) {
    m_error = "no OpenGL for images: " + (context ? std::string("no context") : context.error());
    return false;
  }
  m_gl = std::move(*context);
  m_contextKind = m_gl->kind();
  if (!m_gl->makeCurrent()) {
    m_error = std::string("cannot make the ") + m_gl->kind() + " OpenGL context current";
    return false;
  }
  if (GlSetup ready = m_frame.initialize(m_gl->resolver(), m_gl->resolverData()); !ready) {
    m_error = "OpenGL: " + ready.error();
    return false;
  }
  const GlFunctions& gl = m_frame.renderer().gl();
  GLint maxTexture = 0;
  GLint maxRenderbuffer = 0;
  GLint maxSamples = 0;
  gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  gl.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
  gl.glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // A requested limit of zero or less counts as 1.
  m_tileSize = std::min(tileSize(maxTexture), std::max(1, r.maxTileSize));
  // The guard has to fit in the renderbuffer too: with a limit of 4096 a tile is at most 4092
  // pixels wide.
  if (maxRenderbuffer > 0) m_tileSize = std::min(m_tileSize, maxRenderbuffer - 2 * kGuard);
  m_tileSize = std::max(m_tileSize, 1);
  m_tiles = planTiles(r.width, r.height, m_tileSize);
  // One pair of framebuffers serves all tiles, so it has the size of the largest: an image 1000
  // wide with tiles of 4092 needs 1004.
  const int edgeW = std::min(m_tileSize, r.width) + 2 * kGuard;
  const int edgeH = std::min(m_tileSize, r.height) + 2 * kGuard;

  gl.glGenRenderbuffers(1, &m_multisampledColor);
  gl.glBindRenderbuffer(GL_RENDERBUFFER, m_multisampledColor);
  gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, std::clamp(maxSamples, 0, kSamples),
                                      GL_RGBA8, edgeW, edgeH);
  gl.glGenFramebuffers(1, &m_multisampled);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, m_multisampled);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                               m_multisampledColor);
  // The status is that of the framebuffer bound now, so it is read before the second one is bound.
  const GLenum msStatus = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  gl.glGenRenderbuffers(1, &m_resolvedColor);
  gl.glBindRenderbuffer(GL_RENDERBUFFER, m_resolvedColor);
  gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, edgeW, edgeH);
  gl.glGenFramebuffers(1, &m_resolved);
  gl.glBindFramebuffer(GL_FRAMEBUFFER, m_resolved);
  gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                               m_resolvedColor);
  const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (msStatus != GL_FRAMEBUFFER_COMPLETE || status != GL_FRAMEBUFFER_COMPLETE) {
    m_error = "framebuffer of " + std::to_string(edgeW) + " x " + std::to_string(edgeH) +
              " pixels incomplete";
    return false;
  }

  // This renderer's own values: the screen's renderer keeps its theme and settings.
  Uniforms& u = m_frame.renderer().uniforms;
  u.fg = parseColor(r.theme.foreground).value_or(Rgb{});
  u.mono = r.mono ? 1.0f : 0.0f;
  u.showLw = r.lineweights ? 1.0f : 0.0f;
  // Thin lines follow the same switch as wide ones: all at their lineweight, or all one pixel
  // wide.
  u.thinLw = u.showLw;
  // Must come before the scene is set: only layouts built after this call carry the weights that
  // thinLw draws.
  m_frame.renderer().setThinWeights(true);
  m_frame.setScene(m_source.scene.get());
  m_frame.setHidden(m_source.hidden);
  try {
    m_tilePixels.resize(static_cast<std::size_t>(edgeW) * static_cast<std::size_t>(edgeH) * 4);
  } catch (const std::bad_alloc&) {
    m_error = "no memory for a tile";
    return false;
  }
  return true;
}

bool TiledImageRender::drawTile(const ImageTile& tile) {
  // Made current for each tile, because the caller may have used another context since the last
  // step.
  if (!m_gl->makeCurrent()) {
    m_error = "the OpenGL context was lost";
    return false;
  }
  const GlFunctions& gl = m_frame.renderer().gl();
  const ImageRenderRequest& r = m_request;
  const int fullW = tile.width + 2 * kGuard;
  const int fullH = tile.height + 2 * kGuard;
  gl.glBindFramebuffer(GL_FRAMEBUFFER, m_multisampled);
  gl.glViewport(0, 0, fullW, fullH);
  FrameParams params;
  // Centred on the tile as before, so the guard only adds pixels around it.
  params.width = fullW;
  params.height = fullH;
  params.pr = 1;
  // The view is computed from the tile without its guard, while the width and height above include
  // it.
  params.view = tileView(r.range, r.width, r.height, tile);
  params.pxPerMm = r.pxPerMm;
  m_frame.render(params, r.theme, m_source.layoutIndex);

  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_multisampled);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolved);
  // glReadPixels cannot read a multisampled framebuffer, so the samples are first resolved into
  // the plain one.
  gl.glBlitFramebuffer(0, 0, fullW, fullH, 0, 0, fullW, fullH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_resolved);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Starting at kGuard and reading only the tile's own size leaves the guard out; the rows arrive
  // tightly packed, as the copy below expects.
  gl.glReadPixels(kGuard, kGuard, tile.width, tile.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  m_tilePixels.data());
  gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Also catches errors raised earlier, while the frame was drawn, since OpenGL keeps them until
  // asked.
  if (const GLenum e = gl.glGetError(); e != GL_NO_ERROR) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", e);
    m_error = std::string("OpenGL error ") + code + " in a tile";
    return false;
  }

  // GL's rows run from the bottom; the image's from the top.
  const std::size_t rowBytes = static_cast<std::size_t>(tile.width) * 4;
  for (int row = 0; row < tile.height; ++row) {
    // In a tile 3 high, image row 0 comes from GL row 2 and row 2 from GL row 0.
    const std::uint8_t* src =
        m_tilePixels.data() + static_cast<std::size_t>(tile.height - 1 - row) * rowBytes;
    // For a tile at (100, 50) in an image 1000 wide, row 0 starts at byte (50 * 1000 + 100) * 4 =
    // 200400.
    std::uint8_t* dst = m_image.pixels.data() + (static_cast<std::size_t>(tile.y + row) *
                                                     static_cast<std::size_t>(r.width) +
                                                 static_cast<std::size_t>(tile.x)) *
                                                    4;
    std::memcpy(dst, src, rowBytes);
    // Forces the picture opaque, whatever alpha the drawing left.
    for (std::size_t i = 3; i < rowBytes; i += 4) dst[i] = 255;
  }
  return true;
}

TiledImageRender::Step TiledImageRender::step() {
  // Calls after the end repeat the outcome without doing any work.
  if (m_finished) return m_error.empty() ? Step::Done : Step::Failed;
  if (!m_started) {
    m_started = true;
    if (!start()) return fail(m_error);
    if (m_tiles.empty()) return fail("no tiles");
    return Step::More;
  }
  if (!drawTile(m_tiles[m_next])) return fail(m_error);
  ++m_next;
  if (m_request.onProgress) {
    // Four tiles report 0.25, 0.5, 0.75 and 1; the last comes before step() returns Done.
    m_request.onProgress(static_cast<double>(m_next) / static_cast<double>(m_tiles.size()));
  }
  if (m_next < m_tiles.size()) return Step::More;
  m_finished = true;
  release();
  return Step::Done;
}

// Moves the pixels out, so a second call returns an empty image, as does a call before the end or
// after a failure.
RgbaImage TiledImageRender::takeImage() {
  if (!m_finished || !m_error.empty()) return {};
  return std::exchange(m_image, {});
}

// Blocks until the whole image is drawn, running the steps back to back on the calling thread.
std::expected<RgbaImage, std::string> renderImageNow(ImageSource source, ImageRenderRequest request,
                                                     OffscreenGlFactory factory) {
  TiledImageRender render(std::move(source), std::move(request), std::move(factory));
  for (;;) {
    switch (render.step()) {
      case TiledImageRender::Step::More: continue;
      case TiledImageRender::Step::Done: return render.takeImage();
      case TiledImageRender::Step::Failed: return std::unexpected(render.error());
    }
  }
}

}  // namespace tavrin::viewer
