// Reads any bytes as a DWG file through the engine the program uses (LibreDWG read through
// embind straight into a Drawing): the module's traps, limits and failures and whatever it
// hands the glue must all end in a load error or a drawing.

#include <cstddef>
#include <cstdint>

#include "loader/dwg/dwg_import.h"
#include "loader/read_drawing.h"

namespace {

const tavrin::loader::DwgConverter& converter() {
  // Smaller bounds than a user's load: a run spends its time on many inputs, not on one.
  static const tavrin::loader::DwgConverter instance = [] {
    tavrin::loader::dwg::ModuleLimits limits;
    limits.memoryCap = std::uint64_t{512} << 20;
    limits.fileCap = std::uint64_t{256} << 20;
    limits.timeBase = std::chrono::milliseconds(3000);
    return tavrin::loader::dwg::makeDwgConverter(limits);
  }();
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavrin::loader::Bytes bytes(data, data + size);
  (void)tavrin::loader::readDrawing(std::move(bytes), "fuzz.dwg", {}, &converter());
  return 0;
}
