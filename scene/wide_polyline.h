#pragma once

#include "loader/drawing.h"
#include "scene/curves.h"

namespace tavrin::scene {

// True for a polyline drawn filled with its widths: a positive constant width or any
// vertex with a positive start or end width.
bool hasWidths(const loader::PolylineData& p) noexcept;

// Appends the triangles (three points each, flat) of a 2D polyline with widths, in its
// own coordinates: every flattened sub-segment becomes a quad whose width changes linearly
// from the segment's start width to its end width. Segments are not mitred; at a corner
// the quads overlap on one side and leave a notch on the other, as the drawing's author
// saw them. `tol` is the chord tolerance for bulges.
void widePolylineTriangles(const loader::PolylineData& p, double tol, Points& out);

}  // namespace tavrin::scene
