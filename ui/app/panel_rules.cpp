/*
 * Works out what the layer list and the search results show from scene data and the set of hidden
 * layer names. The functions that change visibility build and return a set, so the caller's own
 * changes only when it stores the result. Nothing is kept between calls.
 */
#include "ui/app/panel_rules.h"

#include <algorithm>
#include <cstdio>

#include "search/text_fold.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::app {

namespace {

std::string_view trimmedSpaces(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

LayerSet toggledLayer(LayerSet hidden, const std::string& name) {
  // erase returns how many names it removed; 0 means the layer was visible.
  if (!hidden.erase(name)) hidden.insert(name);
  return hidden;
}

LayerSet withLayersVisible(LayerSet hidden, const std::vector<std::string>& names, bool visible) {
  for (const std::string& name : names) {
    if (visible) {
      hidden.erase(name);
    } else {
      hidden.insert(name);
    }
  }
  return hidden;
}

// Built from an empty set, so earlier hiding is forgotten; a name that is not in the list hides
// every layer.
LayerSet isolatedLayer(const std::vector<scene::LayerInfo>& layers, const std::string& name) {
  LayerSet hidden;
  for (const scene::LayerInfo& layer : layers) {
    if (layer.name != name) hidden.insert(layer.name);
  }
  return hidden;
}

// The pointers refer into `layers` and are valid only while that vector lives unchanged.
std::vector<const scene::LayerInfo*> filterLayers(const std::vector<scene::LayerInfo>& layers,
                                                  std::string_view filter) {
  // Trimmed first, so a filter of blanks alone lists everything.
  const std::string needle = search::foldName(trimmedSpaces(filter));
  std::vector<const scene::LayerInfo*> listed;
  listed.reserve(layers.size());
  for (const scene::LayerInfo& layer : layers) {
    if (needle.empty() || search::foldName(layer.name).find(needle) != std::string::npos) {
      listed.push_back(&layer);
    }
  }
  return listed;
}

bool hasLayers(const std::vector<scene::LayerInfo>& layers) {
  if (layers.size() == 1 && layers[0].entityCount == 0) return false;
  // Among several layers, one not named "0" is enough even without entities; an empty list gives
  // false.
  return std::any_of(layers.begin(), layers.end(),
                     [](const scene::LayerInfo& l) { return l.name != "0" || l.entityCount > 0; });
}

std::string swatchColor(std::int32_t color, bool darkBackground) {
  if (color < 0) return darkBackground ? "#ffffff" : "#000000";
  char text[8];
  // The mask keeps six hex digits, so "#", digits and terminator exactly fill the 8 characters:
  // 0x00FF00 gives "#00ff00".
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(color) & 0xFFFFFFu);
  return text;
}

std::vector<std::string> hiddenLayersOf(const scene::TextEntry& entry, const LayerSet& hidden) {
  std::vector<std::string> names;
  for (const std::string& name : entry.layers) {
    // An entry's chain can name a layer twice: A, B, A with both hidden gives A, B.
    if (hidden.contains(name) && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  return names;
}

std::string hitDetailLine(const scene::TextEntry& entry) {
  std::string line = i18n::messageText("search.kind." + entry.kind, {}, entry.kind);
  line += " · " + i18n::messageText("search.layer", {{"name", entry.layer}});
  if (entry.tag) line += " · " + i18n::messageText("search.tag", {{"tag", *entry.tag}});
  std::string blocks;
  for (const std::string& block : entry.blocks) {
    // DXF reserves a leading "*" for anonymous and layout blocks, whose names tell the user
    // nothing.
    if (block.starts_with('*')) continue;
    if (!blocks.empty()) blocks += " › ";
    blocks += block;
  }
  if (!blocks.empty()) line += " · " + i18n::messageText("search.inBlock", {{"name", blocks}});
  return line;
}

double hitZoomCap(const scene::TextEntry& entry) {
  // A kind not named here gets the larger cap.
  return entry.kind == "TEXT" || entry.kind == "ATTRIB" || entry.kind == "DIM" ? 60 : 300;
}

}  // namespace tavrin::app
