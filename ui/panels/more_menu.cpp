/*
 * Builds a menu from a fixed table of commands and keeps its entries in step with the application
 * state. The constructor makes one entry per table row, registers it with the base panel for keys
 * and focus, and files it under its command. render then sets what is enabled and checked, and
 * place sizes the menu and puts it at the window's right edge. A chosen entry runs nothing itself:
 * it emits closeRequested and then commandTriggered.
 */
#include "ui/panels/more_menu.h"

#include <QFrame>
#include <QVBoxLayout>

#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

struct Item {
  Command command;
  bool separatorBefore = false;
  // The whole tooltip, not the part before its parenthesis.
  bool fullText = false;
};
// The order here is the order on screen. A command may stand here once only, since entries are
// looked up by command.
constexpr Item kItems[] = {
    {Command::zoomIn},
    {Command::zoomOut},
    {Command::zoomWindow},
    {Command::viewBack},
    {Command::viewForward},
    {Command::fullscreen, true},
    {Command::exportDrawing},
    {Command::print},
    {Command::lineweights, true, true},
    {Command::background, false, true},
    {Command::about, true, true},
};

}  // namespace

MoreMenu::MoreMenu(QWidget* window) : MenuPanel(window) {
  setAccessibleName(QString::fromStdString(i18n::messageText("toolbar.more")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 6);
  column->setSpacing(0);
  for (const Item& item : kItems) {
    if (item.separatorBefore) {
      auto* line = new QFrame(this);
      line->setObjectName("menuSeparator");
      line->setFixedHeight(1);
      column->addSpacing(4);
      column->addWidget(line);
      column->addSpacing(4);
    }
    const std::string tooltip = i18n::messageText(commandTooltipKey(item.command));
    const std::string title = item.fullText ? tooltip : menuEntryText(tooltip);
    auto* e = new MenuEntry(commandIcon(item.command), QString::fromStdString(title), this);
    e->setObjectName(QStringLiteral("more.%1").arg(static_cast<int>(item.command)));
    // A click flips the check mark by itself; the next render sets it again from the state, which
    // has the last word.
    e->setCheckable(item.command == Command::lineweights);
    column->addWidget(e);
    watchEntry(e);
    // This map belongs to this class and is separate from the base panel's private list of the
    // same name, which watchEntry fills.
    m_entries.emplace(item.command, e);
    const Command command = item.command;
    QObject::connect(e, &MenuEntry::clicked, this, [this, command] {
      // Closing comes first, so an owner that closes at once has the menu gone and the focus
      // returned before the command starts.
      emit closeRequested();
      emit commandTriggered(command);
    });
  }
}

void MoreMenu::render(const app::AppState& state, bool darkScheme) {
  setDark(darkScheme);
  for (auto& [command, e] : m_entries) {
    // A disabled entry stays visible but dimmed, and the arrow keys pass over it.
    e->setEnabled(commandEnabled(command, state));
    if (e->isCheckable()) e->setChecked(commandActive(command, state));
  }
}

void MoreMenu::place(int top, int windowWidth) {
  // At least 240 wide, with 8 pixels left at the window's right edge: in a window 600 wide a menu
  // of 240 starts at x = 352 and ends at 592.
  const QSize size = sizeHint().expandedTo(QSize(240, 0));
  setGeometry(windowWidth - size.width() - 8, top + 4, size.width(), size.height());
}

}  // namespace tavrin::window
