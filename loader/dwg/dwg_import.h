#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "loader/dwg/module_limits.h"
#include "loader/load_error.h"
#include "loader/read_drawing.h"

namespace tavrin::loader::dwg {

// LibreDWG's read result flags. A result may hold several; 128 (CLASSESNOTFOUND) and
// above means the read failed, whichever bits are set.
enum class ReadFlag : std::uint32_t {
  WRONGCRC = 1,
  NOTYETSUPPORTED = 2,
  UNHANDLEDCLASS = 4,
  INVALIDTYPE = 8,
  INVALIDHANDLE = 16,
  INVALIDEED = 32,
  VALUEOUTOFBOUNDS = 64,
  CLASSESNOTFOUND = 128,
  SECTIONNOTFOUND = 256,
  PAGENOTFOUND = 512,
  INTERNALERROR = 1024,
  INVALIDDWG = 2048,
  IOERROR = 4096,
  OUTOFMEM = 8192,
};
inline constexpr std::uint32_t kCriticalThreshold = 128;

// The warning a read with these flags below the critical threshold earns ("DWG načteno s
// výhradami: …"), or empty when none of the warning flags is set.
std::string readFlagWarning(std::uint32_t flags);

// The error a read with these result flags ends in: OUTOFMEM as "tooLarge", the critical
// threshold and above, or a read that left no drawing, as "corrupted" with the flags;
// none when the drawing can be used (with the warning of `readFlagWarning`).
std::optional<LoadError> readFlagError(std::uint32_t flags, bool hasDrawing);

// The converter the load pipeline reads DWG with: LibreDWG on a fresh, sandboxed instance
// per file, straight into a Drawing. Never throws; safe to call from several threads (runs
// take turns).
DwgConverter makeDwgConverter(ModuleLimits limits = {});

}  // namespace tavrin::loader::dwg
