/*
 * Assembles the multi-line version report, asking Qt, ICU and zlib at run time and taking the
 * other versions from macros fixed at compile time.
 */
#include "host/version_text.h"

#include <gif_lib.h>
#include <unicode/uversion.h>
#include <zlib.h>

#include <QtGlobal>

#include <nlohmann/json.hpp>

namespace tavrin::host {

std::string versionText() {
  UVersionInfo icu{};
  u_getVersion(icu);
  char icuText[U_MAX_VERSION_STRING_LENGTH] = {};
  u_versionToString(icu, icuText);
  std::string text = "tavrin " TAVRIN_VERSION "\n";
  text += std::string("Qt ") + qVersion() + '\n';
  text += std::string("ICU ") + icuText + '\n';
  text += std::string("zlib ") + zlibVersion() + '\n';
  // These numbers come from the giflib header, so they name the version compiled against even when
  // another shared giflib is loaded.
  text += "giflib " + std::to_string(GIFLIB_MAJOR) + '.' + std::to_string(GIFLIB_MINOR) + '.' +
          std::to_string(GIFLIB_RELEASE) + '\n';
  text += "nlohmann-json " + std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + '.' +
          std::to_string(NLOHMANN_JSON_VERSION_MINOR) + '.' +
          std::to_string(NLOHMANN_JSON_VERSION_PATCH) + '\n';
#ifdef TAVRIN_LIBREDWG_WEB_VERSION
  text += "libredwg-web " TAVRIN_LIBREDWG_WEB_VERSION " (LibreDWG, wasm2c)\n";
#endif
  return text;
}

}  // namespace tavrin::host
