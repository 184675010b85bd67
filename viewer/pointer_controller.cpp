/*
 * Recognises clicks, taps, double taps, pans, pinches and window drags in a stream of pointer
 * events and turns them into calls on the navigation target. A press is recorded in m_pointers,
 * moves update its position, and release() takes it out and decides from its age, its travel and
 * the number of pointers down what the gesture was. A window drag takes precedence over the other
 * gestures of its pointer. Times of earlier taps and middle presses are kept between gestures,
 * with 0 meaning none, so event times must not be 0.
 */
#include "viewer/pointer_controller.h"

#include <cmath>
#include <iterator>

namespace tavrin::viewer {

namespace {

constexpr double kDoubleTapMs = 320;
constexpr double kTapTolerancePx = 12;
constexpr double kLongestTapMs = 250;
constexpr double kDoubleTapDistancePx = 40;
constexpr double kMiddleDoubleClickMs = 400;
constexpr double kFirstFingerLiftMs = 300;
constexpr double kLongestTwoFingerTapMs = 400;
// 480 ms: two fingers need longer to tap twice than one.
constexpr double kTwoFingerDoubleTapMs = 1.5 * kDoubleTapMs;
constexpr double kSmallestWindowPx = 4;
constexpr double kClickTolerancePx = 4;
constexpr double kLongestClickMs = 300;
constexpr double kWheelBase = 1.0015;
constexpr double kWheelBaseCtrl = 1.01;
constexpr double kLineDelta = 16;
constexpr double kPageDelta = 400;

// A `then` of 0 means there was no earlier event, so setting a stored time to 0 keeps a third tap
// from pairing with the second.
bool within(double now, double then, double intervalMs) {
  return then != 0 && now - then < intervalMs;
}

}  // namespace

PointerController::PointerController(NavigationTarget& target, PointerCallbacks callbacks)
    : m_target(target), m_callbacks(std::move(callbacks)) {}

void PointerController::showWindowRect(std::optional<WindowRect> rect) const {
  if (m_callbacks.onWindowRect) m_callbacks.onWindowRect(rect);
}

bool PointerController::dragsWindow(int id) const {
  return m_windowStart.has_value() && m_windowPointer == id;
}

void PointerController::cancelWindow() {
  m_windowStart.reset();
  m_windowPointer = -1;
  showWindowRect(std::nullopt);
}

// Needs at least two pressed pointers. The map is ordered by id, so successive calls measure the
// same pair in the same order. Fingers at (0, 0) and (30, 40) give distance 50 and midpoint (15,
// 20).
PointerController::Pinch PointerController::measurePinch() const {
  const Pressed& a = m_pointers.begin()->second;
  const Pressed& b = std::next(m_pointers.begin())->second;
  return {std::hypot(b.x - a.x, b.y - a.y), (a.x + b.x) / 2, (a.y + b.y) / 2};
}

void PointerController::wheel(const WheelInput& e) {
  double delta = e.deltaY;
  if (e.mode == WheelDeltaMode::Line) delta *= kLineDelta;
  if (e.mode == WheelDeltaMode::Page) delta *= kPageDelta;
  // An exponential makes equal scrolls up and down cancel out, however they are split into events.
  // A delta of 100 gives 1.0015^-100, about 0.86, or about 0.37 with ctrl.
  const double factor = std::pow(e.ctrl ? kWheelBaseCtrl : kWheelBase, -delta);
  m_target.zoomAt(factor, e.x, e.y);
}

void PointerController::nativeZoom(double delta, double x, double y) {
  const double factor = 1 + delta;
  // A delta of -1 or less would give a zero or negative scale, so it is dropped.
  if (std::isfinite(factor) && factor > 0) m_target.zoomAt(factor, x, y);
}

void PointerController::pointerDown(const PointerEvent& e) {
  m_pointers[e.id] = {e.kind, e.x, e.y, e.x, e.y, e.timeMs};
  const bool touchLike = e.kind != PointerKind::Mouse;
  // For touch and pen, primary means the only pointer down; for the mouse, the left button.
  const bool primary = touchLike ? m_pointers.size() == 1 : e.button == PointerButton::Left;

  if (m_zoomWindowMode && primary && !m_windowStart) {
    m_windowStart = Point{e.x, e.y};
    m_windowPointer = e.id;
    showWindowRect(WindowRect{e.x, e.y, 0, 0});
    return;
  }
  // Another finger ends the rubber band, but the mode stays on, so a new drag can follow. The code
  // below may then start a pinch.
  if (m_windowStart && touchLike) cancelWindow();

  if (!touchLike) {
    if (e.button == PointerButton::Middle) {
      if (within(e.timeMs, m_lastMiddleDown, kMiddleDoubleClickMs)) {
        m_target.zoomExtents();
        m_lastMiddleDown = 0;
      } else {
        m_lastMiddleDown = e.timeMs;
      }
    }
    return;
  }
  // A second pointer starts a pinch that may still prove to be a two-finger tap; a third rules out
  // both.
  if (m_pointers.size() == 2) {
    m_pinch = measurePinch();
    m_twoFingerCandidate = true;
  } else if (m_pointers.size() > 2) {
    m_pinch.reset();
    m_twoFingerCandidate = false;
  }
}

void PointerController::pointerMove(const PointerEvent& e) {
  // Reported before the lookup, so hovering with no button pressed also moves the cursor readout.
  if (e.kind == PointerKind::Mouse && m_callbacks.onCursor) m_callbacks.onCursor(e.x, e.y);
  const auto it = m_pointers.find(e.id);
  if (it == m_pointers.end()) return;
  // Taken before the stored position is overwritten. The start position stays untouched, as the
  // tap tests measure travel from it.
  const double dx = e.x - it->second.x;
  const double dy = e.y - it->second.y;
  it->second.x = e.x;
  it->second.y = e.y;

  if (dragsWindow(e.id)) {
    showWindowRect(WindowRect{std::min(m_windowStart->x, e.x), std::min(m_windowStart->y, e.y),
                              std::abs(e.x - m_windowStart->x), std::abs(e.y - m_windowStart->y)});
    return;
  }
  if (e.kind == PointerKind::Mouse) {
    if ((e.buttons & (kLeftButton | kMiddleButton)) != 0) m_target.panBy(dx, dy);
    return;
  }
  if (m_pointers.size() == 1) {
    m_target.panBy(dx, dy);
    return;
  }
  if (m_pointers.size() == 2 && m_pinch) {
    const Pinch next = measurePinch();
    for (const auto& [id, p] : m_pointers) {
      // Once either finger has strayed more than 12 pixels from its start, the gesture is no
      // longer a tap, even if the finger returns.
      if (std::hypot(p.x - p.startX, p.y - p.startY) > kTapTolerancePx) {
        m_twoFingerCandidate = false;
      }
    }
    // Pans by the midpoint's movement first, then zooms about the new midpoint, so the drawing
    // follows the fingers. A distance going from 100 to 150 zooms by 1.5.
    m_target.panBy(next.mx - m_pinch->mx, next.my - m_pinch->my);
    if (m_pinch->dist > 0 && next.dist > 0) {
      m_target.zoomAt(next.dist / m_pinch->dist, next.mx, next.my);
    }
    m_pinch = next;
  }
}

void PointerController::release(const PointerEvent& e, bool cancelled) {
  const auto it = m_pointers.find(e.id);
  // Copied because the erase below destroys the entry.
  const std::optional<Pressed> record =
      it == m_pointers.end() ? std::nullopt : std::optional<Pressed>(it->second);
  const std::size_t before = m_pointers.size();
  if (it != m_pointers.end()) m_pointers.erase(it);

  if (dragsWindow(e.id)) {
    // Copied before cancelWindow() clears it.
    const Point start = *m_windowStart;
    cancelWindow();
    // Both sides must exceed 4 pixels. A smaller or cancelled drag changes nothing and leaves the
    // mode on for another try.
    if (!cancelled && std::abs(e.x - start.x) > kSmallestWindowPx &&
        std::abs(e.y - start.y) > kSmallestWindowPx) {
      if (m_pickWindow) {
        if (m_callbacks.onWindowPicked) m_callbacks.onWindowPicked(start.x, start.y, e.x, e.y);
      } else {
        m_target.zoomWindow(start.x, start.y, e.x, e.y);
      }
      // Cleared before the callback, which may read the mode: PointerInput uses it there to
      // restore the cursor.
      m_zoomWindowMode = false;
      m_pickWindow = false;
      if (m_callbacks.onZoomWindowEnd) m_callbacks.onZoomWindowEnd();
    }
    return;
  }
  // The press is unknown, for instance because cancelAll() already forgot it.
  if (!record) return;
  if (e.kind == PointerKind::Mouse) {
    if (!cancelled && e.button == PointerButton::Left && m_callbacks.onClick &&
        e.timeMs - record->t <= kLongestClickMs &&
        std::hypot(e.x - record->startX, e.y - record->startY) <= kClickTolerancePx) {
      m_callbacks.onClick(e.x, e.y);
    }
    return;
  }

  const double heldMs = e.timeMs - record->t;
  // The first finger of a two-finger tap has lifted. The candidate flag stays set so that the
  // second finger's release completes the tap below.
  if (before == 2 && m_twoFingerCandidate && heldMs < kFirstFingerLiftMs &&
      m_pointers.size() == 1) {
    return;
  }
  if (before == 1 && m_twoFingerCandidate) {
    m_twoFingerCandidate = false;
    if (heldMs < kLongestTwoFingerTapMs) {
      if (within(e.timeMs, m_lastTwoFingerTap, kTwoFingerDoubleTapMs)) {
        // A two-finger double tap zooms out by half about the view's centre, (400, 300) in an 800
        // x 600 view.
        const ViewSize size = m_target.viewSize();
        m_target.zoomAt(0.5, size.width / 2.0, size.height / 2.0);
        m_lastTwoFingerTap = 0;
      } else {
        m_lastTwoFingerTap = e.timeMs;
      }
    }
    m_pinch.reset();
    return;
  }
  if (m_pointers.size() < 2) m_pinch.reset();
  // `before` counts this pointer too, so 1 means it was the last one down.
  if (before == 1 && heldMs < kLongestTapMs &&
      std::hypot(e.x - record->startX, e.y - record->startY) < kTapTolerancePx) {
    if (within(e.timeMs, m_lastTap.t, kDoubleTapMs) &&
        std::hypot(e.x - m_lastTap.x, e.y - m_lastTap.y) < kDoubleTapDistancePx) {
      m_target.zoomAt(2, e.x, e.y);
      m_lastTap.t = 0;
    } else {
      m_lastTap = {e.timeMs, e.x, e.y};
      // The first tap clicks at once instead of waiting for a possible second, so a double tap
      // gives one click and then the zoom.
      if (!cancelled && m_callbacks.onClick) m_callbacks.onClick(e.x, e.y);
    }
  }
}

void PointerController::cancelAll(PointerKind kind) {
  const std::size_t before = m_pointers.size();
  for (auto it = m_pointers.begin(); it != m_pointers.end();) {
    if (it->second.kind != kind) {
      ++it;
      continue;
    }
    // Checked while the id is still known, so the rubber band is hidden along with its pointer.
    if (dragsWindow(it->first)) cancelWindow();
    it = m_pointers.erase(it);
  }
  // Nothing of this kind was pressed, so a gesture made by other pointers carries on.
  if (m_pointers.size() == before) return;
  m_twoFingerCandidate = false;
  m_pinch.reset();
}

void PointerController::pointerLeave() {
  if (m_callbacks.onCursorLeave) m_callbacks.onCursorLeave();
}

}  // namespace tavrin::viewer
