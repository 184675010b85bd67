#pragma once

#include <optional>
#include <string_view>

#include "scene/scene.h"

namespace tavrin::cli {

// The layout a command line names, as an index into `scene.layouts`: a layout of exactly
// that name, else a decimal index (0 is model space), else a name that differs only in
// ASCII case. None when nothing matches.
std::optional<int> findLayout(const scene::Scene& scene, std::string_view choice);

}  // namespace tavrin::cli
