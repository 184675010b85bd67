#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include "ui/chrome/icons.h"

class QVBoxLayout;

// What the more menu and the recent menu share: a panel over the window whose entries
// take the keyboard focus (the first enabled one on opening; arrow keys move it, wrapping
// at both ends), that asks to be closed on Escape (which goes no further), on Tab and on a
// pointer press anywhere outside it, except on a button that opens a menu. Whether it is
// open is decided by its owner, which hears closeRequested. User-interface thread only.
namespace tavrin::window {

class MenuEntry final : public QAbstractButton {
 public:
  MenuEntry(Icon icon, const QString& title, QWidget* parent);
  // A second line in small muted type.
  void setSubtitle(const QString& subtitle);
  void setHighlighted(bool highlighted);
  void setDark(bool dark);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon m_icon;
  QString m_subtitle;
  bool m_highlighted = false;
  bool m_dark = false;
};

class MenuPanel : public QFrame {
  Q_OBJECT

 public:
  explicit MenuPanel(QWidget* window);
  ~MenuPanel() override;

  // Shows the panel, focuses its first enabled entry and, once the press that opened it
  // is handled, starts watching for presses outside.
  void openMenu();
  void closeMenu();
  [[nodiscard]] bool isOpen() const { return m_open; }
  void setDark(bool dark);

 signals:
  void closeRequested();

 protected:
  // Entries are watched for the keys the menu handles itself.
  void watchEntry(MenuEntry* entry);
  [[nodiscard]] std::vector<MenuEntry*> enabledEntries() const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  [[nodiscard]] bool dark() const { return m_dark; }

 private:
  bool handleKey(QKeyEvent* event);
  void moveFocus(int step);

  // Guarded: entries may go before the panel (a rebuilt recent list) or with it.
  std::vector<QPointer<MenuEntry>> m_entries;
  bool m_open = false;
  bool m_watching = false;
  bool m_dark = false;
};

}  // namespace tavrin::window
