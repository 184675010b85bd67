#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "gl_test_support.h"
#include "loader/drawing.h"
#include "scene/palette.h"
#include "scene/scene_builder.h"
#include "scene/stroke_font.h"
#include "testing/prerequisites.h"
#include "viewer/frame_renderer.h"

namespace tavrin::viewer {
namespace {

using test::addBatch;
using test::addLine;
using test::addTriangle;
using test::addWide;
using test::kForeground;
using test::Rgba;
using test::rgbAt;
using test::rgbOf;

constexpr int kSize = 64;
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

scene::Scene modelScene() {
  scene::Scene s;
  scene::SceneLayout model;
  model.name = "Model";
  model.isModel = true;
  s.layouts.push_back(std::move(model));
  return s;
}

class RendererGl : public ::testing::Test {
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

  // Local units are pixels; `centred` puts local (0, 0) at the centre of the target instead
  // of at its bottom-left corner.
  QImage draw(const scene::Scene& s, const Theme& theme = darkTheme(), int layout = 0,
              bool centred = false) {
    renderer.setScene(&s);
    renderer.renderer().uniforms.fg = parseColor(theme.foreground).value_or(Rgb{});
    FrameParams params = test::pixelView(kSize, kSize);
    if (centred) params.view = {0, 0, 1};
    return s_gl->draw(renderer, params, theme, layout);
  }

