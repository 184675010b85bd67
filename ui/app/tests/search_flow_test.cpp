/*
 * Runs a controller on a small drawing and checks both the state it publishes and the calls that
 * reach a recording viewer. Time moves only when a test advances the scheduler, so the 120-unit
 * pause before a search can be met to the unit. The steps within a test build on each other:
 * query, options, hidden layers and active hit carry over from one block to the next. The last
 * tests call the panel's plain functions without a controller.
 */
#include <gtest/gtest.h>

#include "ui/app/app_controller.h"
#include "ui/app/panel_rules.h"
#include "ui/app/tests/controller_fixture.h"

// The layers panel's edits and text search as the controller runs them: the hidden set,
// the debounced search, stepping and selecting hits.
namespace tavrin::app {
namespace {

scene::TextEntry text(std::string value, std::string kind, std::vector<std::string> layers,
                      int layout, double y) {
  scene::TextEntry e;
  e.text = std::move(value);
  e.kind = std::move(kind);
  // Has to come before the move of layers in the next line, which leaves the vector without a last
  // element to rely on. The list must not be empty, as back() has no meaning then.
  e.layer = layers.back();
  e.layers = std::move(layers);
  e.layoutIndex = layout;
  // Four corners as x, y pairs, a box 10 wide and 2 high. The zoom calls expected below repeat it:
  // y = 10 gives the corners 0 10 and 10 12.
  e.quad = {0, y, 10, y, 10, y + 2, 0, y + 2};
  return e;
}

scene::LayerInfo layer(std::string name, bool off = false, std::int64_t count = 1) {
  scene::LayerInfo l;
  l.name = std::move(name);
  l.off = off;
  l.entityCount = count;
  return l;
}

scene::Scene plan() {
  scene::Scene s;
  s.format = "DXF";
  for (const char* name : {"Model", "Výkres 1"}) {
    scene::SceneLayout l;
    l.name = name;
    // Read before the push, so the list is empty only for the first name and only that layout
    // becomes the model.
    l.isModel = s.layouts.empty();
    s.layouts.push_back(l);
  }
  s.layers = {layer("0"), layer("Nábytek", true), layer("Popisy"), layer("Texty", true),
              layer("ZEĎ")};
  // The rows differ where the tests need it: the first text is on a visible layer, the second on
  // two layers that start hidden, and the third is in the other layout.
  s.texts = {text("Kuchyň", "TEXT", {"Popisy"}, 0, 50),
             text("Kuchyňská linka", "MTEXT", {"Nábytek", "Texty"}, 0, 10),
             text("KUCHYNĚ – legenda", "TEXT", {"0"}, 1, 0)};
  return s;
}

class SearchFlowTest : public testing::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    open(plan());
  }
  // Copies the strings out, because the hits only point to the drawing's text entries and must not
  // be kept past the opening of another one.
  std::vector<std::string> hitTexts() const {
    std::vector<std::string> out;
    for (const search::SearchHit& h : state().searchResult.hits) out.push_back(h.entry->text);
    return out;
  }
};

TEST_F(SearchFlowTest, LayerEditsReachTheViewerAndOutliveLayoutSwitches) {
  EXPECT_EQ(state().hiddenLayers, (LayerSet{"Nábytek", "Texty"})) << "off layers start hidden";
  // One toggle in each direction: Popisy was visible and gets hidden, Texty was hidden and gets
  // shown.
  controller->toggleLayer("Popisy");
  controller->toggleLayer("Texty");
  EXPECT_EQ(state().hiddenLayers, (LayerSet{"Nábytek", "Popisy"}));
  // Going to the other layout and back must leave the set alone, since it belongs to the drawing
  // and not to a layout.
  controller->selectLayout(1);
  controller->selectLayout(0);
  EXPECT_EQ(state().hiddenLayers, (LayerSet{"Nábytek", "Popisy"}));
  EXPECT_EQ(viewer.hidden, state().hiddenLayers);

  // Isolating a hidden layer shows it and hides all others, listed or not.
  controller->isolateLayer("Nábytek");
  EXPECT_EQ(state().hiddenLayers, (LayerSet{"0", "Popisy", "Texty", "ZEĎ"}));
  // Changes only the layers it names; Popisy and Texty stay hidden from the isolation before.
  controller->setLayersVisible({"0", "ZEĎ"}, true);
  EXPECT_EQ(viewer.hidden, (LayerSet{"Popisy", "Texty"}));
  controller->setLayersVisible({"Nábytek"}, false);
  EXPECT_EQ(viewer.hidden, (LayerSet{"Nábytek", "Popisy", "Texty"}));
}

