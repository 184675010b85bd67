#include "host/shell/viewer_app.h"

#include <unistd.h>

#include <QApplication>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "host/cli/file_read.h"
#include "host/cli/pipeline_environment.h"
#include "host/commands/drawing_arguments.h"
#include "host/commands/host_commands.h"
#include "host/commands/instance_channel.h"
#include "host/shell/instance_server.h"
#include "host/shell/qt_platform_services.h"
#include "host/shell/qt_translations.h"
#include "host/shell/qt_url_fetcher.h"
#include "host/shell/test_report.h"
#include "pipeline/load_service.h"
#include "ui/adapters/qt_printer.h"
#include "ui/adapters/qt_scheduler.h"
#include "ui/adapters/ui_dispatch.h"
#include "ui/adapters/viewer_adapter.h"
#include "ui/app/app_controller.h"
#include "ui/app/export_runner.h"
#include "ui/app/file_store.h"
#include "ui/bridge/desktop_bridge.h"
#include "ui/chrome/chrome.h"
#include "ui/window/main_window.h"
#include "viewer/viewer.h"

namespace tavrin::host {

namespace {

constexpr const char* kFatal = "chyba při spuštění aplikace";

// The controller's loader: the load service with the same pipeline as `tavrin info`.
class ServiceLoader final : public app::DrawingLoader {
 public:
  explicit ServiceLoader(pipeline::Dispatcher post) : m_service(options(std::move(post))) {}
  // The controller shows only its newest open, so an older load still running is wasted
  // work that would delay the new one: it is abandoned.
  void load(loader::Bytes bytes, std::string name, Progress progress, Completion done) override {
    if (m_current) m_service.cancel(*m_current);
    m_current =
        m_service.load(std::move(bytes), std::move(name), std::move(progress), std::move(done));
  }

 private:
  static pipeline::LoadServiceOptions options(pipeline::Dispatcher post) {
    pipeline::LoadServiceOptions o;
    o.post = std::move(post);
    o.makeHandler = [] { return pipeline::makePipelineHandler(cli::pipelineEnvironment()); };
    return o;
  }
  pipeline::LoadService m_service;
  std::optional<std::int64_t> m_current;
};

std::filesystem::path defaultSettingsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string workingDirectory() {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// How long a launch waits for an instance that holds the lock but does not answer yet
// (still starting, or closing): a slow start under load stays well inside it.
constexpr std::chrono::seconds kInstanceWait(20);

int fatal(const std::string& error) {
  std::cerr << kFatal << ": " << error << '\n';
  return 1;
}

}  // namespace

struct ViewerApp::Parts {
  window::MainWindow window;
  QtPlatformServices services;
  bridge::DesktopBridge desktop;
  std::unique_ptr<TestReport> report;
  std::unique_ptr<ReportingBridge> reporting;
  ServiceLoader loader;
  app::FileStore store;
  window::QtScheduler scheduler;
  QtUrlFetcher fetcher;
  window::ViewerAdapter viewer;
  window::PointerAdapter pointer;
  // Outlives the controller: destroyed after it, cancelling an export still running.
  app::ThreadExportRunner exporter;
  window::QtPrinter printer;
  std::unique_ptr<app::AppController> controller;

