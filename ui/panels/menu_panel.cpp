/*
 * Paints the entries of a floating menu and runs its focus, its keys and its reaction to presses
 * outside it. A subclass creates MenuEntry buttons and hands them to watchEntry, which puts the
 * panel's event filter on them. openMenu focuses the topmost usable entry and, one turn of the
 * event loop later, puts the same filter on the whole application. Both filters and keyPressEvent
 * lead to handleKey. A key or an outside press does not hide the panel: it emits closeRequested,
 * and the owner calls closeMenu, which ends the watching and hands the focus back.
 */
#include "ui/panels/menu_panel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "ui/chrome/chrome.h"
#include "ui/chrome/chrome_button.h"

namespace tavrin::window {

namespace {

constexpr int kIconSize = 18;

// Climbs the parent chain, so a press on a child of a marked button counts as a press on the
// button.
bool opensMenu(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (w->property(kOpensMenuProperty).toBool()) return true;
  }
  return false;
}

}  // namespace

// --- entry -----------------------------------------------------------------------------

MenuEntry::MenuEntry(Icon icon, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon) {
  setText(title);
  setAccessibleName(title);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  setFont(chromeFont(chromeSizes(false).fontPx));
}

void MenuEntry::setSubtitle(const QString& subtitle) {
  m_subtitle = subtitle;
  setAccessibleDescription(subtitle);
  // The height hint goes from 36 to 48 with a subtitle, so the layout has to ask again.
  updateGeometry();
}

void MenuEntry::setHighlighted(bool highlighted) {
  m_highlighted = highlighted;
  update();
}

void MenuEntry::setDark(bool dark) {
  m_dark = dark;
  update();
}

// The subtitle adds height but no width: a long one is elided when painted. A title 100 pixels
// wide gives 12 + 18 + 10 + 100 + 40 = 180.
QSize MenuEntry::sizeHint() const {
  const int height = m_subtitle.isEmpty() ? 36 : 48;
  return {12 + kIconSize + 10 + fontMetrics().horizontalAdvance(text()) + 40, height};
}

void MenuEntry::paintEvent(QPaintEvent*) {
  const ChromeColors& c = chromeColors(m_dark);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
  // Keyboard focus and the pointer share one highlight, so two entries can be lit at once.
  if (hasFocus() || (isEnabled() && underMouse())) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.surface2);
    p.drawRoundedRect(box, 6, 6);
  }
  const int iconTop = m_subtitle.isEmpty() ? (height() - kIconSize) / 2 : 8;
  p.drawPixmap(12, iconTop, iconPixmap(m_icon, c.text, kIconSize, devicePixelRatioF()));
  const int textLeft = 12 + kIconSize + 10;
  // A checkable entry keeps 28 pixels free whether checked or not, so its title does not shift
  // when the 16-pixel mark appears 26 pixels from the right edge.
  const int checkSpace = isCheckable() ? 28 : 8;
  const int textWidth = width() - textLeft - checkSpace;
  QFont titleFont = font();
  p.setFont(titleFont);
  p.setPen(m_highlighted ? c.accent : c.text);
  const QString title = fontMetrics().elidedText(text(), Qt::ElideRight, textWidth);
  if (m_subtitle.isEmpty()) {
    p.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
  } else {
    p.drawText(QRect(textLeft, 5, textWidth, 22), Qt::AlignVCenter | Qt::AlignLeft, title);
    QFont small = chromeFont(chromeSizes(false).smallFontPx);
    p.setFont(small);
    p.setPen(c.mutedText);
    // Cutting in the middle keeps both ends readable, such as the opening time that ends a recent
    // drawing's subtitle.
    const QString sub = QFontMetrics(small).elidedText(m_subtitle, Qt::ElideMiddle, textWidth);
    p.drawText(QRect(textLeft, 25, textWidth, 18), Qt::AlignVCenter | Qt::AlignLeft, sub);
  }
  if (isCheckable() && isChecked()) {
    p.drawPixmap(width() - 26, (height() - 16) / 2,
                 iconPixmap(Icon::check, c.accent, 16, devicePixelRatioF()));
  }
}

// --- panel -----------------------------------------------------------------------------

MenuPanel::MenuPanel(QWidget* window) : QFrame(window) {
  setObjectName("menuPanel");
  setAttribute(Qt::WA_StyledBackground);
  hide();
}

MenuPanel::~MenuPanel() {
  if (m_watching) qApp->removeEventFilter(this);
}

void MenuPanel::setDark(bool dark) {
  m_dark = dark;
  for (MenuEntry* e : m_entries) {
    if (e) e->setDark(dark);
  }
}

