/*
 * Turns a layout and the export options into the numbers an exporter needs: the range to show, the
 * page or pixel size, the scale and the file name. planExport comes first and fixes the range in
 * coordinates relative to the layout's origin; its plan then goes to planPage for a sheet or to
 * rasterPlan for an image. Both measure ranges through side, so a degenerate range still gives a
 * size that can be divided by. Options are plain strings, and most unknown values fall back to a
 * default instead of failing.
 */
#include "export/export_plan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ostream>
#include <utility>

namespace tavrin::exporting {

std::ostream& operator<<(std::ostream& out, ExportErrorCode code) {
  return out << name(code);
}

namespace {

struct FormatRow {
  std::string_view format;
  std::string_view extension;
  std::string_view mime;
};

constexpr std::array<FormatRow, 4> kFormats{{
    {"pdf", "pdf", "application/pdf"},
    {"png", "png", "image/png"},
    {"jpg", "jpg", "image/jpeg"},
    {"gif", "gif", "image/gif"},
}};

struct PaperRow {
  std::string_view name;
  PaperSize size;
};

// Short side first, in millimetres. The page functions use the second row for unknown names, so
// changing the row order changes that fallback.
constexpr std::array<PaperRow, 5> kPapers{{
    {"A4", {210, 297}},
    {"A3", {297, 420}},
    {"A2", {420, 594}},
    {"A1", {594, 841}},
    {"A0", {841, 1189}},
}};

// Kept free on all four sides: an upright A4 leaves 190 x 277 mm for the drawing.
constexpr double kMarginMm = 10;
// Serves both as the smallest side of a box and as the rounding slack when planPage tests whether
// a range fits.
constexpr double kTiny = 1e-9;
constexpr double kModelImageMargin = 0.02;
// Model-space lineweights in images are sized as if the long side were that of A3.
constexpr double kModelImagePaperMm = 420;

// A side of a box, at least kTiny; a side that is not a number counts as kTiny too, so that
// sizes derived from it stay finite.
double side(double from, double to) {
  // A NaN or a reversed side fails the comparison, and an infinite one fails isfinite.
  const double d = to - from;
  return d >= kTiny && std::isfinite(d) ? d : kTiny;
}

// The match is exact, including case; null means an unknown format.
const FormatRow* findFormat(std::string_view format) {
  for (const FormatRow& row : kFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

// Only ASCII letters are folded, so the bytes of other UTF-8 characters must match exactly.
bool endsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

// Takes an unsigned char because bytes of multi-byte UTF-8 characters could be negative as plain
// char and would then pass for control characters.
bool forbidden(unsigned char c) {
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|': return true;
    default: return c < 0x20;
  }
}

// Length of the white space that starts (or, with `atEnd`, ends) `s`: ASCII space and the
// Unicode space separators, line and paragraph separators and the byte order mark, as a
// JavaScript-style trim takes them. Control characters are gone by now.
std::size_t spaceAt(std::string_view s, bool atEnd) {
  // These are whole UTF-8 sequences, none of which begins or ends another, so the order of the
  // table does not matter.
  static constexpr std::array<std::string_view, 20> kSpaces{
      " ",
      "\xC2\xA0",
      "\xE1\x9A\x80",
      "\xE2\x80\x80",
      "\xE2\x80\x81",
      "\xE2\x80\x82",
      "\xE2\x80\x83",
      "\xE2\x80\x84",
      "\xE2\x80\x85",
      "\xE2\x80\x86",
      "\xE2\x80\x87",
      "\xE2\x80\x88",
      "\xE2\x80\x89",
      "\xE2\x80\x8A",
      "\xE2\x80\xA8",
      "\xE2\x80\xA9",
      "\xE2\x80\xAF",
      "\xE2\x81\x9F",
      "\xE3\x80\x80",
      "\xEF\xBB\xBF",
  };
  for (const std::string_view sp : kSpaces) {
    if (atEnd ? s.ends_with(sp) : s.starts_with(sp)) return sp.size();
  }
  return 0;
}

// spaceAt measures one character at a time, hence the loops; they end on an empty view, for which
// it returns 0. The result points into the caller's text.
std::string_view trimSpaces(std::string_view s) {
  while (const std::size_t n = spaceAt(s, false)) s.remove_prefix(n);
  while (const std::size_t n = spaceAt(s, true)) s.remove_suffix(n);
  return s;
}

}  // namespace

std::optional<std::string_view> formatExtension(std::string_view format) {
  const FormatRow* row = findFormat(format);
  return row ? std::optional(row->extension) : std::nullopt;
}

std::optional<std::string_view> formatMime(std::string_view format) {
  const FormatRow* row = findFormat(format);
  return row ? std::optional(row->mime) : std::nullopt;
}

std::optional<PaperSize> paperSize(std::string_view paper) {
  for (const PaperRow& row : kPapers) {
    if (row.name == paper) return row.size;
  }
  return std::nullopt;
}

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
double roundHalfUp(double x) {
  return std::floor(x + 0.5);
}

// The sheet takes precedence over the bounds of the content. With an origin of 1000, bounds from
// 1000 to 1400 become 0 to 400.
std::optional<scene::Bounds> layoutLocalBounds(const scene::SceneLayout& layout) {
  const std::optional<scene::Bounds>& b = layout.paper ? layout.paper : layout.bounds;
  if (!b) return std::nullopt;
  return scene::Bounds{b->minX - layout.originX, b->minY - layout.originY, b->maxX - layout.originX,
                       b->maxY - layout.originY};
}

// Everything that leaves nothing to draw ends in the same "empty" error. The plan keeps a pointer
// into the scene's layouts, so it is usable only as long as that scene lives and its layouts are
// not moved.
ExportResultOf<ExportPlan> planExport(const ExportView& view, const ExportOptions& options) {
  if (!view.scene || view.layoutIndex < 0 ||
      static_cast<std::size_t>(view.layoutIndex) >= view.scene->layouts.size()) {
    return exportFailure(ExportErrorCode::empty);
  }
  const scene::SceneLayout& layout =
      view.scene->layouts[static_cast<std::size_t>(view.layoutIndex)];
  const std::optional<scene::Bounds> full = layoutLocalBounds(layout);
  // Any range other than "view" or "window" means the whole layout. The visible range is taken
  // without a shift, while the window is given in drawing coordinates and has the origin
  // subtracted.
  std::optional<scene::Bounds> range = full;
  if (options.range == "view") range = view.visible;
  if (options.range == "window") {
    // Cleared first, so that a missing or unusable window ends as "empty" instead of exporting the
    // whole layout unasked.
    range.reset();
    if (const auto& w = options.window) {
      // The corners may come in any order, as when a window is dragged from right to left.
      const scene::Bounds local{
          std::min(w->minX, w->maxX) - layout.originX, std::min(w->minY, w->maxY) - layout.originY,
          std::max(w->minX, w->maxX) - layout.originX, std::max(w->minY, w->maxY) - layout.originY};
      // A window of no area or of numbers that are not finite has nothing to show.
      const bool usable = std::isfinite(local.minX) && std::isfinite(local.minY) &&
                          std::isfinite(local.maxX) && std::isfinite(local.maxY) &&
                          local.maxX > local.minX && local.maxY > local.minY;
      if (usable) range = local;
    }
  }
  if (!full || !range || (layout.batches.empty() && layout.viewports.empty())) {
    return exportFailure(ExportErrorCode::empty);
  }
  ExportPlan plan;
  plan.scene = view.scene;
  plan.layoutIndex = view.layoutIndex;
  plan.layout = &layout;
  plan.isPaper = !layout.isModel;
  plan.range = *range;
  // Model space has no sheet of its own, so asking for the layout's paper there gives A3.
  plan.paper = layout.isModel && options.paper == "layout" ? "A3" : options.paper;
  return plan;
}

// "Hall.DWG" with layout "1:50" and format "pdf" gives "Hall - 1_50.pdf". The layout name is
// joined before cleaning, so its forbidden characters are replaced as well.
std::string exportFileName(std::string_view sourceName, std::optional<std::string_view> layoutName,
                           std::string_view format) {
  std::string_view base = sourceName;
  if (endsWithIgnoreCase(base, ".dwg") || endsWithIgnoreCase(base, ".dxf")) {
    base.remove_suffix(4);
  }
  std::string name = base.empty() ? std::string("vykres") : std::string(base);
  if (layoutName) {
    name += " - ";
    name += *layoutName;
  }
  std::string cleaned;
  cleaned.reserve(name.size());
  // A run of forbidden characters becomes one underscore: "a<>b" gives "a_b". Underscores already
  // in the name are kept and end a run.
  bool inRun = false;
  for (const char c : name) {
    const bool bad = forbidden(static_cast<unsigned char>(c));
    if (!bad) {
      cleaned += c;
    } else if (!inRun) {
      cleaned += '_';
    }
    inRun = bad;
  }
  std::string_view trimmed = trimSpaces(cleaned);
  // A name of white space alone would give a hidden file called only by its extension.
  if (trimmed.empty()) trimmed = "vykres";
  const std::optional<std::string_view> extension = formatExtension(format);
  std::string result(trimmed);
  result += '.';
  // An unknown format serves as its own extension.
  result += extension ? *extension : format;
  return result;
}

scene::Bounds expandBounds(const scene::Bounds& b, double fraction) {
  const double grow = std::max(b.maxX - b.minX, b.maxY - b.minY) * fraction;
  return {b.minX - grow, b.minY - grow, b.maxX + grow, b.maxY + grow};
}

// Scales the range to fill the sheet inside its margins and centres it. A range of 1000 x 500 on
// A3 turns landscape, 420 x 297; k is the smaller of 400 / 1000 and 277 / 500, so 0.4, and the
// offsets are 10 and 48.5 mm.
PagePlacement placeOnPage(const scene::Bounds& range, std::string_view paper,
                          std::string_view orientation, double mmPerUnit) {
  const double w = side(range.minX, range.maxX);
  const double h = side(range.minY, range.maxY);
  // Here the page is the range itself at its own unit, without margins or centring.
  if (paper == "layout") {
    const double k = std::isfinite(mmPerUnit) && mmPerUnit > 0 ? mmPerUnit : 1;
    return {w * k, h * k, k, 0, 0};
  }
  // An unknown paper is A3 (the table's second row).
  const PaperSize size = paperSize(paper).value_or(kPapers[1].size);
  // Anything but the two named orientations follows the shape of the range; a square one stays
  // portrait.
  const bool landscape = orientation == "landscape" || (orientation != "portrait" && w > h);
  PagePlacement p;
  p.width = landscape ? size.longSide : size.shortSide;
  p.height = landscape ? size.shortSide : size.longSide;
  p.k = std::min((p.width - 2 * kMarginMm) / w, (p.height - 2 * kMarginMm) / h);
  p.offX = (p.width - w * p.k) / 2;
  p.offY = (p.height - h * p.k) / 2;
  return p;
}

scene::Bounds imageRange(const ExportPlan& plan, const ExportOptions& options) {
  // Only the full extents of model space get the margin; a chosen view or window and a paper sheet
  // keep their exact edges.
  if (!plan.isPaper && options.range == "extents")
    return expandBounds(plan.range, kModelImageMargin);
  return plan.range;
}

// The longer side gets the requested pixels, once clamped, and the other follows in proportion: a
// 300 x 200 range at 1500 gives scale 5 and 1500 x 1000 pixels. Without a paper length, pxPerMm is
// 1500 / 420, about 3.57.
ImageSize imagePixelSize(const scene::Bounds& range, std::int64_t longSide,
                         std::optional<double> paperMm) {
  const double w = side(range.minX, range.maxX);
  const double h = side(range.minY, range.maxY);
  const double a = static_cast<double>(std::clamp(longSide, kMinLongSide, kMaxLongSide));
  ImageSize size;
  size.scale = a / std::max(w, h);
  // A very narrow range would round to 0 pixels, so each side is at least 1.
  size.width = std::max<std::int64_t>(1, static_cast<std::int64_t>(roundHalfUp(w * size.scale)));
  size.height = std::max<std::int64_t>(1, static_cast<std::int64_t>(roundHalfUp(h * size.scale)));
  size.pxPerMm = paperMm && *paperMm > 0 ? a / *paperMm : a / kModelImagePaperMm;
  return size;
}

RasterPlan rasterPlan(const ExportPlan& plan, const ExportOptions& options) {
  RasterPlan r;
  r.range = imageRange(plan, options);
  // GIF has its own cap on the long side, applied before the general clamp in imagePixelSize.
  const std::int64_t longSide =
      options.format == "gif" ? std::min(options.longSide, kMaxGifLongSide) : options.longSide;
  // On paper lineweights keep their size on the sheet, whose unit may be an inch.
  const double mmPerUnit = planMmPerUnit(plan);
  // Length of the longer side in millimetres: a 34 x 22 inch sheet gives 34 * 25.4 = 863.6. For
  // model space it stays empty, which selects the A3 length.
  const std::optional<double> paperMm =
      plan.isPaper ? std::optional<double>(std::max(side(r.range.minX, r.range.maxX),
                                                    side(r.range.minY, r.range.maxY)) *
                                           mmPerUnit)
                   : std::nullopt;
  r.size = imagePixelSize(r.range, longSide, paperMm);
  r.theme = imageTheme(options.darkBackground);
  r.mono = options.mono;
  r.lineweights = options.lineweights;
  return r;
}

// The result is finite and above zero, so callers can multiply by it unchecked. Model space gives
// 1 here; its real unit comes from planUnitMm.
double planMmPerUnit(const ExportPlan& plan) {
  if (!plan.isPaper || !plan.layout) return 1;
  const double k = plan.layout->mmPerUnit;
  return std::isfinite(k) && k > 0 ? k : 1;
}

// Returns paper length over drawing length: "1:50" gives 0.02 and "2:1" gives 2. Text without a
// colon gives nothing, which planPage takes as a request to fit the page.
std::optional<double> parseScale(std::string_view scale) {
  const std::size_t colon = scale.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view t) -> std::optional<double> {
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The number must use up its whole part, so spaces and a second colon are refused. from_chars
    // also reads "inf" and "nan", which the last two tests reject.
    if (ec != std::errc() || end != t.data() + t.size() || !(v > 0) || !std::isfinite(v)) {
      return std::nullopt;
    }
    return v;
  };
  const auto paper = number(scale.substr(0, colon));
  const auto drawing = number(scale.substr(colon + 1));
  if (!paper || !drawing) return std::nullopt;
  // Two valid numbers can still overflow or underflow when divided, so the ratio is checked again.
  const double ratio = *paper / *drawing;
  if (!std::isfinite(ratio) || !(ratio > 0)) return std::nullopt;
  return ratio;
}

// Millimetres per drawing unit. Codes outside 1 to 16, 0 included, give nothing rather than 1, so
// that planUnitMm can tell a known unit from a guess.
std::optional<double> insUnitsMm(std::int32_t insUnits) {
  switch (insUnits) {
    case 1: return 25.4;     // inches
    case 2: return 304.8;    // feet
    case 3: return 1609344;  // miles
    case 4: return 1;        // millimetres
    case 5: return 10;       // centimetres
    case 6: return 1000;     // metres
    case 7: return 1e6;      // kilometres
    case 8: return 25.4e-6;  // microinches
    case 9: return 0.0254;   // mils
    case 10: return 914.4;   // yards
    case 11: return 1e-7;    // angstroms
    case 12: return 1e-6;    // nanometres
    case 13: return 1e-3;    // microns
    case 14: return 100;     // decimetres
    case 15: return 1e4;     // decametres
    case 16: return 1e5;     // hectometres
    default: return std::nullopt;
  }
}

// For model space without a known unit, one unit counts as a millimetre and `guessed` is set; the
// pointer may be null.
double planUnitMm(const ExportPlan& plan, bool* guessed) {
  if (guessed) *guessed = false;
  if (plan.isPaper) return planMmPerUnit(plan);
  const std::optional<double> mm = plan.scene ? insUnitsMm(plan.scene->insUnits) : std::nullopt;
  if (guessed) *guessed = !mm;
  return mm.value_or(1);
}

// With a scale, k is millimetres on paper per drawing unit: metres at 1:100 give 1000 * 0.01 = 10,
// so a 30 x 20 range takes 300 x 200 mm. A range too large for the sheet is cropped, never shrunk,
// because the scale must hold.
PlannedPage planPage(const ExportPlan& plan, const ExportOptions& options) {
  const std::optional<double> ratio = parseScale(options.scale);
  // Zero stands for no usable scale and leads to the fitted placement below, as does a product
  // that overflows.
  const double k = ratio ? planUnitMm(plan) * *ratio : 0;
  if (!(k > 0) || !std::isfinite(k)) {
    return {placeOnPage(plan.range, plan.paper, options.orientation, planMmPerUnit(plan)),
            plan.range, true};
  }
  PlannedPage out;
  out.range = plan.range;
  const double w = side(plan.range.minX, plan.range.maxX);
  const double h = side(plan.range.minY, plan.range.maxY);
  PagePlacement& p = out.page;
  p.k = k;
  // The page takes the size of the scaled range, so it returns before any margin or cropping
  // applies.
  if (plan.paper == "layout") {
    p.width = w * k;
    p.height = h * k;
    return out;
  }
  // An unknown paper is A3 (the table's second row).
  const PaperSize size = paperSize(plan.paper).value_or(kPapers[1].size);
  const bool landscape =
      options.orientation == "landscape" || (options.orientation != "portrait" && w > h);
  p.width = landscape ? size.longSide : size.shortSide;
  p.height = landscape ? size.shortSide : size.longSide;
  // Along each axis the range is centred on the page; what passes the margins is cut off
  // evenly on both sides, so the middle of the range stays in the middle of the sheet.
  const auto axis = [&](double length, double& lo, double& hi, double& offset) {
    const double room = length - 2 * kMarginMm;
    const double span = side(lo, hi);
    // The slack keeps a range that fits exactly from counting as cut because of rounding.
    if (span * k <= room + kTiny) {
      offset = (length - span * k) / 2;
      return true;
    }
    // Halving before adding keeps the sum of two huge coordinates from overflowing.
    const double centre = lo / 2 + hi / 2;
    lo = centre - room / k / 2;
    hi = centre + room / k / 2;
    offset = kMarginMm;
    return false;
  };
  // Both axes are worked out before the results are joined; a single && would skip the vertical
  // one whenever the horizontal did not fit.
  const bool fitsX = axis(p.width, out.range.minX, out.range.maxX, p.offX);
  const bool fitsY = axis(p.height, out.range.minY, out.range.maxY, p.offY);
  out.fits = fitsX && fitsY;
  return out;
}

// The page offset offY is the gap below the drawing, while topMm is measured from the upper edge,
// hence the subtraction from the page height.
PrintImagePlacement printImagePlacement(const scene::Bounds& range, const PagePlacement& page) {
  PrintImagePlacement p;
  p.widthMm = side(range.minX, range.maxX) * page.k;
  p.heightMm = side(range.minY, range.maxY) * page.k;
  p.leftMm = page.offX;
  p.topMm = page.height - page.offY - p.heightMm;
  // 200 pixels per inch, lowered when the longer side would otherwise pass kMaxLongSide. At the
  // full rate, 254 mm becomes 2000 pixels.
  p.pxPerMm =
      std::min(200 / 25.4, static_cast<double>(kMaxLongSide) / std::max(p.widthMm, p.heightMm));
  p.width =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(roundHalfUp(p.widthMm * p.pxPerMm)));
  p.height =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(roundHalfUp(p.heightMm * p.pxPerMm)));
  return p;
}

}  // namespace tavrin::exporting
