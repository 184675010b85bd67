#include "ui/adapters/qt_scheduler.h"

#include <QTimer>
#include <memory>

#include "ui/window/main_window.h"

namespace tavrin::window {

// The timers are children of the context and go with it.
QtScheduler::~QtScheduler() = default;

void QtScheduler::afterNextFrame(std::move_only_function<void()> task) {
  m_window.afterNextFrame(std::move(task));
}

app::Scheduler::TaskId QtScheduler::after(std::chrono::milliseconds delay,
                                          std::move_only_function<void()> task) {
  const TaskId id = m_nextId++;
  auto* timer = new QTimer(&m_context);
  timer->setSingleShot(true);
  auto shared = std::make_shared<std::move_only_function<void()>>(std::move(task));
  QObject::connect(timer, &QTimer::timeout, &m_context, [this, id, shared] {
    // Forget the timer first: the task may schedule or cancel others.
    if (auto it = m_timers.find(id); it != m_timers.end()) {
      it->second->deleteLater();
      m_timers.erase(it);
    }
    (*shared)();
  });
  m_timers.emplace(id, timer);
  timer->start(static_cast<int>(delay.count()));
  return id;
}

void QtScheduler::cancel(TaskId id) {
  const auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  it->second->stop();
  it->second->deleteLater();
  m_timers.erase(it);
}

}  // namespace tavrin::window
