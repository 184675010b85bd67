#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tavrin::cli {

// The command line's stand-in for the window's event loop: tasks posted from any thread
// run, in order, on the thread that calls run().
class EventLoop {
 public:
  // Thread-safe.
  void post(std::move_only_function<void()> task);
  // Runs tasks until quit() has been called; may be called again afterwards, and then
  // runs what is still queued.
  void run();
  // Called from a task on the loop's thread.
  void quit();

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::move_only_function<void()>> m_tasks;
  bool m_quit = false;
};

}  // namespace tavrin::cli
