/*
 * Builds one row of command buttons from two fixed tables and then only restyles, enables, shows
 * or hides them as the application state and window width change. Buttons are kept in a map keyed
 * by command, which render() and button() share, so a command must go through addButton() in the
 * constructor before it is looked up. A click on an ordinary button leaves as commandTriggered.
 * The more button instead toggles the open flag kept here and reports it through
 * moreMenuOpenChanged.
 */
#include "ui/window/toolbar.h"

#include <QFrame>
#include <QHBoxLayout>

#include "ui/chrome/chrome.h"
#include "ui/chrome/chrome_button.h"
#include "ui/i18n/catalogue.h"
#include "ui/window/side_scroller.h"

namespace tavrin::window {

namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// The wide toolbar's commands in order; a separator stands before those marked.
struct Slot {
  Command command;
  bool separatorBefore = false;
};
// Table order is the order on screen. The last entry marked with a separator has a further role:
// render() hides the last separator made in the narrow form, so marking a later entry would change
// which line disappears.
constexpr Slot kLeftSlots[] = {
    {Command::open},          {Command::recent},       {Command::layers, true},
    {Command::search},        {Command::zoomIn, true}, {Command::zoomOut},
    {Command::zoomExtents},   {Command::zoomWindow},   {Command::measure},
    {Command::viewBack},      {Command::viewForward},  {Command::fullscreen, true},
    {Command::exportDrawing}, {Command::print},
};
constexpr Command kRightCommands[] = {Command::lineweights, Command::background, Command::about};

}  // namespace

Toolbar::Toolbar(QWidget* parent) : QWidget(parent) {
  setObjectName("toolbar");
  setAttribute(Qt::WA_StyledBackground);
  setAccessibleName(qs(i18n::messageText("app.name")));
  m_content = new QWidget;
  m_content->setObjectName("toolbarContent");
  m_row = new QHBoxLayout(m_content);
  m_row->setContentsMargins(8, 0, 8, 0);
  m_row->setSpacing(4);
  for (const Slot& slot : kLeftSlots) {
    if (slot.separatorBefore) addSeparator();
    addButton(slot.command);
  }
  // The stretch takes up the spare width, which pushes the buttons added after it to the right
  // end.
  m_row->addStretch(1);
  for (const Command command : kRightCommands) addButton(command);
  // The more button is in neither table, so it is made here; the hide() below and
  // setMoreMenuOpen() depend on its map entry.
  addButton(Command::more)->setOpensMenu(true);
  button(Command::recent)->setOpensMenu(true);
  button(Command::open)->setLabel(qs(i18n::messageText("toolbar.open")));

  m_scroller = new SideScroller(m_content, this);
  auto* outer = new QHBoxLayout(this);
  // Room for the border under the toolbar.
  outer->setContentsMargins(0, 0, 0, 1);
  outer->addWidget(m_scroller);
  button(Command::more)->hide();
}

ChromeButton* Toolbar::addButton(Command command) {
  auto* b = new ChromeButton(commandIcon(command), m_content);
  // The object name carries the command's numeric value, so reordering the enum renames the
  // buttons.
  b->setObjectName(QStringLiteral("toolbar.%1").arg(static_cast<int>(command)));
  b->setTip(qs(i18n::messageText(commandTooltipKey(command))));
  m_row->addWidget(b, 0, Qt::AlignVCenter);
  // emplace() keeps the first entry: a command listed twice would leave its second button in the
  // row, out of render()'s reach.
  m_buttons.emplace(command, b);
  if (command == Command::more) {
    QObject::connect(b, &ChromeButton::clicked, this, [this] { setMoreMenuOpen(!m_moreOpen); });
  } else {
    QObject::connect(b, &ChromeButton::clicked, this,
                     [this, command] { emit commandTriggered(command); });
  }
  return b;
}

QFrame* Toolbar::addSeparator() {
  auto* line = new QFrame(m_content);
  line->setObjectName("toolbarSeparator");
  line->setFixedSize(1, 24);
  m_row->addSpacing(4);
  m_row->addWidget(line, 0, Qt::AlignVCenter);
  m_row->addSpacing(4);
  m_separators.push_back(line);
  return line;
}

ChromeButton* Toolbar::button(Command command) const {
  return m_buttons.at(command);
}

// The flag changes before the signal goes out, so a slot that reads moreMenuOpen() sees the new
// value, and one that calls back with the same value returns at once.
void Toolbar::setMoreMenuOpen(bool open) {
  if (open == m_moreOpen) return;
  m_moreOpen = open;
  button(Command::more)->setActive(open);
  emit moreMenuOpenChanged(open);
}

void Toolbar::render(const app::AppState& state, int windowWidth, bool dark, bool coarsePointer) {
  const ChromeSizes sizes = chromeSizes(coarsePointer);
  setFixedHeight(sizes.toolbarHeight);
  const bool narrow = windowWidth <= kNarrowWidth;
  if (narrow != m_narrow) {
    m_narrow = narrow;
    // The menu belongs to one form of the toolbar.
    setMoreMenuOpen(false);
  }
  // Hidden buttons are updated too, so they are already right when the form changes.
  for (auto& [command, b] : m_buttons) {
    b->setChrome(dark, sizes.buttonSize, sizes.toolbarIcon);
    b->setEnabled(commandEnabled(command, state));
    // Whether the more menu is open is not in the application state, so that button takes its
    // active look from the toolbar's own flag.
    b->setActive(command == Command::more ? m_moreOpen : commandActive(command, state));
  }
  // The two limits are independent: at 700 pixels the toolbar is narrow but the open button keeps
  // its label, which goes at 640.
  button(Command::open)->setLabelVisible(windowWidth > kLabelWidth);

  const bool zoomWindowOn = state.zoomWindowActive;
  const auto show = [this](Command command, bool visible) { button(command)->setVisible(visible); };
  for (const Command c :
       {Command::zoomIn, Command::zoomOut, Command::viewBack, Command::viewForward,
        Command::fullscreen, Command::exportDrawing, Command::print, Command::lineweights,
        Command::background, Command::about}) {
    show(c, !narrow);
  }
  // In the narrow form the zoom-window button only shows the mode is on; a click ends it.
  show(Command::zoomWindow, !narrow || zoomWindowOn);
  // A running measurement keeps its button in the narrow form, so the mode stays visible there.
  show(Command::measure, !narrow || state.measure.has_value());
  show(Command::more, narrow);
  // The separator before full screen goes with the group it leads.
  m_separators.back()->setVisible(!narrow);
}

}  // namespace tavrin::window