  static std::unique_ptr<test::OffscreenGl> s_gl;
  static std::string s_why;
  FrameRenderer renderer;
};

std::unique_ptr<test::OffscreenGl> RendererGl::s_gl;
std::string RendererGl::s_why;

TEST_F(RendererGl, ColoursResolveToTheForegroundOrTheirOwnRgb) {
  enum class Kind : std::uint8_t { Thin, Wide, Fill };
  struct Case {
    const char* name;
    Kind kind;
    Rgba colour;
    bool light;
    bool mono;
    QRgb expected;
  };
  const QRgb white = qRgb(255, 255, 255) & 0xffffffu;
  const QRgb black = 0;
  const QRgb red = qRgb(255, 0, 0) & 0xffffffu;
  // Expected: scene::legibleColor of the colour on the theme's background.
  constexpr QRgb kRule = 0x01000000u;
  const Case cases[] = {
      {"thin foreground, dark", Kind::Thin, kForeground, false, false, white},
      {"thin foreground, light", Kind::Thin, kForeground, true, false, black},
      {"wide foreground, dark", Kind::Wide, kForeground, false, false, white},
      {"wide foreground, light", Kind::Wide, kForeground, true, false, black},
      {"fill foreground, light", Kind::Fill, kForeground, true, false, black},
      {"thin red stays red on light", Kind::Thin, kRed, true, false, red},
      {"wide red stays red on dark", Kind::Wide, kRed, false, false, red},
      {"fill red stays red", Kind::Fill, kRed, false, false, red},
      {"alpha below half is foreground", Kind::Thin, Rgba{255, 0, 0, 127}, false, false, white},
      {"monochrome thin", Kind::Thin, kRed, true, true, black},
      {"monochrome wide", Kind::Wide, kRed, false, true, white},
      {"monochrome fill", Kind::Fill, kRed, true, true, black},
      // Colours too close to the background draw as the scene's legibility rule says (their
      // hue at a lightness that stands out); others stay exact.
      {"true black thin, dark", Kind::Thin, Rgba{0, 0, 0, 255}, false, false, kRule},
      {"true black wide, light", Kind::Wide, Rgba{0, 0, 0, 255}, true, false, black},
      {"white fill, light", Kind::Fill, Rgba{255, 255, 255, 255}, true, false, kRule},
      {"white thin, dark", Kind::Thin, Rgba{255, 255, 255, 255}, false, false, white},
      {"ACI 18 wide, dark", Kind::Wide, Rgba{0x26, 0, 0, 255}, false, false, kRule},
      {"ACI 18 thin, light", Kind::Thin, Rgba{0x26, 0, 0, 255}, true, false, qRgb(0x26, 0, 0)},
      {"ACI 5 thin, dark", Kind::Thin, kBlue, false, false, qRgb(0, 0, 255)},
      {"ACI 5 fill, light", Kind::Fill, kBlue, true, false, qRgb(0, 0, 255)},
      {"yellow thin, light", Kind::Thin, Rgba{255, 255, 0, 255}, true, false, kRule},
      {"cyan wide, light", Kind::Wide, Rgba{0, 255, 255, 255}, true, false, kRule},
      {"navy fill, dark", Kind::Fill, Rgba{0, 0, 0x80, 255}, false, false, kRule},
      {"mid grey thin, dark", Kind::Thin, Rgba{128, 128, 128, 255}, false, false,
       qRgb(128, 128, 128)},
      {"mid grey wide, light", Kind::Wide, Rgba{128, 128, 128, 255}, true, false,
       qRgb(128, 128, 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene::Scene s = modelScene();
    scene::Batch& b = addBatch(s.layouts[0], {"0"});
    switch (c.kind) {
      case Kind::Thin: addLine(b, 2, 32.5f, 62, 32.5f, c.colour); break;
      case Kind::Wide: addWide(b, 2, 32.5f, 62, 32.5f, 1.0f, c.colour); break;
      case Kind::Fill: addTriangle(b, 0, 0, 64, 0, 32, 64, c.colour); break;
    }
    renderer.renderer().uniforms.mono = c.mono ? 1.0f : 0.0f;
    const Theme theme = c.light ? lightTheme() : darkTheme();
    const QImage image = draw(s, theme);
    QRgb expected = c.expected & 0xffffffu;
    if (c.expected == kRule) {
      const auto rgb = static_cast<std::int32_t>(c.colour.r << 16 | c.colour.g << 8 | c.colour.b);
      const auto bg = static_cast<std::int32_t>(rgbOf(theme.background) & 0xffffffu);
      expected = static_cast<QRgb>(scene::legibleColor(rgb, bg));
      EXPECT_NE(expected, rgbOf(theme.foreground) & 0xffffffu);
    }
    EXPECT_EQ(rgbAt(image, 32, 31) & 0xffffffu, expected) << std::hex << expected;
    // Nothing but the clear colour and the resolved colour, written without conversion.
    const int drawn = test::countOf(image, expected);
    const int background = test::countOf(image, rgbOf(theme.background));
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(drawn + background, kSize * kSize);
  }
  renderer.renderer().uniforms.mono = 0;
}

// A nearly horizontal segment crosses the pixel rows at every fraction, so the mean count of
// covered pixels per column is its width in pixels.
TEST_F(RendererGl, WideLinesAreTheirLineweightWideAndNeverThinnerThanAPixel) {
  struct Case {
    float widthMm;
    bool showLineweights;
    double expectedPx;
  };
  const double pxPerMm = screenPxPerMm(1);
  const Case cases[] = {
      {1.00f, true, 1.00 * pxPerMm},  // 1.89 px
      {0.30f, true, 1.0},             // 0.567 px clamped
      {3.00f, true, 3.00 * pxPerMm},
      {1.00f, false, 1.0},
      {3.00f, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.widthMm) + " mm, lineweights " +
                 (c.showLineweights ? "on" : "off"));
    scene::Scene s = modelScene();
    addWide(addBatch(s.layouts[0], {"0"}), 2, 28, 62, 32, c.widthMm, kRed);
    renderer.renderer().uniforms.showLw = c.showLineweights ? 1.0f : 0.0f;
    const QImage image = draw(s);
    const QRgb red = rgbOf("#ff0000");
    int covered = 0;
    int columns = 0;
    for (int x = 10; x < 54; ++x, ++columns) {
      for (int y = 0; y < kSize; ++y) covered += rgbAt(image, x, y) == red ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(covered) / columns, c.expectedPx, 0.12);
  }
  renderer.renderer().uniforms.showLw = 1;
}

// Exports draw thin lines at their lineweight too, so that 0.25 and 0.30 mm differ by
// their ratio and not by a jump; the screen keeps them one pixel wide.
TEST_F(RendererGl, ExportsDrawThinLinesAtTheirLineweight) {
  struct Case {
    const char* name;
    bool exporting;  // weights uploaded and drawn
    std::int32_t weight;
    bool wide;
    double expectedPx;
  };
  constexpr double kPxPerMm = 12;
  const Case cases[] = {
      {"thin 0.25 mm", true, 25, false, 0.25 * kPxPerMm},
      {"wide 0.30 mm", true, 30, true, 0.30 * kPxPerMm},
      {"thin 0.13 mm", true, 13, false, 0.13 * kPxPerMm},
      {"the finest weight is one pixel", true, 0, false, 1},
      {"the screen: thin 0.25 mm", false, 25, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene::Scene s = modelScene();
    scene::Batch& b = addBatch(s.layouts[0], {"0"});
    if (c.wide) {
      addWide(b, 2, 28, 62, 32, static_cast<float>(c.weight) / 100, kRed);
    } else {
      addLine(b, 2, 28, 62, 32, kRed);
      b.lineWeights = {{0, c.weight}};
    }
    renderer.setScene(nullptr);
    renderer.renderer().setThinWeights(c.exporting);
    renderer.renderer().uniforms.thinLw = c.exporting ? 1.0f : 0.0f;
    renderer.setScene(&s);
    renderer.renderer().uniforms.fg = parseColor(darkTheme().foreground).value_or(Rgb{});
    FrameParams params = test::pixelView(kSize, kSize);
    params.pxPerMm = kPxPerMm;
    const QImage image = s_gl->draw(renderer, params, darkTheme(), 0);
    const QRgb red = rgbOf("#ff0000");
    int covered = 0;
    int columns = 0;
    for (int x = 10; x < 54; ++x, ++columns) {
      for (int y = 0; y < kSize; ++y) covered += rgbAt(image, x, y) == red ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(covered) / columns, c.expectedPx, 0.25);
  }
  renderer.setScene(nullptr);
  renderer.renderer().setThinWeights(false);
  renderer.renderer().uniforms.thinLw = 0;
}

TEST_F(RendererGl, PointsAreScreenAlignedSquaresOfAtLeastThreePixels) {
  struct Case {
    float widthMm;
    bool showLineweights;
    int side;
  };
  const Case cases[] = {
      {0.5f, true, 3},   // a point entity: 0.94 px grows to 3
      {0.0f, true, 3},   // a dot of a dash pattern
      {0.5f, false, 3},  // lineweights off: still 3
      {4.0f, true, 7},   // 7.56 px about a pixel centre covers 7 centres
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.widthMm) + " mm, lineweights " +
                 (c.showLineweights ? "on" : "off"));
    scene::Scene s = modelScene();
    addWide(addBatch(s.layouts[0], {"0"}), 32.5f, 32.5f, 32.5f, 32.5f, c.widthMm, kRed);
    renderer.renderer().uniforms.showLw = c.showLineweights ? 1.0f : 0.0f;
    const QImage image = draw(s);
    const QRect box = test::boxOf(image, rgbOf("#ff0000"));
    EXPECT_EQ(box.width(), c.side);
    EXPECT_EQ(box.height(), c.side);
    EXPECT_EQ(test::countOf(image, rgbOf("#ff0000")), c.side * c.side);  // a full square
    EXPECT_EQ(box.center(), QPoint(32, 31));
  }
  renderer.renderer().uniforms.showLw = 1;
}

TEST_F(RendererGl, AHiddenLayerAnywhereInTheChainHidesTheWholeBatch) {
  struct Case {
    LayerSet hidden;
    bool shown;
  };
  const Case cases[] = {
      {{}, true},
      {{"OTHER"}, true},
      {{"GEOMETRY"}, false},
      {{"INSERTION"}, false},
      {{"OTHER", "INSERTION"}, false},
  };
  scene::Scene s = modelScene();
  scene::Batch& b = addBatch(s.layouts[0], {"INSERTION", "GEOMETRY"});
  addTriangle(b, 4, 4, 20, 4, 4, 20, kGreen);
  addLine(b, 2, 40.5f, 62, 40.5f, kRed);
  addWide(b, 2, 50.5f, 62, 50.5f, 1, kBlue);
  addWide(b, 40.5f, 10.5f, 40.5f, 10.5f, 0.5f, kBlue);
  for (const Case& c : cases) {
    std::string names;
    for (const auto& n : c.hidden) names += n + " ";
    SCOPED_TRACE("hidden: " + names);
    renderer.setHidden(c.hidden);
    const QImage image = draw(s);
    const int background = test::countOf(image, rgbOf(darkTheme().background));
    if (c.shown) {
      EXPECT_LT(background, kSize * kSize);
    } else {
      EXPECT_EQ(background, kSize * kSize);
    }
  }
  renderer.setHidden({});
}

TEST_F(RendererGl, FillsLieUnderThinLinesAndThinLinesUnderWideOnesWhateverTheirBatch) {
  scene::Scene s = modelScene();
  addWide(addBatch(s.layouts[0], {"A"}), 32.5f, 2, 32.5f, 62, 1, kBlue);
  scene::Batch& fill = addBatch(s.layouts[0], {"B"});
  addTriangle(fill, 0, 0, 64, 0, 64, 64, kGreen);
  addTriangle(fill, 0, 0, 64, 64, 0, 64, kGreen);
  addLine(addBatch(s.layouts[0], {"C"}), 2, 32.5f, 62, 32.5f, kRed);

  const QImage image = draw(s);
  EXPECT_EQ(rgbAt(image, 10, 31), rgbOf("#ff0000"));  // thin line over the later fill
  EXPECT_EQ(rgbAt(image, 32, 31), rgbOf("#0000ff"));  // wide line over the later thin line
  EXPECT_EQ(rgbAt(image, 32, 10), rgbOf("#0000ff"));
  EXPECT_EQ(rgbAt(image, 10, 10), rgbOf("#00ff00"));
}

// Model space: a line east from just above the origin and, on layer "F", a line north from
// just right of it. The sheet holds two viewports onto the origin at 1:1, the left one with
// "F" frozen, the right one turned a quarter.
scene::Scene paperScene() {
  scene::Scene s = modelScene();
  addLine(addBatch(s.layouts[0], {"0"}), 0, 0.5f, 1000, 0.5f, kForeground);
  addLine(addBatch(s.layouts[0], {"F"}), 0.5f, 0, 0.5f, 1000, kForeground);
  s.layouts[0].bounds = scene::Bounds{0, 0, 1000, 1000};

  scene::SceneLayout paper;
  paper.name = "Layout1";
  paper.paper = scene::Bounds{-25, -20, 25, 20};
  paper.bounds = paper.paper;
  scene::SceneViewport left;
  left.cx = -12;
  left.width = 20;
  left.height = 30;
  left.viewHeight = 30;
  left.frozenLayers = {"F"};
  scene::SceneViewport right = left;
  right.cx = 12;
  right.frozenLayers = {};
  right.twist = std::numbers::pi / 2;
  paper.viewports = {left, right};
  s.layouts.push_back(std::move(paper));
  return s;
}

TEST_F(RendererGl, PaperLayoutShowsItsSheetAndModelSpaceClippedToEachViewport) {
  const scene::Scene s = paperScene();
  const Theme theme = darkTheme();
  const QRgb fg = rgbOf(theme.foreground);
  const QRgb sheet = rgbOf(theme.paper);
  const QImage image = draw(s, theme, 1, true);
  // Screen: the sheet spans columns 7..56 and rows 12..51; the viewports' centres are at
  // columns 20 and 44, row 32.
  struct Probe {
    const char* what;
    int x;
    int y;
    QRgb expected;
  };
  const Probe probes[] = {
      {"around the sheet", 2, 2, rgbOf(theme.pageBackground)},
      {"sheet outside the viewports", 10, 14, sheet},
      {"model line clipped between the viewports", 32, 31, sheet},
      {"model line east of the centre, left viewport", 25, 31, fg},
      {"nothing west of the centre, left viewport", 15, 31, sheet},
      {"frozen layer missing, left viewport", 20, 25, sheet},
      {"east line turned to point down, right viewport", 44, 40, fg},
      {"nothing above the centre, right viewport", 44, 25, sheet},
      {"frozen only on the left: north line turned east, right viewport", 50, 32, fg},
      {"model line clipped at the right viewport's edge", 55, 32, sheet},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(rgbAt(image, p.x, p.y), p.expected);
  }

  // Model space itself still shows the layer frozen in one viewport.
  const QImage model = draw(s, theme, 0, true);
  EXPECT_EQ(rgbAt(model, 32, 20), fg);
}

// On a paper layout colours are judged against the sheet they lie on, not the page around
// it: true black on the dark sheet is drawn as the grey that stands out from the sheet, in
// model space through a viewport as in paper space itself.
TEST_F(RendererGl, BlackOnTheDarkSheetDrawsAsTheSheetsLegibleGrey) {
  scene::Scene s = paperScene();
  constexpr Rgba kBlack{0, 0, 0, 255};
  s.layouts[0].batches[0].lineColors.assign(s.layouts[0].batches[0].lineColors.size(), 0);
  for (std::size_t i = 3; i < s.layouts[0].batches[0].lineColors.size(); i += 4) {
    s.layouts[0].batches[0].lineColors[i] = kBlack.a;
  }
  addLine(addBatch(s.layouts[1], {"0"}), -20, -17.5f, 20, -17.5f, kBlack);
  const Theme theme = darkTheme();
  const QImage image = draw(s, theme, 1, true);
  const auto sheet = static_cast<std::int32_t>(rgbOf(theme.paper) & 0xffffffu);
  const auto grey = static_cast<QRgb>(scene::legibleColor(0, sheet));
  EXPECT_NE(grey, 0u);
  EXPECT_EQ(rgbAt(image, 25, 31), grey);  // model line, left viewport
  EXPECT_EQ(rgbAt(image, 32, 49), grey);  // paper-space line
}

// Culling draws fewer primitives, never a different picture: many overlapping primitives
// of several colours and widths, laid down as a wandering pen would, drawn culled and whole
// at extents, in corners, beside the drawing and through the viewports of a paper layout.
TEST_F(RendererGl, CulledFramesEqualFramesOfTheWholeArrays) {
  scene::Scene s = paperScene();
  s.layouts[0].batches.clear();
  std::uint32_t seed = 7;
  const auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * range;
  };
  const Rgba colours[] = {kRed, kGreen, kBlue, kForeground};
  for (int batch = 0; batch < 3; ++batch) {
    scene::Batch& b = addBatch(s.layouts[0], {"L" + std::to_string(batch)});
    float x = next(400);
    float y = next(400);
    for (int i = 0; i < 6000; ++i) {
      const float nx = std::clamp(x + next(12) - 6, -10.0f, 410.0f);
      const float ny = std::clamp(y + next(12) - 6, -10.0f, 410.0f);
      const Rgba c = colours[static_cast<std::size_t>(i / 7 % 4)];
      addLine(b, x, y, nx, ny, c);
      if (i % 2 == 0) addWide(b, x, y, nx + 1, ny, 0.3f + next(2), colours[(i / 5 + 1) % 4]);
      if (i % 3 == 0) addTriangle(b, x, y, nx, y, x, ny, colours[(i / 11 + 2) % 4]);
      if (i % 1500 == 0) addLine(b, x, y, 400 - x, 400 - y, c);
      x = nx;
      y = ny;
    }
  }
  // Off the drawing's left edge, but 10 mm wide: its half width reaches into a view whose
  // edge lies a few pixels to its right.
  addWide(addBatch(s.layouts[0], {"W"}), -15, 100, -15, 300, 10, kGreen);
  s.layouts[0].bounds = scene::Bounds{-20, -10, 410, 410};

