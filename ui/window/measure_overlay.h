#pragma once

#include <QPolygonF>
#include <QWidget>
#include <optional>

#include "ui/app/app_state.h"

namespace tavrin::viewer {
class Viewer;
}

// The measure tool over the drawing: the clicked points joined (an area closed back to
// its first point), and at the last point the marker of the snap it took — a square for
// an end point, a triangle for a middle, a circle for a centre, an hourglass for the
// nearest point of a curve — with the snap's name. Follows every view change and lets the
// pointer through. User-interface thread only.
namespace tavrin::window {

class MeasureOverlay final : public QWidget {
 public:
  MeasureOverlay(QWidget* parent, const viewer::Viewer& viewer);

  // Shown while the tool is on.
  void render(const app::AppState& state);
  // The clicked points in widget coordinates, as the next paint joins them.
  [[nodiscard]] QPolygonF points() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const viewer::Viewer& m_viewer;
  std::optional<app::MeasureSession> m_session;
  std::optional<scene::SnapKind> m_snap;
};

}  // namespace tavrin::window
