#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/scene.h"
#include "ui/app/ports.h"

// The rules of the layers and search panels on plain values: what a click makes of the
// hidden set, what the filter lists, what a result's detail line says. Qt-free so that the
// window only carries them out. User-interface thread (the catalogue is thread-safe).
namespace tavrin::app {

// The name leaves the set if it was in it, else joins it.
[[nodiscard]] LayerSet toggledLayer(LayerSet hidden, const std::string& name);
// Visible removes all the names from the set, hidden adds them.
[[nodiscard]] LayerSet withLayersVisible(LayerSet hidden, const std::vector<std::string>& names,
                                         bool visible);
// Every layer but `name`, which is shown even if it was hidden.
[[nodiscard]] LayerSet isolatedLayer(const std::vector<scene::LayerInfo>& layers,
                                     const std::string& name);

// The layers whose folded name contains the folded, trimmed filter; all for an empty one.
[[nodiscard]] std::vector<const scene::LayerInfo*> filterLayers(
    const std::vector<scene::LayerInfo>& layers, std::string_view filter);
// Whether the drawing has layers worth listing: not none, not a lone layer without entities.
[[nodiscard]] bool hasLayers(const std::vector<scene::LayerInfo>& layers);
// "#rrggbb"; the foreground colour (negative) is white on a dark background, else black.
[[nodiscard]] std::string swatchColor(std::int32_t color, bool darkBackground);

// The entry's layers that are hidden now, in the entry's order.
[[nodiscard]] std::vector<std::string> hiddenLayersOf(const scene::TextEntry& entry,
                                                      const LayerSet& hidden);
// A result's detail line: kind, layer, attribute tag, enclosing named blocks, joined by " · ".
[[nodiscard]] std::string hitDetailLine(const scene::TextEntry& entry);
// The biggest on-screen height a selected hit is zoomed to: small for single-line texts,
// larger for paragraphs and blocks.
[[nodiscard]] double hitZoomCap(const scene::TextEntry& entry);

}  // namespace tavrin::app
