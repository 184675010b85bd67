#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "export/export_plan.h"

namespace tavrin::exporting {

// Writes the whole file or nothing: the bytes go to a new temporary file in the target's
// folder, are synced to disk and renamed over the target, so that a failed write (a full
// disk, a folder without write access) leaves no partial file and any earlier file of that
// name untouched. Fails with "failed" and the system's description of the error.
[[nodiscard]] std::expected<void, ExportError> writeFileAtomically(
    const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace tavrin::exporting
