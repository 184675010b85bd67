#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/commands/launch_message.h"

// Where the running instance listens and how a later launch reaches it, in plain POSIX so
// that a later launch hands over its drawings without starting a toolkit or needing a
// display.
namespace tavrin::host {

// A folder only this user can use: $XDG_RUNTIME_DIR when it is a directory of this user
// that nobody else can enter, otherwise /tmp/tavrin-<uid>, created with mode 0700 and
// refused when it exists as anything else (another user's folder, a symbolic link, a
// folder others can write to), so that nobody can plant a socket for the program to talk
// to.
[[nodiscard]] std::expected<std::filesystem::path, std::string> instanceDirectory();

// The socket of the instance scoped to this user and, when `settingsFolder` is not empty,
// to that settings folder: a test run with its own settings is its own instance.
[[nodiscard]] std::filesystem::path instanceSocketPath(const std::filesystem::path& directory,
                                                       std::string_view settingsFolder);

// Held while a launch decides whether it is the first: checking for a running instance
// and starting to listen happen under it, so two launches at once cannot both listen.
class InstanceLock {
 public:
  // Blocks until the lock is ours; `ok()` is false when the lock file cannot be used.
  explicit InstanceLock(const std::filesystem::path& socketPath);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  [[nodiscard]] bool ok() const { return m_fd >= 0; }
  void release();

 private:
  int m_fd = -1;
};

enum class ForwardOutcome : std::uint8_t {
  // The running instance took the message.
  forwarded,
  // Nothing listens at the socket (none, or a stale file left by a crash).
  noInstance,
  // Something listens but it is not ours, or it did not take the message.
  failed,
};

struct ForwardResult {
  ForwardOutcome outcome = ForwardOutcome::noInstance;
  std::string error;
};

// Hands `message` to the instance listening at `socketPath`. The listener must belong to
// this user (checked with the socket's peer credentials); it answers one acknowledgement
// byte, awaited at most `timeout`.
[[nodiscard]] ForwardResult forwardLaunch(
    const std::filesystem::path& socketPath, const LaunchMessage& message,
    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Sends raw bytes to the socket and waits for it to answer or hang up; for tests that
// play a hostile client. Returns the bytes received.
[[nodiscard]] std::expected<std::string, std::string> exchangeRaw(
    const std::filesystem::path& socketPath, std::string_view bytes,
    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The user id of the peer of a connected local socket; none when it cannot be told.
[[nodiscard]] std::expected<uid_t, std::string> peerUid(int socketFd);

}  // namespace tavrin::host
