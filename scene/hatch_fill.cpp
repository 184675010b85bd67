/*
 * Turns the boundary loops of a hatch into filled triangles. hatchLoopPoints flattens a loop edge
 * by edge and cleans it; fillLoops then sorts such loops by area, finds the direct container of
 * each and drops those the hatch's style leaves out. If the remaining boundaries do not cross,
 * each loop at an even depth is triangulated with its direct children as holes; if they do,
 * slabFill applies the even-odd rule to the edges themselves. Loops are flat x, y lists without a
 * repeated closing point, so walks over edges wrap from the last point to the first. Steps are
 * counted along the way, and what one stage spends is taken off the budget of the next.
 */
#include "scene/hatch_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <variant>

#include "scene/triangulator.h"

namespace tavrin::scene {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Edge visits spent on finding which loop holds which; far beyond any real hatch.
constexpr std::int64_t kNestingWork = 50'000'000;
// Edge pairs spent on finding whether two loops cross; beyond it they are taken as nested.
constexpr std::int64_t kCrossingWork = 20'000'000;

struct Box {
  double minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
};

Box boxOf(double ax, double ay, double bx, double by) {
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// Boxes that merely touch count as meeting, so this test can only let too much through;
// segmentsCross makes the exact decision.
bool boxesMeet(const Box& a, const Box& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Twice the signed area of triangle ABC: positive when C lies left of the direction A to B, zero
// when the three are in line. A (0, 0), B (1, 0), C (0, 1) gives 1.
double cross(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Whether segments AB and CD cross at a point inside both (touching ends do not count).
bool segmentsCross(const double* a, const double* b, const double* c, const double* d) {
  const double d1 = cross(c[0], c[1], d[0], d[1], a[0], a[1]);
  const double d2 = cross(c[0], c[1], d[0], d[1], b[0], b[1]);
  const double d3 = cross(a[0], a[1], b[0], b[1], c[0], c[1]);
  const double d4 = cross(a[0], a[1], b[0], b[1], d[0], d[1]);
  // A and B must lie strictly on opposite sides of CD, and C and D of AB. A zero fails both
  // comparisons, so touching ends and overlapping collinear segments are no crossing.
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Whether the boundaries of two loops cross anywhere; `work` counts the edge pairs tested.
bool loopsCross(const Points& p, const Box& pb, const Points& q, const Box& qb,
                std::int64_t& work) {
  if (!boxesMeet(pb, qb)) return false;
  // Only the edges that reach into the other loop's box can cross it.
  const auto near = [](const Points& l, const Box& other) {
    std::vector<std::size_t> edges;
    const std::size_t n = l.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      if (boxesMeet(boxOf(l[2 * i], l[2 * i + 1], l[2 * j], l[2 * j + 1]), other)) {
        edges.push_back(i);
      }
    }
    return edges;
  };
  // Both scans for near edges visit every edge of their loop, so that cost is charged even when no
  // pair is left to test.
  work += static_cast<std::int64_t>((p.size() + q.size()) / 2);
  const std::vector<std::size_t> pe = near(p, qb);
  const std::vector<std::size_t> qe = near(q, pb);
  const std::size_t pn = p.size() / 2, qn = q.size() / 2;
  for (const std::size_t i : pe) {
    const std::size_t i2 = (i + 1) % pn;
    for (const std::size_t j : qe) {
      if (++work > kCrossingWork) return false;
      const std::size_t j2 = (j + 1) % qn;
      if (segmentsCross(&p[2 * i], &p[2 * i2], &q[2 * j], &q[2 * j2])) return true;
    }
  }
  return false;
}

// The even-odd fill of loops whose boundaries cross, which nesting cannot describe: the
// plane is cut into slabs at every vertex and crossing height; within a slab no edges
// cross, so the edges met, taken in pairs from the left, bound the filled trapezoids.
// Never reaches outside the outermost boundary. Stops once it has spent about `maxWork`.
std::int64_t slabFill(const std::vector<const Points*>& loops, Points& out, std::int64_t maxWork) {
  struct Edge {
    double x0, y0, x1, y1;  // y0 < y1
  };
  std::vector<Edge> edges;
  std::vector<double> ys;
  for (const Points* l : loops) {
    const std::size_t n = l->size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      double x0 = (*l)[2 * i], y0 = (*l)[2 * i + 1], x1 = (*l)[2 * j], y1 = (*l)[2 * j + 1];
      if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
        continue;
      }
      // Recorded before horizontal edges are skipped: each vertex starts one edge of its closed
      // loop, so taking the start heights covers the vertices. A horizontal edge bounds no side of
      // a trapezoid and gives only its height.
      ys.push_back(y0);
      if (y0 == y1) continue;
      if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
      }
      edges.push_back({x0, y0, x1, y1});
    }
  }
  // Ordering by lower end lets the pair search stop at the first edge that starts at or above the
  // current one's top, and lets the sweep below admit edges with a single cursor.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::int64_t work = 0;
  // Crossing heights: pairs of edges whose heights overlap.
  for (std::size_t i = 0; i < edges.size() && work < maxWork; ++i) {
    const Edge& a = edges[i];
    for (std::size_t j = i + 1; j < edges.size() && edges[j].y0 < a.y1; ++j) {
      ++work;
      const Edge& b = edges[j];
      const double pa[2] = {a.x0, a.y0}, pb[2] = {a.x1, a.y1};
      const double pc[2] = {b.x0, b.y0}, pd[2] = {b.x1, b.y1};
      if (!segmentsCross(pa, pb, pc, pd)) continue;
      const double den = (a.x1 - a.x0) * (b.y1 - b.y0) - (a.y1 - a.y0) * (b.x1 - b.x0);
      // Position of the crossing along edge a, from 0 to 1. For (0, 0)-(2, 2) and (2, 0)-(0, 2),
      // `den` is 8 and t is 4 / 8, so the height added is 1. Parallel edges, which would make
      // `den` zero, do not pass segmentsCross.
      const double t = ((b.x0 - a.x0) * (b.y1 - b.y0) - (b.y0 - a.y0) * (b.x1 - b.x0)) / den;
      ys.push_back(a.y0 + t * (a.y1 - a.y0));
    }
  }
  std::sort(ys.begin(), ys.end());
  // Equal heights would make slabs of no height.
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  const auto xAt = [](const Edge& e, double y) {
    // The divisor is positive because horizontal edges were never stored.
    return e.x0 + (e.x1 - e.x0) * (y - e.y0) / (e.y1 - e.y0);
  };
  // Where an active edge passes the slab's middle, bottom and top. The order is taken at the
  // middle because edges that meet at a vertex or crossing share their x at the bottom or top.
  struct Cut {
    double mid, lo, hi;
  };
  std::vector<Cut> cuts;
  std::vector<std::size_t> active;
  std::size_t next = 0;
  for (std::size_t s = 0; s + 1 < ys.size() && work < maxWork; ++s) {
    const double y0 = ys[s], y1 = ys[s + 1];
    const double ym = (y0 + y1) / 2;
    while (next < edges.size() && edges[next].y0 < ym) active.push_back(next++);
    std::erase_if(active, [&](std::size_t i) { return edges[i].y1 <= ym; });
    cuts.clear();
    for (const std::size_t i : active) {
      ++work;
      const Edge& e = edges[i];
      cuts.push_back({xAt(e, ym), xAt(e, y0), xAt(e, y1)});
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.mid < b.mid; });
    // Crossing an edge flips between outside and inside, so cuts at 0, 2, 5 and 9 fill 0 to 2 and
    // 5 to 9 and leave 2 to 5 open. A cut without a partner is ignored.
    for (std::size_t k = 0; k + 1 < cuts.size(); k += 2) {
      const Cut& l = cuts[k];
      const Cut& r = cuts[k + 1];
      // Two triangles split the trapezoid along the diagonal from lower left to upper right; where
      // the sides meet in a point, one of them has no area.
      out.insert(out.end(), {l.lo, y0, r.lo, y0, r.hi, y1, l.lo, y0, r.hi, y1, l.hi, y1});
    }
  }
  return work;
}

