#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "scene/scene.h"
#include "viewer/view_math.h"

namespace tavrin::viewer {

// The navigation state of the drawing view: the current layout, one view per layout and the
// view's size. It does not own the Scene; the caller keeps it alive while it is set. Lives
// on the user-interface thread.
//
// `onFrame` is called whenever what is shown changes (the caller schedules a frame);
// `onViewChange` after every view change, layout switch and size change.
class ViewNavigator {
 public:
  std::function<void()> onFrame;
  std::function<void()> onViewChange;

  // Forgets all views, selects min(layoutIndex, layouts - 1) and zooms it to extents.
  void setScene(const scene::Scene* scene, int layoutIndex = 0);
  void clearScene();
  [[nodiscard]] const scene::Scene* scene() const { return m_scene; }
  [[nodiscard]] int currentLayout() const { return m_layoutIndex; }
  // The current layout of the scene, or null without a scene (or with one of no layouts).
  [[nodiscard]] const scene::SceneLayout* currentSceneLayout() const;

  // Ignored without a scene, for the current index, or for an index out of range.
  void setLayout(int index);

  [[nodiscard]] ViewState view() const;
  // Clamps the scale and stores the view for the current layout, as a step of its own in
  // the layout's view history.
  void setView(const ViewState& view);

  // The view history of the current layout ("zoom previous"): every jump (zoom to
  // extents, a zoom window, a fit, a found text, a set view) is a step, and so is each run
  // of wheel zooms and pans between them. Back returns to the view before the last step,
  // forward undoes a back; a new step after going back drops the forward steps. Each
  // layout keeps its own; a new scene forgets them all. Both return false, changing
  // nothing, when there is no step to go to.
  bool viewBack();
  bool viewForward();
  [[nodiscard]] bool canViewBack() const;
  [[nodiscard]] bool canViewForward() const;

  [[nodiscard]] ViewSize size() const { return m_size; }
  // Whole logical pixels, at least 1; the view keeps its centre and scale.
  void resize(double width, double height);

  [[nodiscard]] std::optional<scene::Bounds> localBounds(std::optional<int> index = {}) const;
  void zoomExtents();
  void fitBounds(const scene::Bounds& box, double margin = 0.05);
  void zoomAt(double factor, std::optional<Point> screen = {});
  void panBy(double dx, double dy);
  void zoomWindow(Point a, Point b);
  // A world box shown with a wide margin, no taller than `maxPx` when positive; ignored
  // without a scene.
  void zoomToWorld(const scene::Bounds& world, double maxPx = 0);
  [[nodiscard]] scene::Bounds visibleBounds() const;

  [[nodiscard]] Point screenToLocal(Point screen) const;
  [[nodiscard]] Point localToScreen(Point local) const;
  // None without a scene.
  [[nodiscard]] std::optional<Point> screenToWorld(Point screen) const;
  [[nodiscard]] std::optional<Point> worldToScreen(Point world) const;

 private:
  enum class Step : std::uint8_t { jump, gesture };
  struct History {
    std::deque<ViewState> back;
    std::deque<ViewState> forward;
  };
  // The most steps a layout remembers; the oldest go first.
  static constexpr std::size_t kHistorySteps = 100;

  void apply(const ViewState& view, Step step);
  void requestFrame() const;
  void viewChanged() const;

  const scene::Scene* m_scene = nullptr;
  int m_layoutIndex = 0;
  std::map<int, ViewState> m_views;
  std::map<int, History> m_history;
  // Whether the last change was a wheel zoom or a pan: a run of them is one step.
  bool m_inGesture = false;
  ViewSize m_size;
};

}  // namespace tavrin::viewer
