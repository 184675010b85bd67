#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scene/scene.h"
#include "viewer/frame_plan.h"

// Culling of a batch's arrays without reordering them: each array is cut into runs of
// consecutive primitives with the box around each run, and a frame draws only the runs whose
// box meets what it shows. Primitives keep their order, so the picture is the one the whole
// array draws; a drawing's entities lie mostly near their neighbours in the file, so the runs
// stay small on the sheet.
namespace tavrin::viewer {

// Consecutive primitives [first, first + count) of one array and the box of their points.
struct DrawChunk {
  std::int32_t first = 0;
  std::int32_t count = 0;
  scene::Bounds bounds;
};

// A run holds at most this many primitives.
inline constexpr std::size_t kChunkPrimitives = 2048;

// Cuts `count` primitives of `pointsEach` consecutive x, y pairs in `coords` into runs of at
// most `maxPerChunk`, cutting early where a run would grow well past its share of the whole
// array's extent. A run with a point that is not finite gets an endless box, so it is
// always drawn; an empty run (no primitives) never occurs.
std::vector<DrawChunk> chunkPrimitives(std::span<const float> coords, std::size_t pointsEach,
                                       std::size_t count,
                                       std::size_t maxPerChunk = kChunkPrimitives);

// The runs whose box, grown by `margin` on every side, meets `view`, with runs that follow
// each other merged into one, in array order, into `out` (cleared first).
void visibleRuns(std::span<const DrawChunk> chunks, const scene::Bounds& view, double margin,
                 std::vector<DrawChunk>& out);

// A rectangle of the target in logical pixels from its top left.
struct PixelRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// The box in local coordinates that the camera shows of `rect` of a target of `width` x
// `height` logical pixels; everything when the camera cannot say.
scene::Bounds visibleLocalBox(const Camera& camera, double width, double height,
                              const PixelRect& rect);

}  // namespace tavrin::viewer
