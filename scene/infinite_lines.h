#pragma once

#include <array>
#include <optional>

#include "scene/scene.h"

// Clipping the endless lines of a batch to what one view shows: the viewer clips them to
// the visible area of every frame, the exports to their page.
namespace tavrin::scene {

// The part of `line` inside `box` (both local to the layout's origin) as x0, y0, x1, y1,
// running along the line's direction; none when it misses the box, or when the box or the
// line is not finite.
std::optional<std::array<double, 4>> clipInfiniteLine(const InfiniteLine& line, const Bounds& box);

// The same for a line through (x, y) along (dx, dy), a ray when `ray` holds.
std::optional<std::array<double, 4>> clipLine(double x, double y, double dx, double dy, bool ray,
                                              const Bounds& box);

}  // namespace tavrin::scene
