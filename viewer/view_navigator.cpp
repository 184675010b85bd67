/*
 * Keeps one view and one back/forward history per layout index and turns navigation requests into
 * new views with the free functions of view_math. New views pass through apply(), which clamps the
 * scale, records history, stores the view and then notifies. viewBack() and viewForward() bypass
 * it, because they only move views between the two stacks. The scene pointer is not owned, so it
 * must stay valid until setScene() or clearScene() replaces it.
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
  m_views.clear();
  m_history.clear();
  m_inGesture = false;
  const int count = scene ? static_cast<int>(scene->layouts.size()) : 0;
  // Caps first, then raises to 0: with 3 layouts index 5 becomes 2, and with none min(index, -1)
  // ends at 0. Index 0 may thus name no layout, which currentSceneLayout() checks for.
  m_layoutIndex = std::max(0, std::min(layoutIndex, count - 1));
  // With m_views just emptied, this first view is stored without a history step.
  zoomExtents();
}

void ViewNavigator::clearScene() {
  m_scene = nullptr;
  m_views.clear();
  m_history.clear();
  m_inGesture = false;
  m_layoutIndex = 0;
  requestFrame();
}

void ViewNavigator::setLayout(int index) {
  if (!m_scene || index == m_layoutIndex || index < 0 ||
      index >= static_cast<int>(m_scene->layouts.size())) {
    return;
  }
  // Stored even if the layout has no entry yet, so that coming back restores it instead of zooming
  // to extents.
  m_views[m_layoutIndex] = view();
  m_layoutIndex = index;
  // Ends the run, so the first pan in the newly shown layout becomes a step of its own.
  m_inGesture = false;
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
  const auto it = m_views.find(m_layoutIndex);
  return it == m_views.end() ? ViewState{} : it->second;
}

void ViewNavigator::setView(const ViewState& view) {
  apply(view, Step::jump);
}

void ViewNavigator::apply(const ViewState& view, Step step) {
  const ViewState next{view.cx, view.cy, clampScale(view.scale)};
  // A layout's first view (its extents when it is first shown) is where history starts.
  const auto current = m_views.find(m_layoutIndex);
  // The view being left is pushed only when a step starts. From view A, a pan, another pan and a
  // wheel zoom push A once, so one viewBack() returns to A. Setting an identical view adds nothing
  // and keeps the forward steps.
  if (current != m_views.end() && current->second != next && (step == Step::jump || !m_inGesture)) {
    History& history = m_history[m_layoutIndex];
    history.back.push_back(current->second);
    if (history.back.size() > kHistorySteps) history.back.pop_front();
    history.forward.clear();
  }
  m_inGesture = step == Step::gesture;
  m_views[m_layoutIndex] = next;
  requestFrame();
  viewChanged();
}

bool ViewNavigator::viewBack() {
  const auto history = m_history.find(m_layoutIndex);
  if (history == m_history.end() || history->second.back.empty()) return false;
  // The current view is saved before it is overwritten. With back [A, B] and C shown, the result
  // is back [A], B shown and forward [C]. The two stacks together keep their total, so no trimming
  // is needed here.
  history->second.forward.push_back(view());
  m_views[m_layoutIndex] = history->second.back.back();
  history->second.back.pop_back();
  // A pan right after going back must record the restored view, so the run ends here.
  m_inGesture = false;
  requestFrame();
  viewChanged();
  return true;
}

bool ViewNavigator::viewForward() {
  const auto history = m_history.find(m_layoutIndex);
  if (history == m_history.end() || history->second.forward.empty()) return false;
  history->second.back.push_back(view());
  m_views[m_layoutIndex] = history->second.forward.back();
  history->second.forward.pop_back();
  m_inGesture = false;
  requestFrame();
  viewChanged();
  return true;
}

bool ViewNavigator::canViewBack() const {
  const auto history = m_history.find(m_layoutIndex);
  return history != m_history.end() && !history->second.back.empty();
}

bool ViewNavigator::canViewForward() const {
  const auto history = m_history.find(m_layoutIndex);
  return history != m_history.end() && !history->second.forward.empty();
}

void ViewNavigator::resize(double width, double height) {
  // Rounds down, then raises to 1: 799.6 by 0.4 becomes 799 by 1. Code that divides by the size
  // relies on it never being zero.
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
  // The qualifier selects the free function; the bare name would find this member.
  return viewer::localBounds(m_scene->layouts[static_cast<std::size_t>(i)]);
}

void ViewNavigator::zoomExtents() {
  const auto box = localBounds();
  if (box) {
    fitBounds(*box, 0.05);
  } else {
    // Without bounds to fit, the view falls back to the origin at scale 1.
    setView({});
  }
}

void ViewNavigator::fitBounds(const scene::Bounds& box, double margin) {
  setView(viewer::fitBounds(box, margin, m_size));
}

void ViewNavigator::zoomAt(double factor, std::optional<Point> screen) {
  apply(viewer::zoomAt(view(), m_size, factor,
                       screen.value_or(Point{m_size.width / 2.0, m_size.height / 2.0})),
        Step::gesture);
}

void ViewNavigator::panBy(double dx, double dy) {
  apply(viewer::panBy(view(), dx, dy), Step::gesture);
}

void ViewNavigator::zoomWindow(Point a, Point b) {
  setView(viewer::zoomWindow(view(), m_size, a, b));
}

void ViewNavigator::zoomToWorld(const scene::Bounds& world, double maxPx) {
  const scene::SceneLayout* layout = currentSceneLayout();
  if (!layout) return;
  // World coordinates become local by subtracting the layout's origin: with originX 5000, a minX
  // of 5010 becomes 10. screenToWorld() adds the same origin back.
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
