/*
 * Plays the store, loader, scheduler, viewer, pointer and host around a controller. Calls are
 * recorded in public fields or kept as callbacks, which the test reads, sets or runs itself. Time
 * moves only through the scheduler's `frame` and `advance`, and tasks run on the calling thread. A
 * few calls are answered on the spot: start-up files, full screen and its query, snapshots and
 * image encoding.
 */
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/app/key_value_store.h"
#include "ui/app/ports.h"
#include "ui/bridge/host_bridge.h"

// Fakes of everything around the controller. Replies stay pending until the test gives
// them, so a test decides in which order overlapping work finishes.
namespace tavrin::app::testing {

class MemoryStore final : public KeyValueStore {
 public:
  // The transparent comparator lets `get` search by string_view without building a string.
  std::map<std::string, std::string, std::less<>> values;
  // Sets fail while this says so for the text.
  std::function<bool(std::string_view key, const std::string& text)> refuse;
  bool isDamaged = false;
  int writes = 0;

  [[nodiscard]] std::optional<std::string> get(std::string_view key) const override {
    const auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  bool set(std::string_view key, std::string text) override {
    // Checked before anything changes, so a refused set keeps the old value and does not count in
    // `writes`.
    if (refuse && refuse(key, text)) return false;
    ++writes;
    values[std::string(key)] = std::move(text);
    return true;
  }
  [[nodiscard]] bool damaged() const override { return isDamaged; }
};

class FakeLoader final : public DrawingLoader {
 public:
  struct Request {
    loader::Bytes bytes;
    std::string name;
    Progress progress;
    Completion done;
  };
  // Answered requests stay in the list, so the index of a load does not shift when loads overlap
  // or finish out of order.
  std::vector<Request> requests;

  void load(loader::Bytes bytes, std::string name, Progress progress, Completion done) override {
    requests.push_back({std::move(bytes), std::move(name), std::move(progress), std::move(done)});
  }
  void succeed(std::size_t i, scene::Scene scene = {}) {
    requests.at(i).done(pipeline::LoadedDrawing{std::move(scene), {}});
  }
  void fail(std::size_t i, loader::LoadErrorCode code, std::string detail = {}) {
    requests.at(i).done(std::unexpected(loader::LoadError{code, std::move(detail)}));
  }
};

class FakeScheduler final : public Scheduler {
 public:
  std::vector<std::move_only_function<void()>> frameTasks;
  struct Timer {
    std::int64_t due;
    std::move_only_function<void()> task;
  };
  std::map<TaskId, Timer> timers;
  std::int64_t nowMs = 0;
  // Ids count up and are not reused, so cancelling a timer that has already run finds nothing and
  // cannot hit a later one.
  TaskId nextId = 1;

  void afterNextFrame(std::move_only_function<void()> task) override {
    frameTasks.push_back(std::move(task));
  }
  TaskId after(std::chrono::milliseconds delay, std::move_only_function<void()> task) override {
    const TaskId id = nextId++;
    timers.emplace(id, Timer{nowMs + delay.count(), std::move(task)});
    return id;
  }
  void cancel(TaskId id) override { timers.erase(id); }

