/*
 * Tests cutting a polyline into dashes, gaps and dots with applyDashes, and shifting a pattern
 * with rotateDashes. A pattern lists lengths along the line: positive draws a dash, negative
 * leaves a gap and zero sets a dot. Dashes come back as separate runs of points read through
 * dash(k), dots as flat x, y pairs. When applyDashes returns false, the result holds no dashes.
 */
#include "scene/dashes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tavrin::scene {
namespace {

using Pts = std::vector<double>;

// Each dash as its (start x, end x) along a horizontal line.
std::vector<std::pair<double, double>> spansOf(const Dashes& d) {
  std::vector<std::pair<double, double>> out;
  for (std::size_t k = 0; k < d.count(); ++k) {
    const auto dash = d.dash(k);
    // The last point starts at size - 2, since x and y alternate.
    out.emplace_back(dash[0], dash[dash.size() - 2]);
  }
  return out;
}

TEST(Dashes, CutALineIntoTheExpectedDashesAndDots) {
  struct Case {
    std::string name;
    Pts pattern;
    double length;
    std::vector<std::pair<double, double>> dashes;
    std::vector<double> dots;  // x of each dot
  };
  // The pattern repeats until the line ends, and the last dash is cut short there: with {1, -1}
  // and length 2.2 the second dash runs from 2 to 2.2. At length 2 that dash would have no length
  // and is left out.
  const std::vector<Case> cases = {
      {"dash and gap", {0.5, -0.25}, 2, {{0, 0.5}, {0.75, 1.25}, {1.5, 2.0}}, {}},
      {"dots only", {0, -0.2}, 0.9, {}, {0, 0.2, 0.4, 0.6, 0.8}},
      {"dash, gap, dot, gap", {1, -0.5, 0, -0.5}, 4.5, {{0, 1}, {2, 3}, {4, 4.5}}, {1.5, 3.5}},
      {"ends 0.2 into a dash", {1, -1}, 2.2, {{0, 1}, {2, 2.2}}, {}},
      {"ends exactly where a dash starts", {1, -1}, 2, {{0, 1}}, {}},
      {"starts with a gap", {-1, 1}, 3, {{1, 2}}, {}},
      {"consecutive dots share their point", {0, 0, -1}, 1.5, {}, {0, 0, 1, 1}},
      {"20000 pieces is still dashed", {0.05, -0.05}, 1000, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dashes d;
    const Pts line = {0, 0, c.length, 0};
    ASSERT_TRUE(applyDashes(line, c.pattern, d));
    // A length of 1000 over pieces of 0.05 makes 20000 pieces, and every other one is a dash; only
    // their number is checked.
    if (c.name.starts_with("20000")) {
      EXPECT_EQ(d.count(), 10000u);
      continue;
    }
    const auto spans = spansOf(d);
    ASSERT_EQ(spans.size(), c.dashes.size());
    for (std::size_t k = 0; k < spans.size(); ++k) {
      EXPECT_NEAR(spans[k].first, c.dashes[k].first, 1e-12);
      EXPECT_NEAR(spans[k].second, c.dashes[k].second, 1e-12);
    }
    ASSERT_EQ(d.dots.size(), 2 * c.dots.size());
    for (std::size_t k = 0; k < c.dots.size(); ++k) EXPECT_NEAR(d.dots[2 * k], c.dots[k], 1e-12);
  }
}

TEST(Dashes, DeclineWhatCannotBeDrawn) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Pts pattern;
    Pts points;
  };
  const Pts line = {0, 0, 1000, 0};
  // Three elements cover 0.1, so a line of 1000 takes 10000 rounds or 30000 pieces and is
  // declined, while the 20000 above are still drawn.
  const std::vector<Case> cases = {
      {"one element", {1}, line},
      {"all zero", {0, 0, 0}, line},
      {"gaps only", {-1, -2}, line},
      {"NaN element", {1, kNaN}, line},
      {"infinite element", {kInf, -1}, line},
      {"three elements, 30000 pieces", {0.05, -0.025, -0.025}, line},
      {"100000 elements", Pts(100000, 1.0), {0, 0, 1e6, 0}},
      {"line of no length", {1, -1}, {3, 3, 3, 3}},
      {"one point", {1, -1}, {3, 3}},
      {"NaN point", {1, -1}, {0, 0, kNaN, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dashes d;
    EXPECT_FALSE(applyDashes(c.points, c.pattern, d));
    EXPECT_EQ(d.count(), 0u);
  }
}

TEST(Dashes, ADashBendsRoundTheCornersOfAPolyline) {
  // A closed unit square, its first point repeated: the dash 0.75..1.75 turns at (1, 0).
  const Pts square = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  Dashes d;
  ASSERT_TRUE(applyDashes(square, Pts{0.5, -0.25, 1, -1}, d));
  ASSERT_GE(d.count(), 2u);
  const auto dash = d.dash(1);
  // The corner (1, 0) has to appear as a point inside the dash, or it would cut across the square.
  EXPECT_EQ((Pts{dash.begin(), dash.end()}), (Pts{0.75, 0, 1, 0, 1, 0.75}));
  const Pts expectedFirst = {0, 0, 0.5, 0};
  EXPECT_EQ((Pts{d.dash(0).begin(), d.dash(0).end()}), expectedFirst);
}

TEST(Dashes, RotateStartsThePatternAtAPhase) {
  struct Case {
    const char* name;
    Pts pattern;
    double phase;
    Pts expected;
  };
  // Phase 3 leaves 2 of the dash of 5, and the 3 cut off in front move to the end so the total
  // length stays the same. Phase 5 starts straight with the gap, without a zero piece that would
  // draw a dot.
  const std::vector<Case> cases = {
      {"no phase", {5, -2}, 0, {5, -2}},
      {"inside the dash", {5, -2}, 3, {2, -2, 3}},
      {"inside the gap", {5, -2}, 6, {-1, 5, -1}},
      {"exactly at the gap", {5, -2}, 5, {-2, 5}},
      {"at or past the total", {5, -2}, 7, {5, -2}},
      {"NaN phase", {5, -2}, std::numeric_limits<double>::quiet_NaN(), {5, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pts out;
    rotateDashes(c.pattern, c.phase, out);
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], c.expected[k], 1e-12);
  }
}

}  // namespace
}  // namespace tavrin::scene
