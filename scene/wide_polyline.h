#pragma once

#include "loader/drawing.h"
#include "scene/curves.h"

namespace tavrin::scene {

// True for a polyline drawn filled with its widths: a positive constant width or any
// vertex with a positive start or end width.
bool hasWidths(const loader::PolylineData& p) noexcept;

// Appends the triangles (three points each, flat) of a 2D polyline with widths, in its
// own coordinates: every flattened sub-segment becomes a quad whose width changes linearly
// from the segment's start width to its end width. Where two wide pieces meet at an angle,
// the outer side is closed with a mitre reaching at most 4 half widths from the corner,
// else with a bevel, so that a wide "4" keeps its spike. Pieces of no width go to `thin`
// (x0, y0, x1, y1 each) when it is given, to be drawn as lines. `tol` is the chord
// tolerance for bulges.
void widePolylineTriangles(const loader::PolylineData& p, double tol, Points& out,
                           Points* thin = nullptr);

}  // namespace tavrin::scene
