#pragma once

#include <expected>
#include <string>

#include "ui/app/ports.h"

class QPrinter;
class QWidget;

namespace tavrin::window {

// Sets the printer to the job's page: its exact size in millimetres, portrait or landscape
// as the page is tall or wide, and no margins, so that page coordinates are the plan's.
void setUpPage(QPrinter& printer, const app::PrintJob& job);

// Paints the job's picture onto one page at (leftMm, topMm) from the page's top-left
// corner, widthMm x heightMm; the rest of the page stays white. The printer must be set
// up already (and, for a real printer, chosen in the dialog).
std::expected<void, std::string> printJob(QPrinter& printer, const app::PrintJob& job);

// The desktop's printing: the system print dialog (printer, copies) over the window, then
// the page as planned.
class QtPrinter final : public app::Printer {
 public:
  explicit QtPrinter(QWidget* parent) : m_parent(parent) {}
  void print(app::PrintJob job, Done done) override;

 private:
  QWidget* m_parent;
};

}  // namespace tavrin::window
