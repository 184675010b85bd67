/*
 * Passes the controller's viewer and pointer calls on to the real Viewer and PointerInput,
 * translating types where the two sides differ. Layer sets become lists, a dark flag becomes a
 * theme, and error texts become export errors. The adapters keep nothing but a reference to the
 * object they wrap, so state such as the current scene, layout and hidden layers is read back from
 * the Viewer when asked for.
 */
#include "ui/adapters/viewer_adapter.h"

#include <memory>
#include <vector>

#include "viewer/image_encoding.h"

#include "viewer/pointer_input.h"
#include "viewer/theme.h"
#include "viewer/viewer.h"

namespace tavrin::window {

namespace {

// Copies the names in the set's own iteration order; an empty set gives an empty list, so nothing
// is hidden.
std::vector<std::string> listOf(const app::LayerSet& set) {
  return {set.begin(), set.end()};
}

}  // namespace

void ViewerAdapter::resizeNow() {
  m_viewer.resizeNow();
}

void ViewerAdapter::setScene(std::shared_ptr<const scene::Scene> scene, const app::LayerSet& hidden,
                             int layoutIndex) {
  m_viewer.setScene(std::move(scene), listOf(hidden), layoutIndex);
}

void ViewerAdapter::clearScene() {
  m_viewer.clearScene();
}

void ViewerAdapter::setLayout(int index) {
  m_viewer.setLayout(index);
}

void ViewerAdapter::setHiddenLayers(const app::LayerSet& hidden) {
  m_viewer.setHiddenLayers(listOf(hidden));
}

void ViewerAdapter::setTheme(bool dark) {
  m_viewer.setTheme(dark ? viewer::darkTheme() : viewer::lightTheme());
}

exporting::ExportView ViewerAdapter::exportView() const {
  exporting::ExportView view;
  view.scene = m_viewer.sharedScene();
  // With no scene the view goes back with its other fields at their defaults. Callers have to test
  // the scene pointer before they use the layout or the bounds.
  if (!view.scene) return view;
  view.layoutIndex = m_viewer.currentLayout();
  view.visible = m_viewer.visibleBounds();
  view.hidden = m_viewer.hiddenLayers();
  return view;
}

void ViewerAdapter::setShowLineweights(bool on) {
  m_viewer.setShowLineweights(on);
}

void ViewerAdapter::zoomAt(double factor) {
  m_viewer.zoomAt(factor);
}

void ViewerAdapter::zoomExtents() {
  m_viewer.zoomExtents();
}

void ViewerAdapter::viewBack() {
  m_viewer.viewBack();
}

void ViewerAdapter::viewForward() {
  m_viewer.viewForward();
}

void ViewerAdapter::zoomToWorld(const scene::Bounds& world, double maxPx) {
  m_viewer.zoomToWorld(world, maxPx);
}

void ViewerAdapter::panBy(double dx, double dy) {
  m_viewer.panBy(dx, dy);
}

std::optional<std::string> ViewerAdapter::snapshot(int maxSide) {
  return m_viewer.snapshot(maxSide);
}

void ViewerAdapter::renderImage(const exporting::RasterPlan& plan,
                                std::function<void(double)> progress, PictureDone done) {
  viewer::ImageRenderRequest request;
  request.range = plan.range;
  // The plan's sizes are narrowed to int here, so the plan must keep them within the range of int.
  request.width = static_cast<int>(plan.size.width);
  request.height = static_cast<int>(plan.size.height);
  request.pxPerMm = plan.size.pxPerMm;
  request.theme = plan.theme;
  request.mono = plan.mono;
  request.lineweights = plan.lineweights;
  // The progress callback is handed over by move, while the completion needs the shared wrapper
  // made below.
  request.onProgress = std::move(progress);
  // Qt's callbacks must be copyable; the completion is called once.
  auto shared = std::make_shared<PictureDone>(std::move(done));
  // The completion gets either the picture, moved out so that its pixels are not copied, or the
  // viewer's error text wrapped as a failed export.
  m_viewer.renderImage(
      std::move(request), [shared](std::expected<viewer::RgbaImage, std::string> picture) {
        if (picture) {
          (*shared)(std::move(*picture));
        } else {
          (*shared)(exporting::exportFailure(exporting::ExportErrorCode::failed, picture.error()));
        }
      });
}

exporting::ExportResultOf<exporting::Bytes> ViewerAdapter::encodeImage(
    const exporting::RgbaImage& image, std::string_view format, int quality) {
  auto bytes = viewer::encodeImage(viewer::asQImage(image), format, quality);
  // The encoder reports plain text; it is wrapped with the code "failed", the same form
  // renderImage uses, so the controller handles both alike.
  if (!bytes) return exporting::exportFailure(exporting::ExportErrorCode::failed, bytes.error());
  return std::move(*bytes);
}

void ViewerAdapter::setViewChangeHandler(std::function<void()> handler) {
  m_viewer.setOnViewChange(std::move(handler));
}

std::optional<app::WorldPoint> ViewerAdapter::screenToWorld(double x, double y) const {
  const std::optional<viewer::Point> p = m_viewer.screenToWorld(viewer::Point{x, y});
  // No point is passed on as no point, so the controller's handlers can give up instead of working
  // with a made-up coordinate.
  if (!p) return std::nullopt;
  return app::WorldPoint{p->x, p->y};
}

void PointerAdapter::setZoomWindowMode(bool on) {
  m_input.setZoomWindowMode(on);
}

void PointerAdapter::setPickWindowMode(bool on) {
  m_input.setPickWindowMode(on);
}

}  // namespace tavrin::window
