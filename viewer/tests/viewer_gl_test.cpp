/*
 * Runs a real viewer window with a GL context and judges it by the pixels read back, the number of
 * frames drawn and the resulting view. The fixture waits until the window has drawn and its theme
 * change has been painted, so no frame from the set-up is left to upset a count. Tests then apply
 * the window's size, load a small square scene and either call the viewer directly or send Qt
 * events that PointerInput turns into navigation. Frames are drawn from the event loop, so a test
 * has to let it run before it reads the frame count.
 */
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "gl_test_support.h"
#include "testing/prerequisites.h"
#include "viewer/pointer_input.h"
#include "viewer/viewer.h"

namespace tavrin::viewer {
namespace {

using test::rgbOf;

// A square outline in the foreground colour around (1000, 2000), far from the world origin.
std::shared_ptr<const scene::Scene> squareScene() {
  auto s = std::make_shared<scene::Scene>();
  scene::SceneLayout model;
  model.name = "Model";
  model.isModel = true;
  model.bounds = scene::Bounds{990, 1990, 1010, 2010};
  model.originX = 1000;
  model.originY = 2000;
  scene::Batch& b = test::addBatch(model, {"0"});
  // Coordinates are relative to the layout's origin, so -10 to 10 around (1000, 2000) matches the
  // bounds 990 to 1010 and 1990 to 2010. The first corner is repeated so that the fourth line
  // closes the square.
  const float corners[5][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}, {-10, -10}};
  for (int i = 0; i < 4; ++i) {
    test::addLine(b, corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1],
                  test::kForeground);
  }
  s->layouts.push_back(std::move(model));
  // A layout without bounds or paper gives the layout switch test a case with nothing to zoom to.
  scene::SceneLayout empty;
  empty.name = "Layout1";
  s->layouts.push_back(std::move(empty));
  return s;
}

class ViewerGl : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVRIN_REQUIRE(qApp, "a display to make a GL context on");
    viewer = std::make_unique<Viewer>();
    viewer->resize(200, 160);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    // The GL error text is read only after a first frame, when the context has been tried.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->framesDrawn() > 0; }));
    TAVRIN_REQUIRE(viewer->glError().empty(), viewer->glError());
    viewer->setTheme(darkTheme());
    // The frame caused by the theme is waited for here; left pending, it would be counted in a
    // test.
    ASSERT_TRUE(frameFollows());
  }

  // Whether a frame is drawn after the changes made so far.
  bool frameFollows() {
    // The count is taken on entry, so this must be called before the event loop runs again after a
    // change. If no frame is due, the wait runs until it times out and gives false.
    const std::int64_t before = viewer->framesDrawn();
    return QTest::qWaitFor([&] { return viewer->framesDrawn() > before; });
  }

  // Gives the event loop time to draw any frame that might be pending.
  static void settle() { QTest::qWait(100); }

  std::unique_ptr<Viewer> viewer;
};

