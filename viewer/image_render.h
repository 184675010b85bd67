#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/rgba_image.h"
#include "scene/scene.h"
#include "viewer/frame_renderer.h"
#include "viewer/image_tiles.h"
#include "viewer/layer_visibility.h"
#include "viewer/offscreen_gl.h"
#include "viewer/theme.h"

// Pictures of a layout at any size, independent of the window: drawn tile by tile into
// framebuffer objects of an offscreen context with the view's renderer and programs. The
// image renderer has its own uniforms, so its theme, monochrome and lineweight choice never
// touch the screen's; the context and everything uploaded to it live for one picture only.
namespace tavrin::viewer {

struct ImageRenderRequest {
  // Layout-local: the part of the layout the image shows.
  scene::Bounds range;
  // Pixels; the caller keeps them in the proportions of `range`.
  int width = 1;
  int height = 1;
  // Pixels per millimetre of lineweight.
  double pxPerMm = 96 / 25.4;
  Theme theme = lightTheme();
  // Every colour in the theme's foreground.
  bool mono = false;
  // Wide segments at their lineweight; otherwise one pixel wide.
  bool lineweights = true;
  // The largest tile edge to use; the context's limit may make it smaller. Tests make it
  // small to cross tile seams.
  int maxTileSize = kMaxTileSize;
  // The share of tiles done, after each tile.
  std::function<void(double fraction)> onProgress;
};

// What is drawn: the view's scene, layout and hidden layers at that moment.
struct ImageSource {
  std::shared_ptr<const scene::Scene> scene;
  int layoutIndex = 0;
  LayerSet hidden;
};

using exporting::RgbaImage;

// One picture in progress. The constructor does nothing on the GPU; step() draws one tile
// at a time so that a caller with an event loop can yield in between. The context is
// released as soon as the last tile is copied out or a step fails, and at the latest when
// the object is destroyed.
class TiledImageRender {
 public:
  enum class Step { More, Done, Failed };

  TiledImageRender(ImageSource source, ImageRenderRequest request,
                   OffscreenGlFactory factory = createOffscreenGl);
  ~TiledImageRender();
  TiledImageRender(const TiledImageRender&) = delete;
  TiledImageRender& operator=(const TiledImageRender&) = delete;

  // The first call makes the image and the context, then each call draws one tile.
  Step step();
  // The finished picture (after Done); empty before.
  RgbaImage takeImage();
  // Why it failed (after Failed): a short technical text.
  [[nodiscard]] const std::string& error() const { return m_error; }
  // The tile edge chosen for the context (0 before the first step).
  [[nodiscard]] int tileEdge() const { return m_tileSize; }
  [[nodiscard]] const std::vector<ImageTile>& tiles() const { return m_tiles; }
  // Which context drew it ("Qt" or "EGL"), empty before the first step.
  [[nodiscard]] std::string contextKind() const { return m_contextKind; }

 private:
  bool start();
  bool drawTile(const ImageTile& tile);
  Step fail(std::string error);
  void release();

  ImageSource m_source;
  ImageRenderRequest m_request;
  OffscreenGlFactory m_factory;
  std::unique_ptr<OffscreenGl> m_gl;
  FrameRenderer m_frame;
  GLuint m_multisampled = 0;
  GLuint m_multisampledColor = 0;
  GLuint m_resolved = 0;
  GLuint m_resolvedColor = 0;
  RgbaImage m_image;
  std::vector<std::uint8_t> m_tilePixels;
  std::vector<ImageTile> m_tiles;
  std::size_t m_next = 0;
  int m_tileSize = 0;
  bool m_started = false;
  bool m_finished = false;
  std::string m_error;
  std::string m_contextKind;
};

// Draws every tile at once, for callers without an event loop (the command line).
std::expected<RgbaImage, std::string> renderImageNow(
    ImageSource source, ImageRenderRequest request, OffscreenGlFactory factory = createOffscreenGl);

}  // namespace tavrin::viewer
