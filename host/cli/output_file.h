#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "export/export_plan.h"

namespace tavrin::cli {

// Writes the bytes into the file at `path` itself: created when missing, otherwise
// truncated and overwritten, so that whoever holds the file open already (a thumbnail
// cache that made the file and reads it back through its own descriptor) sees the
// picture. Not atomic: a failed write can leave a partial file, which is why only the
// thumbnail, whose output is a scratch file of its caller, writes this way; exports write
// atomically. Fails with "failed" and the system's description of the error.
[[nodiscard]] std::expected<void, exporting::ExportError> writeFileInPlace(
    const std::string& path, std::span<const std::uint8_t> bytes);

// Writes all the bytes to an open descriptor (standard output), retrying short writes.
[[nodiscard]] std::expected<void, exporting::ExportError> writeAllTo(
    int fd, std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace tavrin::cli
