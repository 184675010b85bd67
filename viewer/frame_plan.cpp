/*
 * Turns a view and a layout into cameras, scissor rectangles and matrices without touching the
 * GPU. planFrame makes an untwisted camera for the layout itself and, for a paper layout, one pass
 * per usable viewport whose camera makes model space land where that viewport sits on the sheet.
 * The matrix functions turn such a camera into what the vertex programs multiply by, and
 * projectToScreen follows the same path for one point.
 */
#include "viewer/frame_plan.h"

#include <algorithm>
#include <cmath>

namespace tavrin::viewer {

Matrix4 modelViewMatrix(const Camera& camera) {
  // The inverse of "rotate by twist, then move to (cx, cy, 5)": rotate by -twist after
  // moving the camera's position to the origin.
  const double c = std::cos(camera.twist);
  const double s = std::sin(camera.twist);
  // The translation is the camera's centre, rotated and negated, so that the centre lands on the
  // origin: centre (3, 4) with no twist gives (-3, -4).
  const double tx = -(c * camera.cx + s * camera.cy);
  const double ty = -(-s * camera.cx + c * camera.cy);
  return {static_cast<float>(c),
          static_cast<float>(-s),
          0,
          0,
          static_cast<float>(s),
          static_cast<float>(c),
          0,
          0,
          0,
          0,
          1,
          0,
          static_cast<float>(tx),
          static_cast<float>(ty),
          -5,
          1};
}

Matrix4 projectionMatrix(const Camera& camera, double width, double height) {
  // Half the target in drawing units: 800 pixels at 2 per unit give 200, so x from -200 to 200
  // about the camera fills clip space. Width and height must not be zero, as their halves are
  // divided by below.
  const double halfW = width / 2 / camera.scale;
  const double halfH = height / 2 / camera.scale;
  constexpr double kNear = -10;
  constexpr double kFar = 10;
  return {static_cast<float>(1 / halfW),
          0,
          0,
          0,
          0,
          static_cast<float>(1 / halfH),
          0,
          0,
          0,
          0,
          static_cast<float>(-2 / (kFar - kNear)),
          0,
          0,
          0,
          static_cast<float>(-(kFar + kNear) / (kFar - kNear)),
          1};
}

Point projectToScreen(const Camera& camera, double width, double height, Point local) {
  const double c = std::cos(camera.twist);
  const double s = std::sin(camera.twist);
  const double dx = local.x - camera.cx;
  const double dy = local.y - camera.cy;
  const double vx = c * dx + s * dy;
  const double vy = -s * dx + c * dy;
  return {width / 2 + vx * camera.scale, height / 2 - vy * camera.scale};
}

FramePlan planFrame(const FrameParams& p, const scene::SceneLayout& layout,
                    const scene::SceneLayout* model) {
  FramePlan plan;
  plan.camera = {p.view.cx, p.view.cy, p.view.scale, 0};
  if (layout.isModel || !model) return plan;

  const auto s = [&](double x, double y) {
    return Point{(x - p.view.cx) * p.view.scale + p.width / 2,
                 p.height / 2 - (y - p.view.cy) * p.view.scale};
  };
  for (std::size_t i = 0; i < layout.viewports.size(); ++i) {
    const scene::SceneViewport& vp = layout.viewports[i];
    const Point topLeft = s(vp.cx - vp.width / 2, vp.cy + vp.height / 2);
    const Point bottomRight = s(vp.cx + vp.width / 2, vp.cy - vp.height / 2);
    // Edges round outward to keep partly covered pixels, then clamp to the target. y counts from
    // the bottom: in a height of 600, a lower edge at screen y 450.4 gives floor(149.6) = 149.
    const double x = std::max(0.0, std::floor(topLeft.x));
    const double y = std::max(0.0, std::floor(p.height - bottomRight.y));
    const double w = std::min(p.width, std::ceil(bottomRight.x)) - x;
    const double h = std::min(p.height, std::ceil(p.height - topLeft.y)) - y;
    if (w <= 0 || h <= 0) continue;

    // viewHeight model units fill the viewport's height on the sheet: at 2 pixels per sheet unit,
    // a height of 100 showing 5000 units gives 0.04 pixels per unit. A zero viewHeight is caught
    // by the next test.
    const double scale = p.view.scale * vp.height / vp.viewHeight;
    if (!std::isfinite(scale) || scale <= 0) continue;

    const Point centre = s(vp.cx, vp.cy);
    // The pass still projects onto the whole target, so its camera must stand off the view centre
    // by the viewport's distance from the target's middle: 100 pixels right at 0.04 puts it 2500
    // units left when there is no twist.
    const double dx = (centre.x - p.width / 2) / scale;
    const double dy = -(centre.y - p.height / 2) / scale;
    const double c = std::cos(vp.twist);
    const double sn = std::sin(vp.twist);
    const double vx = vp.viewX - model->originX;
    const double vy = vp.viewY - model->originY;

    ViewportPass pass;
    // Skipped viewports make the two lists differ in length, so the pass keeps its index into the
    // layout's list.
    pass.viewport = i;
    pass.scissor = {
        static_cast<int>(std::lround(x * p.pr)), static_cast<int>(std::lround(y * p.pr)),
        static_cast<int>(std::lround(w * p.pr)), static_cast<int>(std::lround(h * p.pr))};
    pass.camera = {vx - (c * dx - sn * dy), vy - (sn * dx + c * dy), scale, vp.twist};
    plan.viewports.push_back(pass);
  }
  return plan;
}

}  // namespace tavrin::viewer
