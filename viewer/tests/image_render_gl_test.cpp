/*
 * Draws one small coloured scene into pictures off screen and checks their pixels, sizes and side
 * effects. The first tests call the renderer directly: through Qt's context and through EGL, in
 * one piece and in tiles, in monochrome and as thumbnails. The later ones go through a shown
 * Viewer, whose picture arrives by callback while the event loop runs, and check that neither a
 * finished nor a failed picture changes what the screen shows. FailingGl stands in for a context
 * that is lost partway.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <memory>

#include "gl_test_support.h"
#include "testing/prerequisites.h"
#include "viewer/image_encoding.h"
#include "viewer/image_render.h"
#include "viewer/viewer.h"

namespace tavrin::viewer {
namespace {

using test::rgbOf;

// Coloured lines, a wide line and a fill over 200 x 100 local units around the origin.
std::shared_ptr<const scene::Scene> colourScene() {
  auto s = std::make_shared<scene::Scene>();
  scene::SceneLayout model;
  model.name = "Model";
  model.isModel = true;
  model.bounds = scene::Bounds{-100, -50, 100, 50};
  scene::Batch& b = test::addBatch(model, {"0"});
  // The triangle covers 3,200 square units, or 12,800 pixels at 2 pixels per unit, so counts above
  // 1,000 leave ample room for the lines drawn across it.
  test::addTriangle(b, -90, -40, -10, -40, -50, 40, {0, 200, 0, 255});
  for (int i = 0; i < 12; ++i) {
    // The lines start at -95, -78.7 and so on up to 84.3 and lean by 9 units, so they cross tile
    // edges at many different places.
    const float x = -95.0f + 16.3f * static_cast<float>(i);
    test::addLine(b, x, -45, x + 9, 45, {220, 30, 30, 255});
  }
  test::addLine(b, -100, 0.3f, 100, -0.7f, {30, 30, 220, 255});
  test::addWide(b, 10, -30, 90, 30, 1.0f, {200, 120, 0, 255});
  // Magenta is used for nothing else, so a single magenta pixel shows that this layer was drawn.
  scene::Batch& other = test::addBatch(model, {"hidden"});
  test::addWide(other, -100, 45, 100, 45, 2.0f, {255, 0, 255, 255});
  s->layouts.push_back(std::move(model));
  return s;
}

QImage toImage(const RgbaImage& image) {
  // copy() gives the result its own pixels, so it may outlive `image`.
  return asQImage(image).copy();
}

// Pixels whose channels differ by more than `tolerance` anywhere; the first of them go to
// `where`.
int differingPixels(const QImage& a, const QImage& b, int tolerance, std::string* where = nullptr) {
  // Images of different sizes give -1, which no count can be.
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      // One channel beyond the tolerance is enough, and the pixel still counts once. Alpha is not
      // compared.
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance) {
        if (where && n < 40) *where += " " + std::to_string(x) + "," + std::to_string(y);
        ++n;
      }
    }
  }
  return n;
}

// The range is the model's whole bounds, twice as wide as high, so callers pass sizes of the same
// shape; 400 x 200 shows 2 pixels per unit.
ImageRenderRequest wholeScene(int width, int height) {
  ImageRenderRequest r;
  r.range = {-100, -50, 100, 50};
  r.width = width;
  r.height = height;
  r.pxPerMm = 4;
  r.theme = lightTheme();
  return r;
}

// A context that stops working after a number of uses: a driver lost in the middle.
class FailingGl final : public OffscreenGl {
 public:
  FailingGl(std::unique_ptr<OffscreenGl> real, int uses) : m_real(std::move(real)), m_uses(uses) {}
  // With 3 uses, the first three calls see 3, 2 and 1 and reach the real context; the fourth sees
  // 0 and fails without touching it, as do the calls after it.
  bool makeCurrent() override { return m_uses-- > 0 && m_real->makeCurrent(); }
  void doneCurrent() override { m_real->doneCurrent(); }
  [[nodiscard]] GlResolver resolver() const override { return m_real->resolver(); }
  [[nodiscard]] void* resolverData() override { return m_real->resolverData(); }
  [[nodiscard]] const char* kind() const override { return "failing"; }

 private:
  std::unique_ptr<OffscreenGl> m_real;
  int m_uses;
};

class ImageRenderGl : public ::testing::Test {
 protected:
  // The test main creates the application only with a display, so qApp is null without one.
  void SetUp() override { TAVRIN_REQUIRE(qApp, "a display to make a GL context on"); }
};

TEST_F(ImageRenderGl, TilesMeetWithoutSeamsAndBothContextsDrawTheSamePicture) {
  // The last member names the layers to leave out of the picture.
  const ImageSource source{colourScene(), 0, {"hidden"}};
  ImageRenderRequest whole = wholeScene(400, 200);
  auto qt = renderImageNow(source, whole, createOffscreenGl);
  ASSERT_TRUE(qt.has_value()) << qt.error();

  {
    // The probe lives in its own block so that its context is gone before the renders below make
    // theirs.
    const OffscreenGlResult probe = createEglOffscreenGl();
    // error() may only be read when there is no value, hence the choice in the message.
    TAVRIN_REQUIRE(probe.has_value(),
                   "EGL surfaceless: " + (probe ? std::string() : probe.error()));
  }
  auto egl = renderImageNow(source, whole, createEglOffscreenGl);
  ASSERT_TRUE(egl.has_value()) << egl.error();

  ImageRenderRequest tiled = whole;
  tiled.maxTileSize = 64;
  std::vector<double> progress;
  tiled.onProgress = [&](double f) { progress.push_back(f); };
  TiledImageRender render(source, tiled, createEglOffscreenGl);
  // Each step does part of the work. The loop ends on success and on failure alike, so error() has
  // to be looked at before the image is taken.
  while (render.step() == TiledImageRender::Step::More) {
  }
  ASSERT_TRUE(render.error().empty()) << render.error();
  EXPECT_EQ(render.tileEdge(), 64);
  EXPECT_EQ(render.contextKind(), "EGL");
  // One report per tile: 400 / 64 needs 7 columns and 200 / 64 needs 4 rows, 28 tiles in all, the
  // last columns and rows being narrower.
  ASSERT_EQ(progress.size(), 7u * 4u);
  EXPECT_DOUBLE_EQ(progress.back(), 1);
  const RgbaImage tiles = render.takeImage();

  const QImage a = toImage(*qt);
  const QImage b = toImage(*egl);
  const QImage c = toImage(tiles);
  ASSERT_EQ(a.size(), QSize(400, 200));
  // The same renderer and programs on the same driver: at most the odd edge sample moves.
  std::string where;
  // Of the 80,000 pixels up to 20 may differ by more than 40 in some channel. The first differing
  // positions are printed when there are more.
  EXPECT_LE(differingPixels(a, b, 40, &where), 20) << where;
  where.clear();
  EXPECT_LE(differingPixels(b, c, 40, &where), 20) << where;
  // The picture is drawn, opaque, and the hidden layer is missing.
  EXPECT_GT(test::countOf(c, qRgb(0, 200, 0) & 0xffffffu), 1000);
  EXPECT_EQ(test::countOf(c, qRgb(255, 0, 255) & 0xffffffu), 0);
  // The pixels are RGBA bytes, so index 3 and every fourth one after it is an alpha value.
  for (std::size_t i = 3; i < tiles.pixels.size(); i += 4) ASSERT_EQ(tiles.pixels[i], 255);
}

TEST_F(ImageRenderGl, MonochromeOnTheLightThemeIsBlackOnWhite) {
  ImageRenderRequest r = wholeScene(300, 150);
  r.mono = true;
  auto image = renderImageNow({colourScene(), 0, {}}, r);
  ASSERT_TRUE(image.has_value()) << image.error();
  const QImage q = toImage(*image);
  int ink = 0;
  for (int y = 0; y < q.height(); ++y) {
    for (int x = 0; x < q.width(); ++x) {
      const QRgb p = q.pixel(x, y);
      // Black, white or an antialiased grey between them: no colour at all.
      ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
      ink += qRed(p) == 0 ? 1 : 0;
    }
  }
  // A blank white picture would pass the grey check above, so a fair amount of pure black is asked
  // for as well.
  EXPECT_GT(ink, 1000);
}

TEST_F(ImageRenderGl, ThumbnailsHaveTheAspectOfTheView) {
  auto image = renderImageNow({colourScene(), 0, {}}, wholeScene(400, 200));
  ASSERT_TRUE(image.has_value()) << image.error();
  // The longer side becomes 320: 400 x 200 shrinks to 320 x 160, and the turned picture below to
  // 160 x 320.
  const QImage wide = thumbnailImage(asQImage(*image), 320);
  EXPECT_EQ(wide.size(), QSize(320, 160));
  const QImage tall = thumbnailImage(asQImage(*image).transformed(QTransform().rotate(90)), 320);
  EXPECT_EQ(tall.size(), QSize(160, 320));
  const auto url = jpegThumbnailDataUrl(asQImage(*image), 320);
  ASSERT_TRUE(url.has_value());
  // This prefix is 23 characters long, which is where the base64 text decoded below begins.
  EXPECT_TRUE(url->starts_with("data:image/jpeg;base64,"));
  const QImage decoded =
      QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(url->substr(23))), "JPEG");
  EXPECT_EQ(decoded.size(), QSize(320, 160));
}

class ViewerImageGl : public ImageRenderGl {
 protected:
  void SetUp() override {
    ImageRenderGl::SetUp();
    // A skip in the base SetUp only leaves that function, so without this check a Viewer would be
    // made with no application.
    if (IsSkipped()) return;
    viewer = std::make_unique<Viewer>();
    viewer->resize(200, 100);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->framesDrawn() > 0; }));
    TAVRIN_REQUIRE(viewer->glError().empty(), viewer->glError());
    // The screen gets the dark theme while the requests use the light one, so a theme that leaks
    // from a picture into the view can be seen.
    viewer->setTheme(darkTheme());
    viewer->resizeNow();
    viewer->setScene(colourScene());
  }

  std::expected<RgbaImage, std::string> picture(ImageRenderRequest request) {
    // The outer optional tells a callback that has not come yet from one that came with an error.
    std::optional<std::expected<RgbaImage, std::string>> result;
    viewer->renderImage(std::move(request), [&](auto r) { result = std::move(r); });
    // renderImage has to return with the work still under way; the wait below runs the event loop
    // until the callback comes or 20 seconds pass.
    EXPECT_TRUE(viewer->renderingImage());
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    if (!result) return std::unexpected(std::string("timed out"));
    return std::move(*result);
  }

  void expectScreenUntouched() {
    // These are the values for the dark screen: white foreground, colours kept and line widths
    // shown. A monochrome request on the light theme needs others, so values not put back show up
    // here.
    const Uniforms& u = viewer->screenUniforms();
    EXPECT_EQ(u.fg, (Rgb{1, 1, 1}));
    EXPECT_EQ(u.mono, 0);
    EXPECT_EQ(u.showLw, 1);
    EXPECT_EQ(viewer->theme(), darkTheme());
    EXPECT_FALSE(viewer->renderingImage());
    // The next screen frame still has its colours on the dark background.
    const QImage screen = viewer->grabFramebuffer();
    EXPECT_GT(test::countOf(screen, qRgb(0, 200, 0) & 0xffffffu), 0);
    EXPECT_EQ(test::rgbAt(screen, 1, 1), rgbOf(darkTheme().background));
  }

  std::unique_ptr<Viewer> viewer;
};

TEST_F(ViewerImageGl, APictureInMonoLeavesTheScreenItsThemeAndColours) {
  ImageRenderRequest r = wholeScene(300, 150);
  // Monochrome, no line widths and the light theme all differ from the screen's settings. At 128
  // pixels a tile, the picture takes 3 x 2 tiles.
  r.mono = true;
  r.lineweights = false;
  r.maxTileSize = 128;
  const auto image = picture(r);
  ASSERT_TRUE(image.has_value()) << image.error();
  const QImage q = toImage(*image);
  EXPECT_EQ(test::countOf(q, qRgb(0, 200, 0) & 0xffffffu), 0);
  // Pixel (1, 1) lies near local (-99, 49), above the topmost line at y = 45, so it shows bare
  // background.
  EXPECT_EQ(test::rgbAt(q, 1, 1), rgbOf(lightTheme().background));
  expectScreenUntouched();
}

TEST_F(ViewerImageGl, AFailureBetweenTilesReturnsNoPictureAndLeavesTheScreenAlone) {
  viewer->setOffscreenGlFactory([]() -> OffscreenGlResult {
    auto real = createOffscreenGl();
    // A real context that cannot be made is passed on as its own error, not wrapped as a lost one.
    if (!real) return real;
    // Setting up and two tiles, then the context is gone.
    return std::make_unique<FailingGl>(std::move(*real), 3);
  });
  // At 64 pixels a tile the picture needs 5 x 3 = 15 tiles, so losing the context after two leaves
  // most of it undrawn.
  ImageRenderRequest r = wholeScene(300, 150);
  r.mono = true;
  r.maxTileSize = 64;
  int reported = 0;
  r.onProgress = [&](double) { ++reported; };
  const auto failed = picture(r);
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().find("lost"), std::string::npos) << failed.error();
  // Only finished tiles are reported: of the three uses one went to setting up, which leaves two.
  EXPECT_EQ(reported, 2);
  expectScreenUntouched();

  // No GL at all is a failure too, never a crash.
  viewer->setOffscreenGlFactory(
      []() -> OffscreenGlResult { return std::unexpected(std::string("none here")); });
  const auto none = picture(wholeScene(30, 15));
  ASSERT_FALSE(none.has_value());
  EXPECT_NE(none.error().find("none here"), std::string::npos);
  // Snapshots use the same factory, so they come back empty as well.
  EXPECT_FALSE(viewer->snapshot(320).has_value());

  // With a working factory again the same Viewer has to deliver, which shows that the two failures
  // left nothing behind that blocks later pictures.
  viewer->setOffscreenGlFactory(createOffscreenGl);
  EXPECT_TRUE(picture(wholeScene(30, 15)).has_value());
  const auto thumb = viewer->snapshot(320);
  ASSERT_TRUE(thumb.has_value());
  const QImage decoded = QImage::fromData(
      QByteArray::fromBase64(QByteArray::fromStdString(thumb->substr(23))), "JPEG");
  // The 200 x 100 view gives a thumbnail of the same shape with its longer side at 320.
  EXPECT_EQ(decoded.size(), QSize(320, 160));
}

}  // namespace
}  // namespace tavrin::viewer
