#include "scene/text_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "loader/cancellation.h"
#include "loader/text_decoding.h"
#include "scene/detail/utf8.h"
#include "scene/stroke_font.h"

namespace tavrin::scene {

namespace {

using detail::nextCodePoint;

constexpr double kDegToRad = std::numbers::pi / 180.0;
// Font units per line of paragraph text at line spacing 1.
constexpr double kLinePitch = 15;
constexpr double kCapHeight = 9;
// Wrapping forgives rounding in the reference width, so a paragraph measured to exactly
// the width its author set does not break.
constexpr double kWrapSlack = 1.001;

bool isSpaceLike(char32_t cp) noexcept {
  return cp == U' ' || cp == 0xA0 || cp == U'\t';
}

// A line may break at white space, but never at a no-break space: "\~" exists to keep
// "100 mm" together.
bool isBreakSpace(char32_t cp) noexcept {
  return isWhiteSpace(cp) && cp != 0xA0 && cp != 0x2007 && cp != 0x202F;
}

// Byte length of `s` without its trailing characters for which `pred` holds.
template <typename Pred>
std::size_t trimmedEnd(std::string_view s, Pred pred) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = nextCodePoint(s, i);
    if (!pred(cp)) end = i;
  }
  return end;
}

template <typename Pred>
std::size_t trimmedStart(std::string_view s, Pred pred) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    if (!pred(nextCodePoint(s, i))) return at;
  }
  return s.size();
}

std::string trimWhite(std::string_view s) {
  const std::size_t start = trimmedStart(s, isWhiteSpace);
  const std::size_t end = trimmedEnd(s, isWhiteSpace);
  return start < end ? std::string(s.substr(start, end - start)) : std::string();
}

bool onlyWhite(std::string_view s) {
  return trimmedStart(s, isWhiteSpace) == s.size();
}

// The stacked fraction "\Supper^lower;", "\Supper/lower;" or "\Supper#lower;" as plain
// text; the first of the three separators decides.
std::string stacked(std::string_view part) {
  const std::size_t sep = part.find_first_of("^/#");
  if (sep == std::string_view::npos) return std::string(part);
  const std::string_view upper = part.substr(0, sep);
  const std::string_view lower = part.substr(sep + 1);
  if (part[sep] != '^') return std::string(upper) + "/" + std::string(lower);
  std::string out(upper);
  if (!lower.empty()) {
    out += ' ';
    out += lower;
  }
  return trimWhite(out);
}

std::optional<char16_t> hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = s[k];
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + d;
  }
  return static_cast<char16_t>(value);
}

bool isArgumentCode(char c) noexcept {
  switch (c) {
    case 'f':
    case 'F':
    case 'H':
    case 'h':
    case 'C':
    case 'c':
    case 'T':
    case 't':
    case 'Q':
    case 'q':
    case 'W':
    case 'w':
    case 'A':
    case 'a':
    case 'p': return true;
    default: return false;
  }
}

}  // namespace

double TextMetrics::advance(char32_t cp) const {
  if (m_font) return m_font->advance(cp);
  return kCapHeight * detail::utf16Units(cp);
}

double TextMetrics::trailing(char32_t last) const noexcept {
  return m_font && !isSpaceLike(last) ? m_font->letterSpacing() : 0;
}

double TextMetrics::measure(std::string_view text) const {
  if (m_font) return m_font->measure(text);
  double width = 0;
  for (std::size_t i = 0; i < text.size();) width += advance(nextCodePoint(text, i));
  return width;
}

bool isWhiteSpace(char32_t cp) noexcept {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

std::string stripMtext(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '{' || c == '}') {
      ++i;
      continue;
    }
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) break;
    const char code = s[i + 1];
    i += 2;
    switch (code) {
      case 'P':
      case 'X':
      case 'N': out += '\n'; break;
      case '~': out += "\u00A0"; break;
      case 'L':
      case 'l':
      case 'O':
      case 'o':
      case 'K':
      case 'k': break;
      case 'S': {
        const std::size_t end = s.find(';', i);
        // Without its ";" only the code itself goes; the rest reads as ordinary text.
        if (end == std::string_view::npos) break;
        out += stacked(s.substr(i, end - i));
        i = end + 1;
        break;
      }
      case 'U': {
        const auto unit = (i < s.size() && s[i] == '+') ? hex4(s, i + 1) : std::nullopt;
        if (!unit) break;
        i += 5;
        char32_t cp = *unit;
        // Code points beyond the BMP come as two escapes, one per UTF-16 surrogate.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 2 < s.size() && s[i] == '\\' && s[i + 1] == 'U' &&
            s[i + 2] == '+') {
          if (const auto low = hex4(s, i + 3); low && *low >= 0xDC00 && *low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00u);
            i += 7;
          }
        }
        loader::appendUtf8(out, cp);
        break;
      }
      default:
        if (isArgumentCode(code)) {
          const std::size_t end = s.find(';', i);
          i = end == std::string_view::npos ? s.size() : end + 1;
        } else {
          // "\\", "\{", "\}" and unknown codes alike keep the character after the
          // backslash; a multi-byte character is copied whole by the plain path.
          --i;
          if (code == '\\' || code == '{' || code == '}') {
            out += code;
            ++i;
          }
        }
        break;
    }
  }
  return loader::decodePercentCodes(out);
}

