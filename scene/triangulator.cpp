/*
 * Turns a flat coordinate array into index triples by cutting ears off circular linked rings whose
 * nodes sit in one vector and refer to each other by index. triangulate() links the outer ring
 * counter-clockwise, has the holes linked clockwise and joined to it by doubled bridge edges, then
 * takes rings off m_pending and clips them. A ring that gives no ear for a full round is filtered,
 * then cured of small crossings, then split into two rings that go back on m_pending. The searches
 * add to the shared counter m_work, which spent() compares with a limit set once for bridging and
 * again for clipping. Unlinked nodes stay in the vector, so indices remain valid during a call,
 * but references into it do not survive a push_back.
 */
#include "scene/triangulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace tavrin::scene {

namespace {

// Below this many points sorting for the z-order index costs more than it saves.
constexpr std::size_t kHashThreshold = 80;
// Start value for minima and, negated, for maxima, so the first finite point replaces it.
constexpr double kInf = std::numeric_limits<double>::infinity();

// NaN fails both comparisons and gives 0, the same as a collinear turn.
int sign(double v) noexcept {
  return (v > 0) - (v < 0);
}

// Inclusive of the edges, so a point on an ear's side blocks the ear.
bool pointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                     double py) noexcept {
  // Three cross products check that the point is not to the right of a side. This needs a, b, c
  // counter-clockwise; with a clockwise order, inner points would be rejected.
  return (cx - px) * (ay - py) >= (ax - px) * (cy - py) &&
         (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
         (bx - px) * (cy - py) >= (cx - px) * (by - py);
}

// Negative for a convex corner of a counter-clockwise ring (y up), zero when collinear.
template <typename N>
double turn(const N& p, const N& q, const N& r) noexcept {
  // This is the negated cross product of the two steps. For (0,0), (1,0), (1,1) it gives 0*0 - 1*1
  // = -1, a left turn and so a convex corner. Callers compare with exactly zero; there is no
  // tolerance.
  return (q.y - p.y) * (r.x - q.x) - (q.x - p.x) * (r.y - q.y);
}

}  // namespace

// Inserts a node behind `after`, or starts a ring of one node linked to itself when `after` is
// negative. Neighbours are reached by index after the push_back, since it may move the vector.
std::int32_t Triangulator::addNode(std::uint32_t i, double x, double y, std::int32_t after) {
  const auto idx = static_cast<std::int32_t>(m_nodes.size());
  Node n;
  n.x = x;
  n.y = y;
  n.i = i;
  if (after < 0) {
    n.prev = idx;
    n.next = idx;
    m_nodes.push_back(n);
  } else {
    n.prev = after;
    n.next = m_nodes[static_cast<std::size_t>(after)].next;
    m_nodes.push_back(n);
    m_nodes[static_cast<std::size_t>(n.next)].prev = idx;
    m_nodes[static_cast<std::size_t>(after)].next = idx;
  }
  return idx;
}

// Takes a node out of its ring and out of the z-order list. The node's own prev and next stay as
// they were, and filterPoints relies on that to step back after a removal.
void Triangulator::unlink(std::int32_t p) {
  const Node& n = m_nodes[static_cast<std::size_t>(p)];
  m_nodes[static_cast<std::size_t>(n.next)].prev = n.prev;
  m_nodes[static_cast<std::size_t>(n.prev)].next = n.next;
  // Both z links are -1 until indexCurve has run, so removals during bridging skip this part.
  if (n.prevZ >= 0) m_nodes[static_cast<std::size_t>(n.prevZ)].nextZ = n.nextZ;
  if (n.nextZ >= 0) m_nodes[static_cast<std::size_t>(n.nextZ)].prevZ = n.prevZ;
  ++m_removed;
  // The edge from n.prev now ends at n.next, which may lie outside the box of n.prev's run.
  // Without widening, findHoleBridge could skip a run that holds a crossing edge. The flag is
  // needed because m_runNodes still lists the node.
  if (m_trackRuns) {
    m_nodes[static_cast<std::size_t>(p)].removed = true;
    widenRun(n.prev, n.next);
  }
}

// Boxes grow but do not shrink when nodes go, so a box may be larger than needed; that costs some
// visits but hides no edge.
void Triangulator::widenRun(std::int32_t node, std::int32_t by) {
  const std::int32_t run = m_nodes[static_cast<std::size_t>(node)].run;
  if (run < 0) return;
  Run& r = m_runs[static_cast<std::size_t>(run)];
  const Node& b = m_nodes[static_cast<std::size_t>(by)];
  r.minX = std::min(r.minX, b.x);
  r.minY = std::min(r.minY, b.y);
  r.maxX = std::max(r.maxX, b.x);
  r.maxY = std::max(r.maxY, b.y);
}

