#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/dxf_reader.h"
#include "scene/scene_builder.h"
#include "scene/tests/scene_test_support.h"

// A layout is walked once around an estimated centre and shifted to its real one, or,
// when the geometry lies far from the estimate, walked again around the real centre. Both
// must give the same scene: the same segments, dots and triangles in the same order and
// colours, at the same places to within the rounding of 32-bit coordinates.
namespace tavrin::scene {
namespace {

// The spacing of 32-bit floats at the largest coordinate a layout stores.
double floatStep(const SceneLayout& l) {
  if (!l.bounds) return 0;
  const double half =
      std::max({std::abs(l.bounds->minX - l.originX), std::abs(l.bounds->maxX - l.originX),
                std::abs(l.bounds->minY - l.originY), std::abs(l.bounds->maxY - l.originY)});
  const auto f = static_cast<float>(half);
  return static_cast<double>(std::nextafter(f, INFINITY) - f);
}

// Coordinates of both builds, each against its own origin; the shift from the estimated
// origin rounds once more than the second walk does.
void expectSamePlaces(const std::vector<float>& once, const std::vector<float>& twice,
                      const SceneLayout& a, const SceneLayout& b, double tolerance,
                      const char* what) {
  ASSERT_EQ(once.size(), twice.size()) << what;
  int wrong = 0;
  for (std::size_t k = 0; k < once.size(); ++k) {
    const double oa = k % 2 == 0 ? a.originX : a.originY;
    const double ob = k % 2 == 0 ? b.originX : b.originY;
    const double d =
        std::abs((static_cast<double>(once[k]) + oa) - (static_cast<double>(twice[k]) + ob));
    if (d > tolerance && ++wrong <= 3) {
      ADD_FAILURE() << what << " coordinate " << k << " differs by " << d << " (tolerance "
                    << tolerance << ")";
    }
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(SceneBuilderRewalk, WalkingAgainAroundTheRealCentreGivesTheSameScene) {
  // Texts are compared too where the system's font is there; without it they draw nothing.
  for (const test::Source& source : test::generatedDrawings(bench::GenOptions{}.seed)) {
    SCOPED_TRACE(source.name);
    auto drawing = loader::readDxf(loader::Bytes(source.bytes.begin(), source.bytes.end()));
    ASSERT_TRUE(drawing.has_value()) << drawing.error().message();
    SceneOptions options;
    options.font = test::realFont();
    const Scene once = buildScene(*drawing, options, 0);
    options.alwaysRewalk = true;
    const Scene twice = buildScene(*drawing, options, 0);

    EXPECT_EQ(once.stats.entities, twice.stats.entities);
    EXPECT_EQ(once.stats.segments, twice.stats.segments);
    EXPECT_EQ(once.stats.triangles, twice.stats.triangles);
    EXPECT_EQ(once.warnings.size(), twice.warnings.size());
    EXPECT_EQ(once.texts.size(), twice.texts.size());
    ASSERT_EQ(once.layouts.size(), twice.layouts.size());
    std::int64_t segments = 0;
    for (std::size_t i = 0; i < once.layouts.size(); ++i) {
      const SceneLayout& a = once.layouts[i];
      const SceneLayout& b = twice.layouts[i];
      SCOPED_TRACE(a.name);
      EXPECT_EQ(a.bounds, b.bounds);
      EXPECT_EQ(a.originX, b.originX);
      EXPECT_EQ(a.originY, b.originY);
      // Two roundings of half a step each, at coordinates up to twice the layout's half
      // size around the estimate.
      const double tolerance = 2 * floatStep(a);
      ASSERT_EQ(a.batches.size(), b.batches.size());
      for (std::size_t j = 0; j < a.batches.size(); ++j) {
        const Batch& x = a.batches[j];
        const Batch& y = b.batches[j];
        SCOPED_TRACE(x.key);
        EXPECT_EQ(x.key, y.key);
        EXPECT_EQ(x.lineColors, y.lineColors);
        EXPECT_EQ(x.lineWeights, y.lineWeights);
        EXPECT_EQ(x.wideColors, y.wideColors);
        EXPECT_EQ(x.wideWidths, y.wideWidths);
        EXPECT_EQ(x.fillColors, y.fillColors);
        expectSamePlaces(x.lines, y.lines, a, b, tolerance, "thin");
        expectSamePlaces(x.wide, y.wide, a, b, tolerance, "wide");
        expectSamePlaces(x.fills, y.fills, a, b, tolerance, "fill");
        segments += static_cast<std::int64_t>(x.lines.size() / 4 + x.wide.size() / 4);
      }
    }
    EXPECT_GT(segments, 0);
  }
}

}  // namespace
}  // namespace tavrin::scene
