#pragma once

#include <chrono>
#include <cstdint>

namespace tavrin::loader::dwg {

// Bounds on one run of the LibreDWG module, so that a damaged file can neither exhaust the
// machine nor keep the worker busy for ever.
struct ModuleLimits {
  // The module's linear memory; exceeding it reads as LibreDWG's OUTOFMEM.
  std::uint64_t memoryCap = std::uint64_t{2} << 30;
  // Any one file of the module's in-memory file system; exceeding it reads as OUTOFMEM too.
  std::uint64_t fileCap = std::uint64_t{2} << 30;
  // Wall-clock time allowed for one run: a base plus a share per MiB of input.
  std::chrono::milliseconds timeBase{15000};
  std::chrono::milliseconds timePerMiB{1000};
};

}  // namespace tavrin::loader::dwg
