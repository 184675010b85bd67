#include <gtest/gtest.h>

#include <string>

#include "ui/app/app_controller.h"
#include "ui/app/tests/fakes.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::app {
namespace {

using testing::FakeBridge;
using testing::FakeLoader;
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
  void run(exporting::ExportWork work, Progress progress, Completion done) override {
    requests.push_back({std::move(work), std::move(progress), std::move(done)});
  }
  // Runs the work of request `i` and answers with its outcome.
  void finish(std::size_t i) {
    Request& r = requests.at(i);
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
  b.lines = {0, 0, 100, 50};
  b.lineColors = {255, 0, 0, 255, 255, 0, 0, 255};
  model.batches.push_back(b);
  scene::SceneLayout sheet;
  sheet.name = "A1:výkres";
  sheet.paper = scene::Bounds{0, 0, 420, 297};
  s.layouts = {model, sheet};
  return s;
}

class ExportFlowTest : public ::testing::Test {
 protected:
  FakeBridge bridge;
  FakeLoader loader;
  MemoryStore store;
  FakeScheduler scheduler;
  FakeViewer viewer;
  FakeExportRunner runner;
  std::vector<std::string> console;
  std::unique_ptr<AppController> controller;
  std::vector<std::optional<BusyState>> shownBusy;

  void SetUp() override {
    controller = std::make_unique<AppController>(
        AppServices{bridge, loader, store, scheduler, nullptr, [] { return std::int64_t{0}; },
                    [this](std::string_view line) { console.emplace_back(line); }, &runner});
    controller->setOnChange([this] {
      const auto& busy = controller->state().busy;
      const bool same = !shownBusy.empty() && shownBusy.back().has_value() == busy.has_value() &&
                        (!busy || (shownBusy.back()->stage == busy->stage &&
                                   shownBusy.back()->fraction == busy->fraction));
      if (!same) shownBusy.push_back(busy);
    });
    controller->start(viewer);
    controller->openFile({"plán.DXF", "/výkresy/plán.DXF", {1}});
    loader.succeed(0, drawing());
    scheduler.frame();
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
  controller->runExport(pdf());
  EXPECT_EQ(runner.requests.size(), 1u) << "ignored while busy";

  runner.finish(0);
  ASSERT_EQ(bridge.saves.size(), 1u);
  const FakeBridge::PendingSave& save = bridge.saves[0];
  EXPECT_EQ(save.name, "plán.pdf");
  EXPECT_EQ(save.mime, "application/pdf");
  EXPECT_EQ(save.drawingLocator, "/výkresy/plán.DXF");
  EXPECT_EQ(std::string(save.bytes.begin(), save.bytes.begin() + 8), "%PDF-1.4");
  ASSERT_TRUE(state().busy);
  EXPECT_EQ(state().busy->stage, "encode");

  bridge.saves[0].done(std::optional<std::string>("/výkresy/jinam/plán.pdf"));
  EXPECT_FALSE(state().busy);
  EXPECT_FALSE(state().dialogMode);
  EXPECT_EQ(state().toast, "Uloženo: plán.pdf");
  // Shown in order: render from 0 up to 1, then the save, then nothing.
  std::vector<std::string> stages;
  for (const auto& busy : shownBusy) {
    const std::string stage = busy ? busy->stage : "-";
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"-", "render", "encode", "-"}));
}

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
  EXPECT_LT(file.size(), 800u);
}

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
  runner.requests[2].done(exporting::exportFailure("failed", "nedostatek paměti"));
  EXPECT_EQ(state().toast, "Export se nepodařil: nedostatek paměti");
  EXPECT_EQ(bridge.saves.size(), 2u) << "nothing reaches the save after a failure";
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console.back(), "[CAD] Export: failed: nedostatek paměti");
}

TEST_F(ExportFlowTest, AnswersAfterTheControllerIsGoneAreDropped) {
  controller->runExport(pdf());
  controller.reset();
  runner.finish(0);
  EXPECT_TRUE(bridge.saves.empty());
}

}  // namespace
}  // namespace tavrin::app