  struct Case {
    const char* what;
    int layout;
    ViewState view;
  };
  const Case cases[] = {
      {"extents", 0, {200, 200, 0.15}},
      {"bottom-left corner", 0, {10, 10, 3}},
      {"top-right corner", 0, {395, 402, 5}},
      {"beside the drawing", 0, {-80, 200, 2}},
      {"a wide line's edge beyond the view's", 0, {22, 200, 1}},
      {"paper layout", 1, {0, 0, 1}},
      {"paper layout, one viewport close up", 1, {-12, 0, 4}},
  };
  const Theme theme = darkTheme();
  const QRgb background = rgbOf(theme.background);
  renderer.setScene(&s);
  renderer.renderer().uniforms.fg = parseColor(theme.foreground).value_or(Rgb{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameParams params = test::pixelView(kSize, kSize);
    params.view = c.view;
    renderer.renderer().setCulling(true);
    const std::int64_t before = renderer.renderer().drawCalls();
    const QImage culled = s_gl->draw(renderer, params, theme, c.layout);
    const std::int64_t culledCalls = renderer.renderer().drawCalls() - before;
    renderer.renderer().setCulling(false);
    const QImage whole = s_gl->draw(renderer, params, theme, c.layout);
    EXPECT_TRUE(culled == whole);
    if (c.layout == 0 && c.view.scale > 1) {
      // Close up something is still drawn (or, beside the drawing, nothing at all).
      const bool beside = c.view.cx < 0;
      EXPECT_EQ(culledCalls == 0, beside);
      EXPECT_EQ(test::countOf(culled, background) == kSize * kSize, beside);
    }
  }
  renderer.renderer().setCulling(true);
}

TEST_F(RendererGl, BuildsEachLayoutOnceAndNeverReuploadsForViewThemeOrVisibility) {
  struct Case {
    bool fills, lines, wide;
  };
  const Case kinds[] = {{true, false, false}, {false, true, true}, {false, false, false}};
  scene::Scene s = paperScene();
  for (const Case& k : kinds) {
    scene::Batch& b = addBatch(s.layouts[0], {"K"});
    if (k.fills) addTriangle(b, 0, 0, 1, 0, 0, 1, kRed);
    if (k.lines) addLine(b, 0, 0, 1, 1, kRed);
    if (k.wide) addWide(b, 0, 0, 1, 1, 1, kRed);
  }

  draw(s, darkTheme(), 1);
  // The paper layout with viewports builds model space too.
  EXPECT_EQ(renderer.builtCount(), 2);
  const std::int64_t uploaded = renderer.renderer().uploadedBytes();
  const BuiltLayout* model = renderer.layout(0);
  ASSERT_NE(model, nullptr);
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    SCOPED_TRACE("batch of kinds " + std::to_string(i));
    const BuiltBatch& b = model->batches[2 + i];
    EXPECT_EQ(b.fill.has_value(), kinds[i].fills);
    EXPECT_EQ(b.lines.has_value(), kinds[i].lines);
    EXPECT_EQ(b.wide.has_value(), kinds[i].wide);
  }

