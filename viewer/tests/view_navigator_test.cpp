/*
 * Checks the viewer's zoom and pan arithmetic first as free functions, then through a navigator
 * that keeps a view per layout. A view is a centre in local coordinates (world minus the layout's
 * origin) plus a scale in pixels per drawing unit. The navigator tests build small scenes in
 * memory, feed them in through the scene and layout calls, and compare the resulting view with
 * hand-worked numbers. They share a fixture whose callbacks count redraw and view-change
 * notifications, so a test that checks an exact count zeroes the counters just before the action.
 */
#include "viewer/view_navigator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tavrin::viewer {
namespace {

// Puts the origin at the middle of the bounds, so fitting the layout's own box gives local centre
// 0,0. Without bounds the origin keeps its default.
scene::SceneLayout modelLayout(std::optional<scene::Bounds> bounds) {
  scene::SceneLayout l;
  l.name = "Model";
  l.isModel = true;
  l.bounds = bounds;
  if (bounds) {
    l.originX = (bounds->minX + bounds->maxX) / 2;
    l.originY = (bounds->minY + bounds->maxY) / 2;
  }
  return l;
}

// The centre tolerance is relative above magnitude 1 and absolute below it, so an expected centre
// of 0 still has room for rounding. The scale tolerance is purely relative, so the expected scale
// must be positive.
void expectNear(const ViewState& actual, const ViewState& expected, double tol = 1e-9) {
  EXPECT_NEAR(actual.cx, expected.cx, tol * std::max(1.0, std::abs(expected.cx)));
  EXPECT_NEAR(actual.cy, expected.cy, tol * std::max(1.0, std::abs(expected.cy)));
  EXPECT_NEAR(actual.scale, expected.scale, tol * expected.scale);
}

// The local point under the pixel is read before and after the zoom and must not move. In the
// first case pixel 100,50 shows local -300,250; at scale 2 the centre has to become -150,125 to
// keep it there. The clamped cases show that the centre must be derived from the scale actually
// reached, not from the requested factor.
TEST(ViewMath, ZoomAboutAPointKeepsTheDrawingPointUnderIt) {
  struct Case {
    ViewState view;
    double factor;
    Point at;
  };
  const ViewSize size{800, 600};
  const Case cases[] = {
      {{0, 0, 1}, 2, {100, 50}},
      {{1e5, -3e4, 0.01}, 0.8608, {799, 599}},
      {{-7, 12, 35}, 1.5, {400, 300}},
      {{3, 4, 5}, 1e30, {10, 590}},   // clamped to the largest scale
      {{3, 4, 5}, 1e-30, {10, 590}},  // clamped to the smallest scale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("view " + std::to_string(c.view.cx) + "," + std::to_string(c.view.cy) + " x" +
                 std::to_string(c.view.scale) + " factor " + std::to_string(c.factor) + " at " +
                 std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    const Point before = screenToLocal(c.view, size, c.at);
    const ViewState next = zoomAt(c.view, size, c.factor, c.at);
    // Compared in drawing units: at the largest scale a rounding of the local point is
    // already a thousandth of a pixel.
    const Point after = screenToLocal(next, size, c.at);
    EXPECT_NEAR(after.x, before.x, 1e-12 * std::max(1.0, std::abs(before.x)));
    EXPECT_NEAR(after.y, before.y, 1e-12 * std::max(1.0, std::abs(before.y)));
    EXPECT_DOUBLE_EQ(next.scale, clampScale(c.view.scale * c.factor));
  }
}

TEST(ViewMath, ScalesAreClampedNotRefused) {
  struct Case {
    double in;
    double out;
  };
  // NaN has no order against either limit, so it gets a result of its own, 1. Zero and negative
  // scales go to the lower limit, which keeps the scale positive for later divisions.
  const Case cases[] = {{1e13, 1e12},
                        {1e-13, 1e-12},
                        {std::numeric_limits<double>::infinity(), 1e12},
                        {std::numeric_limits<double>::quiet_NaN(), 1},
                        {0, 1e-12},
                        {-5, 1e-12},
                        {0.25, 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(clampScale(c.in), c.out);
  }
  ViewNavigator nav;
  // The limits also hold for views set directly and for zooms: 1e12 times 1e-40 would be 1e-28,
  // and 1e-12 is stored.
  nav.setView({1, 2, 5e20});
  EXPECT_EQ(nav.view(), (ViewState{1, 2, 1e12}));
  nav.zoomAt(1e-40);
  EXPECT_EQ(nav.view().scale, 1e-12);
}

// The margin is added on both sides, so the scale is the smaller of width / (box width * (1 + 2 *
// margin)) and the same for height. For the wide box that is min(800 / 110, 600 / 11), about 7.27.
TEST(ViewMath, FitBoundsLeavesTheMarginAlongTheLimitingAxis) {
  struct Case {
    scene::Bounds box;
    double margin;
    ViewSize size;
    ViewState expected;
  };
  const Case cases[] = {
      // Wide box: width limits, 5% of the box's width free left and right.
      {{0, 0, 100, 10}, 0.05, {800, 600}, {50, 5, 800 / 110.0}},
      // Tall box: height limits.
      {{-10, -100, 10, 100}, 0.05, {800, 600}, {0, 0, 600 / 220.0}},
      {{0, 0, 80, 60}, 0, {800, 600}, {40, 30, 10}},
      // A point: its zero size counts as 1e-9.
      {{5, 5, 5, 5}, 0.05, {800, 600}, {5, 5, 600 / 1.1e-9}},
      // A box that makes no finite scale falls back to 1.
      {{0, 0, std::numeric_limits<double>::infinity(), 1},
       0.05,
       {800, 600},
       {std::numeric_limits<double>::infinity(), 0.5, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.box.minX) + "," + std::to_string(c.box.minY) + " " +
                 std::to_string(c.box.maxX) + "," + std::to_string(c.box.maxY));
    const ViewState v = fitBounds(c.box, c.margin, c.size);
    EXPECT_DOUBLE_EQ(v.scale, c.expected.scale);
    // The infinite box has an infinite x centre, so that case checks only the scale and y.
    if (std::isfinite(c.expected.cx)) {
      EXPECT_DOUBLE_EQ(v.cx, c.expected.cx);
    }
    EXPECT_DOUBLE_EQ(v.cy, c.expected.cy);
  }
}

// The drag covers 200 by 100 pixels, which is 100 by 50 units at scale 2. Width allows a factor of
// 4 and height 6, so the new scale is 8.
TEST(ViewMath, ZoomWindowIsTheSameWhicheverWayItIsDragged) {
  const ViewSize size{800, 600};
  const ViewState view{10, 20, 2};
  const Point a{100, 120};
  const Point b{300, 220};
  const ViewState reference = zoomWindow(view, size, a, b);
  const std::pair<Point, Point> drags[] = {
      {b, a}, {{a.x, b.y}, {b.x, a.y}}, {{b.x, a.y}, {a.x, b.y}}};
  for (const auto& [p, q] : drags) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y) + " -> " + std::to_string(q.x) +
                 "," + std::to_string(q.y));
    // Exact equality, because the corners have to be put in order before any arithmetic that could
    // round differently.
    EXPECT_EQ(zoomWindow(view, size, p, q), reference);
  }
  // The window's local rectangle fills the view along its limiting axis, without margin.
  const Point lo = screenToLocal(view, size, {a.x, b.y});
  // Screen y grows downwards and local y upwards, so the corner with the larger screen y is the
  // lower local one.
  const Point hi = screenToLocal(view, size, {b.x, a.y});
  const scene::Bounds shown = visibleBounds(reference, size);
  EXPECT_NEAR(shown.minX, lo.x, 1e-9);
  EXPECT_NEAR(shown.maxX, hi.x, 1e-9);
  // Only the width fills the view. At scale 8 the view is 75 units high against the window's 50,
  // so it reaches past the window above and below.
  EXPECT_LE(shown.minY, lo.y);
  EXPECT_GE(shown.maxY, hi.y);
}