  // Draws one frame: runs what waited for it; what those ask for waits for the next.
  void frame() {
    // Taken out first, so a task that asks for another frame adds to the emptied list and does not
    // disturb this loop. The clear gives the moved-from vector a known state.
    auto tasks = std::move(frameTasks);
    frameTasks.clear();
    for (auto& t : tasks) t();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Moves the clock by `ms` and runs the timers that fall due on the way, in order of time. With
  // timers due at 10 and 20, `advance(15)` from 0 runs the first with `nowMs` at 10, then leaves
  // the clock at 15 and the second waiting. Frame tasks are not run.
  void advance(std::int64_t ms) {
    const std::int64_t until = nowMs + ms;
    while (true) {
      // Searched afresh in each round, because a task may add or cancel timers: one that runs at
      // 10 and asks for 5 ms more is due at 15 and still runs within an advance to 15.
      auto next = timers.end();
      for (auto it = timers.begin(); it != timers.end(); ++it) {
        // The strict comparison keeps the first of equal due times, which has the lower id, so
        // they run in the order they were asked for.
        if (it->second.due <= until &&
            (next == timers.end() || it->second.due < next->second.due)) {
          next = it;
        }
      }
      if (next == timers.end()) break;
      // Set to the due time and not yet to `until`, so a delay asked for by the task counts from
      // the moment it ran.
      nowMs = next->second.due;
      // Moved out and erased before the call, since the task may itself change `timers`.
      auto task = std::move(next->second.task);
      timers.erase(next);
      task();
    }
    nowMs = until;
  }
};

class FakeViewer final : public ViewerPort {
 public:
  // Calls in order, as text. `std::to_string` gives doubles six decimals, so a factor of 1.5 reads
  // `zoomAt 1.500000`. Theme, lineweights, snapshots and pictures go to their own fields instead.
  std::vector<std::string> calls;
  std::vector<int> snapshotSides;
  std::shared_ptr<const scene::Scene> scene;
  LayerSet hidden;
  std::optional<bool> dark;
  std::optional<bool> lineweights;
  std::optional<std::string> snapshotAnswer = std::string("data:image/jpeg;base64,AAAA");
  std::function<void()> viewChange;

  void resizeNow() override { calls.push_back("resizeNow"); }
  void setScene(std::shared_ptr<const scene::Scene> s, const LayerSet& h, int layout) override {
    calls.push_back("setScene " + std::to_string(layout));
    scene = std::move(s);
    hidden = h;
  }
  void clearScene() override {
    calls.push_back("clearScene");
    scene.reset();
  }
  void setLayout(int index) override { calls.push_back("setLayout " + std::to_string(index)); }
  void setHiddenLayers(const LayerSet& h) override {
    calls.push_back("setHiddenLayers");
    hidden = h;
  }
  void setTheme(bool d) override { dark = d; }
  void setShowLineweights(bool on) override { lineweights = on; }
  void zoomAt(double factor) override { calls.push_back("zoomAt " + std::to_string(factor)); }
  void zoomExtents() override { calls.push_back("zoomExtents"); }
  void zoomToWorld(const scene::Bounds& w, double maxPx) override {
    calls.push_back("zoomToWorld " + std::to_string(w.minX) + " " + std::to_string(w.minY) + " " +
                    std::to_string(w.maxX) + " " + std::to_string(w.maxY) + " cap " +
                    std::to_string(maxPx));
  }
  void panBy(double dx, double dy) override {
    calls.push_back("panBy " + std::to_string(dx) + " " + std::to_string(dy));
  }
  std::optional<std::string> snapshot(int maxSide) override {
    snapshotSides.push_back(maxSide);
    return snapshotAnswer;
  }
  void setViewChangeHandler(std::function<void()> handler) override {
    viewChange = std::move(handler);
  }
  [[nodiscard]] std::optional<WorldPoint> screenToWorld(double x, double y) const override {
    if (!scene) return std::nullopt;
    // x is doubled and y flipped, so a mix-up of axes, sign or scale shows in the result: pixel
    // (10, 20) is point (20, -20).
    return WorldPoint{x * 2, -y};
  }
  // What an export sees: the shown scene on `layout`, the visible area and hidden layers.
  int exportLayout = 0;
  scene::Bounds visible{0, 0, 10, 10};
  [[nodiscard]] exporting::ExportView exportView() const override {
    if (!scene) return {};
    return {scene, exportLayout, visible, {hidden.begin(), hidden.end()}};
  }
  // Pictures asked for, answered by the test.
  struct Picture {
    exporting::RasterPlan plan;
    std::function<void(double)> progress;
    PictureDone done;
  };
  std::vector<Picture> pictures;
  void renderImage(const exporting::RasterPlan& plan, std::function<void(double)> progress,
                   PictureDone done) override {
    // The plan is copied, so a test can read it after the call has returned.
    pictures.push_back({plan, std::move(progress), std::move(done)});
  }
  // "FORMAT QUALITY WIDTHxHEIGHT" as the file's bytes.
  [[nodiscard]] exporting::ExportResultOf<exporting::Bytes> encodeImage(
      const exporting::RgbaImage& image, std::string_view format, int quality) override {
    const std::string text = std::string(format) + " " + std::to_string(quality) + " " +
                             std::to_string(image.width) + "x" + std::to_string(image.height);
    return exporting::Bytes(text.begin(), text.end());
  }
};

class FakePointer final : public PointerPort {
 public:
  std::vector<bool> modes;
  std::vector<bool> picks;
  void setZoomWindowMode(bool on) override { modes.push_back(on); }
  void setPickWindowMode(bool on) override { picks.push_back(on); }
};

class FakeBridge final : public bridge::HostBridge {
 public:
  struct PendingRead {
    std::string locator;
    bridge::Reply<bridge::OpenedFile> done;
  };
  // Holds unanswered reads only: `answerRead` removes what it answers, while entries in `dialogs`
  // and `saves` stay.
  std::deque<PendingRead> reads;
  std::vector<bridge::Reply<std::optional<bridge::OpenedFile>>> dialogs;
  std::vector<std::string> handedOver;
  DropCallback drop;
  std::function<void()> openRequest;
  std::vector<std::string> forgotten;
  std::vector<bool> fullscreenCalls;

