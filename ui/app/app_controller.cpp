/*
 * Keeps the application's state and carries out what the user does: opening drawings, switching
 * layouts and layers, searching, measuring, exporting and printing. An action changes m_state,
 * passes the matching order to the viewer if there is one, and calls changed() so that the window
 * redraws itself from the state. Longer work goes through the services and comes back in
 * callbacks, which test the alive token before touching the controller. Opens are numbered by
 * m_generation so that a late result cannot replace a newer drawing. start() connects the viewer
 * and the bridge; stop() undoes that, so later callbacks must cope with a null viewer.
 */
#include "ui/app/app_controller.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "export/gif_encoder.h"
#include "export/pdf_writer.h"
#include "ui/app/export_form.h"
#include "ui/app/open_rules.h"
#include "ui/app/panel_rules.h"
#include "ui/bridge/locators.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::app {

namespace {

using namespace std::chrono_literals;

constexpr auto kUnsupportedToast = 6000ms;
constexpr auto kRecentUndoToast = 6000ms;
// A little longer than the undo offer, so that an undo in its last moment still counts.
constexpr auto kForgetDelay = 6500ms;
// Passed to the viewer's snapshot as its limit for a recent entry's picture.
constexpr int kThumbnailSide = 320;
constexpr int kJpegQuality = 92;
constexpr auto kExportFailureToast = 7000ms;
// Typing pauses this long before the search runs.
constexpr auto kSearchDelay = 120ms;
constexpr auto kLayerShownToast = 3500ms;
constexpr auto kPickWindowToast = 6000ms;
// How near a click must come to an entity to pick it.
constexpr double kPickPixels = 4;
// How near a measure click must come to a snap point to take it.
constexpr double kSnapPixels = 8;

// A query of white space alone counts as no query, so scheduleSearch clears the result instead of
// searching for spaces.
bool blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Looks at the ending alone, in either case: "PLAN.DWG" passes and "plan.dwg.txt" does not.
bool isDrawingName(std::string_view name) {
  return bridge::endsWithIgnoreCase(name, ".dxf") || bridge::endsWithIgnoreCase(name, ".dwg");
}

}  // namespace

// Empty when there is no scene or the index is out of range. The sign is tested before the cast,
// because -1 as a size_t would be a huge index. The model layout shows a translated name instead
// of the one stored in the drawing.
std::string AppState::layoutName() const {
  if (!scene || layoutIndex < 0 || static_cast<std::size_t>(layoutIndex) >= scene->layouts.size()) {
    return {};
  }
  const scene::SceneLayout& layout = scene->layouts[static_cast<std::size_t>(layoutIndex)];
  return layout.isModel ? i18n::messageText("layouts.model") : layout.name;
}

AppController::AppController(AppServices services) : m_services(std::move(services)) {
  // Without a clock, recent entries get the time 0 instead of a call to an empty function, which
  // would throw.
  if (!m_services.now) m_services.now = [] { return std::int64_t{0}; };
  m_state.settings = loadSettings(m_services.store);
  m_state.recent = loadRecent(m_services.store);
  // The merged record is written back at once, except over a damaged store: that is
  // replaced only when the user changes something.
  if (!m_services.store.damaged()) {
    saveSettings(m_services.store, m_state.settings);
    // The recent list is rewritten just when its stored keys are outdated; the settings are
    // written back without such a test.
    if (storedKeysOutdated(m_services.store)) saveRecent(m_services.store, m_state.recent);
  }
}

// The two timers are cancelled by their ids while the scheduler is still reachable. Other delayed
// tasks, such as the thumbnail and forget tasks, find the alive token expired and return.
AppController::~AppController() {
  stop();
  if (m_toastTimer) m_services.scheduler.cancel(*m_toastTimer);
  if (m_searchTimer) m_services.scheduler.cancel(*m_searchTimer);
}

// Methods call this after a change to m_state is complete, since the handler may read the state at
// once. Some leave it to showToast or hideToast, which end with this call.
void AppController::changed() {
  if (m_onChange) m_onChange();
}

void AppController::log(std::string_view line) const {
  if (m_services.console) {
    m_services.console(line);
  } else {
    std::cerr << line << '\n';
  }
}

// The viewer is kept by address, so it must live until stop() has run. The pointer may be null;
// zoom and window picking then do nothing. Settings reach the viewer before the handed-over files
// are asked for, so the first drawing appears with the right theme.
void AppController::start(ViewerPort& viewer, PointerPort* pointer) {
  m_viewer = &viewer;
  m_pointer = pointer;
  viewer.setViewChangeHandler([this, alive = alive()] {
    if (alive.expired()) return;
    // The state holds no copy of the view itself. The counter gives the window a value that
    // differs after a pan or zoom.
    ++m_state.viewTick;
    changed();
  });
  applyViewerSettings();
  m_subscriptions.push_back(m_services.bridge.onFileDrop(
      [this, alive = alive()](bridge::DropPhase phase,
                              bridge::Deferred<std::vector<bridge::OpenedFile>> files) {
        if (!alive.expired()) onDrop(phase, std::move(files));
      }));
  m_subscriptions.push_back(m_services.bridge.onOpenRequest([this, alive = alive()] {
    if (!alive.expired()) takeHandedOver();
  }));
  takeHandedOver();
}

// Ends the subscriptions before letting go of the viewer, and removes the view handler while the
// viewer pointer is still valid. A second call finds an empty list and a null viewer and does
// nothing harmful, which matters because the destructor calls it too.
void AppController::stop() {
  for (bridge::Unsubscribe& end : m_subscriptions) {
    if (end) end();
  }
  m_subscriptions.clear();
  if (m_viewer) m_viewer->setViewChangeHandler({});
  m_viewer = nullptr;
  m_pointer = nullptr;
}

void AppController::applyViewerSettings() {
  if (!m_viewer) return;
  m_viewer->setTheme(m_state.darkBackground());
  m_viewer->setShowLineweights(m_state.settings.showLineweights);
}

