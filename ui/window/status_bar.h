#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "ui/app/app_state.h"

class QLabel;

// The status bar: the cursor's drawing coordinates, the file name, the entity count and
// the shown layout's name. User-interface thread only.
namespace tavrin::window {

// "status.units." followed by the code; empty for codes without a unit text.
[[nodiscard]] std::string unitText(std::int32_t insUnits);
// "X: 1234,500   Y: -0,250 mm": three decimals, a decimal comma, no grouping; without a
// cursor a single no-break space, so that the bar keeps its height.
[[nodiscard]] std::string coordinatesText(const std::optional<app::WorldPoint>& cursor,
                                          std::int32_t insUnits);

// The name of a snap, for the measure result and the marker's tooltip.
[[nodiscard]] std::string snapText(scene::SnapKind kind);

class StatusBar final : public QWidget {
 public:
  // At most this wide, or with a coarse pointer, the coordinates are left out.
  static constexpr int kCoordinatesWidth = 640;

  explicit StatusBar(QWidget* parent);
  void render(const app::AppState& state, int windowWidth, bool coarsePointer);

  [[nodiscard]] QString coordinates() const;
  [[nodiscard]] QString fileName() const;
  [[nodiscard]] QString entities() const;
  [[nodiscard]] QString layoutName() const;
  // The measure tool's result while it is on, else empty.
  [[nodiscard]] QString measureResult() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elideFileName();

  QLabel* m_coordinates;
  QLabel* m_file;
  QLabel* m_entities;
  QLabel* m_layout;
  QLabel* m_measure;
  QString m_fullFileName;
};

}  // namespace tavrin::window
