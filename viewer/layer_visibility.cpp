/*
 * Looks up each layer name in the hidden set; an empty list hides nothing, so it is visible.
 */
#include "viewer/layer_visibility.h"

#include <algorithm>

namespace tavrin::viewer {

bool batchVisible(const std::vector<std::string>& layers, const LayerSet& hidden) {
  return std::none_of(layers.begin(), layers.end(),
                      [&](const std::string& name) { return hidden.contains(name); });
}

}  // namespace tavrin::viewer
