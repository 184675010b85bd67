/*
 * Produces the JSON report of `tavrin info` and drives the load behind it. runInfos hands each
 * path to runInfo, which reads the bytes, gives them to a load service and runs an event loop
 * until the completion callback has written its output and quit the loop. On success infoJson
 * builds the report from the scene and the drawing summary, and the callback then adds the pick,
 * measure and preview answers. JSON goes to one stream and messages to the other. Object keys come
 * out in the order the code assigns them, so moving an assignment changes the output.
 */
#include "host/cli/info_command.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/cli/drawing_input.h"
#include "host/cli/embedded_preview.h"
#include "host/cli/error_text.h"
#include "host/cli/event_loop.h"
#include "host/cli/inspect_json.h"
#include "host/cli/layout_choice.h"
#include "host/cli/pipeline_environment.h"
#include "host/cli/progress_bar.h"
#include "pipeline/load_service.h"
#include "search/text_search.h"

namespace tavrin::cli {

namespace {

using Json = nlohmann::ordered_json;

Json pointJson(const loader::Point3& p) {
  return Json{{"x", p.x}, {"y", p.y}, {"z", p.z}};
}

// Absent optional values are written as null instead of being left out, so a reader finds the same
// keys for every drawing.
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

Json errorJson(const std::string& file, const loader::LoadError& e) {
  Json j;
  j["file"] = file;
  j["code"] = std::string(name(e.code));
  j["detail"] = e.detail.empty() ? Json(nullptr) : Json(e.detail);
  return j;
}

}  // namespace

Json boundsJson(const std::optional<scene::Bounds>& b) {
  if (!b) return nullptr;
  return Json{{"minX", b->minX}, {"minY", b->minY}, {"maxX", b->maxX}, {"maxY", b->maxY}};
}

// An ordered object looks its keys up one by one, so filling it by key is quadratic; a damaged
// file can name hundreds of thousands of entity types. The entries go straight into the
// object's list instead, a repeated name keeping its first place and its last count, as
// filling by key would.
template <typename Pairs>
Json countsJson(const Pairs& pairs) {
  Json j = Json::object();
  auto& entries = j.get_ref<Json::object_t&>();
  // The keys are views of the names in `pairs`, which must therefore stay unchanged during the
  // call; the values are positions in `entries`, which stay right as the list grows because
  // nothing is removed.
  std::unordered_map<std::string_view, std::size_t> indexOf;
  indexOf.reserve(std::size(pairs));
  for (const auto& [name, count] : pairs) {
    const auto [it, fresh] = indexOf.try_emplace(name, entries.size());
    if (fresh) {
      static_cast<Json::object_t::Container&>(entries).emplace_back(name, count);
    } else {
      static_cast<Json::object_t::Container&>(entries)[it->second].second = count;
    }
  }
  return j;
}

Json textEntryJson(const scene::TextEntry& t) {
  Json j;
  j["text"] = t.text;
  j["kind"] = t.kind;
  j["layer"] = t.layer;
  j["layers"] = t.layers;
  j["layoutIndex"] = t.layoutIndex;
  j["quad"] = t.quad;
  j["blocks"] = t.blocks;
  if (t.tag) j["tag"] = *t.tag;
  return j;
}

std::expected<InfoOptions, std::string> infoOptions(const ParsedArguments& parsed) {
  InfoOptions options;
  options.texts = parsed.has("--texts");
  options.search = parsed.value("--search");
  options.exact = parsed.has("--exact");
  options.wholeWord = parsed.has("--whole-word");
  options.layout = parsed.value("--layout");
  if (const auto pick = parsed.value("--pick")) {
    auto points = parsePoints(*pick, 1);
    // parsePoints already refuses fewer than one point, so the size test catches the extra ones:
    // `1,2,3,4` parses as two points and gets the message written here, while a parse failure
    // passes its own text on.
    if (!points || points->size() != 1) {
      return std::unexpected("--pick: " +
                             (points ? std::string("čekám jeden bod X,Y") : points.error()));
    }
    options.pick = (*points)[0];
  }
  if (const auto measure = parsed.value("--measure")) {
    auto points = parsePoints(*measure, 2);
    if (!points) return std::unexpected("--measure: " + points.error());
    options.measure = std::move(*points);
  }
  options.area = parsed.has("--area");
  // Runs after --measure has been parsed, because it counts those points; --area without --measure
  // fails here too, since the list is then empty.
  if (options.area && options.measure.size() < 3) {
    return std::unexpected("--area: potřebuji --measure aspoň se třemi body");
  }
  if (const auto snap = parsed.value("--snap")) {
    const auto r = parseTolerance(*snap);
    if (!r) return std::unexpected("--snap: " + r.error());
    options.snap = *r;
  }
  return options;
}

// The scene supplies what is displayed and the summary supplies the file's own records; layers are
// matched between them by name and layouts by index. The search and texts parts are appended last,
// and their keys are missing when not requested.
Json infoJson(const std::string& file, const pipeline::LoadedDrawing& loaded,
              const InfoOptions& options) {
  const scene::Scene& scene = loaded.scene;
  const pipeline::DrawingSummary& drawing = loaded.drawing;
  Json j;
  j["file"] = file;
  j["format"] = scene.format;
  j["version"] = scene.version;
  j["tags"] = drawing.tagCount;
  // Rounds to three decimals: 12.34567 becomes 12346 / 1000 = 12.346. The `stats` object below
  // repeats both times unrounded.
  j["parseMs"] = std::round(scene.stats.parseMs * 1000) / 1000;
  j["buildMs"] = std::round(scene.stats.buildMs * 1000) / 1000;
  j["header"] = headerJson(drawing.header);

  // The drawing's layer records by name, looked up once per scene layer: a drawing can hold
  // a hundred thousand layers.
  std::unordered_map<std::string_view, const loader::Layer*> layerRecords;
  layerRecords.reserve(drawing.layers.size());
  // try_emplace keeps the first record when a name occurs twice. The map holds views and pointers
  // into `drawing.layers`, so it is only valid while that list is unchanged.
  for (const loader::Layer& r : drawing.layers) layerRecords.try_emplace(r.name, &r);
  Json layers = Json::array();
  for (const scene::LayerInfo& l : scene.layers) {
    Json lj;
    lj["name"] = l.name;
    lj["color"] = l.color;
    lj["aci"] = l.aci;
    const auto record = layerRecords.find(l.name);
    lj["trueColor"] = record != layerRecords.end() && record->second->trueColor
                          ? Json(*record->second->trueColor)
                          : Json(nullptr);
    lj["linetype"] = l.linetype;
    lj["lineweight"] = l.lineweight;
    lj["off"] = l.off;
    lj["frozen"] = l.frozen;
    lj["locked"] = l.locked;
    lj["entityCount"] = l.entityCount;
    layers.push_back(std::move(lj));
  }
  j["layers"] = std::move(layers);

  Json layouts = Json::array();
  // The two layout lists are paired by position; where the summary's list is shorter, the tab
  // order falls back to 0 and the entity counts to an empty object.
  for (std::size_t i = 0; i < scene.layouts.size(); ++i) {
    const scene::SceneLayout& l = scene.layouts[i];
    Json lj;
    lj["name"] = l.name;
    lj["tabOrder"] = i < drawing.layouts.size() ? drawing.layouts[i].tabOrder : 0;
    lj["isModel"] = l.isModel;
    lj["entityCount"] = l.entityCount;
    lj["entities"] =
        i < drawing.layouts.size() ? countsJson(drawing.layouts[i].entities) : Json::object();
    lj["bounds"] = boundsJson(l.bounds);
    lj["paper"] = boundsJson(l.paper);
    lj["originX"] = l.originX;
    lj["originY"] = l.originY;
    lj["batches"] = l.batches.size();
    std::size_t thin = 0, wide = 0, triangles = 0;
    for (const scene::Batch& b : l.batches) {
      thin += b.lines.size() / 4;
      // Reads two end points per step and counts the segment only when they differ: 1,2,1,2 is
      // skipped and 1,2,5,2 counts. The k + 3 bound keeps the read inside the array if its length
      // is not a multiple of four.
      for (std::size_t k = 0; k + 3 < b.wide.size(); k += 4) {
        if (b.wide[k] != b.wide[k + 2] || b.wide[k + 1] != b.wide[k + 3]) ++wide;
      }
      triangles += b.fills.size() / 6;
    }
    lj["segments"] = thin;
    lj["wideSegments"] = wide;
    lj["triangles"] = triangles;
    Json viewports = Json::array();
    for (const scene::SceneViewport& v : l.viewports) {
      viewports.push_back(Json{{"cx", v.cx},
                               {"cy", v.cy},
                               {"width", v.width},
                               {"height", v.height},
                               {"viewX", v.viewX},
                               {"viewY", v.viewY},
                               {"viewHeight", v.viewHeight},
                               {"twist", v.twist},
                               {"frozenLayers", v.frozenLayers}});
    }
    lj["viewports"] = std::move(viewports);
    layouts.push_back(std::move(lj));
  }
  j["layouts"] = std::move(layouts);
  j["blocks"] = drawing.blockCount;
  j["warnings"] = scene.warnings;
  j["unsupported"] = countsJson(scene.unsupported);
  j["notDrawn"] = countsJson(scene.notDrawn);
  // Kept as a list in order of first appearance, which becomes the key order of the output.
  std::vector<std::pair<std::string, std::int64_t>> textCounts;
  for (const scene::TextEntry& t : scene.texts) {
    const auto it = std::find_if(textCounts.begin(), textCounts.end(),
                                 [&](const auto& c) { return c.first == t.kind; });
    if (it == textCounts.end()) {
      textCounts.emplace_back(t.kind, 1);
    } else {
      ++it->second;
    }
  }
  j["textCounts"] = countsJson(textCounts);
  j["stats"] = Json{{"entities", scene.stats.entities},
                    {"segments", scene.stats.segments},
                    {"triangles", scene.stats.triangles},
                    {"buildMs", scene.stats.buildMs},
                    {"parseMs", scene.stats.parseMs}};
  if (options.search) {
    search::SearchOptions searchOptions;
    searchOptions.exact = options.exact;
    searchOptions.wholeWord = options.wholeWord;
    const search::SearchResult result =
        search::searchTexts(scene.texts, *options.search, searchOptions);
    Json hits = Json::array();
    for (const search::SearchHit& hit : result.hits) {
      // A negative index would turn into a huge unsigned value, so the single comparison with the
      // layout count below covers both ends of the range and gives an empty name.
      const auto layout = static_cast<std::size_t>(hit.entry->layoutIndex);
      const search::Snippet snippet = search::hitSnippet(hit);
      hits.push_back(Json{
          {"index", hit.index},
          {"kind", hit.entry->kind},
          {"layer", hit.entry->layer},
          {"layout", layout < scene.layouts.size() ? scene.layouts[layout].name : std::string()},
          {"start", hit.start},
          {"end", hit.end},
          {"snippet",
           Json{{"before", snippet.before}, {"match", snippet.match}, {"after", snippet.after}}}});
    }
    j["search"] = Json{{"query", *options.search},
                       {"exact", options.exact},
                       {"wholeWord", options.wholeWord},
                       {"truncated", result.truncated},
                       {"hits", std::move(hits)}};
  }
  if (options.texts) {
    Json texts = Json::array();
    for (const scene::TextEntry& t : scene.texts) texts.push_back(textEntryJson(t));
    j["texts"] = std::move(texts);
  }
  return j;
}

int runInfo(const std::string& path, std::ostream& out, std::ostream& err, bool progressBar,
            const InfoOptions& infoOptions) {
  const int indent = infoOptions.oneLine ? -1 : 2;
  auto bytes = readDrawing(path);
  if (!bytes) {
    err << errorLine(bytes.error());
    out << errorJson(path, bytes.error()).dump(indent) << '\n';
    return kExitReadError;
  }

  // Declared before the service, so that it is destroyed after it: the service's `post` function
  // keeps a reference to this loop.
  EventLoop loop;
  pipeline::LoadServiceOptions options;
  options.post = [&loop](std::move_only_function<void()> task) { loop.post(std::move(task)); };
  options.makeHandler = [] { return pipeline::makePipelineHandler(pipelineEnvironment()); };
  pipeline::LoadService service(std::move(options));

  ProgressBar bar(err);
  int status = kExitOk;
  const std::string name = drawingName(path);
  // Taken before the bytes move to the load; the picture itself is not kept.
  Json preview = nullptr;
  if (const auto found = findEmbeddedPreview(*bytes)) {
    preview = Json{
        {"width", found->width}, {"height", found->height}, {"format", formatName(found->format)}};
  }
  // Both callbacks capture locals by reference, so this function must not return before the
  // completion callback has run; loop.run() below holds it until then.
  service.load(
      std::move(*bytes), name,
      [&](std::string_view stage, double fraction) {
        if (progressBar) bar.show(stage, fraction);
      },
      [&](loader::LoadResult<pipeline::LoadedDrawing> result) {
        if (progressBar) bar.clear();
        const bool inspects = infoOptions.pick || !infoOptions.measure.empty();
        const std::optional<int> layout =
            result ? findLayout(result->scene, infoOptions.layout.value_or("0")) : std::nullopt;
        // Checked ahead of the success branch, so that the dereferences of `layout` there are
        // reached only with a value. An unknown layout prints its line on `err` and nothing on
        // `out`.
        if (result && inspects && !layout) {
          err << unknownLayoutLine(result->scene, infoOptions.layout.value_or("0"));
          status = kExitUsage;
        } else if (result) {
          Json j = infoJson(path, *result, infoOptions);
          if (infoOptions.pick) {
            j["pick"] = pickJson(result->scene, static_cast<std::size_t>(*layout),
                                 *infoOptions.pick, infoOptions.snap);
          }
          if (!infoOptions.measure.empty()) {
            // A missing --snap becomes 0, which turns snapping off in measureJson, whereas
            // pickJson gets the empty optional and chooses a default radius.
            j["measure"] =
                measureJson(result->scene, static_cast<std::size_t>(*layout), infoOptions.measure,
                            infoOptions.area, infoOptions.snap.value_or(0));
          }
          j["preview"] = std::move(preview);
          out << j.dump(indent) << '\n';
        } else {
          err << errorLine(result.error());
          out << errorJson(path, result.error()).dump(indent) << '\n';
          status = kExitLoadError;
        }
        // Reached from all three branches; without it loop.run() would go on waiting after a
        // failure.
        loop.quit();
      });
  loop.run();
  return status;
}

int runInfos(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err,
             bool progressBar, InfoOptions options) {
  // More than one path forces one-line objects whatever the caller set, since each line of JSON
  // Lines must be a complete object.
  options.oneLine = options.oneLine || paths.size() > 1;
  int worst = kExitOk;
  for (const std::string& path : paths) {
    if (paths.size() == 1) return runInfo(path, out, err, progressBar, options);
    std::ostringstream messages;
    // The messages are collected first so that each line can be given the drawing's name; the bar
    // is off because its output would land among them. A failure does not stop the loop: statuses
    // 0, 3, 2 give 3.
    worst = std::max(worst, runInfo(path, out, messages, false, options));
    err << namedLines(messages.str(), drawingName(path));
    // Each line reaches a reading pipe as soon as its drawing is done.
    out.flush();
  }
  return worst;
}

}  // namespace tavrin::cli