// Compares what is in effect before and after, so the viewer is told about the theme or the
// lineweights just when they really change. Equal settings return early, without a write to the
// store or a redraw.
void AppController::setSettings(Settings settings) {
  if (settings == m_state.settings) return;
  const bool wasDark = m_state.darkBackground();
  const bool hadLineweights = m_state.settings.showLineweights;
  m_state.settings = std::move(settings);
  if (m_viewer && wasDark != m_state.darkBackground()) m_viewer->setTheme(m_state.darkBackground());
  if (m_viewer && hadLineweights != m_state.settings.showLineweights) {
    m_viewer->setShowLineweights(m_state.settings.showLineweights);
  }
  saveSettings(m_services.store, m_state.settings);
  changed();
}

// Updates the state and the store together but does not call changed(); the callers do that,
// directly or through hideToast.
void AppController::storeRecent(RecentList list) {
  m_state.recent = std::move(list);
  saveRecent(m_services.store, m_state.recent);
}

// --- opening ---------------------------------------------------------------------------

void AppController::openFile(bridge::OpenedFile file) {
  // Takes a new number for this open. If A gets 1 and B then gets 2, A's progress and result
  // compare 1 with 2 and are dropped, whichever finishes first.
  const std::int64_t generation = ++m_generation;
  m_state.error.reset();
  m_state.loading = LoadingState{"parse", 0, file.name};
  changed();
  // Read before the bytes move to the worker.
  const auto size = static_cast<std::int64_t>(file.bytes.size());
  // From here on `file` carries just its name and path; the size was taken above because the
  // emptied byte buffer can no longer tell it.
  loader::Bytes bytes = std::move(file.bytes);
  // A copy is needed, because `file` moves into the completion below while the loader and the
  // progress callback still use the name.
  std::string name = file.name;
  auto progress = [this, alive = alive(), generation, name](std::string_view stage,
                                                            double fraction) {
    // The state is changed here without a lock, so the loader must deliver its callbacks on the
    // controller's thread.
    if (alive.expired() || generation != m_generation) return;
    m_state.loading = LoadingState{std::string(stage), fraction, name};
    changed();
  };
  auto done = [this, alive = alive(), generation, size,
               file = std::move(file)](loader::LoadResult<pipeline::LoadedDrawing> result) mutable {
    if (alive.expired() || generation != m_generation) return;
    // A failed load leaves the previous scene in place: the error and the end of loading are all
    // that change.
    if (!result) {
      m_state.error = OpenError{result.error().code, result.error().detail, file.name, {}};
      m_state.loading.reset();
      changed();
      return;
    }
    auto scene = std::make_shared<const scene::Scene>(std::move(result->scene));
    m_state.loading = LoadingState{"render", 0.5, file.name};
    changed();
    // One frame with the progress card at "render", then the scene goes in.
    m_services.scheduler.afterNextFrame([this, alive, generation, size, file = std::move(file),
                                         scene = std::move(scene)]() mutable {
      if (alive.expired()) return;
      install(generation, std::move(file), size, std::move(scene));
    });
  };
  m_services.loader.load(std::move(bytes), std::move(name), std::move(progress), std::move(done));
}

void AppController::install(std::int64_t generation, bridge::OpenedFile file, std::int64_t size,
                            std::shared_ptr<const scene::Scene> scene) {
  // A newer open that began while this one waited for its frame wins.
  if (generation != m_generation) return;
  // Hidden layers start afresh from the new drawing; the user's choice for the previous one is not
  // carried over.
  const LayerSet hidden = initialHiddenLayers(*scene);
  m_state.hiddenLayers = hidden;
  // The result points into the old scene's texts: it goes before the scene does.
  clearSearchResult();
  // The searcher holds a reference to the old scene's text index, so it has to go before
  // m_state.scene is replaced. The next runSearch makes a new one.
  m_searcher.reset();
  m_state.scene = scene;
  m_state.fileName = file.name;
  m_state.filePath = file.path;
  m_state.layoutIndex = 0;
  m_state.inspected.reset();
  m_state.measure.reset();
  // The window lays out the drawing area as it applies this state.
  changed();
  // The resize comes after the state change and before the scene, so the viewer receives the
  // drawing with its area already at the new size.
  if (m_viewer) {
    m_viewer->resizeNow();
    m_viewer->setScene(scene, hidden, 0);
  }
  recordRecent(file, size, *scene);
  // An empty text means there is nothing to report, and no message is shown.
  if (const std::string text = unsupportedText(*scene); !text.empty()) {
    showToast(text, kUnsupportedToast);
  }
  log(loadSummaryLine(file.name, *scene));
  if (!scene->warnings.empty()) {
    log("[CAD] Upozornění:");
    for (const std::string& w : scene->warnings) log("[CAD]   " + w);
  }
  if (!scene->notDrawn.empty()) {
    std::string line = "[CAD] Zatím nevykreslováno:";
    for (const auto& [type, count] : scene->notDrawn) {
      line += " " + type + " (" + std::to_string(count) + ")";
    }
    log(line);
  }
  // Loading ends last, which keeps openExportDialog refusing until the viewer has the scene. An
  // open search with a query is then run again for the new drawing.
  m_state.loading.reset();
  scheduleSearch();
  changed();
}

void AppController::recordRecent(const bridge::OpenedFile& file, std::int64_t size,
                                 const scene::Scene& scene) {
  // A file without a path could not be opened again from the list, so it gets no entry and no
  // thumbnail.
  if (!file.path) return;
  const std::string key = locatorKey(*file.path);
  m_state.currentRecentKey = key;
  RecentEntry entry;
  entry.name = file.name;
  entry.path = *file.path;
  entry.source = locatorKind(*file.path);
  entry.size = size;
  // Another format name is left out, so the entry keeps its default for this field.
  if (scene.format == "DWG" || scene.format == "DXF") entry.format = scene.format;
  entry.openedAt = m_services.now();
  storeRecent(upsertRecent(m_state.recent, entry));
  // Two frames later the drawing is on screen; only then is a thumbnail worth taking.
  m_services.scheduler.afterNextFrame([this, alive = alive(), key, path = *file.path] {
    if (alive.expired()) return;
    m_services.scheduler.afterNextFrame([this, alive, key, path] {
      // The key is compared again after the two frames. If a drawing with another key has been
      // recorded meanwhile, the snapshot would show the wrong drawing and is not taken.
      if (alive.expired() || !m_viewer || m_state.currentRecentKey != key) return;
      std::optional<std::string> thumb = m_viewer->snapshot(kThumbnailSide);
      if (!thumb) return;
      RecentPatch patch;
      patch.thumb = std::move(thumb);
      storeRecent(patchRecent(m_state.recent, path, patch));
      changed();
    });
  });
}

