#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/command_registry.h"
#include "host/commands/launch_message.h"
#include "host/commands/pending_files.h"

namespace tavrin::app {
class AppController;
}
namespace tavrin::window {
class MainWindow;
}

namespace tavrin::host {

class QtPlatformServices;

struct ViewerOptions {
  // The drawings of the command line, already kept by the drawing rule.
  std::vector<std::string> drawings;
  // Where the settings file lives; empty means the platform's application-data folder.
  std::filesystem::path settingsFolder;
  // Developer options: see TestReport.
  std::string testReport;
  int testExitAfter = 0;
};

// The viewer program put together: pending files and the command registry, the window
// "main", the platform services, the desktop bridge, the load service, storage, and the
// application controller. Needs the QApplication. User-interface thread only.
class ViewerApp {
 public:
  explicit ViewerApp(ViewerOptions options);
  ~ViewerApp();
  ViewerApp(const ViewerApp&) = delete;
  ViewerApp& operator=(const ViewerApp&) = delete;

  // Shows the window and starts the controller, which takes the handed-over drawings.
  void show();
  // The second-launch handler: brings the window forward and hands over the launch's
  // drawings (relative paths resolved against its working directory).
  void onLaunch(const LaunchMessage& message);

  [[nodiscard]] window::MainWindow& window();
  [[nodiscard]] app::AppController& controller();
  [[nodiscard]] QtPlatformServices& services();
  [[nodiscard]] channel::CommandRegistry& registry() { return m_registry; }
  [[nodiscard]] PendingFiles& pending() { return m_pending; }
  [[nodiscard]] const std::filesystem::path& settingsFolder() const { return m_settingsFolder; }

 private:
  struct Parts;

  channel::CommandRegistry m_registry;
  PendingFiles m_pending;
  std::filesystem::path m_settingsFolder;
  std::unique_ptr<Parts> m_parts;
};

// `tavrin [DRAWING…]`: the viewer. A later launch hands its drawings to the running
// instance and ends; the first one opens the window and runs until it is closed. Hidden
// developer options: `--settings-dir DIR` (its own settings, and its own instance),
// `--test-report FILE` and `--test-exit-after N`. Returns the exit status; a failure to
// start prints "chyba při spuštění aplikace: …".
int runViewer(int argc, char** argv);

}  // namespace tavrin::host
