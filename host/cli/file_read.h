#pragma once

#include <string>

#include "loader/load_error.h"

namespace tavrin::cli {

// Reads a whole file. Failures carry the read codes of the open pipeline: "fileMissing",
// "accessDenied" or "readFailed" (a folder, a device error, …), with the system's text as
// detail.
loader::LoadResult<loader::Bytes> readWholeFile(const std::string& path);

}  // namespace tavrin::cli
