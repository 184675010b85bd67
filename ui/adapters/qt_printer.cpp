/*
 * Prints one already rendered PNG picture on a single sheet. Control runs from QtPrinter::print to
 * the dialog and then to printJob, which paints the PNG bytes at a place given in millimetres. The
 * caller's Done callback gets true for a printed page, false for a dismissed dialog, or the error
 * text. setUpPage has to run before printJob, because the painter takes the page geometry that the
 * printer has when painting begins.
 */
#include "ui/adapters/qt_printer.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

namespace tavrin::window {

void setUpPage(QPrinter& printer, const app::PrintJob& job) {
  const double shortSide = std::min(job.page.width, job.page.height);
  const double longSide = std::max(job.page.width, job.page.height);
  // The size is given in its upright form and the orientation turns it. A 297 x 210 mm page
  // becomes a 210 x 297 size with Landscape.
  const QPageSize size(QSizeF(shortSide, longSide), QPageSize::Millimeter, QString(),
                       QPageSize::ExactMatch);
  QPageLayout layout(
      size, job.page.width > job.page.height ? QPageLayout::Landscape : QPageLayout::Portrait,
      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  // Printers report least margins of their own; the plan already keeps its margins.
  layout.setMode(QPageLayout::FullPageMode);
  printer.setFullPage(true);
  printer.setPageLayout(layout);
  printer.setDocName(QString::fromStdString(job.title));
}

std::expected<void, std::string> printJob(QPrinter& printer, const app::PrintJob& job) {
  const QImage image = QImage::fromData(job.png.data(), static_cast<int>(job.png.size()), "PNG");
  if (image.isNull()) return std::unexpected(std::string("the printed picture cannot be read"));
  QPainter painter;
  if (!painter.begin(&printer)) return std::unexpected(std::string("the printer cannot start"));
  // Device units per millimetre; the painter's origin is the paper's top-left corner.
  const double perMm = printer.resolution() / 25.4;
  // At 1200 units per inch a millimetre is 1200 / 25.4 = 47.24 units, so a left edge of 10 mm
  // lands at about 472.
  const QRectF target(job.placement.leftMm * perMm, job.placement.topMm * perMm,
                      job.placement.widthMm * perMm, job.placement.heightMm * perMm);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
  if (!painter.end()) return std::unexpected(std::string("the printer did not finish the page"));
  return {};
}

void QtPrinter::print(app::PrintJob job, Done done) {
  QPrinter printer(QPrinter::HighResolution);
  setUpPage(printer, job);
  QPrintDialog dialog(&printer, m_parent);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  if (dialog.exec() != QDialog::Accepted) {
    done(false);
    return;
  }
  // The page is the plan's, whatever paper the dialog was left showing.
  setUpPage(printer, job);
  auto printed = printJob(printer, job);
  if (!printed) {
    done(std::unexpected(printed.error()));
    return;
  }
  done(true);
}

}  // namespace tavrin::window
