#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include "scene/scene.h"
#include "viewer/frame_renderer.h"

// Shared by the GL tests: an offscreen GL 3.3 core target and small hand-made scenes.
namespace tavrin::viewer::test {

// True when the process has a display to make GL contexts on; the test main creates the
// application only then.
bool haveDisplay();

// An offscreen context. By default its framebuffer is single-sampled, so that every pixel
// is either exactly a drawn colour or the clear colour; with `samples` it is multisampled
// as the view's own framebuffer is (Viewer::surfaceFormat), and read back resolved.
class OffscreenGl {
 public:
  // None, with the reason, when no GL 3.3 core context can be made.
  static std::unique_ptr<OffscreenGl> create(int width, int height, std::string* why,
                                             int samples = 0);
  ~OffscreenGl();

  void makeCurrent();
  // One frame of the layout, with the view's local units shown as `params.view` says.
  QImage draw(FrameRenderer& renderer, const FrameParams& params, const Theme& theme,
              int layoutIndex);
  [[nodiscard]] int width() const { return m_width; }
  [[nodiscard]] int height() const { return m_height; }

 private:
  OffscreenGl() = default;
  int m_width = 0;
  int m_height = 0;
  QOffscreenSurface m_surface;
  QOpenGLContext m_context;
  std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
};
// The foreground colour as the Scene stores it.
inline constexpr Rgba kForeground{0, 0, 0, 0};

scene::Batch& addBatch(scene::SceneLayout& layout, std::vector<std::string> layers);
void addLine(scene::Batch& b, float x0, float y0, float x1, float y1, Rgba c);
void addWide(scene::Batch& b, float x0, float y0, float x1, float y1, float widthMm, Rgba c);
void addTriangle(scene::Batch& b, float x0, float y0, float x1, float y1, float x2, float y2,
                 Rgba c);

// A view that shows local units as pixels: local (x, y) at pixel column x, row height - y.
FrameParams pixelView(int width, int height);

// The pixel's colour without alpha.
QRgb rgbAt(const QImage& image, int x, int y);
QRgb rgbOf(const std::string& hex);
int countOf(const QImage& image, QRgb colour);
// The bounding box of the pixels of that colour (empty when there are none).
QRect boxOf(const QImage& image, QRgb colour);
// How far the pixel lies from `background` towards `ink`: 0 untouched, 1 fully inked. A
// multisampled target gives the fraction of a pixel's samples a primitive covered.
double inkAt(const QImage& image, int x, int y, QRgb background, QRgb ink);
// The number of separate patches of pixels for which `in(x, y)` holds; pixels touching only
// at a corner join when `diagonal` (a one-pixel line is joined so).
int countPatches(const QImage& image, const std::function<bool(int, int)>& in, bool diagonal);

}  // namespace tavrin::viewer::test
