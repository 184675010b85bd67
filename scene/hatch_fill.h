#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "loader/drawing.h"
#include "scene/curves.h"

// Hatch boundaries as closed point loops, and their even-odd fill as triangles. Loops are
// flat point lists without a repeated closing point, in the hatch's object coordinates.
namespace tavrin::scene {

class Triangulator;

// Flattens one boundary loop into `out` (cleared first) with chord tolerance `tol`:
// a polyline loop is always closed; edge loops are joined end to end, turning an edge
// round when the drawing lists it end-first. The result is cleaned with cleanLoop.
// Flattening stops once the loop holds more than `maxPoints` points (by at most one edge or
// bulge, about 4100 points): the loop is then cut short, closed by a chord, and the result
// false.
bool hatchLoopPoints(const loader::HatchLoop& loop, double tol, Points& out,
                     std::size_t maxPoints = std::numeric_limits<std::size_t>::max());

// Drops points that are not finite, points equal (within 1e-12) to the point kept before
// them, and a last point equal to the first.
void cleanLoop(Points& points);

// Shoelace area: positive for a counter-clockwise loop (y up).
double signedArea(std::span<const double> points) noexcept;

// Even-odd crossing test against the closed loop.
bool pointInPolygon(double x, double y, std::span<const double> points) noexcept;

// How a hatch fills its loops: its style (0 normal: nested loops alternate filled and
// unfilled; 1 outer: the outermost area and its first islands only; 2 ignore: the
// outermost loops alone), and per loop whether it is a text box (boundary flag 8), which
// is only ever a hole: one inside a hole is left out rather than filled.
struct LoopFillRule {
  std::int32_t style = 0;
  // One byte per loop, or empty for none.
  std::span<const std::uint8_t> textBoxes;
};

// Appends the triangles (three points each, flat) that fill the loops by the even-odd
// rule: a loop inside an odd number of others is a hole. Loops whose boundaries cross
// each other are filled by the even-odd rule of the crossing counts instead of by
// nesting, so the fill never reaches outside the outermost boundary. Loops with fewer than three
// points are ignored. The nesting search is bounded, so a hatch of a huge number of loops
// ends in a fill that may treat late loops as outer boundaries, never in a hang. Returns
// the steps spent (nesting and triangulation). Triangulation stops, leaving a partial fill,
// once it has spent about `maxWork` steps.
std::int64_t fillLoops(std::span<const Points> loops, Triangulator& triangulator, Points& out,
                       std::int64_t maxWork = std::numeric_limits<std::int64_t>::max(),
                       const LoopFillRule& rule = {});

}  // namespace tavrin::scene
