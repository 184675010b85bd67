// Feeds any bytes to the single-instance message decoder, cut into pieces as a socket may
// deliver them: the first byte sets the piece length.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/commands/launch_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  tavrin::host::LaunchMessageDecoder decoder;
  while (!rest.empty()) {
    const std::size_t n = std::min(piece, rest.size());
    decoder.feed(rest.substr(0, n));
    rest.remove_prefix(n);
  }
  if (decoder.state() == tavrin::host::LaunchMessageDecoder::State::complete) {
    // A decoded message survives its own round trip.
    tavrin::host::LaunchMessageDecoder again;
    if (again.feed(tavrin::host::encodeLaunchMessage(decoder.message())) !=
        tavrin::host::LaunchMessageDecoder::State::complete) {
      __builtin_trap();
    }
  }
  return 0;
}
