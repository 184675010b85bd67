#include "viewer/pointer_input.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <chrono>

#include "viewer/viewer.h"

namespace tavrin::viewer {

namespace {

// Pointer ids: the mouse and the pen have one each; touch points keep the platform's id
// above these.
constexpr int kMouseId = 1;
constexpr int kPenId = 2;
constexpr int kTouchIdBase = 16;

// One wheel notch is 120 eighths of a degree; it is counted as 100 pixels, the delta most
// platforms report for a notch in pixel mode.
constexpr double kPixelsPerAngleUnit = 100.0 / 120.0;

double nowMs() {
  using namespace std::chrono;
  // Offset by one so that a time is never 0, which the controller reads as "none".
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count() + 1;
}

unsigned buttonMask(Qt::MouseButtons buttons) {
  unsigned mask = 0;
  if (buttons & Qt::LeftButton) mask |= kLeftButton;
  if (buttons & Qt::RightButton) mask |= kRightButton;
  if (buttons & Qt::MiddleButton) mask |= kMiddleButton;
  return mask;
}

PointerButton buttonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return PointerButton::Left;
    case Qt::MiddleButton: return PointerButton::Middle;
    case Qt::RightButton: return PointerButton::Right;
    default: return PointerButton::None;
  }
}

}  // namespace