// Prefers the name remembered in the recent list, matched by key rather than by the raw locator,
// and otherwise derives one from the locator.
std::string AppController::displayNameOf(const std::string& locator) const {
  const std::string key = locatorKey(locator);
  const auto entry = std::find_if(m_state.recent.begin(), m_state.recent.end(),
                                  [&](const RecentEntry& e) { return e.key == key; });
  return entry != m_state.recent.end() ? entry->name : bridge::fileNameOf(locator);
}

// Ends the reading step with the error dialog. recentPath is set when the open came from the
// recent list, and it is what lets removeErrorFromRecent find the entry.
void AppController::failRead(const std::string& text, const std::string& name,
                             const std::optional<std::string>& recentPath) {
  m_state.loading.reset();
  m_state.error = OpenError{classifyReadError(text), text, name, recentPath};
  changed();
}

void AppController::openLocator(const std::string& locator, bool fromRecent) {
  const std::string name = displayNameOf(locator);
  m_state.loading = LoadingState{"read", 0, name};
  changed();
  // The reading step is not numbered: its progress and its failure show even while
  // another open runs.
  m_services.bridge.readFile(locator, [this, alive = alive(), locator, name, fromRecent](
                                          bridge::BridgeResult<bridge::OpenedFile> file) mutable {
    if (alive.expired()) return;
    if (!file) {
      failRead(file.error(), name, fromRecent ? std::optional(locator) : std::nullopt);
      return;
    }
    // A content: address need not contain a file name, so the name that comes back may lack a
    // drawing ending. The name looked up before the read then replaces it.
    if (bridge::startsWithIgnoreCase(locator, "content:") && !isDrawingName(file->name)) {
      file->name = name;
    }
    openFile(std::move(*file));
  });
}

// Works like openLocator but reads through the fetcher. A missing fetcher is reported as a read
// failure, so the progress card does not stay up.
void AppController::openUrl(const std::string& address, const std::string& name, bool fromRecent) {
  m_state.loading = LoadingState{"read", 0, name};
  changed();
  const std::optional<std::string> recentPath = fromRecent ? std::optional(address) : std::nullopt;
  if (!m_services.fetcher) {
    failRead("no fetcher for " + address, name, recentPath);
    return;
  }
  m_services.fetcher->fetch(address, [this, alive = alive(), address, name, recentPath](
                                         bridge::BridgeResult<bridge::Bytes> bytes) mutable {
    if (alive.expired()) return;
    if (!bytes) {
      failRead(bytes.error(), name, recentPath);
      return;
    }
    // The address takes the place of the path, so a fetched drawing enters the recent list too and
    // can be reopened from there.
    openFile(bridge::OpenedFile{name, address, std::move(*bytes)});
  });
}

void AppController::openRecent(const RecentEntry& entry) {
  if (entry.source == "url") {
    openUrl(entry.path, entry.name, true);
  } else {
    openLocator(entry.path, true);
  }
}

void AppController::openSample(const std::string& address, const std::string& name) {
  openUrl(address, name, false);
}

void AppController::openFromDialog() {
  m_services.bridge.openFileDialog(
      [this, alive = alive()](bridge::BridgeResult<std::optional<bridge::OpenedFile>> chosen) {
        if (alive.expired()) return;
        // Two levels of result: an error is shown, with an empty name because no file is known
        // yet, while an empty choice means the dialog was cancelled and changes nothing.
        if (!chosen) {
          failRead(chosen.error(), "", std::nullopt);
          return;
        }
        if (*chosen) openFile(std::move(**chosen));
      });
}

void AppController::onDrop(bridge::DropPhase phase,
                           bridge::Deferred<std::vector<bridge::OpenedFile>> files) {
  // Before the drop the files are not touched. Entering turns the dragging state on and the other
  // phases turn it off.
  if (phase != bridge::DropPhase::drop) {
    setDragging(phase == bridge::DropPhase::enter);
    return;
  }
  setDragging(false);
  files.then([this, alive = alive()](bridge::BridgeResult<std::vector<bridge::OpenedFile>> read) {
    if (alive.expired()) return;
    if (!read) {
      // Drop failures are not classified: the dropped file was there a moment ago.
      m_state.error = OpenError{loader::LoadErrorCode::readFailed, read.error(), "", {}};
      changed();
      return;
    }
    std::vector<bridge::OpenedFile>& list = *read;
    if (list.empty()) return;
    // The first file with a drawing ending wins, otherwise the first file of the list. Dropping
    // notes.txt and plan.dwg opens plan.dwg; dropping notes.txt alone opens that and leaves the
    // verdict to the loader.
    auto chosen = std::find_if(list.begin(), list.end(),
                               [](const bridge::OpenedFile& f) { return isDrawingName(f.name); });
    if (chosen == list.end()) chosen = list.begin();
    openFile(std::move(*chosen));
  });
}

// Runs at start and again on an open request from the bridge, so both ways of handing over files
// end in openLocator.
void AppController::takeHandedOver() {
  m_services.bridge.startupFiles([this, alive = alive()](std::vector<std::string> files) {
    if (alive.expired() || files.empty()) return;
    // Only the last one opens: a window shows one drawing.
    m_state.error.reset();
    m_state.recentMenuLeft.reset();
    openLocator(files.back());
  });
}

// --- error dialog ----------------------------------------------------------------------

void AppController::closeError() {
  if (!m_state.error) return;
  m_state.error.reset();
  changed();
}

void AppController::removeErrorFromRecent() {
  if (!m_state.error || !m_state.error->recentPath) return;
  // Copied because the reset on the next line destroys the error that holds it, and the locator is
  // still needed afterwards.
  const std::string locator = *m_state.error->recentPath;
  m_state.error.reset();
  storeRecent(removeRecent(m_state.recent, locator));
  changed();
  m_services.bridge.forget(locator);
}

// --- recent list -----------------------------------------------------------------------

