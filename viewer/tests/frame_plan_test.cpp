/*
 * Checks that planFrame and the camera functions agree about where things land on screen. One test
 * compares the matrices given to GL with the direct projection. The others build a sheet with a
 * single viewport through paperWith, plan a frame over it and compare the resulting camera,
 * scissor rectangle or number of passes with values worked out by hand.
 */
#include "viewer/frame_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace tavrin::viewer {
namespace {

// Where the programs put a local point: the matrices applied as GLSL would, then the
// viewport transform of a target of that size, y flipped to screen space.
Point throughMatrices(const Camera& camera, double width, double height, Point p) {
  const Matrix4 mv = modelViewMatrix(camera);
  const Matrix4 pr = projectionMatrix(camera, width, height);
  const double in[4] = {p.x, p.y, 0, 1};
  double eye[4] = {};
  double clip[4] = {};
  for (int r = 0; r < 4; ++r) {
    // The matrices are column-major: row r of column c is at c * 4 + r, so the x translation is
    // entry 12. Reading them by rows would apply the transpose.
    for (int c = 0; c < 4; ++c) eye[r] += mv[static_cast<std::size_t>(c * 4 + r)] * in[c];
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) clip[r] += pr[static_cast<std::size_t>(c * 4 + r)] * eye[c];
  }
  // After the divide by w, clip coordinates run from -1 to 1. On a 640 x 480 target clip (0, 0)
  // becomes (320, 240), and clip y = 1 becomes row 0.
  return {(clip[0] / clip[3] + 1) / 2 * width, (1 - clip[1] / clip[3]) / 2 * height};
}

