#pragma once

#include <QWidget>
#include <map>
#include <vector>

#include "ui/app/app_state.h"
#include "ui/chrome/commands.h"

class QHBoxLayout;
class QFrame;

// The toolbar at the top of the window, in its wide form (every command) and its narrow
// form (up to zoom to extents, then the zoom-window button while that mode is on, then
// the more button). Shows the controller's state and emits commands; the only state of
// its own is whether the more menu is open. User-interface thread only.
namespace tavrin::window {

class ChromeButton;
class SideScroller;

class Toolbar final : public QWidget {
  Q_OBJECT

 public:
  // At most this wide, the window gets the narrow toolbar.
  static constexpr int kNarrowWidth = 720;
  // At most this wide, the open button loses its label.
  static constexpr int kLabelWidth = 640;

  explicit Toolbar(QWidget* parent);

  // Shows `state` for a window `windowWidth` pixels wide.
  void render(const app::AppState& state, int windowWidth, bool dark, bool coarsePointer);

  [[nodiscard]] bool narrow() const { return m_narrow; }
  [[nodiscard]] bool moreMenuOpen() const { return m_moreOpen; }
  void setMoreMenuOpen(bool open);
  // The button of `command` (the more button for Command::more); never null.
  [[nodiscard]] ChromeButton* button(Command command) const;

 signals:
  void commandTriggered(tavrin::window::Command command);
  void moreMenuOpenChanged(bool open);

 private:
  ChromeButton* addButton(Command command);
  QFrame* addSeparator();

  QWidget* m_content;
  QHBoxLayout* m_row;
  SideScroller* m_scroller;
  std::map<Command, ChromeButton*> m_buttons;
  std::vector<QFrame*> m_separators;
  QWidget* m_spacerNarrow = nullptr;
  bool m_narrow = false;
  bool m_moreOpen = false;
};

}  // namespace tavrin::window
