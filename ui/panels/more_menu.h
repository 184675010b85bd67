#pragma once

#include <map>

#include "ui/app/app_state.h"
#include "ui/chrome/commands.h"
#include "ui/panels/menu_panel.h"

// The narrow toolbar's more menu: the commands that do not fit, under the toolbar at the
// right edge. Choosing an entry asks for the menu to close and then for the command.
namespace tavrin::window {

class MoreMenu final : public MenuPanel {
  Q_OBJECT

 public:
  explicit MoreMenu(QWidget* window);
  void render(const app::AppState& state, bool dark);
  // Right under the toolbar's lower edge `top`, at the right edge of a window `width` wide.
  void place(int top, int windowWidth);
  [[nodiscard]] MenuEntry* entry(Command command) const { return m_entries.at(command); }

 signals:
  void commandTriggered(tavrin::window::Command command);

 private:
  std::map<Command, MenuEntry*> m_entries;
};

}  // namespace tavrin::window
