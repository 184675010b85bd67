/*
 * Collects drawings from launches and hands them over as one batch, with a single mutex guarding
 * the list both ways.
 */
#include "host/commands/pending_files.h"

#include <utility>

namespace tavrin::host {

void PendingFiles::append(const std::vector<std::string>& locators) {
  std::lock_guard lock(m_mutex);
  m_files.insert(m_files.end(), locators.begin(), locators.end());
}

std::vector<std::string> PendingFiles::take() {
  std::lock_guard lock(m_mutex);
  return std::exchange(m_files, {});
}

}  // namespace tavrin::host
