/*
 * Checks what the controller does with clicks on a small drawing parsed from DXF text. `plan`
 * gives the scene an entity index but no batches, so picking and snapping work from that index.
 * Clicks go to the inspection until the measure tool is switched on, and to the measurement from
 * then on. Results are read from the state, or as the Czech rows and text made from it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "loader/dxf_reader.h"
#include "scene/entity_index.h"
#include "ui/app/app_controller.h"
#include "ui/app/inspection.h"
#include "ui/app/tests/controller_fixture.h"

// A click on the drawing as the controller runs it: what it picks within a few pixels of
// the fake view (screen x, y is drawing 2x, -y), with hidden layers, and how the panel's
// rows read.
namespace tavrin::app {
namespace {

scene::LayerInfo layer(std::string name) {
  scene::LayerInfo l;
  l.name = std::move(name);
  return l;
}

// A wall along y = -100 from x 0 to 100 and a door line crossing it at x 50, in
// millimetres.
scene::Scene plan() {
  // Pairs of lines, a group code and its value: 8 is the layer, 10/20 and 11/21 are a line's ends,
  // 40 is a radius. The circle's centre is (150, -100).
  const std::string dxf =
      "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n"
      "0\nLINE\n8\nWALLS\n62\n1\n10\n0\n20\n-100\n11\n100\n21\n-100\n"
      "0\nLINE\n8\nDOORS\n10\n50\n20\n-90\n11\n50\n21\n-110\n"
      "0\nCIRCLE\n8\nDOORS\n10\n150\n20\n-100\n40\n2.5\n"
      "0\nENDSEC\n0\nEOF\n";
  auto drawing = loader::readDxf(loader::Bytes(dxf.begin(), dxf.end()));
  EXPECT_TRUE(drawing.has_value());
  scene::Scene s;
  s.format = "DXF";
  s.insUnits = 4;
  scene::SceneLayout model;
  model.name = "Model";
  model.isModel = true;
  s.layouts.push_back(model);
  s.layers = {layer("0"), layer("DOORS"), layer("WALLS")};
  // The expectation above does not stop this function, and a fatal one cannot be used where a
  // value is returned, so a failed parse is kept from being dereferenced here.
  if (drawing)
    s.entities = std::make_shared<scene::EntityIndex>(scene::EntityIndex::build(*drawing));
  return s;
}

class InspectFlowTest : public testing::ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    open(plan());
  }
};

TEST_F(InspectFlowTest, AClickPicksTheTopmostShownEntityAndEmptySpaceClears) {
  struct Case {
    const char* name;
    const char* hide;
    double x, y;
    std::optional<std::string> layer;
  };
  // Pixel (10, 100) is point (20, -100) on the wall. Pixel (25, 100) is (50, -100), where both
  // lines are hit and the door comes later in the drawing. Pixel (10, 50) lies 50 units off the
  // wall.
  const Case cases[] = {
      {"on the wall", "", 10, 100, "WALLS"},
      {"within 4 pixels of it", "", 10, 103.9, "WALLS"},
      {"where the door crosses the wall the door is on top", "", 25, 100, "DOORS"},
      {"empty space clears", "", 10, 50, std::nullopt},
      {"with the doors hidden the wall is found", "DOORS", 25, 100, "WALLS"},
  };
  // Hidden layers carry over from case to case, so the one that hides the doors comes last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.hide) controller->toggleLayer(c.hide);
    controller->onClick(c.x, c.y);
    ASSERT_EQ(state().inspected.has_value(), c.layer.has_value());
    if (c.layer) {
      EXPECT_EQ(state().inspected->style.layer, *c.layer);
    }
  }
  controller->clearInspection();
  EXPECT_FALSE(state().inspected.has_value());
}

TEST_F(InspectFlowTest, ThePanelRowsAreCzechInTheDrawingsUnits) {
  controller->onClick(10, 100);
  ASSERT_TRUE(state().inspected.has_value());
  const auto wall = inspectionRows(*state().inspected, state().scene->insUnits);
  const std::vector<std::pair<std::string, std::string>> expectedWall = {
      {"Typ", "LINE"},
      {"Hladina", "WALLS"},
      {"Barva", "barva 1 (#FF0000)"},
      {"Typ čáry", "CONTINUOUS"},
      {"Tloušťka čáry", "výchozí"},
      {"Délka", "100 mm"},
  };
  EXPECT_EQ(wall, expectedWall);
  // Pixel 76.25 is x 152.5, the circle's right edge at 150 + 2.5. The area is 2.5² x π = 19.635
  // and the length 2 x 2.5 x π = 15.708.
  controller->onClick(76.25, 100);
  ASSERT_TRUE(state().inspected.has_value());
  const auto circle = inspectionRows(*state().inspected, state().scene->insUnits);
  auto value = [&](const std::string& label) {
    for (const auto& [l, v] : circle) {
      if (l == label) return v;
    }
    return std::string("(none)");
  };
  EXPECT_EQ(value("Poloměr"), "2,5 mm");
  EXPECT_EQ(value("Průměr"), "5 mm");
  EXPECT_EQ(value("Plocha"), "19,635 mm²");
  EXPECT_EQ(value("Délka"), "15,708 mm");
}

// The measure tool takes clicks instead of the inspection: each snaps to the nearest end
// point, middle or centre within a few pixels (16 drawing units here), unless snapping is
// off; Escape's toggle clears it.
TEST_F(InspectFlowTest, MeasureClicksSnapToTheGeometry) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    bool snap;
    std::optional<scene::SnapKind> lastSnap;
    const char* text;
  };
  // Pixel (0.5, 100) is point (1, -100) and snaps to the wall's start at x 0. The second clicks
  // land at (98, -99), (48, -101) and (148, -98) and snap to x 100, 50 and 150. Unsnapped, pixels
  // 0 and 30 are x 0 and 60.
  const Case cases[] = {
      {"the wall's two ends", 0.5, 100, 49, 99, true, scene::SnapKind::End, "Vzdálenost: 100 mm"},
      {"an end to the door's middle", 0.5, 100, 24, 101, true, scene::SnapKind::Middle,
       "Vzdálenost: 50 mm"},
      {"an end to the circle's centre", 0.5, 100, 74, 98, true, scene::SnapKind::Centre,
       "Vzdálenost: 150 mm"},
      {"without snapping the pointer's own points", 0, 100, 30, 100, false, std::nullopt,
       "Vzdálenost: 60 mm"},
  };
  controller->toggleMeasure();
  ASSERT_TRUE(state().measure.has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller->onMeasureClick(c.x1, c.y1, c.snap);
    // Sent as an ordinary click, to show that the tool takes it over and snaps it.
    controller->onClick(c.x2, c.y2);
    // The ordinary click has snapped, so the tool is switched off and on for a fresh session in
    // which both points are set without snapping.
    if (!c.snap) {
      controller->toggleMeasure();
      controller->toggleMeasure();
      controller->onMeasureClick(c.x1, c.y1, false);
      controller->onMeasureClick(c.x2, c.y2, false);
    }
    EXPECT_EQ(state().measureSnap, c.lastSnap);
    EXPECT_EQ(measureText(*state().measure, 4), c.text);
  }
  EXPECT_FALSE(state().inspected.has_value());
  controller->toggleMeasure();
  EXPECT_FALSE(state().measure.has_value());
}

}  // namespace
}  // namespace tavrin::app
