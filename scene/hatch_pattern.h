#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "loader/drawing.h"
#include "scene/curves.h"
#include "scene/dashes.h"

// Pattern hatches: families of parallel lines clipped to the hatch's loops by the
// even-odd rule, with the families' dashes laid along them.
namespace tavrin::scene {

// More line positions than this over a hatch's box are too fine to see; the hatch is
// filled solid instead.
inline constexpr double kMaxHatchLines = 4000;

struct PatternLines {
  // Two points (x1, y1, x2, y2) per line.
  Points lines;
  Points dots;
  bool tooDense = false;
  // Steps spent (edge and line tests).
  std::int64_t work = 0;
};

// Scratch reused from hatch to hatch within one scene build.
struct PatternScratch {
  std::vector<std::pair<std::int64_t, double>> crossings;
  std::vector<double> rotated;
  Dashes dashes;
};

// True when the family can be drawn: finite numbers and a spacing between its lines.
bool usableFamily(const loader::HatchPatternLine& family) noexcept;

// Clips every usable family to `loops` (closed point loops, see hatch_fill.h) into `out`
// (cleared first). `tooDense` when the families need more than kMaxHatchLines line
// positions over the loops' box, when the box is not finite, or when the lines would
// cross the loops' edges more than `maxCrossings` times: the caller fills solid then.
// Lines and dots together stop at `maxPieces`.
void hatchPatternLines(std::span<const Points> loops,
                       std::span<const loader::HatchPatternLine> families,
                       std::int64_t maxCrossings, std::int64_t maxPieces, PatternScratch& scratch,
                       PatternLines& out);

// About forty continuous lines at 45° (plus the hatch's pattern angle) across `size`, the
// larger side of the hatch's box; the hatch's pattern scale widens the spacing.
loader::HatchPatternLine defaultHatchPattern(const loader::HatchData& hatch, double size);

}  // namespace tavrin::scene
