#pragma once

#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cli/command_line.h"
#include "pipeline/load_worker.h"
#include "scene/affine.h"

namespace tavrin::cli {

// Exit statuses of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitLoadError = 2;
inline constexpr int kExitReadError = 3;

struct InfoOptions {
  // Adds `texts`: the whole text index, one object per entry (`--texts`).
  bool texts = false;
  // Adds `search`: the hits of this query in display order (`--search QUERY`), searched
  // as the window searches, with its two options (`--exact`, `--whole-word`).
  std::optional<std::string> search;
  bool exact = false;
  bool wholeWord = false;
  // The object on one line, as JSON Lines wants it (several drawings).
  bool oneLine = false;
  // The layout `pick` and `measure` look at (`--layout`): model space when none.
  std::optional<std::string> layout;
  // Adds `pick`: the entity at this point (`--pick X,Y`).
  std::optional<scene::Vec2> pick;
  // Adds `measure`: what these points measure (`--measure X1,Y1,…`), the area too with
  // `--area`, each point snapped within `snap` (`--snap R`; for `pick` its radius).
  std::vector<scene::Vec2> measure;
  bool area = false;
  std::optional<double> snap;
};

// The options of parsed `info` arguments; a Czech message when a value is malformed.
[[nodiscard]] std::expected<InfoOptions, std::string> infoOptions(const ParsedArguments& parsed);

// The JSON that `tavrin info` prints for a read drawing. Field names are stable: later
// versions add fields, never rename them.
nlohmann::ordered_json infoJson(const std::string& file, const pipeline::LoadedDrawing& loaded,
                                const InfoOptions& options = {});

// `tavrin info DRAWING`: reads the drawing through the load service exactly as the window
// does, prints one JSON object on `out`, errors on `err`, and a progress bar on `err` when
// `progressBar` is set. Returns the exit status.
int runInfo(const std::string& path, std::ostream& out, std::ostream& err, bool progressBar,
            const InfoOptions& options = {});

// `tavrin info DRAWING…`: runInfo for each drawing in turn ("-" is standard input), each
// object on a line of its own when there are several (JSON Lines); a failure's line has
// `file`, `code` and `detail`. Returns the highest exit status.
int runInfos(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err,
             bool progressBar, InfoOptions options = {});

}  // namespace tavrin::cli