// Replaces `out` with the points of one edge, in the direction the edge is drawn.
void edgePoints(const loader::HatchEdge& edge, double tol, Points& out) {
  out.clear();
  if (const auto* l = std::get_if<loader::HatchLineEdge>(&edge)) {
    out.insert(out.end(), {l->x1, l->y1, l->x2, l->y2});
  } else if (const auto* a = std::get_if<loader::HatchArcEdge>(&edge)) {
    // Brings the sweep into (0, 360]: start 350 and end 10 give -340, then 20. Equal angles mean a
    // full circle, not an empty arc.
    double sweep = std::fmod(a->end - a->start, 360.0);
    if (sweep < 0) sweep += 360;
    if (sweep == 0) sweep = 360;
    // Clockwise edges hold their angles measured clockwise, so both start and sweep change sign:
    // 30 to 90 runs from -30 to -90 degrees.
    const double start = a->ccw ? a->start : -a->start;
    appendArc(out, a->cx, a->cy, a->r, start * kDegToRad, (a->ccw ? sweep : -sweep) * kDegToRad,
              tol);
  } else if (const auto* el = std::get_if<loader::HatchEllipseEdge>(&edge)) {
    if (el->ccw) {
      out = ellipsePoints(el->cx, el->cy, el->mx, el->my, el->ratio, el->start * kDegToRad,
                          el->end * kDegToRad, tol);
    } else {
      // Flattened counter-clockwise from -end to -start, then run backwards.
      out = ellipsePoints(el->cx, el->cy, el->mx, el->my, el->ratio, -el->end * kDegToRad,
                          -el->start * kDegToRad, tol);
      // `j` is one past the point to swap, which keeps the unsigned index from wrapping when there
      // are no points. Coordinates are swapped in pairs so x and y stay together.
      for (std::size_t i = 0, j = out.size() / 2; i + 1 < j; ++i, --j) {
        std::swap(out[2 * i], out[2 * (j - 1)]);
        std::swap(out[2 * i + 1], out[2 * (j - 1) + 1]);
      }
    }
  } else if (const auto* s = std::get_if<loader::HatchSplineEdge>(&edge)) {
    // Eight samples per control point, held between 16 and 1000: 1 point gives 16, 10 give 80, 200
    // give 1000.
    const int samples = static_cast<int>(
        std::min<std::size_t>(1000, std::max<std::size_t>(16, 8 * s->controlPoints.size())));
    Points control;
    control.reserve(2 * s->controlPoints.size());
    for (const auto& c : s->controlPoints) control.insert(control.end(), {c.x, c.y});
    const std::span<const double> weights =
        s->weights ? std::span<const double>(*s->weights) : std::span<const double>();
    // Falls back in steps when the curve cannot be evaluated: a smooth curve through the fit
    // points, then the bare control polygon. `control` is moved from only in that last case.
    if (auto pts = nurbsPoints(s->degree, s->knots, control, weights, samples)) {
      out = std::move(*pts);
    } else if (s->fitPoints && !s->fitPoints->empty()) {
      Points fit;
      for (const auto& f : *s->fitPoints) fit.insert(fit.end(), {f.x, f.y});
      out = catmullRomPoints(fit, false);
    } else {
      out = std::move(control);
    }
  }
}

}  // namespace

