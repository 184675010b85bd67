#pragma once

#include <array>
#include <optional>
#include <string>

#include "loader/drawing.h"

// The geometry and texts of annotations that do not depend on the builder's state:
// arrowheads, sizes that follow the dimension scale, and the fallback text of a dimension
// without graphics. The scene builder draws with them (annotations.cpp).
namespace tavrin::scene {

// The header's dimension scale, 1 when absent, zero or not a usable number.
double dimensionScale(const loader::DrawingHeader& header) noexcept;

// The arrowhead length when a record gives none: 2.5 drawing units at dimension scale 1.
double defaultArrowSize(const loader::DrawingHeader& header) noexcept;

// A slender arrowhead with its tip at (x2, y2), pointing from (x1, y1): tip, then the two
// base corners, as one triangle (x, y each). Three times as long as it is wide, and at
// most half as long as the segment it ends, so that it never swallows a short first leg.
// None when the points coincide, `size` is not positive, or anything is not finite.
std::optional<std::array<double, 6>> arrowHead(double x1, double y1, double x2, double y2,
                                               double size) noexcept;

// The text a dimension without graphics shows: its override with the first "<>" replaced
// by the measurement, or the measurement alone when the override is empty or just "<>".
// Measurements are written as the measurement text of paragraph texts writes them.
std::string dimensionText(const loader::DimensionData& dimension);

}  // namespace tavrin::scene
