#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "export/pdf_writer.h"
#include "export/tests/pdf_test_support.h"
#include "testing/prerequisites.h"

namespace tavrin::exporting {
namespace {

// The x coordinates of the content stream's first straight segment ("x1 y1 m x2 y2 l").
std::optional<std::pair<double, double>> firstLineXs(const std::string& content) {
  std::istringstream in(content);
  std::vector<std::string> t;
  for (std::string token; in >> token;) t.push_back(token);
  const auto number = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("-0123456789.") == std::string::npos;
  };
  for (std::size_t i = 0; i + 5 < t.size(); ++i) {
    if (t[i + 2] == "m" && t[i + 5] == "l" && number(t[i]) && number(t[i + 1]) &&
        number(t[i + 3]) && number(t[i + 4])) {
      return std::pair{std::stod(t[i]), std::stod(t[i + 3])};
    }
  }
  return std::nullopt;
}

using namespace testing;
using scene::Batch;
using scene::Bounds;
using scene::SceneLayout;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;
// 0xC0 is 192 of 255 and prints as 0.75, a number that tests can search for to find green in a
// content stream.
constexpr std::uint32_t kGreen = 0x00C000;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A field of pdfinfo's report, without the padding.
std::string infoField(const std::string& report, const std::string& name) {
  const std::size_t at = report.find(name + ":");
  if (at == std::string::npos) return {};
  std::size_t from = at + name.size() + 1;
  while (from < report.size() && report[from] == ' ') ++from;
  // With no newline after the field the length becomes huge, and substr cuts it to the end of the
  // report.
  return report.substr(from, report.find('\n', from) - from);
}

Batch batchOn(std::vector<std::string> layers) {
  Batch b;
  b.layers = std::move(layers);
  // Joins the layer names with a \x01 byte between them: Block and A become "Block\x01A".
  for (const auto& l : b.layers) b.key += (b.key.empty() ? "" : "\x01") + l;
  return b;
}

// Model space of 100 x 50 units with its origin at 0, 0, placed on A4 landscape.
PdfInput modelInput(std::vector<Batch> batches) {
  auto layout = std::make_shared<SceneLayout>();
  layout->name = "Model";
  layout->isModel = true;
  layout->bounds = Bounds{0, 0, 100, 50};
  layout->batches = std::move(batches);
  PdfInput in;
  in.title = "test";
  in.range = {0, 0, 100, 50};
  // The 100 x 50 range fills 277 mm of the 297 mm sheet, 10 mm from each side, so one unit is 2.77
  // mm.
  in.page = placeOnPage(in.range, "A4", "landscape");
  in.layout = layout;
  return in;
}

Bytes build(const PdfInput& in) {
  auto bytes = buildPdf(in, nullptr);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
  // On failure the empty result makes inflateContent return an empty string, so the caller's
  // checks fail instead of reading an error as bytes.
  return bytes ? *bytes : Bytes{};
}

TEST(PdfNumbers, HaveOneShortPlainForm) {
  struct Case {
    double x;
    const char* text;
  };
  // Two decimals with halves going up: 0.005 gives 0.01, -0.005 gives 0 and -12.345 gives -12.34.
  // The double nearest 1.005 lies just below it, hence 1. PDF has no exponent notation, so 1e20 is
  // written out in digits, and a minus sign never stands before a plain zero.
  const Case cases[] = {
      {3.14159, "3.14"},
      {2.50, "2.5"},
      {10, "10"},
      {-0.001, "0"},
      {-0.0, "0"},
      {0.005, "0.01"},
      {-0.005, "0"},
      {-0.006, "-0.01"},
      {1.005, "1"},
      {-12.345, "-12.34"},
      {0.1, "0.1"},
      {1e-300, "0"},
      {123456.789, "123456.79"},
      {1e20, "100000000000000000000"},
      {-2.5e17, "-250000000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(formatNumber(c.x), c.text);
  }
}

TEST(PdfText, IsUtf16HexWithAByteOrderMark) {
  EXPECT_EQ(pdfHexText(""), "<FEFF>");
  EXPECT_EQ(pdfHexText("Aé"), "<FEFF004100E9>");
  // U+1F600 lies beyond 16 bits and becomes a surrogate pair: 0xF600 after subtracting 0x10000
  // splits into D83D and DE00.
  EXPECT_EQ(pdfHexText("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>");
  // A byte that is not valid UTF-8 turns into the replacement character FFFD; the text before it
  // survives.
  EXPECT_EQ(pdfHexText("a\xFF"), "<FEFF0061FFFD>");
}

// The file is what outside readers say it is: valid structure and cross-references,
// the page size in points, the title.
TEST(PdfFile, PassesOutsideChecks) {
  TAVRIN_REQUIRE(haveTool("qpdf") && haveTool("pdfinfo"), "qpdf and pdfinfo (poppler-utils)");
  ScratchDir dir;
  Batch b = batchOn({"0"});
  addLine(b, 0, 0, 100, 50, kRed);
  struct Case {
    const char* name;
    Bounds range;
    const char* paper;
    const char* orientation;
    const char* size;
  };
  // A point is 1/72 inch, so 297 mm is 297 / 25.4 * 72 = 841.89 pt. With "auto" the square range
  // gets an upright page, and "layout" takes the range itself as the sheet in millimetres.
  const Case cases[] = {
      {"A4 landscape", {0, 0, 100, 50}, "A4", "auto", "841.89 x 595.28 pts"},
      {"A4 portrait", {0, 0, 100, 50}, "A4", "portrait", "595.28 x 841.89 pts"},
      {"A3 square", {0, 0, 50, 50}, "A3", "auto", "841.89 x 1190.55 pts"},
      {"layout sheet", {0, 0, 420, 297}, "layout", "auto", "1190.55 x 841.89 pts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfInput in = modelInput({b});
    in.range = c.range;
    in.page = placeOnPage(c.range, c.paper, c.orientation);
    in.title = "plán \xF0\x9F\x98\x80 1";
    const std::string path = dir.file(std::string(c.name) + ".pdf");
    writeBytes(path, build(in));
    const ToolRun check = runTool("qpdf --check '" + path + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos);
    const ToolRun info = runTool("pdfinfo '" + path + "'");
    // Only the start is compared, because pdfinfo may add the paper's name after the size.
    EXPECT_TRUE(infoField(info.output, "Page size").starts_with(c.size)) << info.output;
    EXPECT_EQ(infoField(info.output, "Title"), "plán \xF0\x9F\x98\x80 1");
    EXPECT_EQ(infoField(info.output, "Producer"), "Tavrin");
    EXPECT_EQ(infoField(info.output, "PDF version"), "1.4");
  }
}

TEST(PdfFile, CarriesTheCreationTimeInUtc) {
  // sys_days counts in UTC, so the expected text does not depend on the time zone of the machine.
  const auto at = std::chrono::sys_days{std::chrono::year{2026} / 3 / 7} + std::chrono::hours{9} +
                  std::chrono::minutes{5} + std::chrono::seconds{1};
  const auto bytes = buildPdf(modelInput({}), nullptr, at);
  ASSERT_TRUE(bytes.has_value());
  const std::string text(bytes->begin(), bytes->end());
  EXPECT_NE(text.find("/CreationDate (D:20260307090501Z)"), std::string::npos);
}

TEST(PdfContent, JoinsPathsAndRunsWithinTheirLimits) {
  Batch lines = batchOn({"L"});
  for (int i = 0; i < 1001; ++i) {
    addLine(lines, static_cast<float>(i) / 20, 1, static_cast<float>(i + 1) / 20, 1, kRed);
  }
  // A break in the chain, then a change of colour: each starts a path.
  addLine(lines, 0, 5, 1, 5, kRed);
  addLine(lines, 1, 5, 2, 5, kBlue);
  Batch fills = batchOn({"F"});
  for (int i = 0; i < 401; ++i) addTriangle(fills, 0, 0, 1, 0, 0, 1, kBlue);
  const std::string content = inflateContent(build(modelInput({lines, fills})));
  EXPECT_EQ(count(content, "S\n"), 4u);
  EXPECT_EQ(count(content, " m "), 4u + 401u);
  EXPECT_EQ(count(content, "B\n"), 2u);
  // Fills come first, then thin lines; colour and width operators only when they change.
  EXPECT_LT(content.find("B\n"), content.find("S\n"));
  EXPECT_EQ(count(content, "0 0 1 rg\n"), 1u);
  EXPECT_EQ(count(content, "0 0 1 RG\n"), 2u);
  EXPECT_EQ(count(content, "1 0 0 RG\n"), 1u);
  EXPECT_EQ(count(content, "0.1 w\n"), 1u);
  EXPECT_EQ(count(content, "0.71 w\n"), 1u);  // 0.25 mm, the default weight
  EXPECT_TRUE(content.starts_with("1 J 1 j\nq 28.35 101.34 785.2 392.6 re W n\n"))
      << content.substr(0, 80);
  EXPECT_TRUE(content.ends_with("S\nQ\n"));
}

TEST(PdfContent, AppliesMonoAndLineweights) {
  Batch b = batchOn({"0"});
  addLine(b, 0, 0, 10, 0, kRed);
  addLine(b, 0, 2, 10, 2, 0, true);
  addTriangle(b, 0, 0, 1, 0, 0, 1, kGreen);
  addWide(b, 0, 4, 10, 4, 1.0f, kBlue);
  addWide(b, 0, 6, 10, 6, 0.05f, kBlue);
  addWide(b, 5, 8, 5, 8, 0.0f, kBlue);
  // Thin lines at 0.13 mm and the finest weight, then the default again.
  addLine(b, 0, 10, 10, 10, kRed);
  addLine(b, 0, 12, 10, 12, kRed);
  addLine(b, 0, 14, 10, 14, kRed);
  b.lineWeights = {{2, 13}, {3, 0}, {4, scene::kDefaultThinWeight}};
  struct Case {
    const char* name;
    bool mono;
    bool lineweights;
    std::set<std::string> colours;
    std::set<std::string> widths;
  };
  const Case cases[] = {
      {"colours and lineweights",
       false,
       true,
       {"1 0 0", "0 0 0", "0 0.75 0", "0 0 1"},
       {"0.1", "0.71", "0.37", "0", "0.14", "2.83", "1.42"}},
      {"mono", true, true, {"0 0 0"}, {"0.1", "0.71", "0.37", "0", "0.14", "2.83", "1.42"}},
      {"without lineweights",
       false,
       false,
       {"1 0 0", "0 0 0", "0 0.75 0", "0 0 1"},
       {"0.1", "0.51", "1.42"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfInput in = modelInput({b});
    in.mono = c.mono;
    in.lineweights = c.lineweights;
    const std::string content = inflateContent(build(in));
    std::set<std::string> colours, widths;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with(" RG") || line.ends_with(" rg"))
        colours.insert(line.substr(0, line.size() - 3));
      if (line.ends_with(" w")) widths.insert(line.substr(0, line.size() - 2));
    }
    EXPECT_EQ(colours, c.colours);
    EXPECT_EQ(widths, c.widths);
  }
}

// White paper: what would vanish on it prints darker in its own hue, the rest as it is.
TEST(PdfContent, PrintsColoursThatVanishOnPaperDarkerInTheirHue) {
  struct Case {
    const char* name;
    std::uint32_t rgb;
    const char* printed;
  };
  const Case cases[] = {
      {"white", 0xFFFFFF, "0.76 0.76 0.76"},
      {"yellow", 0xFFFF00, "0.79 0.79 0"},
      {"cyan", 0x00FFFF, "0 0.85 0.85"},
      {"red", kRed, "1 0 0"},
      {"blue", kBlue, "0 0 1"},
      {"mid grey", 0x808080, "0.5 0.5 0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Batch b = batchOn({"0"});
    addLine(b, 0, 0, 10, 0, c.rgb);
    const std::string content = inflateContent(build(modelInput({b})));
    EXPECT_NE(content.find(std::string(c.printed) + " RG"), std::string::npos) << content;
  }
}

TEST(PdfContent, LeavesOutHiddenLayersAndWhatLiesOutside) {
  Batch shown = batchOn({"Block", "A"});
  addLine(shown, 10, 10, 20, 10, kRed);
  // Wholly left of, right of, below and above the range; and one that crosses it.
  addLine(shown, -50, 10, -40, 10, kRed);
  addLine(shown, 150, 10, 160, 10, kRed);
  addLine(shown, 10, -50, 20, -60, kRed);
  addLine(shown, 10, 70, 20, 90, kRed);
  addLine(shown, -50, 25, 150, 25, kRed);
  Batch hidden = batchOn({"Block", "Skryto"});
  addLine(hidden, 10, 10, 20, 10, kGreen);
  PdfInput in = modelInput({shown, hidden});
  in.hidden = {"Skryto"};
  const std::string content = inflateContent(build(in));
  // Two segments remain: the one inside the range and the one crossing it from side to side.
  EXPECT_EQ(count(content, " l\n"), 2u);
  // 0.75 would be the green of the hidden layer.
  EXPECT_EQ(content.find("0.75"), std::string::npos);

  // Hiding an insertion's layer hides all it drew: an empty but valid clip group.
  in.hidden = {"Block"};
  EXPECT_EQ(inflateContent(build(in)), "1 J 1 j\nq 28.35 101.34 785.2 392.6 re W n\nQ\n");
}

// A paper layout of 200 x 100 mm with two viewports onto the same model space: the left
// one plain, the right one twisted a quarter turn and freezing layer "F".
PdfInput sheetInput() {
  auto model = std::make_shared<SceneLayout>();
  model->isModel = true;
  model->bounds = Bounds{-200, -200, 200, 200};
  Batch m = batchOn({"M"});
  addLine(m, -200, 0, 200, 0, kRed);
  addWide(m, 20, -20, 20, 20, 1.0f, kRed);
  Batch f = batchOn({"F"});
  addLine(f, 0, -200, 0, 200, kBlue);
  model->batches = {m, f};
  auto sheet = std::make_shared<SceneLayout>();
  sheet->name = "List 1";
  sheet->paper = Bounds{0, 0, 200, 100};
  sheet->bounds = sheet->paper;
  Batch frame = batchOn({"Rám"});
  addLine(frame, 1, 1, 199, 1, 0, true);
  sheet->batches = {frame};
  // Centred at (50, 50) and 80 mm square, it covers 10 to 90 mm both ways. A view height of 80
  // units on 80 mm makes the scale 1:1, with the model's origin at the centre.
  scene::SceneViewport plain{50, 50, 80, 80, 0, 0, 80, 0, {}};
  // The quarter turn carries model (x, y) to (y, -x) about the centre (150, 50), so model (20,
  // -20) lands at (130, 30) on the page. Layer F, the blue axis, is frozen here.
  scene::SceneViewport twisted{150, 50, 80, 80, 0, 0, 80, std::numbers::pi / 2, {"F"}};
  sheet->viewports = {plain, twisted};
  PdfInput in;
  in.title = "list";
  in.range = {0, 0, 200, 100};
  in.page = placeOnPage(in.range, "layout", "auto");
  in.layout = sheet;
  in.model = model;
  return in;
}

TEST(PdfContent, ClipsEachViewportAndSkipsThoseOutsideTheRange) {
  PdfInput in = sheetInput();
  std::string content = inflateContent(build(in));
  // One group for the page clip and one for each viewport.
  EXPECT_EQ(count(content, "q "), 3u);
  // The left viewport's frame in points: 10 mm is 28.35 and 80 mm is 226.77.
  EXPECT_NE(content.find("q 28.35 28.35 226.77 226.77 re W n\n"), std::string::npos) << content;
  // Only the left viewport lies within this range.
  in.range = {0, 0, 100, 100};
  in.page = placeOnPage(in.range, "layout", "auto");
  content = inflateContent(build(in));
  EXPECT_EQ(count(content, "q "), 2u);
  // A viewport without a usable view draws nothing rather than numbers that are not.
  in = sheetInput();
  // A copy of the sheet is changed and then put in place of the one the input holds.
  auto sheet = std::make_shared<SceneLayout>(*in.layout);
  // The scale is the frame's height over the view's height, so zero leaves no usable scale. The
  // width below leaves no usable frame.
  sheet->viewports[0].viewHeight = 0;
  sheet->viewports[1].width = std::numeric_limits<double>::quiet_NaN();
  in.layout = sheet;
  content = inflateContent(build(in));
  // What remains is the page's own clip group.
  EXPECT_EQ(count(content, "q "), 1u);
  EXPECT_EQ(content.find("nan"), std::string::npos);
  EXPECT_EQ(content.find("inf"), std::string::npos);
}

// Outside eyes: poppler draws the page, and the pixels are checked where the geometry
// must (and must not) be.
class PdfRaster : public ::testing::Test {
 protected:
  void SetUp() override { TAVRIN_REQUIRE(haveTool("pdftoppm"), "pdftoppm (poppler-utils)"); }
  Raster draw(const PdfInput& in, const std::string& name) {
    const std::string path = m_dir.file(name + ".pdf");
    writeBytes(path, build(in));
    Raster r = rasterise(path, kDpi);
    // Reports without stopping, since the function returns a value; the tests assert on the width
    // before they read pixels.
    EXPECT_GT(r.width, 0) << "pdftoppm failed on " << name;
    return r;
  }
  static constexpr int kDpi = 300;
  ScratchDir m_dir;
};

struct Pixel {
  int x, y;
};

// Millimetres on the page to pixels, y from the top.
Pixel pagePixel(const PagePlacement& page, double xMm, double yMm) {
  // The 300 is the same resolution as PdfRaster::kDpi, and the two have to change together. One
  // millimetre is about 11.8 pixels. PDF counts y from the bottom and the raster from the top, so
  // a point 10 mm below the top edge falls in row 118.
  const double s = 300 / 25.4;
  return {static_cast<int>(std::lround(xMm * s)),
          static_cast<int>(std::lround((page.height - yMm) * s))};
}

Pixel modelPixel(const PdfInput& in, double x, double y) {
  // Model units become millimetres through k and the page offsets. In modelInput, x = 50 gives 10
  // + 50 * 2.77 = 148.5 mm, the middle of the sheet.
  return pagePixel(in.page, in.page.offX + (x - in.range.minX) * in.page.k,
                   in.page.offY + (y - in.range.minY) * in.page.k);
}

bool colourNear(const Raster& r, Pixel p, std::uint32_t rgb, int radius = 2) {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      const int x = p.x + dx, y = p.y + dy;
      // Pixels off the page are passed over, so a point wholly outside gives false.
      if (x < 0 || y < 0 || x >= r.width || y >= r.height) continue;
      const std::uint8_t* c = r.at(x, y);
      const int want[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                           static_cast<int>(rgb & 0xFF)};
      // A channel may be off by up to 59, which leaves room for antialiasing while the test
      // colours stay apart.
      if (std::abs(c[0] - want[0]) < 60 && std::abs(c[1] - want[1]) < 60 &&
          std::abs(c[2] - want[2]) < 60) {
        return true;
      }
    }
  }
  return false;
}

int inkRun(const Raster& r, Pixel p) {
  int n = 0;
  // Counts ink in a column of 61 pixels, which measures the thickness of a horizontal line.
  // Anything else within 30 pixels, about 2.5 mm, above or below would be counted too.
  for (int y = p.y - 30; y <= p.y + 30; ++y) {
    if (y >= 0 && y < r.height && r.isInk(p.x, y)) ++n;
  }
  return n;
}

TEST_F(PdfRaster, DrawsColoursMonoAndLineweights) {
  Batch red = batchOn({"A"});
  addLine(red, 10, 10, 90, 10, kRed);
  Batch blue = batchOn({"B"});
  addTriangle(blue, 10, 20, 30, 20, 20, 40, kBlue);
  Batch wide = batchOn({"W"});
  addWide(wide, 50, 30, 90, 30, 2.0f, 0, true);
  Batch hidden = batchOn({"H"});
  addLine(hidden, 10, 45, 90, 45, kGreen);
  PdfInput in = modelInput({red, blue, wide, hidden});
  in.hidden = {"H"};

  const Raster colour = draw(in, "colour");
  ASSERT_GT(colour.width, 0);
  EXPECT_TRUE(colourNear(colour, modelPixel(in, 50, 10), kRed));
  // Radius 0 tests this very pixel: the point lies well inside the triangle, so the fill must be
  // solid there.
  EXPECT_TRUE(colourNear(colour, modelPixel(in, 20, 26), kBlue, 0));
  EXPECT_FALSE(colourNear(colour, modelPixel(in, 50, 45), kGreen, 4));
  EXPECT_TRUE(colourNear(colour, modelPixel(in, 5, 48), 0xFFFFFF, 0)) << "no background";
  // 2 mm at 300 dpi is about 24 pixels.
  const int wideRun = inkRun(colour, modelPixel(in, 70, 30));
  // The exact figure is 2 / 25.4 * 300 = 23.6; the margin allows for antialiased edges and
  // rounding.
  EXPECT_GE(wideRun, 21);
  EXPECT_LE(wideRun, 27);

  in.mono = true;
  const Raster mono = draw(in, "mono");
  ASSERT_GT(mono.width, 0);
  EXPECT_FALSE(colourNear(mono, modelPixel(in, 50, 10), kRed, 3));
  // The three channels add up to 765 for white, so a sum under 200 means nearly black ink.
  EXPECT_LT(mono.darkestNear(modelPixel(in, 50, 10).x, modelPixel(in, 50, 10).y, 2), 200);
  EXPECT_TRUE(colourNear(mono, modelPixel(in, 20, 26), 0, 0));

  in.mono = false;
  in.lineweights = false;
  const Raster thin = draw(in, "thin");
  ASSERT_GT(thin.width, 0);
  // A thin line is 0.51 pt, about 2 pixels at 300 dpi, so four leaves room for soft edges.
  EXPECT_LE(inkRun(thin, modelPixel(in, 70, 30)), 4);
}

TEST_F(PdfRaster, ClipsModelSpaceToTwistedViewports) {
  const PdfInput in = sheetInput();
  const Raster r = draw(in, "sheet");
  ASSERT_GT(r.width, 0);
  // The sheet starts at 0, 0 and prints 1:1, so its coordinates are already page millimetres.
  const auto at = [&](double x, double y) { return pagePixel(in.page, x, y); };
  // Left viewport: the model's axes through its centre, cut at its frame.
  EXPECT_TRUE(colourNear(r, at(30, 50), kRed));
  EXPECT_TRUE(colourNear(r, at(50, 30), kBlue));
  // Model (20, 10) lands at (50 + 20, 50 + 10) on the page.
  EXPECT_TRUE(colourNear(r, at(70, 60), kRed, 2)) << "wide line at model x = 20";
  EXPECT_FALSE(colourNear(r, at(5, 50), kRed, 3)) << "left of the viewport";
  EXPECT_FALSE(colourNear(r, at(100, 50), kRed, 3)) << "between the viewports";
  EXPECT_FALSE(colourNear(r, at(50, 95), kBlue, 3)) << "above the viewport";
  // Right viewport, turned a quarter turn clockwise: the red axis runs up the page, the
  // wide line at model x = 20 lies below the centre, and the frozen blue axis is gone.
  EXPECT_TRUE(colourNear(r, at(150, 30), kRed));
  EXPECT_TRUE(colourNear(r, at(150, 70), kRed));
  // The end of the wide line at model (20, -20); without the twist it would be at (170, 30).
  EXPECT_TRUE(colourNear(r, at(130, 30), kRed)) << "wide line after the twist";
  // Were it not frozen, the blue axis would run level through the centre at y = 50, so both sides
  // of the centre are checked.
  EXPECT_FALSE(colourNear(r, at(130, 50), kBlue, 3));
  EXPECT_FALSE(colourNear(r, at(170, 50), kBlue, 3));
  EXPECT_FALSE(colourNear(r, at(150, 95), kRed, 3)) << "above the viewport";
  // The sheet's own frame line in the foreground colour prints black.
  EXPECT_TRUE(colourNear(r, at(100, 1), 0, 1));
}

TEST(PdfBadInput, DamagedNumbersNeverReachTheFile) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Batch b = batchOn({"0"});
  // Each of the next five shapes has one damaged number in a different place, including a wide
  // line whose coordinates are sound but whose width is infinite.
  addLine(b, nan, 0, 10, 10, kRed);
  addLine(b, 0, 0, inf, 10, kRed);
  addTriangle(b, 0, 0, nan, 1, 1, 1, kRed);
  addWide(b, 1, 1, 2, 2, std::numeric_limits<float>::infinity(), kBlue);
  addWide(b, 0, 0, 5, -inf, 1, kBlue);
  // Far but finite: would print numbers no reader takes, so they are cut near the page
  // without changing what shows.
  addLine(b, -3e38f, 25, 3e38f, 25, kGreen);
  // Its right angle is at (80, 40) and it reaches far up and to the right, so within the range it
  // covers everything beyond that corner.
  addTriangle(b, 80, 40, 3e38f, 40, 80, 3e38f, kBlue);
  // Arrays of mismatched lengths are read only as far as both go.
  b.lines.push_back(1);
  // The colours now run past the coordinates, and the coordinates themselves end with a stray
  // value that belongs to no whole segment.
  b.lineColors.resize(b.lineColors.size() + 3);
  PdfInput in = modelInput({b});
  const Bytes bytes = build(in);
  const std::string content = inflateContent(bytes);
  EXPECT_EQ(content.find("nan"), std::string::npos);
  EXPECT_EQ(content.find("inf"), std::string::npos);
  EXPECT_EQ(count(content, " l\n"), 2u) << content;
  // The triangle with the damaged corner is gone, and the far one is still painted.
  EXPECT_EQ(count(content, "B\n"), 1u) << content;
  // 3e38 written in plain digits takes 39 characters, so a few uncut coordinates would soon pass
  // this limit.
  EXPECT_LT(content.size(), 400u) << "every number short";
  {
    TAVRIN_REQUIRE(haveTool("qpdf") && haveTool("pdftoppm"), "qpdf and pdftoppm (poppler-utils)");
    ScratchDir dir;
    writeBytes(dir.file("bad.pdf"), bytes);
    const ToolRun check = runTool("qpdf --check '" + dir.file("bad.pdf") + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    const Raster r = rasterise(dir.file("bad.pdf"), 300);
    ASSERT_GT(r.width, 0);
    EXPECT_TRUE(colourNear(r, modelPixel(in, 50, 25), kGreen));
    EXPECT_TRUE(colourNear(r, modelPixel(in, 90, 45), kBlue, 0));
    // Left of the triangle's edge at x = 80: cutting the far corners must not move that edge.
    EXPECT_FALSE(colourNear(r, modelPixel(in, 70, 45), kBlue, 3));
  }
}

// Texts of a damaged drawing: boxes that are not numbers, reach far or have no area are
// left out; characters no two-byte code carries, control characters and broken UTF-8
// still give a valid file whose text reads back.
TEST(PdfBadInput, DamagedTextsNeverReachTheFile) {
  TAVRIN_REQUIRE(haveTool("qpdf") && haveTool("pdftotext"), "qpdf and pdftotext");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto texts = std::make_shared<std::vector<scene::TextEntry>>();
  const auto add = [&](std::string t, std::array<double, 8> quad) {
    scene::TextEntry e;
    e.text = std::move(t);
    e.kind = "TEXT";
    e.layers = {"0"};
    e.quad = quad;
    texts->push_back(e);
  };
  add("NaN", {nan, 10, 40, 10, 40, 14, nan, 14});
  add("Inf", {10, 10, inf, 10, inf, 14, 10, 14});
  add("Plochý", {10, 20, 40, 20, 40, 20, 10, 20});
  add("Daleko", {10, 20, 1e30, 20, 1e30, 24, 10, 24});
  add("", {10, 30, 40, 30, 40, 34, 10, 34});
  add("Řádek\x01\xFF\xC3 \xF0\x9F\x98\x80 konec", {10, 40, 60, 40, 60, 44, 10, 44});
  PdfInput in = modelInput({});
  in.texts = texts;
  const Bytes bytes = build(in);
  const std::string content = inflateContent(bytes);
  EXPECT_EQ(content.find("nan"), std::string::npos);
  EXPECT_EQ(content.find("inf"), std::string::npos);
  EXPECT_EQ(count(content, " Tj\n"), 1u) << content;
  ScratchDir dir;
  writeBytes(dir.file("texts.pdf"), bytes);
  const ToolRun check = runTool("qpdf --check '" + dir.file("texts.pdf") + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolRun text = runTool("pdftotext -raw -enc UTF-8 '" + dir.file("texts.pdf") + "' -");
  EXPECT_NE(text.output.find("Řádek"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("konec"), std::string::npos) << text.output;
}

TEST(PdfBadInput, RefusesPagesThatCannotBeDrawn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Bounds range;
    const char* paper;
  };
  const Case cases[] = {
      {"zero-size sheet at 1:1", {5, 5, 5, 5}, "layout"},
      {"range not a number", {nan, 0, 10, 10}, "A4"},
      {"infinite range", {0, 0, std::numeric_limits<double>::infinity(), 10}, "A4"},
      {"a sheet of a kilometre at 1:1", {0, 0, 1e6, 10}, "layout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfInput in = modelInput({});
    in.range = c.range;
    in.page = placeOnPage(c.range, c.paper, "auto");
    const auto result = buildPdf(in, nullptr);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, ExportErrorCode::failed);
    EXPECT_FALSE(result.error().detail.empty());
  }
  // A zero-size range on a real sheet is a dot in the middle of the page: fine.
  PdfInput dot = modelInput({});
  dot.range = {5, 5, 5, 5};
  dot.page = placeOnPage(dot.range, "A4", "auto");
  EXPECT_TRUE(buildPdf(dot, nullptr).has_value());
}

TEST(PdfProgress, RisesToOneOrStopsWhenCancelled) {
  std::vector<Batch> batches;
  for (int i = 0; i < 10; ++i) {
    Batch b = batchOn({"L" + std::to_string(i)});
    addLine(b, 0, 0, 1, 1, kRed);
    batches.push_back(b);
  }
  const PdfInput in = modelInput(batches);
  std::vector<double> seen;
  ASSERT_TRUE(buildPdf(in, [&](double f) {
                seen.push_back(f);
                return true;
              }).has_value());
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);
  EXPECT_DOUBLE_EQ(seen.front(), 0.1);

  int calls = 0;
  const auto cancelled = buildPdf(in, [&](double) { return ++calls < 3; });
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().code, ExportErrorCode::cancelled);
  EXPECT_EQ(calls, 3);
}

// A drawing of one horizontal line from 0, 0 of `length` units on layer "Čára", in model
// space or alone on a sheet whose unit is `sheetMm` millimetres.
std::shared_ptr<scene::Scene> lineDrawing(std::int32_t insUnits, bool onSheet, double sheetMm,
                                          float length) {
  auto s = std::make_shared<scene::Scene>();
  s->insUnits = insUnits;
  SceneLayout model;
  model.name = "Model";
  model.isModel = true;
  SceneLayout sheet;
  sheet.name = "List";
  sheet.mmPerUnit = sheetMm;
  SceneLayout& target = onSheet ? sheet : model;
  target.bounds = Bounds{0, -length / 4, length, length / 4};
  Batch b = batchOn({"Čára"});
  addLine(b, 0, 0, length, 0, 0, true);
  target.batches.push_back(b);
  s->layouts = {model, sheet};
  return s;
}

// Scale is the promise of measuring from paper: a line's length on the page, read from
// the content's coordinates and from poppler's pixels, is the drawing's length at the
// chosen scale in the drawing's own unit.
TEST(PdfScale, PutsLengthsOnPaperAtTheChosenScale) {
  TAVRIN_REQUIRE(haveTool("pdftoppm"), "pdftoppm (poppler-utils)");
  struct Case {
    const char* name;
    std::int32_t insUnits;
    bool onSheet;
    double sheetMm;
    float length;
    const char* scale;
    const char* paper;
    double expectedMm;
  };
  const Case cases[] = {
      {"1000 mm at 1:100", 4, false, 1, 1000, "1:100", "A4", 10},
      {"1000 mm of an inch drawing at 1:100", 1, false, 1, 1000 / 25.4f, "1:100", "A4", 10},
      {"metres at 1:50", 6, false, 1, 2, "1:50", "A3", 40},
      {"no unit is taken as millimetres", 0, false, 1, 1000, "1:100", "A4", 10},
      {"twice the size", 4, false, 1, 30, "2:1", "A4", 60},
      {"an inch sheet at 1:1 on A4", 1, true, 25.4, 4, "1:1", "A4", 101.6},
      {"an inch sheet 1:1 on its own page", 1, true, 25.4, 4, "1:1", "layout", 101.6},
      {"a millimetre sheet at 1:2", 4, true, 1, 100, "1:2", "A4", 50},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportOptions o;
    o.scale = c.scale;
    o.paper = c.paper;
    o.pdfLayers = false;
    o.searchableText = false;
    o.lineweights = false;
    const auto drawing = lineDrawing(c.insUnits, c.onSheet, c.sheetMm, c.length);
    const auto plan = planExport({drawing, c.onSheet ? 1 : 0, std::nullopt, {}}, o);
    ASSERT_TRUE(plan.has_value());
    const PdfInput in = pdfInput(*plan, o, "line.pdf", {});
    const Bytes pdf = build(in);
    const std::string content = inflateContent(pdf);
    const std::optional<std::pair<double, double>> ends = firstLineXs(content);
    ASSERT_TRUE(ends.has_value()) << content;
    const double mm = (ends->second - ends->first) / kPointsPerMm;
    EXPECT_NEAR(mm, c.expectedMm, 0.1);

    // 20 pixels to the millimetre: the ink's length is the line's, plus at most the
    // stroke's width where round caps reach past its ends.
    const std::string path = dir.file("line.pdf");
    writeBytes(path, pdf);
    const Raster r = rasterise(path, 508);
    ASSERT_GT(r.width, 0);
    int left = r.width, right = -1, top = r.height, bottom = -1;
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        if (!r.isInk(x, y)) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, left);
    const double inkMm = (right - left + 1) / 20.0;
    EXPECT_GE(inkMm, c.expectedMm - 0.1);
    EXPECT_LE(inkMm, c.expectedMm + 0.18 + 0.1);
    EXPECT_LE(bottom - top + 1, 6) << "the stroke is thin";
  }
}

// At a scale the page keeps its size: a range too large for it is cut around its middle,
// and planning says so.
TEST(PdfScale, CutsWhatDoesNotFitAroundTheMiddle) {
  ExportOptions o;
  o.scale = "1:10";
  o.paper = "A4";
  o.orientation = "landscape";
  const auto drawing = lineDrawing(4, false, 1, 10000);
  const auto plan = planExport({drawing, 0, std::nullopt, {}}, o);
  ASSERT_TRUE(plan.has_value());
  const PlannedPage page = planPage(*plan, o);
  EXPECT_FALSE(page.fits);
  EXPECT_DOUBLE_EQ(page.page.width, 297);
  EXPECT_DOUBLE_EQ(page.page.k, 0.1);
  // 277 mm of room is 2770 mm of drawing, centred on the line's middle at 5000.
  EXPECT_NEAR(page.range.minX, 5000 - 1385, 1e-6);
  EXPECT_NEAR(page.range.maxX, 5000 + 1385, 1e-6);
  EXPECT_NEAR(page.page.offX, 10, 1e-9);
  // Fitting is what it was.
  o.scale = "fit";
  const PlannedPage fit = planPage(*plan, o);
  EXPECT_TRUE(fit.fits);
  EXPECT_EQ(fit.range, plan->range);
  EXPECT_EQ(fit.page, placeOnPage(plan->range, "A4", "landscape"));
}

// A model space of three layers with geometry on the page ("Stěny", and "Okna" twice),
// one only outside the range, one hidden, and Czech texts on two of them.
PdfInput layeredInput() {
  Batch walls = batchOn({"Stěny"});
  addLine(walls, 10, 10, 90, 10, kRed);
  Batch windows = batchOn({"Okna"});
  addWide(windows, 10, 20, 90, 20, 0.5f, kBlue);
  // Layer "0" inside an insertion on "Okna" shows, and switches, with "Okna".
  Batch inBlock = batchOn({"Okna", "0"});
  addTriangle(inBlock, 10, 30, 20, 30, 15, 40, kGreen);
  Batch outside = batchOn({"Mimo"});
  addLine(outside, 500, 500, 600, 500, kRed);
  Batch hidden = batchOn({"Skryto"});
  addLine(hidden, 10, 45, 90, 45, kRed);
  PdfInput in = modelInput({walls, windows, inBlock, outside, hidden});
  in.hidden = {"Skryto"};
  auto texts = std::make_shared<std::vector<scene::TextEntry>>();
  const auto text = [&](std::string t, std::string layer, double x, double y, std::string kind) {
    scene::TextEntry e;
    e.text = std::move(t);
    e.kind = std::move(kind);
    e.layer = layer;
    e.layers = {layer};
    e.quad = {x, y, x + 30, y, x + 30, y + 4, x, y + 4};
    texts->push_back(e);
  };
  text("Kuchyň – Žluťoučký kůň", "Stěny", 10, 12, "TEXT");
  text("Místnost č. 101", "Okna", 10, 25, "MTEXT");
  text("2 500", "Stěny", 50, 2, "DIM");
  text("Tajné", "Skryto", 10, 46, "TEXT");
  text("Blok", "Stěny", 60, 40, "BLOCK");
  text("Daleko", "Stěny", 400, 400, "TEXT");
  in.texts = texts;
  in.layers = true;
  return in;
}

// Outside readers: qpdf accepts the file and lists one optional content group for each
// layer drawn on the page, all on; poppler's text extraction finds the Czech texts in
// reading order, and nothing hidden, outside or not a text.
TEST(PdfExtras, LayersAndSearchableTextReadByOutsideTools) {
  TAVRIN_REQUIRE(haveTool("qpdf") && haveTool("pdftotext"), "qpdf and pdftotext");
  ScratchDir dir;
  const std::string path = dir.file("layers.pdf");
  const PdfInput in = layeredInput();
  const Bytes pdf = build(in);
  writeBytes(path, pdf);
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 8), "%PDF-1.5");
  const ToolRun check = runTool("qpdf --check '" + path + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  const ToolRun json = runTool("qpdf --json '" + path + "'");
  ASSERT_EQ(json.status, 0) << json.output;
  EXPECT_EQ(count(json.output, "\"/Type\": \"/OCG\""), 2u) << json.output;
  for (const char* name : {"u:Stěny", "u:Okna"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(json.output.find(std::string("\"/Name\": \"") + name + "\""), std::string::npos);
  }
  EXPECT_EQ(json.output.find("Mimo"), std::string::npos);
  EXPECT_EQ(json.output.find("Skryto"), std::string::npos);
  EXPECT_EQ(json.output.find("/OFF"), std::string::npos);

  const ToolRun text = runTool("pdftotext -raw -enc UTF-8 '" + path + "' -");
  ASSERT_EQ(text.status, 0) << text.output;
  const std::size_t kitchen = text.output.find("Kuchyň – Žluťoučký kůň");
  const std::size_t room = text.output.find("Místnost č. 101");
  const std::size_t dimension = text.output.find("2 500");
  EXPECT_NE(kitchen, std::string::npos) << text.output;
  EXPECT_NE(room, std::string::npos) << text.output;
  EXPECT_NE(dimension, std::string::npos) << text.output;
  // Top to bottom.
  EXPECT_LT(room, kitchen);
  EXPECT_LT(kitchen, dimension);
  for (const char* absent : {"Tajné", "Blok", "Daleko"}) {
    SCOPED_TRACE(absent);
    EXPECT_EQ(text.output.find(absent), std::string::npos) << text.output;
  }

  // Both off: the file is what it was before either existed, PDF 1.4 without fonts.
  PdfInput plain = in;
  plain.layers = false;
  plain.texts = nullptr;
  const Bytes old = build(plain);
  EXPECT_EQ(std::string(old.begin(), old.begin() + 8), "%PDF-1.4");
  const std::string content = inflateContent(old);
  EXPECT_EQ(content.find("BDC"), std::string::npos);
  EXPECT_EQ(content.find("BT"), std::string::npos);
  writeBytes(path, old);
  EXPECT_EQ(runTool("pdftotext '" + path + "' -").output.find("Kuchy"), std::string::npos);
}

// A plot set: a page per sheet, each of its own size, layers shared by name.
TEST(PdfExtras, WritesAPagePerSheetAtItsOwnSize) {
  TAVRIN_REQUIRE(haveTool("qpdf") && haveTool("pdfinfo"), "qpdf and pdfinfo (poppler-utils)");
  std::vector<PdfInput> pages{layeredInput(), sheetInput(), layeredInput()};
  pages[1].layers = true;
  pages[2].page = placeOnPage(pages[2].range, "A3", "portrait");
  auto bytes = buildPdfPages(pages, nullptr);
  ASSERT_TRUE(bytes.has_value());
  ScratchDir dir;
  const std::string path = dir.file("set.pdf");
  writeBytes(path, *bytes);
  EXPECT_EQ(runTool("qpdf --check '" + path + "'").status, 0);
  const ToolRun info = runTool("pdfinfo -f 1 -l 3 '" + path + "'");
  EXPECT_EQ(infoField(info.output, "Pages"), "3");
  EXPECT_NE(info.output.find("Page    1 size:  841.89 x 595.28"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Page    2 size:  566.93 x 283.46"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Page    3 size:  841.89 x 1190.55"), std::string::npos)
      << info.output;
  const ToolRun json = runTool("qpdf --json '" + path + "'");
  // Stěny and Okna from the model pages; Rám, and M and F through the sheet's viewports
  // (F frozen in one but drawn in the other).
  EXPECT_EQ(count(json.output, "\"/Type\": \"/OCG\""), 5u) << json.output;
}

}  // namespace
}  // namespace tavrin::exporting
