#pragma once

#include <QPolygonF>
#include <QWidget>
#include <array>
#include <vector>

#include "ui/app/app_state.h"

namespace tavrin::viewer {
class Viewer;
}

// Marks the search hits of the shown layout over the drawing: a translucent amber shape per
// hit, the active one orange and on top. Follows every view change (the controller's view
// tick) and lets the pointer through. User-interface thread only.
namespace tavrin::window {

class SearchHighlight final : public QWidget {
 public:
  // At most this many hits besides the active one are marked.
  static constexpr std::size_t kMaxMarks = 2000;

  SearchHighlight(QWidget* parent, const viewer::Viewer& viewer);

  // Shown while the search is open, a drawing is open and the shown layout has hits.
  void render(const app::AppState& state);

  struct Mark {
    bool active = false;
    // A circle (tiny on screen) or the projected quad.
    bool circle = false;
    QPointF centre;
    double radius = 0;
    QPolygonF polygon;
  };
  // What the next paint draws, in widget coordinates, the active mark last.
  [[nodiscard]] std::vector<Mark> marks() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Target {
    std::array<double, 8> quad;
    bool active;
  };
  const viewer::Viewer& m_viewer;
  // The hits to mark, in drawing order (the active one last).
  std::vector<Target> m_targets;
};

}  // namespace tavrin::window
