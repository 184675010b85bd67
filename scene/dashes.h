#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Dash patterns: a list of element lengths in the units of the geometry they cut, a
// positive element a dash (pen down), a negative one a gap of its absolute length, 0 a
// dot. Pure functions; the builder keeps one `Dashes` as scratch per scene build.
namespace tavrin::scene {

// Past this many pieces per polyline a pattern is too fine to see and the polyline is
// drawn continuous; it also bounds the steps spent on one segment.
inline constexpr double kMaxDashPieces = 20000;

// The cut of one polyline: dashes as polylines of at least two points each, stored flat
// one after another, and dots.
struct Dashes {
  std::vector<double> points;
  // End of each dash in `points`, in points (exclusive).
  std::vector<std::size_t> ends;
  std::vector<double> dots;

  [[nodiscard]] std::size_t count() const noexcept { return ends.size(); }
  [[nodiscard]] std::span<const double> dash(std::size_t k) const noexcept {
    const std::size_t begin = k == 0 ? 0 : ends[k - 1];
    return std::span<const double>(points).subspan(2 * begin, 2 * (ends[k] - begin));
  }
  void clear() noexcept {
    points.clear();
    ends.clear();
    dots.clear();
  }
};

// Cuts the open polyline `points` (flat x0, y0, …; a closed shape repeats its first point)
// by `pattern`, starting with the pattern's first element at the first point. Returns
// false, leaving `out` empty, when the pattern cannot be drawn: fewer than two elements,
// no positive total length, gaps only, a polyline of no length, or more than about
// kMaxDashPieces pieces. Non-finite input declines or ends early; it never loops.
bool applyDashes(std::span<const double> points, std::span<const double> pattern, Dashes& out);

// The pattern started `phase` units into it, so that lines starting at different places
// keep one rhythm; unchanged when the phase is 0 or not within the pattern. Appends to
// `out` after clearing it.
void rotateDashes(std::span<const double> pattern, double phase, std::vector<double>& out);

}  // namespace tavrin::scene
