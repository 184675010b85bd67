/*
 * Feeds scripted mouse, touch, pen and wheel events to a PointerController and checks what it asks
 * of the view and of the application. Steps made by small factory functions go through run() into
 * the controller; a Recorder, serving both as its navigation target and as the source of its
 * callbacks, appends the requests and callbacks to one list, so their order relative to each other
 * is tested too. Time is a plain number in each event, which lets limits be probed to the
 * millisecond without waiting. The pinch test puts a real ViewNavigator behind the controller
 * instead and compares screen positions.
 */
#include "viewer/pointer_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "viewer/view_navigator.h"

namespace tavrin::viewer {
namespace {

// The order matters: the values index the name table in operator<<, so a new kind needs its name
// at the same position there.
enum class CallKind : std::uint8_t {
  ZoomAt,
  PanBy,
  ZoomExtents,
  ZoomWindow,
  Cursor,
  Leave,
  WindowEnd,
  RectShow,
  RectHide,
  Picked
};

// One recorded request or callback. What a to d hold depends on the kind: ZoomAt has the factor, x
// and y; ZoomWindow and Picked have two corners; RectShow has left, top, width and height. Fields
// a kind does not use stay 0, which lets sameCall compare all four whatever the kind.
struct Call {
  CallKind kind;
  double a = 0;
  double b = 0;
  double c = 0;
  double d = 0;
};

// GoogleTest's PrintToString finds this operator for the elements of a call vector, so a failed
// check lists readable calls instead of raw bytes. The index into the names is not range-checked.
std::ostream& operator<<(std::ostream& out, const Call& call) {
  static const char* const names[] = {"zoomAt", "panBy",     "zoomExtents", "zoomWindow", "cursor",
                                      "leave",  "windowEnd", "rectShow",    "rectHide",   "picked"};
  return out << names[static_cast<int>(call.kind)] << "(" << call.a << ", " << call.b << ", "
             << call.c << ", " << call.d << ")";
}

// Pass the recorded call as x and the expected one as y, because the tolerance scales with y: an
// expected 400 allows 4e-7, an expected 0.5 allows 1e-9. Exact equality would be too strict for
// factors from std::pow and for midpoints, which may be computed in a different order on the two
// sides.
bool sameCall(const Call& x, const Call& y) {
  const auto near = [](double p, double q) {
    return std::abs(p - q) <= 1e-9 * std::max(1.0, std::abs(q));
  };
  return x.kind == y.kind && near(x.a, y.a) && near(x.b, y.b) && near(x.c, y.c) && near(x.d, y.d);
}

Call zoomAtCall(double f, double x, double y) {
  return {CallKind::ZoomAt, f, x, y};
}
Call panCall(double dx, double dy) {
  return {CallKind::PanBy, dx, dy};
}
Call cursorCall(double x, double y) {
  return {CallKind::Cursor, x, y};
}
// Takes a corner and a size, unlike ZoomWindow and Picked, which carry two opposite corners: a
// drag from (10, 10) to (6, 15) is rectCall(6, 10, 4, 5).
Call rectCall(double l, double t, double w, double h) {
  return {CallKind::RectShow, l, t, w, h};
}
const Call kExtents{CallKind::ZoomExtents};
const Call kLeave{CallKind::Leave};
const Call kWindowEnd{CallKind::WindowEnd};
const Call kRectHide{CallKind::RectHide};

// Records what the controller asks of the view and of the application.
class Recorder : public NavigationTarget {
 public:
  void zoomAt(double f, double x, double y) override { calls.push_back(zoomAtCall(f, x, y)); }
  void panBy(double dx, double dy) override { calls.push_back(panCall(dx, dy)); }
  void zoomExtents() override { calls.push_back(kExtents); }
  void zoomWindow(double x1, double y1, double x2, double y2) override {
    calls.push_back({CallKind::ZoomWindow, x1, y1, x2, y2});
  }
  // The centre of this fixed size, (400, 300), is the point the two-finger double tap is expected
  // to zoom about.
  [[nodiscard]] ViewSize viewSize() const override { return {800, 600}; }

