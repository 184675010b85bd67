/*
 * Prints a black picture through setUpPage and printJob into a PDF file, then measures that file
 * with the poppler command line tools. pdfinfo gives the page size and page count, pdfimages the
 * embedded picture's pixels and resolution, and pdftoppm a rendering in which the dark area is
 * located. The expected values come from the same PrintJob that was printed, so page and placement
 * are checked against the plan. The test needs a running QApplication and the tools on the path.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/export_plan.h"
#include "testing/prerequisites.h"
#include "ui/adapters/qt_printer.h"

// The printed page as poppler reads it from Qt's PDF output: the same page set-up and
// painting that a real printer gets.
namespace tavrin::window {
namespace {

namespace fs = std::filesystem;

QString runTool(const QString& program, const QStringList& args, int* status = nullptr) {
  QProcess p;
  p.start(program, args);
  // A program that does not start or takes longer than 60 seconds gives an empty string and leaves
  // *status as the caller set it.
  if (!p.waitForFinished(60000)) return {};
  if (status) *status = p.exitCode();
  return QString::fromUtf8(p.readAllStandardOutput());
}

bool haveTool(const QString& name) {
  // Starting from -1 makes a shell that could not be run count as a missing tool, since runTool
  // then does not write the status.
  int status = -1;
  runTool("sh", {"-c", "command -v " + name}, &status);
  return status == 0;
}

// A black picture of the placement's pixels, as the controller hands it over.
app::PrintJob jobFor(const scene::Bounds& range, const char* paper) {
  app::PrintJob job;
  job.title = "zkouška.png";
  job.page = exporting::placeOnPage(range, paper, "auto");
  job.placement = exporting::printImagePlacement(range, job.page);
  QImage image(static_cast<int>(job.placement.width), static_cast<int>(job.placement.height),
               QImage::Format_RGB32);
  image.fill(Qt::black);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  job.png.assign(buffer.data().begin(), buffer.data().end());
  return job;
}

// The box of dark pixels of page 1 rendered at 72 dpi (one pixel a point).
QRect inkBox(const std::string& pdf, const std::string& stem) {
  // With -singlefile the tool adds no page number to the name, so the rendering is found at the
  // stem plus ".pgm".
  runTool("pdftoppm", {"-r", "72", "-gray", "-singlefile", QString::fromStdString(pdf),
                       QString::fromStdString(stem)});
  const QImage page(QString::fromStdString(stem + ".pgm"));
  QRect box;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      // The box starts empty, and uniting it with one-pixel rectangles grows it to the outermost
      // dark pixels. It stays empty if the page has no ink or could not be loaded.
      if (qGray(page.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST(Print, OnePageOfThePlansSizeWithThePictureAtItsPlace) {
  TAVRIN_REQUIRE(qApp, "a display for Qt's printing");
  TAVRIN_REQUIRE(haveTool("pdfinfo") && haveTool("pdfimages") && haveTool("pdftoppm"),
                 "poppler-utils");
  const fs::path folder =
      fs::temp_directory_path() / ("tavrin-print-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  struct Case {
    const char* name;
    scene::Bounds range;
    const char* paper;
    double pageW;  // points
    double pageH;
  };
  // Page sizes are in points: the 297 mm side of A4 is 297 * 72 / 25.4 = 841.89, and the 420 mm
  // side of A3 is 1190.55.
  const Case cases[] = {
      {"wide model range on A4 turns landscape", {0, 0, 277, 100}, "A4", 841.89, 595.28},
      {"tall range on A3 stays portrait", {0, 0, 100, 300}, "A3", 841.89, 1190.55},
  };
  constexpr double kPtPerMm = 72 / 25.4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const app::PrintJob job = jobFor(c.range, c.paper);
    const std::string pdf = (folder / "page.pdf").string();
    {
      // The printer lives in its own block, so it is destroyed before the tools open the PDF.
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf));
      setUpPage(printer, job);
      const auto printed = printJob(printer, job);
      ASSERT_TRUE(printed.has_value()) << printed.error();
    }
    const QString info = runTool("pdfinfo", {QString::fromStdString(pdf)});
    const auto size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), c.pageW, 0.5);
    EXPECT_NEAR(size.captured(2).toDouble(), c.pageH, 0.5);
    EXPECT_TRUE(info.contains(QRegularExpression(R"(Pages:\s+1\b)")));

    // The picture itself, whole, at 200 pixels per inch.
    const QStringList images =
        runTool("pdfimages", {"-list", QString::fromStdString(pdf)}).split('\n');
    // The listing has two heading lines before its first picture. Without a picture the third
    // piece is the empty text after the last line break, which passes here and fails the column
    // count below.
    ASSERT_GE(images.size(), 3) << images.join('\n').toStdString();
    const QStringList row = images[2].simplified().split(' ');
    ASSERT_GE(row.size(), 14);
    // Columns count from zero: 3 and 4 are the width and height in pixels, 12 is the horizontal
    // resolution.
    EXPECT_EQ(row[3].toLongLong(), job.placement.width);
    EXPECT_EQ(row[4].toLongLong(), job.placement.height);
    EXPECT_NEAR(row[12].toDouble(), 200, 1);

    // Whole points at 72 dpi: an edge may darken the pixel it half covers.
    const QRect ink = inkBox(pdf, (folder / "page").string());
    EXPECT_NEAR(ink.left(), job.placement.leftMm * kPtPerMm, 1.5);
    EXPECT_NEAR(ink.top(), job.placement.topMm * kPtPerMm, 1.5);
    EXPECT_NEAR(ink.width(), job.placement.widthMm * kPtPerMm, 2);
    EXPECT_NEAR(ink.height(), job.placement.heightMm * kPtPerMm, 2);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tavrin::window
