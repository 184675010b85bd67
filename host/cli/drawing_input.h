#pragma once

#include <string>

#include "loader/load_error.h"

namespace tavrin::cli {

// The operand that names standard input instead of a file.
inline constexpr const char* kStandardInput = "-";

// The name a drawing goes by in planned file names, titles and messages: the file name
// without its folder, or "vykres" for standard input (whose format is found from its
// content, as for any file).
[[nodiscard]] std::string drawingName(const std::string& path);

// The whole drawing: a file through readWholeFile, or standard input for "-", read to its
// end and bounded like a file (beyond what the readers can take it is "tooLarge", and
// reading stops there). Never throws.
[[nodiscard]] loader::LoadResult<loader::Bytes> readDrawing(const std::string& path);

}  // namespace tavrin::cli
