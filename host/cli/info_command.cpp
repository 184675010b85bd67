#include "host/cli/info_command.h"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "host/cli/event_loop.h"
#include "host/cli/file_read.h"
#include "host/cli/pipeline_environment.h"
#include "loader/load_service.h"

namespace tavrin::cli {

namespace {

using Json = nlohmann::ordered_json;

Json pointJson(const loader::Point3& p) {
  return Json{{"x", p.x}, {"y", p.y}, {"z", p.z}};
}

Json headerJson(const loader::DrawingHeader& h) {
  Json j;
  j["version"] = h.version;
  j["insUnits"] = h.insUnits;
  j["ltscale"] = h.ltscale;
  j["pdmode"] = h.pdmode;
  j["pdsize"] = h.pdsize;
  j["dimScale"] = h.dimScale ? Json(*h.dimScale) : Json(nullptr);
  j["extMin"] = h.extMin ? pointJson(*h.extMin) : Json(nullptr);
  j["extMax"] = h.extMax ? pointJson(*h.extMax) : Json(nullptr);
  return j;
}

Json layerJson(const loader::Layer& l) {
  Json j;
  j["name"] = l.name;
  j["color"] = l.color;
  j["trueColor"] = l.trueColor ? Json(*l.trueColor) : Json(nullptr);
  j["linetype"] = l.linetype;
  j["lineweight"] = l.lineweight;
  j["off"] = l.off;
  j["frozen"] = l.frozen;
  j["locked"] = l.locked;
  return j;
}

Json errorJson(const std::string& file, const loader::LoadError& e) {
  Json j;
  j["file"] = file;
  j["code"] = e.code;
  j["detail"] = e.detail.empty() ? Json(nullptr) : Json(e.detail);
  return j;
}

// A compact one-line bar, redrawn in place: "parse  [########------------]  40 %".
class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& err) : m_err(err) {}
  void show(std::string_view stage, double fraction) {
    const int percent = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
    if (stage == m_stage && percent == m_percent) return;
    m_stage = std::string(stage);
    m_percent = percent;
    constexpr int kWidth = 24;
    const int filled = percent * kWidth / 100;
    m_err << '\r' << std::left << std::setw(8) << m_stage << '['
          << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(kWidth - filled), '-') << "] " << std::right
          << std::setw(3) << percent << " %" << std::flush;
    m_drawn = true;
  }
  void clear() {
    if (m_drawn) m_err << '\r' << std::string(48, ' ') << '\r' << std::flush;
  }

 private:
  std::ostream& m_err;
  std::string m_stage;
  int m_percent = -1;
  bool m_drawn = false;
};

}  // namespace

Json infoJson(const std::string& file, const loader::DrawingSummary& s) {
  Json j;
  j["file"] = file;
  j["format"] = s.format;
  j["version"] = s.header.version;
  j["tags"] = s.tagCount;
  j["parseMs"] = std::round(s.parseMs * 1000) / 1000;
  j["header"] = headerJson(s.header);
  Json layers = Json::array();
  for (const auto& l : s.layers) layers.push_back(layerJson(l));
  j["layers"] = std::move(layers);
  Json layouts = Json::array();
  for (const auto& l : s.layouts) {
    Json lj;
    lj["name"] = l.name;
    lj["tabOrder"] = l.tabOrder;
    lj["isModel"] = l.isModel;
    lj["entityCount"] = l.entityCount;
    Json counts = Json::object();
    for (const auto& [type, count] : l.entities) counts[type] = count;
    lj["entities"] = std::move(counts);
    layouts.push_back(std::move(lj));
  }
  j["layouts"] = std::move(layouts);
  j["blocks"] = s.blockCount;
  j["warnings"] = s.warnings;
  Json unsupported = Json::object();
  for (const auto& [type, count] : s.unsupported) unsupported[type] = count;
  j["unsupported"] = std::move(unsupported);
  return j;
}

int runInfo(const std::string& path, std::ostream& out, std::ostream& err, bool progressBar) {
  auto bytes = readWholeFile(path);
  if (!bytes) {
    err << "tavrin: " << bytes.error().message() << '\n';
    out << errorJson(path, bytes.error()).dump(2) << '\n';
    return kExitReadError;
  }

  EventLoop loop;
  loader::LoadServiceOptions options;
  options.post = [&loop](std::move_only_function<void()> task) { loop.post(std::move(task)); };
  options.makeHandler = [] { return loader::makePipelineHandler(pipelineEnvironment()); };
  loader::LoadService service(std::move(options));

  ProgressBar bar(err);
  int status = kExitOk;
  const std::string name =
      path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  service.load(
      std::move(*bytes), name,
      [&](std::string_view stage, double fraction) {
        if (progressBar) bar.show(stage, fraction);
      },
      [&](loader::LoadResult<loader::DrawingSummary> result) {
        if (progressBar) bar.clear();
        if (result) {
          out << infoJson(path, *result).dump(2) << '\n';
        } else {
          err << "tavrin: " << result.error().message() << '\n';
          out << errorJson(path, result.error()).dump(2) << '\n';
          status = kExitLoadError;
        }
        loop.quit();
      });
  loop.run();
  return status;
}

}  // namespace tavrin::cli
