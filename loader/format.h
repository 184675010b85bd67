#pragma once

#include <string>
#include <string_view>

#include "loader/load_error.h"

namespace tavrin::loader {

// "DWG" or "DXF" by content (and by the name's extension as the fallback rules say), or
// "emptyFile", "corrupted" ("neplatná hlavička DWG") or "unknownFormat".
LoadResult<std::string> detectFormat(const Bytes& bytes, std::string_view fileName);

// The user-facing name of a DWG version string ("AC1015" -> "AutoCAD 2000").
std::string versionDisplayName(std::string_view version);

// Whether a DWG of this version string can be converted (R13 to 2018).
bool isSupportedDwgVersion(std::string_view version) noexcept;

}  // namespace tavrin::loader