  // The lambdas capture this, so the recorder has to outlive any controller given them; the tests
  // ensure it by declaring the recorder first. onClick stays unset here, and the click test adds
  // its own.
  PointerCallbacks callbacks() {
    PointerCallbacks cb;
    cb.onCursor = [this](double x, double y) { calls.push_back(cursorCall(x, y)); };
    cb.onCursorLeave = [this] { calls.push_back(kLeave); };
    cb.onZoomWindowEnd = [this] { calls.push_back(kWindowEnd); };
    cb.onWindowPicked = [this](double x1, double y1, double x2, double y2) {
      calls.push_back({CallKind::Picked, x1, y1, x2, y2});
    };
    // An empty optional means the rectangle is to be taken away and is recorded as RectHide. A
    // rectangle of zero size still counts as shown, as at the start of a drag.
    cb.onWindowRect = [this](std::optional<WindowRect> r) {
      calls.push_back(r ? rectCall(r->left, r->top, r->width, r->height) : kRectHide);
    };
    return cb;
  }

  std::vector<Call> calls;
};

// Cancel ends the one pointer named in its event, while CancelTouches stands for
// cancelAll(PointerKind::Touch) and needs no event.
enum class Op : std::uint8_t { Down, Move, Up, Cancel, CancelTouches, Wheel, Leave };

// run() reads just the member that op calls for: wheel for Wheel, e for Down, Move, Up and Cancel.
// CancelTouches and Leave read neither, so both members can be left empty.
struct Step {
  Op op;
  PointerEvent e;
  WheelInput wheel;
};

// Turns the button that changed into the bit for the buttons held. Anything but the three listed
// buttons gives 0, the same as no button held.
unsigned maskOf(PointerButton b) {
  switch (b) {
    case PointerButton::Left: return kLeftButton;
    case PointerButton::Middle: return kMiddleButton;
    case PointerButton::Right: return kRightButton;
    default: return 0;
  }
}

// The mouse is pointer 1 in every mouse step. With the default time all events of a sequence share
// one instant, so a case about a time limit has to pass t itself.
Step mouseDown(PointerButton b, double x, double y, double t = 1000) {
  return {Op::Down, {1, PointerKind::Mouse, b, maskOf(b), x, y, t}, {}};
}
// A move changes no button, hence None; what is held comes in the mask, and a mask of 0 is plain
// hovering.
Step mouseMove(unsigned buttons, double x, double y, double t = 1000) {
  return {Op::Move, {1, PointerKind::Mouse, PointerButton::None, buttons, x, y, t}, {}};
}
// The mask is 0 because it describes the state after the release, when nothing is held any more.
Step mouseUp(PointerButton b, double x, double y, double t = 1000) {
  return {Op::Up, {1, PointerKind::Mouse, b, 0, x, y, t}, {}};
}
// The id tells fingers apart, so a finger must keep its id from Down to Up. Every op carries the
// same button and mask, even Up, where mouseUp sends a mask of 0.
Step touch(Op op, int id, double x, double y, double t) {
  return {op, {id, PointerKind::Touch, PointerButton::Left, kLeftButton, x, y, t}, {}};
}
Step pen(Op op, double x, double y, double t) {
  return {op, {2, PointerKind::Pen, PointerButton::Left, kLeftButton, x, y, t}, {}};
}
// The pointer is fixed at (30, 40), which is why the expected wheel zooms are all about that
// point.
Step wheelStep(double delta, WheelDeltaMode mode, bool ctrl) {
  return {Op::Wheel, {}, {delta, mode, 30, 40, ctrl}};
}

// A one-finger tap at (x, y) pressed at t and lifted 100 ms later.
std::vector<Step> tap(double x, double y, double t) {
  return {touch(Op::Down, 7, x, y, t), touch(Op::Up, 7, x, y, t + 100)};
}

// Two fingers 100 px apart, pressed 10 ms apart and lifted 100 ms later.
std::vector<Step> twoFingerTap(double t) {
  return {touch(Op::Down, 1, 100, 100, t), touch(Op::Down, 2, 200, 100, t + 10),
          touch(Op::Up, 1, 100, 100, t + 100), touch(Op::Up, 2, 200, 100, t + 110)};
}

// Joins gestures without shifting their times, so each part has to be built with times later than
// those of the part before it.
std::vector<Step> concat(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// zoomWindowMode is set before the first step and modeAfter is compared after the last. expected
// lists the calls completely and in order, so a superfluous call fails the case just as a missing
// one does.
struct Scenario {
  std::string name;
  bool zoomWindowMode;
  std::vector<Step> steps;
  std::vector<Call> expected;
  bool modeAfter;
};

// The switch has no default: an Op added without a case here would be skipped silently.
void run(PointerController& controller, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.op) {
      case Op::Down: controller.pointerDown(s.e); break;
      case Op::Move: controller.pointerMove(s.e); break;
      case Op::Up: controller.pointerUp(s.e); break;
      case Op::Cancel: controller.pointerCancel(s.e); break;
      case Op::CancelTouches: controller.cancelAll(PointerKind::Touch); break;
      case Op::Wheel: controller.wheel(s.wheel); break;
      case Op::Leave: controller.pointerLeave(); break;
    }
  }
}

// The expected wheel factor is 1.0015 to the power of minus the pixels, or 1.01 with ctrl. A line
// counts as 16 px and a page as 400, so 3 lines give 1.0015^-48 and one page back 1.0015^400. A
// zoom window pressed at (10, 10) first shows an empty rectangle; moving to (6, 15) shows left 6,
// top 10, size 4 by 5; releasing at (5, 15) zooms to the corners in drag order, unsorted, with the
// release point rather than the last move as the second.
TEST(PointerController, TurnsInputIntoNavigation) {
  using PB = PointerButton;
  // The midpoint of the fingers moves from (100 + 200) / 2 = 150 to (213 + 100) / 2 = 156.5, a pan
  // of 6.5. Their distance grows from 100 to 113, so a zoom by 1.13 about the new midpoint follows
  // the pan.
  const double pinchPan = (213 + 100) / 2.0 - 150;
  // Many cases sit right on a limit, so changing a threshold or swapping < for <= in the
  // controller breaks them. Middle presses 399 ms apart pair up, at 400 ms they do not; both sides
  // of a zoom window must exceed 4 px; a press of 250 ms or a move of 12 px is no tap; taps 320 ms
  // or 40 px apart, and two-finger taps 480 ms apart, no longer pair up. Order is part of the
  // expectation as well: a mouse drag reports the cursor before it pans, while touch and pen
  // report no cursor.
  const std::vector<Scenario> cases = {
      {"wheel notch of 100 zooms out about the pointer",
       false,
       {wheelStep(100, WheelDeltaMode::Pixel, false)},
       {zoomAtCall(std::pow(1.0015, -100), 30, 40)},
       false},
      {"wheel notch with ctrl zooms faster",
       false,
       {wheelStep(100, WheelDeltaMode::Pixel, true)},
       {zoomAtCall(std::pow(1.01, -100), 30, 40)},
       false},
      {"wheel lines and pages are converted to pixels",
       false,
       {wheelStep(3, WheelDeltaMode::Line, false), wheelStep(-1, WheelDeltaMode::Page, false)},
       {zoomAtCall(std::pow(1.0015, -48), 30, 40), zoomAtCall(std::pow(1.0015, 400), 30, 40)},
       false},
      {"left drag pans and reports the cursor",
       false,
       {mouseDown(PB::Left, 10, 10), mouseMove(kLeftButton, 15, 20), mouseUp(PB::Left, 15, 20)},
       {cursorCall(15, 20), panCall(5, 10)},
       false},
      {"middle drag pans",
       false,
       {mouseDown(PB::Middle, 10, 10), mouseMove(kMiddleButton, 7, 4)},
       {cursorCall(7, 4), panCall(-3, -6)},
       false},
      {"right drag does nothing",
       false,
       {mouseDown(PB::Right, 10, 10), mouseMove(kRightButton, 50, 50), mouseUp(PB::Right, 50, 50)},
       {cursorCall(50, 50)},
       false},
      {"hovering reports the cursor only, leaving reports the leave",
       false,
       {mouseMove(0, 3, 4), {Op::Leave, {}, {}}},
       {cursorCall(3, 4), kLeave},
       false},
      {"middle presses 399 ms apart zoom to extents",
       false,
       {mouseDown(PB::Middle, 5, 5, 1000), mouseUp(PB::Middle, 5, 5, 1050),
        mouseDown(PB::Middle, 5, 5, 1399)},
       {kExtents},
       false},
      {"middle presses 400 ms apart do not",
       false,
       {mouseDown(PB::Middle, 5, 5, 1000), mouseUp(PB::Middle, 5, 5, 1050),
        mouseDown(PB::Middle, 5, 5, 1400)},
       {},
       false},
      {"a third middle press right after a double click starts over",
       false,
       {mouseDown(PB::Middle, 5, 5, 1000), mouseUp(PB::Middle, 5, 5, 1010),
        mouseDown(PB::Middle, 5, 5, 1100), mouseUp(PB::Middle, 5, 5, 1110),
        mouseDown(PB::Middle, 5, 5, 1200)},
       {kExtents},
       false},
      {"zoom window dragged more than 4 px both ways zooms and ends the mode",
       true,
       {mouseDown(PB::Left, 10, 10), mouseMove(kLeftButton, 6, 15), mouseUp(PB::Left, 5, 15)},
       {rectCall(10, 10, 0, 0),
        cursorCall(6, 15),
        rectCall(6, 10, 4, 5),
        kRectHide,
        {CallKind::ZoomWindow, 10, 10, 5, 15},
        kWindowEnd},
       false},
      {"zoom window of 4 px horizontally does not zoom and keeps the mode",
       true,
       {mouseDown(PB::Left, 10, 10), mouseUp(PB::Left, 14, 60)},
       {rectCall(10, 10, 0, 0), kRectHide},
       true},
      {"zoom window of 4 px vertically does not zoom either",
       true,
       {mouseDown(PB::Left, 10, 10), mouseUp(PB::Left, 60, 6)},
       {rectCall(10, 10, 0, 0), kRectHide},
       true},
      {"a cancelled zoom window does not zoom",
       true,
       {touch(Op::Down, 1, 10, 10, 1000), touch(Op::Cancel, 1, 90, 90, 1100)},
       {rectCall(10, 10, 0, 0), kRectHide},
       true},
      {"cancelling the touches ends a touch zoom window without zooming",
       true,
       {touch(Op::Down, 1, 10, 10, 1000),
        touch(Op::Move, 1, 90, 90, 1050),
        {Op::CancelTouches, {}, {}},
        touch(Op::Move, 1, 95, 95, 1100),
        touch(Op::Up, 1, 95, 95, 1150)},
       {rectCall(10, 10, 0, 0), rectCall(10, 10, 80, 80), kRectHide},
       true},
      {"after cancelled touches one new finger pans instead of pinching against ghosts",
       false,
       {touch(Op::Down, 1, 100, 100, 1000),
        touch(Op::Down, 2, 200, 100, 1010),
        {Op::CancelTouches, {}, {}},
        touch(Op::Down, 3, 50, 50, 1100),
        touch(Op::Move, 3, 60, 55, 1150)},
       {panCall(10, 5)},
       false},
      {"a cancelled touch is no tap",
       false,
       concat({{touch(Op::Down, 7, 50, 50, 1000), {Op::CancelTouches, {}, {}}}, tap(50, 50, 1100)}),
       {},
       false},
      {"cancelling the touches leaves the mouse pressed",
       false,
       {mouseDown(PB::Left, 10, 10), {Op::CancelTouches, {}, {}}, mouseMove(kLeftButton, 12, 10)},
       {cursorCall(12, 10), panCall(2, 0)},
       false},
      {"the right button starts no zoom window",
       true,
       {mouseDown(PB::Right, 10, 10), mouseMove(kRightButton, 50, 50), mouseUp(PB::Right, 50, 50)},
       {cursorCall(50, 50)},
       true},
      {"a second finger cancels a touch zoom window and starts a pinch",
       true,
       {touch(Op::Down, 1, 100, 100, 1000), touch(Op::Down, 2, 200, 100, 1050),
        touch(Op::Move, 2, 300, 100, 1100)},
       {rectCall(100, 100, 0, 0), kRectHide, panCall(50, 0), zoomAtCall(2, 200, 100)},
       true},
      {"one finger drags the drawing",
       false,
       {touch(Op::Down, 1, 10, 10, 1000), touch(Op::Move, 1, 20, 5, 1300)},
       {panCall(10, -5)},
       false},
      {"a pen drags like a finger",
       false,
       {pen(Op::Down, 10, 10, 1000), pen(Op::Move, 12, 13, 1010)},
       {panCall(2, 3)},
       false},
      {"three fingers move nothing",
       false,
       {touch(Op::Down, 1, 0, 0, 1000), touch(Op::Down, 2, 100, 0, 1000),
        touch(Op::Down, 3, 50, 80, 1000), touch(Op::Move, 3, 90, 90, 1100),
        touch(Op::Move, 1, 30, 30, 1100)},
       {},
       false},
      {"two quick taps close together zoom in about the second",
       false,
       concat({tap(50, 50, 1000), tap(60, 55, 1200)}),
       {zoomAtCall(2, 60, 55)},
       false},
      {"taps 320 ms apart are two taps",
       false,
       concat({tap(50, 50, 1000), tap(50, 50, 1320)}),
       {},
       false},
      {"taps 40 px apart are two taps",
       false,
       concat({tap(50, 50, 1000), tap(90, 50, 1150)}),
       {},
       false},
      {"a tap that moved 12 px is no tap",
       false,
       {touch(Op::Down, 7, 50, 50, 1000), touch(Op::Move, 7, 62, 50, 1020),
        touch(Op::Up, 7, 62, 50, 1050), touch(Op::Down, 7, 62, 50, 1150),
        touch(Op::Up, 7, 62, 50, 1200)},
       {panCall(12, 0)},
       false},
      {"a press of 250 ms is no tap",
       false,
       {touch(Op::Down, 7, 50, 50, 1000), touch(Op::Up, 7, 50, 50, 1250),
        touch(Op::Down, 7, 50, 50, 1300), touch(Op::Up, 7, 50, 50, 1350)},
       {},
       false},
      {"a triple tap zooms once",
       false,
       concat({tap(50, 50, 1000), tap(50, 50, 1150), tap(50, 50, 1300)}),
       {zoomAtCall(2, 50, 50)},
       false},
      {"two two-finger taps zoom out about the centre",
       false,
       concat({twoFingerTap(1000), twoFingerTap(1300)}),
       {zoomAtCall(0.5, 400, 300)},
       false},
      {"two-finger taps 480 ms apart do not",
       false,
       concat({twoFingerTap(1000), twoFingerTap(1480)}),
       {},
       false},
      {"a two-finger contact whose finger moved more than 12 px is a pinch, not a tap",
       false,
       concat({{touch(Op::Down, 1, 100, 100, 1000), touch(Op::Down, 2, 200, 100, 1010),
                touch(Op::Move, 2, 213, 100, 1050), touch(Op::Up, 1, 100, 100, 1100),
                touch(Op::Up, 2, 213, 100, 1110)},
               twoFingerTap(1300)}),
       {panCall(pinchPan, 0), zoomAtCall(113.0 / 100, 156.5, 100)},
       false},
  };

  for (const Scenario& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder and controller for each scenario keep pressed pointers and earlier taps
    // from leaking into the next one, whose times start at 1000 again.
    Recorder recorder;
    PointerController controller(recorder, recorder.callbacks());
    controller.setZoomWindowMode(c.zoomWindowMode);
    run(controller, c.steps);
    // This has to be an ASSERT: the loop below indexes the recorded calls by the expected count
    // and would read past the end if calls were missing. It leaves the whole test, so the
    // scenarios after a failing one do not run.
    ASSERT_EQ(recorder.calls.size(), c.expected.size()) << ::testing::PrintToString(recorder.calls);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_TRUE(sameCall(recorder.calls[i], c.expected[i]))
          << "call " << i << ": " << recorder.calls[i] << ", expected " << c.expected[i];
    }
    // A window that was too small or cancelled leaves the mode on, so another drag can follow; a
    // completed one turns it off.
    EXPECT_EQ(controller.zoomWindowMode(), c.modeAfter);
  }
}