// Passing the same node as start and stop covers the whole ring, because both loops test only
// after taking a node. A ring of 40 nodes gives runs of 16, 16 and 8.
void Triangulator::buildRuns(std::int32_t start, std::int32_t stop) {
  constexpr std::int32_t kRunLength = 16;
  std::int32_t p = start;
  do {
    Run r{kInf, kInf, -kInf, -kInf, static_cast<std::int32_t>(m_runNodes.size()), 0};
    const auto id = static_cast<std::int32_t>(m_runs.size());
    do {
      Node& n = m_nodes[static_cast<std::size_t>(p)];
      n.run = id;
      m_runNodes.push_back(p);
      ++r.count;
      r.minX = std::min(r.minX, n.x);
      r.minY = std::min(r.minY, n.y);
      r.maxX = std::max(r.maxX, n.x);
      r.maxY = std::max(r.maxY, n.y);
      p = n.next;
    } while (p != stop && r.count < kRunLength);
    // The last edge of the run ends at this node, which belongs to the next run, so the box must
    // take it in as well.
    const Node& follow = m_nodes[static_cast<std::size_t>(p)];
    r.minX = std::min(r.minX, follow.x);
    r.minY = std::min(r.minY, follow.y);
    r.maxX = std::max(r.maxX, follow.x);
    r.maxY = std::max(r.maxY, follow.y);
    m_runs.push_back(r);
  } while (p != stop);
}