std::string formatMeasurement(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return {};
  const double v = *value;
  // Rounded on the decimal the number prints as, not on its binary value: -2.345 is
  // stored a hair below -2.345, and times 100 plus 0.5 it would floor to -2.35.
  if (std::abs(v) >= 1e21) {
    char big[64];
    const auto r = std::to_chars(big, big + sizeof big, v);
    std::string out(big, r.ptr);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
  }
  // Fixed notation of a double below 1e21 takes at most 22 digits before the point and
  // some 330 after it.
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  std::string_view text(buffer, static_cast<std::size_t>(r.ptr - buffer));
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Digits of |v| × 100, truncated, and what was cut off compared with one half.
  std::string digits(whole);
  digits += fraction.substr(0, std::min<std::size_t>(2, fraction.size()));
  digits.append(2 - std::min<std::size_t>(2, fraction.size()), '0');
  const std::string_view rest = fraction.size() > 2 ? fraction.substr(2) : std::string_view();
  int vsHalf = -1;
  if (!rest.empty() && rest[0] >= '5') {
    vsHalf = rest[0] > '5' || rest.find_first_not_of('0', 1) != std::string_view::npos ? 1 : 0;
  }
  // Halves go up: away from zero for positive values, towards it for negative ones.
  if (vsHalf > 0 || (vsHalf == 0 && !negative)) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  std::string intPart = digits.substr(0, digits.size() - 2);
  std::string decimals = digits.substr(digits.size() - 2);
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  const std::size_t firstNonZero = intPart.find_first_not_of('0');
  intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
  std::string out;
  if (negative && (intPart != "0" || !decimals.empty())) out += '-';
  out += intPart;
  if (!decimals.empty()) out += ',' + decimals;
  return out;
}

LinePlacement placeLine(const loader::TextData& t, const loader::TextStyle* style, double w) {
  double height = 2.5;
  if (t.height > 0) {
    height = t.height;
  } else if (style && style->fixedHeight != 0) {
    height = style->fixedHeight;
  }
  double widthFactor = 1;
  if (t.widthFactor != 0) {
    widthFactor = t.widthFactor;
  } else if (style && style->widthFactor != 0) {
    widthFactor = style->widthFactor;
  }
  const double k = height / kCapHeight;

  LinePlacement p;
  p.anchor = t.position;
  p.rotation = t.rotation * kDegToRad;
  p.sx = k * widthFactor;
  p.sy = k;
  if ((t.hAlign == 3 || t.hAlign == 5) && t.alignPoint) {
    const double ex = t.alignPoint->x - t.position.x;
    const double ey = t.alignPoint->y - t.position.y;
    const double length = std::hypot(ex, ey);
    if (length > 0 && w > 0) {
      p.rotation = std::atan2(ey, ex);
      p.sx = length / w;
      // Aligned text fills the baseline and its height follows; fitted text keeps it.
      p.sy = t.hAlign == 3 ? p.sx : k;
      // Backwards it still fills the baseline between its two points, mirrored onto it.
      if (t.generation & 2) p.dx = -w;
    }
    return p;
  }
  if ((t.hAlign != 0 || t.vAlign != 0) && t.alignPoint) {
    p.anchor = *t.alignPoint;
    if (t.hAlign == 1 || t.hAlign == 4) {
      p.dx = -w / 2;
    } else if (t.hAlign == 2) {
      p.dx = -w;
    }
    if (t.hAlign == 4 || t.vAlign == 2) {
      p.dy = -4.5;
    } else if (t.vAlign == 1) {
      p.dy = 3;
    } else if (t.vAlign == 3) {
      p.dy = -9;
    }
  }
  return p;
}

Affine lineTransform(const Affine& parent, const std::optional<loader::Point3>& extrusion,
                     const loader::TextData& t, const loader::TextStyle* style,
                     const LinePlacement& p) {
  double oblique = 0;
  if (t.oblique != 0) {
    oblique = t.oblique;
  } else if (style && style->oblique != 0) {
    oblique = style->oblique;
  }
  const double mx = (t.generation & 2) ? -1 : 1;
  const double my = (t.generation & 4) ? -1 : 1;
  // The slant comes after the scaling so that its angle holds in drawing units, whatever
  // the width factor.
  Affine m = compose(translation(p.anchor.x, p.anchor.y), rotation(p.rotation));
  m = compose(m, scaling(mx, my));
  m = compose(m, shearing(oblique * kDegToRad));
  m = compose(m, scaling(p.sx, p.sy));
  m = compose(m, translation(p.dx, p.dy));
  return compose(withOcs(parent, extrusion, p.anchor.z), m);
}

