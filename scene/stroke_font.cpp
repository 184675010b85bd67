/*
 * Turns the text of a stroke font into polylines that a caller can draw and measure. Parsing only
 * splits the text into one block per code point and reads the spacing settings; a block is turned
 * into strokes the first time its character is asked for, and the result, found or not, is kept in
 * a cache behind a mutex. A character the font lacks is tried as a similar one, then in an
 * optional fallback font whose strokes are rescaled to match. Advances and measured widths come
 * from the same cached glyphs, so measuring a text also builds the glyphs it uses.
 */
#include "scene/stroke_font.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "scene/detail/utf8.h"

namespace tavrin::scene {

namespace {

// The glyph asked for is depth 0, so a chain of four references still resolves and the fifth is
// dropped. This is also what ends a glyph that refers to itself.
constexpr int kMaxReferenceDepth = 4;
// Lines one glyph may read, those of the glyphs it references included. Real glyphs read a
// few dozen; a hostile font whose glyph references itself thirty times, four levels deep,
// would otherwise read millions.
constexpr std::size_t kMaxGlyphWork = 4096;
constexpr char32_t kQuestionMark = U'?';
// The advance of a character when even "?" is missing from the font.
constexpr double kFallbackWidth = 6;

bool isBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decimal number at the start of `s` (after blanks) and how many characters it took;
// none when there is no number or it is out of range. Font files write ".5" and "3.", so
// both sides of the point are optional, but not both at once.
std::optional<double> leadingNumber(std::string_view s, std::size_t* used = nullptr) noexcept {
  std::size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  const std::size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::size_t digits = i - intStart;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const std::size_t fracStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    digits += i - fracStart;
  }
  if (digits == 0) return std::nullopt;
  // An exponent counts only when a digit follows it: "2e3" is 2000, while "2e" is 2 with one
  // character used.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t expStart = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j > expStart) i = j;
  }
  // from_chars takes no leading "+".
  std::string_view number = s.substr(start, i - start);
  if (number.front() == '+') number.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  if (used) *used = i;
  return value;
}

// "[" optional "#" one to six hex digits "]" at the start of a line.
std::optional<char32_t> glyphHeader(std::string_view line) noexcept {
  if (line.empty() || line.front() != '[') return std::nullopt;
  std::size_t i = 1;
  if (i < line.size() && line[i] == '#') ++i;
  char32_t cp = 0;
  std::size_t digits = 0;
  // A seventh digit is read only so that the count check below can reject the header; seven hex
  // digits are 28 bits, so cp cannot overflow.
  while (i < line.size() && hexValue(line[i]) >= 0 && digits < 7) {
    cp = cp * 16 + static_cast<char32_t>(hexValue(line[i]));
    ++digits;
    ++i;
  }
  if (digits == 0 || digits > 6 || i >= line.size() || line[i] != ']') return std::nullopt;
  return cp;
}

// "# Word: value" comments carry the spacing settings; other words are ignored.
void readSetting(std::string_view line, double& letter, double& word, double& lineFactor) {
  std::size_t i = 1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const std::size_t nameStart = i;
  while (i < line.size() && line[i] != ':' && !isBlank(line[i])) ++i;
  if (i >= line.size() || line[i] != ':' || i == nameStart) return;
  const std::string_view name = line.substr(nameStart, i - nameStart);
  const std::string_view value = trim(line.substr(i + 1));
  std::size_t used = 0;
  const auto number = leadingNumber(value, &used);
  // The number must fill the whole value. "1.5 mm" is ignored and the setting keeps what it had.
  if (!number || used != value.size()) return;
  if (name == "LetterSpacing") {
    letter = *number;
  } else if (name == "WordSpacing") {
    word = *number;
  } else if (name == "LineSpacingFactor") {
    lineFactor = *number;
  }
}

