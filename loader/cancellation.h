#pragma once

#include <atomic>

namespace tavrin::loader {

// Abandoning work on the load worker's thread.
//
// The worker installs the current request's flag for the thread while it handles the
// request; the user-interface side raises the flag when the request is superseded or the
// worker is stopping. Every loop that can run long (tag reading, section parsing, the
// scene walk, text layout, hatch and dash generation, the DWG conversion's fuel hook)
// polls `cancelRequested()` and, when it holds, simply stops: whatever the loop leaves
// behind is partial, and the worker throws it away unanswered. Code that is not running
// under a worker (tests, tools) sees no flag, so the poll is always false there.
//
// The poll is one thread-local load and one relaxed atomic load: cheap enough for once
// per entity or per emitted item; a loop over bytes should poll once per few thousand.

// Answers true once the work on this thread should stop. Any thread; never blocks.
[[nodiscard]] bool cancelRequested() noexcept;

// The flag installed for the calling thread, or null. Work split over helper threads hands
// it to a CancelScope on each helper, so that their polls answer for the same request.
[[nodiscard]] const std::atomic<bool>* currentCancelFlag() noexcept;

// Makes `flag` the calling thread's cancellation flag until the scope ends (restoring the
// one before). `flag` must outlive the scope.
class CancelScope {
 public:
  explicit CancelScope(const std::atomic<bool>& flag) noexcept;
  // Installs `flag` when there is one, and otherwise leaves the thread without a flag.
  explicit CancelScope(const std::atomic<bool>* flag) noexcept;
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  const std::atomic<bool>* m_previous;
};

}  // namespace tavrin::loader