  FrameParams moved = test::pixelView(kSize, kSize);
  moved.view = {3, -7, 0.25};
  renderer.setHidden({"F", "0"});
  s_gl->draw(renderer, moved, lightTheme(), 1);
  renderer.renderer().uniforms.showLw = 0;
  s_gl->draw(renderer, moved, darkTheme(), 0);
  renderer.renderer().uniforms.showLw = 1;
  EXPECT_EQ(renderer.renderer().uploadedBytes(), uploaded);
  EXPECT_EQ(renderer.builtCount(), 2);

  // A new scene releases the old layouts and builds lazily again.
  const scene::Scene other = modelScene();
  renderer.setScene(&other);
  EXPECT_EQ(renderer.builtCount(), 0);
}

// The targets thin lines must draw the same on: single-sampled, as offscreen pictures are
// read back, and multisampled like the view's own framebuffer.
struct Target {
  const char* name;
  int samples;
};
constexpr Target kTargets[] = {{"single-sampled", 0}, {"multisampled", 4}};

// A drawing's rectangle whose top edge landed a hair above a pixel row's centre at the
// zoom to extents of a 1280 x 800 view and was not drawn at all by multisampled GL lines,
// while its other edges were. Every thin segment must cover the pixel row (or column) it
// crosses.
TEST(RendererGlLarge, ThinEdgesAreDrawnWhereverTheyLie) {
  constexpr int kWidth = 1280;
  constexpr int kHeight = 800;
  // The scene as the builder makes it from the drawing: bounds 0..170 x 0..80, origin
  // (85, 40); the open polylines, the inner rectangle on L, the outer one on D.
  scene::Scene s = modelScene();
  s.layouts[0].bounds = scene::Bounds{0, 0, 170, 80};
  scene::Batch& l = addBatch(s.layouts[0], {"L"});
  for (const float x : {85.0f, 30.0f, -30.0f}) addLine(l, x, -10, x, 10, kForeground);
  const float inner[] = {-80, -35, 50, -35, 50, 35, -80, 35, -80, -35};
  for (int i = 0; i < 4; ++i) {
    addLine(l, inner[2 * i], inner[2 * i + 1], inner[2 * i + 2], inner[2 * i + 3], kForeground);
  }
  scene::Batch& d = addBatch(s.layouts[0], {"D"});
  const float outer[] = {-85, -40, 55, -40, 55, 40, -85, 40, -85, -40};
  for (int i = 0; i < 4; ++i) {
    addLine(d, outer[2 * i], outer[2 * i + 1], outer[2 * i + 2], outer[2 * i + 3], kForeground);
  }
  FrameParams params;
  params.width = kWidth;
  params.height = kHeight;
  params.view = {0, 0, std::min(kWidth / (170 * 1.1), kHeight / (80 * 1.1))};
  const auto screen = [&](double lx, double ly) {
    return QPointF(kWidth / 2.0 + lx * params.view.scale, kHeight / 2.0 - ly * params.view.scale);
  };
  struct Edge {
    const char* name;
    QPointF a;
    QPointF b;
  };
  const Edge edges[] = {
      {"inner top", screen(-80, 35), screen(50, 35)},
      {"inner bottom", screen(-80, -35), screen(50, -35)},
      {"inner left", screen(-80, -35), screen(-80, 35)},
      {"inner right", screen(50, -35), screen(50, 35)},
      {"outer top", screen(-85, 40), screen(55, 40)},
  };
  const Theme theme = darkTheme();
  const QRgb fg = rgbOf(theme.foreground);
  const QRgb bg = rgbOf(theme.background);
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    std::string why;
    auto gl = test::OffscreenGl::create(kWidth, kHeight, &why, target.samples);
    TAVRIN_REQUIRE(gl, why);
    gl->makeCurrent();
    FrameRenderer renderer;
    const GlSetup ready = renderer.initialize();
    ASSERT_TRUE(ready) << ready.error();
    renderer.setScene(&s);
    renderer.renderer().uniforms.fg = parseColor(theme.foreground).value_or(Rgb{});
    const QImage image = gl->draw(renderer, params, theme, 0);
    for (const Edge& e : edges) {
      SCOPED_TRACE(e.name);
      // Every pixel along the edge, away from its ends, lies next to a pixel the line
      // covers for the most part.
      int missing = 0;
      for (double t = 0.05; t < 0.95; t += 0.01) {
        const QPointF p = e.a + (e.b - e.a) * t;
        const int x = static_cast<int>(std::floor(p.x()));
        const int y = static_cast<int>(std::floor(p.y()));
        double ink = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx)
            ink = std::max(ink, test::inkAt(image, x + dx, y + dy, bg, fg));
        }
        missing += ink >= 0.5 ? 0 : 1;
      }
      EXPECT_EQ(missing, 0);
    }
    renderer.release();
  }
}

