#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/drawing.h"
#include "loader/dxf_reader.h"
#include "loader/load_error.h"

namespace tavrin::loader {

// DXF text made from a DWG file, with the converter's own warnings; or the drawing
// itself, when the converter reads DWG straight into records.
struct DwgConversion {
  Bytes dxf;
  std::vector<std::string> warnings;
  std::optional<Drawing> drawing;
};

// Turns DWG bytes into DXF bytes, or fails with the conversion's LoadError.
using DwgConverter = std::function<LoadResult<DwgConversion>(const Bytes& dwg)>;

// Reads a DWG or DXF file into a Drawing. Progress reports carry the stage "convert" once
// for a DWG and otherwise no stage (an empty one). Without a converter a DWG of a
// supported version fails with "dwgNotAvailable". Runs on the calling thread.
LoadResult<Drawing> readDrawing(Bytes bytes, std::string_view fileName,
                                const StageProgress& progress,
                                const DwgConverter* converter = nullptr, ReadStats* stats = nullptr,
                                const ReadOptions& options = {});

}  // namespace tavrin::loader