// An arc from (x1, y1) to (x2, y2) in fixed steps of at most 22.5 degrees: glyphs are
// tiny, so the scene's chord tolerance would only add points nobody can see.
void appendGlyphArc(std::vector<double>& out, double x1, double y1, double x2, double y2,
                    double bulge) {
  // The bulge is the tangent of a quarter of the swept angle, positive for counterclockwise. From
  // (0,0) to (2,0) with bulge 1, u is π, rho is 1 and the centre is (1,0); eight steps then run
  // through (1,-1). The start point is not emitted, because the caller has already stored it.
  const double u = 4 * std::atan(bulge);
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double chord = std::hypot(dx, dy);
  // rho keeps the sign of the bulge, and cos(u / 2) turns negative past a half circle. Together
  // they put the centre on the correct side of the chord, so the absolute value may be taken only
  // later, for the radius.
  const double rho = chord / (2 * std::sin(u / 2));
  // Coinciding ends or a vanishing angle give no usable centre; the arc then becomes a straight
  // segment to its end point.
  if (!(chord >= 1e-12) || !std::isfinite(rho) || !std::isfinite(u)) {
    out.push_back(x2);
    out.push_back(y2);
    return;
  }
  const double cx = (x1 + x2) / 2 + rho * std::cos(u / 2) * -dy / chord;
  const double cy = (y1 + y2) / 2 + rho * std::cos(u / 2) * dx / chord;
  const double start = std::atan2(y1 - cy, x1 - cx);
  // |u| < 2π, so at most 16 segments.
  const int n = std::max(2, static_cast<int>(std::ceil(std::abs(u) / (std::numbers::pi / 8))));
  const double r = std::abs(rho);
  for (int t = 1; t <= n; ++t) {
    const double a = start + u * t / n;
    out.push_back(cx + r * std::cos(a));
    out.push_back(cy + r * std::sin(a));
  }
}

bool isSpaceLike(char32_t cp) noexcept {
  return cp == U' ' || cp == 0xA0 || cp == U'\t';
}

// Marks a code point of the direct table that was looked up and has no glyph.
const Glyph kMissing{};

}  // namespace

// Maps typographic dashes, quotes and a few symbols to a plainer character the font is likelier to
// have. The mapping is a single step and its result is not mapped again; an ellipsis becomes one
// full stop, not three.
std::optional<char32_t> glyphSubstitute(char32_t cp) noexcept {
  switch (cp) {
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212: return U'-';
    case 0x2018:
    case 0x2019: return U'\'';
    case 0x201A: return U',';
    case 0x201C:
    case 0x201D:
    case 0x201E: return U'"';
    case 0x2022: return 0x00B7;
    case 0x2026: return U'.';
    case 0x00D8:
    case 0x2300: return 0x2205;
    default: return std::nullopt;
  }
}

std::optional<StrokeFont> StrokeFont::parse(std::string_view text) {
  // Blocks hold 32-bit offsets into the text, so a longer text could not be addressed.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  StrokeFont font;
  font.m_text.assign(text);
  // The view must be of the font's own copy, since the offsets are later applied to m_text.
  // Storing offsets rather than views keeps the blocks valid when the font is moved.
  const std::string_view all = font.m_text;
  std::optional<char32_t> current;
  std::uint32_t blockStart = 0;
  std::size_t pos = 0;
  // A block ends where the next header starts, or at the end of the text. Lines before the first
  // header belong to no glyph, and a code point that appears twice keeps its last block.
  const auto close = [&](std::size_t end) {
    if (current) font.m_raw[*current] = Block{blockStart, static_cast<std::uint32_t>(end)};
  };
  while (pos < all.size()) {
    std::size_t next = all.find('\n', pos);
    if (next == std::string_view::npos) next = all.size();
    const std::string_view line = all.substr(pos, next - pos);
    if (!line.empty() && line.front() == '#') {
      readSetting(line, font.m_letterSpacing, font.m_wordSpacing, font.m_lineSpacingFactor);
    } else if (const auto cp = glyphHeader(line)) {
      close(pos);
      current = cp;
      // A header on the last line without a line feed would start its block one past the end; the
      // clamp makes that block empty instead.
      blockStart = static_cast<std::uint32_t>(std::min(next + 1, all.size()));
    }
    pos = next + 1;
  }
  close(all.size());
  if (font.m_raw.empty()) return std::nullopt;
  return font;
}

namespace {

// The lowest and highest y of a glyph's points, none without points.
std::optional<std::pair<double, double>> verticalExtent(const Glyph& g) {
  std::optional<std::pair<double, double>> r;
  for (const std::vector<double>& s : g.strokes) {
    for (std::size_t i = 1; i < s.size(); i += 2) {
      if (!r) r = std::pair(s[i], s[i]);
      r->first = std::min(r->first, s[i]);
      r->second = std::max(r->second, s[i]);
    }
  }
  return r;
}

}  // namespace

