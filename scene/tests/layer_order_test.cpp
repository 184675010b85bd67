/*
 * Runs short lists of layer names through the layer sort and compares the order with one written
 * out by hand. The helper gives each name to an otherwise default LayerInfo, so the names alone
 * decide the result.
 */
#include "scene/layer_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::scene {
namespace {

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::vector<LayerInfo> layers;
  for (auto& n : names) {
    LayerInfo l;
    l.name = n;
    layers.push_back(std::move(l));
  }
  sortLayers(layers);
  std::vector<std::string> out;
  for (auto& l : layers) out.push_back(l.name);
  return out;
}

TEST(LayerOrder, CzechCollationWithNumbersByValue) {
  struct Case {
    std::vector<std::string> input;
    std::vector<std::string> expected;
  };
  // Czech treats "ch" as a letter of its own after h, hence Hrana before Chodnik; digit runs
  // compare as numbers, so 2 precedes 10.
  const Case cases[] = {
      {{"Layer 10", "Layer 2", "layer 1"}, {"layer 1", "Layer 2", "Layer 10"}},
      {{"Izolace", "Chodnik", "Hrana"}, {"Hrana", "Chodnik", "Izolace"}},
      {{"Šrafy", "Zdi", "Sloupy", "Čáry", "Cesty"}, {"Cesty", "Čáry", "Sloupy", "Šrafy", "Zdi"}},
      {{"A-100", "A-20", "A-3"}, {"A-3", "A-20", "A-100"}},
      {{"0", "Defpoints", "$Anonymous"}, {"$Anonymous", "0", "Defpoints"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.front());
    EXPECT_EQ(sorted(c.input), c.expected);
  }
}

}  // namespace
}  // namespace tavrin::scene
