/*
 * Tests the desktop viewer at three depths: platform services and the window driven in this
 * process, the launch socket's server with clients on a second thread, and the built executable
 * run as child processes. The fixtures rest on one that requires a QApplication, and those that
 * touch the disk own a temporary folder for their settings, socket or report. Results arrive
 * through the event loop, so the in-process tests poll with waitUntil instead of blocking. Child
 * processes are watched from outside, through a report file of one JSON object per line that is
 * read again on each poll. The settings folder ties launches together: those given the same one
 * must share an instance, and later runs find in it what earlier runs remembered.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/commands/host_commands.h"
#include "host/commands/instance_channel.h"
#include "host/shell/instance_server.h"
#include "host/shell/qt_platform_services.h"
#include "host/shell/qt_translations.h"
#include "host/shell/viewer_app.h"
#include "testing/prerequisites.h"
#include "ui/app/app_controller.h"
#include "ui/app/file_store.h"
#include "ui/window/drop_zone.h"
#include "ui/window/main_window.h"
#include "ui/window/start_screen.h"

namespace tavrin::host {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Generous: these wait for real processes, drawings and an X server, never for a
// measurement.
constexpr int kDeadlineMs = 60000;

// Runs the event loop until `done` holds or the deadline passes.
bool waitUntil(const std::function<bool()>& done, int deadlineMs = kDeadlineMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before any event is processed, so one that already holds returns at
  // once, even with a deadline of zero.
  while (!done()) {
    if (clock.elapsed() > deadlineMs) return false;
    // processEvents returns early when nothing is pending, so the short sleep after it keeps the
    // loop from spinning at full speed. Conditions that read a file are then polled at a bearable
    // rate too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// A small drawing: two lines on layer 0.
constexpr const char* kTinyDxf =
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n21\n50\n"
    "0\nLINE\n8\n0\n10\n0\n20\n50\n11\n100\n21\n0\n"
    "0\nENDSEC\n0\nEOF\n";

// Owns a folder for the length of one test. The process id and test name in its path keep parallel
// runs apart. It may only be constructed while a test is current, because current_test_info() is
// null otherwise; a fixture member meets this, as gtest builds a new fixture for each test.
class TempFolder {
 public:
  explicit TempFolder(const std::string& what)
      : m_path(fs::temp_directory_path() /
               ("tavrin-" + what + "-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // A process id can come round again, so whatever an earlier run left under the same name is
    // cleared before the folder is made.
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~TempFolder() { fs::remove_all(m_path); }
  [[nodiscard]] const fs::path& path() const { return m_path; }
  std::string write(const std::string& name, const std::string& content) const {
    // The stream is a temporary that closes at the end of this statement, so the content has left
    // its buffer before the caller gets the path. Binary mode keeps the bytes exactly as given.
    std::ofstream(m_path / name, std::ios::binary) << content;
    return (m_path / name).string();
  }

 private:
  fs::path m_path;
};

// qApp is null when no QApplication exists, and widgets can't be created without one. Deriving
// fixtures that override SetUp must call this one first.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override { TAVRIN_REQUIRE(qApp, "a display (DISPLAY or WAYLAND_DISPLAY)"); }
};

// --- the desktop's platform services ----------------------------------------------------

TEST_F(GuiTest, LeavingFullScreenGivesBackTheWindowsState) {
  struct Case {
    const char* name;
    Qt::WindowStates before;
  };
  const Case cases[] = {
      {"normal", Qt::WindowNoState},
      {"maximised", Qt::WindowMaximized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(640, 480);
    window.setWindowState(c.before);
    window.show();
    // The runner passed in executes each task immediately, so the effect of setFullscreen can be
    // checked on the next line without turning the event loop.
    QtPlatformServices services(window, [](std::move_only_function<void()> task) { task(); });
    ASSERT_TRUE(services.setFullscreen(true));
    EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(services.isFullscreen(), true);
    // Asked twice, as a repeated key does: the state to go back to is not overwritten.
    ASSERT_TRUE(services.setFullscreen(true));
    // Had the repeated request saved the state again, it would have saved full screen itself, and
    // the maximised case would not return to Qt::WindowMaximized here.
    ASSERT_TRUE(services.setFullscreen(false));
    // Compares the whole set of flags, not just the full-screen one, so a window that comes back
    // normal instead of maximised fails.
    EXPECT_EQ(window.windowState(), c.before);
    EXPECT_EQ(services.isFullscreen(), false);
    // Leaving when not in full screen changes nothing.
    ASSERT_TRUE(services.setFullscreen(false));
    EXPECT_EQ(window.windowState(), c.before);
  }
}

// The lookups use Qt's own translation contexts and source texts, ampersand included, since a text
// is only found by its exact context and source.
TEST_F(GuiTest, QtsOwnTextsAreCzech) {
  TAVRIN_REQUIRE(installQtTranslations(*QCoreApplication::instance()),
                 "Qt's Czech translations (qt6-translations-l10n)");
  // The question box's buttons and the file dialog's, as a user meets them.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString("&Ano"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Zrušit"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QString("&Otevřít"));
}

// --- the window and the second-launch handler, in this process --------------------------

class ViewerAppTest : public GuiTest {
 protected:
  // Declared before `app` so that it is destroyed after it: the viewer goes first, then the folder
  // that holds its settings.
  TempFolder folder{"app"};
  std::unique_ptr<ViewerApp> app;

  void SetUp() override {
    GuiTest::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the viewer
    // would be built with no QApplication.
    if (IsSkipped()) return;
    ViewerOptions options;
    // Keeps the test's settings and recent list inside the temporary folder, away from those of
    // the user who runs the tests.
    options.settingsFolder = folder.path() / "settings";
    app = std::make_unique<ViewerApp>(options);
    app->show();
  }
  // Reads through `app` on each call, so a polling lambda sees the current state. It must not be
  // called while `app` is empty, as it is between the two runs of the large sample test.
  const app::AppState& state() { return app->controller().state(); }
};

TEST_F(ViewerAppTest, TheWindowIsMainWithItsSizes) {
  window::MainWindow& w = app->window();
  EXPECT_EQ(w.objectName(), "main");
  EXPECT_EQ(w.windowTitle(), "Tavrin");
  EXPECT_EQ(w.size(), QSize(1280, 800));
  EXPECT_EQ(w.minimumSize(), QSize(480, 360));
  // 200 by 100 lies below the minimum in both directions, so QWidget raises it to 480 by 360.
  w.resize(200, 100);
  EXPECT_EQ(w.size(), QSize(480, 360)) << "the window cannot be made smaller";
}

TEST_F(ViewerAppTest, ADroppedDrawingOpensEvenBesideAPicture) {
  // Holds just the PNG signature. It comes first in the dropped list, so a handler that looked at
  // the first file alone would miss the drawing.
  const std::string picture = folder.write("foto.png", "\x89PNG\r\n\x1a\n");
  const std::string drawing = folder.write("plan.dxf", kTinyDxf);
  window::MainWindow& w = app->window();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(picture)),
                QUrl::fromLocalFile(QString::fromStdString(drawing))});
  const QPointF at(200, 200);
  // The event keeps only a pointer to the mime data, so `mime` has to outlive both the enter and
  // the drop.
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  // sendEvent delivers synchronously, which is why the drag state is checked without waiting.
  // Opening the file finishes later and needs waitUntil.
  EXPECT_TRUE(state().dragging);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &drop);
  EXPECT_FALSE(state().dragging);
  // Waits for both conditions: a scene must be present and loading must be over before the name,
  // error and recent list are compared.
  ASSERT_TRUE(waitUntil([&] { return state().scene && !state().loading; }));
  EXPECT_EQ(state().fileName, "plan.dxf");
  EXPECT_EQ(state().filePath, drawing);
  EXPECT_FALSE(state().error);
  ASSERT_EQ(state().recent.size(), 1u);
  EXPECT_EQ(app::loadRecent(app::FileStore(app->settingsFolder())).size(), 1u)
      << "the recent list is in the settings file";
}

TEST_F(ViewerAppTest, TheLargeSampleOpensFromTheStartScreenAndIsRememberedAsWeb) {
  window::MainWindow& w = app->window();
  {
    const window::StartScreen& start = w.dialogs().startScreen();
    ASSERT_TRUE(waitUntil([&] { return start.isVisible(); }));
    EXPECT_FALSE(start.showsRecent());
    ASSERT_EQ(start.sampleRows().size(), 4u);
    // Index 3 is the last of the four rows whose count was just asserted, so the access stays in
    // range.
    window::SampleRow* large = start.sampleRows()[3];
    EXPECT_EQ(large->sample().file, "velky-vykres.dxf");
    QTest::mouseClick(large, Qt::LeftButton);
    // Checked right after the click with no wait, so loading has to begin while the click is being
    // handled.
    EXPECT_TRUE(state().loading);
    EXPECT_TRUE(w.progressCard().isVisible());
    EXPECT_FALSE(start.isVisible()) << "the start screen gives way as soon as an open starts";
    ASSERT_TRUE(waitUntil([&] { return state().scene && !state().loading; }));
    EXPECT_FALSE(state().error);
    EXPECT_FALSE(w.progressCard().isVisible());
    EXPECT_FALSE(start.isVisible());
    EXPECT_EQ(state().fileName, "velky-vykres.dxf");
  }
  // The next run's start screen shows it first, located on the web.
  app.reset();
  ViewerOptions options;
  options.settingsFolder = folder.path() / "settings";
  app = std::make_unique<ViewerApp>(options);
  app->show();
  const window::StartScreen& start = app->window().dialogs().startScreen();
  // Waits for the cards as well as for visibility, because cards()[0] below needs at least one.
  ASSERT_TRUE(waitUntil([&] { return start.isVisible() && !start.cards().empty(); }));
  EXPECT_EQ(start.cards()[0]->entry().path, "qrc:/samples/velky-vykres.dxf");
  EXPECT_EQ(start.cards()[0]->locationLine(), "Web");
  EXPECT_EQ(start.contentWidth(), 780);
}

TEST_F(ViewerAppTest, DraggingAFileOverTheWindowShowsTheDropZoneUntilItLeaves) {
  const std::string drawing = folder.write("plan.dxf", kTinyDxf);
  window::MainWindow& w = app->window();
  const window::DropZone& zone = w.dialogs().dropZone();
  EXPECT_FALSE(zone.isVisible());
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(drawing))});
  QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &enter);
  // The zone may appear only after the event loop has turned, unlike the drag state, so it is
  // waited for.
  ASSERT_TRUE(waitUntil([&] { return zone.isVisible(); }));
  // With this attribute Qt passes over the widget when it looks for the one under the pointer, so
  // the zone can cover the window without taking its mouse input.
  EXPECT_TRUE(zone.testAttribute(Qt::WA_TransparentForMouseEvents));
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(&w, &leave);
  EXPECT_TRUE(waitUntil([&] { return !zone.isVisible(); }));
  EXPECT_FALSE(state().scene) << "leaving opens nothing";
}

TEST_F(ViewerAppTest, ASecondLaunchBringsTheWindowBackAndHandsOverItsDrawings) {
  const std::string a = folder.write("a.dxf", kTinyDxf);
  // The path is dropped on purpose: this drawing is later named relatively, while a.dxf is handed
  // over by its full path.
  folder.write("b.dxf", kTinyDxf);
  int events = 0;
  app->registry().listen(std::string(channel::kFilesOpenedEvent), [&](const Json&) { ++events; });
  window::MainWindow& w = app->window();

  w.showMinimized();
  // A launch message is the argument list, program name first, followed by the folder it was
  // started in. This one names no drawing, yet the window must still come back.
  app->onLaunch({{"tavrin", "notes.txt"}, folder.path().string()});
  EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
  EXPECT_EQ(events, 0) << "no drawing, no event";

  w.showMinimized();
  app->onLaunch({{"tavrin", a, "poznámky.txt", "b.dxf"}, folder.path().string()});
  EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
  // One event covers the launch as a whole: two drawings and a text file raise the count by one,
  // not by two or three.
  EXPECT_EQ(events, 1);
  // The controller took both and opens the last, found relative to the launch's folder.
  ASSERT_TRUE(waitUntil([&] { return state().scene && !state().loading; }));
  EXPECT_EQ(state().filePath, (folder.path() / "b.dxf").string());
  EXPECT_TRUE(app->pending().take().empty());
}

// --- the single-instance server, with clients in another thread ---------------------------

class InstanceServerTest : public GuiTest {
 protected:
  TempFolder folder{"instance"};
  // Built from `folder`, so it must stay declared after it; members are initialised in declaration
  // order.
  fs::path socket = folder.path() / "s.sock";
  std::vector<LaunchMessage> received;

  // Runs `client` on a thread while this thread serves the event loop.
  template <typename F>
  auto asClient(F client) {
    using R = decltype(client());
    // An optional lets the client return a type that has no default constructor.
    std::optional<R> result;
    std::atomic<bool> finished{false};
    // The client blocks until it is answered, and the server needs this thread's event loop to
    // answer. Calling the client here directly would leave each waiting for the other.
    std::thread t([&] {
      result.emplace(client());
      // Set after the result is stored, so a true flag means the result is complete.
      finished = true;
    });
    const bool ok = waitUntil([&] { return finished.load(); });
    // Joins even after a timeout: the thread refers to locals of this function, and the result can
    // be read only once the client has returned.
    t.join();
    EXPECT_TRUE(ok);
    return *result;
  }
};

TEST_F(InstanceServerTest, HostileClientsAreDroppedAndHonestOnesServed) {
  InstanceServer server([&](LaunchMessage m) { received.push_back(std::move(m)); });
  ASSERT_TRUE(server.listen(socket));
  struct Case {
    std::string what;
    std::string bytes;
  };
  // Announces a body of 0xffffffff bytes, that is 4294967295, and sends none of it.
  const std::string huge = "TVRN\xff\xff\xff\xff";
  // A message is the four bytes TVRN, a four-byte length with the highest byte first, then that
  // many bytes of JSON. The malformed body makes 4 + 4 + 5 = 13 bytes, and the 13 is spelled out
  // because the string would otherwise end at the first zero byte. The truncated case keeps only
  // the first 12 bytes of a valid message.
  const Case cases[] = {
      {"garbage", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"huge announced length", huge},
      {"truncated message", encodeLaunchMessage({{"t", "a.dxf"}, "/"}).substr(0, 12)},
      {"malformed body", std::string("TVRN\0\0\0\x05{]]]}", 13)},
      {"two messages",
       encodeLaunchMessage({{"t", "a.dxf"}, "/"}) + encodeLaunchMessage({{"t"}, "/"})},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto answer = asClient([&] { return exchangeRaw(socket, c.bytes); });
    // The exchange itself has to succeed; refusal shows as an empty answer, not as a connection
    // error.
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->empty()) << "no acknowledgement for a bad message";
  }
  // Also covers the two joined messages: although each is valid alone, neither is delivered.
  EXPECT_TRUE(received.empty());
  // Each connection counts as one refusal, so the six cases give 6, including the client that
  // sends nothing.
  EXPECT_EQ(server.refused(), static_cast<int>(std::size(cases)));

  // Goes to the same server that has just refused the others, which shows that bad clients leave
  // it able to serve.
  const LaunchMessage honest{{"tavrin", "výkres.dxf"}, "/home/jana"};
  const ForwardResult forwarded = asClient([&] { return forwardLaunch(socket, honest); });
  EXPECT_EQ(forwarded.outcome, ForwardOutcome::forwarded) << forwarded.error;
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], honest);
}

TEST_F(InstanceServerTest, APeerOfAnotherUserIsRefused) {
  // The socket's peer is this process's user; a server that expects someone else must
  // refuse it, which is what it does for another user's process.
  InstanceServer server([&](LaunchMessage m) { received.push_back(std::move(m)); }, ::getuid() + 1);
  ASSERT_TRUE(server.listen(socket));
  const ForwardResult result = asClient([&] {
    return forwardLaunch(socket, {{"tavrin", "a.dxf"}, "/"}, std::chrono::seconds(2));
  });
  // The client can tell a server that closed on it from one that took the message, because the
  // outcome is hungUp and not forwarded.
  EXPECT_EQ(result.outcome, ForwardOutcome::hungUp);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(server.refused(), 1);
}

// --- real processes -------------------------------------------------------------------------

std::vector<Json> readReport(const fs::path& file) {
  std::vector<Json> events;
  // A report that does not exist yet gives an empty list, so polling may begin before the child
  // has written anything.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // Parses without exceptions: the child may be in the middle of writing the last line, and an
    // incomplete object is discarded here and picked up whole on a later read.
    Json j = Json::parse(line, nullptr, false);
    if (!j.is_discarded()) events.push_back(std::move(j));
  }
  return events;
}

std::vector<Json> eventsOf(const std::vector<Json>& events, const std::string& kind) {
  std::vector<Json> out;
  for (const Json& e : events) {
    // operator[] on a const Json requires the key to exist, so every report line must carry
    // "event". The order of the report is kept.
    if (e["event"] == kind) out.push_back(e);
  }
  return out;
}

class ProcessTest : public GuiTest {
 protected:
  TempFolder folder{"process"};
  // Shared by all launches of a test. This is what makes a second launch find the first, and a
  // later run remember an earlier one.
  fs::path settings = folder.path() / "settings";
  fs::path report = folder.path() / "report.jsonl";

  // The viewer ends by itself after `exitAfter` opens. A failed open counts as well: the
  // missing-drawing test passes 1 and ends normally with only an error reported.
  QStringList viewerArgs(int exitAfter, const QStringList& drawings) const {
    QStringList args{"--settings-dir",    QString::fromStdString(settings.string()),
                     "--test-report",     QString::fromStdString(report.string()),
                     "--test-exit-after", QString::number(exitAfter)};
    return args + drawings;
  }
  // Runs `tavrin` to its end; its exit status.
  int run(const QStringList& args, const fs::path& workingDirectory = {},
          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProgram(TAVRIN_EXECUTABLE);
    p.setArguments(args);
    if (!workingDirectory.empty()) p.setWorkingDirectory(QString::fromStdString(workingDirectory));
    // Passes the child's error output through to the test's own, so its messages show up beside a
    // failure.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    // Also false when the program could not be started, so that case ends in the same failure and
    // -1.
    if (!p.waitForFinished(kDeadlineMs)) {
      p.kill();
      // Waits again so the killed process is gone before its QProcess is destroyed.
      p.waitForFinished();
      ADD_FAILURE() << "tavrin did not end: " << args.join(' ').toStdString();
      return -1;
    }
    // exitCode() means something only after a normal exit, so a crash becomes -1 and can't pass
    // for success.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  bool waitForEvents(const std::string& kind, std::size_t count) {
    // Tests for at least `count`, since several events may be written between two polls.
    return waitUntil([&] { return eventsOf(readReport(report), kind).size() >= count; });
  }
};

TEST_F(ProcessTest, ASecondLaunchForwardsEachDrawingExactlyOnce) {
  for (const char* name : {"a.dxf", "b.dxf", "c.dxf", "d.DXF"}) folder.write(name, kTinyDxf);
  QProcess first;
  first.setProgram(TAVRIN_EXECUTABLE);
  // Three opens are expected from four drawings: a.dxf, then c.dxf for the launch naming b and c,
  // then d.DXF.
  first.setArguments(viewerArgs(3, {"a.dxf"}));
  first.setWorkingDirectory(QString::fromStdString(folder.path().string()));
  first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  first.start();
  // The later launches must not start before this, or one of them could become the first instance
  // itself.
  ASSERT_TRUE(waitForEvents("shown", 1)) << "the first instance shows a.dxf";

  // Later launches end at once without a window; relative names are found from where
  // they were started.
  const QStringList forwardOnly{"--settings-dir", QString::fromStdString(settings.string())};
  EXPECT_EQ(run(forwardOnly + QStringList{"b.dxf", "poznámky.txt", "c.dxf"}, folder.path()), 0);
  // Lets c.dxf appear before d.DXF is sent. Otherwise the later drawing could take its place, and
  // the third open that ends the first instance would not come.
  ASSERT_TRUE(waitForEvents("shown", 2));
  EXPECT_EQ(run(forwardOnly + QStringList{"poznámky.txt"}, folder.path()), 0);
  EXPECT_EQ(run(forwardOnly + QStringList{(folder.path() / "d.DXF").c_str()}), 0);
  ASSERT_TRUE(first.waitForFinished(kDeadlineMs)) << "the first instance quits after 3 drawings";
  EXPECT_EQ(first.exitCode(), 0);

  const std::vector<Json> events = readReport(report);
  // Flattens the files of all hand-overs into one list, so a drawing delivered twice or out of
  // order breaks the comparison. The first instance's own a.dxf is in it too.
  std::vector<std::string> handedOver;
  for (const Json& e : eventsOf(events, "handedOver")) {
    for (const Json& f : e["files"]) handedOver.push_back(f.get<std::string>());
  }
  const auto at = [&](const char* name) { return (folder.path() / name).string(); };
  EXPECT_EQ(handedOver,
            (std::vector<std::string>{at("a.dxf"), at("b.dxf"), at("c.dxf"), at("d.DXF")}));
  std::vector<std::string> shown;
  for (const Json& e : eventsOf(events, "shown")) shown.push_back(e["name"].get<std::string>());
  EXPECT_EQ(shown, (std::vector<std::string>{"a.dxf", "c.dxf", "d.DXF"}))
      << "a launch with two drawings opens its last";
  EXPECT_EQ(eventsOf(events, "started").size(), 1u) << "only one window was made";
}

// A launch from a terminal without a session's runtime folder and one from the desktop
// look for the socket in different places; they must still find one instance, or two
// windows would write one settings store.
TEST_F(ProcessTest, LaunchesThatDisagreeOnTheRuntimeFolderShareOneInstance) {
  folder.write("a.dxf", kTinyDxf);
  folder.write("b.dxf", kTinyDxf);
  // Short, for the socket's path to fit.
  const fs::path runtime = fs::temp_directory_path() / ("tavrin-rt-" + std::to_string(::getpid()));
  // Used as a scope guard: a shared_ptr with a deleter runs it even for a null pointer, and so
  // also when an ASSERT returns early. Being declared before `first`, it is destroyed after it, so
  // the folder outlasts the process using it.
  const std::shared_ptr<void> removeRuntime(nullptr, [&](void*) { fs::remove_all(runtime); });
  const auto environmentWith = [&](const char* name) {
    const fs::path dir = runtime / name;
    fs::create_directories(dir);
    // A runtime folder is expected to be open to its owner only, while create_directories follows
    // the umask; replace drops any group and other bits.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    // Starts from the real environment so that the display settings survive and the launches
    // differ in the runtime folder alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.string()));
    return environment;
  };
  QProcess first;
  first.setProcessEnvironment(environmentWith("a"));
  first.setProgram(TAVRIN_EXECUTABLE);
  // Ends after two opens, so the first instance finishes only if b.dxf reaches it from the launch
  // with the other runtime folder.
  first.setArguments(viewerArgs(2, {"a.dxf"}));
  first.setWorkingDirectory(QString::fromStdString(folder.path().string()));
  first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  first.start();
  ASSERT_TRUE(waitForEvents("shown", 1));

  const QStringList forwardOnly{"--settings-dir", QString::fromStdString(settings.string())};
  EXPECT_EQ(run(forwardOnly + QStringList{"b.dxf"}, folder.path(), environmentWith("b")), 0);
  ASSERT_TRUE(first.waitForFinished(kDeadlineMs)) << "the first instance shows both drawings";
  EXPECT_EQ(first.exitCode(), 0);
  const std::vector<Json> events = readReport(report);
  EXPECT_EQ(eventsOf(events, "started").size(), 1u) << "only one window was made";
  std::vector<std::string> shown;
  for (const Json& e : eventsOf(events, "shown")) shown.push_back(e["name"].get<std::string>());
  EXPECT_EQ(shown, (std::vector<std::string>{"a.dxf", "b.dxf"}));
}

TEST_F(ProcessTest, ADrawingOpensEndToEndAndIsRememberedAcrossRuns) {
  const std::string sample = std::string(TAVRIN_CORPUS_DIR) + "/dxf/example_2000.dxf";
  TAVRIN_REQUIRE(fs::exists(sample), "the corpus drawing " + sample);
  ASSERT_EQ(run(viewerArgs(1, {QString::fromStdString(sample)})), 0);
  std::vector<Json> events = readReport(report);
  const std::vector<Json> shown = eventsOf(events, "shown");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["title"], "Tavrin");
  EXPECT_EQ(shown[0]["name"], "example_2000.dxf");
  EXPECT_EQ(shown[0]["nonBlank"], true) << "the drawing area shows the drawing";
  EXPECT_EQ(shown[0]["glError"], "");

  // A second run with another drawing starts with the first one remembered, and ends
  // with both, newest first.
  const std::string other = folder.write("jiný výkres.dxf", kTinyDxf);
  ASSERT_EQ(run(viewerArgs(1, {QString::fromStdString(other)})), 0);
  const std::vector<Json> started = eventsOf(readReport(report), "started");
  // Runs append to the same report, so it now holds one start from each and started[1] belongs to
  // the second.
  ASSERT_EQ(started.size(), 2u);
  // The list is reported as the run starts, before its own drawing is added, so only the first
  // sample is in it.
  EXPECT_EQ(started[1]["recent"], Json::array({sample}));
  // Read by this process after both viewers have ended, so it checks what is on disk and not what
  // a viewer held in memory.
  const app::RecentList recent = app::loadRecent(app::FileStore(settings));
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].name, "jiný výkres.dxf");
  EXPECT_EQ(recent[1].path, sample);
  EXPECT_EQ(recent[1].format, "DXF");
}

TEST_F(ProcessTest, AMissingDrawingShowsTheCzechErrorDialog) {
  // The file is never created, and the run must still end with 0: a drawing that can't be opened
  // is reported to the user and is not a failure of the program.
  ASSERT_EQ(run(viewerArgs(1, {QString::fromStdString((folder.path() / "chybí.dxf").string())})),
            0);
  const std::vector<Json> errors = eventsOf(readReport(report), "error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["title"], "Tavrin");
  EXPECT_EQ(errors[0]["visible"], true);
  EXPECT_EQ(errors[0]["heading"], "Výkres se nepodařilo otevřít");
  EXPECT_EQ(errors[0]["name"], "chybí.dxf");
  EXPECT_EQ(errors[0]["message"],
            "Soubor už na původním místě není – mohl být přesunut, přejmenován nebo smazán, "
            "případně je odpojený disk či síťová složka.");
  EXPECT_EQ(errors[0]["code"], "fileMissing");
  EXPECT_TRUE(eventsOf(readReport(report), "shown").empty());
}

}  // namespace
}  // namespace tavrin::host
