/*
 * Draws the chrome's button by hand and works out its size from the same numbers. The setters
 * store state and ask for a repaint, plus a new layout pass when the preferred size may change;
 * paintEvent then reads that state together with the base class's enabled, pressed and focus
 * flags. sizeHint and paintEvent share the font and the spacing around icon and label, so a change
 * to one has to be made in the other.
 */
#include "ui/chrome/chrome_button.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/chrome/chrome.h"

namespace tavrin::window {

ChromeButton::ChromeButton(Icon icon, QWidget* parent) : QAbstractButton(parent), m_icon(icon) {
  // Tab reaches the button but a click does not move the focus to it, so the field or view in use
  // keeps the keyboard.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void ChromeButton::setChrome(bool dark, int buttonSize, int iconSize) {
  // Unchanged values return early and cost neither a layout pass nor a repaint.
  if (dark == m_dark && buttonSize == m_size && iconSize == m_iconSize) return;
  m_dark = dark;
  m_size = buttonSize;
  m_iconSize = iconSize;
  updateGeometry();
  update();
}

void ChromeButton::setLabel(const QString& label) {
  m_label = label;
  // The base class gets the text as well, though paintEvent draws m_label.
  setText(label);
  updateGeometry();
  update();
}

void ChromeButton::setLabelVisible(bool visible) {
  if (visible == m_labelVisible) return;
  m_labelVisible = visible;
  updateGeometry();
  update();
}

void ChromeButton::setActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  update();
}

void ChromeButton::setTip(const QString& tooltip) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
}

void ChromeButton::setOpensMenu(bool opensMenu) {
  setProperty(kOpensMenuProperty, opensMenu);
}

void ChromeButton::setFloating(bool floating) {
  m_floating = floating;
  update();
}

QSize ChromeButton::sizeHint() const {
  if (m_label.isEmpty() || !m_labelVisible) return {m_size, m_size};
  const QFontMetrics metrics(chromeFont(chromeSizes(false).fontPx));
  // Left margin, icon, gap, text, right margin. A label 60 pixels wide beside a 20 pixel icon
  // gives 10 + 20 + 8 + 60 + 12 = 110. The button's own size is the lower limit, so a very short
  // label never makes it narrower than a square.
  const int width = 10 + m_iconSize + 8 + metrics.horizontalAdvance(m_label) + 12;
  return {std::max(m_size, width), m_size};
}

void ChromeButton::enterEvent(QEnterEvent* event) {
  m_hover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ChromeButton::leaveEvent(QEvent* event) {
  m_hover = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ChromeButton::paintEvent(QPaintEvent*) {
  const ChromeColors& c = chromeColors(m_dark);
  const ChromeSizes sizes = chromeSizes(false);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  // Half a pixel inwards puts the centre of a one pixel outline in the middle of a pixel, so at
  // scale 1 the straight edges stay sharp and nothing is cut off at the widget's border.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, sizes.radius, sizes.radius);
  if (m_floating) {
    QColor surface = c.surface;
    surface.setAlphaF(0.85f);
    p.fillPath(shape, surface);
    p.setPen(QPen(c.border, 1));
    p.drawPath(shape);
  }
  // Painted after the floating surface, which shows through the mostly transparent accent. The
  // active look wins over hover and press.
  if (m_active) {
    p.fillPath(shape, c.softAccent);
  } else if (isEnabled() && (isDown() || m_hover)) {
    p.fillPath(shape, c.surface2);
  }
  if (hasFocus()) {
    p.setPen(QPen(c.accent, 2));
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), sizes.radius - 1, sizes.radius - 1);
  }
  const QColor ink = m_active ? c.accent : c.text;
  const bool withLabel = !m_label.isEmpty() && m_labelVisible;
  // Alone, the icon is centred: (38 - 20) / 2 = 9. With a label it sits at the fixed margin that
  // sizeHint counted.
  const int iconLeft = withLabel ? 10 : (width() - m_iconSize) / 2;
  const int iconTop = (height() - m_iconSize) / 2;
  p.drawPixmap(iconLeft, iconTop, iconPixmap(m_icon, ink, m_iconSize, devicePixelRatioF()));
  if (withLabel) {
    p.setPen(ink);
    p.setFont(chromeFont(sizes.fontPx));
    const QRect textBox(iconLeft + m_iconSize + 8, 0, width() - iconLeft - m_iconSize - 8,
                        height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, m_label);
  }
}

}  // namespace tavrin::window
