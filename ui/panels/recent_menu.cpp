/*
 * Fills a menu with the recent drawings and two fixed entries, inside a scroll area so that a long
 * list fits the window. The constructor builds the fixed parts and leaves an empty inner layout,
 * m_list, which render refills from the state. On opening, render has to run before place, which
 * measures the finished entries, and before openMenu, after which an unchanged list is no longer
 * rebuilt. Choices leave as signals, after closeRequested.
 */
#include "ui/panels/recent_menu.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

constexpr std::size_t kLocationMaximum = 44;

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

std::string recentEntryDetail(const app::RecentEntry& entry, std::int64_t now) {
  const app::RelativeTime when = app::relativeTime(entry.openedAt, now);
  // The kind of relative time picks the message, and its value fills the placeholder in it.
  return app::locationText(entry, kLocationMaximum) + " · " +
         i18n::messageText("recent." + when.kind, {{"value", when.value}});
}

RecentMenu::RecentMenu(QWidget* window) : MenuPanel(window) {
  const QString title = qs(i18n::messageText("recent.title"));
  setAccessibleName(title);
  m_content = new QWidget;
  m_content->setObjectName("menuContent");
  auto* column = new QVBoxLayout(m_content);
  column->setContentsMargins(0, 8, 0, 6);
  column->setSpacing(0);
  auto* heading = new QLabel(title.toUpper(), m_content);
  heading->setObjectName("menuHeading");
  heading->setContentsMargins(14, 2, 14, 6);
  column->addWidget(heading);
  // A layout of its own for the drawings lets render replace them without touching the heading
  // above or the fixed entries below.
  m_list = new QVBoxLayout;
  m_list->setSpacing(0);
  column->addLayout(m_list);
  m_empty = new QLabel(qs(i18n::messageText("recent.empty")), m_content);
  m_empty->setObjectName("menuEmpty");
  m_empty->setWordWrap(true);
  m_empty->setContentsMargins(14, 6, 14, 10);
  column->addWidget(m_empty);
  auto* line = new QFrame(m_content);
  line->setObjectName("menuSeparator");
  line->setFixedHeight(1);
  column->addSpacing(4);
  column->addWidget(line);
  column->addSpacing(4);
  m_openOther =
      new MenuEntry(Icon::openFolder, qs(i18n::messageText("recent.openOther")), m_content);
  m_openOther->setObjectName("recentOpenOther");
  m_clear = new MenuEntry(Icon::bin, qs(i18n::messageText("recent.clear")), m_content);
  m_clear->setObjectName("recentClear");
  column->addWidget(m_openOther);
  column->addWidget(m_clear);
  watchEntry(m_openOther);
  watchEntry(m_clear);
  QObject::connect(m_openOther, &MenuEntry::clicked, this, [this] {
    emit closeRequested();
    emit openOtherChosen();
  });
  QObject::connect(m_clear, &MenuEntry::clicked, this, [this] {
    emit closeRequested();
    emit clearChosen();
  });

  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content is held to the visible width, so long entries are elided; sideways scrolling is
  // switched off above.
  m_scroll->setWidgetResizable(true);
  m_scroll->setWidget(m_content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  outer->addWidget(m_scroll);
}

void RecentMenu::render(const app::AppState& state, std::int64_t now, bool darkScheme) {
  setDark(darkScheme);
  // The current key comes first, so opening another drawing also rebuilds the list and moves the
  // highlight.
  std::string signature = state.currentRecentKey.value_or("") + "\n";
  for (const app::RecentEntry& e : state.recent) {
    signature += e.key + "\t" + e.name + "\t" + std::to_string(e.openedAt) + "\n";
  }
  // The relative times move on; refresh them whenever the menu opens.
  if (signature == m_shownSignature && isOpen()) return;
  m_shownSignature = signature;
  for (MenuEntry* e : m_drawings) {
    m_list->removeWidget(e);
    // deleteLater waits for the event loop, as an entry may still be in the middle of its own
    // click. Until then hiding keeps it out of enabledEntries.
    e->hide();
    e->deleteLater();
  }
  m_drawings.clear();
  for (std::size_t i = 0; i < state.recent.size(); ++i) {
    const app::RecentEntry& entry = state.recent[i];
    auto* e = new MenuEntry(Icon::document, qs(entry.name), m_content);
    e->setObjectName(QStringLiteral("recent.%1").arg(i));
    e->setSubtitle(qs(recentEntryDetail(entry, now)));
    e->setToolTip(qs(entry.path));
    // With no current key the comparison is false for every entry, and none is highlighted.
    e->setHighlighted(state.currentRecentKey == entry.key);
    m_list->addWidget(e);
    watchEntry(e);
    m_drawings.push_back(e);
    // The position in state.recent at the time of building; a reordered list changes the
    // signature, and so the entries and their numbers.
    const int index = static_cast<int>(i);
    QObject::connect(e, &MenuEntry::clicked, this, [this, index] {
      emit closeRequested();
      emit recentChosen(index);
    });
  }
  m_empty->setVisible(state.recent.empty());
  // Hiding the entry also takes it out of the arrow keys' round.
  m_clear->setVisible(!state.recent.empty());
}

void RecentMenu::place(double left, int top, QSize window) {
  const int width = std::min(kWidth, window.width() - 16);
  // 388 is the width of 380 and a gap of 8: in a window 1000 wide, left = 700 becomes 612. In one
  // 360 wide the limit would be -28; the inner max lifts it to 4, as clamp needs its upper bound
  // not below the lower.
  const int x =
      static_cast<int>(std::lround(std::clamp(left, 4.0, std::max(4.0, window.width() - 388.0))));
  // A window 700 high allows 490; from 800 upwards the cap of 560 holds. A longer list scrolls.
  const int maxHeight = std::min(560, static_cast<int>(window.height() * 0.7));
  m_content->adjustSize();
  // The panel's border and margin, so that a list that fits shows no scroll bar.
  const int height = std::min(maxHeight, m_content->sizeHint().height() + 6);
  setGeometry(x, top, width, height);
}

}  // namespace tavrin::window
