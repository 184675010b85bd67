#include "scene/wide_polyline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::scene {

namespace {

// One flattened piece of a wide polyline: from A to B, half widths at each end.
struct Piece {
  double ax, ay, bx, by;
  double ha, hb;
};

// Fills the gap on the outer side of the corner where `p` ends and `q` starts: a mitre
// up to kMitreLimit half widths from the corner, a bevel beyond (a hairpin turn would
// otherwise throw a spike across the drawing).
constexpr double kMitreLimit = 4;

void join(const Piece& p, const Piece& q, Points& out) {
  if (!(p.hb > 0) || !(q.ha > 0)) return;
  const double l1 = std::hypot(p.bx - p.ax, p.by - p.ay);
  const double l2 = std::hypot(q.bx - q.ax, q.by - q.ay);
  if (!(l1 > 0) || !(l2 > 0)) return;
  const double d1x = (p.bx - p.ax) / l1, d1y = (p.by - p.ay) / l1;
  const double d2x = (q.bx - q.ax) / l2, d2y = (q.by - q.ay) / l2;
  const double cross = d1x * d2y - d1y * d2x;
  // Straight on (or straight back): the quads already meet, or no corner can be made.
  if (std::abs(cross) < 1e-9) return;
  // The outer side is the right one for a left turn.
  const double side = cross > 0 ? -1 : 1;
  const double cx = p.bx, cy = p.by;
  const double p1x = cx - d1y * p.hb * side, p1y = cy + d1x * p.hb * side;
  const double p2x = cx - d2y * q.ha * side, p2y = cy + d2x * q.ha * side;
  // Where the two outer edges meet: p1 + t·d1 = p2 + s·d2.
  const double t = ((p2x - p1x) * d2y - (p2y - p1y) * d2x) / cross;
  const double mx = p1x + t * d1x, my = p1y + t * d1y;
  const double reach = std::hypot(mx - cx, my - cy);
  if (std::isfinite(reach) && reach <= kMitreLimit * std::max(p.hb, q.ha)) {
    out.insert(out.end(), {cx, cy, p1x, p1y, mx, my, cx, cy, mx, my, p2x, p2y});
  } else {
    out.insert(out.end(), {cx, cy, p1x, p1y, p2x, p2y});
  }
}

}  // namespace

bool hasWidths(const loader::PolylineData& p) noexcept {
  if (p.constantWidth.value_or(0) > 0) return true;
  for (const auto& w : p.widths) {
    if (w.start.value_or(0) > 0 || w.end.value_or(0) > 0) return true;
  }
  return false;
}

void widePolylineTriangles(const loader::PolylineData& p, double tol, Points& out, Points* thin) {
  const std::size_t n = p.vertices.size();
  if (n < 2) return;
  const std::size_t segments = p.closed ? n : n - 1;
  Points arc;
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < segments; ++i) {
    const loader::PolylineVertex& v = p.vertices[i];
    const loader::PolylineVertex& w = p.vertices[(i + 1) % n];
    const loader::VertexWidths vw = p.widthsAt(i);
    const double w0 = p.constantWidth ? *p.constantWidth : vw.start.value_or(0);
    const double w1 = p.constantWidth ? *p.constantWidth : vw.end.value_or(w0);
    arc.clear();
    arc.push_back(v.x);
    arc.push_back(v.y);
    appendBulge(arc, v.x, v.y, w.x, w.y, v.bulge, tol);
    const std::size_t u = arc.size() / 2 - 1;
    for (std::size_t j = 0; j < u; ++j) {
      const double ax = arc[2 * j], ay = arc[2 * j + 1];
      const double bx = arc[2 * j + 2], by = arc[2 * j + 3];
      const double len = std::hypot(bx - ax, by - ay);
      if (!(len > 0)) continue;
      const double ha = (w0 + (w1 - w0) * static_cast<double>(j) / static_cast<double>(u)) / 2;
      const double hb = (w0 + (w1 - w0) * static_cast<double>(j + 1) / static_cast<double>(u)) / 2;
      pieces.push_back({ax, ay, bx, by, ha, hb});
    }
  }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& c = pieces[k];
    if (!(c.ha > 0) && !(c.hb > 0)) {
      // A segment without width in a wide polyline is still a line of the drawing.
      if (thin) thin->insert(thin->end(), {c.ax, c.ay, c.bx, c.by});
      continue;
    }
    const double len = std::hypot(c.bx - c.ax, c.by - c.ay);
    const double nx = -(c.by - c.ay) / len;
    const double ny = (c.bx - c.ax) / len;
    const double apx = c.ax + nx * c.ha, apy = c.ay + ny * c.ha;
    const double amx = c.ax - nx * c.ha, amy = c.ay - ny * c.ha;
    const double bpx = c.bx + nx * c.hb, bpy = c.by + ny * c.hb;
    const double bmx = c.bx - nx * c.hb, bmy = c.by - ny * c.hb;
    out.insert(out.end(), {apx, apy, amx, amy, bpx, bpy, amx, amy, bmx, bmy, bpx, bpy});
    // Only pieces that touch end to start form a corner.
    if (k + 1 < pieces.size() || p.closed) {
      const Piece& next = pieces[(k + 1) % pieces.size()];
      if (&next != &c && next.ax == c.bx && next.ay == c.by) join(c, next, out);
    }
  }
}

}  // namespace tavrin::scene
