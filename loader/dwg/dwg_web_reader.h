#pragma once

#include "loader/drawing.h"
#include "loader/dwg/module_limits.h"
#include "loader/load_error.h"

namespace tavrin::loader::dwg {

// Reads a DWG file with the libredwg-web module (LibreDWG through embind) straight into
// the records the DXF reader produces. LibreDWG's read flags keep their meaning: 128 and
// above fail as "corrupted" with the flags, OUTOFMEM as "tooLarge", lower ones become a
// warning; a failure inside the module is "corrupted" with its reason.
LoadResult<Drawing> readDwgWeb(const Bytes& dwg, const ModuleLimits& limits = {});

}  // namespace tavrin::loader::dwg
