/*
 * Finds the entity under a point of a layout and turns it into label and value texts. inspectAt
 * asks the scene's entity index for a hit that no hidden layer covers, then gathers its style,
 * texts, measures and an outline in layout coordinates. inspectionRows needs only that result and
 * the drawing's unit number, so units and wording enter there and not while picking.
 */
#include "ui/app/inspection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "ui/i18n/catalogue.h"

namespace tavrin::app {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    // The separator waits for text before it, so "A" and "B" give "A › B", but an empty first part
    // adds none.
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// Six significant digits at most, trailing zeros dropped: a length of 1234.5 mm reads
// "1234,5", one of 0.000125 m "0,000125".
std::string numberText(double v) {
  const double magnitude = std::abs(v);
  // The decimals follow from the power of ten: 1234.5 gets two ("1234,50" before trimming),
  // 0.000125 gets nine. Zero is kept away from log10, which has no finite value there.
  const int digits =
      magnitude >= 1  ? std::max(0, 6 - static_cast<int>(std::floor(std::log10(magnitude))) - 1)
      : magnitude > 0 ? std::min(12, 5 - static_cast<int>(std::floor(std::log10(magnitude))))
                      : 0;
  std::string text = i18n::decimalText(v, std::clamp(digits, 0, 12));
  // Zeros are cut only behind a comma; without this test a whole 1500000 would shrink to "15".
  if (text.find(',') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    // "5,00000" has lost all its decimals by now and would otherwise end as "5,".
    if (!text.empty() && text.back() == ',') text.pop_back();
  }
  return text;
}

std::string withUnit(double v, const std::string& unit, bool squared) {
  std::string text = numberText(v);
  if (!unit.empty()) text += " " + unit + (squared ? "²" : "");
  return text;
}

std::string colourText(const scene::ResolvedEntityStyle& s) {
  if (s.color < 0 && s.aci <= 0) return i18n::messageText("inspect.foreground");
  char hex[16];
  // A negative colour is printed as 0 only to keep the format valid; the branch below then leaves
  // the hex text out.
  std::snprintf(hex, sizeof hex, "#%06X", static_cast<unsigned>(s.color < 0 ? 0 : s.color));
  if (s.aci > 0) {
    return i18n::messageText("inspect.aci", {{"index", s.aci}}) +
           (s.color >= 0 ? " (" + std::string(hex) + ")" : "");
  }
  return hex;
}

std::string weightText(std::int32_t lw) {
  if (lw < 0) return i18n::messageText("inspect.defaultWeight");
  // The weight counts hundredths of a millimetre: 25 reads "0,25 mm".
  return i18n::decimalText(lw / 100.0, 2) + " mm";
}

}  // namespace

