#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/app/app_state.h"
#include "ui/app/key_value_store.h"
#include "ui/app/ports.h"
#include "ui/bridge/host_bridge.h"
#include "ui/bridge/platform_services.h"

namespace tavrin::app {

// What the controller works with. All references must outlive the controller.
struct AppServices {
  bridge::HostBridge& bridge;
  DrawingLoader& loader;
  KeyValueStore& store;
  Scheduler& scheduler;
  // Fetches web addresses and the program's own assets (recent entries of the kind "url",
  // sample drawings); none means such opens fail as unreadable.
  bridge::UrlFetcher* fetcher = nullptr;
  // Milliseconds since 1970-01-01 UTC.
  std::function<std::int64_t()> now;
  // Diagnostic lines for developers, each beginning with "[CAD]".
  std::function<void(std::string_view)> console;
  // Runs PDF writing and GIF encoding off the user-interface thread; none means those
  // exports fail.
  ExportRunner* exporter = nullptr;
  // The system's print dialog and printer; none means printing fails.
  Printer* printer = nullptr;
};

// Owns the open drawing and everything the window shows about it: opens drawings from
// every source through the load service, tracks their progress, errors and warnings,
// installs scenes in the viewer, keeps the recent list and the settings. Lives on the
// user-interface thread; every operation and every callback runs there. Replies that
// arrive after the controller is gone are dropped.
//
// Overlapping opens are ordered by a load generation taken when reading has finished:
// only the newest open may show load progress, install its scene or report its error.
class AppController {
 public:
  explicit AppController(AppServices services);
  ~AppController();
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  [[nodiscard]] const AppState& state() const { return m_state; }
  // Called after every change of the state.
  void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

  // The drawing area exists: takes the viewer and its pointer input (when there is one),
  // applies the theme and lineweights, subscribes to drops and open requests and takes
  // the handed-over files once.
  void start(ViewerPort& viewer, PointerPort* pointer = nullptr);
  // Ends the subscriptions and lets go of the viewer.
  void stop();

  // Opening.
  void openFromDialog();
  void openFile(bridge::OpenedFile file);
  void openLocator(const std::string& locator, bool fromRecent = false);
  void openUrl(const std::string& address, const std::string& name, bool fromRecent = false);
  void openRecent(const RecentEntry& entry);
  void openSample(const std::string& address, const std::string& name);
  void takeHandedOver();

  // The error dialog.
  void closeError();
  // Offered only for errors of opens from the recent list.
  void removeErrorFromRecent();

  // The recent list, with undo through the message strip.
  void removeRecentWithUndo(const RecentEntry& entry);
  void clearRecentWithUndo();
  void setRecentMenu(std::optional<double> left);

  // The view.
  void selectLayout(int index);
  void setHiddenLayers(LayerSet hidden);
  void toggleLayers();
  void closeLayers();
  // The layers panel's edits of the hidden set, each passed on to the viewer.
  void toggleLayer(const std::string& name);
  void setLayersVisible(const std::vector<std::string>& names, bool visible);
  void isolateLayer(const std::string& name);

  // Only with a drawing: opens the search panel (and runs its query again), or asks the
  // open one to focus its field. Closing empties the result and clears the active hit.
  void openSearch();
  void closeSearch();
  // Each change empties the result at once when there is nothing to search (no drawing,
  // panel closed, blank query), otherwise searches 120 ms after the last change.
  void setSearchQuery(std::string query);
  void setSearchExact(bool exact);
  void setSearchWholeWord(bool wholeWord);
  // Makes hit `index` the active one: shows exactly its hidden layers (and says so),
  // switches to its layout and zooms to it. Ignored for an index without a hit.
  void selectHit(int index);
  // The next (+1) or previous (-1) hit, wrapping around; from none, the first or the last.
  void stepSearch(int direction);
  // How many pixels of the drawing's top the compact search panel covers: a selected hit
  // is moved to the middle of the part left visible.
  void setSearchCover(double pixels) { m_searchCover = pixels; }
  // The toolbar's and the keyboard's zoom; only with a drawing.
  void zoomBy(double factor);
  void zoomExtents();
  // Back to the view before the last zoom or pan of this layout, and forward again.
  void viewBack();
  void viewForward();
  void setFullscreenMode(bool on);
  void toggleBackground();
  void toggleLineweights();
  void openExportDialog(const std::string& mode);
  void closeExportDialog();
  // The scale notes (message keys) of the page these options would plan from the view
  // now; none without a drawing.
  [[nodiscard]] std::vector<std::string> scaleNotes(const ExportOptions& options) const;
  // The export and print dialog's action: stores the options as the export or print
  // settings, plans and writes the file in the background with `busy` showing progress,
  // then offers it to the bridge's save dialog in the drawing's folder. Ignored without a
  // viewer or while busy. Failures stay in the message strip for 7 s; the dialog closes
  // only after a successful save.
  void runExport(const ExportOptions& options);
  void setAboutOpen(bool open);
  void setSystemDark(bool dark);
  void setCompact(bool compact);
  void setDragging(bool dragging);