  Parts(channel::CommandRegistry& registry, const std::filesystem::path& settings,
        const ViewerOptions& options)
      : services(window, window::postTo(&window)),
        desktop(services, registry),
        loader(window::postTo(&window)),
        store(settings),
        scheduler(window),
        viewer(window.viewer()),
        pointer(window.pointerInput()),
        exporter(window::postTo(&window)),
        printer(&window) {
    if (!options.testReport.empty()) {
      report = std::make_unique<TestReport>(options.testReport, options.testExitAfter, window);
      reporting = std::make_unique<ReportingBridge>(desktop, *report);
    }
    bridge::HostBridge& bridge = reporting ? static_cast<bridge::HostBridge&>(*reporting) : desktop;
    controller = std::make_unique<app::AppController>(app::AppServices{
        bridge, loader, store, scheduler, &fetcher, nowMs,
        [](std::string_view line) { std::cerr << line << '\n'; }, &exporter, &printer});
    window.setDragListener([this](const bridge::DragEvent& e) { services.deliverDrag(e); });
    window.attach(*controller);
    controller->setOnChange([this] {
      window.render(controller->state());
      if (report) report->stateChanged(controller->state());
    });
  }
  ~Parts() {
    controller->stop();
    controller.reset();
  }
};

ViewerApp::ViewerApp(ViewerOptions options)
    : m_pending(options.drawings),
      m_settingsFolder(options.settingsFolder.empty() ? defaultSettingsFolder()
                                                      : options.settingsFolder) {
  // The host's commands first, then the window and what talks to it.
  registerStartupFiles(m_registry, m_pending);
  registerCadhostCommands(m_registry);
  grantMainWindow(m_registry);
  m_parts = std::make_unique<Parts>(m_registry, m_settingsFolder, options);
}

ViewerApp::~ViewerApp() = default;

window::MainWindow& ViewerApp::window() {
  return m_parts->window;
}

app::AppController& ViewerApp::controller() {
  return *m_parts->controller;
}

QtPlatformServices& ViewerApp::services() {
  return m_parts->services;
}

void ViewerApp::show() {
  window::MainWindow& w = m_parts->window;
  w.show();
  w.render(m_parts->controller->state());
  m_parts->controller->start(m_parts->viewer, &m_parts->pointer);
  if (m_parts->report) m_parts->report->started(m_parts->controller->state());
}

void ViewerApp::onLaunch(const LaunchMessage& message) {
  std::span<const std::string> args(message.arguments);
  if (!args.empty()) args = args.subspan(1);
  const std::vector<std::string> kept =
      launchDrawings(args, message.workingDirectory, cli::isDrawingFile);
  window::MainWindow& w = m_parts->window;
  w.setWindowState((w.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  w.show();
  w.raise();
  w.activateWindow();
  if (kept.empty()) return;
  m_pending.append(kept);
  m_registry.emitEvent(channel::kFilesOpenedEvent);
}

int runViewer(int argc, char** argv) {
  ViewerOptions options;
  std::vector<std::string> arguments;
  std::vector<std::string> forwarded{argc > 0 ? argv[0] : "tavrin"};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--settings-dir" && hasValue) {
      options.settingsFolder = std::filesystem::absolute(argv[++i]).lexically_normal();
    } else if (arg == "--test-report" && hasValue) {
      options.testReport = argv[++i];
    } else if (arg == "--test-exit-after" && hasValue) {
      options.testExitAfter = std::atoi(argv[++i]);
    } else {
      arguments.emplace_back(arg);
      forwarded.emplace_back(arg);
    }
  }
  const std::string cwd = workingDirectory();
  options.drawings = launchDrawings(arguments, cwd, cli::isDrawingFile);
  // The settings folder is known before any window: it names the instance.
  QCoreApplication::setApplicationName("tavrin");
  if (options.settingsFolder.empty()) options.settingsFolder = defaultSettingsFolder();

  // The single-instance service comes first: a later launch hands over and ends here,
  // without a window or even a display.
  const auto directory = instanceDirectory();
  if (!directory) return fatal(directory.error());
  const std::filesystem::path socket =
      instanceSocketPath(*directory, options.settingsFolder.string());
  std::error_code ignored;
  std::filesystem::create_directories(options.settingsFolder, ignored);
  const LaunchMessage launch{forwarded, cwd};
  std::optional<InstanceLock> lock;
  lock.emplace(options.settingsFolder / "instance.lock");
  ClaimResult claim = claimInstance(*lock, launch, kInstanceWait, socket);
  if (claim.outcome == ClaimOutcome::failed && !lock->ok()) {
    // A settings folder that cannot be locked (read-only, or without locks): launches
    // that share the runtime folder are still kept to one instance.
    lock.emplace(socket.string() + ".lock");
    claim = claimInstance(*lock, launch, kInstanceWait, socket);
  }
  if (claim.outcome == ClaimOutcome::forwarded) return 0;
  if (claim.outcome == ClaimOutcome::queued) {
    // Handed over all the same: the window reads the launch once it is free again.
    std::cerr << "tavrin: běžící okno je zaneprázdněné; výkresy mu byly předány a otevřou "
                 "se, až se uvolní\n";
    return 0;
  }
  if (claim.outcome == ClaimOutcome::failed) return fatal(claim.error);
  if (!claim.error.empty()) std::cerr << "tavrin: " << claim.error << '\n';
  // Named at once, before the window exists: a later launch that finds the lock held then
  // waits for this instance to listen rather than taking it for one it cannot reach.
  if (lock->held() && !lock->publish(socket)) {
    std::cerr << "tavrin: " << lock->file().string()
              << " cannot be written; later launches look for this window at " << socket.string()
              << '\n';
  }

  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    return fatal("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
  }
  // Before the application object, so that every GL context agrees on GL 3.3 core.
  QSurfaceFormat::setDefaultFormat(viewer::Viewer::surfaceFormat());
  QApplication application(argc, argv);
  QApplication::setApplicationName("tavrin");
  QApplication::setApplicationVersion("0.1.0");
  // Wayland's app id and the launcher entry that desktops match the window against.
  QApplication::setDesktopFileName("cz.tavrin.Tavrin");
  installQtTranslations(application);
  window::useChromeFont();

  ViewerApp viewerApp(std::move(options));
  InstanceServer server([&viewerApp](LaunchMessage message) { viewerApp.onLaunch(message); });
  if (auto listening = server.listen(socket); !listening) return fatal(listening.error());
  // A launch that arrives while the window closes finds nobody listening and waits for the
  // lock instead of handing its drawings to a window that is going away.
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &server,
                   [&server] { server.close(); });

  viewerApp.show();
  return QApplication::exec();
}

}  // namespace tavrin::host
