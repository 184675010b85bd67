// The scene builder's text handlers: single-line texts, attributes, paragraph texts and
// the text index. Layout rules live in text_layout; this file draws and indexes.
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "loader/text_case.h"
#include "scene/detail/utf8.h"
#include "scene/scene_builder.h"
#include "scene/stroke_font.h"
#include "scene/text_layout.h"

namespace tavrin::scene {

namespace {

constexpr double kCapHeight = 9;
constexpr double kDefaultHeight = 2.5;
// A single-line text's box around its baseline, in font units: descenders reach 2 below,
// accents 1 above the capitals.
constexpr double kBoxBottom = -2;
constexpr double kBoxTop = 10;

// A paragraph text's x and y axes in world XY. Its position is in world coordinates; on a
// plane seen from below (extrusion -Z) its y axis is the extrusion crossed with its x axis,
// so the text is mirrored as its author saw it. The x axis is a world direction when the
// file gave one, else the rotation within the object coordinate system.
Affine paragraphAxes(const loader::MTextData& t, const std::optional<loader::Point3>& extrusion) {
  const double angle = t.rotation * std::numbers::pi / 180;
  const std::optional<Affine> ocs = ocsMatrix(extrusion, 0);
  if (!ocs || !extrusion) return rotation(angle);
  if (!t.worldDirection) {
    Affine axes = compose(*ocs, rotation(angle));
    axes.e = axes.f = 0;
    return axes;
  }
  const loader::Point3& n = *extrusion;
  const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0)) return rotation(angle);
  const double x = std::cos(angle), y = std::sin(angle);
  // (n / |n|) x (x, y, 0), projected onto XY.
  Affine axes = rotation(angle);
  axes.c = -n.z / length * y;
  axes.d = n.z / length * x;
  return axes;
}

}  // namespace

void SceneBuilder::text(const loader::Entity& e, const loader::TextData& t, std::string_view shown,
                        const BuildContext& ctx, const ResolvedStyle& s,
                        std::optional<std::string_view> kind) {
  if (shown.empty()) return;
  const loader::TextStyle* style =
      m_drawing.styles.find(loader::toUpper(t.style.empty() ? "STANDARD" : t.style));
  const double w = measure(shown);
  const LinePlacement placement = placeLine(t, style, w);
  const Affine m = lineTransform(ctx.m, e.extrusion, t, style, placement);
  textLine(shown, m, s);
  std::optional<std::string_view> tag;
  if ((e.type == loader::EntityType::Attrib || e.type == loader::EntityType::Attdef) && t.tag) {
    tag = *t.tag;
  }
  addTextIndex(shown, kind, s, ctx, m, Bounds{0, kBoxBottom, w, kBoxTop}, tag);
}

void SceneBuilder::mtext(const loader::MTextData& t, const BuildContext& ctx,
                         const ResolvedStyle& s, std::optional<std::string_view> kind,
                         const std::optional<loader::Point3>& extrusion) {
  const std::string plain = stripMtext(t.text);
  const double k = (t.height > 0 ? t.height : kDefaultHeight) / kCapHeight;
  const loader::MTextColumns& c = t.columns;
  // Columns wrap at their own width, which the reference width usually repeats.
  const double width =
      c.type != loader::MTextColumns::Type::None && c.width > 0 ? c.width : t.width;
  const double wrap = width > 0 ? width / k : std::numeric_limits<double>::infinity();
  std::optional<ColumnFlow> flow;
  if (c.type != loader::MTextColumns::Type::None && width > 0) {
    flow.emplace();
    flow->advance = (width + std::max(0.0, c.gutter)) / k;
    if (c.type == loader::MTextColumns::Type::Static) {
      flow->count = static_cast<std::size_t>(std::max(1, c.count));
      flow->heights = {c.height / k};
    } else if (!c.autoHeight && !c.heights.empty()) {
      for (const double h : c.heights) flow->heights.push_back(h / k);
    } else {
      flow->heights = {c.height / k};
    }
  }
  const auto layout = layoutParagraph(plain, wrap, t.lineSpacing, t.attachment,
                                      TextMetrics(m_options.font), flow ? &*flow : nullptr);
  if (!layout) return;
  const Affine m = compose(ctx.m, compose(translation(t.position.x, t.position.y),
                                          compose(paragraphAxes(t, extrusion), scaling(k, k))));
  for (const ParagraphLine& line : layout->lines) {
    if (halted()) return;
    textLine(line.text, compose(m, translation(line.x, line.y)), s);
  }
  addTextIndex(layout->indexText, kind, s, ctx, m, layout->box, std::nullopt);
}

