/*
 * Gives the GL tests a framebuffer to draw into, helpers that fill scene batches by hand and
 * helpers that measure the resulting image. OffscreenGl::create sets up surface, context and
 * framebuffer in that order and needs the application object to exist already. A test builds a
 * layout with the add functions and draws it through a FrameRenderer. It then passes the returned
 * QImage to the pixel functions, which compare colours without alpha.
 */
#include "gl_test_support.h"

#include <QGuiApplication>
#include <QOpenGLFunctions>
#include <cstdlib>

#include "viewer/viewer.h"

namespace tavrin::viewer::test {

// A platform chosen by name has to be exactly xcb or wayland; with "offscreen", for example, the
// answer is false even when DISPLAY is set.
bool haveDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::string(platform) != "xcb" && std::string(platform) != "wayland") {
    return false;
  }
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

std::unique_ptr<OffscreenGl> OffscreenGl::create(int width, int height, std::string* why,
                                                 int samples) {
  if (!qGuiApp) {
    *why = "no display to make a GL context on";
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot be used here. The early returns below
  // destroy this half-built object, which is why the destructor checks the context first.
  std::unique_ptr<OffscreenGl> gl(new OffscreenGl);
  gl->m_width = width;
  gl->m_height = height;
  QSurfaceFormat format = Viewer::surfaceFormat();
  // Drawing goes to the framebuffer object, so the samples are asked for there and not on the
  // surface.
  format.setSamples(0);
  gl->m_surface.setFormat(format);
  gl->m_surface.create();
  gl->m_context.setFormat(format);
  if (!gl->m_surface.isValid() || !gl->m_context.create()) {
    *why = "cannot create an offscreen GL context";
    return nullptr;
  }
  // A driver may hand out another version than the one requested, so the format actually obtained
  // is checked.
  const QSurfaceFormat got = gl->m_context.format();
  if (got.version() < qMakePair(3, 3) || gl->m_context.isOpenGLES()) {
    *why = "the context is not OpenGL 3.3 core";
    return nullptr;
  }
  // A framebuffer object can only be made while its context is current.
  gl->makeCurrent();
  QOpenGLFramebufferObjectFormat fboFormat;
  fboFormat.setSamples(samples);
  gl->m_fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, fboFormat);
  if (!gl->m_fbo->isValid()) {
    *why = "cannot create a framebuffer";
    return nullptr;
  }
  return gl;
}

OffscreenGl::~OffscreenGl() {
  // The framebuffer has to be deleted with its context current, so it is reset here and not left
  // to the member's own destructor. After a failed create() there may be no valid context, and
  // then nothing to release.
  if (m_context.isValid()) {
    m_context.makeCurrent(&m_surface);
    m_fbo.reset();
    m_context.doneCurrent();
  }
}

void OffscreenGl::makeCurrent() {
  m_context.makeCurrent(&m_surface);
}

QImage OffscreenGl::draw(FrameRenderer& renderer, const FrameParams& params, const Theme& theme,
                         int layoutIndex) {
  makeCurrent();
  m_fbo->bind();
  m_context.functions()->glViewport(0, 0, m_width, m_height);
  renderer.render(params, theme, layoutIndex);
  m_context.functions()->glFinish();
  // toImage resolves a multisampled framebuffer and turns the picture so that row 0 is its top,
  // which the row rule of pixelView relies on.
  QImage image = m_fbo->toImage();
  m_fbo->release();
  return image;
}

scene::Batch& addBatch(scene::SceneLayout& layout, std::vector<std::string> layers) {
  scene::Batch b;
  // Joins the names with the byte 1, so {"a", "b"} gives a, that byte, b. This has to happen
  // before the names are moved into the batch.
  for (std::size_t i = 0; i < layers.size(); ++i) b.key += (i ? "\x01" : "") + layers[i];
  b.layers = std::move(layers);
  layout.batches.push_back(std::move(b));
  // Finish with this reference before calling addBatch again, as a further push_back may move the
  // stored batches.
  return layout.batches.back();
}

namespace {

void pushColor(std::vector<std::uint8_t>& out, Rgba c) {
  out.insert(out.end(), {c.r, c.g, c.b, c.a});
}

}  // namespace

