#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Files built into the executable at build time.
namespace tavrin::assets {

// The location under which the stroke font is asked for.
inline constexpr std::string_view kStrokeFontLocation = "/fonts/unicode.lff";
// The stroke font for the code points the first one lacks, beside it.
inline constexpr std::string_view kFallbackFontLocation = "/fonts/iso3098.lff";

// The bytes of the asset at `location`, or none for a location that names no built-in
// asset. The bytes are static: they live as long as the program. Any thread.
std::optional<std::span<const std::uint8_t>> embeddedAsset(std::string_view location) noexcept;

}  // namespace tavrin::assets
