/*
 * Turns a polyline with widths into filled triangles. Each segment is flattened first, its bulge
 * becoming a chain of short chords, and each chord then gives a quad of two triangles, offset to
 * both sides by half the local width. Nothing is shared between segments except the reused point
 * buffer.
 */
#include "scene/wide_polyline.h"

#include <cmath>

namespace tavrin::scene {

bool hasWidths(const loader::PolylineData& p) noexcept {
  if (p.constantWidth.value_or(0) > 0) return true;
  for (const auto& w : p.widths) {
    if (w.start.value_or(0) > 0 || w.end.value_or(0) > 0) return true;
  }
  return false;
}

void widePolylineTriangles(const loader::PolylineData& p, double tol, Points& out) {
  const std::size_t n = p.vertices.size();
  if (n < 2) return;
  const std::size_t segments = p.closed ? n : n - 1;
  Points arc;
  for (std::size_t i = 0; i < segments; ++i) {
    const loader::PolylineVertex& v = p.vertices[i];
    // The index wraps only on a closed polyline, where the last segment runs back to vertex 0.
    const loader::PolylineVertex& w = p.vertices[(i + 1) % n];
    const loader::VertexWidths vw = p.widthsAt(i);
    const double w0 = p.constantWidth ? *p.constantWidth : vw.start.value_or(0);
    const double w1 = p.constantWidth ? *p.constantWidth : vw.end.value_or(w0);
    arc.clear();
    arc.push_back(v.x);
    arc.push_back(v.y);
    appendBulge(arc, v.x, v.y, w.x, w.y, v.bulge, tol);
    // The buffer holds the start point and the points appended after it, so there is one chord
    // fewer than points.
    const std::size_t u = arc.size() / 2 - 1;
    for (std::size_t j = 0; j < u; ++j) {
      const double ax = arc[2 * j], ay = arc[2 * j + 1];
      const double bx = arc[2 * j + 2], by = arc[2 * j + 3];
      const double len = std::hypot(bx - ax, by - ay);
      // Skips chords without length, which have no normal to divide out; the negated test also
      // catches NaN.
      if (!(len > 0)) continue;
      const double nx = -(by - ay) / len;
      const double ny = (bx - ax) / len;
      // Width is spread by chord index: from 2 to 6 over four chords, chord 1 has half-widths 1.5
      // and 2.
      const double ha = (w0 + (w1 - w0) * static_cast<double>(j) / static_cast<double>(u)) / 2;
      const double hb = (w0 + (w1 - w0) * static_cast<double>(j + 1) / static_cast<double>(u)) / 2;
      const double apx = ax + nx * ha, apy = ay + ny * ha;
      const double amx = ax - nx * ha, amy = ay - ny * ha;
      const double bpx = bx + nx * hb, bpy = by + ny * hb;
      const double bmx = bx - nx * hb, bmy = by - ny * hb;
      out.insert(out.end(), {apx, apy, amx, amy, bpx, bpy, amx, amy, bmx, bmy, bpx, bpy});
    }
  }
}

}  // namespace tavrin::scene