std::vector<std::string> wrapParagraph(std::string_view paragraph, double wrapWidth,
                                       const TextMetrics& metrics) {
  std::vector<std::string> lines;
  if (!(wrapWidth < std::numeric_limits<double>::infinity()) ||
      metrics.measure(paragraph) <= wrapWidth * kWrapSlack) {
    lines.emplace_back(paragraph);
    return lines;
  }
  // Widths are kept as running sums of advances, so a paragraph costs one pass however
  // long it is: `all` covers `current`, `kept` covers it without its trailing spaces.
  std::string current;
  std::size_t keptBytes = 0;
  double all = 0;
  double kept = 0;
  char32_t keptLast = 0;
  bool hasWord = false;
  // Only consulted once `current` holds a word, so the measured text is never empty.
  const auto measured = [&](double advances, char32_t last) {
    return std::max(0.0, advances - metrics.trailing(last));
  };
  const auto emit = [&] { lines.emplace_back(current, 0, keptBytes); };

  std::size_t i = 0;
  while (i < paragraph.size() && !loader::cancelRequested()) {
    const std::size_t start = i;
    std::size_t probe = i;
    const bool white = isBreakSpace(nextCodePoint(paragraph, probe));
    double advances = 0;
    char32_t last = 0;
    while (i < paragraph.size()) {
      std::size_t next = i;
      const char32_t cp = nextCodePoint(paragraph, next);
      if (isBreakSpace(cp) != white) break;
      advances += metrics.advance(cp);
      last = cp;
      i = next;
    }
    const std::string_view token = paragraph.substr(start, i - start);
    const double candidate = white ? measured(kept, keptLast) : measured(all + advances, last);
    if (hasWord && candidate > wrapWidth) {
      emit();
      current.clear();
      all = kept = 0;
      keptBytes = 0;
      keptLast = 0;
      hasWord = false;
      if (white) continue;
    }
    current += token;
    all += advances;
    if (!white) {
      kept = all;
      keptBytes = current.size();
      keptLast = last;
      hasWord = true;
    }
  }
  emit();
  return lines;
}

std::optional<ParagraphLayout> layoutParagraph(std::string_view plain, double wrapWidth,
                                               double lineSpacing, int attachment,
                                               const TextMetrics& metrics,
                                               const ColumnFlow* columns) {
  if (onlyWhite(plain)) return std::nullopt;
  ParagraphLayout out;
  std::vector<std::string> lines;
  for (std::size_t pos = 0;;) {
    if (loader::cancelRequested()) return std::nullopt;
    const std::size_t end = plain.find('\n', pos);
    const std::string_view paragraph =
        plain.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    for (std::string& l : wrapParagraph(paragraph, wrapWidth, metrics)) {
      lines.push_back(std::move(l));
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }

  const double pitch = kLinePitch * (lineSpacing == 0 ? 1 : lineSpacing);
  // Column and row of every line. A column always takes at least one line, so a column
  // lower than a line cannot make the text run away sideways.
  std::vector<std::pair<std::size_t, std::size_t>> places(lines.size());
  std::size_t rows = 0;
  {
    std::size_t column = 0;
    std::size_t row = 0;
    for (auto& place : places) {
      if (columns && row > 0 && (columns->count == 0 || column + 1 < columns->count)) {
        const double h = columns->heights.empty()
                             ? 0
                             : columns->heights[std::min(column, columns->heights.size() - 1)];
        if (h > 0 && kCapHeight + static_cast<double>(row) * pitch > h * (1 + 1e-9)) {
          ++column;
          row = 0;
        }
      }
      place = {column, row++};
      rows = std::max(rows, row);
    }
  }
  const double advance = columns ? columns->advance : 0;
  const double height = kCapHeight + static_cast<double>(rows - 1) * pitch;
  const int a = attachment >= 1 && attachment <= 9 ? attachment : 1;
  const int column = (a - 1) % 3;
  const int row = (a - 1) / 3;
  const double shift = row == 0 ? 0 : row == 1 ? height / 2 : height;
  double minX = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ParagraphLine line;
    line.width = metrics.measure(lines[i]);
    line.x = static_cast<double>(places[i].first) * advance + (column == 0   ? 0
                                                               : column == 1 ? -line.width / 2
                                                                             : -line.width);
    line.y = -kCapHeight - static_cast<double>(places[i].second) * pitch + shift;
    minX = std::min(minX, line.x);
    maxX = std::max(maxX, line.x + line.width);
    if (i > 0) joined += ' ';
    joined += lines[i];
    line.text = std::move(lines[i]);
    out.lines.push_back(std::move(line));
  }
  out.box = Bounds{minX, shift - height - 2, maxX, shift + 1};

  // Search sees one line of words, however the paragraph was broken.
  bool pendingSpace = false;
  for (std::size_t i = 0; i < joined.size();) {
    const std::size_t at = i;
    if (isWhiteSpace(nextCodePoint(joined, i))) {
      pendingSpace = !out.indexText.empty();
      continue;
    }
    if (pendingSpace) out.indexText += ' ';
    pendingSpace = false;
    out.indexText.append(joined, at, i - at);
  }
  return out;
}

}  // namespace tavrin::scene
