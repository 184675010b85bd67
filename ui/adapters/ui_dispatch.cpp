#include "ui/adapters/ui_dispatch.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>

namespace tavrin::window {

pipeline::Dispatcher postTo(QObject* context) {
  QPointer<QObject> guard(context);
  return [guard](std::move_only_function<void()> task) {
    // Qt's queued functor call wants a copyable callable; the task itself is move-only.
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(task));
    QObject* target = guard.data();
    if (!target) return;
    QMetaObject::invokeMethod(
        target, [shared] { (*shared)(); }, Qt::QueuedConnection);
  };
}

}  // namespace tavrin::window
