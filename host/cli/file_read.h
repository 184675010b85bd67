#pragma once

#include <string>

#include "loader/load_error.h"

namespace tavrin::cli {

// Reads a whole regular file. Failures carry the read codes of the open pipeline:
// "fileMissing", "accessDenied" or "readFailed" (a folder, a device, a FIFO, a read error,
// …), or "tooLarge" for a file the readers could not take or memory cannot hold ("File too
// large"), with the system's text as detail. Never blocks on a FIFO; never throws.
loader::LoadResult<loader::Bytes> readWholeFile(const std::string& path);

}  // namespace tavrin::cli
