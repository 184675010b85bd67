/*
 * Checks batchVisible against chains of layer names and sets of hidden ones: one hidden name
 * anywhere in the chain hides the batch, and an empty chain is always shown.
 */
#include "viewer/layer_visibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::viewer {
namespace {

TEST(LayerVisibility, ABatchIsShownOnlyWhileNoLayerOfItsChainIsHidden) {
  struct Case {
    std::vector<std::string> chain;
    LayerSet hidden;
    bool shown;
  };
  const Case cases[] = {
      {{"0"}, {}, true},
      {{"0"}, {"0"}, false},
      {{"INSERT", "WALLS"}, {"WALLS"}, false},   // the geometry's own layer
      {{"INSERT", "WALLS"}, {"INSERT"}, false},  // the insertion's layer hides all it draws
      {{"OUTER", "INNER", "WALLS"}, {"INNER"}, false},
      {{"INSERT", "WALLS"}, {"DOORS", "walls"}, true},  // names compare exactly
      {{}, {"0"}, true},
  };
  for (const Case& c : cases) {
    // The cases have no names, so the trace spells out the chain and the hidden set, such as
    // "INSERT/WALLS/ hidden: WALLS".
    std::string trace;
    for (const auto& n : c.chain) trace += n + "/";
    trace += " hidden:";
    for (const auto& n : c.hidden) trace += " " + n;
    SCOPED_TRACE(trace);
    EXPECT_EQ(batchVisible(c.chain, c.hidden), c.shown);
  }
}

}  // namespace
}  // namespace tavrin::viewer
