#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tavrin::host {

// The drawings handed over by launches and not yet taken by the user interface, in the
// order they arrived. Thread-safe: appending and taking are each one locked step, so a
// locator is delivered exactly once even when a later launch and a take meet. The lock is
// never held while calling out.
class PendingFiles {
 public:
  PendingFiles() = default;
  explicit PendingFiles(std::vector<std::string> initial) : m_files(std::move(initial)) {}

  void append(const std::vector<std::string>& locators);
  // Moves the whole list out, leaving it empty.
  [[nodiscard]] std::vector<std::string> take();

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_files;
};

}  // namespace tavrin::host
