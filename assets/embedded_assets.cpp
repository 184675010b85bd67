/*
 * Matches a location by exact comparison against two fixed names and returns a view straight onto
 * the linked-in array, with no copy; any other string, the empty one included, yields nullopt.
 */
#include "assets/embedded_assets.h"

#include <cstddef>

namespace tavrin::assets {

namespace detail {
// Defined in the source generated from the font file.
extern const unsigned char kUnicodeLff[];
// The arrays are declared without a bound, so sizeof cannot give their length here.
extern const std::size_t kUnicodeLffSize;
extern const unsigned char kIso3098Lff[];
extern const std::size_t kIso3098LffSize;
}  // namespace detail

std::optional<std::span<const std::uint8_t>> embeddedAsset(std::string_view location) noexcept {
  if (location == kStrokeFontLocation) {
    return std::span<const std::uint8_t>(detail::kUnicodeLff, detail::kUnicodeLffSize);
  }
  if (location == kFallbackFontLocation) {
    return std::span<const std::uint8_t>(detail::kIso3098Lff, detail::kIso3098LffSize);
  }
  return std::nullopt;
}

}  // namespace tavrin::assets
