#pragma once

#include "pipeline/load_worker.h"

namespace tavrin::cli {

// The outside services of the load pipeline in this build: where the font asset comes
// from and how DWG files are converted (in a build without DWG, none: DWG files then
// report dwgNotAvailable).
pipeline::PipelineEnvironment pipelineEnvironment();

}  // namespace tavrin::cli
