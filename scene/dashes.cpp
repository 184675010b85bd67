/*
 * Cuts a flat polyline into dashes and dots by walking along its length, and turns a pattern so
 * that it starts partway through. The walk tracks the current element, what is left of it and
 * whether a dash is open. It carries these across corners, so the spacing follows the path instead
 * of restarting at each segment. A rotated pattern is an ordinary pattern that the cutter accepts.
 */
#include "scene/dashes.h"

#include <cmath>

namespace tavrin::scene {

bool applyDashes(std::span<const double> points, std::span<const double> pattern, Dashes& out) {
  out.clear();
  const std::size_t count = pattern.size();
  const std::size_t n = points.size() / 2;
  if (count < 2 || n < 2) return false;
  double total = 0;
  bool marks = false;
  for (const double e : pattern) {
    total += std::abs(e);
    marks = marks || e >= 0;
  }
  // A pattern of gaps alone would make the line vanish without a trace; it is drawn
  // continuous like any other pattern that cannot be shown.
  if (!marks) return false;
  // An infinite element would never end; such a pattern is as unusable as an empty one.
  if (!(total > 0) || !std::isfinite(total)) return false;
  double length = 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    length += std::hypot(points[2 * k + 2] - points[2 * k], points[2 * k + 3] - points[2 * k + 1]);
  }
  if (!(length > 0) || !std::isfinite(length)) return false;
  // Estimated from the average element: a length of 100 with pattern {3, -2} gives 100 / 5 * 2 =
  // 40 pieces.
  if (length / total * static_cast<double>(count) > kMaxDashPieces) return false;

  std::size_t i = 0;
  double r = std::abs(pattern[0]);
  bool open = false;
  std::size_t dashStart = 0;
  // Records only where an element starts; the walk below adds a dash's later points and its end.
  auto begin = [&](double x, double y) {
    if (pattern[i] > 0) {
      open = true;
      dashStart = out.points.size() / 2;
      out.points.push_back(x);
      out.points.push_back(y);
    } else {
      open = false;
      if (pattern[i] == 0) {
        out.dots.push_back(x);
        out.dots.push_back(y);
      }
    }
  };
  auto advance = [&](double x, double y) {
    i = (i + 1) % count;
    r = std::abs(pattern[i]);
    begin(x, y);
  };
  begin(points[0], points[1]);

  for (std::size_t k = 0; k + 1 < n; ++k) {
    double ax = points[2 * k];
    double ay = points[2 * k + 1];
    const double bx = points[2 * k + 2];
    const double by = points[2 * k + 3];
    double d = std::hypot(bx - ax, by - ay);
    // Repeated points have no direction, and dividing by their zero distance would spoil ux and
    // uy.
    if (!(d > 0)) continue;
    const double ux = (bx - ax) / d;
    const double uy = (by - ay) / d;
    for (int steps = 0; d > 0 && steps < static_cast<int>(kMaxDashPieces); ++steps) {
      if (r > d) {
        // The element goes on past the corner; an open dash bends round it.
        r -= d;
        if (open) {
          out.points.push_back(bx);
          out.points.push_back(by);
        }
        d = 0;
        continue;
      }
      // The element ends within this segment or exactly at its end. With {3, -2} on a segment of
      // 10, the cuts fall at 3, 5, 8 and 10.
      ax += ux * r;
      ay += uy * r;
      d -= r;
      if (open) {
        out.points.push_back(ax);
        out.points.push_back(ay);
        out.ends.push_back(out.points.size() / 2);
        open = false;
      }
      advance(ax, ay);
      // Consecutive dots land on the same point without spending a step each.
      for (std::size_t hop = 0; pattern[i] == 0 && hop < count; ++hop) advance(ax, ay);
    }
  }
  // A dash cut short by the line's end is kept. One that began exactly there, as at 10 above, has
  // a single point and is rolled back.
  if (open && out.points.size() / 2 - dashStart >= 2) {
    out.ends.push_back(out.points.size() / 2);
  } else if (open) {
    out.points.resize(2 * dashStart);
  }
  return true;
}

// `pattern` must not view `out`, which is cleared while the pattern is still being read.
void rotateDashes(std::span<const double> pattern, double phase, std::vector<double>& out) {
  auto unchanged = [&] { out.assign(pattern.begin(), pattern.end()); };
  if (!(phase > 1e-12)) return unchanged();
  double before = 0;
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    const double len = std::abs(pattern[i]);
    // Strict, so a phase on a boundary starts with the next element whole.
    if (before + len > phase) break;
    before += len;
  }
  if (i == pattern.size()) return unchanged();
  const double consumed = phase - before;
  const double sign = pattern[i] < 0 ? -1 : 1;
  const double rest = std::abs(pattern[i]) - consumed;
  // The split element's used part moves to the end, keeping the total length: {3, -2} at phase 4
  // becomes {-1, 3, -1}.
  out.clear();
  if (rest > 1e-12) out.push_back(sign * rest);
  out.insert(out.end(), pattern.begin() + static_cast<std::ptrdiff_t>(i) + 1, pattern.end());
  out.insert(out.end(), pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(i));
  if (consumed > 1e-12) out.push_back(sign * consumed);
  if (out.size() < 2) unchanged();
}

}  // namespace tavrin::scene
