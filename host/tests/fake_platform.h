/*
 * Answers dialogs, writes and fullscreen calls at once, from inside the call, while reads queue up
 * until answerRead replies to them. A test sets dialogAnswer or writeFailure beforehand and
 * afterwards inspects the recorded requests. Unsubscribe functions keep a pointer to this object,
 * so it must outlive them.
 */
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/bridge/platform_services.h"

namespace tavrin::bridge::testing {

// Platform services whose replies the test gives: reads stay pending until answered, so
// a test decides the order in which overlapping reads finish.
class FakePlatform final : public PlatformServices {
 public:
  struct PendingRead {
    std::string path;
    Reply<Bytes> done;
  };

  // What the next dialog answers: a path, nothing (cancelled) or an error text.
  BridgeResult<std::optional<std::string>> dialogAnswer = std::optional<std::string>{};
  std::vector<OpenDialogOptions> openDialogs;
  std::vector<SaveDialogOptions> saveDialogs;
  std::deque<PendingRead> reads;
  std::map<std::string, Bytes> written;
  // While this is set, each write fails with its text and stores nothing; it stays in force until
  // the test clears it.
  std::optional<std::string> writeFailure;
  bool fullscreen = false;
  // Slots are set to null on unsubscribing and never erased, because each unsubscribe function
  // finds its listener by index.
  std::vector<DragListener> dragListeners;

  void openDialog(const OpenDialogOptions& options,
                  Reply<std::optional<std::string>> done) override {
    // Recorded before the reply, so the callback already finds its own request in the list. The
    // answer is not used up and serves later dialogs too.
    openDialogs.push_back(options);
    done(dialogAnswer);
  }
  void saveDialog(const SaveDialogOptions& options,
                  Reply<std::optional<std::string>> done) override {
    saveDialogs.push_back(options);
    done(dialogAnswer);
  }
  void readFile(std::string path, Reply<Bytes> done) override {
    reads.push_back({std::move(path), std::move(done)});
  }
  void writeFile(std::string path, Bytes bytes, Reply<void> done) override {
    if (writeFailure) {
      done(std::unexpected(*writeFailure));
      return;
    }
    written[path] = std::move(bytes);
    done({});
  }
  BridgeResult<void> setFullscreen(bool on) override {
    fullscreen = on;
    return {};
  }
  [[nodiscard]] BridgeResult<bool> isFullscreen() const override { return fullscreen; }
  Unsubscribe onDragDrop(DragListener listener) override {
    dragListeners.push_back(std::move(listener));
    const std::size_t index = dragListeners.size() - 1;
    return [this, index] { dragListeners[index] = nullptr; };
  }

  [[nodiscard]] std::size_t liveDragListeners() const {
    std::size_t n = 0;
    for (const auto& l : dragListeners) n += l ? 1 : 0;
    return n;
  }
  void drag(DragKind kind, std::vector<std::string> paths = {}) {
    // Works on a copy because a listener may subscribe or unsubscribe while it runs. One removed
    // midway still receives this event.
    const auto listeners = dragListeners;
    for (const auto& l : listeners) {
      if (l) l(DragEvent{kind, paths});
    }
  }
  // Answers the pending read of `path` with its text as bytes, or fails it.
  void answerRead(const std::string& path, BridgeResult<std::string> content) {
    for (auto it = reads.begin(); it != reads.end(); ++it) {
      if (it->path != path) continue;
      // The read leaves the queue before its reply runs: the callback may start another read,
      // which would invalidate the iterator. Of several reads of one path, the oldest is answered.
      PendingRead read = std::move(*it);
      reads.erase(it);
      if (content) {
        read.done(Bytes(content->begin(), content->end()));
      } else {
        read.done(std::unexpected(content.error()));
      }
      return;
    }
    ADD_FAILURE() << "no pending read of " << path;
  }
};

inline std::string text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace tavrin::bridge::testing
