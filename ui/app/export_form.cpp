/*
 * Decides which values, image rows, papers and scale notes the form offers for given options; it
 * keeps no state, and only correctExportOptions changes what it is passed.
 */
#include "ui/app/export_form.h"

namespace tavrin::app {

void correctExportOptions(ExportOptions& options, bool isPaper) {
  if (!isPaper && options.paper == "layout") options.paper = "A3";
  // An 8000 pixel side becomes 4000 here, while 1920 stays as it is.
  if (options.format == "gif" && options.longSide > kGifMaxSide) options.longSide = kGifMaxSide;
}

bool showsImageRows(bool printMode, const ExportOptions& options) {
  return !printMode && options.format != "pdf";
}

std::vector<std::string> scaleNoteKeys(const exporting::ExportPlan& plan,
                                       const ExportOptions& options) {
  if (!exporting::parseScale(options.scale)) return {};
  std::vector<std::string> keys;
  keys.emplace_back(exporting::planPage(plan, options).fits ? "export.scaleFits"
                                                            : "export.scaleCut");
  // The unit's size itself is dropped: planUnitMm is called only for the flag that says the unit
  // was guessed.
  bool guessed = false;
  (void)exporting::planUnitMm(plan, &guessed);
  if (guessed) keys.emplace_back("export.scaleNoUnits");
  return keys;
}

std::vector<std::string> paperChoices(bool isPaper) {
  std::vector<std::string> papers;
  if (isPaper) papers.emplace_back("layout");
  for (const char* name : {"A4", "A3", "A2", "A1", "A0"}) papers.emplace_back(name);
  return papers;
}

}  // namespace tavrin::app
