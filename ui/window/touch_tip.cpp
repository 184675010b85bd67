/*
 * Watches the mouse events of the whole application and turns a held finger or pen press on a
 * button into a tooltip. A press remembers the button and starts the press timer; moving too far
 * or releasing cancels it, and its timeout calls showFor(). The release after a shown tip is
 * swallowed and starts the timer that hides the tip.
 */
#include "ui/window/touch_tip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDevice>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "ui/chrome/chrome.h"
#include "ui/chrome/commands.h"

namespace tavrin::window {

namespace {

constexpr int kMaxWidth = 280;
constexpr int kPadding = 8;
constexpr int kGap = 8;
constexpr int kSideMargin = 12;

// An event synthesized from touch or pen counts at once; otherwise the device type decides, and an
// event without a device is taken as a mouse.
bool fromFingerOrPen(const QMouseEvent* event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return true;
  const QInputDevice* device = event->device();
  if (!device) return false;
  const QInputDevice::DeviceType type = device->type();
  return type == QInputDevice::DeviceType::TouchScreen ||
         type == QInputDevice::DeviceType::Stylus || type == QInputDevice::DeviceType::Airbrush;
}

// Climbs from the object to the nearest button and stops there: if that button has no tooltip or
// lies outside the window, no outer button is tried.
QAbstractButton* buttonOf(QObject* object, QWidget* window) {
  for (auto* w = object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr; w;
       w = w->parentWidget()) {
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      return window->isAncestorOf(button) && !button->toolTip().isEmpty() ? button : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

TouchTip::TouchTip(QWidget* window)
    : QWidget(window), m_pressTimer(new QTimer(this)), m_hideTimer(new QTimer(this)) {
  setObjectName("touchTip");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(chromeFont(13));
  m_pressTimer->setSingleShot(true);
  m_pressTimer->setInterval(kPressMs);
  m_hideTimer->setSingleShot(true);
  m_hideTimer->setInterval(kLingerMs);
  QObject::connect(m_pressTimer, &QTimer::timeout, this, [this] {
    // The guarded pointer is null if the button was destroyed during the press.
    if (m_button) showFor(m_button);
  });
  QObject::connect(m_hideTimer, &QTimer::timeout, this, [this] { hide(); });
  // A filter on the application object sees every widget's events, so buttons need no
  // registration. The tip must be created and destroyed while that object exists.
  qApp->installEventFilter(this);
  hide();
}

TouchTip::~TouchTip() {
  qApp->removeEventFilter(this);
}

void TouchTip::cancelPress() {
  m_pressTimer->stop();
  m_button.clear();
}

void TouchTip::showFor(QAbstractButton* button) {
  m_text = QString::fromStdString(touchTipText(button->toolTip().toStdString()));
  m_shownForPress = true;
  // The press will not become a click.
  button->setDown(false);

  const QFontMetrics metrics(font());
  const QRect textBox =
      metrics.boundingRect(QRect(0, 0, kMaxWidth - 2 * kPadding, 1000), Qt::TextWordWrap, m_text);
  // The text wraps at 280 - 16 = 264 pixels. The 14 pixels added to the height match the insets of
  // 7 above and below in paintEvent(), so change them together.
  const QSize size(textBox.width() + 2 * kPadding, textBox.height() + 2 * kPadding - 2);
  QWidget* window = parentWidget();
  const QRect b(button->mapTo(window, QPoint(0, 0)), button->size());
  int x = b.center().x() - size.width() / 2;
  // In a window 360 wide, a tip 280 wide may start between 12 and 68. The inner max keeps the
  // upper bound from falling below the lower one, which std::clamp requires; in a narrower window
  // the tip starts at 12.
  x = std::clamp(x, kSideMargin,
                 std::max(kSideMargin, window->width() - kSideMargin - size.width()));
  const bool upperHalf = b.top() < window->height() / 2;
  const int y = upperHalf ? b.bottom() + 1 + kGap : b.top() - kGap - size.height();
  setGeometry(x, y, size.width(), size.height());
  show();
  raise();
  // An earlier tip's linger may still be running and would hide this one while the finger is down.
  m_hideTimer->stop();
}

void TouchTip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kTouchTipBackground);
  p.drawRoundedRect(rect(), 6, 6);
  p.setPen(kTouchTipText);
  p.drawText(rect().adjusted(kPadding, kPadding - 1, -kPadding, -kPadding + 1),
             Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignVCenter, m_text);
}

bool TouchTip::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!fromFingerOrPen(mouse) || mouse->button() != Qt::LeftButton) break;
      QAbstractButton* button = buttonOf(watched, parentWidget());
      // Only a press delivered to the button itself counts, because the release is compared with
      // the same object.
      if (!button || button != watched) break;
      m_button = button;
      m_pressPoint = mouse->globalPosition().toPoint();
      m_shownForPress = false;
      m_pressTimer->start();
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPointF moved = mouse->globalPosition() - QPointF(m_pressPoint);
      // Exactly 10 pixels is still allowed: a move of (6, 8) keeps the press, (8, 8) ends it. Once
      // the tip shows, the timer has stopped and movement no longer matters.
      if (m_pressTimer->isActive() && std::hypot(moved.x(), moved.y()) > kMoveTolerance) {
        cancelPress();
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      // After a cancelled press the button is cleared, so its release passes through and can still
      // click.
      if (!m_button || watched != m_button) break;
      const bool swallow = m_shownForPress;
      cancelPress();
      m_shownForPress = false;
      if (isVisible()) m_hideTimer->start();
      if (swallow) return true;
      break;
    }
    case QEvent::ContextMenu:
      if (m_button && watched == m_button) return true;
      // The menu event may come after the release has cleared the button, so a visible tip also
      // blocks it on buttons with a tooltip.
      if (isVisible() && buttonOf(watched, parentWidget())) return true;
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tavrin::window
