/*
 * Queues tasks under a mutex and runs them one at a time on the caller's thread, until a task sets
 * the quit flag.
 */
#include "host/cli/event_loop.h"

#include <utility>

namespace tavrin::cli {

void EventLoop::post(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  m_wake.notify_one();
}

void EventLoop::quit() {
  std::lock_guard lock(m_mutex);
  m_quit = true;
}

void EventLoop::run() {
  while (true) {
    std::move_only_function<void()> task;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
      if (m_quit) {
        // Ready to run again for the next step of a command.
        m_quit = false;
        return;
      }
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    // Runs unlocked, so a task may itself call post() or quit(), which take the same mutex.
    task();
  }
}

}  // namespace tavrin::cli
