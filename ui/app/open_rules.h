#pragma once

#include <string>
#include <string_view>

#include "loader/load_error.h"
#include "scene/scene.h"
#include "ui/app/app_state.h"
#include "ui/app/ports.h"

// Small rules of opening a drawing, kept apart from the controller so they read alone.
namespace tavrin::app {

// The read code of a failure's text: fileMissing, accessDenied, tooLarge (a file the host
// refused as larger than it can read) or readFailed.
[[nodiscard]] loader::LoadErrorCode classifyReadError(std::string_view text);

// The layers that are off or frozen in the drawing: hidden when it opens.
[[nodiscard]] LayerSet initialHiddenLayers(const scene::Scene& scene);

// The message strip's text about what the drawing holds that is not shown: the entity
// types the reader skipped or the builder could not draw, with their counts
// ("errors.unsupportedEntities"), and the raster images ("errors.images"), joined by a
// space; empty when there is nothing to say.
[[nodiscard]] std::string unsupportedText(const scene::Scene& scene);

// The texts the error dialog shows, as the user reads them.
struct ErrorDialogTexts {
  std::string heading;
  std::string name;
  // The code's text with the detail filled in; "errors.internal" for an unknown code.
  std::string message;
  // What the details disclosure shows; empty when it is not offered (no detail, or a
  // message that already contains it).
  std::string detail;
  bool offersRemoval = false;
};
[[nodiscard]] ErrorDialogTexts errorDialogTexts(const OpenError& error);

// The developer's summary line of a loaded drawing, beginning with "[CAD] ".
[[nodiscard]] std::string loadSummaryLine(std::string_view name, const scene::Scene& scene);

}  // namespace tavrin::app
