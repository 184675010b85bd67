/*
 * Drives the application controller through whole user flows with fakes in place of the host,
 * loader, store, scheduler and viewer. Nothing advances on its own: a test answers a read, ends a
 * load request by its index and then runs frames or moves the timer, checking the published state
 * and the recorded calls between those steps. That makes the order of overlapping opens explicit,
 * which many of these tests are about. A successful load needs one more frame before its scene
 * reaches the viewer, and the thumbnail follows two frames later.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

// The model layout has index 0 and the paper layout index 1. Tests that switch layouts rely on
// exactly these two, so that 1 is valid and 7 is out of range.
scene::Scene sceneWith(std::string format = "DXF") {
  scene::Scene s;
  s.format = std::move(format);
  scene::SceneLayout model;
  model.name = "Model";
  model.isModel = true;
  s.layouts.push_back(model);
  scene::SceneLayout paper;
  paper.name = "Výkres 1";
  s.layouts.push_back(paper);
  return s;
}

// A controller wired to fakes, started on a fake viewer, with what it logged.
class ControllerTest : public ::testing::Test {
 protected:
  // The fakes are declared before the controller because members are destroyed in reverse order,
  // so the controller is gone before the objects it was given.
  FakeBridge bridge;
  FakeLoader loader;
  MemoryStore store;
  FakeScheduler scheduler;
  FakeViewer viewer;
  FakePointer pointer;
  std::vector<std::string> console;
  // Time stands still unless a test changes it, so the opening time of a recent entry can be
  // compared exactly.
  std::int64_t clock = 1'700'000'000'000;
  std::unique_ptr<AppController> controller;
  // Every progress state the window was shown, in order.
  std::vector<std::optional<LoadingState>> shownLoading;

  // Builds the controller without starting it. The change callback is set before `start`, so the
  // progress of a drawing opened during start-up is recorded too.
  void create() {
    controller = std::make_unique<AppController>(
        AppServices{bridge, loader, store, scheduler, nullptr, [this] { return clock; },
                    [this](std::string_view line) { console.emplace_back(line); }});
    controller->setOnChange([this] {
      const auto& loading = controller->state().loading;
      // Changes to other parts of the state also arrive here, so a progress value equal to the
      // last one is not recorded twice.
      if (shownLoading.empty() || shownLoading.back() != loading) shownLoading.push_back(loading);
    });
  }
  // The handed-over paths are put in the bridge before the controller exists, because the read of
  // a command-line drawing is already requested when this returns.
  void startWith(std::vector<std::string> handedOver = {}) {
    bridge.handedOver = std::move(handedOver);
    create();
    controller->start(viewer, &pointer);
  }
  const AppState& state() const { return controller->state(); }
  // Runs a successful load of request `i` until its scene is on screen.
  void finishLoad(std::size_t i, scene::Scene s = sceneWith()) {
    // Success only queues the scene; the frame installs it. The thumbnail is still pending
    // afterwards, so a test that needs it has to run two more frames.
    loader.succeed(i, std::move(s));
    scheduler.frame();
  }
};

// Follows one open from the command line through reading, parsing, building and rendering to the
// recent list and the thumbnail.
TEST_F(ControllerTest, ACommandLineDrawingOpensWithProgressAndJoinsTheRecentList) {
  startWith({"/v/first.dxf", "/v/plan.dxf"});
  ASSERT_EQ(bridge.reads.size(), 1u) << "only the last handed-over drawing opens";
  EXPECT_EQ(bridge.reads[0].locator, "/v/plan.dxf");
  EXPECT_EQ(state().loading, (LoadingState{"read", 0, "plan.dxf"}));

  // The text is six bytes long, counting both line breaks, and the same 6 must come back as the
  // size in the recent entry.
  bridge.answerRead("/v/plan.dxf", std::string("0\nEOF\n"));
  ASSERT_EQ(loader.requests.size(), 1u);
  EXPECT_EQ(loader.requests[0].name, "plan.dxf");
  EXPECT_EQ(loader.requests[0].bytes.size(), 6u);
  loader.requests[0].progress("parse", 0.5);
  loader.requests[0].progress("build", 1.0);

  // One layer is switched off and one is frozen. Both must start hidden, while layer "0" stays
  // visible.
  scene::Scene s = sceneWith();
  s.layers.resize(3);
  s.layers[0].name = "0";
  s.layers[1].name = "VYPNUTA";
  s.layers[1].off = true;
  s.layers[2].name = "ZMRAZENA";
  s.layers[2].frozen = true;
  s.stats = {.entities = 12, .segments = 30, .triangles = 4, .buildMs = 2.4, .parseMs = 7.6};
  loader.succeed(0, std::move(s));
  EXPECT_EQ(state().loading, (LoadingState{"render", 0.5, "plan.dxf"}));
  EXPECT_FALSE(viewer.scene) << "the render stage is drawn before the scene goes in";
  scheduler.frame();

  // The "parse" state at 0 comes from the controller when it hands the bytes to the loader, before
  // the loader has reported anything. The final empty value is the card being taken away.
  EXPECT_EQ(shownLoading, (std::vector<std::optional<LoadingState>>{
                              LoadingState{"read", 0, "plan.dxf"},
                              LoadingState{"parse", 0, "plan.dxf"},
                              LoadingState{"parse", 0.5, "plan.dxf"},
                              LoadingState{"build", 1.0, "plan.dxf"},
                              LoadingState{"render", 0.5, "plan.dxf"},
                              std::nullopt,
                          }));
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"resizeNow", "setScene 0"}));
  EXPECT_EQ(viewer.hidden, (LayerSet{"VYPNUTA", "ZMRAZENA"}));
  EXPECT_EQ(state().hiddenLayers, viewer.hidden);
  EXPECT_EQ(state().fileName, "plan.dxf");
  EXPECT_EQ(state().filePath, "/v/plan.dxf");
  EXPECT_EQ(state().layoutName(), "Model");

  ASSERT_EQ(state().recent.size(), 1u);
  const RecentEntry& e = state().recent[0];
  EXPECT_EQ(e.path, "/v/plan.dxf");
  EXPECT_EQ(e.size, 6);
  EXPECT_EQ(e.format, "DXF");
  EXPECT_EQ(e.openedAt, clock);
  EXPECT_EQ(loadRecent(store), state().recent) << "the list is stored at once";
  // The times are rounded to whole milliseconds, so 7.6 is logged as 8 and 2.4 as 2.
  EXPECT_EQ(console, std::vector<std::string>{
                         "[CAD] plan.dxf: 12 entit, 30 úseček, 4 trojúhelníků, parsování 8 ms, "
                         "geometrie 2 ms"});

  // The first of these frames must leave the entry without a picture, which proves that the
  // snapshot waits for the second one.
  scheduler.frame();
  EXPECT_FALSE(state().recent[0].thumb);
  scheduler.frame();
  EXPECT_EQ(state().recent[0].thumb, "data:image/jpeg;base64,AAAA") << "two frames later";
  EXPECT_EQ(viewer.snapshotSides, std::vector<int>{320});
  EXPECT_EQ(loadRecent(store)[0].thumb, "data:image/jpeg;base64,AAAA");
}

// The stages share one bar: parsing runs from 10 to 70, so half of it is 40, and building runs
// from 70 to 95. Fractions outside 0 to 1 are clamped, so parsing at 7 gives 70 and building at -1
// also gives 70. Converting has no percentage at all.
TEST(ProgressCard, PercentOfEachStage) {
  struct Case {
    LoadingState loading;
    std::optional<double> percent;
  };
  const Case cases[] = {
      {{"read", 0.5, ""}, 5},  {{"convert", 0.3, ""}, std::nullopt}, {{"parse", 0.5, ""}, 40},
      {{"build", 1, ""}, 95},  {{"render", 0.5, ""}, 97.5},          {{"parse", 7, ""}, 70},
      {{"build", -1, ""}, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loading.stage + " " + std::to_string(c.loading.fraction));
    EXPECT_EQ(progressPercent(c.loading), c.percent);
  }
}

// Two opens overlap and the older one ends first, once well and once badly. Neither its progress,
// its scene nor its error may reach the window.
TEST_F(ControllerTest, OnlyTheNewestOpenShowsProgressInstallsOrFails) {
  startWith();
  struct Case {
    std::string what;
    // How the older open A ends, after the newer open B has started.
    std::function<void(FakeLoader&)> endOlder;
  };
  const Case cases[] = {
      {"A succeeds", [](FakeLoader& l) { l.succeed(0, sceneWith("DWG")); }},
      {"A fails",
       [](FakeLoader& l) { l.fail(0, loader::LoadErrorCode::corrupted, "A is broken"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the requests makes A number 0 and B number 1 in each case, which the callbacks and
    // `finishLoad(1)` depend on.
    loader.requests.clear();
    viewer.calls.clear();
    controller->openFile({"A.dxf", "/v/A.dxf", {1}});
    controller->openFile({"B.dxf", "/v/B.dxf", {2}});
    ASSERT_EQ(loader.requests.size(), 2u);
    loader.requests[0].progress("build", 0.9);
    EXPECT_EQ(state().loading, (LoadingState{"parse", 0, "B.dxf"}));
    c.endOlder(loader);
    // If A's scene had been queued by mistake, this frame would install it, so the checks below
    // mean something only after it has run.
    scheduler.frame();
    EXPECT_FALSE(state().error);
    EXPECT_EQ(state().loading, (LoadingState{"parse", 0, "B.dxf"})) << "A never clears B's card";
    EXPECT_TRUE(viewer.calls.empty());
    finishLoad(1);
    EXPECT_EQ(state().fileName, "B.dxf");
    EXPECT_EQ(viewer.calls, (std::vector<std::string>{"resizeNow", "setScene 0"}));
    EXPECT_FALSE(state().loading);
  }
}

// A has already loaded and only waits for its frame when B is opened. Whether an open is still the
// newest must therefore be checked again inside the frame, not just when the load succeeds.
TEST_F(ControllerTest, AnOpenStartedWhileTheSceneWaitsForItsFrameWins) {
  startWith();
  controller->openFile({"A.dxf", "/v/A.dxf", {1}});
  loader.succeed(0, sceneWith());
  controller->openFile({"B.dxf", "/v/B.dxf", {2}});
  scheduler.frame();
  EXPECT_FALSE(viewer.scene);
  EXPECT_EQ(state().loading, (LoadingState{"parse", 0, "B.dxf"}));
  finishLoad(1);
  EXPECT_EQ(state().fileName, "B.dxf");
}

// Age is counted from the start of the load, not from the request to open. B's read is answered
// first, so B becomes request 0 and A, although asked for earlier, becomes request 1 and wins.
TEST_F(ControllerTest, TheReadThatFinishesLastWins) {
  startWith();
  controller->openLocator("/v/A.dxf");
  controller->openLocator("/v/B.dxf");
  bridge.answerRead("/v/B.dxf", std::string("b"));
  bridge.answerRead("/v/A.dxf", std::string("a"));
  ASSERT_EQ(loader.requests.size(), 2u);
  finishLoad(0);
  EXPECT_FALSE(viewer.scene) << "B's load began first, so A's is the newer";
  finishLoad(1);
  EXPECT_EQ(state().fileName, "A.dxf");
}

// A failed load replaces nothing: the earlier drawing stays open, and the recent list still has
// one entry because a file joins it only after loading successfully.
TEST_F(ControllerTest, LoadFailuresShowTheErrorAndKeepTheShownDrawing) {
  startWith();
  controller->openFile({"good.dxf", "/v/good.dxf", {1}});
  finishLoad(0);
  controller->openFile({"bad.dwg", "/v/bad.dwg", {2}});
  loader.fail(1, loader::LoadErrorCode::unsupportedDwgVersion, "R10");
  ASSERT_TRUE(state().error);
  EXPECT_EQ(*state().error,
            (OpenError{loader::LoadErrorCode::unsupportedDwgVersion, "R10", "bad.dwg", {}}));
  EXPECT_FALSE(state().loading);
  EXPECT_EQ(state().fileName, "good.dxf");
  EXPECT_EQ(state().recent.size(), 1u);
  controller->closeError();
  EXPECT_FALSE(state().error);
}

// Failures are told apart by their text. Localised messages are recognised by the number at their
// end, and that number has to match as a whole: "(os error 5)" is a denied access, while "(os
// error 50)" is an ordinary read failure. The locator is carried only when the open came from the
// recent list, since only then is there an entry to remove.
TEST_F(ControllerTest, ReadFailuresAreClassifiedAndCarryTheRecentLocator) {
  startWith();
  struct Case {
    std::string failure;
    bool fromRecent;
    loader::LoadErrorCode code;
  };
  const Case cases[] = {
      {"No such file or directory", true, loader::LoadErrorCode::fileMissing},
      {"Permission denied", false, loader::LoadErrorCode::accessDenied},
      {"Přístup odepřen. (os error 5)", true, loader::LoadErrorCode::accessDenied},
      {"Cesta nenalezena. (os error 3)", false, loader::LoadErrorCode::fileMissing},
      {"Požadavek nebyl podporován. (os error 50)", false, loader::LoadErrorCode::readFailed},
      {"Is a directory", true, loader::LoadErrorCode::readFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    controller->openLocator("C:\\Výkresy\\plán.dxf", c.fromRecent);
    bridge.answerRead("C:\\Výkresy\\plán.dxf", std::unexpected(c.failure));
    ASSERT_TRUE(state().error);
    EXPECT_EQ(state().error->code, c.code);
    EXPECT_EQ(state().error->detail, c.failure);
    // The name shown is the part after the last backslash, so Windows paths are split correctly
    // whatever system the test runs on.
    EXPECT_EQ(state().error->name, "plán.dxf");
    EXPECT_EQ(state().error->recentPath,
              c.fromRecent ? std::optional<std::string>("C:\\Výkresy\\plán.dxf") : std::nullopt);
    EXPECT_FALSE(state().loading);
  }
  EXPECT_TRUE(loader.requests.empty());

  // A dialog failure is classified in the same way but has neither a name nor a locator, as no
  // file was returned.
  controller->openFromDialog();
  bridge.dialogs.back()(std::unexpected(std::string("Permission denied")));
  EXPECT_EQ(*state().error,
            (OpenError{loader::LoadErrorCode::accessDenied, "Permission denied", "", {}}));
  controller->openFromDialog();
  // Cancelling is a successful answer without a file, unlike the error above, and must not start a
  // load.
  bridge.dialogs.back()(std::optional<bridge::OpenedFile>{});
  EXPECT_TRUE(loader.requests.empty()) << "a cancelled dialog opens nothing";
}

TEST_F(ControllerTest, ARecentEntryWhoseFileIsGoneCanBeRemovedFromTheErrorDialog) {
  startWith();
  controller->openFile({"plan.dxf", "/v/plan.dxf", {1}});
  finishLoad(0);
  controller->openFile({"other.dxf", "/v/other.dxf", {1}});
  finishLoad(1);
  ASSERT_EQ(state().recent.size(), 2u);
  // The newest entry comes first, so index 1 is plan.dxf, the one opened earlier.
  controller->openRecent(state().recent[1]);
  EXPECT_EQ(state().loading, (LoadingState{"read", 0, "plan.dxf"}));
  bridge.answerRead("/v/plan.dxf", std::unexpected(std::string("No such file or directory")));
  ASSERT_TRUE(state().error && state().error->recentPath);
  EXPECT_EQ(state().error->code, loader::LoadErrorCode::fileMissing);
  // Removal from the error dialog offers no undo, so the host forgets the file at once, without
  // the timer being advanced.
  controller->removeErrorFromRecent();
  EXPECT_FALSE(state().error);
  ASSERT_EQ(state().recent.size(), 1u);
  EXPECT_EQ(state().recent[0].path, "/v/other.dxf");
  EXPECT_EQ(loadRecent(store).size(), 1u);
  EXPECT_EQ(bridge.forgotten, std::vector<std::string>{"/v/plan.dxf"});
}

// Covers the drag highlight, the choice of one file among several and the errors of a drop.
TEST_F(ControllerTest, DropsPreferADrawingAndReportReadFailuresUnclassified) {
  startWith();
  ASSERT_TRUE(bridge.drop);
  bridge.drop(bridge::DropPhase::enter, {});
  EXPECT_TRUE(state().dragging);
  bridge.drop(bridge::DropPhase::leave, {});
  EXPECT_FALSE(state().dragging);

  struct Case {
    std::string what;
    std::vector<std::string> names;
    std::string opened;
  };
  // The first drawing wins and its extension is matched without regard to case. With no drawing in
  // the list the first file is opened anyway, so that the loader can report why it is unsuitable.
  const Case cases[] = {
      {"a picture and a drawing", {"foto.png", "PLAN.DXF"}, "PLAN.DXF"},
      {"only a picture", {"foto.png"}, "foto.png"},
      {"two drawings", {"a.dwg", "b.dxf"}, "a.dwg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loader.requests.clear();
    // The files arrive later than the drop itself, so the highlight has to end before they are
    // resolved.
    bridge::Deferred<std::vector<bridge::OpenedFile>> files;
    bridge.drop(bridge::DropPhase::enter, {});
    bridge.drop(bridge::DropPhase::drop, files);
    EXPECT_FALSE(state().dragging);
    std::vector<bridge::OpenedFile> list;
    for (const std::string& n : c.names) list.push_back({n, "/d/" + n, {1}});
    files.resolve(std::move(list));
    ASSERT_EQ(loader.requests.size(), 1u);
    EXPECT_EQ(loader.requests[0].name, c.opened);
  }
  loader.fail(0, loader::LoadErrorCode::unknownFormat);
  EXPECT_EQ(state().error->code, loader::LoadErrorCode::unknownFormat);

  // The same text opened through a locator would count as a missing file; after a drop it stays a
  // plain read failure.
  bridge::Deferred<std::vector<bridge::OpenedFile>> failing;
  bridge.drop(bridge::DropPhase::drop, failing);
  failing.resolve(std::unexpected(std::string("No such file or directory")));
  EXPECT_EQ(*state().error,
            (OpenError{loader::LoadErrorCode::readFailed, "No such file or directory", "", {}}));
}

TEST_F(ControllerTest, LaterLaunchesOpenTheirLastDrawing) {
  startWith();
  EXPECT_TRUE(bridge.reads.empty());
  ASSERT_TRUE(bridge.openRequest);
  controller->openFile({"x.dxf", std::nullopt, {1}});
  loader.fail(0, loader::LoadErrorCode::corrupted);
  bridge.handedOver = {"/v/a.dxf", "/v/b.dxf"};
  bridge.openRequest();
  EXPECT_FALSE(state().error) << "a new hand-over clears the old error";
  ASSERT_EQ(bridge.reads.size(), 1u);
  EXPECT_EQ(bridge.reads[0].locator, "/v/b.dxf");
  // The first request used up the handed-over paths, so a repeated signal must not open b.dxf
  // again.
  bridge.openRequest();
  EXPECT_EQ(bridge.reads.size(), 1u) << "nothing new was handed over";
  // Stopping has to detach both handlers, or the bridge could still call into a controller that
  // has been stopped.
  controller->stop();
  EXPECT_FALSE(bridge.openRequest);
  EXPECT_FALSE(bridge.drop);
}

TEST_F(ControllerTest, SkippedEntitiesAndImagesShowForSixSeconds) {
  startWith();
  scene::Scene s = sceneWith();
  // Images are left out of the list of skipped types and get a sentence of their own, so the list
  // holds only "XLINE (3)".
  s.unsupported = {{"XLINE", 3}, {"IMAGE", 2}};
  s.warnings = {"Neznámý styl"};
  controller->openFile({"v.dxf", "/v/v.dxf", {1}});
  finishLoad(0, std::move(s));
  EXPECT_EQ(state().toast,
            i18n::messageText("errors.unsupportedEntities", {{"list", "XLINE (3)"}}) + " " +
                i18n::messageText("errors.images", {{"count", 2}}));
  // The check above takes its wording from the catalogue and would follow any change there; this
  // one pins the finished text.
  EXPECT_EQ(state().toast,
            "Některé objekty nejsou podporovány a nezobrazí se: XLINE (3) Rastrové obrázky (2) se "
            "nezobrazují, vyznačen je jen jejich rámeček.");
  EXPECT_NE(std::find(console.begin(), console.end(), "[CAD] Upozornění:"), console.end());
  // The two steps add up to 6000: the message is still there after 5999 and gone one later.
  scheduler.advance(5999);
  EXPECT_FALSE(state().toast.empty());
  scheduler.advance(1);
  EXPECT_TRUE(state().toast.empty());

  controller->openFile({"w.dxf", "/v/w.dxf", {1}});
  finishLoad(1);
  EXPECT_TRUE(state().toast.empty()) << "a drawing with nothing skipped says nothing";
}

// Types the builder could not draw are missing from the picture just as skipped ones are,
// so the same message names them; a type in both lists is named once with both counts.
TEST_F(ControllerTest, TypesNotDrawnJoinTheSkippedList) {
  using Counts = std::vector<std::pair<std::string, std::int64_t>>;
  struct Case {
    const char* name;
    Counts unsupported;
    Counts notDrawn;
    std::string list;
  };
  // In the second case XLINE is counted 3 + 1 = 4 and keeps its place from the skipped list, with
  // HATCH after it. IMAGE again goes into its own sentence.
  const Case cases[] = {
      {"only not drawn", {}, {{"HATCH", 4}}, "HATCH (4)"},
      {"both, one type shared",
       {{"XLINE", 3}, {"IMAGE", 2}},
       {{"HATCH", 4}, {"XLINE", 1}},
       "XLINE (4), HATCH (4)"},
  };
  startWith();
  std::size_t load = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene::Scene s = sceneWith();
    s.unsupported = c.unsupported;
    s.notDrawn = c.notDrawn;
    controller->openFile({"v.dxf", "/v/v.dxf", {1}});
    finishLoad(load++, std::move(s));
    std::string expected = i18n::messageText("errors.unsupportedEntities", {{"list", c.list}});
    // The emptiness test must come first, as `back()` on an empty list is undefined. Only the last
    // type is looked at, so a new case with images has to put IMAGE at the end.
    if (!c.unsupported.empty() && c.unsupported.back().first == "IMAGE") {
      expected += " " + i18n::messageText("errors.images", {{"count", 2}});
    }
    EXPECT_EQ(state().toast, expected);
  }
}

// After `finishLoad(0)` the snapshot of a.dxf is still pending. It falls due while b.dxf is on
// screen, and taking it then would store b's picture under a's entry.
TEST_F(ControllerTest, TheThumbnailIsTakenOnlyForTheStillCurrentDrawing) {
  startWith();
  controller->openFile({"a.dxf", "/v/a.dxf", {1}});
  finishLoad(0);
  controller->openFile({"b.dxf", "/v/b.dxf", {1}});
  finishLoad(1);
  scheduler.frames(2);
  ASSERT_EQ(state().recent.size(), 2u);
  EXPECT_TRUE(state().recent[0].thumb) << "b";
  EXPECT_FALSE(state().recent[1].thumb) << "a was replaced before its thumbnail";

  viewer.snapshotAnswer.reset();
  controller->openFile({"c.dxf", std::nullopt, {1}});
  finishLoad(2);
  scheduler.frames(2);
  EXPECT_EQ(state().recent.size(), 2u) << "a file without a locator is not remembered";
}

TEST_F(ControllerTest, RemovingAndClearingCanBeUndoneBeforeTheHostForgets) {
  startWith();
  for (const char* p : {"/v/a.dxf", "/v/b.dxf"}) {
    controller->openFile({std::string(p).substr(3), p, {1}});
    finishLoad(loader.requests.size() - 1);
  }
  // Copied, because the removal changes the list this entry comes from.
  const RecentEntry a = state().recent[1];
  controller->removeRecentWithUndo(a);
  EXPECT_EQ(state().toast, "Výkres „a.dxf“ byl odebrán ze seznamu.");
  ASSERT_TRUE(state().toastAction);
  EXPECT_EQ(state().toastAction->label, "Vrátit");
  // Once the time for undoing has passed, the removal becomes final and the host is told to forget
  // the path.
  scheduler.advance(6500);
  EXPECT_EQ(bridge.forgotten, std::vector<std::string>{"/v/a.dxf"});

  bridge.forgotten.clear();
  controller->clearRecentWithUndo();
  EXPECT_TRUE(state().recent.empty());
  EXPECT_TRUE(loadRecent(store).empty());
  // This is still within the time for undoing. Only b.dxf was left to clear, so undoing brings
  // back one entry, and the long wait afterwards shows that the postponed forgetting was
  // cancelled.
  scheduler.advance(3000);
  state().toastAction->run();
  EXPECT_TRUE(state().toast.empty());
  EXPECT_EQ(state().recent.size(), 1u);
  EXPECT_EQ(loadRecent(store).size(), 1u);
  scheduler.advance(10000);
  EXPECT_TRUE(bridge.forgotten.empty());
}

TEST_F(ControllerTest, SettingsAreStoredAndDriveTheViewer) {
  // Has to be stored before the controller is built, since building it already reads the settings
  // and writes them back.
  store.values[std::string(kSettingsKey)] = R"({"background":"auto","extraField":1})";
  startWith();
  EXPECT_EQ(viewer.dark, false);
  EXPECT_EQ(viewer.lineweights, true);
  EXPECT_NE(store.values[std::string(kSettingsKey)].find("showLineweights"), std::string::npos)
      << "the merged record is written back at start";

  // "auto" follows the system, so the viewer turns dark. Toggling then stores the opposite of what
  // is shown, "light", and from there the system no longer decides.
  controller->setSystemDark(true);
  EXPECT_EQ(viewer.dark, true);
  controller->toggleBackground();
  EXPECT_EQ(state().settings.background, "light");
  EXPECT_EQ(viewer.dark, false);
  controller->toggleLineweights();
  EXPECT_EQ(viewer.lineweights, false);
  const Settings stored = loadSettings(store);
  EXPECT_EQ(stored.background, "light");
  EXPECT_FALSE(stored.showLineweights);
  EXPECT_EQ(stored.extra.value("extraField", 0), 1);

  controller->toggleLayers();
  EXPECT_FALSE(loadSettings(store).layersPanelOpen);
  // In the compact layout the same command opens a drawer instead of the panel, so the stored
  // preference must keep the value set just before.
  controller->setCompact(true);
  controller->toggleLayers();
  EXPECT_TRUE(state().layersVisible());
  EXPECT_FALSE(loadSettings(store).layersPanelOpen) << "the drawer is not persisted";
}

// Writing back at the start could overwrite content that was merely unreadable, so it is skipped;
// a change made by the user is still written.
TEST_F(ControllerTest, ADamagedStoreIsNotWrittenAtStart) {
  store.isDamaged = true;
  startWith();
  EXPECT_EQ(store.writes, 0);
  controller->toggleLineweights();
  EXPECT_EQ(store.writes, 1);
}

// Older versions folded POSIX paths like Windows ones, so two drawings whose names differ
// only in letter case shared one entry; their stored keys are rewritten at the start.
TEST_F(ControllerTest, RecentKeysOfAnOlderVersionAreMigratedOnce) {
  // The first key was folded although its path is a POSIX one, so it is rebuilt from the path with
  // its letter case kept. The second belongs to a Windows path, where folding is right, and stays
  // as it is.
  store.values[std::string(kRecentKey)] = R"([
    {"key":"\\home\\u\\plan.dxf","name":"Plan.dxf","path":"/home/u/Plan.dxf","source":"path"},
    {"key":"c:\\data\\a.dxf","name":"a.dxf","path":"C:/Data/A.dxf","source":"path"}])";
  startWith();
  const nlohmann::json stored = nlohmann::json::parse(store.values[std::string(kRecentKey)]);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["key"], "/home/u/Plan.dxf");
  EXPECT_EQ(stored[1]["key"], "c:\\data\\a.dxf");
  EXPECT_FALSE(storedKeysOutdated(store));

  const int writes = store.writes;
  // The second controller is built but not started. Its single write is that of the settings,
  // which shows that keys already migrated are not stored again.
  controller.reset();
  create();
  EXPECT_EQ(store.writes, writes + 1) << "only the settings are written back again";
}

TEST_F(ControllerTest, LayersLayoutsAndTheViewFollowTheUser) {
  startWith();
  controller->openFile({"v.dxf", "/v/v.dxf", {1}});
  finishLoad(0);
  viewer.calls.clear();
  controller->selectLayout(1);
  EXPECT_EQ(state().layoutName(), "Výkres 1");
  // An index beyond the two layouts is ignored: the current one stays and the viewer gets no call,
  // as the list of calls below confirms.
  controller->selectLayout(7);
  EXPECT_EQ(state().layoutIndex, 1);
  controller->setHiddenLayers({"0"});
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"setLayout 1", "setHiddenLayers"}));
  EXPECT_EQ(viewer.hidden, LayerSet{"0"});
  const auto tick = state().viewTick;
  viewer.viewChange();
  EXPECT_EQ(state().viewTick, tick + 1);

  controller->openExportDialog("print");
  EXPECT_EQ(state().dialogMode, "print");
  controller->closeExportDialog();
  // This load is deliberately left unfinished, so that the dialog is asked for while an open is
  // still running.
  controller->openFile({"w.dxf", "/v/w.dxf", {1}});
  controller->openExportDialog("export");
  EXPECT_FALSE(state().dialogMode) << "refused while an open is in flight";

  controller->setFullscreenMode(true);
  EXPECT_TRUE(state().fullscreen) << "kept although the window refused";
}

TEST_F(ControllerTest, SearchAndZoomNeedADrawing) {
  // Without a drawing these commands must do nothing at all, neither opening the panel nor
  // reaching the viewer.
  startWith();
  controller->openSearch();
  controller->zoomBy(1.5);
  controller->zoomExtents();
  EXPECT_FALSE(state().searchOpen);
  EXPECT_TRUE(viewer.calls.empty());

  controller->openFile({"v.dxf", "/v/v.dxf", {1}});
  finishLoad(0);
  viewer.calls.clear();
  controller->zoomBy(1.5);
  controller->zoomExtents();
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"zoomAt 1.500000", "zoomExtents"}));

  // In the compact layout the search takes the place of the layers drawer; asking for the
  // open panel again only asks it to focus its field.
  controller->setCompact(true);
  controller->toggleLayers();
  ASSERT_TRUE(state().layersDrawerOpen);
  controller->openSearch();
  EXPECT_TRUE(state().searchOpen);
  EXPECT_FALSE(state().layersDrawerOpen);
  // The panel is already open, so its visibility cannot signal the second request; the changed
  // token does.
  const auto token = state().searchFocusToken;
  controller->openSearch();
  EXPECT_EQ(state().searchFocusToken, token + 1);
  controller->closeSearch();
  EXPECT_FALSE(state().searchOpen);
}

TEST_F(ControllerTest, ThePointerReportsTheCursorAndEndsTheZoomWindow) {
  startWith();
  controller->onCursor(10, 20);
  EXPECT_FALSE(state().cursor) << "no drawing, no coordinates";
  controller->openFile({"v.dxf", "/v/v.dxf", {1}});
  finishLoad(0);
  controller->onCursor(10, 20);
  // The expected point differs from the position passed in, so handing it on without conversion to
  // drawing coordinates would fail here.
  EXPECT_EQ(state().cursor, (WorldPoint{20, -20}));
  controller->onCursorLeave();
  EXPECT_FALSE(state().cursor);

  controller->toggleZoomWindow();
  EXPECT_TRUE(state().zoomWindowActive);
  controller->onZoomWindowEnd();
  EXPECT_FALSE(state().zoomWindowActive);
  controller->toggleZoomWindow();
  controller->openExportDialog("export");
  EXPECT_FALSE(state().zoomWindowActive) << "the export dialog ends the zoom window";
  // Each toggle switches the pointer's mode on. The end reported through `onZoomWindowEnd` sends
  // nothing back to the pointer, so the only `false` comes from opening the export dialog.
  EXPECT_EQ(pointer.modes, (std::vector<bool>{true, true, false}));
}

// A read and a load are both unanswered when the controller is destroyed. Their replies must not
// touch it, and the request count staying at 1 shows that the late read did not start another
// load.
TEST_F(ControllerTest, RepliesAfterTheControllerIsGoneAreDropped) {
  startWith();
  controller->openLocator("/v/a.dxf");
  controller->openFile({"b.dxf", "/v/b.dxf", {1}});
  controller.reset();
  bridge.answerRead("/v/a.dxf", std::string("x"));
  loader.succeed(0);
  scheduler.frames(3);
  scheduler.advance(10000);
  EXPECT_EQ(loader.requests.size(), 1u);
}

}  // namespace
}  // namespace tavrin::app
