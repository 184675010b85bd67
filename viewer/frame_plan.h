#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "scene/scene.h"
#include "viewer/view_math.h"

// What one frame draws and from where, computed without the GPU: the layout's camera and,
// for a paper-space layout, each viewport's scissor rectangle and camera onto model space.
namespace tavrin::viewer {

// The input of one frame. `width`, `height`: the target in logical pixels (pixels for an
// image tile); `pr`: device pixels per logical pixel; `pxPerMm`: device pixels per
// millimetre of lineweight.
struct FrameParams {
  double width = 1;
  double height = 1;
  double pr = 1;
  ViewState view;
  double pxPerMm = 96 / 25.4;
};

// On screen lineweights show at half their size at 96 pixels per inch.
inline double screenPxPerMm(double pr) {
  return 96 / 25.4 * pr * 0.5;
}

// An orthographic camera over local coordinates: centre, logical pixels per unit, and the
// angle (radians) the camera is turned by, so the drawing appears turned by -twist.
struct Camera {
  double cx = 0;
  double cy = 0;
  double scale = 1;
  double twist = 0;
};

// Column-major 4x4 matrices as GLSL reads them.
using Matrix4 = std::array<float, 16>;

// The camera's inverse placement: it sits at (cx, cy, 5) looking down the z axis.
Matrix4 modelViewMatrix(const Camera& camera);
// Orthographic, near -10, far 10, half extents width / 2 / scale by height / 2 / scale.
Matrix4 projectionMatrix(const Camera& camera, double width, double height);
// Where a local point lands on a target of that size, in logical pixels from the top left;
// the same arithmetic as the programs, for tests and hit checks.
Point projectToScreen(const Camera& camera, double width, double height, Point local);

// Device pixels, measured from the bottom-left of the target.
struct ScissorRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const ScissorRect&, const ScissorRect&) = default;
};

struct ViewportPass {
  std::size_t viewport = 0;
  ScissorRect scissor;
  Camera camera;
};

struct FramePlan {
  Camera camera;
  // Only for a paper-space layout given the model layout; viewports wholly outside the
  // target (or with no usable scale) are left out.
  std::vector<ViewportPass> viewports;
};

FramePlan planFrame(const FrameParams& p, const scene::SceneLayout& layout,
                    const scene::SceneLayout* model);

}  // namespace tavrin::viewer
