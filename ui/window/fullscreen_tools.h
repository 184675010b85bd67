#pragma once

#include <QWidget>

#include "ui/app/app_state.h"
#include "ui/chrome/commands.h"

// The tools that float at the top right of the drawing in full screen: zoom to extents
// (with a drawing) and leave full screen. User-interface thread only.
namespace tavrin::window {

class ChromeButton;

class FullscreenTools final : public QWidget {
  Q_OBJECT

 public:
  explicit FullscreenTools(QWidget* parent);
  void render(const app::AppState& state, bool dark, bool coarsePointer);
  // 12 pixels from the top and the right edge of `area`.
  void place(const QRect& area);
  [[nodiscard]] ChromeButton* button(Command command) const;

 signals:
  void commandTriggered(tavrin::window::Command command);

 private:
  ChromeButton* m_extents;
  ChromeButton* m_exit;
};

}  // namespace tavrin::window
