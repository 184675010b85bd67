#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/bridge/async.h"
#include "ui/bridge/opened_file.h"

namespace tavrin::bridge {

struct FileFilter {
  std::string name;
  // Without the dot: "dxf".
  std::vector<std::string> extensions;
};

struct OpenDialogOptions {
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
};

struct SaveDialogOptions {
  std::string defaultPath;
  std::vector<FileFilter> filters;
};

enum class DragKind : std::uint8_t { enter, over, drop, leave };

// One drag-and-drop event of the window, with the dragged paths (drop carries them).
struct DragEvent {
  DragKind kind = DragKind::enter;
  std::vector<std::string> paths;
};

// The window's native services that the desktop bridge calls directly: dialogs, whole-file
// reads and writes, full screen and drops. Replaced by a fake in tests. Runs on the
// user-interface thread; replies may come later. Error texts name the failure and, where
// the system gave one, end with its error number ("… (Permission denied, errno 13)"),
// which is what the controller classifies; other hosts' texts are classified by their
// words.
class PlatformServices {
 public:
  using DragListener = std::function<void(const DragEvent&)>;

  virtual ~PlatformServices() = default;

  // Single selection only: the chosen path, or nothing when cancelled.
  virtual void openDialog(const OpenDialogOptions& options,
                          Reply<std::optional<std::string>> done) = 0;
  virtual void saveDialog(const SaveDialogOptions& options,
                          Reply<std::optional<std::string>> done) = 0;
  virtual void readFile(std::string path, Reply<Bytes> done) = 0;
  virtual void writeFile(std::string path, Bytes bytes, Reply<void> done) = 0;
  virtual BridgeResult<void> setFullscreen(bool on) = 0;
  [[nodiscard]] virtual BridgeResult<bool> isFullscreen() const = 0;
  virtual Unsubscribe onDragDrop(DragListener listener) = 0;
};

// Fetches a web address (http, https, or an address of the program's own assets). A
// response that is not a success fails with "HTTP " and the status number.
class UrlFetcher {
 public:
  virtual ~UrlFetcher() = default;
  virtual void fetch(std::string address, Reply<Bytes> done) = 0;
};

}  // namespace tavrin::bridge