bool hatchLoopPoints(const loader::HatchLoop& loop, double tol, Points& out,
                     std::size_t maxPoints) {
  out.clear();
  // A loop with neither a polyline nor edges comes back empty but still counts as complete.
  bool complete = true;
  if (loop.polyline) {
    out = bulgePoints(*loop.polyline, true, tol, maxPoints, &complete);
  } else if (loop.edges) {
    Points edge;
    for (const loader::HatchEdge& e : *loop.edges) {
      if (out.size() / 2 > maxPoints) {
        complete = false;
        break;
      }
      edgePoints(e, tol, edge);
      const std::size_t n = edge.size() / 2;
      if (n == 0) continue;
      bool reverse = false;
      if (!out.empty() && n >= 2) {
        const double ex = out[out.size() - 2];
        const double ey = out[out.size() - 1];
        const double first = std::hypot(edge[0] - ex, edge[1] - ey);
        const double last = std::hypot(edge[2 * n - 2] - ex, edge[2 * n - 1] - ey);
        // Turns the edge round only when its end is clearly nearer the path so far: with the start
        // 10 away, an end 4 away reverses it and one 6 away does not. Closed edges have both ends
        // equally far and keep their direction, as does the first edge, which has nothing to join.
        reverse = last < 0.5 * first;
      }
      if (reverse) {
        for (std::size_t k = n; k-- > 0;) out.insert(out.end(), {edge[2 * k], edge[2 * k + 1]});
      } else {
        out.insert(out.end(), edge.begin(), edge.end());
      }
    }
  }
  // Joined edges repeat the point they share; cleaning removes it.
  cleanLoop(out);
  return complete;
}

