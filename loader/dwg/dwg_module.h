#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "loader/load_error.h"

namespace tavrin::loader::dwg {

// Something went wrong inside the LibreDWG module itself (a trap, an abort, a conversion
// that ran past its time): not a classified result but a sign that the module can no
// longer be trusted. `message` is shown after "LibreDWG: ".
struct ModuleFailure {
  std::string message;
};

// What the DWG import needs from a loaded LibreDWG module. One thread at a time; the
// caller serialises conversions of one module.
class LibreDwgModule {
 public:
  LibreDwgModule() = default;
  virtual ~LibreDwgModule() = default;
  LibreDwgModule(const LibreDwgModule&) = delete;
  LibreDwgModule& operator=(const LibreDwgModule&) = delete;

  // The module's private in-memory file system: plain files directly under "/", never
  // on disk. Removing a missing file does nothing.
  virtual void writeFile(std::string_view path, const Bytes& bytes) = 0;
  [[nodiscard]] virtual bool exists(std::string_view path) const = 0;
  // Moves a file's content out and removes the file, so a large output is never copied;
  // none when there is no such file.
  virtual std::optional<Bytes> takeFile(std::string_view path) = 0;
  virtual void removeFile(std::string_view path) noexcept = 0;

  // Runs LibreDWG on "/a.dwg", writing the drawing as DXF text to "/a.dxf". Returns
  // LibreDWG's read result flags (0 when all went well), or the failure inside the module.
  virtual std::expected<std::uint32_t, ModuleFailure> dwgToDxf() = 0;
};

// Bounds on one conversion, so that a damaged file can neither exhaust the machine nor
// keep the worker busy for ever.
struct ModuleLimits {
  // The module's linear memory; exceeding it reads as LibreDWG's OUTOFMEM.
  std::uint64_t memoryCap = std::uint64_t{2} << 30;
  // Any one file of the in-memory file system (the DXF output above all); exceeding it
  // reads as OUTOFMEM too.
  std::uint64_t fileCap = std::uint64_t{2} << 30;
  // Wall-clock time allowed for one conversion: a base plus a share per MiB of input.
  std::chrono::milliseconds timeBase{15000};
  std::chrono::milliseconds timePerMiB{1000};
};

// Loads the LibreDWG module built into this program (the dwg2dxf WebAssembly module,
// translated to C): checks that it starts, and gives an empty file system. Each
// conversion then runs on a fresh instance of it that is discarded afterwards. All
// instances in the process run one at a time, whichever module object they belong to.
// Fails with the reason when the module cannot be started.
std::expected<std::unique_ptr<LibreDwgModule>, ModuleFailure> loadWasmModule(
    ModuleLimits limits = {});

}  // namespace tavrin::loader::dwg
