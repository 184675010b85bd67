/*
 * Turns a paper sheet's viewport records into scene viewports and draws their frames. Both entry
 * points first apply the same on-sheet test, so a record that fails it yields neither a frame nor
 * a view. The builder draws the outline before it tries the conversion, so a record with a sound
 * frame but a view that is not finite keeps its outline and adds no viewport to the scene's list.
 */
#include "scene/viewports.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "loader/text_case.h"
#include "scene/scene_builder.h"

namespace tavrin::scene {

namespace {

bool finite(double v) noexcept {
  return std::isfinite(v);
}

}  // namespace

bool viewportOnSheet(const loader::ViewportData& v) noexcept {
  return v.id != 1 && v.status != 0 && v.width > 0 && v.height > 0 && finite(v.width) &&
         finite(v.height) && finite(v.center.x) && finite(v.center.y);
}

std::optional<SceneViewport> sceneViewport(const loader::ViewportData& v,
                                           const loader::Drawing& drawing) {
  if (!viewportOnSheet(v)) return std::nullopt;
  // A twist of 1e300 degrees is still an angle; reducing it keeps every later sine and
  // cosine, in 64 bits here and in 32 on the GPU, meaningful.
  double twist = v.twist * std::numbers::pi / 180;
  twist = finite(twist) ? std::remainder(twist, 2 * std::numbers::pi) : 0;
  const double c = std::cos(-twist);
  const double s = std::sin(-twist);
  SceneViewport out;
  out.cx = v.center.x;
  out.cy = v.center.y;
  out.width = v.width;
  out.height = v.height;
  // The view centre is turned by minus the twist, then offset by the target. With a twist of 90
  // degrees c is 0 and s is -1, so a view centre of (10, 0) lands at the target plus (0, -10).
  out.viewX = v.viewTarget.x + v.viewCenter.x * c - v.viewCenter.y * s;
  out.viewY = v.viewTarget.y + v.viewCenter.x * s + v.viewCenter.y * c;
  out.viewHeight = v.viewHeight > 0 && finite(v.viewHeight) ? v.viewHeight : v.height;
  out.twist = twist;
  if (!finite(out.viewX) || !finite(out.viewY)) return std::nullopt;
  if (!v.frozenLayerHandles.empty()) {
    for (const auto& [name, layer] : drawing.layers) {
      if (!layer.handle) continue;
      // Only the layer's handle is brought to upper case here; the listed handles are compared as
      // they stand, so a lower-case one in the list would not match.
      const std::string handle = loader::toUpper(*layer.handle);
      if (std::find(v.frozenLayerHandles.begin(), v.frozenLayerHandles.end(), handle) !=
          v.frozenLayerHandles.end()) {
        out.frozenLayers.push_back(name);
      }
    }
  }
  return out;
}

void SceneBuilder::viewport(const loader::Entity& e, const loader::ViewportData& v,
                            const BuildContext& ctx) {
  if (!viewportOnSheet(v)) return;
  // Resolved for the frame's colour and layer; a viewport is not counted as an entity.
  const ResolvedStyle s = style(e, ctx);
  const double x0 = v.center.x - v.width / 2;
  const double x1 = v.center.x + v.width / 2;
  const double y0 = v.center.y - v.height / 2;
  const double y1 = v.center.y + v.height / 2;
  const double frame[10] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
  polyline(frame, ctx.m, s, true);
  if (auto out = sceneViewport(v, m_drawing)) m_viewports.push_back(std::move(*out));
}

}  // namespace tavrin::scene