void cleanLoop(Points& points) {
  constexpr double kSame = 1e-12;
  std::size_t kept = 0;
  // Compacts in place: `kept` never gets ahead of the point being read, so no unread point is
  // overwritten. Comparing with the last kept point, not the last read, keeps a long run of tiny
  // steps from vanishing altogether.
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    const double x = points[i];
    const double y = points[i + 1];
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    if (kept > 0 && std::abs(x - points[2 * kept - 2]) <= kSame &&
        std::abs(y - points[2 * kept - 1]) <= kSame) {
      continue;
    }
    points[2 * kept] = x;
    points[2 * kept + 1] = y;
    ++kept;
  }
  // With only two points left, the last was already compared with the first as its neighbour, so
  // the check starts at three.
  if (kept >= 3 && std::abs(points[2 * kept - 2] - points[0]) <= kSame &&
      std::abs(points[2 * kept - 1] - points[1]) <= kSame) {
    --kept;
  }
  points.resize(2 * kept);
}

double signedArea(std::span<const double> points) noexcept {
  const std::size_t n = points.size() / 2;
  double a = 0;
  // `j` trails `i` by one and starts at the last point, which brings in the closing edge. The unit
  // square sums to 2 and returns 1. With no points `j` wraps, but the loop never runs.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    a += points[2 * j] * points[2 * i + 1] - points[2 * i] * points[2 * j + 1];
  }
  return a / 2;
}

