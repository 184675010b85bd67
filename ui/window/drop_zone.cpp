/*
 * Paints the overlay shown during a drag: a tint over the whole widget, a dashed rounded panel,
 * and a sign, title and hint stacked in its middle. It only draws; `setDark` picks the colours and
 * repaints on a change, and the widget starts hidden until its owner shows it.
 */
#include "ui/window/drop_zone.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/chrome/chrome.h"
#include "ui/chrome/icons.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

DropZone::DropZone(QWidget* parent) : QWidget(parent) {
  setObjectName("dropZone");
  // Mouse events pass through to the widgets beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(QString::fromStdString(i18n::messageText("drop.title")));
  hide();
}

void DropZone::setDark(bool dark) {
  if (dark == m_dark) return;
  m_dark = dark;
  update();
}

void DropZone::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ChromeColors& colours = chromeColors(m_dark);
  const QColor accent = colours.accent;
  QColor tint = accent;
  tint.setAlphaF(0.10f);
  p.fillRect(rect(), tint);

  const QRectF panel = QRectF(rect()).adjusted(16, 16, -16, -16);
  QPainterPath outline;
  // Inset by half the 3-pixel pen, so the stroke's outer edge falls on the panel's edge.
  outline.addRoundedRect(panel.adjusted(1.5, 1.5, -1.5, -1.5), 16, 16);
  QColor surface = colours.surface;
  surface.setAlphaF(0.75f);
  p.fillPath(outline, surface);
  QPen dashed(accent, 3, Qt::DashLine);
  // Dash lengths count in pen widths: 12 pixels drawn, 9 left open.
  dashed.setDashPattern({4, 3});
  p.setPen(dashed);
  p.drawPath(outline);

  QFont title = font();
  title.setPixelSize(20);
  title.setBold(true);
  QFont hint = font();
  hint.setPixelSize(14);
  const int titleHeight = QFontMetrics(title).height();
  const int hintHeight = QFontMetrics(hint).height();
  // The stack's full height, halved to find its top. With a title of 24 and a hint of 17 it is
  // 105, so `y` starts 52 above the centre.
  const int total = 48 + 12 + titleHeight + 4 + hintHeight;
  int y = static_cast<int>(panel.center().y()) - total / 2;
  const QPixmap sign = iconPixmap(Icon::openFolder, accent, 48, devicePixelRatioF());
  p.drawPixmap(static_cast<int>(panel.center().x()) - 24, y, sign);
  y += 48 + 12;
  p.setPen(accent);
  p.setFont(title);
  p.drawText(QRect(0, y, width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
             QString::fromStdString(i18n::messageText("drop.title")));
  y += titleHeight + 4;
  p.setFont(hint);
  p.drawText(QRect(0, y, width(), hintHeight), Qt::AlignHCenter | Qt::AlignVCenter,
             QString::fromStdString(i18n::messageText("drop.hint")));
}

}  // namespace tavrin::window
