#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/export_plan.h"
#include "ui/app/settings.h"

// The rules of the export and print dialog's form, apart from its widgets.
namespace tavrin::app {

// The long sides an image export offers, in pixels.
inline constexpr std::int64_t kImageSides[] = {1920, 4000, 8000};
// GIF's palette encoder is held to this many pixels on the longer side.
inline constexpr std::int64_t kGifMaxSide = 4000;

// Keeps the form's copy consistent: the paper "layout" exists only for paper-space
// layouts (elsewhere it becomes "A3"), and a GIF is at most `kGifMaxSide` long. Run after
// every change of the values involved and once on opening.
void correctExportOptions(ExportOptions& options, bool isPaper);

// Whether the form shows the image rows (resolution, background) rather than the page
// rows (paper, orientation): only exports to an image format.
[[nodiscard]] bool showsImageRows(bool printMode, const ExportOptions& options);

// The scales offered, in order: "fit" first, then 1:1 to 1:1000; the form also takes
// any other ratio typed in.
inline constexpr const char* kScaleChoices[] = {"fit",  "1:1",   "1:2",   "1:5",   "1:10",  "1:20",
                                                "1:50", "1:100", "1:200", "1:500", "1:1000"};

// The notes under the scale, as message keys, for a planned page: none at "fit"; whether
// the range fits the page or is cut around its middle; and a warning when model space
// names no unit, which the scale then takes as millimetres.
[[nodiscard]] std::vector<std::string> scaleNoteKeys(const exporting::ExportPlan& plan,
                                                     const ExportOptions& options);

// The papers offered, in order: "layout" first on paper-space layouts, then A4 to A0.
[[nodiscard]] std::vector<std::string> paperChoices(bool isPaper);

}  // namespace tavrin::app
