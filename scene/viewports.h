#pragma once

#include <optional>

#include "loader/drawing.h"
#include "scene/scene.h"

// How a paper layout's VIEWPORT record becomes a SceneViewport: which viewports show
// model space at all, and what they show. The scene builder draws the frame and collects
// the result (viewports.cpp); the viewer draws model space through it.
namespace tavrin::scene {

// Whether the viewport has a frame on the sheet: not the sheet's own viewport (id 1), not
// switched off, and a finite centre with a positive finite width and height.
bool viewportOnSheet(const loader::ViewportData& viewport) noexcept;

// The viewport as the scene carries it, its centre still absolute. The twist is in
// radians, brought into (-pi, pi]; a view height that is not positive is the viewport's
// own height (model space at 1:1). Frozen layers are the names of the drawing's layers
// whose handles the record lists, in layer-table order; unknown handles are ignored.
// None when the viewport is not on the sheet, or its view is not a finite point, so that
// no camera ever looks at NaN.
std::optional<SceneViewport> sceneViewport(const loader::ViewportData& viewport,
                                           const loader::Drawing& drawing);

}  // namespace tavrin::scene