TEST_F(ViewerGl, ShowsTheSceneZoomedToItsExtents) {
  // The fit made by setScene uses the view's current size, and the scale expected below assumes
  // 160 pixels of height.
  viewer->resizeNow();
  viewer->setScene(squareScene());
  const QImage image = viewer->grabFramebuffer();
  // The framebuffer is in device pixels while the view's conversions give logical ones, so the
  // expected edges are multiplied by this ratio.
  const double pr = viewer->devicePixelRatioF();
  // The outline's screen box, from the view's own conversion of the square's corners.
  const Point topLeft = viewer->localToScreen({-10, 10});
  const Point bottomRight = viewer->localToScreen({10, -10});
  const QRgb white = rgbOf("#ffffff");
  // Grows to the box around all fully white pixels; uniting an empty rectangle with another simply
  // gives the other.
  QRect lit;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Multisampling blends the edges; the middle of a line stays the full colour.
      if (test::rgbAt(image, x, y) == white) lit |= QRect(x, y, 1, 1);
    }
  }
  ASSERT_FALSE(lit.isEmpty());
  // At 160 / 22, about 7.27 pixels per unit, the square is some 145 logical pixels wide and starts
  // near (27, 7), which leaves the pixel at (2, 2) as background. The tolerance covers the line's
  // thickness and rounding to whole pixels.
  EXPECT_NEAR(lit.left(), topLeft.x * pr, 1.5);
  EXPECT_NEAR(lit.top(), topLeft.y * pr, 1.5);
  EXPECT_NEAR(lit.right(), bottomRight.x * pr, 1.5);
  EXPECT_NEAR(lit.bottom(), bottomRight.y * pr, 1.5);
  EXPECT_EQ(test::rgbAt(image, 2, 2), rgbOf(darkTheme().background));
  // 5% of the square's size free around it along the limiting (vertical) axis.
  EXPECT_NEAR(viewer->view().scale, 160 / 22.0, 1e-9);

  // The square's only batch is on layer "0", so hiding that layer must leave no white pixel at
  // all.
  viewer->setHiddenLayers({"0"});
  EXPECT_EQ(test::countOf(viewer->grabFramebuffer(), white), 0);
  viewer->setHiddenLayers({});

  viewer->clearScene();
  // Checked before the next grab: the built content goes with the call itself and does not wait
  // for a frame.
  EXPECT_EQ(viewer->frameRenderer().builtCount(), 0);
  const QImage cleared = viewer->grabFramebuffer();
  EXPECT_EQ(test::countOf(cleared, rgbOf(darkTheme().background)),
            cleared.width() * cleared.height());
}

TEST_F(ViewerGl, DrawsOneFrameForManyRequestsAndNoneWhileNothingChanges) {
  viewer->resizeNow();
  viewer->setScene(squareScene());
  // Both baselines are taken after the new scene's frame, so its upload and its frame are not
  // counted below.
  ASSERT_TRUE(frameFollows());
  const std::int64_t before = viewer->framesDrawn();
  const std::int64_t uploaded = viewer->frameRenderer().renderer().uploadedBytes();
  settle();
  EXPECT_EQ(viewer->framesDrawn(), before);

  // Eight requests are made without returning to the event loop, so they must merge into one
  // frame.
  for (int i = 0; i < 5; ++i) viewer->panBy(3, 1);
  viewer->setTheme(lightTheme());
  viewer->setHiddenLayers({"X"});
  viewer->setShowLineweights(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->framesDrawn() > before; }));
  // The wait above ends at the first frame; this gives a wrongly queued second one time to appear.
  settle();
  EXPECT_EQ(viewer->framesDrawn(), before + 1);
  // Theme, hidden layers and lineweights take effect when drawing, so none of them may send the
  // geometry again.
  EXPECT_EQ(viewer->frameRenderer().renderer().uploadedBytes(), uploaded);
}

TEST_F(ViewerGl, LayoutSwitchAndViewChangesAreReported) {
  int changes = 0;
  viewer->setOnViewChange([&] { ++changes; });
  viewer->resizeNow();
  viewer->setScene(squareScene());
  EXPECT_GE(changes, 1);
  viewer->zoomAt(2, Point{10, 10});
  const ViewState modelView = viewer->view();

  changes = 0;
  viewer->setLayout(1);
  EXPECT_GE(changes, 1);
  EXPECT_EQ(viewer->view(), (ViewState{0, 0, 1}));  // nothing to zoom to
  viewer->setLayout(0);
  EXPECT_EQ(viewer->view(), modelView);
  // Local (0, 0) is the layout's origin, so going to the screen and back to world must give (1000,
  // 2000).
  EXPECT_EQ(*viewer->screenToWorld(viewer->localToScreen({0, 0})), (Point{1000, 2000}));
}

