#pragma once

#include <optional>

#include "scene/scene.h"

// Navigation maths of the drawing view, free of any GPU or toolkit so that it can be tested
// on its own. Screen coordinates are logical pixels from the top-left corner of the view,
// y downwards; local coordinates are drawing units relative to the current layout's origin,
// y upwards. `width` and `height` are the view's size in logical pixels (at least 1).
namespace tavrin::viewer {

inline constexpr double kMinScale = 1e-12;
inline constexpr double kMaxScale = 1e12;

// The point shown at the centre of the view and the logical pixels per drawing unit.
struct ViewState {
  double cx = 0;
  double cy = 0;
  double scale = 1;
  friend bool operator==(const ViewState&, const ViewState&) = default;
};

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct ViewSize {
  int width = 1;
  int height = 1;
  friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

// Clamps to kMinScale..kMaxScale; a NaN becomes 1 so that a bad computation never sticks.
double clampScale(double scale);

Point screenToLocal(const ViewState& v, ViewSize size, Point screen);
Point localToScreen(const ViewState& v, ViewSize size, Point local);

// Fits the box into the view with `margin` of the box's size free on each side along the
// limiting axis. A zero width or height counts as 1e-9; a non-finite or non-positive
// scale becomes 1.
ViewState fitBounds(const scene::Bounds& box, double margin, ViewSize size);

// Zooms by `factor` keeping the local point under `screen` where it is.
ViewState zoomAt(const ViewState& v, ViewSize size, double factor, Point screen);

// Moves the drawing with the pointer by (dx, dy) screen pixels.
ViewState panBy(const ViewState& v, double dx, double dy);

// Fits the screen rectangle spanned by two corners (in any order) to the view.
ViewState zoomWindow(const ViewState& v, ViewSize size, Point a, Point b);

// The local rectangle currently visible.
scene::Bounds visibleBounds(const ViewState& v, ViewSize size);

// The layout's paper if it has one, else its bounds, shifted into local coordinates.
std::optional<scene::Bounds> localBounds(const scene::SceneLayout& layout);

// Shows a local box with a margin of half its size on each side, no taller on screen than
// `maxPx` logical pixels when `maxPx` is positive.
ViewState zoomToBox(const scene::Bounds& localBox, double maxPx, ViewSize size);

}  // namespace tavrin::viewer