TEST(FramePlan, MatricesPlacePointsWhereTheViewSaysTheyAre) {
  struct Case {
    Camera camera;
    Point local;
  };
  const Case cases[] = {
      {{0, 0, 1, 0}, {10, 20}},
      {{100, -50, 2.5, 0}, {90, -40}},
      {{3, 4, 7, std::numbers::pi / 2}, {4, 4}},
      {{-8, 1, 0.5, 0.3}, {20, -11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("camera " + std::to_string(c.camera.cx) + "," + std::to_string(c.camera.cy) +
                 " x" + std::to_string(c.camera.scale) + " twist " +
                 std::to_string(c.camera.twist));
    const Point viaMatrices = throughMatrices(c.camera, 640, 480, c.local);
    const Point expected = projectToScreen(c.camera, 640, 480, c.local);
    EXPECT_NEAR(viaMatrices.x, expected.x, 1e-3);
    EXPECT_NEAR(viaMatrices.y, expected.y, 1e-3);
    // A ViewState is built from a centre and a scale alone, so only untwisted cameras can be
    // compared with localToScreen. In the first case (10, 20) lands at (330, 220) on the 640 x 480
    // target.
    if (c.camera.twist == 0) {
      const Point view =
          localToScreen({c.camera.cx, c.camera.cy, c.camera.scale}, {640, 480}, c.local);
      EXPECT_NEAR(expected.x, view.x, 1e-9);
      EXPECT_NEAR(expected.y, view.y, 1e-9);
    }
  }
}

// The layout origin is the middle of the 400 x 300 sheet, so viewport centres given to this helper
// count from there and not from the sheet's corner.
scene::SceneLayout paperWith(scene::SceneViewport vp) {
  scene::SceneLayout l;
  l.name = "Layout1";
  l.paper = scene::Bounds{0, 0, 400, 300};
  l.originX = 200;
  l.originY = 150;
  l.viewports.push_back(vp);
  return l;
}

TEST(FramePlan, ViewportCameraPutsTheViewCentreAtTheViewportCentreForAnyTwist) {
  scene::SceneLayout model;
  model.isModel = true;
  model.originX = 5000;
  model.originY = -300;

  for (double degrees : {0.0, 90.0, 30.0, -135.0}) {
    SCOPED_TRACE("twist " + std::to_string(degrees));
    scene::SceneViewport vp;
    vp.cx = -60;  // off the sheet's centre, so the offset from the canvas centre matters
    vp.cy = 40;
    vp.width = 100;
    vp.height = 80;
    // Relative to the model origin (5000, -300) this view centre is (120, 50), the point projected
    // below.
    vp.viewX = 5120;
    vp.viewY = -250;
    vp.viewHeight = 20;  // 4 paper units per model unit
    vp.twist = degrees * std::numbers::pi / 180;
    const scene::SceneLayout paper = paperWith(vp);

    FrameParams p;
    p.width = 800;
    p.height = 600;
    p.view = {10, -5, 1.5};
    const FramePlan plan = planFrame(p, paper, &model);
    ASSERT_EQ(plan.viewports.size(), 1u);
    const Camera& cam = plan.viewports[0].camera;
    // Screen pixels per paper unit times paper units per model unit: 1.5 * 80 / 20 = 6.
    EXPECT_DOUBLE_EQ(cam.scale, 1.5 * 4);
    EXPECT_DOUBLE_EQ(cam.twist, vp.twist);

    // The expected centre comes from the paper view alone: x = 400 + (-60 - 10) * 1.5 = 295 and y
    // = 300 - (40 + 5) * 1.5 = 232.5. The twist must not move it.
    const Point centre = localToScreen(p.view, {800, 600}, {vp.cx, vp.cy});
    const Point shown = projectToScreen(cam, 800, 600, {120, 50});  // V in model-local units
    EXPECT_NEAR(shown.x, centre.x, 1e-9);
    EXPECT_NEAR(shown.y, centre.y, 1e-9);

    if (degrees == 90) {
      // A quarter turn clockwise: a model point east of V shows below the viewport centre.
      const Point east = projectToScreen(cam, 800, 600, {121, 50});
      EXPECT_NEAR(east.x, centre.x, 1e-9);
      EXPECT_NEAR(east.y, centre.y + cam.scale, 1e-9);
    }
  }
}

// Rectangles count y from the bottom, as glScissor does, and grow outwards to whole pixels. In the
// first case x runs from 249.5 to 349.5, giving 249 to 350 and a width of 101. Rounding comes
// before the pixel ratio, so ratio 2 gives exactly twice those numbers, 498 and 202, not a tighter
// 499 and 200.
TEST(FramePlan, ScissorRectanglesAreClippedToTheTargetAndScaledToDevicePixels) {
  scene::SceneLayout model;
  model.isModel = true;
  struct Case {
    const char* name;
    double cx, cy, width, height;  // viewport on the paper, local units
    double pr;
    std::optional<ScissorRect> expected;
  };
  // View: local (0, 0) at the centre of an 800 x 600 target, 1 pixel per unit.
  const Case cases[] = {
      {"inside", -100.5, 50.25, 100, 60, 1, ScissorRect{249, 320, 101, 61}},
      {"inside at pixel ratio 2", -100.5, 50.25, 100, 60, 2, ScissorRect{498, 640, 202, 122}},
      {"over the left and top edges", -400, 300, 200, 100, 1, ScissorRect{0, 550, 100, 50}},
      {"wholly outside", 900, 0, 100, 100, 1, std::nullopt},
      {"zero width", 0, 0, 0, 100, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene::SceneViewport vp;
    vp.cx = c.cx;
    vp.cy = c.cy;
    vp.width = c.width;
    vp.height = c.height;
    // A view as high as the viewport shows the model at 1:1, and a height above zero keeps the
    // viewport from being dropped for lacking a scale.
    vp.viewHeight = c.height > 0 ? c.height : 1;
    FrameParams p;
    p.width = 800;
    p.height = 600;
    p.pr = c.pr;
    p.view = {0, 0, 1};
    const FramePlan plan = planFrame(p, paperWith(vp), &model);
    // A viewport with nothing to show has no entry in the plan, rather than one with an empty
    // scissor.
    if (!c.expected) {
      EXPECT_TRUE(plan.viewports.empty());
      continue;
    }
    ASSERT_EQ(plan.viewports.size(), 1u);
    EXPECT_EQ(plan.viewports[0].scissor, *c.expected);
  }
}

TEST(FramePlan, ModelLayoutsAndViewportsWithoutAScaleHaveNoPasses) {
  scene::SceneLayout model;
  model.isModel = true;
  scene::SceneViewport vp;
  vp.width = 10;
  vp.height = 10;
  vp.viewHeight = 10;
  model.viewports.push_back(vp);
  FrameParams p;
  p.width = 100;
  p.height = 100;
  EXPECT_TRUE(planFrame(p, model, &model).viewports.empty());

  // A view height of zero gives no scale to divide by, so the viewport is skipped.
  vp.viewHeight = 0;
  EXPECT_TRUE(planFrame(p, paperWith(vp), &model).viewports.empty());
  vp.viewHeight = 10;
  EXPECT_TRUE(planFrame(p, paperWith(vp), nullptr).viewports.empty());
  // The same viewport with a height and a model does get its pass, which shows that the empty
  // plans above come from the condition each one changes.
  EXPECT_EQ(planFrame(p, paperWith(vp), &model).viewports.size(), 1u);
}

}  // namespace
}  // namespace tavrin::viewer
