#pragma once

#include <QObject>
#include <map>

#include "ui/app/ports.h"

class QTimer;

namespace tavrin::window {

class MainWindow;

// The controller's timers and frame waits on the Qt event loop. Timers die with the
// scheduler. User-interface thread only.
class QtScheduler final : public app::Scheduler {
 public:
  explicit QtScheduler(MainWindow& window) : m_window(window) {}
  ~QtScheduler() override;

  void afterNextFrame(std::move_only_function<void()> task) override;
  TaskId after(std::chrono::milliseconds delay, std::move_only_function<void()> task) override;
  void cancel(TaskId id) override;

 private:
  MainWindow& m_window;
  QObject m_context;
  std::map<TaskId, QTimer*> m_timers;
  TaskId m_nextId = 1;
};

}  // namespace tavrin::window
