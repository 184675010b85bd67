#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace tavrin::viewer {

using LayerSet = std::unordered_set<std::string>;

// A batch is shown only while none of the layers of its chain is hidden, so hiding the layer
// of a block insertion hides everything that insertion draws.
bool batchVisible(const std::vector<std::string>& layers, const LayerSet& hidden);

}  // namespace tavrin::viewer