TEST_F(ViewerGl, PointerInputNavigatesFromQtEvents) {
  viewer->resizeNow();
  viewer->setScene(squareScene());
  bool ended = false;
  PointerCallbacks callbacks;
  callbacks.onZoomWindowEnd = [&] { ended = true; };
  auto* input = new PointerInput(viewer.get(), std::move(callbacks));

  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<void(const ViewState& before, const ViewState& after)> check;
  };
  const QPointF at(40, 30);
  // The steps run in order on one viewer, and each starts from the view the last one left. Panning
  // away before the second double-click step matters: the view would otherwise already be fitted
  // and the check would pass without any zoom.
  const std::vector<Step> steps = {
      {"wheel notch down zooms out about the pointer",
       [&] {
         QWheelEvent e(at, viewer->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
         QCoreApplication::sendEvent(viewer.get(), &e);
       },
       [&](const ViewState& b, const ViewState& a) {
         // One wheel notch of -120 counts as an exponent of -100, which shrinks the scale to about
         // 0.861 of what it was.
         EXPECT_NEAR(a.scale / b.scale, std::pow(1.0015, -100), 1e-9);
         const Point p = viewer->screenToLocal({at.x(), at.y()});
         // The same screen point converted with the earlier view; equality means the zoom was
         // anchored at the pointer.
         const Point q = screenToLocal(b, viewer->viewSize(), {at.x(), at.y()});
         EXPECT_NEAR(p.x, q.x, 1e-9);
         EXPECT_NEAR(p.y, q.y, 1e-9);
       }},
      {"left drag pans",
       [&] {
         QTest::mousePress(viewer.get(), Qt::LeftButton, {}, {50, 50});
         QTest::mouseMove(viewer.get(), {60, 45});
         QTest::mouseRelease(viewer.get(), Qt::LeftButton, {}, {60, 45});
       },
       [&](const ViewState& b, const ViewState& a) {
         // The drag goes 10 pixels right and 5 up. The drawing follows the pointer, so the centre
         // moves left and, as local y runs up, down.
         EXPECT_NEAR(a.cx, b.cx - 10 / b.scale, 1e-9);
         EXPECT_NEAR(a.cy, b.cy - 5 / b.scale, 1e-9);
       }},
      {"right drag does nothing and opens no menu",
       [&] {
         QTest::mousePress(viewer.get(), Qt::RightButton, {}, {50, 50});
         QTest::mouseMove(viewer.get(), {90, 95});
         QTest::mouseRelease(viewer.get(), Qt::RightButton, {}, {90, 95});
         QContextMenuEvent menu(QContextMenuEvent::Mouse, {90, 95},
                                viewer->mapToGlobal(QPoint(90, 95)));
         QCoreApplication::sendEvent(viewer.get(), &menu);
         // Qt passes an unaccepted context menu event on to the parent widget, so the viewer has
         // to accept it to keep a menu from opening.
         EXPECT_TRUE(menu.isAccepted());
       },
       [&](const ViewState& b, const ViewState& a) { EXPECT_EQ(a, b); }},
      {"middle double click zooms to extents",
       [&] {
         QTest::mousePress(viewer.get(), Qt::MiddleButton, {}, {20, 20});
         QTest::mouseRelease(viewer.get(), Qt::MiddleButton, {}, {20, 20});
         QTest::mousePress(viewer.get(), Qt::MiddleButton, {}, {20, 20});
         QTest::mouseRelease(viewer.get(), Qt::MiddleButton, {}, {20, 20});
       },
       [&](const ViewState&, const ViewState& a) {
         EXPECT_NEAR(a.scale, 160 / 22.0, 1e-9);
         EXPECT_NEAR(a.cx, 0, 1e-9);
         EXPECT_NEAR(a.cy, 0, 1e-9);
       }},
      {"pan away again", [&] { viewer->panBy(40, 40); }, [](const ViewState&, const ViewState&) {}},
      {"a double-click event in place of the second press counts as the press",
       [&] {
         const QPointF p(20, 20);
         // The held buttons describe the state after the event, so a press includes the middle
         // button and its release does not.
         const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
           QMouseEvent e(type, p, viewer->mapToGlobal(p), Qt::MiddleButton, held, {});
           QCoreApplication::sendEvent(viewer.get(), &e);
         };
         send(QEvent::MouseButtonPress, Qt::MiddleButton);
         send(QEvent::MouseButtonRelease, Qt::NoButton);
         send(QEvent::MouseButtonDblClick, Qt::MiddleButton);
         send(QEvent::MouseButtonRelease, Qt::NoButton);
       },
       [&](const ViewState&, const ViewState& a) { EXPECT_NEAR(a.scale, 160 / 22.0, 1e-9); }},
      {"zoom window fits the dragged rectangle",
       [&] {
         input->setZoomWindowMode(true);
         QTest::mousePress(viewer.get(), Qt::LeftButton, {}, {20, 20});
         QTest::mouseMove(viewer.get(), {120, 100});
         QTest::mouseRelease(viewer.get(), Qt::LeftButton, {}, {120, 100});
       },
       [&](const ViewState& b, const ViewState& a) {
         // The expected view is computed from the view before the drag. The end is reported
         // through the callback and the mode switches itself off, so one activation serves one
         // drag.
         EXPECT_EQ(a, zoomWindow(b, viewer->viewSize(), {20, 20}, {120, 100}));
         EXPECT_TRUE(ended);
         EXPECT_FALSE(input->zoomWindowMode());
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const ViewState before = viewer->view();
    s.act();
    s.check(before, viewer->view());
  }
}

// Qt cancels a touch sequence with an event that names none of its points, so the adapter
// must forget every finger itself.
TEST_F(ViewerGl, ACancelledTouchSequenceLeavesNoGhostFingers) {
  viewer->resizeNow();
  viewer->setScene(squareScene());
  auto* input = new PointerInput(viewer.get(), {});
  QPointingDevice* device = QTest::createTouchDevice();
  const auto cancel = [&] {
    QTouchEvent e(QEvent::TouchCancel, device);
    QCoreApplication::sendEvent(viewer.get(), &e);
  };
  // Found by its object name, so renaming the widget breaks this lookup.
  const auto* band = viewer->findChild<QWidget*>("zoom-window-rect");
  ASSERT_NE(band, nullptr);

  {
    SCOPED_TRACE("a new finger after the cancel pans");
    // A touch sequence is sent when its temporary is destroyed, so each statement here delivers
    // one event.
    QTest::touchEvent(viewer.get(), device).press(0, {50, 50}).press(1, {150, 50});
    cancel();
    // The device still lists fingers 0 and 1 as resting on the screen. After the cancel they must
    // be ignored, or the third finger would not be treated as a single one that pans.
    QTest::touchEvent(viewer.get(), device).stationary(0).stationary(1).press(2, {40, 40});
    const ViewState before = viewer->view();
    QTest::touchEvent(viewer.get(), device).stationary(0).stationary(1).move(2, {50, 45});
    const ViewState after = viewer->view();
    EXPECT_NEAR(after.cx, before.cx - 10 / before.scale, 1e-9);
    // The finger moves down 5 pixels, so the centre moves up in local coordinates. The unchanged
    // scale shows that no pinch was recognised.
    EXPECT_NEAR(after.cy, before.cy + 5 / before.scale, 1e-9);
    EXPECT_EQ(after.scale, before.scale);
    // Lifts every finger so that the next block starts with no touch point held on the shared
    // device.
    QTest::touchEvent(viewer.get(), device)
        .release(0, {50, 50})
        .release(1, {150, 50})
        .release(2, {50, 45});
  }
  {
    SCOPED_TRACE("the rubber band of a touch zoom window goes with the cancel");
    input->setZoomWindowMode(true);
    const ViewState before = viewer->view();
    QTest::touchEvent(viewer.get(), device).press(0, {20, 20});
    QTest::touchEvent(viewer.get(), device).move(0, {120, 100});
    EXPECT_TRUE(band->isVisible());
    cancel();
    EXPECT_FALSE(band->isVisible());
    EXPECT_EQ(viewer->view(), before);
    EXPECT_TRUE(input->zoomWindowMode()) << "a cancel is no finished zoom window";
    // The finger is lifted only after the cancel, and this late release must not complete the
    // window, so the view stays as it was.
    QTest::touchEvent(viewer.get(), device).release(0, {120, 100});
    EXPECT_EQ(viewer->view(), before);
  }
}

}  // namespace
}  // namespace tavrin::viewer