double SceneBuilder::textLine(std::string_view text, const Affine& m, const ResolvedStyle& s) {
  const StrokeFont* font = m_options.font;
  if (!font) return 0;
  double pen = 0;
  for (std::size_t i = 0; i < text.size() && !halted();) {
    const char32_t cp = detail::nextCodePoint(text, i);
    if (cp == U' ' || cp == 0xA0 || cp == U'\t') {
      pen += font->advance(cp);
      continue;
    }
    if (cp < 0x20) continue;
    // The font has a character exactly when it yields its glyph (or its substitute's).
    const Glyph* own = font->glyph(cp);
    const Glyph* g = own;
    if (!g) g = font->glyph(detail::kReplacement);
    if (!g) g = font->glyph(U'?');
    if (g && !g->strokes.empty()) glyph(*g, compose(m, translation(pen, 0)), s);
    // A missing character is spaced as "?", as measuring spaces it.
    pen += own ? own->width + font->letterSpacing() : font->advance(U'?');
  }
  return pen;
}

void SceneBuilder::glyph(const Glyph& g, const Affine& m, const ResolvedStyle& s) {
  // The glyph's strokes as thin polylines, as `polyline` draws them, but with the batch,
  // the budget and the room in the arrays taken once for the whole glyph: glyphs are most
  // of the segments of a drawing with much text.
  std::size_t segments = 0;
  for (const std::vector<double>& stroke : g.strokes) {
    if (stroke.size() >= 4) segments += stroke.size() / 2 - 1;
  }
  BatchBuffers& b = batch(s);
  if (segments == 0 || halted() || !spend(static_cast<std::int64_t>(segments))) return;
  std::uint8_t color[4] = {0, 0, 0, 0};
  if (s.color >= 0) {
    color[0] = static_cast<std::uint8_t>((s.color >> 16) & 0xFF);
    color[1] = static_cast<std::uint8_t>((s.color >> 8) & 0xFF);
    color[2] = static_cast<std::uint8_t>(s.color & 0xFF);
    color[3] = 255;
  }
  noteThinWeight(b, s.lw);
  float* xy = b.lines.extend(4 * segments);
  std::uint8_t* colors = b.lineColors.extend(8 * segments);
  for (const std::vector<double>& stroke : g.strokes) {
    const std::size_t n = stroke.size() / 2;
    if (n < 2) continue;
    Vec2 prev = transformPoint(m, stroke[0], stroke[1]);
    track(prev.x, prev.y);
    for (std::size_t i = 1; i < n; ++i) {
      const Vec2 p = transformPoint(m, stroke[2 * i], stroke[2 * i + 1]);
      track(p.x, p.y);
      xy[0] = static_cast<float>(prev.x - m_originX);
      xy[1] = static_cast<float>(prev.y - m_originY);
      xy[2] = static_cast<float>(p.x - m_originX);
      xy[3] = static_cast<float>(p.y - m_originY);
      xy += 4;
      std::memcpy(colors, color, 4);
      std::memcpy(colors + 4, color, 4);
      colors += 8;
      prev = p;
    }
  }
  m_segmentCount += static_cast<std::int64_t>(segments);
}

double SceneBuilder::measure(std::string_view text) const {
  return TextMetrics(m_options.font).measure(text);
}

void SceneBuilder::addTextIndex(std::string_view text, std::optional<std::string_view> kind,
                                const ResolvedStyle& s, const BuildContext& ctx, const Affine& m,
                                const Bounds& box, std::optional<std::string_view> tag) {
  if (!kind || halted()) return;
  bool blank = true;
  for (std::size_t i = 0; i < text.size() && blank;) {
    blank = isWhiteSpace(detail::nextCodePoint(text, i));
  }
  if (blank) return;
  TextEntry entry;
  entry.text = std::string(text);
  entry.kind = std::string(*kind);
  entry.layer = *s.layer;
  entry.layers = s.chain->layers;
  entry.layoutIndex = m_layoutIndex;
  const Vec2 corners[4] = {
      transformPoint(m, box.minX, box.minY), transformPoint(m, box.maxX, box.minY),
      transformPoint(m, box.maxX, box.maxY), transformPoint(m, box.minX, box.maxY)};
  for (std::size_t c = 0; c < 4; ++c) {
    entry.quad[2 * c] = corners[c].x;
    entry.quad[2 * c + 1] = corners[c].y;
  }
  entry.blocks = blockNames(ctx);
  if (tag) entry.tag = std::string(*tag);
  pushTextEntry(std::move(entry));
}

}  // namespace tavrin::scene