const std::vector<std::uint32_t>& Triangulator::triangulate(
    std::span<const double> coords, std::span<const std::uint32_t> holeStarts,
    std::int64_t maxWork) {
  m_out.clear();
  m_nodes.clear();
  m_pending.clear();
  m_work = 0;
  m_factor = 0;
  // Node indices are int32_t, and each bridge or split adds two nodes, so the points are held to a
  // quarter of that range. An odd trailing coordinate is dropped by the division.
  const std::size_t pointCount =
      std::min<std::size_t>(coords.size() / 2, std::numeric_limits<std::int32_t>::max() / 4);
  const auto n = static_cast<std::uint32_t>(pointCount);
  // Normal rings need a few dozen node visits per point; the bounds leave room for
  // the repair of real, somewhat broken boundaries and stop the cubic worst case of
  // splitting a large garbage ring. Bridging holes has a bound of its own, since each
  // bridge search looks at every run box of the ring: when it is spent, the remaining
  // holes are left out, and the ring is still clipped.
  const auto points = static_cast<std::int64_t>(pointCount);
  const auto holes = static_cast<std::int64_t>(holeStarts.size());
  const std::int64_t clipWork = 8'000'000 + 48 * points;
  // A negative budget counts as zero.
  const std::int64_t cap = std::max<std::int64_t>(0, maxWork);
  // For 1000 points and 10 holes this is 4'000'000 + 10 * (500 + 64) = 4'005'640 visits, unless
  // the caller's cap is lower.
  m_workLimit =
      std::min(cap, 4'000'000 + std::min<std::int64_t>(holes * (points / 2 + 64), 100'000'000));
  // Two extra nodes per hole cover the bridges; later splits may still grow the vector.
  m_nodes.reserve(pointCount + 2 * holeStarts.size() + 8);

  const std::uint32_t outerEnd = holeStarts.empty() ? n : std::min(holeStarts[0], n);
  // A ring of one or two nodes has equal next and prev and encloses nothing. The negative result
  // must be tested first, since it is no index.
  std::int32_t outer = linkRing(coords, 0, outerEnd, true);
  if (outer < 0 || m_nodes[static_cast<std::size_t>(outer)].next ==
                       m_nodes[static_cast<std::size_t>(outer)].prev) {
    return m_out;
  }
  if (!holeStarts.empty()) outer = eliminateHoles(coords, holeStarts, outer);
  // Counted from the work already done, so costly bridging does not eat into the clipping
  // allowance. The caller's cap still covers both together.
  m_workLimit = std::min(cap, m_work + clipWork);

  if (pointCount > kHashThreshold) {
    // The box is taken from the outer ring alone; zOrder clamps what lies outside it.
    double minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    for (std::uint32_t k = 0; k < outerEnd; ++k) {
      const double x = coords[2 * std::size_t{k}];
      const double y = coords[2 * std::size_t{k} + 1];
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
    // The longer side sets one scale for both axes: a side of 100 gives 327.67 cells per unit.
    const double size = std::max(maxX - minX, maxY - minY);
    const double factor = 32767 / size;
    // A zero or tiny extent makes the factor infinite. Then m_factor keeps the 0 set above, and
    // clipRing uses the plain ear test.
    if (size > 0 && std::isfinite(factor)) {
      m_minX = minX;
      m_minY = minY;
      m_factor = factor;
    }
  }

  // The explicit stack takes the place of recursion, so repeated splits do not deepen the call
  // stack. When the budget runs out, the triangles found so far are returned.
  m_pending.push_back(outer);
  while (!m_pending.empty() && !spent()) {
    const std::int32_t ring = m_pending.back();
    m_pending.pop_back();
    clipRing(ring);
  }
  return m_out;
}

// Links the finite points of [begin, end) in the wanted direction and returns a node of the ring,
// or -1 if there are none. Outer rings are asked for counter-clockwise and holes clockwise, so the
// filled area lies to the left of an edge in both, which the turn tests and findHoleBridge depend
// on.
std::int32_t Triangulator::linkRing(std::span<const double> coords, std::uint32_t begin,
                                    std::uint32_t end, bool ccw) {
  auto finite = [&](std::uint32_t k) {
    return std::isfinite(coords[2 * std::size_t{k}]) &&
           std::isfinite(coords[2 * std::size_t{k} + 1]);
  };
  // Shoelace sum over the finite points: positive for a counter-clockwise ring.
  double area = 0;
  // int64_t can hold -1 beside the full uint32_t range, so -1 can mean that no finite point has
  // been seen yet.
  std::int64_t last = -1;
  std::int64_t first = -1;
  for (std::uint32_t k = begin; k < end; ++k) {
    if (!finite(k)) continue;
    if (last >= 0) {
      const auto j = static_cast<std::size_t>(last);
      area += coords[2 * std::size_t{j}] * coords[2 * std::size_t{k} + 1] -
              coords[2 * std::size_t{k}] * coords[2 * std::size_t{j} + 1];
    } else {
      first = k;
    }
    last = k;
  }
  if (last < 0) return -1;
  {
    // Adds the edge from the last finite point back to the first. The unit square (0,0), (1,0),
    // (1,1), (0,1) sums to 2, twice its area, and is linked in input order when ccw is set.
    const auto j = static_cast<std::size_t>(last);
    const auto k = static_cast<std::size_t>(first);
    area += coords[2 * std::size_t{j}] * coords[2 * std::size_t{k} + 1] -
            coords[2 * std::size_t{k}] * coords[2 * std::size_t{j} + 1];
  }
  std::int32_t node = -1;
  if ((area > 0) == ccw) {
    for (std::uint32_t k = begin; k < end; ++k) {
      if (finite(k))
        node = addNode(k, coords[2 * std::size_t{k}], coords[2 * std::size_t{k} + 1], node);
    }
  } else {
    // The test comes before the decrement, so k runs from end - 1 down to begin, and a begin of 0
    // does not cause an endless loop.
    for (std::uint32_t k = end; k-- > begin;) {
      if (finite(k))
        node = addNode(k, coords[2 * std::size_t{k}], coords[2 * std::size_t{k} + 1], node);
    }
  }
  const Node& n = m_nodes[static_cast<std::size_t>(node)];
  const Node& next = m_nodes[static_cast<std::size_t>(n.next)];
  // Drops a closing point that repeats the first. The check n.next != node keeps a single-point
  // ring, whose node would otherwise match itself and be removed.
  if (n.next != node && n.x == next.x && n.y == next.y) {
    const std::int32_t keep = n.next;
    unlink(node);
    node = keep;
  }
  return node;
}

// Removes nodes that repeat their successor or lie on a line with their neighbours. A negative end
// means the whole ring. The returned node is still linked, which the node passed in may not be, so
// callers must go on with the result.
std::int32_t Triangulator::filterPoints(std::int32_t start, std::int32_t end) {
  if (start < 0) return start;
  if (end < 0) end = start;
  std::int32_t p = start;
  bool again = false;
  do {
    ++m_work;
    again = false;
    const Node& n = m_nodes[static_cast<std::size_t>(p)];
    const Node& prev = m_nodes[static_cast<std::size_t>(n.prev)];
    const Node& next = m_nodes[static_cast<std::size_t>(n.next)];
    // A bridged single-point hole is the tip of a spike with a turn of exactly zero; without the
    // fixed flag it would be filtered away.
    if (!n.fixed && ((n.x == next.x && n.y == next.y) || turn(prev, n, next) == 0)) {
      unlink(p);
      // A removal can make the previous node degenerate in turn, so the walk steps back to it and
      // ends there only after checking it again.
      p = end = n.prev;
      // One node is left, linked to itself, and there is nothing more to compare.
      if (p == m_nodes[static_cast<std::size_t>(p)].next) break;
      again = true;
    } else {
      p = n.next;
    }
  } while (again || p != end);
  return end;
}

// Writes input point indices, not node indices, so the copies made by bridges and splits map back
// to the same points.
void Triangulator::emitTriangle(std::int32_t a, std::int32_t b, std::int32_t c) {
  m_out.push_back(m_nodes[static_cast<std::size_t>(a)].i);
  m_out.push_back(m_nodes[static_cast<std::size_t>(b)].i);
  m_out.push_back(m_nodes[static_cast<std::size_t>(c)].i);
}

// Walks the ring with a candidate ear and cuts it when the test passes. `stop` marks where the
// current round began and is moved after each change to the ring, so reaching it means a full
// round without success.
void Triangulator::clipRing(std::int32_t ear) {
  if (ear < 0) return;
  // The index is built for each ring, because a split leaves z links that still run through both
  // halves.
  if (m_factor > 0) indexCurve(ear);
  bool cured = false;
  std::int32_t stop = ear;
  while (m_nodes[static_cast<std::size_t>(ear)].prev !=
         m_nodes[static_cast<std::size_t>(ear)].next) {
    if (spent()) return;
    const std::int32_t prev = m_nodes[static_cast<std::size_t>(ear)].prev;
    const std::int32_t next = m_nodes[static_cast<std::size_t>(ear)].next;
    if (m_factor > 0 ? isEarHashed(ear) : isEar(ear)) {
      emitTriangle(prev, ear, next);
      unlink(ear);
      // Going on past the next node keeps the triangles of one round local; going on at
      // it would fan every triangle from one node, long slivers whose boxes cover the
      // whole ring and make each ear test linear.
      ear = stop = m_nodes[static_cast<std::size_t>(next)].next;
      continue;
    }
    ear = next;
    if (ear != stop) continue;
    // A whole round without an ear: first drop degenerate nodes, then (once) cut off
    // small self-crossings, and as the last resort split the ring in two.
    const std::int64_t removed = m_removed;
    // A removed node changes the corners of its neighbours, so a new round may find ears.
    // m_removed is not reset between calls, and only its change counts here.
    ear = filterPoints(ear);
    if (m_removed != removed) {
      stop = ear;
      continue;
    }
    if (!cured) {
      cured = true;
      ear = stop = cureLocalIntersections(ear);
      continue;
    }
    // The halves go onto m_pending. If no diagonal is found, what is left of this ring stays
    // unfilled.
    splitRing(ear);
    return;
  }
}

// Tests the corner against the rest of the ring, in time linear in its size. isEarHashed must give
// the same answer by way of the z-order list.
bool Triangulator::isEar(std::int32_t ear) {
  const Node& b = m_nodes[static_cast<std::size_t>(ear)];
  const Node& a = m_nodes[static_cast<std::size_t>(b.prev)];
  const Node& c = m_nodes[static_cast<std::size_t>(b.next)];
  // Written as a negated less-than so that a NaN turn also rejects the corner.
  if (!(turn(a, b, c) < 0)) return false;
  const double x0 = std::min({a.x, b.x, c.x});
  const double y0 = std::min({a.y, b.y, c.y});
  const double x1 = std::max({a.x, b.x, c.x});
  const double y1 = std::max({a.y, b.y, c.y});
  for (std::int32_t p = c.next; p != b.prev;) {
    ++m_work;
    const Node& n = m_nodes[static_cast<std::size_t>(p)];
    // The box test is the cheap first filter: with a(0,0), b(4,0), c(0,4), the node (3,3) passes
    // it but fails the triangle test. Nodes at a's position are skipped, since a bridge copy there
    // would block the ear. Only reflex or collinear nodes count, as a ring that reaches into the
    // triangle has one of those inside it.
    if (n.x >= x0 && n.x <= x1 && n.y >= y0 && n.y <= y1 && !(n.x == a.x && n.y == a.y) &&
        pointInTriangle(a.x, a.y, b.x, b.y, c.x, c.y, n.x, n.y) &&
        turn(m_nodes[static_cast<std::size_t>(n.prev)], n,
             m_nodes[static_cast<std::size_t>(n.next)]) >= 0) {
      return false;
    }
    p = n.next;
  }
  return true;
}

// A point inside the triangle's box has a z-order code between those of the box's lower and upper
// corners, so only that stretch of the sorted list is searched, outwards from the ear. The unlink
// calls keep the list in step with the ring.
bool Triangulator::isEarHashed(std::int32_t ear) {
  const Node& b = m_nodes[static_cast<std::size_t>(ear)];
  const Node& a = m_nodes[static_cast<std::size_t>(b.prev)];
  const Node& c = m_nodes[static_cast<std::size_t>(b.next)];
  if (!(turn(a, b, c) < 0)) return false;
  const double x0 = std::min({a.x, b.x, c.x});
  const double y0 = std::min({a.y, b.y, c.y});
  const double x1 = std::max({a.x, b.x, c.x});
  const double y1 = std::max({a.y, b.y, c.y});
  const std::uint32_t minZ = zOrder(x0, y0);
  const std::uint32_t maxZ = zOrder(x1, y1);
  // Codes within the range can still lie outside the box: cells (0,0) to (2,0) span codes 0 to 4,
  // and cell (1,1) has code 3. The neighbours are excluded by index because, unlike in isEar, the
  // walk can meet them.
  auto blocks = [&](std::int32_t p) {
    ++m_work;
    const Node& n = m_nodes[static_cast<std::size_t>(p)];
    return n.x >= x0 && n.x <= x1 && n.y >= y0 && n.y <= y1 && p != b.prev && p != b.next &&
           !(n.x == a.x && n.y == a.y) && pointInTriangle(a.x, a.y, b.x, b.y, c.x, c.y, n.x, n.y) &&
           turn(m_nodes[static_cast<std::size_t>(n.prev)], n,
                m_nodes[static_cast<std::size_t>(n.next)]) >= 0;
  };
  std::int32_t p = b.prevZ;
  std::int32_t q = b.nextZ;
  // Goes both ways at once, since a blocker tends to be close to the ear on the curve; the two
  // loops below finish whichever side is left.
  while (p >= 0 && m_nodes[static_cast<std::size_t>(p)].z >= minZ && q >= 0 &&
         m_nodes[static_cast<std::size_t>(q)].z <= maxZ) {
    if (blocks(p) || blocks(q)) return false;
    p = m_nodes[static_cast<std::size_t>(p)].prevZ;
    q = m_nodes[static_cast<std::size_t>(q)].nextZ;
  }
  for (; p >= 0 && m_nodes[static_cast<std::size_t>(p)].z >= minZ;
       p = m_nodes[static_cast<std::size_t>(p)].prevZ) {
    if (blocks(p)) return false;
  }
  for (; q >= 0 && m_nodes[static_cast<std::size_t>(q)].z <= maxZ;
       q = m_nodes[static_cast<std::size_t>(q)].nextZ) {
    if (blocks(q)) return false;
  }
  return true;
}

namespace {

// Only a box test, so it is valid just for a q already known to be collinear with p and r.
bool onSegment(double px, double py, double qx, double qy, double rx, double ry) noexcept {
  return qx <= std::max(px, rx) && qx >= std::min(px, rx) && qy <= std::max(py, ry) &&
         qy >= std::min(py, ry);
}

template <typename N>
bool segmentsIntersect(const N& p1, const N& q1, const N& p2, const N& q2) noexcept {
  // The segments cross when each one's ends lie on different sides of the other. For (0,0)-(2,2)
  // and (0,2)-(2,0) the signs are -1, 1 and 1, -1. The checks after that handle collinear ends, so
  // touching counts as intersecting.
  const int o1 = sign(turn(p1, q1, p2));
  const int o2 = sign(turn(p1, q1, q2));
  const int o3 = sign(turn(p2, q2, p1));
  const int o4 = sign(turn(p2, q2, q1));
  if (o1 != o2 && o3 != o4) return true;
  if (o1 == 0 && onSegment(p1.x, p1.y, p2.x, p2.y, q1.x, q1.y)) return true;
  if (o2 == 0 && onSegment(p1.x, p1.y, q2.x, q2.y, q1.x, q1.y)) return true;
  if (o3 == 0 && onSegment(p2.x, p2.y, p1.x, p1.y, q2.x, q2.y)) return true;
  if (o4 == 0 && onSegment(p2.x, p2.y, q1.x, q1.y, q2.x, q2.y)) return true;
  return false;
}

}  // namespace

// Looks at four nodes in a row, a, p, pn and b. Where edge a-p meets edge pn-b, it emits a, p, b
// and removes p and pn, so that a joins b directly.
std::int32_t Triangulator::cureLocalIntersections(std::int32_t start) {
  std::int32_t p = start;
  bool any = false;
  do {
    ++m_work;
    const Node& n = m_nodes[static_cast<std::size_t>(p)];
    if (n.next == n.prev) break;
    const std::int32_t a = n.prev;
    const std::int32_t pn = n.next;
    const std::int32_t b = m_nodes[static_cast<std::size_t>(pn)].next;
    const Node& na = m_nodes[static_cast<std::size_t>(a)];
    const Node& nb = m_nodes[static_cast<std::size_t>(b)];
    // Equal positions also cover a ring of three nodes, where a and b are the same node.
    if (!(na.x == nb.x && na.y == nb.y) &&
        segmentsIntersect(na, n, m_nodes[static_cast<std::size_t>(pn)], nb) &&
        locallyInside(a, b) && locallyInside(b, a)) {
      emitTriangle(a, p, b);
      unlink(p);
      unlink(pn);
      // The old start may be one of the removed nodes, and the loop would then never meet it
      // again, so b becomes the new end mark.
      p = start = b;
      any = true;
    }
    p = m_nodes[static_cast<std::size_t>(p)].next;
  } while (p != start);
  return any ? filterPoints(p) : p;
}

// Tells whether the direction from a to b starts inside the ring's angle at a. A convex corner
// needs b within both sides, a reflex one within either. With prev (0,1), a (0,0) and next (1,0),
// the point (1,1) passes, while (-1,-1) fails the first turn. It says nothing about edges farther
// away.
bool Triangulator::locallyInside(std::int32_t ai, std::int32_t bi) const {
  const Node& a = m_nodes[static_cast<std::size_t>(ai)];
  const Node& b = m_nodes[static_cast<std::size_t>(bi)];
  const Node& prev = m_nodes[static_cast<std::size_t>(a.prev)];
  const Node& next = m_nodes[static_cast<std::size_t>(a.next)];
  return turn(prev, a, next) < 0 ? turn(a, b, next) >= 0 && turn(a, prev, b) >= 0
                                 : turn(a, b, prev) < 0 || turn(a, next, b) < 0;
}

// Even-odd test of the diagonal's midpoint, counting edges to its right. As isValidDiagonal has
// already ruled out crossings, one point speaks for the whole diagonal.
bool Triangulator::middleInside(std::int32_t a, std::int32_t b) {
  const Node& na = m_nodes[static_cast<std::size_t>(a)];
  const Node& nb = m_nodes[static_cast<std::size_t>(b)];
  const double px = (na.x + nb.x) / 2;
  const double py = (na.y + nb.y) / 2;
  bool inside = false;
  std::int32_t p = a;
  do {
    ++m_work;
    const Node& n = m_nodes[static_cast<std::size_t>(p)];
    const Node& next = m_nodes[static_cast<std::size_t>(n.next)];
    // One strict comparison used on both ends counts a vertex on the ray's height once, and level
    // edges drop out before the division.
    if ((n.y > py) != (next.y > py) && next.y != n.y &&
        px < (next.x - n.x) * (py - n.y) / (next.y - n.y) + n.x) {
      inside = !inside;
    }
    p = n.next;
  } while (p != a);
  return inside;
}

bool Triangulator::intersectsRing(std::int32_t a, std::int32_t b) {
  const Node& na = m_nodes[static_cast<std::size_t>(a)];
  const Node& nb = m_nodes[static_cast<std::size_t>(b)];
  std::int32_t p = a;
  do {
    ++m_work;
    const Node& n = m_nodes[static_cast<std::size_t>(p)];
    const Node& next = m_nodes[static_cast<std::size_t>(n.next)];
    // Compared by point index, so edges at bridge copies of either end are excluded too; they
    // touch the diagonal without crossing it.
    if (n.i != na.i && next.i != na.i && n.i != nb.i && next.i != nb.i &&
        segmentsIntersect(n, next, na, nb)) {
      return true;
    }
    p = n.next;
  } while (p != a);
  return false;
}

// Accepts a diagonal that is no existing edge, crosses nothing and runs inside the ring. The two
// turn checks refuse a cut whose neighbouring nodes are all in one line with it.
bool Triangulator::isValidDiagonal(std::int32_t a, std::int32_t b) {
  const Node& na = m_nodes[static_cast<std::size_t>(a)];
  const Node& nb = m_nodes[static_cast<std::size_t>(b)];
  const Node& aPrev = m_nodes[static_cast<std::size_t>(na.prev)];
  const Node& aNext = m_nodes[static_cast<std::size_t>(na.next)];
  const Node& bPrev = m_nodes[static_cast<std::size_t>(nb.prev)];
  const Node& bNext = m_nodes[static_cast<std::size_t>(nb.next)];
  if (aNext.i == nb.i || aPrev.i == nb.i || intersectsRing(a, b)) return false;
  if (locallyInside(a, b) && locallyInside(b, a) && middleInside(a, b) &&
      (turn(aPrev, na, bPrev) != 0 || turn(na, bPrev, nb) != 0)) {
    return true;
  }
  // A zero-length diagonal is allowed where two reflex corners share a position, which separates a
  // ring that touches itself.
  return na.x == nb.x && na.y == nb.y && turn(aPrev, na, aNext) > 0 && turn(bPrev, nb, bNext) > 0;
}

// Links a to b and adds copies a2 and b2 for the other side of the cut. Within one ring this gives
// two: a, b and onwards back to a, and a2, a's old successor and onwards to b2. With a and b in
// separate rings, the same links merge them into one: a, b, round the hole, b2, a2 and on.
std::int32_t Triangulator::splitPolygon(std::int32_t a, std::int32_t b) {
  // Taken by value, because the push_back calls below may move the vector.
  const Node na = m_nodes[static_cast<std::size_t>(a)];
  const Node nb = m_nodes[static_cast<std::size_t>(b)];
  const auto a2 = static_cast<std::int32_t>(m_nodes.size());
  const std::int32_t b2 = a2 + 1;
  // The copies begin outside any run or z-order list and are not fixed, so filterPoints may remove
  // the copy of a single-point hole.
  Node ca;
  ca.x = na.x;
  ca.y = na.y;
  ca.i = na.i;
  Node cb;
  cb.x = nb.x;
  cb.y = nb.y;
  cb.i = nb.i;
  const std::int32_t an = na.next;
  const std::int32_t bp = nb.prev;
  ca.next = an;
  ca.prev = b2;
  cb.next = a2;
  cb.prev = bp;
  m_nodes.push_back(ca);
  m_nodes.push_back(cb);
  m_nodes[static_cast<std::size_t>(a)].next = b;
  m_nodes[static_cast<std::size_t>(b)].prev = a;
  m_nodes[static_cast<std::size_t>(an)].prev = a2;
  m_nodes[static_cast<std::size_t>(bp)].next = b2;
  return b2;
}

// Tries pairs of nodes that are not neighbours until a valid diagonal turns up. Each check walks
// the ring, so the cost can be cubic, and the budget is tested for each pair.
bool Triangulator::splitRing(std::int32_t start) {
  std::int32_t a = start;
  do {
    const std::int32_t aPrev = m_nodes[static_cast<std::size_t>(a)].prev;
    std::int32_t b =
        m_nodes[static_cast<std::size_t>(m_nodes[static_cast<std::size_t>(a)].next)].next;
    while (b != aPrev) {
      ++m_work;
      if (spent()) return false;
      if (m_nodes[static_cast<std::size_t>(a)].i != m_nodes[static_cast<std::size_t>(b)].i &&
          isValidDiagonal(a, b)) {
        std::int32_t c = splitPolygon(a, b);
        // The cut can leave collinear or repeated nodes at its ends, so both halves are filtered,
        // and the surviving nodes are what goes on the stack.
        a = filterPoints(a, m_nodes[static_cast<std::size_t>(a)].next);
        c = filterPoints(c, m_nodes[static_cast<std::size_t>(c)].next);
        m_pending.push_back(a);
        m_pending.push_back(c);
        return true;
      }
      b = m_nodes[static_cast<std::size_t>(b)].next;
    }
    a = m_nodes[static_cast<std::size_t>(a)].next;
  } while (a != start);
  return false;
}

// Links the holes, sorts them by leftmost point and bridges them into the outer ring one at a
// time. Returns a node of the merged ring, as the one passed in may have been filtered away.
std::int32_t Triangulator::eliminateHoles(std::span<const double> coords,
                                          std::span<const std::uint32_t> holeStarts,
                                          std::int32_t outer) {
  const auto n = static_cast<std::uint32_t>(
      std::min<std::size_t>(coords.size() / 2, std::numeric_limits<std::int32_t>::max() / 4));
  m_holeQueue.clear();
  std::uint32_t done = holeStarts[0];
  for (std::size_t k = 0; k < holeStarts.size(); ++k) {
    // Starts out of order or beyond the points give empty holes rather than overlaps.
    const std::uint32_t begin = std::max(std::min(holeStarts[k], n), done);
    // With 12 points and starts 4, 10, 7, the holes become [4, 10), an empty one, and [10, 12).
    const std::uint32_t end =
        k + 1 < holeStarts.size() ? std::max(std::min(holeStarts[k + 1], n), begin) : n;
    done = end;
    if (begin >= end) continue;
    const std::int32_t list = linkRing(coords, begin, end, false);
    if (list < 0) continue;
    Node& first = m_nodes[static_cast<std::size_t>(list)];
    if (first.next == list) first.fixed = true;
    std::int32_t left = list;
    std::int32_t p = list;
    do {
      const Node& q = m_nodes[static_cast<std::size_t>(p)];
      const Node& l = m_nodes[static_cast<std::size_t>(left)];
      // Finds the leftmost node, the lower one on a tie, since findHoleBridge searches to the left
      // of it.
      if (q.x < l.x || (q.x == l.x && q.y < l.y)) left = p;
      p = q.next;
    } while (p != list);
    m_holeQueue.push_back(left);
  }
  auto slope = [this](std::int32_t h) {
    const Node& a = m_nodes[static_cast<std::size_t>(h)];
    const Node& b = m_nodes[static_cast<std::size_t>(a.next)];
    const double s = (b.y - a.y) / (b.x - a.x);
    // A single or repeated point gives 0/0. NaN would break the ordering that stable_sort
    // requires, so it counts as infinity.
    return std::isnan(s) ? kInf : s;
  };
  // Left to right, so that the search to the left of a hole also sees the holes already merged
  // there.
  std::stable_sort(m_holeQueue.begin(), m_holeQueue.end(), [&](std::int32_t l, std::int32_t r) {
    const Node& a = m_nodes[static_cast<std::size_t>(l)];
    const Node& b = m_nodes[static_cast<std::size_t>(r)];
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return slope(l) < slope(r);
  });
  m_runs.clear();
  m_runNodes.clear();
  buildRuns(outer, outer);
  m_trackRuns = true;
  for (const std::int32_t hole : m_holeQueue) {
    if (spent()) break;
    const std::int32_t bridge = findHoleBridge(hole);
    if (bridge < 0) continue;
    const std::int32_t reverse = splitPolygon(bridge, hole);
    widenRun(bridge, hole);
    // Covers the hole's nodes and both copies, stopping at the bridge's old successor. This must
    // come before the filtering, which may unlink the nodes this walk starts from or stops at.
    buildRuns(
        hole,
        m_nodes[static_cast<std::size_t>(m_nodes[static_cast<std::size_t>(reverse)].next)].next);
    filterPoints(reverse, m_nodes[static_cast<std::size_t>(reverse)].next);
    outer = filterPoints(bridge, m_nodes[static_cast<std::size_t>(bridge)].next);
  }
  m_trackRuns = false;
  return filterPoints(outer);
}

// Returns the ring node to connect to the hole's leftmost node, or -1 if no suitable edge lies to
// its left. The first pass finds the nearest edge, the second a node that the hole can see.
std::int32_t Triangulator::findHoleBridge(std::int32_t hole) {
  const Node h = m_nodes[static_cast<std::size_t>(hole)];
  double qx = -kInf;
  std::int32_t m = -1;
  // The ring edge nearest to the left of the hole's leftmost point along its horizontal.
  for (const Run& r : m_runs) {
    ++m_work;
    if (r.minY > h.y || r.maxY < h.y || r.minX > h.x || r.maxX <= qx) continue;
    for (std::int32_t k = r.first; k < r.first + r.count; ++k) {
      const std::int32_t p = m_runNodes[static_cast<std::size_t>(k)];
      const Node& n = m_nodes[static_cast<std::size_t>(p)];
      if (n.removed) continue;
      ++m_work;
      const Node& next = m_nodes[static_cast<std::size_t>(n.next)];
      if (n.x == h.x && n.y == h.y) return p;
      // Only downward edges count, because a counter-clockwise ring has its inside to their right.
      // For (0,4)-(2,0) and a hole point (5,2), x is 0 + (-2 * 2) / -4 = 1, and the end with the
      // smaller x, (0,4), is picked.
      if (h.y <= n.y && h.y >= next.y && next.y != n.y) {
        const double x = n.x + (h.y - n.y) * (next.x - n.x) / (next.y - n.y);
        if (x <= h.x && x > qx) {
          qx = x;
          m = n.x < next.x ? p : n.next;
          // The hole point lies on the edge itself, so nothing can stand between them.
          if (x == h.x) return m;
        }
      }
    }
  }
  if (m < 0) return -1;

  // The edge's end may be hidden from the hole by other ring nodes inside the triangle
  // (hole point, crossing, end); then the one at the smallest angle from the ray is used.
  const double mx = m_nodes[static_cast<std::size_t>(m)].x;
  const double my = m_nodes[static_cast<std::size_t>(m)].y;
  const double lowY = std::min(h.y, my);
  const double highY = std::max(h.y, my);
  // Starts at infinity, so the first visible node found replaces the provisional end.
  double tanMin = kInf;
  for (const Run& r : m_runs) {
    ++m_work;
    if (r.maxX < mx || r.minX > h.x || r.maxY < lowY || r.minY > highY) continue;
    for (std::int32_t k = r.first; k < r.first + r.count; ++k) {
      const std::int32_t p = m_runNodes[static_cast<std::size_t>(k)];
      const Node& n = m_nodes[static_cast<std::size_t>(p)];
      if (n.removed) continue;
      ++m_work;
      // The arguments swap with the side on which the end lies, to keep the triangle
      // counter-clockwise for pointInTriangle. Requiring h.x != n.x also avoids a division by zero
      // in the tangent.
      if (!(h.x >= n.x && n.x >= mx && h.x != n.x &&
            pointInTriangle(h.y < my ? h.x : qx, h.y, mx, my, h.y < my ? qx : h.x, h.y, n.x,
                            n.y))) {
        continue;
      }
      const double tan = std::abs(h.y - n.y) / (h.x - n.x);
      const Node& next = m_nodes[static_cast<std::size_t>(n.next)];
      const bool visible = locallyInside(p, hole) || (n.y == h.y && next.y == h.y && next.x > h.x);
      if (!visible) continue;
      const Node& best = m_nodes[static_cast<std::size_t>(m)];
      // The tangent orders angles from the ray without computing them; on a tie the node nearer to
      // the hole wins.
      bool better = tan < tanMin;
      if (!better && tan == tanMin) {
        if (n.x > best.x) {
          better = true;
        } else if (n.x == best.x) {
          // The new node's sector lies within the current one's.
          const Node& bp = m_nodes[static_cast<std::size_t>(best.prev)];
          const Node& bn = m_nodes[static_cast<std::size_t>(best.next)];
          const Node& np = m_nodes[static_cast<std::size_t>(n.prev)];
          better = turn(bp, best, np) < 0 && turn(next, best, bn) < 0;
        }
      }
      if (better) {
        m = p;
        tanMin = tan;
      }
    }
  }
  return m;
}

// Maps a position to a 30-bit code with x in the even bits and y in the odd ones. Cells x = 5 and
// y = 3 spread to 17 and 5, giving 17 | 10 = 27. The code does not fall when x or y grows,
// clamping included, and the range search in isEarHashed rests on that.
std::uint32_t Triangulator::zOrder(double x, double y) const noexcept {
  auto cell = [this](double v, double origin) -> std::uint32_t {
    const double c = (v - origin) * m_factor;
    // Points of holes may lie outside the outer ring's box; NaN fails both tests.
    if (!(c > 0)) return 0;
    if (!(c < 32767)) return 32767;
    return static_cast<std::uint32_t>(c);
  };
  auto spread = [](std::uint32_t v) {
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
  };
  return spread(cell(x, m_minX)) | (spread(cell(y, m_minY)) << 1);
}

// Gives each node of the ring its code, sorts the nodes by it and links them through prevZ and
// nextZ.
void Triangulator::indexCurve(std::int32_t start) {
  m_sortNodes.clear();
  std::int32_t p = start;
  do {
    Node& n = m_nodes[static_cast<std::size_t>(p)];
    n.z = zOrder(n.x, n.y);
    m_sortNodes.push_back(p);
    p = n.next;
  } while (p != start);
  m_work += static_cast<std::int64_t>(m_sortNodes.size());
  auto zOf = [this](std::int32_t k) { return m_nodes[static_cast<std::size_t>(k)].z; };
  if (m_sortNodes.size() <= 32) {
    for (std::size_t i = 1; i < m_sortNodes.size(); ++i) {
      const std::int32_t v = m_sortNodes[i];
      std::size_t j = i;
      // Strictly greater, so equal codes keep their ring order, as in the counting sort.
      while (j > 0 && zOf(m_sortNodes[j - 1]) > zOf(v)) {
        m_sortNodes[j] = m_sortNodes[j - 1];
        --j;
      }
      m_sortNodes[j] = v;
    }
  } else {
    // Least significant byte first; each counting pass is stable, so the whole sort is.
    m_sortTmp.resize(m_sortNodes.size());
    for (int shift = 0; shift < 32; shift += 8) {
      // Counts are stored one slot up, so the running sum leaves the first output position of each
      // byte value. For bytes 2, 0, 2, value 0 starts at 0 and value 2 at 1.
      std::array<std::size_t, 257> count{};
      for (const std::int32_t k : m_sortNodes) ++count[((zOf(k) >> shift) & 0xFF) + 1];
      for (std::size_t b = 1; b < count.size(); ++b) count[b] += count[b - 1];
      for (const std::int32_t k : m_sortNodes) m_sortTmp[count[(zOf(k) >> shift) & 0xFF]++] = k;
      m_sortNodes.swap(m_sortTmp);
    }
  }
  const std::size_t size = m_sortNodes.size();
  for (std::size_t k = 0; k < size; ++k) {
    Node& n = m_nodes[static_cast<std::size_t>(m_sortNodes[k])];
    // Both links are overwritten, which drops links to nodes of another ring from before a split.
    n.prevZ = k > 0 ? m_sortNodes[k - 1] : -1;
    n.nextZ = k + 1 < size ? m_sortNodes[k + 1] : -1;
  }
}

}  // namespace tavrin::scene
