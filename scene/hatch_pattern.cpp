/*
 * Lays families of parallel lines over a hatch and keeps the parts inside its loops.
 * hatchPatternLines first projects the loops' box onto each family to count line positions, giving
 * up early when there are too many. Then, family by family, it collects where loop edges cross the
 * numbered lines, sorts the crossings by line and distance, and pairs them into spans, which are
 * cut into dashes or kept whole. The crossing and piece limits run across all families together.
 * defaultHatchPattern builds a family in the same form.
 */
#include "scene/hatch_pattern.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tavrin::scene {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kInf = std::numeric_limits<double>::infinity();

// A family's axes: (dx, dy) runs along the lines, (nx, ny) is the normal, and `s` is the signed
// step from one line to the next along that normal.
struct Family {
  double nx, ny, dx, dy, s;
  double lo, hi;  // projections of the box, in line steps
};

Family frame(const loader::HatchPatternLine& f) {
  const double theta = f.angle * kDegToRad;
  Family out{};
  out.nx = -std::sin(theta);
  out.ny = std::cos(theta);
  out.dx = std::cos(theta);
  out.dy = std::sin(theta);
  out.s = f.offset.x * out.nx + f.offset.y * out.ny;
  return out;
}

}  // namespace

bool usableFamily(const loader::HatchPatternLine& family) noexcept {
  const Family f = frame(family);
  // The angle needs no test of its own: a non-finite angle makes `s` NaN, which fails the
  // comparison. The lower limit also protects the divisions by `s` later on.
  return std::isfinite(family.base.x) && std::isfinite(family.base.y) &&
         std::isfinite(family.offset.x) && std::isfinite(family.offset.y) &&
         std::abs(f.s) >= 1e-12 && std::isfinite(f.s);
}

