/*
 * Cuts a float array of primitives into runs with boxes, then picks the runs a view can reach.
 * chunkPrimitives works once per array: a first pass measures the whole, a second closes a run
 * when it is full or spreads too far. visibleRuns works per draw on those boxes, with the view
 * that visibleLocalBox derives from a camera. The functions keep no state between calls, and the
 * boxes and the view must be in the same local coordinates.
 */
#include "viewer/draw_chunks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::viewer {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Fewer primitives than this are never cut off for their size: a draw call costs more than
// the few pixels it would save.
constexpr std::size_t kMinPerChunk = 64;

// Starts inside out, so the first finite point sets all four sides and adding an empty box changes
// nothing.
struct Box {
  double minX = kInf;
  double minY = kInf;
  double maxX = -kInf;
  double maxY = -kInf;
  // A point that is not finite could reach anywhere: the run is never culled.
  bool unbounded = false;

  void add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
      unbounded = true;
      return;
    }
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  void add(const Box& b) {
    minX = std::min(minX, b.minX);
    minY = std::min(minY, b.minY);
    maxX = std::max(maxX, b.maxX);
    maxY = std::max(maxY, b.maxY);
    unbounded = unbounded || b.unbounded;
  }
  [[nodiscard]] bool empty() const { return minX > maxX; }
  [[nodiscard]] double extent() const { return empty() ? 0 : std::max(maxX - minX, maxY - minY); }
};

Box primitiveBox(std::span<const float> coords, std::size_t index, std::size_t pointsEach) {
  Box b;
  for (std::size_t p = 0; p < pointsEach; ++p) {
    const std::size_t at = (index * pointsEach + p) * 2;
    b.add(coords[at], coords[at + 1]);
  }
  return b;
}

}  // namespace

std::vector<DrawChunk> chunkPrimitives(std::span<const float> coords, std::size_t pointsEach,
                                       std::size_t count, std::size_t maxPerChunk) {
  std::vector<DrawChunk> chunks;
  if (pointsEach == 0 || maxPerChunk == 0) return chunks;
  // A count larger than the array holds is cut down, so primitiveBox can't read past the end: 20
  // floats of triangles give at most 3.
  count = std::min(count, coords.size() / (pointsEach * 2));
  // A run may span a sixteenth of the whole array's extent before it is cut.
  Box whole;
  for (std::size_t i = 0; i < count; ++i) whole.add(primitiveBox(coords, i, pointsEach));
  const double limit = whole.extent() / 16;

  const auto finish = [&](std::size_t first, std::size_t end, const Box& box) {
    DrawChunk c;
    c.first = static_cast<std::int32_t>(first);
    c.count = static_cast<std::int32_t>(end - first);
    if (box.unbounded) {
      c.bounds = {-kInf, -kInf, kInf, kInf};
    } else if (box.empty()) {
      c.bounds = {1, 1, 0, 0};
    } else {
      c.bounds = {box.minX, box.minY, box.maxX, box.maxY};
    }
    chunks.push_back(c);
  };
  std::size_t first = 0;
  Box run;
  for (std::size_t i = 0; i < count; ++i) {
    const Box b = primitiveBox(coords, i, pointsEach);
    Box grown = run;
    grown.add(b);
    const std::size_t n = i - first;
    // The run is closed before primitive i, which then starts the next one. With an extent of 1600
    // the limit is 100: a run of 64 that would grow to 120 is cut, one of 63 is not.
    if (n >= maxPerChunk || (n >= kMinPerChunk && grown.extent() > limit && !run.empty())) {
      finish(first, i, run);
      first = i;
      run = b;
    } else {
      run = grown;
    }
  }
  if (first < count) finish(first, count, run);
  return chunks;
}

void visibleRuns(std::span<const DrawChunk> chunks, const scene::Bounds& view, double margin,
                 std::vector<DrawChunk>& out) {
  out.clear();
  for (const DrawChunk& c : chunks) {
    const scene::Bounds& b = c.bounds;
    // Boxes that only touch the view count as visible. An endless box fails every one of these
    // tests and so is kept.
    if (b.minX > b.maxX || b.maxX + margin < view.minX || b.minX - margin > view.maxX ||
        b.maxY + margin < view.minY || b.minY - margin > view.maxY) {
      continue;
    }
    // Runs 0 to 63 and 64 to 127 become one draw of 128. The merged entry keeps the bounds of its
    // first run only.
    if (!out.empty() && out.back().first + out.back().count == c.first) {
      out.back().count += c.count;
    } else {
      out.push_back(c);
    }
  }
}

scene::Bounds visibleLocalBox(const Camera& camera, double width, double height,
                              const PixelRect& rect) {
  // The inverse of projectToScreen at the rectangle's corners.
  const double c = std::cos(camera.twist);
  const double s = std::sin(camera.twist);
  Box box;
  for (const double x : {rect.left, rect.right}) {
    for (const double y : {rect.top, rect.bottom}) {
      const double vx = (x - width / 2) / camera.scale;
      const double vy = (height / 2 - y) / camera.scale;
      box.add(camera.cx + c * vx - s * vy, camera.cy + s * vx + c * vy);
    }
  }
  // A scale of 0 makes every corner infinite or NaN, the box stays empty, and the endless view
  // returned culls nothing.
  if (box.empty()) return {-kInf, -kInf, kInf, kInf};
  return {box.minX, box.minY, box.maxX, box.maxY};
}

}  // namespace tavrin::viewer
