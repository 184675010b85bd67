/*
 * Scrolls one row of content sideways, driven by the wheel and by focus changes instead of a
 * visible bar. The event filter sits on the content and its descendants, so focus landing on a
 * control reaches this class.
 */
#include "ui/window/side_scroller.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace tavrin::window {

SideScroller::SideScroller(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setFocusPolicy(Qt::NoFocus);
  setWidget(content);
  // A focused control scrolled out of sight is brought back.
  content->installEventFilter(this);
  for (QWidget* child : content->findChildren<QWidget*>()) child->installEventFilter(this);
}

QSize SideScroller::sizeHint() const {
  return {widget() ? widget()->sizeHint().width() : 0,
          widget() ? widget()->sizeHint().height() : 0};
}

QSize SideScroller::minimumSizeHint() const {
  // Zero width lets a layout make the strip narrower than its content; the rest is reached by
  // scrolling.
  return {0, widget() ? widget()->minimumSizeHint().height() : 0};
}

void SideScroller::wheelEvent(QWheelEvent* event) {
  // A wheel notch of 120 angle units becomes 60 pixels; pixel deltas from touchpads are used as
  // they are.
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
  const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
  QScrollBar* bar = horizontalScrollBar();
  if (bar->maximum() == 0) {
    // With nothing to scroll, the ignored event passes on to the parent.
    event->ignore();
    return;
  }
  bar->setValue(bar->value() - step);
  event->accept();
}

bool SideScroller::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    // Children added later are watched for focus too.
    auto* child = static_cast<QChildEvent*>(event)->child();
    if (child->isWidgetType()) child->installEventFilter(this);
  } else if (event->type() == QEvent::FocusIn && watched != widget() && watched->isWidgetType()) {
    ensureWidgetVisible(static_cast<QWidget*>(watched), 8, 0);
  }
  return QScrollArea::eventFilter(watched, event);
}

}  // namespace tavrin::window