TEST_F(SearchFlowTest, TheSearchRunsWhenTypingPausesAndEmptiesAtOnceWhenThereIsNothingToSearch) {
  // The query is stored while the panel is closed, but no search runs, even though 500 is well
  // past the pause. Opening the panel starts the pause afresh.
  controller->setSearchQuery("kuchyn");
  scheduler.advance(500);
  EXPECT_TRUE(hitTexts().empty()) << "the panel is closed";

  controller->openSearch();
  scheduler.advance(119);
  EXPECT_TRUE(hitTexts().empty());
  scheduler.advance(1);
  // Without the exact option case and diacritics are ignored, so "kuchyn" finds all three, in both
  // layouts.
  EXPECT_EQ(hitTexts(),
            (std::vector<std::string>{"Kuchyň", "Kuchyňská linka", "KUCHYNĚ – legenda"}));

  // A newer change cancels the pending run.
  controller->setSearchQuery("kuchyně");
  scheduler.advance(100);
  // Restarts the pause at 100, so the search is due at 220 and not at 120. At 200 the old hits are
  // still there, and the last 20 bring the new run.
  controller->setSearchExact(true);
  scheduler.advance(100);
  EXPECT_EQ(hitTexts().size(), 3u) << "still the old result";
  scheduler.advance(20);
  // Exact search respects case and diacritics: lower-case "kuchyně" is in none of the texts, while
  // the capitals tried next are in one.
  EXPECT_TRUE(hitTexts().empty());
  controller->setSearchQuery("KUCHYNĚ");
  scheduler.advance(120);
  EXPECT_EQ(hitTexts(), (std::vector<std::string>{"KUCHYNĚ – legenda"}));

  controller->selectHit(0);
  EXPECT_EQ(state().activeHit, 0);
  // No time is advanced here, so the emptying cannot come from the delayed run. The active hit
  // goes back to -1 with it, as its index would point at nothing.
  controller->setSearchQuery("   ");
  EXPECT_TRUE(hitTexts().empty()) << "a blank query empties the result at once";
  EXPECT_EQ(state().activeHit, -1);

  // Closing keeps the query and options; reopening searches again.
  controller->setSearchQuery("KUCHYNĚ");
  scheduler.advance(120);
  controller->closeSearch();
  EXPECT_TRUE(hitTexts().empty());
  controller->openSearch();
  scheduler.advance(120);
  EXPECT_EQ(hitTexts().size(), 1u);
  EXPECT_EQ(state().searchQuery, "KUCHYNĚ");
  EXPECT_TRUE(state().searchExact);

  // A new drawing drops the old result (it points into the old texts) and searches anew.
  scene::Scene other = plan();
  // The query and the exact option are still set from before, so the new drawing's only text is
  // found without any typing.
  other.texts.resize(1);
  other.texts[0].text = "KUCHYNĚ";
  open(std::move(other));
  EXPECT_TRUE(hitTexts().empty());
  scheduler.advance(120);
  EXPECT_EQ(hitTexts(), (std::vector<std::string>{"KUCHYNĚ"}));
}

