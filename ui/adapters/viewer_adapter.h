#pragma once

#include "ui/app/ports.h"

namespace tavrin::viewer {
class PointerInput;
class Viewer;
}  // namespace tavrin::viewer

namespace tavrin::window {

// The controller's view of the real drawing view. The Viewer must outlive the adapter.
// User-interface thread only.
class ViewerAdapter final : public app::ViewerPort {
 public:
  explicit ViewerAdapter(viewer::Viewer& viewer) : m_viewer(viewer) {}

  void resizeNow() override;
  void setScene(std::shared_ptr<const scene::Scene> scene, const app::LayerSet& hidden,
                int layoutIndex) override;
  void clearScene() override;
  void setLayout(int index) override;
  void setHiddenLayers(const app::LayerSet& hidden) override;
  void setTheme(bool dark) override;
  void setShowLineweights(bool on) override;
  void zoomAt(double factor) override;
  void zoomExtents() override;
  void viewBack() override;
  void viewForward() override;
  void zoomToWorld(const scene::Bounds& world, double maxPx) override;
  void panBy(double dx, double dy) override;
  // The current view drawn offscreen at thumbnail size.
  std::optional<std::string> snapshot(int maxSide) override;
  void renderImage(const exporting::RasterPlan& plan, std::function<void(double)> progress,
                   PictureDone done) override;
  [[nodiscard]] exporting::ExportResultOf<exporting::Bytes> encodeImage(
      const exporting::RgbaImage& image, std::string_view format, int quality) override;
  void setViewChangeHandler(std::function<void()> handler) override;
  [[nodiscard]] std::optional<app::WorldPoint> screenToWorld(double x, double y) const override;
  [[nodiscard]] exporting::ExportView exportView() const override;

 private:
  viewer::Viewer& m_viewer;
};

// The controller's view of the pointer input over the drawing view.
class PointerAdapter final : public app::PointerPort {
 public:
  explicit PointerAdapter(viewer::PointerInput& input) : m_input(input) {}
  void setZoomWindowMode(bool on) override;
  void setPickWindowMode(bool on) override;

 private:
  viewer::PointerInput& m_input;
};

}  // namespace tavrin::window
