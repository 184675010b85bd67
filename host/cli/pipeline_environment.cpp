#include "host/cli/pipeline_environment.h"

namespace tavrin::cli {

loader::PipelineEnvironment pipelineEnvironment() {
  loader::PipelineEnvironment env;
  // The stroke font is not bundled yet; without it the pipeline reports that texts will
  // not be drawn, which is the truth for this build.
  env.fetchFont = [](std::string_view) -> std::optional<loader::Bytes> { return std::nullopt; };
  return env;
}

}  // namespace tavrin::cli
