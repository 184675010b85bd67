/*
 * Parses the coordinate and tolerance texts of the command line and answers point queries on a
 * loaded scene as JSON. pickJson and measureJson both pass the entity index the same visibility
 * test from shownChains, so entities on hidden layers are left out of picking and snapping alike.
 * pickJson describes its hit through entityJson, while measureJson snaps the points first and
 * measures the result. A scene without an entity index is accepted: the picked entity is then null
 * and points stay where they were given.
 */
#include "host/cli/inspect_json.h"

#include <charconv>
#include <cmath>
#include <unordered_set>

#include "scene/entity_index.h"
#include "scene/measure.h"

namespace tavrin::cli {

namespace {

using Json = nlohmann::ordered_json;

std::optional<double> parseNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars takes a minus sign but no plus, so `+2.5` has to lose its sign first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so the end test refuses `12x`; isfinite
  // is needed because it also accepts `inf` and `nan`.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

Json pointJson(scene::Vec2 p) {
  return Json{{"x", p.x}, {"y", p.y}};
}

const char* snapName(scene::SnapKind kind) {
  switch (kind) {
    case scene::SnapKind::End: return "end";
    case scene::SnapKind::Middle: return "middle";
    case scene::SnapKind::Centre: return "centre";
    case scene::SnapKind::Nearest: return "nearest";
  }
  return "nearest";
}

// The layers the drawing has off or frozen: what the window hides when it opens.
scene::ChainVisible shownChains(const scene::Scene& scene) {
  // Shared ownership keeps the set alive in the returned function after this one returns, and
  // copies of that function share it.
  auto hidden = std::make_shared<std::unordered_set<std::string>>();
  for (const scene::LayerInfo& l : scene.layers) {
    if (l.off || l.frozen) hidden->insert(l.name);
  }
  return [hidden](const std::vector<std::string_view>& chain) {
    // One hidden layer anywhere in the chain hides the entity; an empty chain counts as visible.
    for (const std::string_view layer : chain) {
      if (hidden->contains(std::string(layer))) return false;
    }
    return true;
  };
}

Json optionalJson(const std::optional<double>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json entityJson(const scene::EntityIndex& index, const scene::Hit& hit) {
  const scene::IndexedEntity& e = *hit.entity;
  const scene::ResolvedEntityStyle style = index.style(hit);
  const scene::EntityMeasures m = index.measures(hit);
  Json j;
  j["type"] = std::string(loader::entityTypeName(e.type));
  j["layer"] = style.layer;
  j["layers"] = index.layerChain(hit);
  j["blocks"] = index.blockChain(hit);
  j["color"] = style.color;
  j["aci"] = style.aci;
  j["linetype"] = style.linetype;
  j["lineweight"] = style.lineweight;
  j["text"] = e.text == scene::kNoName ? Json(nullptr) : Json(std::string(index.name(e.text)));
  // An entity without text gets a null `text`, but one without a tag has no `tag` key.
  if (e.tag != scene::kNoName) j["tag"] = std::string(index.name(e.tag));
  Json attributes = Json::array();
  for (const auto& [tag, value] : index.attributes(hit)) {
    attributes.push_back(Json{{"tag", tag}, {"value", value}});
  }
  j["attributes"] = std::move(attributes);
  j["length"] = optionalJson(m.length);
  j["area"] = optionalJson(m.area);
  j["radius"] = optionalJson(m.radius);
  j["diameter"] = m.radius ? Json(*m.radius * 2) : Json(nullptr);
  j["majorRadius"] = optionalJson(m.majorRadius);
  j["minorRadius"] = optionalJson(m.minorRadius);
  j["measurement"] = optionalJson(m.measurement);
  j["nearest"] = pointJson(hit.nearest);
  j["distance"] = hit.distance;
  return j;
}

}  // namespace

std::expected<std::vector<scene::Vec2>, std::string> parsePoints(std::string_view text,
                                                                 std::size_t minimum) {
  std::vector<double> numbers;
  std::size_t start = 0;
  // `<=` lets an empty text and a trailing comma produce one last empty part, which parseNumber
  // refuses: `1,2,` fails instead of passing as one point.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::optional<double> v = parseNumber(part);
    if (!v) return std::unexpected("„" + std::string(part) + "“ není číslo");
    numbers.push_back(*v);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (numbers.size() % 2 != 0) return std::unexpected("souřadnice musí být v párech X,Y");
  if (numbers.size() / 2 < minimum) {
    return std::unexpected("potřebuji aspoň " + std::to_string(minimum) +
                           (minimum == 1 ? " bod" : " body"));
  }
  std::vector<scene::Vec2> points;
  for (std::size_t i = 0; i < numbers.size(); i += 2)
    points.push_back({numbers[i], numbers[i + 1]});
  return points;
}

std::expected<double, std::string> parseTolerance(std::string_view text) {
  const std::optional<double> v = parseNumber(text);
  if (!v || *v < 0) return std::unexpected("„" + std::string(text) + "“ není nezáporné číslo");
  return *v;
}

Json pickJson(const scene::Scene& scene, std::size_t layout, scene::Vec2 p,
              std::optional<double> radius) {
  double r = radius.value_or(0);
  // Without a given radius, takes 0.5 % of the diagonal of the layout's bounds: 300 by 400 units
  // gives 500 * 0.005 = 2.5. An explicit 0 is kept, and a layout without bounds leaves 0.
  if (!radius && layout < scene.layouts.size() && scene.layouts[layout].bounds) {
    const scene::Bounds& b = *scene.layouts[layout].bounds;
    r = std::hypot(b.maxX - b.minX, b.maxY - b.minY) * 0.005;
  }
  Json j;
  j["point"] = pointJson(p);
  j["radius"] = r;
  std::optional<scene::Hit> hit;
  if (scene.entities) hit = scene.entities->pick(layout, p.x, p.y, r, shownChains(scene));
  j["entity"] = hit ? entityJson(*scene.entities, *hit) : Json(nullptr);
  return j;
}

Json measureJson(const scene::Scene& scene, std::size_t layout,
                 const std::vector<scene::Vec2>& points, bool area, double snap) {
  std::vector<scene::Vec2> snapped;
  Json list = Json::array();
  const scene::ChainVisible visible = shownChains(scene);
  for (const scene::Vec2& p : points) {
    std::optional<scene::Snap> s;
    // Needs a positive tolerance; with 0, no index or no snap found, the point is used as given
    // and its `snap` is null.
    if (snap > 0 && scene.entities) s = scene.entities->snap(layout, p.x, p.y, snap, visible);
    const scene::Vec2 q = s ? s->point : p;
    snapped.push_back(q);
    Json pj = pointJson(q);
    pj["snap"] = s ? Json(snapName(s->kind)) : Json(nullptr);
    list.push_back(std::move(pj));
  }
  Json j;
  j["points"] = std::move(list);
  j["snap"] = snap;
  // Filled only for exactly two points; distance, length and area are all taken from the snapped
  // points, not the given ones.
  j["distance"] =
      snapped.size() == 2 ? Json(scene::measure::distance(snapped[0], snapped[1])) : Json(nullptr);
  j["length"] = scene::measure::pathLength(snapped);
  if (area) j["area"] = scene::measure::polygonArea(snapped);
  return j;
}

}  // namespace tavrin::cli