void AppController::removeRecentWithUndo(const RecentEntry& entry) {
  // The whole list is copied before the removal, so undo brings the entry back at its old position
  // with its thumbnail.
  RecentList remembered = m_state.recent;
  storeRecent(removeRecent(m_state.recent, entry.path));
  changed();
  showToast(i18n::messageText("recent.removed", {{"name", entry.name}}), kRecentUndoToast,
            ToastAction{i18n::messageText("recent.undo"), [this, alive = alive(), remembered] {
                          if (alive.expired()) return;
                          storeRecent(remembered);
                          hideToast();
                        }});
  m_services.scheduler.after(
      kForgetDelay, [this, alive = alive(), key = locatorKey(entry.path), path = entry.path] {
        // The entry may be back by now, through undo or because the drawing was opened again. The
        // bridge forgets the path just when its key is still absent from the list.
        if (alive.expired() || containsKey(m_state.recent, key)) return;
        m_services.bridge.forget(path);
      });
}

// The same scheme as for one entry: the full list is kept for undo, and the bridge is told to
// forget after the delay, separately for the entries that have not returned.
void AppController::clearRecentWithUndo() {
  RecentList remembered = m_state.recent;
  storeRecent({});
  changed();
  showToast(i18n::messageText("recent.cleared"), kRecentUndoToast,
            ToastAction{i18n::messageText("recent.undo"), [this, alive = alive(), remembered] {
                          if (alive.expired()) return;
                          storeRecent(remembered);
                          hideToast();
                        }});
  m_services.scheduler.after(kForgetDelay, [this, alive = alive(), remembered] {
    if (alive.expired()) return;
    for (const RecentEntry& e : remembered) {
      if (!containsKey(m_state.recent, e.key)) m_services.bridge.forget(e.path);
    }
  });
}

void AppController::setRecentMenu(std::optional<double> left) {
  m_state.recentMenuLeft = left;
  changed();
}

// --- view ------------------------------------------------------------------------------

void AppController::selectLayout(int index) {
  if (!m_state.scene || index < 0 ||
      static_cast<std::size_t>(index) >= m_state.scene->layouts.size()) {
    return;
  }
  if (index != m_state.layoutIndex) m_state.inspected.reset();
  m_state.layoutIndex = index;
  if (m_viewer) m_viewer->setLayout(index);
  changed();
}

// The layer commands below end here, so the state and the viewer get the same set.
void AppController::setHiddenLayers(LayerSet hidden) {
  m_state.hiddenLayers = std::move(hidden);
  if (m_viewer) m_viewer->setHiddenLayers(m_state.hiddenLayers);
  changed();
}

// In the compact window the layers are a drawer whose state lasts for this run. In the wide window
// they are a panel whose state is a setting, so setSettings saves it and reports the change.
void AppController::toggleLayers() {
  if (m_state.compact) {
    m_state.layersDrawerOpen = !m_state.layersDrawerOpen;
    changed();
    return;
  }
  Settings s = m_state.settings;
  s.layersPanelOpen = !s.layersPanelOpen;
  setSettings(std::move(s));
}

void AppController::closeLayers() {
  if (m_state.compact) {
    m_state.layersDrawerOpen = false;
    changed();
    return;
  }
  Settings s = m_state.settings;
  s.layersPanelOpen = false;
  setSettings(std::move(s));
}

void AppController::toggleLayer(const std::string& name) {
  setHiddenLayers(toggledLayer(m_state.hiddenLayers, name));
}

void AppController::setLayersVisible(const std::vector<std::string>& names, bool visible) {
  setHiddenLayers(withLayersVisible(m_state.hiddenLayers, names, visible));
}

void AppController::isolateLayer(const std::string& name) {
  if (!m_state.scene) return;
  setHiddenLayers(isolatedLayer(m_state.scene->layers, name));
}

void AppController::openSearch() {
  if (!m_state.scene) return;
  if (m_state.searchOpen) {
    // The search is open already, so just the counter moves, which lets the window notice a
    // repeated request.
    ++m_state.searchFocusToken;
  } else {
    m_state.searchOpen = true;
    if (m_state.compact) m_state.layersDrawerOpen = false;
    scheduleSearch();
  }
  changed();
}

// The query is kept. scheduleSearch sees searchOpen off, so it cancels a waiting search and clears
// the result; opening the search again runs the same query.
void AppController::closeSearch() {
  if (!m_state.searchOpen) return;
  m_state.searchOpen = false;
  scheduleSearch();
  changed();
}

void AppController::setSearchQuery(std::string query) {
  if (query == m_state.searchQuery) return;
  m_state.searchQuery = std::move(query);
  scheduleSearch();
  changed();
}

void AppController::setSearchExact(bool exact) {
  if (exact == m_state.searchExact) return;
  m_state.searchExact = exact;
  scheduleSearch();
  changed();
}

void AppController::setSearchWholeWord(bool wholeWord) {
  if (wholeWord == m_state.searchWholeWord) return;
  m_state.searchWholeWord = wholeWord;
  scheduleSearch();
  changed();
}

void AppController::clearSearchResult() {
  // The revision moves if there was something to clear, so clearing an empty result does not look
  // like a new one.
  if (!m_state.searchResult.hits.empty() || m_state.searchResult.truncated)
    ++m_state.searchRevision;
  m_state.searchResult = {};
  m_state.activeHit = -1;
}

// Restarts the wait on each call. Typing "ab" with 50 ms between the letters cancels the first
// timer and gives one search, 120 ms after the "b". Without a scene, an open search or a real
// query, the result is cleared at once with no wait.
void AppController::scheduleSearch() {
  if (m_searchTimer) m_services.scheduler.cancel(*m_searchTimer);
  m_searchTimer.reset();
  if (!m_state.scene || !m_state.searchOpen || blank(m_state.searchQuery)) {
    clearSearchResult();
    return;
  }
  m_searchTimer = m_services.scheduler.after(kSearchDelay, [this, alive = alive()] {
    if (alive.expired()) return;
    // The timer has fired, so its id is dropped; otherwise a later call would cancel a task that
    // is over.
    m_searchTimer.reset();
    runSearch();
  });
}

