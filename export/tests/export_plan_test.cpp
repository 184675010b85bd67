/*
 * Pins down the arithmetic and the naming rules that turn export options into a concrete output:
 * file names, page placement, image sizes, themes, scales and the planned range. Most tests are
 * tables whose rows run under SCOPED_TRACE, so a failure names its row. The planning tests share a
 * fixture scene of four layouts addressed by index; planExport turns a view of it into a plan,
 * which imageRange, rasterPlan and planMmPerUnit then read. Ranges in a plan are local to the
 * layout, meaning its origin has been subtracted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "export/export_plan.h"
#include "export/theme.h"

namespace tavrin::exporting {
namespace {

using scene::Bounds;

TEST(ExportFileName, FollowsTheNamingRules) {
  struct Case {
    const char* source;
    std::optional<std::string> layout;
    const char* format;
    const char* expected;
  };
  // A final .dxf or .dwg is dropped whatever its case, but not from the middle of a name, so
  // "dům.dxf.bak" keeps it. A stem with nothing left becomes "vykres". Trimming comes after the
  // layout name is joined on: "  plán " and "List 1" give "plán  - List 1", where the stem's
  // trailing space survives because it is no longer at an end.
  const Case cases[] = {
      {"plán.DXF", std::nullopt, "png", "plán.png"},
      {"plán.DXF", "A1:výkres", "pdf", "plán - A1_výkres.pdf"},
      {".dxf", std::nullopt, "pdf", "vykres.pdf"},
      {"", std::nullopt, "pdf", "vykres.pdf"},
      {"a:b.dwg", std::nullopt, "pdf", "a_b.pdf"},
      {"a:b.DwG", std::nullopt, "jpg", "a_b.jpg"},
      {"dům.dxf.bak", std::nullopt, "gif", "dům.dxf.bak.gif"},
      // A run of forbidden characters folds into one "_"; an "_" of the name stays.
      {"a<>|\"?*b__c.dxf", std::nullopt, "pdf", "a_b__c.pdf"},
      {"x\t\x01y.dxf", std::nullopt, "pdf", "x_y.pdf"},
      {"../../etc/passwd", std::nullopt, "pdf", ".._.._etc_passwd.pdf"},
      // White space goes at both ends, Unicode spaces included, after the layout name.
      {"  plán .dxf", std::string("List 1\xC2\xA0 "), "pdf", "plán  - List 1.pdf"},
      // Nothing but white space would leave a hidden file named by its extension alone.
      {"   .dxf", std::nullopt, "pdf", "vykres.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The view points into the case's own string, which outlives the call.
    const std::optional<std::string_view> layout =
        c.layout ? std::optional<std::string_view>(*c.layout) : std::nullopt;
    EXPECT_EQ(exportFileName(c.source, layout, c.format), c.expected);
  }
}

TEST(ExportFormats, HaveExtensionAndMime) {
  EXPECT_EQ(formatMime("pdf"), "application/pdf");
  EXPECT_EQ(formatMime("jpg"), "image/jpeg");
  EXPECT_EQ(formatExtension("jpg"), "jpg");
  // An unknown format gives no value, not an empty string or a generic type.
  EXPECT_EQ(formatMime("tiff"), std::nullopt);
}

TEST(PlaceOnPage, CentresTheRangeWithinTheMargins) {
  struct Case {
    const char* name;
    Bounds range;
    const char* paper;
    const char* orientation;
    PagePlacement expected;
  };
  // Expected values are width, height, k, offX and offY, in millimetres, with k the millimetres
  // per drawing unit. Named papers keep 10 mm margins and the tighter axis sets k: on portrait A4
  // a 100 x 50 range has min(190 / 100, 277 / 50) = 1.9, so it covers 190 x 95 and starts at (210
  // - 190) / 2 = 10 and (297 - 95) / 2 = 101. "layout" paper has no margins and ignores the
  // orientation. A range without size still gets a tiny positive page, which keeps later divisions
  // finite.
  const Case cases[] = {
      {"A4 portrait forced", {0, 0, 100, 50}, "A4", "portrait", {210, 297, 1.9, 10, 101}},
      {"A4 auto turns a wide range", {0, 0, 100, 50}, "A4", "auto", {297, 210, 2.77, 10, 35.75}},
      {"square range stays portrait", {-5, -5, 5, 5}, "A3", "auto", {297, 420, 27.7, 10, 71.5}},
      {"tall range forced landscape",
       {0, 0, 10, 40},
       "A4",
       "landscape",
       {297, 210, 4.75, 124.75, 10}},
      {"layout paper is the range at 1:1",
       {20, 30, 440, 327},
       "layout",
       "landscape",
       {420, 297, 1, 0, 0}},
      {"unknown paper counts as A3", {0, 0, 100, 100}, "B5", "auto", {297, 420, 2.77, 10, 71.5}},
      {"zero-size range", {3, 3, 3, 3}, "layout", "auto", {1e-9, 1e-9, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PagePlacement p = placeOnPage(c.range, c.paper, c.orientation);
    EXPECT_DOUBLE_EQ(p.width, c.expected.width);
    EXPECT_DOUBLE_EQ(p.height, c.expected.height);
    EXPECT_NEAR(p.k, c.expected.k, 1e-12);
    EXPECT_NEAR(p.offX, c.expected.offX, 1e-9);
    EXPECT_NEAR(p.offY, c.expected.offY, 1e-9);
  }
}

TEST(ImagePixelSize, ClampsAndRoundsHalvesUp) {
  struct Case {
    const char* name;
    Bounds range;
    std::int64_t longSide;
    std::optional<double> paperMm;
    ImageSize expected;
  };
  // The long side is held to 16..8192 pixels first, then scale is that length over the range's
  // longer side, and the shorter side is rounded but kept at one pixel or more. For example 100
  // pixels over 1000 units is 0.1, so 5 units make 0.5 pixels, rounded to 1. Without a paper size,
  // pxPerMm divides the long side by 420; with one, by the sheet's length.
  const Case cases[] = {
      {"wide model range", {0, 0, 200, 100}, 4000, std::nullopt, {4000, 2000, 20, 4000.0 / 420}},
      {"paper layout sizes lineweights by its sheet",
       {0, 0, 420, 297},
       4200,
       420.0,
       {4200, 2970, 10, 10}},
      {"half a pixel rounds up", {0, 0, 1000, 5}, 100, std::nullopt, {100, 1, 0.1, 100.0 / 420}},
      {"too small a long side", {0, 0, 10, 10}, 3, std::nullopt, {16, 16, 1.6, 16.0 / 420}},
      {"too large a long side",
       {0, 0, 10, 5},
       100000,
       std::nullopt,
       {8192, 4096, 819.2, 8192.0 / 420}},
      {"a line has one pixel of height",
       {0, 0, 100, 0},
       1920,
       std::nullopt,
       {1920, 1, 19.2, 1920.0 / 420}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageSize s = imagePixelSize(c.range, c.longSide, c.paperMm);
    EXPECT_EQ(s.width, c.expected.width);
    EXPECT_EQ(s.height, c.expected.height);
    EXPECT_NEAR(s.scale, c.expected.scale, 1e-9);
    EXPECT_NEAR(s.pxPerMm, c.expected.pxPerMm, 1e-9);
  }
  // 2.5 pixels of height become 3.
  EXPECT_EQ(imagePixelSize({0, 0, 100, 2.5}, 100, std::nullopt).height, 3);
  // A range that is not a number still gives a finite, usable size.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Converting NaN to an integer is undefined in C++, so the size must be made finite before the
  // cast. The check asks just for usable dimensions, not particular ones.
  const ImageSize bad = imagePixelSize({nan, 0, 1, nan}, 4000, std::nullopt);
  EXPECT_GE(bad.width, 1);
  EXPECT_GE(bad.height, 1);
}

// Layout indices used by the tests follow the list at the end: 0 model, 1 millimetre sheet, 2
// empty, 3 inch sheet. One default batch or viewport is enough for a layout to count as having
// content. The first sheet's bounds deliberately exceed its paper, so a plan that took the
// entities' extents instead of the paper would be noticed.
struct PlanFixture : ::testing::Test {
  static std::shared_ptr<scene::Scene> makeScene() {
    auto s = std::make_shared<scene::Scene>();
    scene::SceneLayout model;
    model.name = "Model";
    model.isModel = true;
    model.originX = 50;
    model.originY = 25;
    model.bounds = Bounds{0, 0, 100, 50};
    model.batches.push_back({});
    scene::SceneLayout sheet;
    sheet.name = "List 1";
    sheet.originX = 200;
    sheet.originY = 150;
    sheet.bounds = Bounds{-10, -10, 500, 400};
    sheet.paper = Bounds{0, 0, 420, 297};
    sheet.viewports.push_back({});
    scene::SceneLayout empty;
    empty.name = "Prázdný";
    empty.paper = Bounds{0, 0, 297, 210};
    scene::SceneLayout inches;
    inches.name = "Palce";
    inches.originX = 5.5;
    inches.originY = 4.25;
    inches.bounds = Bounds{-5.5, -4.25, 5.5, 4.25};
    inches.paper = inches.bounds;
    inches.mmPerUnit = 25.4;
    inches.viewports.push_back({});
    s->layouts = {model, sheet, empty, inches};
    return s;
  }
};

TEST_F(PlanFixture, PlansTheRangeAndThePaper) {
  const auto scene = makeScene();
  struct Case {
    const char* name;
    int layout;
    const char* range;
    const char* paper;
    Bounds expectedRange;
    const char* expectedPaper;
    bool isPaper;
  };
  const Bounds visible{-1, -2, 3, 4};
  // Extents are shifted by the origin: the model's 0..100 by 0..50 less (50, 25) gives -50..50 by
  // -25..25, and the sheet's 420 x 297 paper less (200, 150) gives the third row. The visible
  // range is already local and passes through unchanged. Model space has no sheet of its own, so
  // asking for "layout" paper falls back to A3.
  const Case cases[] = {
      {"model extents, local", 0, "extents", "A2", {-50, -25, 50, 25}, "A2", false},
      {"model asks for layout paper", 0, "extents", "layout", {-50, -25, 50, 25}, "A3", false},
      {"sheet, not its entities", 1, "extents", "layout", {-200, -150, 220, 147}, "layout", true},
      {"the view", 1, "view", "A4", visible, "A4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportOptions o;
    o.range = c.range;
    o.paper = c.paper;
    const auto plan = planExport({scene, c.layout, visible, {"X"}}, o);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->range, c.expectedRange);
    EXPECT_EQ(plan->paper, c.expectedPaper);
    EXPECT_EQ(plan->isPaper, c.isPaper);
    // Compared by address: the plan refers to the scene's own layout, not to a copy.
    EXPECT_EQ(plan->layout, &scene->layouts[static_cast<std::size_t>(c.layout)]);
  }
}

TEST_F(PlanFixture, NothingToExportIsEmpty) {
  const auto scene = makeScene();
  struct Case {
    const char* name;
    ExportView view;
    const char* range;
  };
  // The empty layout fails even with a valid view, so content is checked as well as the range.
  // Index 7 lies past the four layouts and must be refused before it is used.
  const Case cases[] = {
      {"no scene", {nullptr, 0, Bounds{0, 0, 1, 1}, {}}, "extents"},
      {"no batches and no viewports", {scene, 2, Bounds{0, 0, 1, 1}, {}}, "extents"},
      {"no batches and no viewports, view", {scene, 2, Bounds{0, 0, 1, 1}, {}}, "view"},
      {"view without a view", {scene, 0, std::nullopt, {}}, "view"},
      {"layout out of range", {scene, 7, std::nullopt, {}}, "extents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportOptions o;
    o.range = c.range;
    const auto plan = planExport(c.view, o);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().code, ExportErrorCode::empty);
    EXPECT_EQ(plan.error().message(), "empty");
  }
}

TEST_F(PlanFixture, ModelImagesOfTheExtentsGetAMargin) {
  const auto scene = makeScene();
  ExportOptions o;
  const Bounds visible{-1, -2, 3, 4};
  const auto model = planExport({scene, 0, visible, {}}, o);
  ASSERT_TRUE(model.has_value());
  // The margin is 2 units on both axes, although the range is twice as wide as it is high. The
  // options are untouched here, so this also relies on "extents" being the default range. The
  // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(imageRange(*model, o), (Bounds{-52, -27, 52, 27}));
  const auto sheet = planExport({scene, 1, visible, {}}, o);
  ASSERT_TRUE(sheet.has_value());
  EXPECT_EQ(imageRange(*sheet, o), sheet->range);
  o.range = "view";
  const auto view = planExport({scene, 0, visible, {}}, o);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(imageRange(*view, o), visible);
}

TEST_F(PlanFixture, RasterImagesCapGifAndSizeLineweightsByTheSheet) {
  const auto scene = makeScene();
  struct Case {
    const char* name;
    int layout;
    const char* format;
    std::int64_t longSide;
    bool dark;
    std::int64_t width;
    std::int64_t height;
    double pxPerMm;
  };
  // Model extents 104 x 54 with the margin; the sheet 420 x 297 mm.
  const Case cases[] = {
      {"GIF never passes 4000", 0, "gif", 8000, false, 4000, 2077, 4000.0 / 420},
      {"PNG takes 8000", 0, "png", 8000, true, 8000, 4154, 8000.0 / 420},
      {"sheet in millimetres", 1, "jpg", 4200, false, 4200, 2970, 10},
      // 11 x 8.5 inches are 279.4 mm: a 1 mm line is 7 px wide, not 182.
      {"sheet in inches", 3, "png", 2000, false, 2000, 1545, 2000 / 279.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportOptions o;
    o.format = c.format;
    o.longSide = c.longSide;
    o.darkBackground = c.dark;
    o.mono = true;
    // No visible range is passed, since planning by extents does not need one.
    const auto plan = planExport({scene, c.layout, std::nullopt, {}}, o);
    ASSERT_TRUE(plan.has_value());
    // Heights follow from the ranges: 4000 / 104 * 54 = 2076.9 gives 2077, and 2000 / 11 * 8.5 =
    // 1545.45 gives 1545. The cap on GIF is applied before this, so its height and pxPerMm derive
    // from 4000 and not from the requested 8000.
    const RasterPlan r = rasterPlan(*plan, o);
    EXPECT_EQ(r.range, imageRange(*plan, o));
    EXPECT_EQ(r.size.width, c.width);
    EXPECT_EQ(r.size.height, c.height);
    EXPECT_NEAR(r.size.pxPerMm, c.pxPerMm, 1e-9);
    EXPECT_EQ(r.theme, imageTheme(c.dark));
    EXPECT_TRUE(r.mono);
    EXPECT_TRUE(r.lineweights);
  }
  // The inch sheet on its own paper is 279.4 x 215.9 mm, not 11 x 8.5.
  const auto inches = planExport({scene, 3, std::nullopt, {}}, ExportOptions{});
  ASSERT_TRUE(inches.has_value());
  // The unit factor has to be passed in, because the range alone is in inches: 11 * 25.4 = 279.4
  // and 8.5 * 25.4 = 215.9. Model space keeps a factor of 1.
  const PagePlacement page = placeOnPage(inches->range, "layout", "auto", planMmPerUnit(*inches));
  EXPECT_NEAR(page.width, 279.4, 1e-9);
  EXPECT_NEAR(page.height, 215.9, 1e-9);
  EXPECT_DOUBLE_EQ(page.k, 25.4);
  EXPECT_DOUBLE_EQ(planMmPerUnit(*planExport({scene, 0, std::nullopt, {}}, ExportOptions{})), 1);
}

TEST(PrintImagePlacement, PlacesTheImageFromTheTopLeftAt200PixelsPerInch) {
  // A wide model range on A4, orientation auto: landscape, 10 mm margins.
  const Bounds wide{0, 0, 277, 100};
  const PagePlacement a4 = placeOnPage(wide, "A4", "auto");
  // The 277 mm between the margins fit the range at k = 1, leaving (210 - 100) / 2 = 55 mm above
  // it. Then 277 * 200 / 25.4 = 2181.1 and 100 * 200 / 25.4 = 787.4 pixels are rounded.
  const PrintImagePlacement p = printImagePlacement(wide, a4);
  EXPECT_DOUBLE_EQ(a4.width, 297);
  EXPECT_NEAR(p.widthMm, 277, 1e-9);
  EXPECT_NEAR(p.heightMm, 100, 1e-9);
  EXPECT_NEAR(p.leftMm, 10, 1e-9);
  EXPECT_NEAR(p.topMm, 55, 1e-9);
  EXPECT_NEAR(p.pxPerMm, 200 / 25.4, 1e-12);
  EXPECT_EQ(p.width, 2181);  // 277 mm at 200 dpi
  EXPECT_EQ(p.height, 787);

  // A 2000 mm sheet on its own paper: 8192 pixels wide, about 104 per inch.
  const Bounds sheet{0, 0, 2000, 1000};
  // At 200 per inch this sheet would need about 15748 pixels, so the 8192 limit lowers the density
  // instead: 8192 / 2000 = 4.096 pixels per millimetre.
  const PrintImagePlacement big = printImagePlacement(sheet, placeOnPage(sheet, "layout", "auto"));
  EXPECT_EQ(big.width, 8192);
  EXPECT_EQ(big.height, 4096);
  EXPECT_NEAR(big.pxPerMm * 25.4, 104.04, 0.01);
  EXPECT_DOUBLE_EQ(big.leftMm, 0);
  EXPECT_DOUBLE_EQ(big.topMm, 0);
}

TEST(Themes, RasterImagesFollowTheBackgroundChoice) {
  EXPECT_EQ(imageTheme(true), darkTheme());
  EXPECT_EQ(imageTheme(false), lightTheme());
  // The comparisons above would also pass if the two themes were swapped or identical; one literal
  // colour from each rules that out.
  EXPECT_EQ(darkTheme().paper, "#2a2e35");
  EXPECT_EQ(lightTheme().pageBackground, "#cfd3d9");
}

TEST(ScaleText, ReadsRatiosAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<double> ratio;
  };
  // The ratio is the left number over the right, so 1:2.5 is 0.4. Both must be finite and
  // positive, without spaces between, and "nan" and "inf" need explicit refusal because common
  // number parsers accept them. "fit" has no ratio here yet counts as a valid scale below.
  const Case cases[] = {
      {"1:100", 0.01},         {"2:1", 2},
      {"1:2.5", 0.4},          {"fit", std::nullopt},
      {"1:0", std::nullopt},   {"-1:5", std::nullopt},
      {"1:", std::nullopt},    {"1:1:1", std::nullopt},
      {"a:b", std::nullopt},   {"1 :100", std::nullopt},
      {"1:nan", std::nullopt}, {"1:inf", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto ratio = parseScale(c.text);
    // Must stop the test on a mismatch, since the expected ratio is dereferenced next.
    ASSERT_EQ(ratio.has_value(), c.ratio.has_value());
    if (ratio) {
      EXPECT_DOUBLE_EQ(*ratio, *c.ratio);
    }
  }
  EXPECT_TRUE(isValidScale("fit"));
  EXPECT_FALSE(isValidScale("Fit!"));
}

TEST_F(PlanFixture, TakesTheWindowInDrawingCoordinates) {
  const auto scene = makeScene();
  ExportOptions o;
  o.range = "window";
  // Corners in any order; model space's origin is 50, 25.
  o.window = Bounds{60, 30, 10, 5};
  auto plan = planExport({scene, 0, std::nullopt, {}}, o);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->range, (Bounds{-40, -20, 10, 5}));
  // No window at all, a window of zero width and an infinite one are reported as empty, the same
  // code as a layout without content.
  for (const std::optional<Bounds>& bad :
       {std::optional<Bounds>{}, std::optional(Bounds{1, 1, 1, 5}),
        std::optional(Bounds{0, 0, std::numeric_limits<double>::infinity(), 5})}) {
    o.window = bad;
    EXPECT_EQ(planExport({scene, 0, std::nullopt, {}}, o).error().code, ExportErrorCode::empty);
  }
}

}  // namespace
}  // namespace tavrin::exporting
