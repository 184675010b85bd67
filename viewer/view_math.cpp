/*
 * Converts between screen and drawing coordinates and derives new view states for fitting, zooming
 * and panning. Both axes share one scale, and y changes sign on the way because the two systems
 * point in opposite directions. New scales pass through clampScale, while panning keeps the one it
 * is given.
 */
#include "viewer/view_math.h"

#include <algorithm>
#include <cmath>

namespace tavrin::viewer {

double clampScale(double scale) {
  // Tested first because std::clamp would hand a NaN back.
  if (std::isnan(scale)) return 1;
  return std::clamp(scale, kMinScale, kMaxScale);
}

Point screenToLocal(const ViewState& v, ViewSize size, Point screen) {
  return {v.cx + (screen.x - size.width / 2.0) / v.scale,
          v.cy - (screen.y - size.height / 2.0) / v.scale};
}

Point localToScreen(const ViewState& v, ViewSize size, Point local) {
  return {(local.x - v.cx) * v.scale + size.width / 2.0,
          size.height / 2.0 - (local.y - v.cy) * v.scale};
}

ViewState fitBounds(const scene::Bounds& box, double margin, ViewSize size) {
  const double w = std::max(box.maxX - box.minX, 1e-9);
  const double h = std::max(box.maxY - box.minY, 1e-9);
  // The smaller ratio makes both axes fit. A box 100 wide with margin 0.5 in a view 800 wide
  // allows 800 / (100 * 2) = 4.
  const double s =
      std::min(size.width / (w * (1 + 2 * margin)), size.height / (h * (1 + 2 * margin)));
  return {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2,
          clampScale(std::isfinite(s) && s > 0 ? s : 1)};
}

ViewState zoomAt(const ViewState& v, ViewSize size, double factor, Point screen) {
  const Point l = screenToLocal(v, size, screen);
  // The centre must be worked out from the clamped scale, or the point would drift at the limits.
  // With centre 0, scale 1, width 200 and pointer x 150, factor 2 moves cx to 50 - 50 / 2 = 25.
  const double s = clampScale(v.scale * factor);
  return {l.x - (screen.x - size.width / 2.0) / s, l.y + (screen.y - size.height / 2.0) / s, s};
}

ViewState panBy(const ViewState& v, double dx, double dy) {
  return {v.cx - dx / v.scale, v.cy + dy / v.scale, v.scale};
}

ViewState zoomWindow(const ViewState& v, ViewSize size, Point a, Point b) {
  // The larger screen y is the lower local y, so this corner holds both minima.
  const Point lo = screenToLocal(v, size, {std::min(a.x, b.x), std::max(a.y, b.y)});
  const Point hi = screenToLocal(v, size, {std::max(a.x, b.x), std::min(a.y, b.y)});
  return fitBounds({lo.x, lo.y, hi.x, hi.y}, 0, size);
}

scene::Bounds visibleBounds(const ViewState& v, ViewSize size) {
  const Point topLeft = screenToLocal(v, size, {0, 0});
  const Point bottomRight =
      screenToLocal(v, size, {static_cast<double>(size.width), static_cast<double>(size.height)});
  return {topLeft.x, bottomRight.y, bottomRight.x, topLeft.y};
}

std::optional<scene::Bounds> localBounds(const scene::SceneLayout& layout) {
  const std::optional<scene::Bounds>& b = layout.paper ? layout.paper : layout.bounds;
  if (!b) return std::nullopt;
  return scene::Bounds{b->minX - layout.originX, b->minY - layout.originY, b->maxX - layout.originX,
                       b->maxY - layout.originY};
}

ViewState zoomToBox(const scene::Bounds& localBox, double maxPx, ViewSize size) {
  ViewState v = fitBounds(localBox, 0.5, size);
  const double h = localBox.maxY - localBox.minY;
  // The cap only ever reduces the scale and leaves the centre alone: a height of 2 with maxPx 100
  // allows at most 50. A flat box skips it, which avoids dividing by zero.
  if (maxPx > 0 && h > 0 && v.scale * h > maxPx) v.scale = clampScale(maxPx / h);
  return v;
}

}  // namespace tavrin::viewer