void AppController::runSearch() {
  if (!m_state.scene) return;
  // Made on the first search of a drawing and kept, so later searches reuse its prepared texts. It
  // refers to the scene's text index, which is why install() drops it first.
  if (!m_searcher) m_searcher = std::make_unique<search::TextSearcher>(m_state.scene->texts);
  // The limit stays at its default of 5000 hits; if more entries match, the result is marked
  // truncated.
  search::SearchOptions options;
  options.exact = m_state.searchExact;
  options.wholeWord = m_state.searchWholeWord;
  m_state.searchResult = m_searcher->search(m_state.searchQuery, options);
  ++m_state.searchRevision;
  m_state.activeHit = -1;
  changed();
}

// Brings a hit into view in a fixed order: its hidden layers are shown, then its layout is
// selected, then the view zooms. The zoom comes last because the entry's corners are coordinates
// of its own layout.
void AppController::selectHit(int index) {
  const std::vector<search::SearchHit>& hits = m_state.searchResult.hits;
  if (!m_state.scene || index < 0 || static_cast<std::size_t>(index) >= hits.size()) return;
  m_state.activeHit = index;
  const scene::TextEntry& entry = *hits[static_cast<std::size_t>(index)].entry;
  // Holds just those of the entry's layers that are hidden now. If it is empty, neither the layers
  // nor the message strip change.
  const std::vector<std::string> shown = hiddenLayersOf(entry, m_state.hiddenLayers);
  if (!shown.empty()) {
    m_state.hiddenLayers = withLayersVisible(m_state.hiddenLayers, shown, true);
    if (m_viewer) m_viewer->setHiddenLayers(m_state.hiddenLayers);
    std::string list;
    for (const std::string& name : shown) list += (list.empty() ? "" : ", ") + name;
    showToast(i18n::messageText("search.layerShown", {{"list", list}}), kLayerShownToast);
  }
  // The index comes from the drawing's data, so it is checked against the layouts before the
  // switch; an index out of range leaves the current layout.
  if (entry.layoutIndex != m_state.layoutIndex && entry.layoutIndex >= 0 &&
      static_cast<std::size_t>(entry.layoutIndex) < m_state.scene->layouts.size()) {
    m_state.layoutIndex = entry.layoutIndex;
    m_state.inspected.reset();
    if (m_viewer) m_viewer->setLayout(entry.layoutIndex);
  }
  if (m_viewer) {
    m_viewer->zoomToWorld(search::quadBounds(entry.quad), hitZoomCap(entry));
    // In the compact window the view is then moved vertically by half of m_searchCover: a value of
    // 300 moves it by 150.
    if (m_state.compact && m_searchCover > 0) m_viewer->panBy(0, m_searchCover / 2);
  }
  changed();
}

void AppController::stepSearch(int direction) {
  const auto n = static_cast<int>(m_state.searchResult.hits.size());
  if (n == 0 || direction == 0) return;
  const int step = direction > 0 ? 1 : -1;
  const int active = m_state.activeHit;
  // With no active hit, forward starts at the first and backward at the last. Otherwise it wraps
  // round: from 0 of 3 hits going back, (-1 % 3 + 3) % 3 gives 2. Adding n is needed because %
  // keeps the minus sign in C++.
  const int next = active < 0 ? (step > 0 ? 0 : n - 1) : ((active + step) % n + n) % n;
  selectHit(next);
}

void AppController::zoomBy(double factor) {
  if (m_state.scene && m_viewer) m_viewer->zoomAt(factor);
}

void AppController::zoomExtents() {
  if (m_state.scene && m_viewer) m_viewer->zoomExtents();
}

void AppController::viewBack() {
  if (m_state.scene && m_viewer) m_viewer->viewBack();
}

void AppController::viewForward() {
  if (m_state.scene && m_viewer) m_viewer->viewForward();
}

// The state switches at once and the bridge's answer is ignored, so a refused request does not set
// it back.
void AppController::setFullscreenMode(bool on) {
  m_state.fullscreen = on;
  changed();
  m_services.bridge.setFullscreen(on, [](bridge::BridgeResult<void>) {});
}

void AppController::toggleBackground() {
  Settings s = m_state.settings;
  // Takes the opposite of the background in effect, so one that followed the system becomes a
  // fixed choice.
  s.background = m_state.darkBackground() ? "light" : "dark";
  setSettings(std::move(s));
}

void AppController::toggleLineweights() {
  Settings s = m_state.settings;
  s.showLineweights = !s.showLineweights;
  setSettings(std::move(s));
}

// Refused while a drawing loads or an export runs. An active zoom or pick mode is ended first, and
// options left from an earlier pick are dropped, so the dialog does not open with an old window.
void AppController::openExportDialog(const std::string& mode) {
  if (!m_state.scene || m_state.loading || m_state.busy) return;
  if (m_state.zoomWindowActive && m_pointer) m_pointer->setZoomWindowMode(false);
  m_state.zoomWindowActive = false;
  m_state.pickingWindowFor.reset();
  m_state.dialogOptions.reset();
  m_state.dialogMode = mode;
  changed();
}

void AppController::closeExportDialog() {
  if (m_state.busy) return;
  m_state.dialogMode.reset();
  m_state.dialogOptions.reset();
  changed();
}

// Closes the dialog for the time of the pick. Its mode moves to pickingWindowFor and its options
// to dialogOptions; onWindowPicked or toggleZoomWindow later moves the mode back, which reopens
// it.
void AppController::pickExportWindow(const ExportOptions& options) {
  if (!m_pointer || !m_state.dialogMode || m_state.busy) return;
  m_state.pickingWindowFor = m_state.dialogMode;
  m_state.dialogOptions = options;
  m_state.dialogMode.reset();
  m_state.zoomWindowActive = true;
  m_pointer->setPickWindowMode(true);
  showToast(i18n::messageText("export.pickWindow"), kPickWindowToast);
  changed();
}

