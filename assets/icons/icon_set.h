#pragma once

#include <string_view>

// The outline icon set built into the window as Qt resources, for the About dialog's list
// of libraries and the window's icon lookups.
namespace tavrin::assets {

struct IconSetInfo {
  std::string_view name;
  std::string_view version;
  // SPDX identifiers: the set is ISC, its icons that come from Feather are MIT.
  std::string_view licence;
  std::string_view homepage;
};

[[nodiscard]] IconSetInfo iconSetInfo();

// Where the icon named `name` (the set's own file name without ".svg") lies among the
// resources, and where the set's licence text and the program's own icon lie.
inline constexpr std::string_view kIconResourceFolder = ":/iconset/icons/";
inline constexpr std::string_view kIconLicenceResource = ":/iconset/LICENSE";
inline constexpr std::string_view kAppIconResource = ":/icon.svg";

}  // namespace tavrin::assets