// Fits the fallback to this font by comparing the "H" of both. If this one's spans y 1 to 10 and
// the other's 2 to 20, the scale is 0.5 and the base 2 - 1 / 0.5 = 0, so 2 maps to 1 and 20 to 10.
// Without a usable "H" in both, the strokes keep their size. Cached lookups are not redone, so the
// fallback has to be set before characters are looked up.
void StrokeFont::setFallback(StrokeFont fallback) {
  m_fallbackBase = 0;
  m_fallbackScale = 1;
  std::size_t work = kMaxGlyphWork;
  const auto own = build(U'H', 0, work);
  work = kMaxGlyphWork;
  const auto theirs = fallback.build(U'H', 0, work);
  if (own && theirs) {
    const auto a = verticalExtent(*own);
    const auto b = verticalExtent(*theirs);
    if (a && b && a->second > a->first && b->second > b->first) {
      m_fallbackScale = (a->second - a->first) / (b->second - b->first);
      m_fallbackBase = b->first - a->first / m_fallbackScale;
    }
  }
  m_fallback = std::make_unique<StrokeFont>(std::move(fallback));
}

// Answers from the block tables without building anything. It agrees with glyph(), because build()
// at depth 0 fails only when the block is absent. The fallback is asked for the character itself,
// not for its substitute.
bool StrokeFont::has(char32_t cp) const {
  if (m_raw.contains(cp)) return true;
  const auto sub = glyphSubstitute(cp);
  if (sub && m_raw.contains(*sub)) return true;
  return m_fallback && m_fallback->m_raw.contains(cp);
}

const Glyph* StrokeFont::glyph(char32_t cp) const {
  if (cp < kDirectLimit) {
    // In the direct table null means not looked up yet, while kMissing means looked up and absent.
    // The acquire pairs with the release store below, so a reader without the lock sees a
    // completely built glyph.
    if (const Glyph* g = m_cache->direct[cp].load(std::memory_order_acquire)) {
      return g == &kMissing ? nullptr : g;
    }
  }
  const std::lock_guard lock(m_cache->mutex);
  // Another thread may have built the glyph while this one waited for the lock, so the map
  // decides, not the direct table. Callers receive pointers into this map, so its entries must
  // stay in place while the font is in use.
  auto it = m_cache->glyphs.find(cp);
  if (it == m_cache->glyphs.end()) {
    std::size_t work = kMaxGlyphWork;
    std::optional<Glyph> built = build(cp, 0, work);
    if (!built) {
      work = kMaxGlyphWork;
      if (const auto sub = glyphSubstitute(cp)) built = build(*sub, 0, work);
    }
    if (!built && m_fallback) {
      work = kMaxGlyphWork;
      built = m_fallback->build(cp, 0, work);
      if (built) {
        // A fallback glyph is moved so that its leftmost point lies at x = 0, and its width is
        // recomputed: x from 2 to 12 at scale 0.5 becomes 0 to 5, with width 5.
        double left = std::numeric_limits<double>::infinity();
        for (const std::vector<double>& s : built->strokes) {
          for (std::size_t i = 0; i < s.size(); i += 2) left = std::min(left, s[i]);
        }
        if (!std::isfinite(left)) left = 0;
        built->width = 0;
        for (std::vector<double>& s : built->strokes) {
          for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
            s[i] = (s[i] - left) * m_fallbackScale;
            s[i + 1] = (s[i + 1] - m_fallbackBase) * m_fallbackScale;
            built->width = std::max(built->width, s[i]);
          }
        }
      }
    }
    // A failed lookup is stored as an empty entry, so the search for a missing character runs only
    // once.
    it = m_cache->glyphs.emplace(cp, std::move(built)).first;
  }
  const std::optional<Glyph>& cached = it->second;
  const Glyph* g = cached ? &*cached : nullptr;
  if (cp < kDirectLimit) m_cache->direct[cp].store(g ? g : &kMissing, std::memory_order_release);
  return g;
}

