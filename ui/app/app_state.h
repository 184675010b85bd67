#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "loader/load_error.h"
#include "scene/scene.h"
#include "search/text_search.h"
#include "ui/app/inspection.h"
#include "ui/app/measure_tool.h"
#include "ui/app/ports.h"
#include "ui/app/recent.h"
#include "ui/app/settings.h"

namespace tavrin::app {

// Progress of an open in flight.
struct LoadingState {
  // "read", "convert", "parse", "build" or "render".
  std::string stage;
  double fraction = 0;
  std::string name;
  friend bool operator==(const LoadingState&, const LoadingState&) = default;
};

// The overall percentage the progress card shows for a stage and its fraction; none for
// "convert", whose bar runs without a known end.
[[nodiscard]] inline std::optional<double> progressPercent(const LoadingState& loading) {
  const double f = loading.fraction < 0 ? 0 : loading.fraction > 1 ? 1 : loading.fraction;
  if (loading.stage == "read") return f * 10;
  if (loading.stage == "convert") return std::nullopt;
  if (loading.stage == "parse") return 10 + f * 60;
  if (loading.stage == "build") return 70 + f * 25;
  return 95 + f * 5;
}

// The error dialog's content.
struct OpenError {
  // A load pipeline code (corrupted, …) or a read code (fileMissing, …).
  loader::LoadErrorCode code = loader::LoadErrorCode::internal;
  std::string detail;
  // The drawing's display name, possibly empty.
  std::string name;
  // The recent entry's locator, only for opens from the recent list.
  std::optional<std::string> recentPath;
  friend bool operator==(const OpenError&, const OpenError&) = default;
};

// Progress of an export or print in flight.
struct BusyState {
  // "render" or "encode".
  std::string stage;
  double fraction = 0;
};

struct ToastAction {
  std::string label;
  std::function<void()> run;
};

// Everything the window shows; the window is a view of it. Changed only by the
// controller, on the user-interface thread.
struct AppState {
  std::shared_ptr<const scene::Scene> scene;
  std::string fileName;
  std::optional<std::string> filePath;
  int layoutIndex = 0;
  std::optional<LoadingState> loading;
  std::optional<OpenError> error;
  RecentList recent;
  std::optional<std::string> currentRecentKey;
  // The open recent-drawings menu and its horizontal position.
  std::optional<double> recentMenuLeft;
  std::string toast;
  std::optional<ToastAction> toastAction;
  std::optional<WorldPoint> cursor;
  bool dragging = false;
  bool fullscreen = false;
  bool aboutOpen = false;
  bool zoomWindowActive = false;
  // "export", "print" or none.
  std::optional<std::string> dialogMode;
  // The options the dialog opens with instead of the stored ones: those it had when the
  // user left it to drag a window, with the window once dragged.
  std::optional<ExportOptions> dialogOptions;
  // While the user drags the range "window": the dialog ("export" or "print") to return to.
  std::optional<std::string> pickingWindowFor;
  std::optional<BusyState> busy;
  Settings settings;
  bool systemDark = false;
  LayerSet hiddenLayers;
  bool compact = false;
  bool layersDrawerOpen = false;
  // Text search: the query and options outlive the panel; the result holds pointers into
  // `scene`'s text index and is emptied whenever the scene goes.
  bool searchOpen = false;
  std::string searchQuery;
  bool searchExact = false;
  bool searchWholeWord = false;
  search::SearchResult searchResult;
  // Raised whenever searchResult is replaced, so that views rebuild only then.
  std::uint64_t searchRevision = 0;
  // Index into searchResult.hits; -1 for none.
  int activeHit = -1;
  // Raised when an open panel is asked for again, so that it focuses its field.
  std::uint64_t searchFocusToken = 0;
  // The entity a click picked, shown in the properties panel; none when cleared.
  std::optional<Inspection> inspected;
  // The measure tool while it is on: its points, and the snap the last point took.
  std::optional<MeasureSession> measure;
  std::optional<scene::SnapKind> measureSnap;
  // Counts the viewer's view changes, so that overlays drawn in drawing coordinates follow.
  std::uint64_t viewTick = 0;

  [[nodiscard]] bool darkBackground() const {
    return settings.background == "auto" ? systemDark : settings.background == "dark";
  }
  [[nodiscard]] bool layersVisible() const {
    return compact ? layersDrawerOpen : settings.layersPanelOpen;
  }
  // The shown layout's name ("layouts.model" for model space); empty without a drawing.
  [[nodiscard]] std::string layoutName() const;
};

}  // namespace tavrin::app
