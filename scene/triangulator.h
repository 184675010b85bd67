#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

// Triangulation of one polygon with holes by ear clipping: holes are bridged into the
// outer ring, large rings use a z-order index for the ear test, and rings that clipping
// cannot finish are repaired or split. Runs on the load worker's thread.
namespace tavrin::scene {

class Triangulator {
 public:
  // Triangulates the outer ring (the points before the first hole start) with its holes.
  // `coords` is flat x0, y0, x1, y1, …; `holeStarts` are ascending point indices where
  // each hole begins. Returns point indices into `coords`, three per triangle, valid until
  // the next call.
  //
  // Never fails: points that are not finite are left out, a closing point that repeats
  // the first is ignored, and a broken ring (self-crossing, collapsed, absurd) yields the
  // triangles that could be found, possibly none. The work of one call is bounded, so
  // hostile rings end in a partial fill rather than a hang.
  //
  // `maxWork` lowers the bound further: the caller's own budget for this polygon.
  //
  // Not re-entrant: scratch storage is reused from call to call.
  const std::vector<std::uint32_t>& triangulate(
      std::span<const double> coords, std::span<const std::uint32_t> holeStarts,
      std::int64_t maxWork = std::numeric_limits<std::int64_t>::max());

  // Node visits of the last call, for benchmarks and tests of the work bound.
  [[nodiscard]] std::int64_t lastWork() const noexcept { return m_work; }

 private:
  struct Node {
    double x = 0;
    double y = 0;
    std::uint32_t i = 0;
    std::int32_t prev = -1;
    std::int32_t next = -1;
    std::int32_t prevZ = -1;
    std::int32_t nextZ = -1;
    std::uint32_t z = 0;
    // The run (see Run) holding the node while holes are bridged, else -1.
    std::int32_t run = -1;
    // A single-point hole: it must stay a vertex of the triangulation.
    bool fixed = false;
    bool removed = false;
  };
  // Up to kRunLength consecutive nodes of the ring being bridged, with a box holding them
  // and the node after each of them, so that a box holds every edge that starts in it and
  // a bridge search can skip whole runs.
  struct Run {
    double minX, minY, maxX, maxY;
    std::int32_t first;
    std::int32_t count;
  };

  std::int32_t addNode(std::uint32_t i, double x, double y, std::int32_t after);
  void unlink(std::int32_t p);
  std::int32_t linkRing(std::span<const double> coords, std::uint32_t begin, std::uint32_t end,
                        bool ccw);
  std::int32_t filterPoints(std::int32_t start, std::int32_t end = -1);
  void clipRing(std::int32_t ear);
  bool isEar(std::int32_t ear);
  bool isEarHashed(std::int32_t ear);
  std::int32_t cureLocalIntersections(std::int32_t start);
  bool splitRing(std::int32_t start);
  std::int32_t splitPolygon(std::int32_t a, std::int32_t b);
  bool isValidDiagonal(std::int32_t a, std::int32_t b);
  bool intersectsRing(std::int32_t a, std::int32_t b);
  bool middleInside(std::int32_t a, std::int32_t b);
  bool locallyInside(std::int32_t a, std::int32_t b) const;
  std::int32_t eliminateHoles(std::span<const double> coords,
                              std::span<const std::uint32_t> holeStarts, std::int32_t outer);
  std::int32_t findHoleBridge(std::int32_t hole);
  // Covers the nodes from `start` up to (not including) `stop` with runs.
  void buildRuns(std::int32_t start, std::int32_t stop);
  void widenRun(std::int32_t node, std::int32_t by);
  void indexCurve(std::int32_t start);
  std::uint32_t zOrder(double x, double y) const noexcept;
  void emitTriangle(std::int32_t a, std::int32_t b, std::int32_t c);
  [[nodiscard]] bool spent() const noexcept { return m_work > m_workLimit; }

  std::vector<Node> m_nodes;
  std::vector<std::uint32_t> m_out;
  // Rings still to clip: the halves of split rings.
  std::vector<std::int32_t> m_pending;
  std::vector<std::int32_t> m_holeQueue;
  std::vector<Run> m_runs;
  std::vector<std::int32_t> m_runNodes;
  bool m_trackRuns = false;
  std::vector<std::int32_t> m_sortNodes;
  std::vector<std::int32_t> m_sortTmp;
  double m_minX = 0;
  double m_minY = 0;
  // Zero switches the z-order index off.
  double m_factor = 0;
  std::int64_t m_work = 0;
  std::int64_t m_workLimit = 0;
  std::int64_t m_removed = 0;
};

}  // namespace tavrin::scene
