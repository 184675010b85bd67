// A paper layout read from a drawing and built into a scene, drawn as the viewer draws
// it: model space must appear through each viewport, turned, clipped and with the
// viewport's frozen layers hidden.
#include <gtest/gtest.h>

#include <string>

// The core's headers come before Qt's, whose `emit` keyword macro would rewrite the
// triangulator's member of that name.
#include "loader/dxf_reader.h"
#include "scene/scene_builder.h"
#include "testing/prerequisites.h"
// clang-format off
#include "gl_test_support.h"
// clang-format on

namespace tavrin::viewer {
namespace {

using test::rgbAt;
using test::rgbOf;

constexpr int kSize = 128;

// Model space: a red line east from just above the origin on layer "A" and a green line
// north from just right of it on layer "F". The sheet has two 40 × 40 viewports onto the
// origin at 1:1, centred 30 units left and right of the sheet's centre: the left one turned
// by 90 degrees, the right one freezing "F" (by its handle).
constexpr std::string_view kDrawing =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1032\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n"
    "0\nLAYER\n5\n2E\n2\nA\n70\n0\n62\n7\n"
    "0\nLAYER\n5\n2f\n2\nF\n70\n0\n62\n7\n"
    "0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\nA\n62\n1\n10\n0\n20\n0.5\n11\n1000\n21\n0.5\n"
    "0\nLINE\n8\nF\n62\n3\n10\n0.5\n20\n0\n11\n0.5\n21\n1000\n"
    "0\nVIEWPORT\n8\n0\n67\n1\n69\n1\n68\n1\n10\n0\n20\n0\n40\n300\n41\n200\n"
    "0\nVIEWPORT\n8\n0\n67\n1\n69\n2\n68\n1\n10\n-30\n20\n0\n40\n40\n41\n40\n"
    "12\n0\n22\n0\n17\n0\n27\n0\n45\n40\n51\n90\n"
    "0\nVIEWPORT\n8\n0\n67\n1\n69\n3\n68\n1\n10\n30\n20\n0\n40\n40\n41\n40\n"
    "12\n0\n22\n0\n17\n0\n27\n0\n45\n40\n331\n2F\n"
    "0\nENDSEC\n0\nEOF\n";

class PaperLayoutGl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_gl = test::OffscreenGl::create(kSize, kSize, &s_why); }
  static void TearDownTestSuite() { s_gl.reset(); }

  void SetUp() override {
    TAVRIN_REQUIRE(s_gl, s_why);
    s_gl->makeCurrent();
    const GlSetup ready = renderer.initialize();
    ASSERT_TRUE(ready) << ready.error();
  }
  void TearDown() override {
    if (!s_gl) return;
    s_gl->makeCurrent();
    renderer.release();
  }

  static std::unique_ptr<test::OffscreenGl> s_gl;
  static std::string s_why;
  FrameRenderer renderer;
};

std::unique_ptr<test::OffscreenGl> PaperLayoutGl::s_gl;
std::string PaperLayoutGl::s_why;

TEST_F(PaperLayoutGl, TwoViewportsShowModelSpaceTurnedClippedAndFrozen) {
  auto drawing = loader::readDxf(loader::Bytes(kDrawing.begin(), kDrawing.end()));
  ASSERT_TRUE(drawing) << drawing.error().message();
  const scene::Scene s = scene::buildScene(*drawing, {}, 0);
  ASSERT_EQ(s.layouts.size(), 2u);
  ASSERT_EQ(s.layouts[1].viewports.size(), 2u) << "the sheet's own viewport is not listed";
  EXPECT_TRUE(s.notDrawn.empty());

  const Theme theme = darkTheme();
  renderer.setScene(&s);
  renderer.renderer().uniforms.fg = parseColor(theme.foreground).value_or(Rgb{});
  // The frames span 100 × 40 units around the layout's origin; one unit per pixel, the
  // origin at the centre, so the viewports' centres are at columns 34 and 94, row 64.
  FrameParams params = test::pixelView(kSize, kSize);
  params.view = {0, 0, 1};
  const QImage image = s_gl->draw(renderer, params, theme, 1);

  const QRgb red = rgbOf("#ff0000");
  const QRgb green = rgbOf("#00ff00");
  struct Probe {
    const char* what;
    int x;
    int y;
    bool red;
    bool green;
  };
  const Probe probes[] = {
      {"turned viewport: the east line points down", 34, 74, true, false},
      {"turned viewport: the north line points east", 44, 64, false, true},
      {"turned viewport: nothing above its centre", 34, 54, false, false},
      {"turned viewport: clipped at its frame", 34, 90, false, false},
      {"freezing viewport: the east line", 104, 63, true, false},
      {"freezing viewport: the frozen north line is missing", 94, 54, false, false},
      {"freezing viewport: clipped at its frame", 120, 63, false, false},
      {"between the viewports", 64, 63, false, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(rgbAt(image, p.x, p.y) == red, p.red);
    EXPECT_EQ(rgbAt(image, p.x, p.y) == green, p.green);
  }
  // Green nowhere in the freezing viewport, which spans columns 74 to 114.
  const QImage right = image.copy(74, 44, 40, 40);
  EXPECT_EQ(test::countOf(right, green), 0);
  EXPECT_GT(test::countOf(right, red), 0);
  // The frames are drawn on the sheet in the foreground colour; the left edge of the turned
  // viewport's frame lies on the boundary between columns 13 and 14.
  const QRgb fg = rgbOf(theme.foreground);
  EXPECT_TRUE(rgbAt(image, 13, 70) == fg || rgbAt(image, 14, 70) == fg);

  // Model space itself still shows the layer frozen in one viewport.
  // Model space's origin is the centre of its extents, (500, 500); look at x = 10.
  params.view = {-490, 0, 1};
  const QImage model = s_gl->draw(renderer, params, theme, 0);
  EXPECT_GT(test::countOf(model, green), 0);
}

}  // namespace
}  // namespace tavrin::viewer