// The dashed rectangle of a zoom-window drag, drawn above the drawing; input passes through.
class ZoomWindowBand : public QWidget {
 public:
  explicit ZoomWindowBand(QWidget* parent) : QWidget(parent) {
    setObjectName("zoom-window-rect");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }
  QColor accent{0x1f, 0x6f, 0xeb};

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor fill = accent;
    fill.setAlphaF(0.12f);
    p.fillRect(rect(), fill);
    QPen pen(accent, 1, Qt::DashLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

class PointerInput::Target : public NavigationTarget {
 public:
  explicit Target(Viewer* viewer) : m_viewer(viewer) {}
  void zoomAt(double factor, double x, double y) override { m_viewer->zoomAt(factor, Point{x, y}); }
  void panBy(double dx, double dy) override { m_viewer->panBy(dx, dy); }
  void zoomExtents() override { m_viewer->zoomExtents(); }
  void zoomWindow(double x1, double y1, double x2, double y2) override {
    m_viewer->zoomWindow({x1, y1}, {x2, y2});
  }
  [[nodiscard]] ViewSize viewSize() const override { return m_viewer->viewSize(); }

 private:
  Viewer* m_viewer;
};

PointerInput::PointerInput(Viewer* viewer, PointerCallbacks callbacks)
    : QObject(viewer),
      m_viewer(viewer),
      m_target(std::make_unique<Target>(viewer)),
      m_band(new ZoomWindowBand(viewer)) {
  auto onEnd = std::move(callbacks.onZoomWindowEnd);
  callbacks.onZoomWindowEnd = [this, onEnd = std::move(onEnd)] {
    syncCursor();
    if (onEnd) onEnd();
  };
  callbacks.onWindowRect = [this](std::optional<WindowRect> r) {
    if (!r) {
      m_band->hide();
      return;
    }
    m_band->setGeometry(static_cast<int>(std::lround(r->left)),
                        static_cast<int>(std::lround(r->top)),
                        std::max(1, static_cast<int>(std::lround(r->width))),
                        std::max(1, static_cast<int>(std::lround(r->height))));
    m_band->show();
    m_band->raise();
  };
  m_controller = std::make_unique<PointerController>(*m_target, std::move(callbacks));
  viewer->setMouseTracking(true);
  viewer->setAttribute(Qt::WA_AcceptTouchEvents);
  viewer->setContextMenuPolicy(Qt::PreventContextMenu);
  viewer->installEventFilter(this);
}

PointerInput::~PointerInput() {
  m_viewer->removeEventFilter(this);
  delete m_band;
}

void PointerInput::setZoomWindowMode(bool on) {
  m_controller->setZoomWindowMode(on);
  syncCursor();
}

void PointerInput::setPickWindowMode(bool on) {
  m_controller->setPickWindowMode(on);
  syncCursor();
}

bool PointerInput::zoomWindowMode() const {
  return m_controller->zoomWindowMode();
}

void PointerInput::setAccent(const QColor& accent) {
  m_band->accent = accent;
  m_band->update();
}

void PointerInput::syncCursor() {
  if (m_controller->zoomWindowMode()) {
    m_viewer->setCursor(Qt::CrossCursor);
  } else {
    m_viewer->unsetCursor();
  }
}

bool PointerInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_viewer) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      // Touch and pen input arrive through their own events; the mouse events the platform
      // synthesises from them would navigate twice.
      if (e->source() != Qt::MouseEventNotSynthesized) return true;
      PointerEvent p{kMouseId,
                     PointerKind::Mouse,
                     buttonOf(e->button()),
                     buttonMask(e->buttons()),
                     e->position().x(),
                     e->position().y(),
                     nowMs()};
      const Qt::MouseButtons before = m_heldButtons;
      m_heldButtons = e->buttons();
      if (event->type() == QEvent::MouseMove) {
        m_controller->pointerMove(p);
      } else if (event->type() == QEvent::MouseButtonRelease) {
        // Only the release of the last held button ends the pointer's press.
        if (e->buttons() == Qt::NoButton) {
          m_controller->pointerUp(p);
        } else {
          m_controller->pointerMove(p);
        }
      } else if (before == Qt::NoButton) {
        // A double click arrives as its own event type in place of the second press.
        m_controller->pointerDown(p);
      } else {
        m_controller->pointerMove(p);
      }
      event->accept();
      return true;
    }
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(event);
      WheelInput w;
      // Qt's deltas grow upwards (away from the user); the controller's grow downwards.
      w.deltaY = !e->pixelDelta().isNull() ? -e->pixelDelta().y()
                                           : -e->angleDelta().y() * kPixelsPerAngleUnit;
      w.mode = WheelDeltaMode::Pixel;
      w.x = e->position().x();
      w.y = e->position().y();
      w.ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
      if (w.deltaY != 0) m_controller->wheel(w);
      event->accept();
      return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      auto* e = static_cast<QTouchEvent*>(event);
      // Qt cancels a touch sequence as a whole and names none of its points; fingers left
      // pressed would pinch against ghosts or keep a rubber band up.
      if (event->type() == QEvent::TouchCancel) {
        m_controller->cancelAll(PointerKind::Touch);
        event->accept();
        return true;
      }
      const double t = nowMs();
      for (const QEventPoint& point : e->points()) {
        PointerEvent p{kTouchIdBase + point.id(),
                       PointerKind::Touch,
                       PointerButton::Left,
                       kLeftButton,
                       point.position().x(),
                       point.position().y(),
                       t};
        switch (point.state()) {
          case QEventPoint::State::Pressed: m_controller->pointerDown(p); break;
          case QEventPoint::State::Updated: m_controller->pointerMove(p); break;
          case QEventPoint::State::Released: m_controller->pointerUp(p); break;
          default: break;
        }
      }
      event->accept();
      return true;
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
      auto* e = static_cast<QTabletEvent*>(event);
      PointerEvent p{kPenId,
                     PointerKind::Pen,
                     buttonOf(e->button()),
                     buttonMask(e->buttons()),
                     e->position().x(),
                     e->position().y(),
                     nowMs()};
      if (event->type() == QEvent::TabletPress) m_controller->pointerDown(p);
      if (event->type() == QEvent::TabletMove) m_controller->pointerMove(p);
      if (event->type() == QEvent::TabletRelease) m_controller->pointerUp(p);
      event->accept();
      return true;
    }
    case QEvent::NativeGesture: {
      auto* e = static_cast<QNativeGestureEvent*>(event);
      if (e->gestureType() == Qt::ZoomNativeGesture) {
        m_controller->nativeZoom(e->value(), e->position().x(), e->position().y());
        event->accept();
        return true;
      }
      return false;
    }
    case QEvent::Leave: m_controller->pointerLeave(); return false;
    case QEvent::ContextMenu: event->accept(); return true;
    default: return false;
  }
}

}  // namespace tavrin::viewer
