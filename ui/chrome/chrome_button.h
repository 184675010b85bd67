#pragma once

#include <QAbstractButton>
#include <QString>

#include "ui/chrome/icons.h"

// The chrome's icon button: an outline icon, optionally a label beside it, a rounded
// hover and an active look (soft accent behind an accent icon); drawn at 40 % opacity
// when disabled. Its tooltip is also its accessible name. User-interface thread only.
namespace tavrin::window {

class ChromeButton final : public QAbstractButton {
 public:
  ChromeButton(Icon icon, QWidget* parent);

  // The chrome's scheme and pointer size.
  void setChrome(bool dark, int buttonSize, int iconSize);
  void setLabel(const QString& label);
  void setLabelVisible(bool visible);
  void setActive(bool active);
  [[nodiscard]] bool active() const { return m_active; }
  void setTip(const QString& tooltip);
  // Marks a button that opens a menu, so that a press on it does not count as a press
  // outside that menu (the button toggles it instead).
  void setOpensMenu(bool opensMenu);
  // A floating button paints its own surface behind the icon.
  void setFloating(bool floating);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Icon m_icon;
  QString m_label;
  bool m_labelVisible = true;
  bool m_active = false;
  bool m_dark = false;
  bool m_hover = false;
  bool m_floating = false;
  int m_size = 38;
  int m_iconSize = 20;
};

// The property a menu's outside-press watch looks for.
inline constexpr const char* kOpensMenuProperty = "tavrinOpensMenu";

}  // namespace tavrin::window
