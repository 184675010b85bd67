// The builder's filled entities: solids and traces, polylines with widths and hatches.
#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/hatch_fill.h"
#include "scene/hatch_pattern.h"
#include "scene/scene_builder.h"
#include "scene/wide_polyline.h"

namespace tavrin::scene {

namespace {

// One hatch may cross its boundary this often before it is filled solid instead: four
// thousand lines of a thousand crossings each, beyond any real pattern.
constexpr std::int64_t kMaxHatchCrossings = 4'000'000;
constexpr std::int64_t kMaxHatchPieces = 4'000'000;
// Steps of clipping and triangulating per unit of the scene's work budget: about what
// emitting one segment costs.
constexpr std::int64_t kWorkPerUnit = 16;
// Units charged per boundary point: the point, its copy for the triangulator and the
// triangulator's node take about four units of memory.
constexpr std::int64_t kBoundaryPointCost = 4;

}  // namespace

void SceneBuilder::solid(const loader::Entity& e, const loader::FaceData& f,
                         const BuildContext& ctx, const ResolvedStyle& s) {
  const Affine m = withOcs(ctx.m, e.extrusion, f.points[0].z);
  const auto& p = f.points;
  // Corners run zig-zag: the fourth lies opposite the first.
  const double pts[12] = {p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y,
                          p[1].x, p[1].y, p[3].x, p[3].y, p[2].x, p[2].y};
  triangles(pts, m, s);
}

void SceneBuilder::widePolyline(const loader::Entity& e, const loader::PolylineData& p,
                                const BuildContext& ctx, const ResolvedStyle& s) {
  const Affine m = withOcs(ctx.m, e.extrusion, p.elevation);
  m_fillPoints.clear();
  m_thinPoints.clear();
  widePolylineTriangles(p, m_tol / meanScale(m), m_fillPoints, &m_thinPoints);
  triangles(m_fillPoints, m, s);
  for (std::size_t i = 0; i + 3 < m_thinPoints.size() && !halted(); i += 4) {
    polyline(std::span<const double>(m_thinPoints.data() + i, 4), m, s);
  }
}

void SceneBuilder::hatch(const loader::Entity& e, const loader::HatchData& h,
                         const BuildContext& ctx, const ResolvedStyle& s) {
  if (halted()) return;
  const Affine m = withOcs(ctx.m, e.extrusion, h.elevation);
  const double tol = m_tol / meanScale(m);
  // Bulges and arcs flatten into far more points than the file holds, and the boundary is
  // copied and triangulated before any triangle is emitted; so the boundary may take half
  // of the budget left, the triangulation half of the rest, and a hatch cut short at either
  // bound fills what it has and ends the build with the budget's warning.
  auto room = static_cast<std::size_t>(budgetLeft() / 2 / kBoundaryPointCost);
  bool cut = false;
  std::size_t count = 0;
  std::int64_t boundaryPoints = 0;
  std::size_t taken = 0;
  for (const loader::HatchLoop& loop : h.loops) {
    ++taken;
    if (m_loops.size() <= count) m_loops.emplace_back();
    cut = !hatchLoopPoints(loop, tol, m_loops[count], room);
    const std::size_t made = m_loops[count].size() / 2;
    boundaryPoints += static_cast<std::int64_t>(made);
    room = made >= room ? 0 : room - made;
    if (m_loops[count].size() >= 6) {
      if (m_loopTextBoxes.size() <= count) m_loopTextBoxes.resize(count + 1);
      m_loopTextBoxes[count] = (loop.flags & 8) != 0 ? 1 : 0;
      ++count;
    }
    if (cut || room == 0) break;
  }
  cut = cut || taken < h.loops.size();
  if (!spend(boundaryPoints * kBoundaryPointCost)) return;
  if (count == 0) {
    if (cut) exhaustBudget();
    return;
  }
  const std::span<const Points> loops(m_loops.data(), count);

  auto fillSolid = [&] {
    m_fillPoints.clear();
    const std::int64_t maxWork = budgetLeft() / 4 * kWorkPerUnit;
    const LoopFillRule rule{h.style, std::span<const std::uint8_t>(m_loopTextBoxes.data(), count)};
    const std::int64_t work = fillLoops(loops, m_triangulator, m_fillPoints, maxWork, rule);
    // Clipping a broken boundary can take far more work than the triangles it yields.
    if (!spend(work / kWorkPerUnit)) return;
    triangles(m_fillPoints, m, s);
    if (cut || work >= maxWork) exhaustBudget();
  };
  if (h.solid) return fillSolid();

  std::span<const loader::HatchPatternLine> families = h.patternLines;
  loader::HatchPatternLine fallback;
  if (std::none_of(families.begin(), families.end(), usableFamily)) {
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (const Points& l : loops) {
      for (std::size_t i = 0; i + 1 < l.size(); i += 2) {
        minX = std::min(minX, l[i]);
        minY = std::min(minY, l[i + 1]);
        maxX = std::max(maxX, l[i]);
        maxY = std::max(maxY, l[i + 1]);
      }
    }
    fallback = defaultHatchPattern(h, std::max(maxX - minX, maxY - minY));
    families = std::span<const loader::HatchPatternLine>(&fallback, 1);
  }
  hatchPatternLines(loops, families, kMaxHatchCrossings, kMaxHatchPieces, m_patternScratch,
                    m_patternLines);
  if (!spend(m_patternLines.work / kWorkPerUnit)) return;
  if (m_patternLines.tooDense) return fillSolid();
  // Pattern lines are thin and continuous whatever the hatch's own linetype.
  ResolvedStyle plain = s;
  plain.pattern = nullptr;
  const Points& lines = m_patternLines.lines;
  for (std::size_t i = 0; i + 3 < lines.size() && !halted(); i += 4) {
    polyline(std::span<const double>(lines.data() + i, 4), m, plain, true);
  }
  const Points& dots = m_patternLines.dots;
  for (std::size_t i = 0; i + 1 < dots.size() && !halted(); i += 2) {
    dot(dots[i], dots[i + 1], m, plain, 0);
  }
  if (cut) exhaustBudget();
}

}  // namespace tavrin::scene
