#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include "scene/scene.h"
#include "viewer/frame_renderer.h"
#include "viewer/frame_requests.h"
#include "viewer/image_render.h"
#include "viewer/theme.h"
#include "viewer/view_navigator.h"

namespace tavrin::viewer {

// The drawing view: shows one layout of a Scene with its own view per layout, the paper
// sheet and model space through the viewports of a paper layout, and hides layers. Frames
// are drawn only on request, at most one per display refresh (requests are coalesced into
// one update()). Knows nothing of the window it sits in; input comes from PointerInput.
//
// Everything runs on the user-interface thread. Screen positions are logical pixels from the
// widget's top-left corner.
class Viewer : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit Viewer(QWidget* parent = nullptr);
  ~Viewer() override;

  // OpenGL 3.3 core, multisampled; set it as the application's default format before the
  // application object exists so that every context can share with the view's.
  static QSurfaceFormat surfaceFormat();

  // Takes the scene with no layout built, forgets all views, sets the hidden layers and
  // zooms layout min(layoutIndex, layouts - 1) to extents. Call resizeNow() first when the
  // widget has just been laid out.
  void setScene(std::shared_ptr<const scene::Scene> scene,
                const std::vector<std::string>& hiddenLayers = {}, int layoutIndex = 0);
  // Releases the GPU objects of all layouts and drops the scene.
  void clearScene();
  [[nodiscard]] const scene::Scene* scene() const { return m_scene.get(); }
  // The scene as shared with whoever keeps it beyond this view (an export in progress).
  [[nodiscard]] std::shared_ptr<const scene::Scene> sharedScene() const { return m_scene; }
  [[nodiscard]] int currentLayout() const { return m_nav.currentLayout(); }
  // Restores the layout's earlier view, or zooms it to extents on its first visit.
  void setLayout(int index);

  void setHiddenLayers(const std::vector<std::string>& names);
  [[nodiscard]] std::vector<std::string> hiddenLayers() const;
  void setTheme(const Theme& theme);
  [[nodiscard]] const Theme& theme() const { return m_theme; }
  void setShowLineweights(bool on);

  [[nodiscard]] ViewState view() const { return m_nav.view(); }
  void setView(const ViewState& view) { m_nav.setView(view); }
  [[nodiscard]] ViewSize viewSize() const { return m_nav.size(); }
  [[nodiscard]] std::optional<scene::Bounds> localBounds(std::optional<int> index = {}) const {
    return m_nav.localBounds(index);
  }
  void zoomExtents() { m_nav.zoomExtents(); }
  // The current layout's view history (ViewNavigator): false when there is no step.
  bool viewBack() { return m_nav.viewBack(); }
  bool viewForward() { return m_nav.viewForward(); }
  void fitBounds(const scene::Bounds& box, double margin = 0.05) { m_nav.fitBounds(box, margin); }
  // About the view's centre when no point is given.
  void zoomAt(double factor, std::optional<Point> screen = {}) { m_nav.zoomAt(factor, screen); }
  void panBy(double dx, double dy) { m_nav.panBy(dx, dy); }
  void zoomWindow(Point a, Point b) { m_nav.zoomWindow(a, b); }
  void zoomToWorld(const scene::Bounds& world, double maxPx = 0) {
    m_nav.zoomToWorld(world, maxPx);
  }
  [[nodiscard]] scene::Bounds visibleBounds() const { return m_nav.visibleBounds(); }
  [[nodiscard]] Point screenToLocal(Point p) const { return m_nav.screenToLocal(p); }
  [[nodiscard]] Point localToScreen(Point p) const { return m_nav.localToScreen(p); }
  [[nodiscard]] std::optional<Point> screenToWorld(Point p) const { return m_nav.screenToWorld(p); }
  [[nodiscard]] std::optional<Point> worldToScreen(Point p) const { return m_nav.worldToScreen(p); }

  // Re-reads the widget's size now instead of at the next layout pass.
  void resizeNow();
  // Asks for one frame at the next display refresh; further requests until then are absorbed.
  void requestRender();

  using ImageDone = std::function<void(std::expected<RgbaImage, std::string>)>;
  // Draws a picture of the current layout with the layers hidden at this moment, in an
  // offscreen context of its own, tile by tile, returning to the event loop between tiles.
  // The request's theme, monochrome and lineweights apply to the picture only; the screen
  // keeps its own. `done` gets the picture or a short technical failure, and a frame is
  // requested afterwards. One picture at a time: a call while one is drawn fails at once.
  // Destroying the view abandons the picture without calling `done`.
  void renderImage(ImageRenderRequest request, ImageDone done);
  [[nodiscard]] bool renderingImage() const { return m_imageRender != nullptr; }
  // A JPEG data address of the current view, `size` pixels on its longer side, drawn
  // offscreen now (not grabbed from the screen); none when no picture can be made.
  std::optional<std::string> snapshot(int size = 256);
  // Where pictures get their context; tests replace it.
  void setOffscreenGlFactory(OffscreenGlFactory factory) { m_offscreen = std::move(factory); }
  // The screen's own values, for checks that pictures leave them alone.
  [[nodiscard]] const Uniforms& screenUniforms() { return m_frame.renderer().uniforms; }

  // Called after every view change, layout switch and size change.
  void setOnViewChange(std::function<void()> callback) { m_onViewChange = std::move(callback); }

  // Frames drawn so far, and why GL could not be used (empty when it can).
  [[nodiscard]] std::int64_t framesDrawn() const { return m_framesDrawn; }
  [[nodiscard]] const std::string& glError() const { return m_glError; }
  // The renderer, for checks that nothing is re-uploaded.
  FrameRenderer& frameRenderer() { return m_frame; }

 protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

 private:
  void releaseGl();
  void stepImage();

  std::shared_ptr<const scene::Scene> m_scene;
  ViewNavigator m_nav;
  FrameRenderer m_frame;
  FrameRequests m_frames;
  Theme m_theme = startTheme();
  std::function<void()> m_onViewChange;
  std::int64_t m_framesDrawn = 0;
  std::string m_glError;
  OffscreenGlFactory m_offscreen = createOffscreenGl;
  std::unique_ptr<TiledImageRender> m_imageRender;
  ImageDone m_imageDone;
};

}  // namespace tavrin::viewer