// Half the view in units is size / (2 * scale): 800 / 8 = 100 across and 600 / 8 = 75 up.
TEST(ViewMath, VisibleBoundsSpanTheViewAroundItsCentre) {
  const scene::Bounds b = visibleBounds({10, -5, 4}, {800, 600});
  EXPECT_EQ(b, (scene::Bounds{10 - 100, -5 - 75, 10 + 100, -5 + 75}));
}

// Holds a navigator with an 800 by 600 view and no scene. The scales expected in the tests below
// follow from that size.
class ViewNavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nav.onFrame = [this] { ++frames; };
    nav.onViewChange = [this] { ++viewChanges; };
    nav.resize(800, 600);
    // Reset after the resize, so notifications from the setup itself are not counted.
    frames = 0;
    viewChanges = 0;
  }

  ViewNavigator nav;
  int frames = 0;
  int viewChanges = 0;
};

TEST_F(ViewNavigatorTest, ZoomsToExtentsOrToTheDefaultView) {
  scene::Scene s;
  s.layouts.push_back(modelLayout(scene::Bounds{1000, 2000, 1100, 2010}));
  s.layouts.push_back(modelLayout(std::nullopt));  // nothing drawn, no paper, no viewports
  // Marks the second layout as paper, so with no sheet and no bounds there is nothing to fit and
  // the view falls back to 0,0 at scale 1.
  s.layouts[1].isModel = false;

  nav.setScene(&s);
  // Local coordinates: the box is centred on the layout's origin.
  expectNear(nav.view(), {0, 0, 800 / 110.0});
  // Only a lower bound: how many notifications one scene change sends is left open.
  EXPECT_GT(frames, 0);
  EXPECT_GT(viewChanges, 0);

  nav.setLayout(1);
  EXPECT_EQ(nav.view(), (ViewState{0, 0, 1}));
  EXPECT_EQ(nav.localBounds(), std::nullopt);

  nav.clearScene();
  // Zooming to extents must also work without a scene, and gives the default view.
  nav.zoomExtents();
  EXPECT_EQ(nav.view(), (ViewState{0, 0, 1}));
  EXPECT_EQ(nav.localBounds(), std::nullopt);
}

