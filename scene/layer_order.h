#pragma once

#include <vector>

#include "scene/scene.h"

namespace tavrin::scene {

// Sorts layers by name in Czech collation with numeric ordering ("Layer 2" before
// "Layer 10", "Chodnik" between "Hrana" and "Izolace"). Falls back to byte order when no
// collator can be made.
void sortLayers(std::vector<LayerInfo>& layers);

}  // namespace tavrin::scene