// Drives a real navigator, so the test sees the view the gestures produce.
class NavigatorTarget : public NavigationTarget {
 public:
  // Keeps a reference and owns nothing, so the navigator has to outlive this target.
  explicit NavigatorTarget(ViewNavigator& nav) : m_nav(nav) {}
  void zoomAt(double f, double x, double y) override { m_nav.zoomAt(f, Point{x, y}); }
  void panBy(double dx, double dy) override { m_nav.panBy(dx, dy); }
  void zoomExtents() override { m_nav.zoomExtents(); }
  void zoomWindow(double x1, double y1, double x2, double y2) override {
    m_nav.zoomWindow({x1, y1}, {x2, y2});
  }
  [[nodiscard]] ViewSize viewSize() const override { return m_nav.size(); }

 private:
  ViewNavigator& m_nav;
};

TEST(PointerController, APinchKeepsTheDrawingUnderBothFingers) {
  // a and b are the two fingers, 0 where they are pressed and 1 where they end. A new case must
  // keep the direction from a to b, because pan and zoom alone cannot follow fingers that turn
  // about each other.
  struct Case {
    Point a0, b0, a1, b1;
  };
  const Case cases[] = {
      {{100, 100}, {200, 100}, {50, 100}, {250, 100}},   // spread
      {{300, 200}, {400, 260}, {320, 230}, {420, 290}},  // move together
      {{100, 100}, {300, 300}, {150, 150}, {250, 250}},  // pinch in diagonally
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a0.x) + "," + std::to_string(c.a0.y) + " " +
                 std::to_string(c.b0.x) + "," + std::to_string(c.b0.y) + " -> " +
                 std::to_string(c.a1.x) + "," + std::to_string(c.a1.y) + " " +
                 std::to_string(c.b1.x) + "," + std::to_string(c.b1.y));
    ViewNavigator nav;
    nav.resize(800, 600);
    // With a centre off the origin and a scale of 3, confusing screen with local coordinates
    // shifts the result instead of going unnoticed.
    nav.setView({10, 20, 3});
    NavigatorTarget target(nav);
    PointerController controller(target, {});
    // The drawing points under the fingers have to be taken before the moves change the view; the
    // check at the end asks where these same points have gone.
    const Point la = nav.screenToLocal(c.a0);
    const Point lb = nav.screenToLocal(c.b0);
    controller.pointerDown({1, PointerKind::Touch, PointerButton::Left, 1, c.a0.x, c.a0.y, 1000});
    controller.pointerDown({2, PointerKind::Touch, PointerButton::Left, 1, c.b0.x, c.b0.y, 1010});
    // Both fingers move, one after the other, as touch updates arrive.
    controller.pointerMove({1, PointerKind::Touch, PointerButton::None, 1, c.a1.x, c.a1.y, 1050});
    // In the spread case the first move takes the midpoint from 150 to 125 and the distance from
    // 100 to 150, a zoom by 1.5; this one takes them to 150 and 200, a zoom by 4/3. Together that
    // is a factor of 2 with the midpoint back at 150, so the point that began at x = 100 ends at
    // 50.
    controller.pointerMove({2, PointerKind::Touch, PointerButton::None, 1, c.b1.x, c.b1.y, 1050});
    // Panning with the midpoint and zooming about it keeps both points exactly whenever the
    // fingers end as a shifted and scaled copy of where they began, as in these cases.
    for (const auto& [local, screen] : {std::pair{la, c.a1}, std::pair{lb, c.b1}}) {
      const Point now = nav.localToScreen(local);
      EXPECT_NEAR(now.x, screen.x, 1e-6);
      EXPECT_NEAR(now.y, screen.y, 1e-6);
    }
  }
}

}  // namespace
}  // namespace tavrin::viewer