// A finely flattened outline seen from afar: a circle 40 px across of 2000 segments, each
// about a sixteenth of a pixel long, so no segment crosses a pixel's centre on its own.
// Its ring must show no gap however the circle lies on the pixel grid.
TEST(RendererGlChains, AChainOfSubPixelSegmentsDrawsAsAContinuousLine) {
  constexpr int kTarget = 64;
  constexpr int kSegments = 2000;
  constexpr double kRadius = 20;
  const Theme theme = darkTheme();
  const QRgb fg = rgbOf(theme.foreground);
  const QRgb bg = rgbOf(theme.background);
  const QPointF centres[] = {{32, 32}, {32.5, 32.5}, {31.73, 32.41}};
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    std::string why;
    auto gl = test::OffscreenGl::create(kTarget, kTarget, &why, target.samples);
    TAVRIN_REQUIRE(gl, why);
    gl->makeCurrent();
    FrameRenderer renderer;
    const GlSetup ready = renderer.initialize();
    ASSERT_TRUE(ready) << ready.error();
    renderer.renderer().uniforms.fg = parseColor(theme.foreground).value_or(Rgb{});
    for (const QPointF& c : centres) {
      SCOPED_TRACE("centre " + std::to_string(c.x()) + ", " + std::to_string(c.y()));
      scene::Scene s = modelScene();
      scene::Batch& b = addBatch(s.layouts[0], {"0"});
      const auto at = [&](int k) {
        const double a = 2 * std::numbers::pi * k / kSegments;
        return QPointF(c.x() + kRadius * std::cos(a), c.y() + kRadius * std::sin(a));
      };
      for (int k = 0; k < kSegments; ++k) {
        const QPointF p = at(k);
        const QPointF q = at(k + 1);
        addLine(b, static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(q.x()),
                static_cast<float>(q.y()), kForeground);
      }
      renderer.setScene(&s);
      const QImage image = gl->draw(renderer, test::pixelView(kTarget, kTarget), theme, 0);
      // A gap anywhere joins the inside of the ring to the outside: the pixels the line
      // leaves (nearly) bare fall into exactly those two patches, side by side only.
      const auto bare = [&](int x, int y) { return test::inkAt(image, x, y, bg, fg) < 0.4; };
      EXPECT_EQ(test::countPatches(image, bare, false), 2);
      // Still a hairline: about one pixel of ink per pixel of circumference.
      double ink = 0;
      for (int y = 0; y < kTarget; ++y) {
        for (int x = 0; x < kTarget; ++x) ink += test::inkAt(image, x, y, bg, fg);
      }
      EXPECT_NEAR(ink / (2 * std::numbers::pi * kRadius), 1.0, 0.25);
    }
    renderer.release();
  }
}