std::optional<Inspection> inspectAt(const scene::Scene& scene, int layout, WorldPoint point,
                                    double radius, const LayerSet& hidden) {
  if (!scene.entities || layout < 0) return std::nullopt;
  // One hidden layer anywhere in the chain rules the entity out, not just the layer it lies on
  // itself.
  const scene::ChainVisible visible = [&hidden](const std::vector<std::string_view>& chain) {
    for (const std::string_view layer : chain) {
      if (hidden.contains(std::string(layer))) return false;
    }
    return true;
  };
  const scene::EntityIndex& index = *scene.entities;
  const std::optional<scene::Hit> hit =
      index.pick(static_cast<std::size_t>(layout), point.x, point.y, radius, visible);
  if (!hit) return std::nullopt;
  Inspection out;
  out.type = std::string(loader::entityTypeName(hit->entity->type));
  out.layers = index.layerChain(*hit);
  out.blocks = index.blockChain(*hit);
  out.style = index.style(*hit);
  if (hit->entity->text != scene::kNoName) out.text = std::string(index.name(hit->entity->text));
  if (hit->entity->tag != scene::kNoName) out.tag = std::string(index.name(hit->entity->tag));
  out.attributes = index.attributes(*hit);
  out.measures = index.measures(*hit);
  constexpr std::size_t kMaxOutlinePoints = 20000;
  std::size_t points = 0;
  for (const auto& loop : index.geometry(*hit)) {
    // The limit is tested between loops, so an outline is never cut inside one: at 19,990 points a
    // loop of 500 is still added whole, and those after it are skipped.
    if (loop.empty() || points >= kMaxOutlinePoints) continue;
    std::vector<scene::Vec2>& line = out.outline.emplace_back();
    line.push_back(loop.front().a);
    for (const scene::measure::Piece& piece : loop) {
      if (piece.isArc) {
        const scene::measure::ConicArc& a = piece.arc;
        // Arcs become chords, 32 to a parameter span of π: a quarter turn takes 16, a full turn
        // 64. The lower bound keeps n at 1 for a tiny span, which leaves just the straight chord.
        const int n = static_cast<int>(
            std::clamp(std::ceil((a.t1 - a.t0) * 32 / std::numbers::pi), 1.0, 64.0));
        // Only inner points are computed; the start is already in the line and the end is taken
        // from the piece itself, so rounding opens no gap to the next piece.
        for (int k = 1; k < n; ++k) {
          line.push_back(scene::measure::arcPoint(a, a.t0 + (a.t1 - a.t0) * k / n));
        }
      }
      line.push_back(piece.b);
    }
    points += line.size();
  }
  if (out.outline.empty()) {
    // Its box, through the insertions it lies in.
    const scene::Bounds& b = hit->entity->bounds;
    // Bounds that are not finite give no box, and the outline then stays empty.
    if (std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minY) &&
        std::isfinite(b.maxY)) {
      std::vector<scene::Vec2>& box = out.outline.emplace_back();
      // The first corner comes again at the end to close the box. Each corner is transformed by
      // itself, so a rotated insertion gives a rotated box.
      for (const auto& [x, y] :
           {std::pair{b.minX, b.minY}, std::pair{b.maxX, b.minY}, std::pair{b.maxX, b.maxY},
            std::pair{b.minX, b.maxY}, std::pair{b.minX, b.minY}}) {
        box.push_back(scene::transformPoint(hit->toLayout, x, y));
      }
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> inspectionRows(const Inspection& i, int insUnits) {
  // Unit number 4 looks up "status.units.4"; if the text comes back empty, withUnit shows the bare
  // number.
  const std::string unit = i18n::messageText("status.units." + std::to_string(insUnits), {}, "");
  std::vector<std::pair<std::string, std::string>> rows;
  auto row = [&](const char* key, std::string value) {
    rows.emplace_back(i18n::messageText(key), std::move(value));
  };
  row("inspect.type", i.type);
  row("inspect.layer", i.style.layer);
  if (!i.blocks.empty()) row("inspect.blocks", joined(i.blocks, " › "));
  if (i.layers.size() > 1) row("inspect.layerChain", joined(i.layers, " › "));
  row("inspect.colour", colourText(i.style));
  row("inspect.linetype", i.style.linetype);
  row("inspect.lineweight", weightText(i.style.lineweight));
  const scene::EntityMeasures& m = i.measures;
  if (m.length) row("inspect.length", withUnit(*m.length, unit, false));
  if (m.radius) {
    row("inspect.radius", withUnit(*m.radius, unit, false));
    row("inspect.diameter", withUnit(*m.radius * 2, unit, false));
  }
  if (m.majorRadius) row("inspect.majorRadius", withUnit(*m.majorRadius, unit, false));
  if (m.minorRadius) row("inspect.minorRadius", withUnit(*m.minorRadius, unit, false));
  if (m.area) row("inspect.area", withUnit(*m.area, unit, true));
  if (m.measurement) row("inspect.measurement", withUnit(*m.measurement, unit, false));
  if (i.tag) row("inspect.tag", *i.tag);
  if (i.text) row("inspect.text", *i.text);
  // An attribute's tag is its label as it stands, so it bypasses `row`, which would look it up as
  // a message key.
  for (const auto& [tag, value] : i.attributes) rows.emplace_back(tag, value);
  return rows;
}

}  // namespace tavrin::app
