#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_plan.h"
#include "scene/scene.h"

// The vector PDF writer: one page, one deflate-compressed content stream, the layout's
// batches as paths (fills, then thin lines, then wide lines, as on screen), clipped to the
// exported range and, for a paper layout, model space through each viewport. Texts need no
// fonts: the scene already holds them as lines and triangles.
//
// Runs on the export worker's thread. Lengths on the page are PDF points (1/72 inch).
namespace tavrin::exporting {

struct PdfInput {
  // The document title: the output file name without ".pdf".
  std::string title;
  PagePlacement page;
  // Layout-local.
  scene::Bounds range;
  // Shared with the view's scene, never copied: the scene is immutable once built.
  std::shared_ptr<const scene::SceneLayout> layout;
  // Model space, only for a paper layout with viewports.
  std::shared_ptr<const scene::SceneLayout> model;
  std::vector<std::string> hidden;
  // Every colour in `foreground`.
  bool mono = false;
  // Wide segments at their lineweights; otherwise at the thinnest width.
  bool lineweights = true;
  std::array<std::uint8_t, 3> foreground{0, 0, 0};
};

// The input of a planned PDF export; `fileName` is the planned output name.
[[nodiscard]] PdfInput pdfInput(const ExportPlan& plan, const ExportOptions& options,
                                std::string_view fileName, const std::vector<std::string>& hidden);

// Called with the share of the content written so far (0..1); returning false abandons
// the request, which then fails with the code "cancelled".
using PdfProgress = std::function<bool(double fraction)>;

// The whole file. Fails with "failed" for a page that cannot be drawn (not a number, or
// smaller than a point) or when memory or the compressor fail; no partial file is given.
[[nodiscard]] ExportResultOf<Bytes> buildPdf(
    const PdfInput& input, const PdfProgress& progress,
    std::chrono::system_clock::time_point created = std::chrono::system_clock::now());

// The file around an already compressed content stream.
[[nodiscard]] Bytes writePdfFile(std::span<const std::uint8_t> content, double widthPt,
                                 double heightPt, std::string_view title,
                                 std::chrono::system_clock::time_point created);

// Rounded to hundredths (halves up), as a plain decimal: no exponent, no trailing zeros,
// never "-0". The form of every number in the content.
[[nodiscard]] std::string formatNumber(double x);
void appendNumber(std::string& out, double x);

// "<FEFF" and the UTF-16 code units of UTF-8 `text` as uppercase hex, then ">"; invalid
// UTF-8 becomes U+FFFD.
[[nodiscard]] std::string pdfHexText(std::string_view text);

inline constexpr double kPointsPerMm = 72.0 / 25.4;

}  // namespace tavrin::exporting
