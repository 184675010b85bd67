#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "viewer/view_math.h"

// Turns wheel, mouse, pen and touch input into navigation of the drawing view. Toolkit
// free: an adapter feeds it plain event records, and it drives the view through
// NavigationTarget, so tests run it with synthetic events and a fake view. Positions are
// logical pixels from the view's top-left corner; times are milliseconds of a monotonic
// clock, where 0 never occurs. Lives on the user-interface thread.
namespace tavrin::viewer {

enum class PointerKind : std::uint8_t { Mouse, Touch, Pen };

// The button whose press or release an event reports.
enum class PointerButton : std::uint8_t { None, Left, Middle, Right };

// Buttons held during an event, as a mask.
inline constexpr unsigned kLeftButton = 1;
inline constexpr unsigned kRightButton = 2;
inline constexpr unsigned kMiddleButton = 4;

struct PointerEvent {
  int id = 0;
  PointerKind kind = PointerKind::Mouse;
  PointerButton button = PointerButton::None;
  unsigned buttons = 0;
  double x = 0;
  double y = 0;
  double timeMs = 0;
};

enum class WheelDeltaMode : std::uint8_t { Pixel, Line, Page };

struct WheelInput {
  // Positive scrolls down, which zooms out.
  double deltaY = 0;
  WheelDeltaMode mode = WheelDeltaMode::Pixel;
  double x = 0;
  double y = 0;
  bool ctrl = false;
};

// The rubber band of a zoom-window drag, in logical pixels.
struct WindowRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// What the controller drives: the view's navigation.
class NavigationTarget {
 public:
  virtual ~NavigationTarget() = default;
  virtual void zoomAt(double factor, double x, double y) = 0;
  virtual void panBy(double dx, double dy) = 0;
  virtual void zoomExtents() = 0;
  virtual void zoomWindow(double x1, double y1, double x2, double y2) = 0;
  [[nodiscard]] virtual ViewSize viewSize() const = 0;
};

struct PointerCallbacks {
  // The mouse moved to this point over the view.
  std::function<void(double x, double y)> onCursor;
  std::function<void()> onCursorLeave;
  // A zoom window was applied and the mode ended.
  std::function<void()> onZoomWindowEnd;
  // In the window-picking mode, the dragged rectangle's corners (the view is left as it
  // is); onZoomWindowEnd follows, as the mode has ended.
  std::function<void(double x1, double y1, double x2, double y2)> onWindowPicked;
  // Show the rubber band at this rectangle, or hide it.
  std::function<void(std::optional<WindowRect>)> onWindowRect;
  // A click at this point: a left press released within 4 pixels and 300 ms (a touch: a
  // lone finger's tap that is not the second of a double tap), so drags still pan.
  std::function<void(double x, double y)> onClick;
};

class PointerController {
 public:
  // `target` must outlive the controller.
  PointerController(NavigationTarget& target, PointerCallbacks callbacks);

  void setZoomWindowMode(bool on) {
    m_zoomWindowMode = on;
    m_pickWindow = false;
  }
  // The zoom-window drag that hands its rectangle to onWindowPicked instead of zooming.
  void setPickWindowMode(bool on) {
    m_zoomWindowMode = on;
    m_pickWindow = on;
  }
  [[nodiscard]] bool pickWindowMode() const { return m_pickWindow; }
  [[nodiscard]] bool zoomWindowMode() const { return m_zoomWindowMode; }

  void wheel(const WheelInput& e);
  void pointerDown(const PointerEvent& e);
  void pointerMove(const PointerEvent& e);
  void pointerUp(const PointerEvent& e) { release(e, false); }
  void pointerCancel(const PointerEvent& e) { release(e, true); }
  // The platform took back every pressed pointer of `kind` at once (a touch sequence
  // cancelled as a whole): they are forgotten without counting as taps, and a zoom-window
  // drag or pinch they made ends without zooming.
  void cancelAll(PointerKind kind);
  void pointerLeave();
  // A platform pinch (trackpad): the scale changed by 1 + delta about (x, y).
  void nativeZoom(double delta, double x, double y);

  [[nodiscard]] std::size_t pressedCount() const { return m_pointers.size(); }
  [[nodiscard]] bool pinching() const { return m_pinch.has_value(); }

 private:
  struct Pressed {
    PointerKind kind = PointerKind::Mouse;
    double x = 0;
    double y = 0;
    double startX = 0;
    double startY = 0;
    double t = 0;
  };
  struct Tap {
    double t = 0;
    double x = 0;
    double y = 0;
  };
  struct Pinch {
    double dist = 0;
    double mx = 0;
    double my = 0;
  };

  void release(const PointerEvent& e, bool cancelled);
  void cancelWindow();
  [[nodiscard]] bool dragsWindow(int id) const;
  // Distance and midpoint of the first two pressed pointers.
  [[nodiscard]] Pinch measurePinch() const;
  void showWindowRect(std::optional<WindowRect> rect) const;

  NavigationTarget& m_target;
  PointerCallbacks m_callbacks;
  bool m_zoomWindowMode = false;
  bool m_pickWindow = false;
  std::map<int, Pressed> m_pointers;
  double m_lastMiddleDown = 0;
  Tap m_lastTap;
  double m_lastTwoFingerTap = 0;
  bool m_twoFingerCandidate = false;
  std::optional<Pinch> m_pinch;
  std::optional<Point> m_windowStart;
  int m_windowPointer = -1;
};

}  // namespace tavrin::viewer
