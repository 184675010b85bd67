#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace tavrin::loader::detail {

// Raises `stop` and joins the helper threads on every way out of a scope, an exception
// included (a cancelled report throws through the work the helpers share).
class StopAndJoin {
 public:
  StopAndJoin(std::atomic<bool>& stop, std::vector<std::jthread>& helpers) noexcept
      : m_stop(stop), m_helpers(helpers) {}
  ~StopAndJoin() {
    m_stop.store(true, std::memory_order_relaxed);
    m_helpers.clear();
  }
  StopAndJoin(const StopAndJoin&) = delete;
  StopAndJoin& operator=(const StopAndJoin&) = delete;

 private:
  std::atomic<bool>& m_stop;
  std::vector<std::jthread>& m_helpers;
};

}  // namespace tavrin::loader::detail
