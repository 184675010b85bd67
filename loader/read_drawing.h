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

// Reads DWG bytes into a Drawing (the reader's warnings among its own), or fails with the
// reader's LoadError.
using DwgConverter = std::function<LoadResult<Drawing>(const Bytes& dwg)>;

// Reads a DWG or DXF file into a Drawing. Progress reports carry the stage "convert" once
// for a DWG and otherwise no stage (an empty one). Without a converter a DWG of a
// supported version fails with "dwgNotAvailable". Runs on the calling thread.
LoadResult<Drawing> readDrawing(Bytes bytes, std::string_view fileName,
                                const StageProgress& progress,
                                const DwgConverter* converter = nullptr, ReadStats* stats = nullptr,
                                const ReadOptions& options = {});

}  // namespace tavrin::loader
