#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/affine.h"
#include "scene/scene.h"

// `tavrin info --pick` and `--measure`: what lies at a point of a layout and what a chain
// of points measures, from the scene's entity index, in drawing units.
namespace tavrin::cli {

// "X1,Y1,X2,Y2,…": at least `minimum` points of finite decimal numbers (a point or a comma
// as the decimal mark is not guessed: commas separate, points are decimal marks). A Czech
// message on failure.
[[nodiscard]] std::expected<std::vector<scene::Vec2>, std::string> parsePoints(
    std::string_view text, std::size_t minimum);
// A finite, non-negative decimal number.
[[nodiscard]] std::expected<double, std::string> parseTolerance(std::string_view text);

// The entity of layout `layout` nearest the top at `p` within `radius` (or, without one,
// within half a percent of the layout's extent), layers off or frozen in the drawing left
// out: `{"point", "radius", "entity"}`, the entity null when there is none.
[[nodiscard]] nlohmann::ordered_json pickJson(const scene::Scene& scene, std::size_t layout,
                                              scene::Vec2 p, std::optional<double> radius);

// The distance (two points), the length of the broken line through the points, and with
// `area` the area the closed polygon through them encloses; each point first snapped to the
// nearest snap point within `snap` (0: none).
[[nodiscard]] nlohmann::ordered_json measureJson(const scene::Scene& scene, std::size_t layout,
                                                 const std::vector<scene::Vec2>& points, bool area,
                                                 double snap);

}  // namespace tavrin::cli
