/*
 * Runs the measure tool's functions directly on a `MeasureSession`, without a controller. Points
 * are added in order, the session may be finished, and then the value, the `done` flag and the
 * status text are read back. A second test steps through the modes and checks that the points are
 * dropped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/measure_tool.h"

// The measure tool's rules: points in, value and status text out, per mode.
namespace tavrin::app {
namespace {

TEST(MeasureToolTest, PointsInGiveTheValueAndTheText) {
  struct Case {
    const char* name;
    MeasureMode mode;
    std::vector<WorldPoint> points;
    // Whether `finishMeasure` is called. A distance is done at its second point and an angle at
    // its third without it; a length and an area need it.
    bool finish;
    std::optional<double> value;
    bool done;
    const char* text;
  };
  // Sides of 3 and 4 give the distance 5, and the length adds 6.5 to that for 11.5. The area is
  // 2000 x 1500 = 3,000,000. With the NaN point dropped, 0.25 remains between the other two.
  const Case cases[] = {
      {"no point yet",
       MeasureMode::distance,
       {},
       false,
       std::nullopt,
       false,
       "Vzdálenost: klepněte na první bod (režim: 1 vzdálenost, 2 délka, 3 plocha, 4 úhel)"},
      {"one point waits for the next",
       MeasureMode::distance,
       {{0, 0}},
       false,
       std::nullopt,
       false,
       "Vzdálenost: klepněte na další bod"},
      {"two points are a distance",
       MeasureMode::distance,
       {{0, 0}, {3, 4}},
       false,
       5.0,
       true,
       "Vzdálenost: 5 mm"},
      {"a third point starts a new distance",
       MeasureMode::distance,
       {{0, 0}, {3, 4}, {1, 1}},
       false,
       std::nullopt,
       false,
       "Vzdálenost: klepněte na další bod"},
      {"a length grows until finished",
       MeasureMode::length,
       {{0, 0}, {3, 4}, {3, 10.5}},
       false,
       11.5,
       false,
       "Délka lomené čáry: 11,5 mm – Enter ukončí"},
      {"a finished length",
       MeasureMode::length,
       {{0, 0}, {3, 4}, {3, 10.5}},
       true,
       11.5,
       true,
       "Délka lomené čáry: 11,5 mm"},
      {"one point does not finish a length",
       MeasureMode::length,
       {{0, 0}},
       true,
       std::nullopt,
       false,
       "Délka lomené čáry: klepněte na další bod"},
      {"an area closes back to the first point",
       MeasureMode::area,
       {{0, 0}, {2000, 0}, {2000, 1500}, {0, 1500}},
       true,
       3e6,
       true,
       "Plocha: 3000000 mm²"},
      {"two points have no area",
       MeasureMode::area,
       {{0, 0}, {1, 0}},
       true,
       std::nullopt,
       false,
       "Plocha: klepněte na další bod"},
      {"an angle with its vertex second",
       MeasureMode::angle,
       {{10, 0}, {0, 0}, {0, 7}},
       false,
       90.0,
       true,
       "Úhel: 90°"},
      {"a point that is not a number is left out",
       MeasureMode::distance,
       {{0, 0}, {NAN, 1}, {0, 0.25}},
       false,
       0.25,
       true,
       "Vzdálenost: 0,25 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasureSession s{c.mode, {}, false};
    for (const WorldPoint& p : c.points) addMeasurePoint(s, p);
    if (c.finish) finishMeasure(s);
    const std::optional<double> value = measureValue(s);
    // Fatal, so that a missing value is not dereferenced below.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (c.value) {
      // The tolerance is relative: 0.000003 for the area of 3,000,000. An expected value of 0
      // would have to match exactly.
      EXPECT_NEAR(*value, *c.value, std::abs(*c.value) * 1e-12);
    }
    EXPECT_EQ(s.done, c.done);
    // The 4 is the unit code with which the texts read in mm.
    EXPECT_EQ(measureText(s, 4), c.text);
  }
}

TEST(MeasureToolTest, TheNextModeStartsOverAndCyclesBack) {
  MeasureSession s;
  addMeasurePoint(s, {1, 1});
  // A new session measures distance, so the round starts at length and is back after four steps.
  const MeasureMode order[] = {MeasureMode::length, MeasureMode::area, MeasureMode::angle,
                               MeasureMode::distance};
  for (const MeasureMode m : order) {
    nextMeasureMode(s);
    EXPECT_EQ(s.mode, m);
    // Only the first step has a point to drop; the later ones start from an empty list.
    EXPECT_TRUE(s.points.empty());
  }
}

}  // namespace
}  // namespace tavrin::app
