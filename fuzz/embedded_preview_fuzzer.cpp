// Feeds any bytes to the search for a drawing's embedded preview (the DWG header's picture
// entries, a DXF's THUMBNAILIMAGE section), which runs on every file a thumbnail is asked
// for.

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/cli/embedded_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto preview = tavrin::cli::findEmbeddedPreview(std::span(data, size));
  if (preview) {
    // What is found is within the bounds the thumbnail relies on.
    if (preview->width <= 0 || preview->height <= 0 || preview->width > 8192 ||
        preview->height > 8192 || preview->image.empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
