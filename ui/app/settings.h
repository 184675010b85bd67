#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "export/export_plan.h"
#include "ui/app/key_value_store.h"

namespace tavrin::app {

inline constexpr std::string_view kSettingsKey = "tavrin.settings";

// The options of one export or print run as stored: the export module's record and the
// stored fields this version does not know, written back unchanged, so that a value
// written by a newer version survives a round trip.
struct ExportOptions : exporting::ExportOptions {
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();

  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

// The persisted preferences.
struct Settings {
  // "auto" (follow the system), "dark" or "light".
  std::string background = "auto";
  bool showLineweights = true;
  bool layersPanelOpen = true;
  // Stored under "export".
  ExportOptions exportOptions;
  ExportOptions print = printDefaults();
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();

  static ExportOptions printDefaults() {
    ExportOptions o;
    o.paper = "A4";
    return o;
  }
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The defaults overlaid by every stored field; "export" and "print" each overlay their own
// defaults field by field. A field of the wrong JSON type keeps its default (a typed record
// cannot hold it); unknown fields are kept. Text that is not a JSON record gives the
// defaults.
[[nodiscard]] Settings settingsFromText(std::string_view text);
[[nodiscard]] std::string settingsToText(const Settings& settings);

[[nodiscard]] Settings loadSettings(const KeyValueStore& store);
// A failure is ignored: the settings are not essential.
void saveSettings(KeyValueStore& store, const Settings& settings);

}  // namespace tavrin::app
