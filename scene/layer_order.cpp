/*
 * Orders layers by precomputed ICU sort keys that carry their original positions, then moves the
 * layers into that order; without a collator it compares raw names.
 */
#include "scene/layer_order.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace tavrin::scene {

void sortLayers(std::vector<LayerInfo>& layers) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("cs"), status));
  if (U_FAILURE(status) || !collator) {
    std::sort(layers.begin(), layers.end(),
              [](const LayerInfo& a, const LayerInfo& b) { return a.name < b.name; });
    return;
  }
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  // Sort keys once per layer rather than comparing UTF-16 strings in every comparison.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(layers[i].name);
    // The first call only measures the key; the second writes it into a buffer of that size.
    const int32_t size = collator->getSortKey(u, nullptr, 0);
    std::string key(static_cast<std::size_t>(std::max(size, 0)), '\0');
    collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), size);
    keys.emplace_back(std::move(key), i);
  }
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    // std::string compares bytes as unsigned, which is the order sort keys are made for. Names
    // with equal keys fall back to byte order.
    if (a.first != b.first) return a.first < b.first;
    return layers[a.second].name < layers[b.second].name;
  });
  std::vector<LayerInfo> sorted;
  sorted.reserve(layers.size());
  // Layers are moved only after sorting, because the comparison above still reads their names.
  for (const auto& k : keys) sorted.push_back(std::move(layers[k.second]));
  layers = std::move(sorted);
}

}  // namespace tavrin::scene