// The stroke font's full stop is a stroke half a font unit long and the colon two of them:
// shorter than a pixel in a title block at the usual zoom, where "1:1" read as "11".
TEST_F(RendererGl, FullStopsAndColonsOfSmallTextStayVisible) {
  auto font = scene::StrokeFont::parse(
      "# LetterSpacing: 3\n"
      "[002e] .\n0,0;0,.5\n\n"
      "[003a] :\n0,.5;0,1.\n0,4.5;0,5.\n");
  ASSERT_TRUE(font.has_value());
  struct Case {
    const char* text;
    double height;
    int dots;
  };
  const Case cases[] = {
      {".", 6, 1}, {":", 6, 2}, {". : .", 6, 4}, {":.:", 7.3, 5}, {".:", 9.1, 3},
  };
  const Theme theme = darkTheme();
  const QRgb fg = rgbOf(theme.foreground);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.height) + " px");
    loader::Drawing d = loader::makeDrawing();
    loader::Entity text;
    text.type = loader::EntityType::Text;
    loader::TextData t;
    t.text = c.text;
    t.height = c.height;
    t.position = {20.3, 30.6, 0};
    text.data = t;
    d.layouts[0].entities->push_back(text);
    scene::SceneOptions options;
    options.font = &*font;
    const scene::Scene s = scene::buildScene(d, options, 0);
    // Drawing units as pixels, about the text's middle.
    const QImage image = draw(s, theme, 0, true);
    // Each dot is a separate patch of ink.
    const auto inked = [&](int x, int y) { return rgbAt(image, x, y) == fg; };
    const int patches = test::countPatches(image, inked, true);
    EXPECT_EQ(patches, c.dots);
  }
}

