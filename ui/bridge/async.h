#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// Completion callbacks of the bridge and the platform services. An operation calls its
// reply exactly once, either before it returns or later on the same (user-interface)
// thread; callers must cope with both.
namespace tavrin::bridge {

// A value, or the host's error text.
template <typename T>
using BridgeResult = std::expected<T, std::string>;

template <typename T>
using Reply = std::move_only_function<void(BridgeResult<T>)>;

// Ends a subscription. Calling it again does nothing.
using Unsubscribe = std::function<void()>;

// A result that arrives later, taken by one consumer. Copies share the same result; the
// consumer's callback runs once, when both the result and the callback are there.
template <typename T>
class Deferred {
 public:
  Deferred() : m_state(std::make_shared<State>()) {}

  void resolve(BridgeResult<T> result) const {
    State& s = *m_state;
    if (s.result || s.delivered) return;
    s.result.emplace(std::move(result));
    deliver();
  }
  void then(Reply<T> consumer) const {
    State& s = *m_state;
    if (s.consumer || s.delivered) return;
    s.consumer = std::move(consumer);
    deliver();
  }
  [[nodiscard]] bool resolved() const { return m_state->result.has_value() || m_state->delivered; }

 private:
  struct State {
    std::optional<BridgeResult<T>> result;
    Reply<T> consumer;
    bool delivered = false;
  };

  void deliver() const {
    State& s = *m_state;
    if (!s.result || !s.consumer) return;
    s.delivered = true;
    Reply<T> consumer = std::move(s.consumer);
    BridgeResult<T> result = std::move(*s.result);
    s.result.reset();
    consumer(std::move(result));
  }

  std::shared_ptr<State> m_state;
};

}  // namespace tavrin::bridge
