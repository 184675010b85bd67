// Splits any bytes into DXF tags, text or binary: never a crash, a hang or an exception.

#include <cstddef>
#include <cstdint>

#include "loader/tag_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavrin::loader::Bytes bytes(data, data + size);
  const auto tags = tavrin::loader::readTags(std::move(bytes), [](double) {});
  if (tags) {
    // Every tag the list claims must be readable.
    std::size_t total = 0;
    for (std::size_t i = 0; i < tags->size(); ++i) total += tags->value(i).size();
    (void)total;
  }
  return 0;
}
