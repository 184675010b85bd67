/*
 * Turns the text of a sample manifest into records, skipping a malformed one without losing its
 * neighbours, and builds the address that opens a sample.
 */
#include "ui/app/samples.h"

#include <nlohmann/json.hpp>

namespace tavrin::app {

namespace {

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string_view::npos;
}

}  // namespace

std::vector<SampleEntry> parseSampleManifest(std::string_view json) {
  const nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
  std::vector<SampleEntry> samples;
  if (!value.is_array()) return samples;
  for (const nlohmann::json& item : value) {
    if (!item.is_object()) continue;
    const auto file = item.find("file");
    const auto size = item.find("size");
    if (file == item.end() || !file->is_string() || size == item.end() || !size->is_number()) {
      continue;
    }
    const std::string name = file->get<std::string>();
    const double bytes = size->get<double>();
    // Written as a negation, the lower check also rejects NaN, and the upper bound keeps the cast
    // to 64 bits defined; a fraction is cut, so 12.7 becomes 12.
    if (!isPlainFileName(name) || !(bytes >= 0) || bytes > 9e15) continue;
    samples.push_back({name, static_cast<std::int64_t>(bytes)});
  }
  return samples;
}

std::string sampleAddress(std::string_view file) {
  return "qrc:/samples/" + std::string(file);
}

}  // namespace tavrin::app