void addLine(scene::Batch& b, float x0, float y0, float x1, float y1, Rgba c) {
  b.lines.insert(b.lines.end(), {x0, y0, x1, y1});
  // Thin lines carry a colour for each end point, so one line adds 4 coordinates and 8 colour
  // bytes.
  pushColor(b.lineColors, c);
  pushColor(b.lineColors, c);
}

void addWide(scene::Batch& b, float x0, float y0, float x1, float y1, float widthMm, Rgba c) {
  b.wide.insert(b.wide.end(), {x0, y0, x1, y1});
  // Unlike thin lines, a wide line has one colour and one width for the whole segment; the three
  // arrays have to grow together.
  pushColor(b.wideColors, c);
  b.wideWidths.push_back(widthMm);
}

void addTriangle(scene::Batch& b, float x0, float y0, float x1, float y1, float x2, float y2,
                 Rgba c) {
  b.fills.insert(b.fills.end(), {x0, y0, x1, y1, x2, y2});
  for (int i = 0; i < 3; ++i) pushColor(b.fillColors, c);
}

FrameParams pixelView(int width, int height) {
  FrameParams p;
  p.width = width;
  p.height = height;
  p.pr = 1;
  // Centring on half the size at scale 1 puts local (0, 0) in the bottom-left corner: a 200 x 100
  // view is centred on (100, 50).
  p.view = {width / 2.0, height / 2.0, 1};
  p.pxPerMm = screenPxPerMm(1);
  return p;
}

QRgb rgbAt(const QImage& image, int x, int y) {
  // qRgb sets the alpha byte to 255, so a colour compared with this result needs the same mask.
  return image.pixel(x, y) & 0xffffffu;
}

QRgb rgbOf(const std::string& hex) {
  // Text that parseColor cannot read gives the default Rgb.
  const auto c = parseColor(hex).value_or(Rgb{});
  return qRgb(qRound(c.r * 255), qRound(c.g * 255), qRound(c.b * 255)) & 0xffffffu;
}

int countOf(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += rgbAt(image, x, y) == colour ? 1 : 0;
  }
  return n;
}

QRect boxOf(const QImage& image, QRgb colour) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Uniting with the initially null rectangle gives just the pixel, so pixels (2, 3) and (5,
      // 4) end in a 4 x 2 box at (2, 3).
      if (rgbAt(image, x, y) == colour) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

double inkAt(const QImage& image, int x, int y, QRgb background, QRgb ink) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
  const QRgb c = rgbAt(image, x, y);
  const auto channel = [](QRgb v, int shift) { return static_cast<double>((v >> shift) & 0xff); };
  double along = 0;
  double span = 0;
  for (const int shift : {16, 8, 0}) {
    const double d = channel(ink, shift) - channel(background, shift);
    // Projects the pixel's change of colour onto the change from background to ink. With a black
    // background, ink (200, 100, 0) and pixel (100, 50, 0), this gives 25,000 / 50,000 = 0.5. The
    // result is not clamped, and equal background and ink give 0.
    along += (channel(c, shift) - channel(background, shift)) * d;
    span += d * d;
  }
  return span > 0 ? along / span : 0;
}

int countPatches(const QImage& image, const std::function<bool(int, int)>& in, bool diagonal) {
  const int w = image.width();
  const int h = image.height();
  std::vector<bool> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), false);
  const auto index = [w](int x, int y) { return static_cast<std::size_t>(y) * w + x; };
  int patches = 0;
  std::vector<QPoint> stack;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (seen[index(x, y)] || !in(x, y)) continue;
      ++patches;
      seen[index(x, y)] = true;
      stack.push_back({x, y});
      // Flood fill with its own stack. Pixels are marked when pushed, not when popped, so none
      // enters the stack twice.
      while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            // Without `diagonal` only the four side neighbours count, so pixels (0, 0) and (1, 1)
            // alone make two patches instead of one.
            if ((dx == 0 && dy == 0) || (!diagonal && dx != 0 && dy != 0)) continue;
            const int qx = p.x() + dx;
            const int qy = p.y() + dy;
            if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
            if (seen[index(qx, qy)] || !in(qx, qy)) continue;
            seen[index(qx, qy)] = true;
            stack.push_back({qx, qy});
          }
        }
      }
    }
  }
  return patches;
}

}  // namespace tavrin::viewer::test