  [[nodiscard]] std::string_view kind() const override { return "desktop"; }
  void openFileDialog(bridge::Reply<std::optional<bridge::OpenedFile>> done) override {
    dialogs.push_back(std::move(done));
  }
  void readFile(std::string locator, bridge::Reply<bridge::OpenedFile> done) override {
    reads.push_back({std::move(locator), std::move(done)});
  }
  bridge::Unsubscribe onFileDrop(DropCallback callback) override {
    // There is one slot, so a new subscription replaces the old one. The returned function points
    // at this bridge, which has to outlive it.
    drop = std::move(callback);
    return [this] { drop = nullptr; };
  }
  void startupFiles(std::move_only_function<void(std::vector<std::string>)> done) override {
    // The list is handed over once; a second call gets an empty one.
    done(std::exchange(handedOver, {}));
  }
  bridge::Unsubscribe onOpenRequest(std::function<void()> callback) override {
    openRequest = std::move(callback);
    return [this] { openRequest = nullptr; };
  }
  void forget(std::string locator) override { forgotten.push_back(std::move(locator)); }
  struct PendingSave {
    std::string name;
    std::string mime;
    bridge::Bytes bytes;
    std::optional<std::string> drawingLocator;
    bridge::Reply<std::optional<std::string>> done;
  };
  std::vector<PendingSave> saves;
  void saveFile(std::string name, std::string mime, bridge::Bytes bytes,
                std::optional<std::string> drawingLocator,
                bridge::Reply<std::optional<std::string>> done) override {
    saves.push_back({std::move(name), std::move(mime), std::move(bytes), std::move(drawingLocator),
                     std::move(done)});
  }
  void setFullscreen(bool on, bridge::Reply<void> done) override {
    fullscreenCalls.push_back(on);
    done(std::unexpected(std::string("not supported")));
  }
  void isFullscreen(bridge::Reply<bool> done) override { done(false); }

  // Answers the oldest pending read of `locator`.
  void answerRead(const std::string& locator, bridge::BridgeResult<std::string> content) {
    for (auto it = reads.begin(); it != reads.end(); ++it) {
      if (it->locator != locator) continue;
      // Taken out of the queue before it is answered, as the answer may start another read and
      // change `reads`.
      PendingRead read = std::move(*it);
      reads.erase(it);
      if (!content) {
        read.done(std::unexpected(content.error()));
      } else {
        // The name is what follows the last slash or backslash: `/výkresy/plán.DXF` gives
        // `plán.DXF`. A locator with neither is its own name.
        const std::size_t cut = locator.find_last_of("\\/");
        read.done(bridge::OpenedFile{cut == std::string::npos ? locator : locator.substr(cut + 1),
                                     locator, bridge::Bytes(content->begin(), content->end())});
      }
      return;
    }
    // Marks the test as failed but lets it go on, so a mistyped locator is reported by name.
    ADD_FAILURE() << "no pending read of " << locator;
  }
};

}  // namespace tavrin::app::testing