// The scene builder's fills and dashes as the renderer shows them: a solid hatch of a
// square ring with an island, and a dashed circle in the ring's hole.
TEST_F(RendererGl, HatchWithAnIslandAndADashedCircleLookAsDrawn) {
  loader::Drawing d = loader::makeDrawing();
  d.linetypes.set("DASHED", loader::Linetype{"DASHED", {4, -4}});
  auto square = [](double x, double y, double size) {
    loader::HatchLoop l;
    l.polyline = std::vector<loader::PolylineVertex>(4);
    const double xs[4] = {x, x + size, x + size, x};
    const double ys[4] = {y, y, y + size, y + size};
    for (std::size_t i = 0; i < 4; ++i) {
      (*l.polyline)[i].x = xs[i];
      (*l.polyline)[i].y = ys[i];
    }
    return l;
  };
  loader::Entity hatch;
  hatch.type = loader::EntityType::Hatch;
  hatch.color = 1;
  loader::HatchData h;
  h.solid = true;
  h.loops = {square(0, 0, 56), square(14, 14, 28), square(24, 24, 8)};
  hatch.data = h;
  loader::Entity circle;
  circle.type = loader::EntityType::Circle;
  circle.color = 3;
  circle.linetype = "DASHED";
  circle.data = loader::CircleData{{28, 28, 0}, 10};
  d.layouts[0].entities->push_back(hatch);
  d.layouts[0].entities->push_back(circle);
  const scene::Scene s = scene::buildScene(d, scene::SceneOptions{}, 0);
  const QImage image = draw(s, darkTheme(), 0, true);
  image.save(QString::fromStdString(::testing::TempDir() + "hatch_and_dashes.png"));
  // Local (x, y) at pixel (32 + x, 32 - y); the drawing's centre (28, 28) is local (0, 0).
  auto at = [&](double x, double y) {
    return rgbAt(image, static_cast<int>(32 + x), static_cast<int>(32 - y));
  };
  const QRgb red = qRgb(255, 0, 0) & 0xffffffu;
  const QRgb green = qRgb(0, 255, 0) & 0xffffffu;
  const QRgb background = rgbOf(darkTheme().background);
  EXPECT_EQ(at(-24, 3), red);  // the ring
  EXPECT_EQ(at(3, 24), red);
  EXPECT_EQ(at(-12, 3), background);  // the hole
  EXPECT_EQ(at(1, 1), red);           // the island
  // The circle's 62.8 units hold seven whole 4-unit dashes, their 4-unit gaps and an eighth
  // dash, each apart from the next.
  const auto onCircle = [&](int x, int y) {
    return rgbAt(image, x, y) == green && std::hypot(x + 0.5 - 32, y + 0.5 - 32) < 12;
  };
  EXPECT_EQ(test::countPatches(image, onCircle, true), 8);
}

}  // namespace
}  // namespace tavrin::viewer
