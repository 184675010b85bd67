#pragma once

#include "channel/command_registry.h"
#include "ui/bridge/host_bridge.h"
#include "ui/bridge/platform_services.h"

namespace tavrin::bridge {

// The filter of the open dialog: "Výkresy CAD" with "dwg", "dxf", "DWG" and "DXF".
[[nodiscard]] FileFilter drawingFilter();

// The save dialog's proposal for `name`: the open drawing's folder and the name when the
// drawing's locator is an absolute path, joined with the separator the locator uses;
// otherwise just the name.
[[nodiscard]] std::string defaultSavePath(std::string_view name,
                                          const std::optional<std::string>& drawingLocator);

// The extension of a file name: the text after its last "." (the whole name without one).
[[nodiscard]] std::string saveExtension(std::string_view name);

// The variant the program uses: native dialogs, files and full screen through the
// platform services, handed-over files through `startup_files` and `files-opened`.
// `services` and `registry` must outlive the bridge and every reply it has asked for.
class DesktopBridge final : public HostBridge {
 public:
  DesktopBridge(PlatformServices& services, channel::CommandRegistry& registry)
      : m_services(services), m_registry(registry) {}

  [[nodiscard]] std::string_view kind() const override { return "desktop"; }
  void openFileDialog(Reply<std::optional<OpenedFile>> done) override;
  void readFile(std::string locator, Reply<OpenedFile> done) override;
  Unsubscribe onFileDrop(DropCallback callback) override;
  void startupFiles(std::move_only_function<void(std::vector<std::string>)> done) override;
  Unsubscribe onOpenRequest(std::function<void()> callback) override;
  void forget(std::string) override {}
  void saveFile(std::string name, std::string mime, Bytes bytes,
                std::optional<std::string> drawingLocator,
                Reply<std::optional<std::string>> done) override;
  void setFullscreen(bool on, Reply<void> done) override;
  void isFullscreen(Reply<bool> done) override;

 private:
  PlatformServices& m_services;
  channel::CommandRegistry& m_registry;
};

namespace detail {

using ReadFunction = std::function<void(std::string, Reply<OpenedFile>)>;

// Reads every path at once; the list in the given order, or the first failure.
Deferred<std::vector<OpenedFile>> readAll(const std::vector<std::string>& paths,
                                          const ReadFunction& read);

// The host's whole-file read of a locator: {fileNameOf(locator), locator, bytes}.
void readWithServices(PlatformServices& services, std::string locator, Reply<OpenedFile> done);
// The open dialog with the drawing filter, then a whole-file read of the chosen file; none
// when the user cancels. Without `keepPath` the file is known by its content only.
void pickDrawing(PlatformServices& services, bool keepPath, Reply<std::optional<OpenedFile>> done);

// Subscribes to the window's drags: "over" is not reported, "drop" reads its paths with
// `read`.
Unsubscribe subscribeDrops(PlatformServices& services, HostBridge::DropCallback callback,
                           ReadFunction read);

// The list answered by `startup_files`; empty when the command fails or answers oddly.
std::vector<std::string> takeStartupFiles(const channel::CommandRegistry& registry);

// Listens to `events` and returns one function that removes every listener made.
Unsubscribe listenAll(channel::CommandRegistry& registry, const std::vector<std::string>& events,
                      std::function<void()> callback);

// Makes an unsubscribe function safe to call more than once.
Unsubscribe once(Unsubscribe end);

}  // namespace detail

}  // namespace tavrin::bridge