void AppController::onWindowPicked(double x1, double y1, double x2, double y2) {
  if (!m_state.pickingWindowFor || !m_viewer) return;
  const std::optional<WorldPoint> a = m_viewer->screenToWorld(x1, y1);
  const std::optional<WorldPoint> b = m_viewer->screenToWorld(x2, y2);
  ExportOptions options = m_state.dialogOptions.value_or(ExportOptions{});
  // Both corners must be known and differ in x and in y, since a rectangle without width or height
  // cannot be exported. The corners may come in any order: (50, 10) and (20, 40) give the bounds
  // 20, 10, 50, 40.
  if (a && b && a->x != b->x && a->y != b->y) {
    options.range = "window";
    options.window = scene::Bounds{std::min(a->x, b->x), std::min(a->y, b->y), std::max(a->x, b->x),
                                   std::max(a->y, b->y)};
  }
  // Without a usable rectangle the dialog comes back as it was left.
  if (!options.window && options.range == "window") options.range = "extents";
  m_state.dialogOptions = std::move(options);
  m_state.dialogMode = std::exchange(m_state.pickingWindowFor, std::nullopt);
  m_state.zoomWindowActive = false;
  // Also reports the whole change, because hideToast ends with changed().
  hideToast();
}

// Makes a plan just to learn its notes. Without a viewer, or with options that cannot be planned,
// there are no notes; the error itself appears when the export runs.
std::vector<std::string> AppController::scaleNotes(const ExportOptions& options) const {
  if (!m_viewer) return {};
  const auto plan = exporting::planExport(m_viewer->exportView(), options);
  return plan ? scaleNoteKeys(*plan, options) : std::vector<std::string>{};
}

void AppController::runExport(const ExportOptions& options) {
  if (!m_viewer || m_state.busy) return;
  const bool print = m_state.dialogMode == "print";
  Settings settings = m_state.settings;
  // Printing and exporting remember their options separately, so one does not overwrite the
  // other's paper or scale.
  ExportOptions& stored = print ? settings.print : settings.exportOptions;
  stored = options;
  // A dragged window belongs to this drawing and this moment; the next dialog starts over.
  if (stored.range == "window") {
    stored.range = "extents";
    stored.window.reset();
  }
  // Just the stored copy was altered above; `options` still holds the dragged window, and the plan
  // below uses it.
  setSettings(std::move(settings));
  m_state.busy = BusyState{"render", 0};
  changed();

  const exporting::ExportView view = m_viewer->exportView();
  const auto plan = exporting::planExport(view, options);
  // busy is already set at this point, so the early exits go through exportFailed, which clears
  // it; a plain return would block further exports.
  if (!plan) {
    exportFailed(plan.error(), print);
    return;
  }
  if (print) {
    runPrint(*plan, options);
    return;
  }
  if (options.format != "pdf") {
    runRasterExport(*plan, options);
    return;
  }
  if (!m_services.exporter) {
    exportFailed({exporting::ExportErrorCode::failed, "export worker"}, false);
    return;
  }
  // The layout's name goes into the file name for a paper layout; a model export is named after
  // the drawing without it.
  const std::optional<std::string_view> layoutName =
      plan->isPaper ? std::optional<std::string_view>(plan->layout->name) : std::nullopt;
  std::string name = exporting::exportFileName(m_state.fileName, layoutName, options.format);
  // The input is built here and moved into the work function, so the worker does not read m_state
  // while the user goes on working.
  exporting::PdfInput input = exporting::pdfInput(*plan, options, name, view.hidden);
  m_services.exporter->run(
      [input = std::move(input)](const exporting::WorkProgress& progress) {
        return exporting::buildPdf(input, progress);
      },
      [this, alive = alive()](double fraction) {
        // Progress that arrives after the export has ended is dropped; otherwise it would set busy
        // again with nothing left to clear it.
        if (alive.expired() || !m_state.busy) return;
        m_state.busy = BusyState{"render", fraction};
        changed();
      },
      [this, alive = alive(), name = std::move(name)](exporting::ExportOutcome outcome) mutable {
        if (alive.expired()) return;
        if (!outcome) {
          exportFailed(outcome.error(), false);
          return;
        }
        saveExport(std::move(name), "application/pdf", std::move(*outcome));
      });
}

// The progress callback shared by raster export and printing, with the same guard against late
// reports as the PDF export.
std::function<void(double)> AppController::renderProgress() {
  return [this, alive = alive()](double fraction) {
    if (alive.expired() || !m_state.busy) return;
    m_state.busy = BusyState{"render", fraction};
    changed();
  };
}

// Two stages: the viewer draws the picture, then it is encoded. GIF is encoded by the export
// worker, while the other formats are encoded by the viewer right in this callback.
void AppController::runRasterExport(const exporting::ExportPlan& plan,
                                    const ExportOptions& options) {
  const std::optional<std::string_view> layoutName =
      plan.isPaper ? std::optional<std::string_view>(plan.layout->name) : std::nullopt;
  std::string name = exporting::exportFileName(m_state.fileName, layoutName, options.format);
  // A format without a known type is saved as plain binary data instead of failing.
  const std::string mime(
      exporting::formatMime(options.format).value_or("application/octet-stream"));
  m_viewer->renderImage(
      exporting::rasterPlan(plan, options), renderProgress(),
      [this, alive = alive(), name = std::move(name), mime,
       format = options.format](exporting::ExportResultOf<exporting::RgbaImage> picture) mutable {
        if (alive.expired()) return;
        if (!picture) {
          exportFailed(picture.error(), false);
          return;
        }
        m_state.busy = BusyState{"encode", 0};
        changed();
        if (format != "gif") {
          // The viewer can be gone by now, because stop() may have run while the picture was
          // drawn. That becomes an ordinary export error instead of a call through a null pointer.
          auto bytes =
              m_viewer
                  ? m_viewer->encodeImage(*picture, format, format == "jpg" ? kJpegQuality : -1)
                  : exporting::exportFailure(exporting::ExportErrorCode::failed, "no view");
          // The picture goes before the save dialog opens; only the file remains.
          *picture = {};
          if (!bytes) {
            exportFailed(bytes.error(), false);
            return;
          }
          saveExport(std::move(name), mime, std::move(*bytes));
          return;
        }
        if (!m_services.exporter) {
          exportFailed({exporting::ExportErrorCode::failed, "export worker"}, false);
          return;
        }
        // The pixels move into the work function, so the worker owns them and no second copy is
        // held. Its progress is ignored, and busy stays at "encode" with 0.
        m_services.exporter->run(
            [image = std::move(*picture)](const exporting::WorkProgress&) {
              return exporting::encodeGif(image.pixels, image.width, image.height);
            },
            [](double) {},
            [this, alive, name = std::move(name), mime](exporting::ExportOutcome outcome) mutable {
              if (alive.expired()) return;
              if (!outcome) {
                exportFailed(outcome.error(), false);
                return;
              }
              saveExport(std::move(name), mime, std::move(*outcome));
            });
      });
}

