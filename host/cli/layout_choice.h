#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scene/scene.h"

namespace tavrin::cli {

// The layout a command line names, as an index into `scene.layouts`: a layout of exactly
// that name, else a decimal index (0 is model space), else a name that differs only in
// ASCII case. None when nothing matches.
std::optional<int> findLayout(const scene::Scene& scene, std::string_view choice);

// The message for a choice no layout answers, listing the drawing's layouts by index and
// name: "tavrin: rozvržení „9“ ve výkresu není; výkres má: 0 Model, 1 Výkres\n".
[[nodiscard]] std::string unknownLayoutLine(const scene::Scene& scene, std::string_view choice);

}  // namespace tavrin::cli
