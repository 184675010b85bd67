#pragma once

#include <string>

namespace tavrin::host {

// `tavrin --version`: "tavrin 0.1.0" on the first line, then one line per library the
// program is built on with the version it runs with (shared ones) or was built with.
// Needs no display and no application object.
[[nodiscard]] std::string versionText();

}  // namespace tavrin::host
