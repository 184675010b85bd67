// TOLERANCE, the feature control frame: a row of boxes per line of its text, each box
// holding one cell, with the GD&T symbols as glyphs of the stroke font where it has them
// and as small paths where it does not.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "loader/text_decoding.h"
#include "scene/curves.h"
#include "scene/scene_builder.h"

namespace tavrin::scene {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kCapHeight = 9;
// Rows and cells beyond any real frame.
constexpr std::size_t kMaxRuns = 256;

// One piece of a cell: a text, or a symbol of the GD&T font.
struct Run {
  std::string text;
  char symbol = 0;
};

// The symbols the stroke font has a glyph for.
std::string_view glyphOf(char symbol) {
  switch (symbol) {
    case 'a': return "∠";
    case 'b': return "⊥";
    case 'e': return "○";
    case 'f': return "∥";
    case 'k': return "⌒";
    case 'n': return "⌀";
    case 'r': return "◎";
    default: return {};
  }
}

// Splits "…%%v…^J…" (or a line break) into rows of cells of runs; "{\Fgdt;x}" is symbol x (several
// letters after the semicolon are several symbols).
std::vector<std::vector<std::vector<Run>>> parseFrame(std::string_view text) {
  std::vector<std::vector<std::vector<Run>>> rows(1);
  rows.back().emplace_back();
  std::size_t runs = 0;
  std::string plain;
  auto flush = [&] {
    if (!plain.empty() && runs++ < kMaxRuns) {
      rows.back().back().push_back({loader::decodePercentCodes(plain), 0});
    }
    plain.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("%%v") || rest.starts_with("%%V")) {
      flush();
      rows.back().emplace_back();
      i += 3;
    } else if (rest.starts_with("^J") || rest.starts_with("\r\n")) {
      flush();
      rows.emplace_back(1);
      i += 2;
    } else if (rest.front() == '\n' || rest.front() == '\r') {
      // A DWG keeps the row break as the character itself.
      flush();
      rows.emplace_back(1);
      i += 1;
    } else if (rest.starts_with("{\\Fgdt;") || rest.starts_with("{\\fgdt;")) {
      flush();
      const std::size_t close = rest.find('}');
      const std::string_view letters =
          rest.substr(7, close == std::string_view::npos ? std::string_view::npos : close - 7);
      for (const char c : letters) {
        if (runs++ < kMaxRuns) rows.back().back().push_back({std::string(glyphOf(c)), c});
      }
      i += close == std::string_view::npos ? rest.size() : close + 1;
    } else {
      plain += text[i++];
    }
    if (rows.size() > kMaxRuns) break;
  }
  flush();
  return rows;
}

// A symbol the font lacks, as strokes in a unit box (cap height 1, its left at 0);
// `label` gets the letter a circled symbol holds.
void gdtPaths(char symbol, std::vector<Points>& out, std::string& label) {
  auto circle = [&out](double cx, double cy, double r) {
    Points p;
    appendArc(p, cx, cy, r, 0, 2 * kPi, r / 20);
    out.push_back(std::move(p));
  };
  switch (symbol) {
    case 'c': out.push_back({0, 0.2, 0.75, 0.2, 1, 0.8, 0.25, 0.8, 0, 0.2}); break;
    case 'd': {
      Points p;
      appendArc(p, 0.5, 0.2, 0.45, 0, kPi, 0.02);
      p.insert(p.end(), {0.95, 0.2});
      out.push_back(std::move(p));
      break;
    }
    case 'g':
      circle(0.5, 0.5, 0.3);
      out.push_back({0.05, 0.1, 0.45, 0.9});
      out.push_back({0.55, 0.1, 0.95, 0.9});
      break;
    case 'h':
      out.push_back({0.1, 0.1, 0.9, 0.9});
      out.push_back({0.55, 0.9, 0.9, 0.9, 0.9, 0.55});
      break;
    case 'i':
      out.push_back({0.25, 0.2, 0.75, 0.2});
      out.push_back({0, 0.5, 1, 0.5});
      out.push_back({0.25, 0.8, 0.75, 0.8});
      break;
    case 'j':
      circle(0.5, 0.5, 0.3);
      out.push_back({0, 0.5, 1, 0.5});
      out.push_back({0.5, 0, 0.5, 1});
      break;
    case 't':
      out.push_back({0.1, 0.1, 0.9, 0.1});
      out.push_back({0.1, 0.1, 0.7, 0.9});
      out.push_back({0.4, 0.9, 0.7, 0.9, 0.7, 0.55});
      break;
    case 'u': out.push_back({0, 0.5, 1, 0.5}); break;
    case 'l':
    case 'm':
    case 'p':
    case 's': {
      circle(0.6, 0.5, 0.55);
      label = static_cast<char>(symbol == 'l'   ? 'L'
                                : symbol == 'm' ? 'M'
                                : symbol == 'p' ? 'P'
                                                : 'S');
      break;
    }
    default: break;
  }
}

}  // namespace

void SceneBuilder::tolerance(const loader::Entity& e, const loader::ToleranceData& t,
                             const BuildContext& ctx, const ResolvedStyle& s) {
  if (halted() || t.text.empty()) return;
  const loader::DrawingHeader& header = m_drawing.header;
  // The frame takes its size from its dimension style, which the drawing does not keep:
  // the default text height of the drawing's units, by the overall dimension scale.
  const bool inches = header.insUnits == 1 || header.insUnits == 2;
  const double scale = header.dimScale && *header.dimScale > 0 ? *header.dimScale : 1;
  const double h = (inches ? 0.18 : 2.5) * scale;
  const double angle = std::atan2(t.direction.y, t.direction.x);
  const Affine base = compose(
      withOcs(ctx.m, e.extrusion, t.position.z),
      compose(translation(t.position.x, t.position.y), rotation(std::isfinite(angle) ? angle : 0)));
  BuildContext level = ctx;
  level.m = base;
  loader::Entity probe;
  probe.type = loader::EntityType::Text;
  ResolvedStyle plain = s;
  plain.pattern = nullptr;
  const auto rows = parseFrame(t.text);
  const double pad = h / 2;
  std::vector<Points> paths;
  std::string label;
  for (std::size_t r = 0; r < rows.size() && !halted(); ++r) {
    const double top = h - 2 * h * static_cast<double>(r);
    const double bottom = top - 2 * h;
    double x = 0;
    for (const std::vector<Run>& cell : rows[r]) {
      if (cell.empty()) continue;
      const double start = x;
      x += pad;
      for (const Run& run : cell) {
        if (!run.text.empty()) {
          loader::TextData text;
          text.text = run.text;
          text.height = h;
          text.position = {x, bottom + pad, 0};
          this->text(probe, text, text.text, level, s, ctx.textKind.value_or("TEXT"));
          x += measure(run.text) * h / kCapHeight;
          continue;
        }
        paths.clear();
        label.clear();
        gdtPaths(run.symbol, paths, label);
        const Affine m = compose(base, compose(translation(x, bottom + pad), scaling(h, h)));
        for (const Points& p : paths) path(p, false, m, plain);
        if (!label.empty()) {
          loader::TextData text;
          text.text = label;
          text.height = 0.6;
          text.position = {0.6 - measure(label) * 0.6 / kCapHeight / 2, 0.2, 0};
          BuildContext inner = ctx;
          inner.m = m;
          this->text(probe, text, text.text, inner, s, std::nullopt);
        }
        x += h * 1.2;
      }
      x += pad;
      const double box[10] = {start, bottom, x, bottom, x, top, start, top, start, bottom};
      path(box, false, base, plain);
    }
  }
}

}  // namespace tavrin::scene