// Reads one block line by line, following references recursively. The work counter is shared with
// the nested calls, so it bounds the whole tree; when it runs out, the strokes gathered so far are
// returned as the glyph, not a failure.
std::optional<Glyph> StrokeFont::build(char32_t cp, int depth, std::size_t& work) const {
  const auto raw = m_raw.find(cp);
  if (raw == m_raw.end() || depth > kMaxReferenceDepth) return std::nullopt;
  Glyph g;
  const std::string_view block =
      std::string_view(m_text).substr(raw->second.begin, raw->second.end - raw->second.begin);
  std::size_t pos = 0;
  std::vector<double> stroke;
  while (pos < block.size() && work > 0) {
    --work;
    std::size_t next = block.find('\n', pos);
    if (next == std::string_view::npos) next = block.size();
    const std::string_view line = trim(block.substr(pos, next - pos));
    pos = next + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == 'C') {
      const std::string_view rest = trim(line.substr(1));
      std::uint64_t ref = 0;
      std::size_t digits = 0;
      while (digits < rest.size() && hexValue(rest[digits]) >= 0) {
        // Saturating keeps an overlong number from wrapping round to the code of some other glyph.
        ref = std::min<std::uint64_t>(ref * 16 + static_cast<std::uint64_t>(hexValue(rest[digits])),
                                      0xFFFFFFFFu);
        ++digits;
      }
      if (digits == 0) continue;
      if (auto inner = build(static_cast<char32_t>(ref), depth + 1, work)) {
        // Referenced strokes are taken over at their own coordinates, without any offset, so an
        // accented letter can reuse its base letter in place.
        for (auto& s : inner->strokes) g.strokes.push_back(std::move(s));
        g.width = std::max(g.width, inner->width);
      }
      continue;
    }
    stroke.clear();
    bool havePrevious = false;
    double px = 0, py = 0;
    std::size_t p = 0;
    while (p <= line.size()) {
      std::size_t end = line.find(';', p);
      if (end == std::string_view::npos) end = line.size();
      const std::string_view point = line.substr(p, end - p);
      p = end + 1;
      const std::size_t c1 = point.find(',');
      if (c1 == std::string_view::npos) continue;
      const std::size_t c2 = point.find(',', c1 + 1);
      const auto x = leadingNumber(point.substr(0, c1));
      const auto y =
          leadingNumber(point.substr(c1 + 1, c2 == std::string_view::npos ? c2 : c2 - c1 - 1));
      if (!x || !y) continue;
      double bulge = 0;
      if (c2 != std::string_view::npos) {
        const std::string_view third = trim(point.substr(c2 + 1));
        if (!third.empty() && third.front() == 'A')
          bulge = leadingNumber(third.substr(1)).value_or(0);
      }
      // A bulge describes the arc arriving at the point it is written on, so on the first point of
      // a stroke it has no effect.
      if (bulge != 0 && havePrevious) {
        appendGlyphArc(stroke, px, py, *x, *y, bulge);
      } else {
        stroke.push_back(*x);
        stroke.push_back(*y);
      }
      havePrevious = true;
      px = *x;
      py = *y;
      g.width = std::max(g.width, *x);
    }
    // A lone point is doubled into a segment of no length; otherwise the size check below would
    // drop it and dots would vanish.
    if (stroke.size() == 2) {
      stroke.push_back(stroke[0]);
      stroke.push_back(stroke[1]);
    }
    if (stroke.size() >= 4) g.strokes.push_back(stroke);
  }
  return g;
}

double StrokeFont::advance(char32_t cp) const {
  if (cp == U' ' || cp == 0xA0) return m_wordSpacing;
  if (cp == U'\t') return 4 * m_wordSpacing;
  // Other control characters (a line feed in a single-line text) take no room.
  if (cp < 0x20) return 0;
  const Glyph* g = glyph(cp);
  if (!g) g = glyph(kQuestionMark);
  return (g ? g->width : kFallbackWidth) + m_letterSpacing;
}

double StrokeFont::measure(std::string_view text) const {
  double width = 0;
  char32_t last = U' ';
  for (std::size_t i = 0; i < text.size();) {
    last = detail::nextCodePoint(text, i);
    width += advance(last);
  }
  // Each drawn character's advance includes the letter spacing, which should not trail the last
  // one: widths 5 and 4 with spacing 3 add up to 15 and measure 12. Blanks advance without it, so
  // nothing is taken off after them.
  if (!text.empty() && !isSpaceLike(last)) width -= m_letterSpacing;
  return std::max(0.0, width);
}

}  // namespace tavrin::scene
