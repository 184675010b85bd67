#pragma once

#include <functional>

#include "pipeline/load_service.h"

class QObject;

namespace tavrin::window {

// The one adapter that brings work from other threads onto the Qt event loop: the
// returned dispatcher may be called from any thread and runs each task on `context`'s
// thread, in order. Tasks posted after `context` is destroyed are dropped.
[[nodiscard]] pipeline::Dispatcher postTo(QObject* context);

}  // namespace tavrin::window