void hatchPatternLines(std::span<const Points> loops,
                       std::span<const loader::HatchPatternLine> families,
                       std::int64_t maxCrossings, std::int64_t maxPieces, PatternScratch& scratch,
                       PatternLines& out) {
  out.lines.clear();
  out.dots.clear();
  out.tooDense = false;
  out.work = 0;
  double minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
  for (const Points& l : loops) {
    for (std::size_t i = 0; i + 1 < l.size(); i += 2) {
      minX = std::min(minX, l[i]);
      minY = std::min(minY, l[i + 1]);
      maxX = std::max(maxX, l[i]);
      maxY = std::max(maxY, l[i + 1]);
    }
  }
  // Without points the bounds stay inverted, and the result is left empty rather than too dense.
  if (!(minX <= maxX && minY <= maxY)) return;

  // One entry per family, unusable ones included, so that both lists share an index.
  std::vector<Family> frames;
  frames.reserve(families.size());
  double total = 0;
  for (const loader::HatchPatternLine& f : families) {
    Family fr = frame(f);
    fr.lo = kInf;
    fr.hi = -kInf;
    if (usableFamily(f)) {
      // The line number changes linearly over the box, so its extremes lie at the corners. With
      // base 0, angle 0 and a step of 2, a corner at y = 10 has line number 5. Taking min and max
      // also covers a negative step.
      for (const auto& [x, y] : {std::pair{minX, minY}, std::pair{maxX, minY},
                                 std::pair{minX, maxY}, std::pair{maxX, maxY}}) {
        const double v = ((x - f.base.x) * fr.nx + (y - f.base.y) * fr.ny) / fr.s;
        fr.lo = std::min(fr.lo, v);
        fr.hi = std::max(fr.hi, v);
      }
      total += fr.hi - fr.lo;
    }
    frames.push_back(fr);
  }
  // Also catches a box so large that its projections are no longer numbers.
  if (!(total <= kMaxHatchLines)) {
    out.tooDense = true;
    return;
  }

  std::int64_t crossingCount = 0;
  std::int64_t pieces = 0;
  for (std::size_t fi = 0; fi < families.size(); ++fi) {
    const loader::HatchPatternLine& f = families[fi];
    const Family& fr = frames[fi];
    if (!usableFamily(f)) continue;
    // Line numbers this far out cannot be placed precisely (nor counted in 64 bits).
    if (!(std::abs(fr.lo) < 1e15 && std::abs(fr.hi) < 1e15)) {
      out.lines.clear();
      out.dots.clear();
      out.tooDense = true;
      return;
    }
    // A spare line on each side absorbs rounding: 0.2 to 5 becomes -1 to 6.
    const auto kLo = static_cast<std::int64_t>(std::floor(fr.lo)) - 1;
    const auto kHi = static_cast<std::int64_t>(std::ceil(fr.hi)) + 1;
    double period = 0;
    // Signs are ignored here: dashes of 5 and -3 repeat every 8.
    for (const double e : f.dashes) period += std::abs(e);

    // Each edge is tested only against the lines its ends lie between (plus one either
    // side for rounding), so the cost follows the crossings rather than lines × edges.
    scratch.crossings.clear();
    for (const Points& l : loops) {
      const std::size_t n = l.size() / 2;
      for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double px = l[2 * j], py = l[2 * j + 1];
        const double qx = l[2 * i], qy = l[2 * i + 1];
        // Fractional line numbers of the edge's two ends; the casts below need finite points, as
        // cleanLoop leaves them.
        const double vp = ((px - f.base.x) * fr.nx + (py - f.base.y) * fr.ny) / fr.s;
        const double vq = ((qx - f.base.x) * fr.nx + (qy - f.base.y) * fr.ny) / fr.s;
        const auto from =
            std::max(kLo, static_cast<std::int64_t>(std::floor(std::min(vp, vq))) - 1);
        const auto to = std::min(kHi, static_cast<std::int64_t>(std::ceil(std::max(vp, vq))) + 1);
        out.work += std::max<std::int64_t>(0, to - from + 1);
        for (std::int64_t k = from; k <= to; ++k) {
          // Each line's origin is computed from its number rather than by repeated addition, so
          // errors do not build up from line to line.
          const double ox = f.base.x + static_cast<double>(k) * f.offset.x;
          const double oy = f.base.y + static_cast<double>(k) * f.offset.y;
          const double a = (px - ox) * fr.nx + (py - oy) * fr.ny;
          const double b = (qx - ox) * fr.nx + (qy - oy) * fr.ny;
          // A point exactly on the line counts as below it, so a vertex on a line
          // gives one crossing or two, never an odd one out.
          if ((a > 0) == (b > 0)) continue;
          // `a` and `b` are the ends' signed distances from the line. They lie on different sides
          // here, so the divisor is not zero: 3 and -1 cross at t = 0.75.
          const double t = a / (a - b);
          const double cx = px + (qx - px) * t;
          const double cy = py + (qy - py) * t;
          const double along = (cx - ox) * fr.dx + (cy - oy) * fr.dy;
          if (!std::isfinite(along)) continue;
          // Past the limit everything is dropped, earlier families' lines too, because the caller
          // fills the whole hatch solid.
          if (++crossingCount > maxCrossings) {
            out.lines.clear();
            out.dots.clear();
            out.tooDense = true;
            return;
          }
          scratch.crossings.emplace_back(k, along);
        }
      }
    }
    // Pairs sort by line number, then by distance, which groups each line's crossings in order
    // along it.
    std::sort(scratch.crossings.begin(), scratch.crossings.end());

    const auto& c = scratch.crossings;
    for (std::size_t i = 0; i < c.size();) {
      std::size_t end = i;
      while (end < c.size() && c[end].first == c[i].first) ++end;
      const double ox = f.base.x + static_cast<double>(c[i].first) * f.offset.x;
      const double oy = f.base.y + static_cast<double>(c[i].first) * f.offset.y;
      // Even-odd filling: the line is inside between the first and second crossing, outside until
      // the third, and so on. Crossings at 0, 4, 6 and 10 give spans 0 to 4 and 6 to 10.
      for (std::size_t p = i; p + 1 < end; p += 2) {
        const double t0 = c[p].second;
        const double t1 = c[p + 1].second;
        // A line that merely touches a vertex yields two equal crossings and no visible span.
        if (t1 - t0 < 1e-12) continue;
        const double span[4] = {ox + t0 * fr.dx, oy + t0 * fr.dy, ox + t1 * fr.dx, oy + t1 * fr.dy};
        bool dashed = false;
        if (f.dashes.size() >= 2 && period > 0) {
          // The phase is measured from the line's origin, so the rhythm runs on across
          // islands and separate spans of the same line.
          double phase = std::fmod(t0, period);
          // fmod keeps the sign of its first argument: with a period of 8, a start at -3 becomes
          // 5.
          if (phase < 0) phase += period;
          rotateDashes(f.dashes, phase, scratch.rotated);
          if (applyDashes(span, scratch.rotated, scratch.dashes)) {
            dashed = true;
            const Dashes& d = scratch.dashes;
            for (std::size_t k = 0; k < d.count(); ++k) {
              const auto dash = d.dash(k);
              // A dash on a straight span needs only its first and last points.
              out.lines.insert(out.lines.end(),
                               {dash[0], dash[1], dash[dash.size() - 2], dash[dash.size() - 1]});
            }
            out.dots.insert(out.dots.end(), d.dots.begin(), d.dots.end());
            pieces += static_cast<std::int64_t>(d.count() + d.dots.size() / 2);
          }
        }
        // Families without a usable dash list, and spans that applyDashes declines, are drawn as
        // one continuous line.
        if (!dashed) {
          out.lines.insert(out.lines.end(), std::begin(span), std::end(span));
          ++pieces;
        }
        // Unlike the crossing limit, this one keeps what is drawn and leaves `tooDense` false. It
        // is checked after a whole span, so the last span's dashes may go past it.
        if (pieces >= maxPieces) return;
      }
      i = end;
    }
  }
}

loader::HatchPatternLine defaultHatchPattern(const loader::HatchData& hatch, double size) {
  loader::HatchPatternLine f;
  f.angle = 45 + hatch.patternAngle;
  const double a = f.angle * kDegToRad;
  // The floor keeps a hatch of zero size from getting a zero spacing, and a scale of 0 counts as
  // 1. A size of 400 at scale 1 gives 10.
  const double spacing =
      std::max(size / 40, 0.000001) * (hatch.patternScale == 0 ? 1 : hatch.patternScale);
  // The offset points straight along the normal, so the spacing is exactly the step between lines.
  f.offset = {-std::sin(a) * spacing, std::cos(a) * spacing};
  return f;
}

}  // namespace tavrin::scene