TEST_F(ViewNavigatorTest, PaperLayoutZoomsToItsSheetNotItsEntities) {
  scene::Scene s;
  s.layouts.push_back(modelLayout(scene::Bounds{0, 0, 1, 1}));
  scene::SceneLayout paper;
  paper.name = "Layout1";
  paper.bounds = scene::Bounds{-100, -100, 500, 400};  // entities far off the sheet
  // The origin is the middle of the entity bounds, not of the sheet, so fitting the wrong box
  // would show up as a centre of 0,0.
  paper.originX = 200;
  paper.originY = 150;
  paper.paper = scene::Bounds{0, 0, 297, 210};
  s.layouts.push_back(paper);

  nav.setScene(&s, 1);
  ASSERT_EQ(nav.currentLayout(), 1);
  // The sheet's centre 148.5,105 becomes local -51.5,-45. Width limits: 800 / 326.7 is about 2.45
  // against 600 / 231, about 2.60.
  expectNear(nav.view(), {148.5 - 200, 105 - 150, std::min(800 / (297 * 1.1), 600 / (210 * 1.1))});
  EXPECT_EQ(nav.localBounds(), (scene::Bounds{-200, -150, 97, 60}));
}

TEST_F(ViewNavigatorTest, LayoutSwitchRestoresViewsAndZoomsFirstVisitsToExtents) {
  scene::Scene s;
  s.layouts.push_back(modelLayout(scene::Bounds{0, 0, 100, 100}));
  s.layouts.push_back(modelLayout(scene::Bounds{0, 0, 10, 50}));
  s.layouts.push_back(modelLayout(scene::Bounds{0, 0, 1, 1}));

  nav.setScene(&s, 7);  // out of range: the last layout
  EXPECT_EQ(nav.currentLayout(), 2);
  nav.setLayout(0);
  // Moves the view away from the extents, so that restoring it later can be told from a fresh fit.
  nav.panBy(30, -12);
  nav.zoomAt(3, Point{10, 10});
  const ViewState a = nav.view();

  viewChanges = 0;
  nav.setLayout(1);
  // A first visit fits the 10 by 50 box, where height limits: 600 / 55 against 800 / 11.
  expectNear(nav.view(), {0, 0, 600 / 55.0});
  EXPECT_GE(viewChanges, 1);
  nav.zoomAt(2);
  const ViewState b = nav.view();

  nav.setLayout(0);
  EXPECT_EQ(nav.view(), a);
  nav.setLayout(1);
  EXPECT_EQ(nav.view(), b);

  // The current index, an index out of range and no scene change nothing.
  viewChanges = 0;
  frames = 0;
  // Index 1 is current and 3 is just past the last of three layouts. Unlike the index given with a
  // new scene, which is brought into range, an index out of range here is ignored.
  for (int index : {1, -1, 3}) nav.setLayout(index);
  EXPECT_EQ(viewChanges, 0);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(nav.currentLayout(), 1);

  // A new scene forgets every stored view.
  nav.setScene(&s, 0);
  expectNear(nav.view(), {0, 0, 600 / 110.0});
}