namespace tavrin::viewer {
namespace {

// Pins the limits of a click from both sides: 4 px and 300 ms still click, 5 px or 301 ms do not.
// A tap clicks as well, but the second tap of a pair is used up by the zoom, so the double tap
// yields the single click at (50, 60).
TEST(PointerController, AShortStillPressIsAClickAndADragIsNot) {
  using PB = PointerButton;
  // Just the clicks are compared; pans and zooms made by the same steps land in the recorder and
  // are not checked here.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<double, double>> clicks;
  };
  const std::vector<Case> cases = {
      {"press and release in place",
       {mouseDown(PB::Left, 10, 10, 1000), mouseUp(PB::Left, 10, 10, 1100)},
       {{10, 10}}},
      {"released 4 px away and 300 ms later still clicks",
       {mouseDown(PB::Left, 10, 10, 1000), mouseUp(PB::Left, 14, 10, 1300)},
       {{14, 10}}},
      {"released 5 px away is a drag",
       {mouseDown(PB::Left, 10, 10, 1000), mouseMove(kLeftButton, 15, 10, 1050),
        mouseUp(PB::Left, 15, 10, 1100)},
       {}},
      {"held 301 ms is no click",
       {mouseDown(PB::Left, 10, 10, 1000), mouseUp(PB::Left, 10, 10, 1301)},
       {}},
      {"the middle and right buttons do not click",
       {mouseDown(PB::Middle, 10, 10, 1000), mouseUp(PB::Middle, 10, 10, 1010),
        mouseDown(PB::Right, 10, 10, 2000), mouseUp(PB::Right, 10, 10, 2010)},
       {}},
      {"a cancelled press does not click",
       {mouseDown(PB::Left, 10, 10, 1000),
        {Op::Cancel, {1, PointerKind::Mouse, PB::Left, 0, 10, 10, 1010}, {}}},
       {}},
      {"a finger's tap clicks, the second tap of a double tap zooms instead",
       concat({tap(50, 60, 1000), tap(52, 61, 1200)}),
       {{50, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder target;
    std::vector<std::pair<double, double>> clicks;
    PointerCallbacks callbacks = target.callbacks();
    // Captures clicks by reference, so the vector is declared before the controller and outlives
    // it.
    callbacks.onClick = [&](double x, double y) { clicks.emplace_back(x, y); };
    PointerController controller(target, callbacks);
    run(controller, c.steps);
    // Exact comparison works because a click is expected at the release point unchanged, as in
    // (14, 10) for a press at (10, 10).
    EXPECT_EQ(clicks, c.clicks);
  }
}

// Picking a window for an export is the zoom-window drag that leaves the view alone.
TEST(PointerController, APickedWindowIsHandedOnWithoutZooming) {
  using PB = PointerButton;
  // There is no starting mode as in Scenario, since every case begins with picking switched on.
  struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<Call> expected;
    bool modeAfter;
  };
  const std::vector<Case> cases = {
      {"a drag hands its corners on and ends the mode",
       {mouseDown(PB::Left, 20, 30), mouseUp(PB::Left, 120, 80)},
       {rectCall(20, 30, 0, 0), kRectHide, {CallKind::Picked, 20, 30, 120, 80}, kWindowEnd},
       false},
      {"a click picks nothing and keeps the mode",
       {mouseDown(PB::Left, 20, 30), mouseUp(PB::Left, 22, 31)},
       {rectCall(20, 30, 0, 0), kRectHide},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    PointerController controller(rec, rec.callbacks());
    // Picking builds on the zoom-window mode: this one call is expected to switch both modes on,
    // which is why both getters are compared with modeAfter below.
    controller.setPickWindowMode(true);
    run(controller, c.steps);
    // Stops before the loop can index past the end of a recorded list that is too short.
    ASSERT_EQ(rec.calls.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_TRUE(sameCall(rec.calls[i], c.expected[i])) << rec.calls[i];
    }
    EXPECT_EQ(controller.zoomWindowMode(), c.modeAfter);
    EXPECT_EQ(controller.pickWindowMode(), c.modeAfter);
  }
  // The plain zoom window never picks.
  Recorder rec;
  PointerController controller(rec, rec.callbacks());
  controller.setPickWindowMode(true);
  // The order of these two calls is the point: asking for the plain zoom window after picking must
  // drop the picking, so the drag zooms the view instead of handing its corners on.
  controller.setZoomWindowMode(true);
  run(controller, {mouseDown(PB::Left, 20, 30), mouseUp(PB::Left, 120, 80)});
  // The four calls are the rectangle shown, the rectangle hidden, the window and the end of the
  // mode, so index 2 is where Picked would stand if picking were still on.
  ASSERT_EQ(rec.calls.size(), 4U);
  EXPECT_EQ(rec.calls[2].kind, CallKind::ZoomWindow);
}

}  // namespace
}  // namespace tavrin::viewer