bool pointInPolygon(double x, double y, std::span<const double> points) noexcept {
  const std::size_t n = points.size() / 2;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = points[2 * i], yi = points[2 * i + 1];
    const double xj = points[2 * j], yj = points[2 * j + 1];
    // Counts edges to the right of the point. The half-open height test counts a vertex at exactly
    // this height consistently for its two edges, and skips horizontal edges, so the division is
    // never by zero.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

std::int64_t fillLoops(std::span<const Points> loops, Triangulator& triangulator, Points& out,
                       std::int64_t maxWork, const LoopFillRule& rule) {
  // `loop` indexes the caller's loops, while `parent` indexes the sorted items, with -1 for none;
  // `depth` is the number of loops around this one.
  struct Item {
    std::size_t loop;
    double area;
    double minX, minY, maxX, maxY;
    std::int64_t parent;
    int depth;
  };
  std::vector<Item> items;
  for (std::size_t k = 0; k < loops.size(); ++k) {
    const Points& l = loops[k];
    if (l.size() < 6) continue;
    Item it{k, std::abs(signedArea(l)), kInf, kInf, -kInf, -kInf, -1, 0};
    for (std::size_t i = 0; i + 1 < l.size(); i += 2) {
      it.minX = std::min(it.minX, l[i]);
      it.minY = std::min(it.minY, l[i + 1]);
      it.maxX = std::max(it.maxX, l[i]);
      it.maxY = std::max(it.maxY, l[i + 1]);
    }
    items.push_back(it);
  }
  // NaN areas (from overflowing coordinates) sort as the smallest.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    const double x = std::isnan(a.area) ? -1 : a.area;
    const double y = std::isnan(b.area) ? -1 : b.area;
    // Larger loops come first, so a container precedes its contents and its depth is final when
    // they look it up.
    return x > y;
  });
  std::int64_t work = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Points& l = loops[items[k].loop];
    const double px = l[0], py = l[1];
    // A second probe, the middle of the first edge, helps when the first vertex lies on the other
    // loop's boundary, where the inside test can go either way.
    const double mx = (l[0] + l[2]) / 2, my = (l[1] + l[3]) / 2;
    // Walks back from the next larger loop, so the first container found is the smallest, the
    // direct parent. Nested areas of 100, 50 and 10 get depths 0, 1 and 2.
    for (std::size_t j = k; j-- > 0 && work < kNestingWork;) {
      const Item& c = items[j];
      ++work;
      auto boxHolds = [&c](double x, double y) {
        return x >= c.minX && x <= c.maxX && y >= c.minY && y <= c.maxY;
      };
      const bool p = boxHolds(px, py);
      const bool m = boxHolds(mx, my);
      if (!p && !m) continue;
      const Points& cl = loops[c.loop];
      work += static_cast<std::int64_t>(cl.size() / 2);
      if ((p && pointInPolygon(px, py, cl)) || (m && pointInPolygon(mx, my, cl))) {
        items[k].parent = static_cast<std::int64_t>(j);
        items[k].depth = c.depth + 1;
        break;
      }
    }
  }
  // Which loops take part, by the hatch's style: a text box is only ever a hole, so one
  // that would be filled (inside a hole) is left out.
  std::vector<bool> used(items.size(), true);
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& it = items[k];
    // Flags follow the caller's loop order, not the sorted one; a loop beyond the end of the list
    // is no text box.
    const bool textBox = it.loop < rule.textBoxes.size() && rule.textBoxes[it.loop] != 0;
    // Style 1 keeps depths 0 and 1, style 2 only depth 0.
    if ((rule.style == 1 && it.depth >= 2) || (rule.style == 2 && it.depth >= 1) ||
        (textBox && it.depth % 2 == 0)) {
      used[k] = false;
    }
  }
  // Loops whose boundaries cross: nesting cannot say what is inside, the even-odd rule can.
  {
    std::vector<Box> boxes(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
      boxes[k] = {items[k].minX, items[k].minY, items[k].maxX, items[k].maxY};
    }
    std::int64_t crossingWork = 0;
    bool crossing = false;
    for (std::size_t a = 0; a < items.size() && !crossing && crossingWork < kCrossingWork; ++a) {
      if (!used[a]) continue;
      for (std::size_t b = a + 1; b < items.size() && !crossing; ++b) {
        if (!used[b]) continue;
        crossing = loopsCross(loops[items[a].loop], boxes[a], loops[items[b].loop], boxes[b],
                              crossingWork);
      }
    }
    work += crossingWork;
    if (crossing) {
      // Only loops that take part are passed on, since any other would flip inside and outside in
      // the slabs.
      std::vector<const Points*> chosen;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (used[k]) chosen.push_back(&loops[items[k].loop]);
      }
      return work + slabFill(chosen, out, maxWork - work);
    }
  }
  // Holes listed after their outer loop: children by parent, in a linked list per item.
  std::vector<std::int64_t> firstChild(items.size(), -1);
  std::vector<std::int64_t> nextSibling(items.size(), -1);
  // Going backwards and adding at the front leaves each list in item order, largest hole first.
  for (std::size_t k = items.size(); k-- > 0;) {
    if (items[k].parent < 0 || !used[k]) continue;
    const auto parent = static_cast<std::size_t>(items[k].parent);
    nextSibling[k] = firstChild[parent];
    firstChild[parent] = static_cast<std::int64_t>(k);
  }
  Points coords;
  std::vector<std::uint32_t> holeStarts;
  for (std::size_t k = 0; k < items.size() && work < maxWork; ++k) {
    // Odd depths are holes, used up by their parents. An island at depth 2 starts a fill of its
    // own.
    if (items[k].depth % 2 != 0 || !used[k]) continue;
    const Points& outer = loops[items[k].loop];
    coords.assign(outer.begin(), outer.end());
    holeStarts.clear();
    for (std::int64_t c = firstChild[k]; c >= 0; c = nextSibling[static_cast<std::size_t>(c)]) {
      const Points& hole = loops[items[static_cast<std::size_t>(c)].loop];
      // Counted in points, not doubles, and taken before the hole is appended: an outer loop of 4
      // points puts the first hole at 4, and if that has 3 points, the next at 7.
      holeStarts.push_back(static_cast<std::uint32_t>(coords.size() / 2));
      coords.insert(coords.end(), hole.begin(), hole.end());
    }
    for (const std::uint32_t i : triangulator.triangulate(coords, holeStarts, maxWork - work)) {
      // The index is widened before doubling so that it cannot wrap in 32 bits.
      out.push_back(coords[2 * std::size_t{i}]);
      out.push_back(coords[2 * std::size_t{i} + 1]);
    }
    work += triangulator.lastWork();
  }
  return work;
}

}  // namespace tavrin::scene