TEST_F(ViewNavigatorTest, ViewHistoryStepsBackAndForwardPerLayout) {
  scene::Scene s;
  s.layouts.push_back(modelLayout(scene::Bounds{0, 0, 100, 100}));
  s.layouts.push_back(modelLayout(scene::Bounds{0, 0, 10, 50}));
  // What each action does, and the view it is expected to show afterwards, by name.
  enum class Act : std::uint8_t { window, wheel, pan, extents, back, forward, layout0, layout1 };
  struct Step {
    Act act;
    bool changes;  // whether back/forward found a step
    const char* shows;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Wheel zooms and pans merge into one step until something else intervenes, so three of them are
  // undone by a single back to the start. Going back ends such a run: in the fourth case z2 is a
  // new step that replaces z1, and one back from it gives w, not the start.
  const Case cases[] = {
      {"a zoom window and back to the extents",
       {{Act::window, true, "w"},
        {Act::back, true, "start"},
        {Act::back, false, "start"},
        {Act::forward, true, "w"},
        {Act::forward, false, "w"}}},
      {"a run of wheel zooms and pans is one step",
       {{Act::wheel, true, "r1"},
        {Act::pan, true, "r2"},
        {Act::wheel, true, "r3"},
        {Act::back, true, "start"},
        {Act::forward, true, "r3"}}},
      {"a new step after going back drops the forward steps",
       {{Act::window, true, "w"},
        {Act::back, true, "start"},
        {Act::wheel, true, "z"},
        {Act::forward, false, "z"},
        {Act::back, true, "start"}}},
      {"after a back, a wheel zoom starts a new step",
       {{Act::window, true, "w"},
        {Act::wheel, true, "z1"},
        {Act::back, true, "w"},
        {Act::wheel, true, "z2"},
        {Act::back, true, "w"},
        {Act::back, true, "start"}}},
      {"each layout keeps its own",
       {{Act::window, true, "w0"},
        {Act::layout1, true, "start1"},
        {Act::back, false, "start1"},
        {Act::window, true, "w1"},
        {Act::layout0, true, "w0"},
        {Act::back, true, "start"},
        {Act::layout1, true, "w1"},
        {Act::back, true, "start1"}}},
      {"zooming to extents again is a step; the same view twice is not",
       {{Act::window, true, "w"},
        {Act::extents, true, "start"},
        {Act::extents, true, "start"},
        {Act::back, true, "w"},
        {Act::back, true, "start"},
        {Act::back, false, "start"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the scene clears the stored views and the history, so one navigator can serve all
    // cases in turn.
    nav.setScene(&s, 0);
    EXPECT_FALSE(nav.canViewBack()) << "a new scene starts without history";
    std::map<std::string, ViewState, std::less<>> named{{"start", nav.view()}};
    int windows = 0;
    for (const Step& step : c.steps) {
      bool found = true;
      switch (step.act) {
        case Act::window:
          // Shifts the first corner by 10 pixels each time, so that two windows in one case cannot
          // give the same view.
          nav.zoomWindow({100.0 + 10 * windows, 100}, {300, 250});
          ++windows;
          break;
        case Act::wheel: nav.zoomAt(1.25, Point{200, 150}); break;
        case Act::pan: nav.panBy(40, -25); break;
        case Act::extents: nav.zoomExtents(); break;
        case Act::back: found = nav.viewBack(); break;
        case Act::forward: found = nav.viewForward(); break;
        case Act::layout0: nav.setLayout(0); break;
        case Act::layout1: nav.setLayout(1); break;
      }
      SCOPED_TRACE(step.shows);
      // Actions other than back and forward leave found at true, so their steps list true even
      // when the view stays the same.
      EXPECT_EQ(found, step.changes);
      // The first time a name appears it names the view shown; later it must be shown again.
      const auto [it, fresh] = named.try_emplace(step.shows, nav.view());
      if (!fresh) {
        EXPECT_EQ(nav.view(), it->second);
      }
    }
  }
  nav.clearScene();
  EXPECT_FALSE(nav.viewBack());
  EXPECT_FALSE(nav.viewForward());
}

TEST_F(ViewNavigatorTest, ResizeKeepsCentreAndScaleAndReportsOnlyRealChanges) {
  nav.setView({12, -4, 3});
  frames = 0;
  viewChanges = 0;

  // Sizes are cut down to whole pixels, not rounded: 1024.9 becomes 1024.
  nav.resize(1024.9, 700.2);
  EXPECT_EQ(nav.size(), (ViewSize{1024, 700}));
  EXPECT_EQ(nav.view(), (ViewState{12, -4, 3}));
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(viewChanges, 1);
  // The centre of the view still shows the same local point.
  const Point c = nav.screenToLocal({512, 350});
  EXPECT_DOUBLE_EQ(c.x, 12);
  EXPECT_DOUBLE_EQ(c.y, -4);

  nav.resize(1024.5, 700.9);  // same whole pixels
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(viewChanges, 1);

  // Each side is held to at least one pixel.
  nav.resize(0, -3);
  EXPECT_EQ(nav.size(), (ViewSize{1, 1}));
}

TEST_F(ViewNavigatorTest, WorldConversionsUseTheCurrentLayoutsOrigin) {
  // Without a scene there is no origin to convert with, so both directions return no value.
  EXPECT_EQ(nav.screenToWorld({1, 1}), std::nullopt);
  EXPECT_EQ(nav.worldToScreen({1, 1}), std::nullopt);

  scene::Scene s;
  s.layouts.push_back(modelLayout(scene::Bounds{1e6, 2e6, 1e6 + 40, 2e6 + 30}));
  nav.setScene(&s);
  nav.setView({5, -5, 2});
  const Point world = *nav.screenToWorld({100, 200});
  const Point local = nav.screenToLocal({100, 200});
  // The origin is the box's middle, 1e6 + 20 and 2e6 + 15. Pixel 100,200 is local -145,45 and so
  // world 999875,2000060.
  EXPECT_DOUBLE_EQ(world.x, local.x + 1e6 + 20);
  EXPECT_DOUBLE_EQ(world.y, local.y + 2e6 + 15);
  const Point back = *nav.worldToScreen(world);
  // Coordinates in the millions leave fewer digits for the fraction, so the way back is checked
  // with a tolerance.
  EXPECT_NEAR(back.x, 100, 1e-6);
  EXPECT_NEAR(back.y, 200, 1e-6);
}

TEST_F(ViewNavigatorTest, ZoomToWorldShowsTheBoxWithAWideMarginAndAPixelCap) {
  nav.zoomToWorld({0, 0, 10, 10});  // no scene: nothing happens
  EXPECT_EQ(nav.view(), (ViewState{0, 0, 1}));

  scene::Scene s;
  s.layouts.push_back(modelLayout(scene::Bounds{100, 100, 300, 200}));
  nav.setScene(&s);

  struct Case {
    scene::Bounds world;
    double maxPx;
    ViewState expected;
  };
  // The layout's origin is 200,150. With a margin of 0.5 the 20 by 2 box counts as 40 by 4, so
  // width limits at 800 / 40 = 20. The cap limits the box's height: 24 / 2 = 12 wins over 20,
  // while 1000 / 2 = 500 does not. A cap of 0 means none.
  const Case cases[] = {
      // Margin 0.5: the box fills half the view along its limiting axis.
      {{110, 150, 130, 152}, 0, {120 - 200, 151 - 150, 400.0 / 20}},
      // Capped: 2 units tall shown no taller than 24 pixels.
      {{110, 150, 130, 152}, 24, {120 - 200, 151 - 150, 12}},
      // The cap only ever shrinks.
      {{110, 150, 130, 152}, 1000, {120 - 200, 151 - 150, 400.0 / 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("maxPx " + std::to_string(c.maxPx));
    nav.zoomToWorld(c.world, c.maxPx);
    expectNear(nav.view(), c.expected);
  }
}

}  // namespace
}  // namespace tavrin::viewer
