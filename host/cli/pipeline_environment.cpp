#include "host/cli/pipeline_environment.h"

#include "assets/embedded_assets.h"
#ifdef TAVRIN_WITH_DWG
#include "loader/dwg/dwg_import.h"
#endif

namespace tavrin::cli {

pipeline::PipelineEnvironment pipelineEnvironment() {
  pipeline::PipelineEnvironment env;
  // The stroke font is built into the executable; other locations name nothing.
  env.fetchFont = [](std::string_view url) -> std::optional<loader::Bytes> {
    const auto asset = assets::embeddedAsset(url);
    if (!asset) return std::nullopt;
    return loader::Bytes(asset->begin(), asset->end());
  };
#ifdef TAVRIN_WITH_DWG
  // Called once per worker, so each worker gets its own LibreDWG module cache.
  env.convertDwg = loader::dwg::makeDwgConverter();
#endif
  return env;
}

}  // namespace tavrin::cli
