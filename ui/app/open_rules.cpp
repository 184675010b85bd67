#include "ui/app/open_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/i18n/catalogue.h"

namespace tavrin::app {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// "os error 5" but not "os error 50": the number must end where the match ends.
bool hasOsError(std::string_view text, std::string_view number) {
  const std::string needle = "os error " + std::string(number);
  // The search goes on past a longer number, so "os error 50, os error 5" is still found for "5"
  // at its second hit.
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + 1)) {
    const std::size_t end = at + needle.size();
    if (end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end]))) return true;
  }
  return false;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view n) { return text.find(n) != std::string_view::npos; });
}

// The number of the last "errno N" in the text (the desktop's read failures end with it),
// or nothing.
std::optional<int> systemErrorNumber(std::string_view text) {
  constexpr std::string_view kTag = "errno ";
  const std::size_t at = text.rfind(kTag);
  if (at == std::string_view::npos) return std::nullopt;
  int number = 0;
  const char* first = text.data() + at + kTag.size();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end == first) return std::nullopt;
  return number;
}

}  // namespace

loader::LoadErrorCode classifyReadError(std::string_view text) {
  const std::string t = lower(text);
  // The system's number where the host gives one: its words may be in any language.
  if (const std::optional<int> number = systemErrorNumber(t)) {
    switch (*number) {
      case ENOENT:
      case ENOTDIR: return loader::LoadErrorCode::fileMissing;
      case EACCES:
      case EPERM: return loader::LoadErrorCode::accessDenied;
      case EFBIG: return loader::LoadErrorCode::tooLarge;
      default: return loader::LoadErrorCode::readFailed;
    }
  }
  if (hasOsError(t, "2") || hasOsError(t, "3") ||
      containsAny(
          t, {"not found", "no such file", "cannot find", "filenotfound", "enoent", "http 404"})) {
    return loader::LoadErrorCode::fileMissing;
  }
  if (hasOsError(t, "5") || containsAny(t, {"denied", "permission", "securityexception",
                                            "not allowed", "forbidden", "http 403"})) {
    return loader::LoadErrorCode::accessDenied;
  }
  // The host refuses a file larger than the readers or memory can take with this text.
  if (containsAny(t, {"file too large"})) return loader::LoadErrorCode::tooLarge;
  return loader::LoadErrorCode::readFailed;
}

LayerSet initialHiddenLayers(const scene::Scene& scene) {
  LayerSet hidden;
  for (const scene::LayerInfo& layer : scene.layers) {
    // Either flag is enough to hide the layer, matching by name as the rest of the hidden set
    // does.
    if (layer.off || layer.frozen) hidden.insert(layer.name);
  }
  return hidden;
}

std::string unsupportedText(const scene::Scene& scene) {
  std::int64_t images = 0;
  // What the reader skipped and what the builder could not draw are one list to the user:
  // either way the objects are missing from the picture. A type in both is named once.
  // The index keeps the merge linear: a damaged file can name hundreds of thousands of types.
  std::vector<std::pair<std::string_view, std::int64_t>> types;
  std::unordered_map<std::string_view, std::size_t> indexOf;
  indexOf.reserve(scene.unsupported.size() + scene.notDrawn.size());
  auto add = [&types, &indexOf](std::string_view type, std::int64_t count) {
    const auto [it, fresh] = indexOf.try_emplace(type, types.size());
    if (fresh) {
      types.emplace_back(type, count);
    } else {
      types[it->second].second += count;
    }
  };
  for (const auto& [type, count] : scene.unsupported) {
    if (type == "IMAGE") {
      images += count;
      continue;
    }
    add(type, count);
  }
  for (const auto& [type, count] : scene.notDrawn) add(type, count);
  std::string list;
  for (const auto& [type, count] : types) {
    if (!list.empty()) list += ", ";
    list += std::string(type) + " (" + std::to_string(count) + ")";
  }
  std::string text;
  if (!list.empty()) text = i18n::messageText("errors.unsupportedEntities", {{"list", list}});
  if (images > 0) {
    if (!text.empty()) text += ' ';
    text += i18n::messageText("errors.images", {{"count", images}});
  }
  return text;
}

ErrorDialogTexts errorDialogTexts(const OpenError& error) {
  ErrorDialogTexts t;
  t.heading = i18n::messageText("errors.title");
  t.name = error.name;
  t.message = i18n::messageText("errors." + std::string(name(error.code)),
                                {{"detail", error.detail}}, i18n::messageText("errors.internal"));
  const bool detailInMessage = error.code == loader::LoadErrorCode::dwgNotAvailable ||
                               error.code == loader::LoadErrorCode::unsupportedDwgVersion;
  if (!error.detail.empty() && !detailInMessage) t.detail = error.detail;
  t.offersRemoval = error.recentPath.has_value();
  return t;
}

std::string loadSummaryLine(std::string_view name, const scene::Scene& scene) {
  // Times are rounded to whole milliseconds, so 12.6 is printed as 13.
  const scene::SceneStats& s = scene.stats;
  return "[CAD] " + std::string(name) + ": " + std::to_string(s.entities) + " entit, " +
         std::to_string(s.segments) + " úseček, " + std::to_string(s.triangles) +
         " trojúhelníků, parsování " + std::to_string(std::llround(s.parseMs)) + " ms, geometrie " +
         std::to_string(std::llround(s.buildMs)) + " ms";
}

}  // namespace tavrin::app
