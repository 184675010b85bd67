/*
 * Converts the preferences to and from JSON text and keeps that text in a key-value store under
 * one key. Reading starts from a default record and overlays it field by field, so a damaged value
 * costs only its own field. Names outside the known lists are collected in `extra` and appended
 * again on writing. A new field therefore has to be added to the reading, the writing and the list
 * of known names together.
 */
#include "ui/app/settings.h"

#include <cmath>
#include <limits>

namespace tavrin::app {

namespace {

using Json = nlohmann::ordered_json;

void take(const Json& from, const char* field, std::string& into) {
  const auto it = from.find(field);
  if (it != from.end() && it->is_string()) into = it->get<std::string>();
}

void take(const Json& from, const char* field, bool& into) {
  const auto it = from.find(field);
  if (it != from.end() && it->is_boolean()) into = it->get<bool>();
}

void take(const Json& from, const char* field, std::int64_t& into) {
  const auto it = from.find(field);
  if (it == from.end() || !it->is_number()) return;
  if (it->is_number_integer()) {
    into = it->get<std::int64_t>();
    return;
  }
  const double value = it->get<double>();
  constexpr double kLimit = 9.0e15;
  if (std::isfinite(value) && std::abs(value) < kLimit) into = std::llround(value);
}

// A known name is left out even when its value had the wrong type, so `"mono": "yes"` is not
// carried along and the next save writes the default.
Json extrasOf(const Json& from, std::initializer_list<const char*> known) {
  Json extra = Json::object();
  for (const auto& [name, value] : from.items()) {
    bool isKnown = false;
    for (const char* k : known) isKnown = isKnown || name == k;
    if (!isKnown) extra[name] = value;
  }
  return extra;
}

// Fields absent from `stored` keep what the caller put in `options`, which is how printing keeps
// its own paper default.
void overlay(const Json& stored, ExportOptions& options) {
  if (!stored.is_object()) return;
  take(stored, "format", options.format);
  take(stored, "range", options.range);
  take(stored, "paper", options.paper);
  take(stored, "orientation", options.orientation);
  take(stored, "mono", options.mono);
  take(stored, "lineweights", options.lineweights);
  take(stored, "longSide", options.longSide);
  take(stored, "darkBackground", options.darkBackground);
  take(stored, "scale", options.scale);
  take(stored, "pdfLayers", options.pdfLayers);
  take(stored, "searchableText", options.searchableText);
  // A stored scale this build cannot read is today's default rather than a failed export.
  if (!exporting::isValidScale(options.scale)) options.scale = "fit";
  // The window belongs to one drawing and is never stored; a stored "window" range
  // without one falls back to the extents.
  if (options.range == "window") options.range = "extents";
  options.extra =
      extrasOf(stored, {"format", "range", "paper", "orientation", "mono", "lineweights",
                        "longSide", "darkBackground", "scale", "pdfLayers", "searchableText"});
}

Json toJson(const ExportOptions& o) {
  Json j;
  j["format"] = o.format;
  j["range"] = o.range;
  j["paper"] = o.paper;
  j["orientation"] = o.orientation;
  j["mono"] = o.mono;
  j["lineweights"] = o.lineweights;
  j["longSide"] = o.longSide;
  j["darkBackground"] = o.darkBackground;
  j["scale"] = o.scale;
  j["pdfLayers"] = o.pdfLayers;
  j["searchableText"] = o.searchableText;
  // Known fields are written first and win, so a kept field can never replace a current value.
  for (const auto& [name, value] : o.extra.items()) {
    if (!j.contains(name)) j[name] = value;
  }
  return j;
}

}  // namespace

Settings settingsFromText(std::string_view text) {
  Settings settings;
  // With exceptions turned off, malformed text gives a discarded value, which is not an object and
  // so ends in the defaults.
  const Json stored = Json::parse(text, nullptr, false);
  if (!stored.is_object()) return settings;
  take(stored, "background", settings.background);
  take(stored, "showLineweights", settings.showLineweights);
  take(stored, "layersPanelOpen", settings.layersPanelOpen);
  if (const auto it = stored.find("export"); it != stored.end())
    overlay(*it, settings.exportOptions);
  if (const auto it = stored.find("print"); it != stored.end()) overlay(*it, settings.print);
  settings.extra =
      extrasOf(stored, {"background", "showLineweights", "layersPanelOpen", "export", "print"});
  return settings;
}

std::string settingsToText(const Settings& settings) {
  Json j;
  j["background"] = settings.background;
  j["showLineweights"] = settings.showLineweights;
  j["layersPanelOpen"] = settings.layersPanelOpen;
  j["export"] = toJson(settings.exportOptions);
  j["print"] = toJson(settings.print);
  for (const auto& [name, value] : settings.extra.items()) {
    if (!j.contains(name)) j[name] = value;
  }
  // Invalid UTF-8 in a string is replaced rather than thrown on, so saving cannot fail over a
  // badly encoded value.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Settings loadSettings(const KeyValueStore& store) {
  const std::optional<std::string> text = store.get(kSettingsKey);
  return text ? settingsFromText(*text) : Settings{};
}

void saveSettings(KeyValueStore& store, const Settings& settings) {
  (void)store.set(kSettingsKey, settingsToText(settings));
}

}  // namespace tavrin::app
