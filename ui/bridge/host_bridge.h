#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/bridge/async.h"
#include "ui/bridge/opened_file.h"

namespace tavrin::bridge {

enum class DropPhase : std::uint8_t { enter, leave, drop };
// "enter", "leave" or "drop".
[[nodiscard]] std::string_view dropPhaseText(DropPhase phase);

struct PaperChoice {
  // "A4", "A3", "A2", "A1" or "A0".
  std::string paper = "A4";
  bool landscape = false;
};

// Everything the user interface does outside itself: files, dialogs, drops, the files
// handed over by launches, saving and full screen. One variant is chosen at start and kept.
// Every operation runs on the user-interface thread, and so do the replies and callbacks.
// The bridge keeps no state between calls apart from its subscriptions; failures of host
// services reach the caller as the host's error text.
class HostBridge {
 public:
  using DropCallback = std::function<void(DropPhase, Deferred<std::vector<OpenedFile>> files)>;

  virtual ~HostBridge() = default;

  // The variant's name; the browser-like variant is "web".
  [[nodiscard]] virtual std::string_view kind() const = 0;

  // The open dialog, then the chosen file read whole; nothing when the user cancels.
  virtual void openFileDialog(Reply<std::optional<OpenedFile>> done) = 0;
  virtual void readFile(std::string locator, Reply<OpenedFile> done) = 0;
  // Reports "enter" and "leave", and "drop" with the dropped files read all at once: the
  // list in drop order, or the first failure. The returned function ends the subscription.
  virtual Unsubscribe onFileDrop(DropCallback callback) = 0;
  // The locators handed over since the last call (taking them empties the host's list).
  // Never fails: a failure yields an empty list.
  virtual void startupFiles(std::move_only_function<void(std::vector<std::string>)> done) = 0;
  // Called when a later launch has handed over drawings; collect them with startupFiles.
  virtual Unsubscribe onOpenRequest(std::function<void()> callback) = 0;
  // Gives up lasting access to a locator removed from the recent list. Never fails.
  virtual void forget(std::string locator) = 0;
  // Asks where to save and writes the bytes; the saved file's path or name, nothing when
  // the user cancels. `drawingLocator` is the open drawing's, used as the folder hint.
  virtual void saveFile(std::string name, std::string mime, Bytes bytes,
                        std::optional<std::string> drawingLocator,
                        Reply<std::optional<std::string>> done) = 0;
  virtual void setFullscreen(bool on, Reply<void> done) = 0;
  virtual void isFullscreen(Reply<bool> done) = 0;

  // Printing through the host exists only where the platform prints PDF files itself.
  [[nodiscard]] virtual bool offersPrintPdf() const { return false; }
  virtual void printPdf(std::string name, Bytes bytes, PaperChoice paper, Reply<void> done);
};

}  // namespace tavrin::bridge
