/*
 * Keeps one flag pointer per thread; scopes save the pointer they replace and put it back, so they
 * nest and must end in reverse order.
 */
#include "loader/cancellation.h"

namespace tavrin::loader {

namespace {

thread_local const std::atomic<bool>* t_flag = nullptr;

}  // namespace

bool cancelRequested() noexcept {
  const std::atomic<bool>* flag = t_flag;
  // Relaxed suffices because the flag publishes no other data.
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

const std::atomic<bool>* currentCancelFlag() noexcept {
  return t_flag;
}

CancelScope::CancelScope(const std::atomic<bool>& flag) noexcept : m_previous(t_flag) {
  t_flag = &flag;
}

CancelScope::CancelScope(const std::atomic<bool>* flag) noexcept : m_previous(t_flag) {
  t_flag = flag;
}

CancelScope::~CancelScope() {
  t_flag = m_previous;
}

}  // namespace tavrin::loader
