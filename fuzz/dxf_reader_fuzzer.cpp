// Reads any bytes as a DXF drawing: it opens with warnings or fails with a load error.

#include <cstddef>
#include <cstdint>

#include "loader/read_drawing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavrin::loader::Bytes bytes(data, data + size);
  (void)tavrin::loader::readDrawing(std::move(bytes), "fuzz.dxf", {});
  return 0;
}