// Goes through plan, picture, PNG and printer in turn. The job is filled in along the way: page,
// placement and title before the drawing, the PNG bytes after it.
void AppController::runPrint(const exporting::ExportPlan& plan, const ExportOptions& options) {
  if (!m_services.printer) {
    exportFailed({exporting::ExportErrorCode::failed, "no printer service"}, true);
    return;
  }
  PrintJob job;
  const exporting::PlannedPage planned = exporting::planPage(plan, options);
  job.page = planned.page;
  job.placement = exporting::printImagePlacement(planned.range, job.page);
  const std::optional<std::string_view> layoutName =
      plan.isPaper ? std::optional<std::string_view>(plan.layout->name) : std::nullopt;
  job.title = exporting::exportFileName(m_state.fileName, layoutName, "png");
  // Printing always draws on white, whatever the screen or the export settings show.
  exporting::RasterPlan raster;
  raster.range = planned.range;
  // The picture is drawn at exactly the pixel size and scale of its placement, so it fits the
  // place on the page where the printer puts it.
  raster.size.width = job.placement.width;
  raster.size.height = job.placement.height;
  raster.size.pxPerMm = job.placement.pxPerMm;
  raster.theme = exporting::lightTheme();
  raster.mono = options.mono;
  raster.lineweights = options.lineweights;
  m_viewer->renderImage(
      raster, renderProgress(),
      [this, alive = alive(),
       job = std::move(job)](exporting::ExportResultOf<exporting::RgbaImage> picture) mutable {
        if (alive.expired()) return;
        if (!picture) {
          exportFailed(picture.error(), true);
          return;
        }
        m_state.busy = BusyState{"encode", 0};
        changed();
        auto png = m_viewer
                       ? m_viewer->encodeImage(*picture, "png", -1)
                       : exporting::exportFailure(exporting::ExportErrorCode::failed, "no view");
        *picture = {};
        if (!png) {
          exportFailed(png.error(), true);
          return;
        }
        // The job gets its bytes last, since the printer service takes it over whole by move.
        job.png = std::move(*png);
        m_services.printer->print(
            std::move(job), [this, alive](std::expected<bool, std::string> printed) {
              if (alive.expired()) return;
              if (!printed) {
                exportFailed({exporting::ExportErrorCode::failed, printed.error()}, true);
                return;
              }
              m_state.busy.reset();
              // Printed or cancelled in the system's dialog: either way this
              // dialog is done.
              m_state.dialogMode.reset();
              changed();
            });
      });
}

// The common end of the PDF, GIF and other picture exports. Passes the path of the open drawing
// along with the bytes; it is absent for a drawing opened without one.
void AppController::saveExport(std::string name, std::string mime, exporting::Bytes bytes) {
  m_state.busy = BusyState{"encode", 1};
  changed();
  // Only the whole file ever reaches the save: a failure above never gets here.
  m_services.bridge.saveFile(
      std::move(name), std::move(mime), std::move(bytes), m_state.filePath,
      [this, alive = alive()](bridge::BridgeResult<std::optional<std::string>> saved) {
        if (alive.expired()) return;
        if (!saved) {
          exportFailed({exporting::ExportErrorCode::failed, saved.error()}, false);
          return;
        }
        m_state.busy.reset();
        // No path means the save dialog was cancelled: busy ends, but the export dialog stays open
        // with its options.
        if (*saved) {
          m_state.dialogMode.reset();
          const std::string& path = **saved;
          // Cuts after the last slash of either kind, so both "C:\plans\a.pdf" and "/home/a.pdf"
          // show "a.pdf"; a path without a slash is shown whole.
          const std::size_t cut = path.find_last_of("\\/");
          showToast(i18n::messageText(
              "export.saved", {{"name", cut == std::string::npos ? path : path.substr(cut + 1)}}));
        }
        changed();
      });
}

// Leaves dialogMode alone, so the dialog remains open for another try. The end of busy is reported
// through showToast, which calls changed().
void AppController::exportFailed(const exporting::ExportError& error, bool print) {
  m_state.busy.reset();
  log(std::string(print ? "[CAD] Tisk: " : "[CAD] Export: ") + std::string(name(error.code)) +
      (error.detail.empty() ? "" : ": " + error.detail));
  // An empty range has a message of its own, without the technical detail that other failures
  // carry.
  if (error.code == exporting::ExportErrorCode::empty) {
    showToast(i18n::messageText("export.empty"), kExportFailureToast);
  } else {
    showToast(
        i18n::messageText(print ? "print.failed" : "export.failed", {{"detail", error.message()}}),
        kExportFailureToast);
  }
}

void AppController::setAboutOpen(bool open) {
  m_state.aboutOpen = open;
  changed();
}

// The system's choice is recorded in any case, but the viewer gets a new theme just when the
// effective background changes. With a fixed background it does not.
void AppController::setSystemDark(bool dark) {
  if (m_state.systemDark == dark) return;
  const bool wasDark = m_state.darkBackground();
  m_state.systemDark = dark;
  if (m_viewer && wasDark != m_state.darkBackground()) m_viewer->setTheme(m_state.darkBackground());
  changed();
}

void AppController::setCompact(bool compact) {
  if (m_state.compact == compact) return;
  m_state.compact = compact;
  // The drawer is closed in both directions, so a return to the compact window does not uncover
  // one left open earlier.
  m_state.layersDrawerOpen = false;
  changed();
}

void AppController::setDragging(bool dragging) {
  if (m_state.dragging == dragging) return;
  m_state.dragging = dragging;
  changed();
}

void AppController::onCursor(double x, double y) {
  if (!m_state.scene || !m_viewer) return;
  const std::optional<WorldPoint> point = m_viewer->screenToWorld(x, y);
  // Compares world points, so pointer events that give the same point, or no point twice, cause no
  // redraw.
  if (point == m_state.cursor) return;
  m_state.cursor = point;
  changed();
}