  // The pointer input's reports.
  void onCursor(double x, double y);
  // A click on the drawing: inspects the topmost shown entity within a few pixels, or
  // clears the inspection on empty space.
  void onClick(double x, double y);
  void clearInspection();
  // The measure tool: on and off (off clears its points), its mode (starting over), the end of a
  // length or an area. While it is on a click adds a point, snapped to the nearest end
  // point, middle, centre or curve within a few pixels unless `snap` is false.
  void toggleMeasure();
  void setMeasureMode(MeasureMode mode);
  void finishMeasure();
  void onMeasureClick(double x, double y, bool snap);
  void onCursorLeave();
  void onZoomWindowEnd();
  // Only with a pointer input. Leaving the window drag of an export goes back to its
  // dialog unchanged.
  void toggleZoomWindow();
  // The export or print dialog's range "window": the dialog steps aside while the user
  // drags the rectangle on the drawing, then comes back with `options` and that rectangle.
  // Only with a pointer input.
  void pickExportWindow(const ExportOptions& options);
  // The dragged rectangle's corners in view pixels.
  void onWindowPicked(double x1, double y1, double x2, double y2);

  // The message strip: shows `text` for `duration`, replacing what was shown.
  void showToast(std::string text,
                 std::chrono::milliseconds duration = std::chrono::milliseconds(3500),
                 std::optional<ToastAction> action = std::nullopt);
  void hideToast();

 private:
  void changed();
  void setSettings(Settings settings);
  void applyViewerSettings();
  void storeRecent(RecentList list);
  void recordRecent(const bridge::OpenedFile& file, std::int64_t size, const scene::Scene& scene);
  void install(std::int64_t generation, bridge::OpenedFile file, std::int64_t size,
               std::shared_ptr<const scene::Scene> scene);
  void exportFailed(const exporting::ExportError& error, bool print);
  void scheduleSearch();
  void runSearch();
  void clearSearchResult();
  void saveExport(std::string name, std::string mime, exporting::Bytes bytes);
  void runRasterExport(const exporting::ExportPlan& plan, const ExportOptions& options);
  void runPrint(const exporting::ExportPlan& plan, const ExportOptions& options);
  // Passes the renderer's progress on while this export is the one running.
  std::function<void(double)> renderProgress();
  void failRead(const std::string& text, const std::string& name,
                const std::optional<std::string>& recentPath);
  void onDrop(bridge::DropPhase phase, bridge::Deferred<std::vector<bridge::OpenedFile>> files);
  void log(std::string_view line) const;
  [[nodiscard]] std::string displayNameOf(const std::string& locator) const;
  // Guards replies that outlive the controller.
  [[nodiscard]] std::weak_ptr<int> alive() const { return m_alive; }

  AppServices m_services;
  AppState m_state;
  std::function<void()> m_onChange;
  ViewerPort* m_viewer = nullptr;
  PointerPort* m_pointer = nullptr;
  std::int64_t m_generation = 0;
  std::optional<Scheduler::TaskId> m_toastTimer;
  // The open drawing's texts prepared for searching; made on the first search of a drawing.
  std::unique_ptr<search::TextSearcher> m_searcher;
  std::optional<Scheduler::TaskId> m_searchTimer;
  double m_searchCover = 0;
  std::vector<bridge::Unsubscribe> m_subscriptions;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace tavrin::app
