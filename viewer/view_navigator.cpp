/*
 * Keeps one pan and zoom state per layout and turns each navigation command into a new state for
 * the current one. Fit, zoom, pan and window commands let the free functions of view_math compute
 * the result, then store it through setView(), which clamps the scale and calls onFrame before
 * onViewChange. Local coordinates are world coordinates less the layout's origin, so conversions
 * to and from world need a current layout.
 */
#include "viewer/view_navigator.h"

#include <algorithm>
#include <cmath>

namespace tavrin::viewer {

void ViewNavigator::requestFrame() const {
  if (onFrame) onFrame();
}

void ViewNavigator::viewChanged() const {
  if (onViewChange) onViewChange();
}

void ViewNavigator::setScene(const scene::Scene* scene, int layoutIndex) {
  m_scene = scene;
  // Views are keyed by layout index alone, so entries kept from the previous scene would be
  // applied to unrelated layouts.
  m_views.clear();
  const int count = scene ? static_cast<int>(scene->layouts.size()) : 0;
  // With 3 layouts, index 7 becomes 2. With none, the inner min gives -1 and the max lifts it to
  // 0; currentSceneLayout() relies on this, as it checks only the upper bound.
  m_layoutIndex = std::max(0, std::min(layoutIndex, count - 1));
  zoomExtents();
}

void ViewNavigator::clearScene() {
  m_scene = nullptr;
  m_views.clear();
  m_layoutIndex = 0;
  requestFrame();
}

void ViewNavigator::setLayout(int index) {
  if (!m_scene || index == m_layoutIndex || index < 0 ||
      index >= static_cast<int>(m_scene->layouts.size())) {
    return;
  }
  // Must come before the index changes, because view() reads m_layoutIndex. The stored entry also
  // marks the layout as visited, so returning to it skips zoomExtents().
  m_views[m_layoutIndex] = view();
  m_layoutIndex = index;
  if (m_views.contains(index)) {
    requestFrame();
  } else {
    zoomExtents();
  }
  viewChanged();
}

const scene::SceneLayout* ViewNavigator::currentSceneLayout() const {
  if (!m_scene || m_layoutIndex >= static_cast<int>(m_scene->layouts.size())) return nullptr;
  return &m_scene->layouts[static_cast<std::size_t>(m_layoutIndex)];
}

ViewState ViewNavigator::view() const {
  // Looked up with find() so that reading inserts nothing; an entry made here would look like a
  // visited layout to setLayout().
  const auto it = m_views.find(m_layoutIndex);
  return it == m_views.end() ? ViewState{} : it->second;
}

void ViewNavigator::setView(const ViewState& view) {
  m_views[m_layoutIndex] = {view.cx, view.cy, clampScale(view.scale)};
  requestFrame();
  viewChanged();
}

void ViewNavigator::resize(double width, double height) {
  // A size of 800.7 by 0 becomes 800 by 1, so dividing by either side stays defined.
  const ViewSize next{std::max(1, static_cast<int>(std::floor(width))),
                      std::max(1, static_cast<int>(std::floor(height)))};
  if (next == m_size) return;
  m_size = next;
  requestFrame();
  viewChanged();
}

std::optional<scene::Bounds> ViewNavigator::localBounds(std::optional<int> index) const {
  const int i = index.value_or(m_layoutIndex);
  if (!m_scene || i < 0 || i >= static_cast<int>(m_scene->layouts.size())) return std::nullopt;
  return viewer::localBounds(m_scene->layouts[static_cast<std::size_t>(i)]);
}

void ViewNavigator::zoomExtents() {
  const auto box = localBounds();
  if (box) {
    fitBounds(*box, 0.05);
  } else {
    setView({});
  }
}

void ViewNavigator::fitBounds(const scene::Bounds& box, double margin) {
  setView(viewer::fitBounds(box, margin, m_size));
}

void ViewNavigator::zoomAt(double factor, std::optional<Point> screen) {
  setView(viewer::zoomAt(view(), m_size, factor,
                         screen.value_or(Point{m_size.width / 2.0, m_size.height / 2.0})));
}

void ViewNavigator::panBy(double dx, double dy) {
  setView(viewer::panBy(view(), dx, dy));
}

void ViewNavigator::zoomWindow(Point a, Point b) {
  setView(viewer::zoomWindow(view(), m_size, a, b));
}

void ViewNavigator::zoomToWorld(const scene::Bounds& world, double maxPx) {
  const scene::SceneLayout* layout = currentSceneLayout();
  if (!layout) return;
  // With an origin of (1000, 2000), a world minX of 1010 becomes a local minX of 10; the box keeps
  // its size.
  const scene::Bounds local{world.minX - layout->originX, world.minY - layout->originY,
                            world.maxX - layout->originX, world.maxY - layout->originY};
  setView(zoomToBox(local, maxPx, m_size));
}

scene::Bounds ViewNavigator::visibleBounds() const {
  return viewer::visibleBounds(view(), m_size);
}

Point ViewNavigator::screenToLocal(Point screen) const {
  return viewer::screenToLocal(view(), m_size, screen);
}

Point ViewNavigator::localToScreen(Point local) const {
  return viewer::localToScreen(view(), m_size, local);
}

std::optional<Point> ViewNavigator::screenToWorld(Point screen) const {
  const scene::SceneLayout* layout = currentSceneLayout();
  if (!layout) return std::nullopt;
  const Point l = screenToLocal(screen);
  return Point{l.x + layout->originX, l.y + layout->originY};
}

std::optional<Point> ViewNavigator::worldToScreen(Point world) const {
  const scene::SceneLayout* layout = currentSceneLayout();
  if (!layout) return std::nullopt;
  return localToScreen({world.x - layout->originX, world.y - layout->originY});
}

}  // namespace tavrin::viewer