void AppController::onClick(double x, double y) {
  if (!m_state.scene || !m_viewer) return;
  // While measuring, a click adds a point, with snapping on, and inspects nothing.
  if (m_state.measure) {
    onMeasureClick(x, y, true);
    return;
  }
  const std::optional<WorldPoint> point = m_viewer->screenToWorld(x, y);
  // A few pixels of the view, in drawing units.
  const std::optional<WorldPoint> aside = m_viewer->screenToWorld(x + kPickPixels, y);
  if (!point || !aside) return;
  // The same 4 pixels are a different distance at each zoom: if a pixel covers 0.5 drawing units,
  // the radius is 2 units.
  const double radius = std::hypot(aside->x - point->x, aside->y - point->y);
  std::optional<Inspection> found =
      inspectAt(*m_state.scene, m_state.layoutIndex, *point, radius, m_state.hiddenLayers);
  // A click on an empty place clears a shown inspection. If nothing was shown either, there is
  // nothing to redraw.
  if (!found && !m_state.inspected) return;
  m_state.inspected = std::move(found);
  changed();
}

// Turning measuring off needs no scene, turning it on does. Either way the kind of the last snap
// is forgotten.
void AppController::toggleMeasure() {
  if (m_state.measure) {
    m_state.measure.reset();
  } else {
    if (!m_state.scene) return;
    m_state.measure.emplace();
  }
  m_state.measureSnap.reset();
  changed();
}

// Starts a new session in the given mode, so points measured so far are dropped, even if the mode
// is the same.
void AppController::setMeasureMode(MeasureMode mode) {
  if (!m_state.measure) return;
  *m_state.measure = MeasureSession{mode, {}, false};
  m_state.measureSnap.reset();
  changed();
}

void AppController::finishMeasure() {
  if (!m_state.measure) return;
  // The namespace is needed: without it the name would mean this method, which hides the free
  // function.
  app::finishMeasure(*m_state.measure);
  changed();
}

void AppController::onMeasureClick(double x, double y, bool snap) {
  if (!m_state.scene || !m_viewer || !m_state.measure) return;
  const std::optional<WorldPoint> point = m_viewer->screenToWorld(x, y);
  const std::optional<WorldPoint> aside = m_viewer->screenToWorld(x + kSnapPixels, y);
  if (!point || !aside) return;
  WorldPoint at = *point;
  // Reset before the search, so a click that finds no snap point does not keep the kind of the
  // previous one.
  m_state.measureSnap.reset();
  const int layout = m_state.layoutIndex;
  // layout is tested for a negative value here because it is cast to size_t for the snap search.
  if (snap && m_state.scene->entities && layout >= 0) {
    const double radius = std::hypot(aside->x - point->x, aside->y - point->y);
    const LayerSet& hidden = m_state.hiddenLayers;
    // A chain counts as visible if none of its layers is hidden; one hidden layer is enough to
    // keep its entity from being snapped to.
    const scene::ChainVisible visible = [&hidden](const std::vector<std::string_view>& chain) {
      for (const std::string_view l : chain) {
        if (hidden.contains(std::string(l))) return false;
      }
      return true;
    };
    if (const std::optional<scene::Snap> found = m_state.scene->entities->snap(
            static_cast<std::size_t>(layout), point->x, point->y, radius, visible)) {
      // The found point replaces the clicked one exactly, so measured lengths run between points
      // of the drawing rather than between pixels.
      at = {found->point.x, found->point.y};
      m_state.measureSnap = found->kind;
    }
  }
  addMeasurePoint(*m_state.measure, at);
  changed();
}

void AppController::clearInspection() {
  if (!m_state.inspected) return;
  m_state.inspected.reset();
  changed();
}

// Does nothing if there is no cursor point already, so repeated leave events do not redraw.
void AppController::onCursorLeave() {
  if (!m_state.cursor) return;
  m_state.cursor.reset();
  changed();
}

void AppController::onZoomWindowEnd() {
  // The pointer input has already left the mode.
  m_state.zoomWindowActive = false;
  changed();
}

void AppController::toggleZoomWindow() {
  if (!m_pointer) return;
  // While a window is being picked for an export, the same command cancels the pick. The dialog
  // returns with its saved options, and a "window" range that has no window falls back to
  // "extents".
  if (m_state.pickingWindowFor) {
    m_pointer->setZoomWindowMode(false);
    m_state.zoomWindowActive = false;
    ExportOptions options = m_state.dialogOptions.value_or(ExportOptions{});
    if (options.range == "window" && !options.window) options.range = "extents";
    m_state.dialogOptions = std::move(options);
    m_state.dialogMode = std::exchange(m_state.pickingWindowFor, std::nullopt);
    hideToast();
    return;
  }
  m_state.zoomWindowActive = !m_state.zoomWindowActive;
  // The pointer gets the new value itself rather than a toggle, so it cannot drift apart from the
  // state.
  m_pointer->setZoomWindowMode(m_state.zoomWindowActive);
  changed();
}

// --- message strip ---------------------------------------------------------------------

void AppController::showToast(std::string text, std::chrono::milliseconds duration,
                              std::optional<ToastAction> action) {
  // Without this the old message's timer would cut the new one short: one shown for 6000 ms,
  // replaced after 5000, would clear its successor a second later.
  if (m_toastTimer) m_services.scheduler.cancel(*m_toastTimer);
  m_state.toast = std::move(text);
  // Replaced even when there is no new action, so an undo offer does not stay on under an
  // unrelated message.
  m_state.toastAction = std::move(action);
  m_toastTimer = m_services.scheduler.after(duration, [this, alive = alive()] {
    if (alive.expired()) return;
    m_toastTimer.reset();
    m_state.toast.clear();
    m_state.toastAction.reset();
    changed();
  });
  changed();
}

// Cancels the timer along with the message, so it cannot clear a later one. It calls changed()
// even if nothing was showing, and callers rely on that to report their own changes.
void AppController::hideToast() {
  if (m_toastTimer) m_services.scheduler.cancel(*m_toastTimer);
  m_toastTimer.reset();
  m_state.toast.clear();
  m_state.toastAction.reset();
  changed();
}

}  // namespace tavrin::app
