/*
 * Drives an AppController through exporting and printing, with fakes for the viewer, worker,
 * printer and host, and checks the state the user would see as the answers come in. PDF work goes
 * straight to the export runner, while images and prints are first drawn by the viewer; the
 * finished bytes then go to the bridge's save or to the printer. A test has to answer in that
 * order: picture or runner request first, then the save or the print. Success closes the dialog; a
 * failure or a cancelled save leaves it open.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/app/app_controller.h"
#include "ui/app/tests/fakes.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::app {
namespace {

using testing::FakeBridge;
using testing::FakeLoader;
using testing::FakePointer;
using testing::FakeScheduler;
using testing::FakeViewer;
using testing::MemoryStore;

// Keeps each request until the test runs its work, as the worker thread would.
class FakeExportRunner final : public ExportRunner {
 public:
  struct Request {
    exporting::ExportWork work;
    Progress progress;
    Completion done;
  };
  std::vector<Request> requests;
  // Only stores the three callables: nothing of the export happens until `finish`, so the
  // controller stays busy in between and a test can look at that state.
  void run(exporting::ExportWork work, Progress progress, Completion done) override {
    requests.push_back({std::move(work), std::move(progress), std::move(done)});
  }
  // Runs the work of request `i` and answers with its outcome.
  void finish(std::size_t i) {
    // Requests are not removed when answered, so indices stay fixed: the second export in a test
    // is request 1. A wrong index throws from `at`.
    Request& r = requests.at(i);
    // The work runs to its end first, reporting progress on the way, and only its returned result
    // goes to `done`. Both happen on the calling thread.
    r.done(r.work([&](double f) {
      r.progress(f);
      return true;
    }));
  }
};

// A drawing with a model space of one red line on layer "A" and an empty paper layout.
scene::Scene drawing() {
  scene::Scene s;
  scene::SceneLayout model;
  model.name = "Model";
  model.isModel = true;
  model.bounds = scene::Bounds{0, 0, 100, 50};
  scene::Batch b;
  b.key = "A";
  b.layers = {"A"};
  // One segment from (0, 0) to (100, 50), with an RGBA colour for each of its two ends.
  b.lines = {0, 0, 100, 50};
  b.lineColors = {255, 0, 0, 255, 255, 0, 0, 255};
  model.batches.push_back(b);
  scene::SceneLayout sheet;
  sheet.name = "A1:výkres";
  // The sheet has a paper size but no batches, so there is nothing on it to draw. Its index in
  // `layouts` is 1.
  sheet.paper = scene::Bounds{0, 0, 420, 297};
  s.layouts = {model, sheet};
  return s;
}

// Opens the drawing and the export dialog before a test starts. The fakes are declared before the
// controller, so they outlive it and callbacks they still hold can be run after it is gone.
class ExportFlowTest : public ::testing::Test {
 protected:
  FakeBridge bridge;
  FakeLoader loader;
  MemoryStore store;
  FakeScheduler scheduler;
  FakeViewer viewer;
  FakePointer pointer;
  FakeExportRunner runner;
  std::vector<std::string> console;
  std::unique_ptr<AppController> controller;
  // Distinct busy states in the order they were shown; an empty optional stands for idle.
  std::vector<std::optional<BusyState>> shownBusy;

  void SetUp() override {
    controller = std::make_unique<AppController>(
        AppServices{bridge, loader, store, scheduler, nullptr, [] { return std::int64_t{0}; },
                    [this](std::string_view line) { console.emplace_back(line); }, &runner});
    // Set before `start`, so that changes during start-up and loading are recorded too.
    controller->setOnChange([this] {
      const auto& busy = controller->state().busy;
      // Stage and fraction are compared only when both entries are busy, since an idle one has
      // neither.
      const bool same = !shownBusy.empty() && shownBusy.back().has_value() == busy.has_value() &&
                        (!busy || (shownBusy.back()->stage == busy->stage &&
                                   shownBusy.back()->fraction == busy->fraction));
      if (!same) shownBusy.push_back(busy);
    });
    controller->start(viewer, &pointer);
    controller->openFile({"plán.DXF", "/výkresy/plán.DXF", {1}});
    // The load request exists only after `openFile`. The frame then runs the tasks that wait for
    // one, before the scene is checked.
    loader.succeed(0, drawing());
    scheduler.frame();
    // A fatal failure here keeps the test body from running against a controller without a
    // drawing.
    ASSERT_TRUE(controller->state().scene);
    controller->openExportDialog("export");
  }
  const AppState& state() const { return controller->state(); }
  static ExportOptions pdf() {
    ExportOptions o;
    o.paper = "A4";
    o.mono = true;
    return o;
  }
};

TEST_F(ExportFlowTest, WritesThePdfAndSavesItInTheDrawingsFolder) {
  controller->runExport(pdf());
  EXPECT_EQ(state().settings.exportOptions, pdf()) << "the options become the export settings";
  ASSERT_EQ(runner.requests.size(), 1u);
  // The first request is still unanswered, so this one must not be queued.
  controller->runExport(pdf());
  EXPECT_EQ(runner.requests.size(), 1u) << "ignored while busy";

  runner.finish(0);
  ASSERT_EQ(bridge.saves.size(), 1u);
  const FakeBridge::PendingSave& save = bridge.saves[0];
  EXPECT_EQ(save.name, "plán.pdf");
  EXPECT_EQ(save.mime, "application/pdf");
  EXPECT_EQ(save.drawingLocator, "/výkresy/plán.DXF");
  // The drawing's layers come as optional content, which needs PDF 1.5.
  EXPECT_EQ(std::string(save.bytes.begin(), save.bytes.begin() + 8), "%PDF-1.5");
  // Still busy although the work is done, because the save has not been answered.
  ASSERT_TRUE(state().busy);
  EXPECT_EQ(state().busy->stage, "encode");

  // The answer names another folder than the drawing's; the toast shows just the file name.
  bridge.saves[0].done(std::optional<std::string>("/výkresy/jinam/plán.pdf"));
  EXPECT_FALSE(state().busy);
  EXPECT_FALSE(state().dialogMode);
  EXPECT_EQ(state().toast, "Uloženo: plán.pdf");
  // Shown in order: render from 0 up to 1, then the save, then nothing.
  std::vector<std::string> stages;
  // Neighbouring entries with the same stage collapse into one, so the check does not depend on
  // how often the work reports a new fraction.
  for (const auto& busy : shownBusy) {
    const std::string stage = busy ? busy->stage : "-";
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"-", "render", "encode", "-"}));
}

TEST_F(ExportFlowTest, TheRangeWindowIsDraggedOnTheDrawingAndExportedExactly) {
  // The fake view maps pixel (x, y) to drawing point (2x, -y).
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    std::string range;
    std::optional<scene::Bounds> window;
  };
  // Pixels (30, 5) and (10, 20) become points (60, -5) and (20, -20), sorted into bounds of 20 to
  // 60 by -20 to -5. In the second case both x are 10, so the width is 0 and no window is kept.
  const Case cases[] = {
      {"a drag in any direction", 30, 5, 10, 20, "window", scene::Bounds{20, -20, 60, -5}},
      {"a rectangle without width falls back to the extents", 10, 5, 10, 20, "extents", {}},
  };
  // The cases share one controller: each pass ends with the dialog open again, which is where the
  // next pick starts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportOptions form = pdf();
    form.range = "window";
    controller->pickExportWindow(form);
    EXPECT_FALSE(state().dialogMode) << "the dialog steps aside";
    EXPECT_TRUE(state().zoomWindowActive);
    EXPECT_EQ(pointer.picks.back(), true);
    EXPECT_EQ(state().toast, i18n::messageText("export.pickWindow"));

    controller->onWindowPicked(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(state().dialogMode, "export");
    EXPECT_FALSE(state().zoomWindowActive);
    EXPECT_TRUE(state().toast.empty());
    ASSERT_TRUE(state().dialogOptions);
    EXPECT_EQ(state().dialogOptions->range, c.range);
    EXPECT_EQ(state().dialogOptions->window, c.window);
    EXPECT_EQ(state().dialogOptions->paper, "A4") << "the rest of the form is kept";
  }

  // Escape while dragging brings the dialog back as it was left; a late rectangle is ignored.
  ExportOptions form = pdf();
  form.range = "window";
  controller->pickExportWindow(form);
  controller->toggleZoomWindow();
  EXPECT_EQ(state().dialogMode, "export");
  EXPECT_FALSE(state().zoomWindowActive);
  // The form asked for a window but none was drawn, so the range comes back as the extents.
  EXPECT_EQ(state().dialogOptions->range, "extents");
  EXPECT_EQ(pointer.modes.back(), false);
  controller->closeExportDialog();
  controller->onWindowPicked(10, 40, 40, 10);
  EXPECT_FALSE(state().dialogMode);
  EXPECT_FALSE(state().dialogOptions);

  // The export draws exactly the dragged rectangle, which is not remembered afterwards.
  controller->openExportDialog("export");
  controller->pickExportWindow(pdf());
  controller->onWindowPicked(10, 40, 40, 10);
  // A copy, since `runExport` changes the state it is taken from.
  const ExportOptions picked = *state().dialogOptions;
  // Pixels (10, 40) and (40, 10) are points (20, -40) and (80, -10); the plan uses them without
  // adding a margin.
  const auto plan = exporting::planExport(viewer.exportView(), picked);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->range, (scene::Bounds{20, -40, 80, -10}));
  controller->runExport(picked);
  ASSERT_EQ(runner.requests.size(), 1u);
  EXPECT_EQ(state().settings.exportOptions.range, "extents");
  EXPECT_FALSE(state().settings.exportOptions.window);
  runner.finish(0);
}

// First a sheet with nothing on it, refused before the runner is asked; then the model with its
// only layer hidden, which is still exported, as an empty page.
TEST_F(ExportFlowTest, APaperLayoutIsNamedAfterItAndHiddenLayersStayOut) {
  viewer.exportLayout = 1;
  controller->runExport(pdf());
  // The empty sheet: nothing to export, said for 7 s, the dialog stays.
  EXPECT_TRUE(runner.requests.empty());
  EXPECT_EQ(state().toast, i18n::messageText("export.empty"));
  EXPECT_FALSE(state().busy);
  EXPECT_EQ(state().dialogMode, "export");
  scheduler.advance(6999);
  EXPECT_FALSE(state().toast.empty());
  scheduler.advance(1);
  EXPECT_TRUE(state().toast.empty());

  viewer.exportLayout = 0;
  controller->setHiddenLayers({"A"});
  controller->runExport(pdf());
  ASSERT_EQ(runner.requests.size(), 1u);
  runner.finish(0);
  ASSERT_EQ(bridge.saves.size(), 1u);
  const std::string file(bridge.saves[0].bytes.begin(), bridge.saves[0].bytes.end());
  // One compressed content stream with the page clip only: the hidden batch is gone.
  EXPECT_NE(file.find("/Length "), std::string::npos);
  // The limit on the size is what shows that the line is absent, since a compressed stream cannot
  // simply be searched for it.
  EXPECT_LT(file.size(), 800u);
}

// Three runs from the same open dialog, so the runner's indices are 0, 1 and 2, and only the first
// two reach the save. The answers differ in kind: an empty optional for a cancel, an unexpected
// text for a failed save, and an export failure for failed work.
TEST_F(ExportFlowTest, CancellingTheSaveKeepsTheDialogAndFailuresAreReported) {
  controller->runExport(pdf());
  runner.finish(0);
  bridge.saves[0].done(std::optional<std::string>{});
  EXPECT_FALSE(state().busy);
  EXPECT_EQ(state().dialogMode, "export");
  EXPECT_TRUE(state().toast.empty());

  controller->runExport(pdf());
  runner.finish(1);
  bridge.saves[1].done(std::unexpected(std::string("Permission denied")));
  EXPECT_EQ(state().toast, "Export se nepodařil: Permission denied");
  EXPECT_EQ(state().dialogMode, "export");
  EXPECT_FALSE(state().busy);

  controller->runExport(pdf());
  // Answers directly instead of through `finish`, so the work is skipped and the failure is the
  // one given here.
  runner.requests[2].done(
      exporting::exportFailure(exporting::ExportErrorCode::failed, "nedostatek paměti"));
  EXPECT_EQ(state().toast, "Export se nepodařil: nedostatek paměti");
  EXPECT_EQ(bridge.saves.size(), 2u) << "nothing reaches the save after a failure";
  ASSERT_FALSE(console.empty());
  // The console line carries the error code as well as the detail; the toast leaves the code out.
  EXPECT_EQ(console.back(), "[CAD] Export: failed: nedostatek paměti");
}

// The runner still holds the callbacks of a destroyed controller. Running them must neither touch
// it nor start a save.
TEST_F(ExportFlowTest, AnswersAfterTheControllerIsGoneAreDropped) {
  controller->runExport(pdf());
  controller.reset();
  runner.finish(0);
  EXPECT_TRUE(bridge.saves.empty());
}

// Keeps each print job until the test answers for the system's dialog.
class FakePrinter final : public Printer {
 public:
  std::vector<PrintJob> jobs;
  // Runs parallel to `jobs`: `answers[i]` ends the print of `jobs[i]`.
  std::vector<Done> answers;
  void print(PrintJob job, Done done) override {
    jobs.push_back(std::move(job));
    answers.push_back(std::move(done));
  }
};

// A solid image with 4 bytes for each pixel, so 2181 x 1091 takes 9,517,884 bytes. The fake
// encoder reads only the dimensions.
exporting::RgbaImage opaque(int width, int height, std::uint8_t grey) {
  exporting::RgbaImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    image.pixels.insert(image.pixels.end(), {grey, grey, grey, 255});
  return image;
}

// Takes one drawing through three image formats. PNG and JPEG are encoded by the viewer as soon as
// the picture is done; GIF goes through the runner, so only that case has a request to finish.
TEST_F(ExportFlowTest, ImagesAreDrawnByTheViewThenEncodedAndSaved) {
  struct Case {
    const char* format;
    std::int64_t longSide;
    bool dark;
    const char* name;
    const char* mime;
    std::int64_t width;  // of a 100 x 50 model range with its 2% margin
    const char* bytesStart;
  };
  // The range with its margin is 104 x 54, so the height is the width times 54 / 104: 1000 gives
  // 519 and 2000 gives 1038. The GIF asks for 8000 but is held to 4000. The expected PNG and JPEG
  // bytes are the fake encoder's text, with quality -1 and 92.
  const Case cases[] = {
      {"png", 1000, false, "plán.png", "image/png", 1000, "png -1 1000x519"},
      {"jpg", 2000, true, "plán.jpg", "image/jpeg", 2000, "jpg 92 2000x1038"},
      {"gif", 8000, false, "plán.gif", "image/gif", 4000, "GIF89a"},
  };
  // Counts finished passes. Each makes one picture and one save, so both lists are checked against
  // it.
  std::size_t saves = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ExportOptions o;
    o.format = c.format;
    o.longSide = c.longSide;
    o.darkBackground = c.dark;
    controller->runExport(o);
    ASSERT_EQ(viewer.pictures.size(), saves + 1);
    FakeViewer::Picture& picture = viewer.pictures.back();
    EXPECT_EQ(picture.plan.size.width, c.width);
    EXPECT_EQ(picture.plan.theme, exporting::imageTheme(c.dark));
    // 2% of the longer side, 100, is 2 units, added on all four sides.
    EXPECT_EQ(picture.plan.range, (scene::Bounds{-2, -2, 102, 52}));
    picture.progress(0.5);
    ASSERT_TRUE(state().busy);
    EXPECT_EQ(state().busy->stage, "render");
    EXPECT_EQ(state().busy->fraction, 0.5);
    picture.done(opaque(static_cast<int>(picture.plan.size.width),
                        static_cast<int>(picture.plan.size.height), 200));
    if (std::string(c.format) == "gif") {
      ASSERT_EQ(runner.requests.size(), 1u);
      EXPECT_EQ(state().busy->stage, "encode");
      runner.finish(0);
    }
    ASSERT_EQ(bridge.saves.size(), saves + 1);
    const FakeBridge::PendingSave& save = bridge.saves.back();
    EXPECT_EQ(save.name, c.name);
    EXPECT_EQ(save.mime, c.mime);
    EXPECT_EQ(save.drawingLocator, "/výkresy/plán.DXF");
    EXPECT_EQ(std::string(save.bytes.begin(),
                          save.bytes.begin() +
                              static_cast<std::ptrdiff_t>(std::string(c.bytesStart).size())),
              c.bytesStart);
    bridge.saves.back().done(std::optional<std::string>("/výkresy/" + std::string(c.name)));
    EXPECT_FALSE(state().busy);
    ++saves;
    // The finished save has closed the dialog, so the next pass needs it opened again.
    controller->openExportDialog("export");
  }

  ExportOptions png;
  png.format = "png";
  controller->runExport(png);
  viewer.pictures.back().done(
      exporting::exportFailure(exporting::ExportErrorCode::failed, "no OpenGL for images"));
  EXPECT_EQ(state().toast, "Export se nepodařil: no OpenGL for images");
  EXPECT_FALSE(state().busy);
  EXPECT_EQ(bridge.saves.size(), saves) << "nothing reaches the save after a failure";
}

// Replaces the base set-up instead of calling it: this controller gets a printer but no pointer
// and no change handler, so `shownBusy` stays empty, and the dialog is opened for printing.
class PrintFlowTest : public ExportFlowTest {
 protected:
  FakePrinter printer;
  void SetUp() override {
    controller = std::make_unique<AppController>(AppServices{
        bridge, loader, store, scheduler, nullptr, [] { return std::int64_t{0}; },
        [this](std::string_view line) { console.emplace_back(line); }, &runner, &printer});
    controller->start(viewer);
    controller->openFile({"plán.DXF", "/výkresy/plán.DXF", {1}});
    loader.succeed(0, drawing());
    scheduler.frame();
    controller->openExportDialog("print");
  }
};

TEST_F(PrintFlowTest, PrintsTheRangeOnWhiteAtItsPlaceOnThePage) {
  ExportOptions o;
  o.paper = "A4";
  o.darkBackground = true;  // no effect on printing
  o.mono = true;
  controller->runExport(o);
  // Print options have their own place in the settings and are stored as given, including the dark
  // background that the plan does not follow.
  EXPECT_EQ(state().settings.print, o);
  ASSERT_EQ(viewer.pictures.size(), 1u);
  const exporting::RasterPlan& plan = viewer.pictures[0].plan;
  // 100 x 50 on A4 landscape: 277 mm wide at 200 pixels per inch, no extra margin.
  EXPECT_EQ(plan.range, (scene::Bounds{0, 0, 100, 50}));
  // 277 / 25.4 x 200 = 2181.1 pixels across. Half that width is 138.5 mm, or 1090.6 pixels,
  // rounded to 1091.
  EXPECT_EQ(plan.size.width, 2181);
  EXPECT_EQ(plan.size.height, 1091);
  EXPECT_EQ(plan.theme, exporting::lightTheme());
  EXPECT_TRUE(plan.mono);
  viewer.pictures[0].done(opaque(2181, 1091, 0));

  ASSERT_EQ(printer.jobs.size(), 1u);
  const PrintJob& job = printer.jobs[0];
  EXPECT_EQ(job.title, "plán.png");
  EXPECT_DOUBLE_EQ(job.page.width, 297);
  EXPECT_DOUBLE_EQ(job.page.height, 210);
  // The picture is centred: (297 - 277) / 2 = 10 mm from the left and (210 - 138.5) / 2 = 35.75 mm
  // from the top.
  EXPECT_NEAR(job.placement.leftMm, 10, 1e-9);
  EXPECT_NEAR(job.placement.topMm, 35.75, 1e-9);
  EXPECT_EQ(std::string(job.png.begin(), job.png.end()), "png -1 2181x1091");
  EXPECT_EQ(state().busy->stage, "encode");
  // The controller counts as busy until this answer, although the job is already with the printer.
  printer.answers[0](true);
  EXPECT_FALSE(state().busy);
  EXPECT_FALSE(state().dialogMode);

  // A printer that fails keeps the dialog open and says so.
  controller->openExportDialog("print");
  controller->runExport(o);
  viewer.pictures[1].done(opaque(2181, 1091, 0));
  printer.answers[1](std::unexpected(std::string("tiskárna je offline")));
  EXPECT_EQ(state().toast, "Tisk se nepodařil: tiskárna je offline");
  EXPECT_EQ(state().dialogMode, "print");
  EXPECT_FALSE(state().busy);

  // So does a picture that cannot be drawn; nothing is sent to the printer.
  controller->runExport(o);
  viewer.pictures[2].done(
      exporting::exportFailure(exporting::ExportErrorCode::failed, "no OpenGL for images"));
  EXPECT_EQ(state().toast, "Tisk se nepodařil: no OpenGL for images");
  EXPECT_EQ(printer.jobs.size(), 2u);
}

}  // namespace
}  // namespace tavrin::app
