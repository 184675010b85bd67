#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "export/export_plan.h"
#include "export/export_worker.h"
#include "export/rgba_image.h"
#include "loader/load_error.h"
#include "pipeline/load_worker.h"
#include "scene/scene.h"

// What the application controller needs of the parts around it, as small interfaces, so
// that it runs the same against the real window and against test fakes. Everything here
// is called on the user-interface thread.
namespace tavrin::app {

using LayerSet = std::set<std::string>;

// A point in drawing coordinates.
struct WorldPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

// The drawing view.
class ViewerPort {
 public:
  virtual ~ViewerPort() = default;
  // Re-reads the drawing area's size; called just before setScene so that the first zoom
  // to extents uses the final size.
  virtual void resizeNow() = 0;
  // Shows `scene` (kept alive by the shared pointer) with the hidden layers, on the layout
  // min(layoutIndex, layouts - 1), zoomed to extents.
  virtual void setScene(std::shared_ptr<const scene::Scene> scene, const LayerSet& hidden,
                        int layoutIndex) = 0;
  virtual void clearScene() = 0;
  virtual void setLayout(int index) = 0;
  virtual void setHiddenLayers(const LayerSet& hidden) = 0;
  virtual void setTheme(bool dark) = 0;
  virtual void setShowLineweights(bool on) = 0;
  // Zooms by `factor` (above 1 closer) about the view's centre.
  virtual void zoomAt(double factor) = 0;
  virtual void zoomExtents() = 0;
  // The current layout's previous view ("zoom previous") and the step back undone.
  virtual void viewBack() {}
  virtual void viewForward() {}
  // Shows `world` (drawing coordinates of the current layout) in the middle of the view,
  // filling at most half of it and never taller on screen than `maxPx` pixels.
  virtual void zoomToWorld(const scene::Bounds& /*world*/, double /*maxPx*/) {}
  // Moves the drawing by a screen distance (logical pixels; positive y moves it down).
  virtual void panBy(double /*dx*/, double /*dy*/) {}
  // A JPEG picture of the current view, at most `maxSide` pixels on its longer side, as a
  // data address ("data:image/jpeg;base64,…"); none when it cannot be made.
  virtual std::optional<std::string> snapshot(int maxSide) = 0;
  // Called after every view change, layout switch and size change.
  virtual void setViewChangeHandler(std::function<void()> handler) = 0;
  // The drawing point under a screen point (logical pixels); none without a drawing.
  [[nodiscard]] virtual std::optional<WorldPoint> screenToWorld(double x, double y) const = 0;
  // What an export of this moment draws: the scene, the current layout, the visible area
  // and exactly the layers hidden now. Without a drawing, an empty record.
  [[nodiscard]] virtual exporting::ExportView exportView() const { return {}; }

  using PictureDone =
      std::move_only_function<void(exporting::ExportResultOf<exporting::RgbaImage>)>;
  // Draws the current layout with the layers hidden now, as `plan` says (range, pixels,
  // lineweight density, theme, monochrome, lineweights), without changing the screen.
  // Asynchronous: `progress` gets the share done, `done` the picture or a "failed" error.
  virtual void renderImage(const exporting::RasterPlan& plan, std::function<void(double)> progress,
                           PictureDone done) {
    (void)plan;
    (void)progress;
    done(exporting::exportFailure(exporting::ExportErrorCode::failed, "no renderer for pictures"));
  }
  // The PNG (quality < 0) or JPEG ("jpg", quality 0..100) file of a picture.
  [[nodiscard]] virtual exporting::ExportResultOf<exporting::Bytes> encodeImage(
      const exporting::RgbaImage& image, std::string_view format, int quality) {
    (void)image;
    (void)quality;
    return exporting::exportFailure(exporting::ExportErrorCode::failed,
                                    "no encoder for " + std::string(format));
  }
};

// A printed sheet: the page, where the picture lies on it and the picture as PNG.
struct PrintJob {
  std::string title;
  exporting::PagePlacement page;
  exporting::PrintImagePlacement placement;
  exporting::Bytes png;
};

// The system's printing: shows its print dialog (printer, copies) and prints the job on
// one page of exactly the job's size without margins. `done` gets true once printed, false
// when the user cancelled, or the failure's text.
class Printer {
 public:
  using Done = std::move_only_function<void(std::expected<bool, std::string>)>;
  virtual ~Printer() = default;
  virtual void print(PrintJob job, Done done) = 0;
};

// The pointer input over the drawing view.
class PointerPort {
 public:
  virtual ~PointerPort() = default;
  virtual void setZoomWindowMode(bool on) = 0;
  // The zoom-window drag that hands its rectangle to AppController::onWindowPicked.
  virtual void setPickWindowMode(bool on) = 0;
};

// Reads a drawing in the background. `progress` and `done` run on the user-interface
// thread; `done` exactly once, except that a load may be abandoned uncalled once a later
// one starts (only the newest open is ever shown).
class DrawingLoader {
 public:
  using Progress = std::function<void(std::string_view stage, double fraction)>;
  using Completion = std::move_only_function<void(loader::LoadResult<pipeline::LoadedDrawing>)>;

  virtual ~DrawingLoader() = default;
  virtual void load(loader::Bytes bytes, std::string name, Progress progress, Completion done) = 0;
};

// Runs export work (writing a PDF, encoding a GIF) on a worker of its own, started for the
// request and ended after its answer. `progress` and `done` run on the user-interface
// thread; `done` exactly once, unless the runner is destroyed first (the window went away),
// which cancels the work.
class ExportRunner {
 public:
  using Progress = std::function<void(double fraction)>;
  using Completion = std::move_only_function<void(exporting::ExportOutcome)>;

  virtual ~ExportRunner() = default;
  virtual void run(exporting::ExportWork work, Progress progress, Completion done) = 0;
};

// Deferred work on the user-interface thread.
class Scheduler {
 public:
  using TaskId = std::uint64_t;

  virtual ~Scheduler() = default;
  // Runs `task` once the window has drawn its next frame.
  virtual void afterNextFrame(std::move_only_function<void()> task) = 0;
  virtual TaskId after(std::chrono::milliseconds delay, std::move_only_function<void()> task) = 0;
  // Cancelling a task that has run or was cancelled does nothing.
  virtual void cancel(TaskId id) = 0;
};

}  // namespace tavrin::app
