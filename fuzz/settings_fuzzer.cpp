// Reads any text as the stored settings and as the stored recent list, as a start of the
// program does, and writes them back.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ui/app/recent.h"
#include "ui/app/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tavrin::app::Settings settings = tavrin::app::settingsFromText(text);
  (void)tavrin::app::settingsFromText(tavrin::app::settingsToText(settings));
  const tavrin::app::RecentList recent =
      tavrin::app::cleanRecent(nlohmann::json::parse(text, nullptr, false));
  (void)tavrin::app::recentToJson(recent).dump(-1, ' ', false,
                                               nlohmann::ordered_json::error_handler_t::replace);
  for (const tavrin::app::RecentEntry& e : recent) {
    (void)tavrin::app::locationText(e, 44);
  }
  return 0;
}
