#pragma once

#include <cstdint>
#include <string>

#include "loader/load_error.h"

namespace tavrin::cli {

// The largest drawing file worth reading for a process whose data may take `dataLimit`
// bytes (its RLIMIT_DATA; no limit reads as the largest value): what the readers' 32-bit
// offsets allow, or less where loading the file (about a dozen times its size at the
// peak, with the picture) could not fit.
[[nodiscard]] std::uint64_t fileSizeLimit(std::uint64_t dataLimit) noexcept;

// Reads a drawing file whole. Failures carry the read codes of the open pipeline:
// "fileMissing", "accessDenied" or "readFailed" (a folder, a device, a FIFO, a read error,
// …), or "tooLarge" for a file larger than `maxBytes` or than memory can hold ("File too
// large"), with the system's text as detail; the size is checked before anything is read
// or allocated. The first bytes are read first: when they already show that no reader
// takes the file (loader::detectFormat fails on them with the file's name), only they are
// returned, and the load refuses them with the code it would give the whole file. Never
// blocks on a FIFO; never throws.
loader::LoadResult<loader::Bytes> readWholeFile(const std::string& path, std::uint64_t maxBytes);
// Whether `path` names an existing regular file whose first bytes show a DWG or a DXF by
// their content alone, whatever its name. Opens without blocking on a FIFO and reads only
// the first bytes; never throws.
[[nodiscard]] bool isDrawingFile(const std::string& path) noexcept;
// The same with the limit of this process: fileSizeLimit of its RLIMIT_DATA.
loader::LoadResult<loader::Bytes> readWholeFile(const std::string& path);

}  // namespace tavrin::cli
