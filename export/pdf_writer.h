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

// The vector PDF writer: a page per input, each one deflate-compressed content stream, the
// layout's batches as paths (fills, then thin lines, then wide lines, as on screen),
// clipped to the exported range and, for a paper layout, model space through each
// viewport. Texts are drawn from the scene's lines and triangles; with `searchableText`
// they are also written as invisible characters over those strokes, so that a reader's
// search and copy find them. With `layers` each drawing layer on the page is an optional
// content group that readers list and switch.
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
  // Each layer's geometry in an optional content group of the layer's name (PDF 1.5).
  bool layers = false;
  // The scene's text index (absolute coordinates, as the scene keeps it), for the
  // invisible text; none writes none.
  std::shared_ptr<const std::vector<scene::TextEntry>> texts;
  // The layout's index in the scene, which the text index names.
  int layoutIndex = 0;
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

// One file of a page per input, in order (a plot set of sheets); the title is the first's.
// Fails as buildPdf does for any of its pages.
[[nodiscard]] ExportResultOf<Bytes> buildPdfPages(
    std::span<const PdfInput> inputs, const PdfProgress& progress,
    std::chrono::system_clock::time_point created = std::chrono::system_clock::now());

// One page of a file: its compressed content, its size, and what its content names.
struct PdfPage {
  Bytes content;
  double widthPt = 0;
  double heightPt = 0;
};

// What the pages of a file share: the optional content groups in the order of their first
// use (the content names the i-th "/L<i>") and whether any page uses the text font "/T".
struct PdfShared {
  std::vector<std::string> layers;
  bool text = false;
};

// The file around already compressed pages: PDF 1.4, or 1.5 when it has layers.
[[nodiscard]] Bytes writePdfDocument(std::span<const PdfPage> pages, const PdfShared& shared,
                                     std::string_view title,
                                     std::chrono::system_clock::time_point created);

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