TEST_F(SearchFlowTest, SteppingWrapsAndSelectingShowsExactlyTheHitsHiddenLayers) {
  controller->setSearchQuery("kuch");
  controller->openSearch();
  scheduler.advance(120);
  ASSERT_EQ(hitTexts().size(), 3u);
  // Drops the calls made while opening, so the exact comparison below sees only what the step
  // causes.
  viewer.calls.clear();

  controller->stepSearch(-1);
  EXPECT_EQ(state().activeHit, 2) << "previous from none is the last";
  EXPECT_EQ(state().layoutIndex, 1);
  // The layout is switched before the zoom, because the hit lies in layout 1 and its box means
  // nothing in the other one.
  EXPECT_EQ(viewer.calls,
            (std::vector<std::string>{
                "setLayout 1", "zoomToWorld 0.000000 0.000000 10.000000 2.000000 cap 60.000000"}));
  EXPECT_TRUE(state().toast.empty()) << "a hit on a visible layer reports nothing";
  controller->stepSearch(1);
  EXPECT_EQ(state().activeHit, 0) << "next from the last is the first";

  viewer.calls.clear();
  // Hit 1 is the paragraph on Nábytek and Texty, both hidden so far. The new hidden set reaches
  // the viewer first and the zoom last.
  controller->stepSearch(1);
  ASSERT_EQ(state().activeHit, 1);
  EXPECT_EQ(state().hiddenLayers, LayerSet{}) << "both of the paragraph's layers are shown";
  EXPECT_EQ(state().toast, "Zobrazena hladina: Nábytek, Texty");
  EXPECT_EQ(viewer.calls.front(), "setHiddenLayers");
  EXPECT_EQ(viewer.calls.back(),
            "zoomToWorld 0.000000 10.000000 10.000000 12.000000 cap 300.000000");

  // On the compact layout the hit moves to the middle of what the panel leaves visible.
  controller->setCompact(true);
  controller->setSearchCover(200);
  // Hides the layer of hit 0 again, so that selecting it has something to show and report.
  controller->toggleLayer("Popisy");
  viewer.calls.clear();
  controller->selectHit(0);
  EXPECT_EQ(state().hiddenLayers, LayerSet{});
  // The panel covers 200, so the middle of the part left free lies 100 away from the middle of the
  // view.
  EXPECT_EQ(viewer.calls.back(), "panBy 0.000000 100.000000");
  EXPECT_EQ(state().toast, "Zobrazena hladina: Popisy");

  // Three hits have the indices 0 to 2; an index past the end is ignored and the earlier selection
  // stays.
  controller->selectHit(3);
  EXPECT_EQ(state().activeHit, 0) << "no such hit";
  controller->closeSearch();
  EXPECT_EQ(state().activeHit, -1);
}

// The filter is trimmed and compared without case or diacritics, so "zed" finds ZEĎ and "  ZE "
// also Zeleň. Matches keep the drawing's order, and an empty filter lists every layer.
TEST(PanelRules, LayersFilterFoldsAndTheListNeedsRealLayers) {
  const std::vector<scene::LayerInfo> layers = {layer("0"), layer("Obklady"), layer("ZEĎ"),
                                                layer("Zeleň")};
  struct Case {
    std::string filter;
    std::vector<std::string> listed;
  };
  const Case cases[] = {{"zed", {"ZEĎ"}},
                        {"  ZE ", {"ZEĎ", "Zeleň"}},
                        {"", {"0", "Obklady", "ZEĎ", "Zeleň"}},
                        {"xyz", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    std::vector<std::string> names;
    for (const scene::LayerInfo* l : filterLayers(layers, c.filter)) names.push_back(l->name);
    EXPECT_EQ(names, c.listed);
  }

  struct Has {
    std::vector<scene::LayerInfo> layers;
    bool has;
  };
  // A single layer without entities does not count, whatever its name. One layer with entities is
  // enough, and so are two empty ones.
  const Has hasCases[] = {{{}, false},
                          {{layer("0", false, 0)}, false},
                          {{layer("Stěny", false, 0)}, false},
                          {{layer("0", false, 3)}, true},
                          {{layer("0", false, 0), layer("Stěny", false, 0)}, true}};
  for (const Has& c : hasCases) EXPECT_EQ(hasLayers(c.layers), c.has) << c.layers.size();

  // For -1 the second argument chooses between white and black. A real colour is written with six
  // digits, leading zeros kept.
  EXPECT_EQ(swatchColor(-1, true), "#ffffff");
  EXPECT_EQ(swatchColor(-1, false), "#000000");
  EXPECT_EQ(swatchColor(0x00ff08, false), "#00ff08");
}

TEST(PanelRules, AHitsDetailLineNamesKindLayerTagAndNamedBlocks) {
  scene::TextEntry e = text("12", "ATTRIB", {"Bloky", "Popisy"}, 0, 0);
  e.tag = "CISLO";
  // Names that begin with an asterisk are left out of the line, and the others are joined from
  // outer to inner. When only such a name is left, as with *D3 below, the whole block part goes,
  // just as the tag part does without a tag.
  e.blocks = {"*U12", "Dveře", "Kování"};
  EXPECT_EQ(hitDetailLine(e), "Atribut · hladina Popisy · atribut CISLO · blok Dveře › Kování");
  e.kind = "BLOCK";
  e.tag.reset();
  e.blocks = {"*D3"};
  EXPECT_EQ(hitDetailLine(e), "Blok · hladina Popisy");
  // A is on the text twice but is listed once; B is not hidden, and C is hidden but not on this
  // text.
  EXPECT_EQ(hiddenLayersOf(text("x", "TEXT", {"A", "B", "A"}, 0, 0), {"A", "C"}),
            std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace tavrin::app
