#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/theme.h"
#include "scene/scene.h"

// Planning of an export or print: what to draw (layout, range, hidden layers), under which
// file name, on which page or at which image size. Pure functions on plain records, so
// that the window, printing and the command line plan alike. Lengths on paper are
// millimetres; ranges are layout-local drawing units (relative to the layout's origin).
namespace tavrin::exporting {

using Bytes = std::vector<std::uint8_t>;

// The options of one export or print run. Texts are taken as stored: an unknown paper
// falls back to "A3", an unknown orientation to "auto", an unknown format is refused.
struct ExportOptions {
  // "pdf", "png", "jpg" or "gif".
  std::string format = "pdf";
  // "extents" (the whole drawing, or a paper layout's whole sheet), "view" (what the
  // view shows) or "window" (`window`).
  std::string range = "extents";
  // The rectangle of the range "window", in the layout's drawing coordinates (not
  // layout-local); never stored with the settings, as it belongs to one drawing.
  std::optional<scene::Bounds> window;
  // "layout" (one drawing unit is one millimetre, the page is the range) or "A4".."A0".
  std::string paper = "A3";
  // "auto", "portrait" or "landscape".
  std::string orientation = "auto";
  // Every colour in the foreground colour.
  bool mono = false;
  // Wide lines at their lineweights; otherwise every line at the thinnest width.
  bool lineweights = true;
  // Pixels of a raster image's longer side.
  std::int64_t longSide = 4000;
  // Raster images on the dark theme instead of the light one.
  bool darkBackground = false;
  // "fit" (the range fills the page within its margins) or a ratio "1:N" / "N:1" of paper
  // to drawing, in the drawing's unit (a paper layout's sheet unit; model space's $INSUNITS,
  // millimetres when unset). Unknown texts count as "fit".
  std::string scale = "fit";
  // PDF: each drawn layer an optional content group, which readers list and toggle.
  bool pdfLayers = true;
  // PDF: texts also as invisible characters over their strokes, for search and copy.
  bool searchableText = true;
  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

// Why an export failed: nothing to export, the work failed, or it was stopped on request.
enum class ExportErrorCode : std::uint8_t { empty, failed, cancelled };

// The code's lower-camel name, as message catalogue keys and logs spell it.
[[nodiscard]] constexpr std::string_view name(ExportErrorCode code) {
  switch (code) {
    case ExportErrorCode::empty: return "empty";
    case ExportErrorCode::failed: return "failed";
    case ExportErrorCode::cancelled: return "cancelled";
  }
  return "failed";
}

// Writes name(), so that test failures and logs show the code rather than its number.
std::ostream& operator<<(std::ostream& out, ExportErrorCode code);

// `detail` is a short text for the user, shown inside the failure message.
struct ExportError {
  ExportErrorCode code = ExportErrorCode::failed;
  std::string detail;
  // The system's error number (errno) behind a failed write; 0 when none.
  int systemError = 0;
  // The detail, or the code's name when there is none.
  [[nodiscard]] std::string message() const {
    return detail.empty() ? std::string(name(code)) : detail;
  }
  friend bool operator==(const ExportError&, const ExportError&) = default;
};

template <typename T>
using ExportResultOf = std::expected<T, ExportError>;

inline std::unexpected<ExportError> exportFailure(ExportErrorCode code, std::string detail = {}) {
  return std::unexpected(ExportError{code, std::move(detail)});
}

// A produced file: its name with extension, its MIME type and its contents.
struct ExportResult {
  std::string name;
  std::string mime;
  Bytes bytes;
};

// What planning needs of the drawing view at the moment of export. The command line,
// which has no view, leaves `visible` empty.
struct ExportView {
  std::shared_ptr<const scene::Scene> scene;
  int layoutIndex = 0;
  // The local rectangle shown on screen.
  std::optional<scene::Bounds> visible;
  // Exactly the layers hidden in the view at this moment.
  std::vector<std::string> hidden;
};

struct ExportPlan {
  std::shared_ptr<const scene::Scene> scene;
  int layoutIndex = 0;
  // Points into `scene`.
  const scene::SceneLayout* layout = nullptr;
  bool isPaper = false;
  // Layout-local.
  scene::Bounds range;
  // The effective paper: "A3" for model space asked for "layout".
  std::string paper;
};

// A page in millimetres: its size, the millimetres per drawing unit and the distance of
// the range's lower-left corner from the page's left and bottom edges.
struct PagePlacement {
  double width = 0;
  double height = 0;
  double k = 1;
  double offX = 0;
  double offY = 0;
  friend bool operator==(const PagePlacement&, const PagePlacement&) = default;
};

struct ImageSize {
  std::int64_t width = 1;
  std::int64_t height = 1;
  // Pixels per drawing unit.
  double scale = 1;
  // Pixels per millimetre of lineweight.
  double pxPerMm = 1;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

inline constexpr std::int64_t kMinLongSide = 16;
inline constexpr std::int64_t kMaxLongSide = 8192;
inline constexpr std::int64_t kMaxGifLongSide = 4000;

// Extension ("pdf", "png", "jpg", "gif") and MIME type of a format; none for an unknown one.
[[nodiscard]] std::optional<std::string_view> formatExtension(std::string_view format);
[[nodiscard]] std::optional<std::string_view> formatMime(std::string_view format);

// The paper's short and long side in millimetres, for "A4".."A0"; none otherwise.
struct PaperSize {
  double shortSide = 0;
  double longSide = 0;
};
[[nodiscard]] std::optional<PaperSize> paperSize(std::string_view paper);

// The layout's paper if it has one, else its bounds, in local coordinates.
[[nodiscard]] std::optional<scene::Bounds> layoutLocalBounds(const scene::SceneLayout& layout);

// Fails with "empty" without a scene, without a range, or for a layout with neither
// batches nor viewports.
[[nodiscard]] ExportResultOf<ExportPlan> planExport(const ExportView& view,
                                                    const ExportOptions& options);

// The drawing's name without ".dwg"/".dxf" ("vykres" when nothing is left), " - " and the
// layout's name for a paper layout, forbidden characters replaced, "." and the extension.
[[nodiscard]] std::string exportFileName(std::string_view sourceName,
                                         std::optional<std::string_view> layoutName,
                                         std::string_view format);

// Grown on every side by `fraction` of the larger side.
[[nodiscard]] scene::Bounds expandBounds(const scene::Bounds& bounds, double fraction);

// The range centred on the paper within 10 mm margins, or for "layout" the range itself
// at `mmPerUnit` millimetres per unit (the sheet's own unit; 1 for model space).
[[nodiscard]] PagePlacement placeOnPage(const scene::Bounds& range, std::string_view paper,
                                        std::string_view orientation, double mmPerUnit = 1);

// Millimetres per unit of the plan's sheet: the layout's for a paper layout, else 1.
[[nodiscard]] double planMmPerUnit(const ExportPlan& plan);

// Paper length per drawing length of a scale text: 0.01 for "1:100", 2 for "2:1"; none for
// "fit" and for anything that is not two positive numbers around a colon.
[[nodiscard]] std::optional<double> parseScale(std::string_view scale);
[[nodiscard]] inline bool isValidScale(std::string_view scale) {
  return scale == "fit" || parseScale(scale).has_value();
}

// Millimetres per drawing unit of a $INSUNITS code; none for unset (0) and units without
// a length (which a scale then takes as millimetres).
[[nodiscard]] std::optional<double> insUnitsMm(std::int32_t insUnits);

// Millimetres per unit of the plan's drawing at a scale: the sheet's unit on paper, model
// space's $INSUNITS, else 1. `guessed` is set when model space names no length unit.
[[nodiscard]] double planUnitMm(const ExportPlan& plan, bool* guessed = nullptr);

// The page of a PDF or print: its placement and the part of the plan's range it shows.
// At a scale the range keeps its size on paper; when it does not fit within the margins it
// is cut around its centre and `fits` is false.
struct PlannedPage {
  PagePlacement page;
  scene::Bounds range;
  bool fits = true;
};
[[nodiscard]] PlannedPage planPage(const ExportPlan& plan, const ExportOptions& options);

// The image range: model-space extents get a 2% margin; a sheet or the view is kept.
[[nodiscard]] scene::Bounds imageRange(const ExportPlan& plan, const ExportOptions& options);

// `longSide` is clamped to 16..8192; `paperMm` is the larger side of a paper layout's
// image range, none for model space (whose lineweights are sized as on A3).
[[nodiscard]] ImageSize imagePixelSize(const scene::Bounds& range, std::int64_t longSide,
                                       std::optional<double> paperMm);

// What a raster image of a plan shows and how: the image range, its size in pixels (the
// long side capped at 4000 for GIF), the lineweight density, the theme (dark only when
// asked for), monochrome and lineweights.
struct RasterPlan {
  scene::Bounds range;
  ImageSize size;
  Theme theme;
  bool mono = false;
  bool lineweights = true;
};
[[nodiscard]] RasterPlan rasterPlan(const ExportPlan& plan, const ExportOptions& options);

// Where a printed image lies on its page (millimetres from the page's left and top edges)
// and its pixels: 200 per inch, fewer when the longer side would pass 8192 pixels.
struct PrintImagePlacement {
  double widthMm = 0;
  double heightMm = 0;
  double leftMm = 0;
  double topMm = 0;
  double pxPerMm = 0;
  std::int64_t width = 1;
  std::int64_t height = 1;
  friend bool operator==(const PrintImagePlacement&, const PrintImagePlacement&) = default;
};
[[nodiscard]] PrintImagePlacement printImagePlacement(const scene::Bounds& range,
                                                      const PagePlacement& page);

// Nearest integer, halves up: the rounding of all planning.
[[nodiscard]] double roundHalfUp(double x);

}  // namespace tavrin::exporting