// The filter on the entry itself makes the menu's keys work even before the application is
// watched. Entries deleted since the last call are dropped here, so a list that is rebuilt often
// does not grow without end.
void MenuPanel::watchEntry(MenuEntry* entry) {
  entry->installEventFilter(this);
  entry->setDark(m_dark);
  std::erase_if(m_entries, [](const QPointer<MenuEntry>& e) { return e.isNull(); });
  m_entries.emplace_back(entry);
}

std::vector<MenuEntry*> MenuPanel::enabledEntries() const {
  std::vector<MenuEntry*> list;
  for (MenuEntry* e : m_entries) {
    // isHidden asks about the entry's own flag, so entries also count while the panel around them
    // is not shown.
    if (e && e->isEnabled() && !e->isHidden()) list.push_back(e);
  }
  // In the order they stand on screen.
  std::stable_sort(list.begin(), list.end(), [this](MenuEntry* a, MenuEntry* b) {
    // Registration order can differ from screen order: the recent menu registers its two bottom
    // entries before the drawings above them.
    return a->mapTo(this, QPoint()).y() < b->mapTo(this, QPoint()).y();
  });
  return list;
}

void MenuPanel::openMenu() {
  const bool wasOpen = m_open;
  m_open = true;
  show();
  raise();
  // Opening an open menu only raises it; the focus stays on the entry the user had reached.
  if (wasOpen) return;
  const std::vector<MenuEntry*> entries = enabledEntries();
  if (!entries.empty()) {
    entries.front()->setFocus(Qt::PopupFocusReason);
  } else {
    setFocus(Qt::PopupFocusReason);
  }
  // The press that opened the menu is still being handled; watching starts after it.
  QTimer::singleShot(0, this, [self = QPointer<MenuPanel>(this)] {
    // By the time this runs the menu may have been closed again, or closed and reopened with a
    // second timer pending; the filter goes in once, and only for an open menu.
    if (!self || !self->m_open || self->m_watching) return;
    self->m_watching = true;
    qApp->installEventFilter(self);
  });
}

void MenuPanel::closeMenu() {
  if (!m_open) return;
  m_open = false;
  if (m_watching) {
    m_watching = false;
    qApp->removeEventFilter(this);
  }
  // Read before hide(), which itself takes the focus away from a hidden entry.
  const bool hadFocus = isAncestorOf(QApplication::focusWidget());
  hide();
  if (hadFocus && parentWidget()) parentWidget()->setFocus(Qt::PopupFocusReason);
}

void MenuPanel::moveFocus(int step) {
  const std::vector<MenuEntry*> entries = enabledEntries();
  if (entries.empty()) return;
  const auto current = std::find(entries.begin(), entries.end(), QApplication::focusWidget());
  const auto n = static_cast<std::ptrdiff_t>(entries.size());
  // With no entry focused, Down starts from -1 and lands on 0, and Up starts from 0 and lands on
  // the last.
  std::ptrdiff_t index = current == entries.end() ? (step > 0 ? -1 : 0) : current - entries.begin();
  // C++ keeps the sign in a remainder, hence the added n: with 5 entries, Up from 0 gives -1 % 5 =
  // -1, then 4; Down from 4 gives 0.
  index = ((index + step) % n + n) % n;
  entries[static_cast<std::size_t>(index)]->setFocus(Qt::TabFocusReason);
}

bool MenuPanel::handleKey(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Down: moveFocus(1); return true;
    case Qt::Key_Up: moveFocus(-1); return true;
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: emit closeRequested(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter acts only on a focused entry inside this panel; otherwise the key is left to whoever
      // else wants it.
      if (auto* entry = dynamic_cast<MenuEntry*>(QApplication::focusWidget());
          entry && isAncestorOf(entry)) {
        entry->click();
        return true;
      }
      return false;
    default: return false;
  }
}

void MenuPanel::keyPressEvent(QKeyEvent* event) {
  if (!handleKey(event)) QFrame::keyPressEvent(event);
}

bool MenuPanel::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // While the application is watched, keys meant for other widgets pass through here too; only
  // those sent to something inside the panel are the menu's.
  if (type == QEvent::KeyPress && watched->isWidgetType() &&
      isAncestorOf(static_cast<QWidget*>(watched))) {
    return handleKey(static_cast<QKeyEvent*>(event));
  }
  // The press is observed and not consumed, so the widget under the pointer still gets it. Objects
  // that are not widgets also receive such events and are passed over.
  if (m_watching && (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin ||
                     type == QEvent::TabletPress)) {
    auto* target = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
    if (target && target != this && !isAncestorOf(target) && !opensMenu(target)) {
      emit closeRequested();
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace tavrin::window
