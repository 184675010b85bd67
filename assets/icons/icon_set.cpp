/*
 * Reports the name, version, licence and homepage of the icon set.
 */
#include "assets/icons/icon_set.h"

namespace tavrin::assets {

IconSetInfo iconSetInfo() {
  return {"Lucide", TAVRIN_ICONS_VERSION, "ISC AND MIT", "https://lucide.dev"};
}

}  // namespace tavrin::assets
