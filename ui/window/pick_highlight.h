#pragma once

#include <QPolygonF>
#include <QWidget>
#include <vector>

#include "ui/app/app_state.h"

namespace tavrin::viewer {
class Viewer;
}

// Marks the entity a click picked over the drawing: its outline traced in the accent
// colour. Follows every view change (the controller's view tick) and lets the pointer
// through. User-interface thread only.
namespace tavrin::window {

class PickHighlight final : public QWidget {
 public:
  PickHighlight(QWidget* parent, const viewer::Viewer& viewer);

  // Shown while an entity is picked.
  void render(const app::AppState& state);
  // What the next paint draws, in widget coordinates.
  [[nodiscard]] std::vector<QPolygonF> lines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const viewer::Viewer& m_viewer;
  std::vector<std::vector<scene::Vec2>> m_outline;
};

}  // namespace tavrin::window
