#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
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

// The lock that makes one process the instance: held by the running instance for its whole
// life, and named after its settings folder, so that two launches that do not agree on
// the runtime folder (and so on the socket) still cannot both be the instance and both
// write the settings store. The file also names the socket its holder listens at, so a
// later launch finds the instance wherever that listens.
class InstanceLock {
 public:
  // Opens (creating) the lock file; `ok()` is false when it cannot be opened, or its file
  // system turned out to have no locks.
  explicit InstanceLock(std::filesystem::path file);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  [[nodiscard]] bool ok() const { return m_fd >= 0; }
  [[nodiscard]] const std::filesystem::path& file() const { return m_file; }
  // Takes the lock when nobody holds it; never waits.
  bool tryAcquire();
  [[nodiscard]] bool held() const { return m_held; }
  // The holder names the socket it now listens at.
  bool publish(const std::filesystem::path& socketPath);
  // The socket the holder named; none before it has named one.
  [[nodiscard]] std::optional<std::filesystem::path> published() const;
  void release();

 private:
  std::filesystem::path m_file;
  int m_fd = -1;
  bool m_held = false;
};

enum class ForwardOutcome : std::uint8_t {
  // The running instance took the message.
  forwarded,
  // Nothing listens at the socket (none, or a stale file left by a crash).
  noInstance,
  // The listener hung up without taking the message: it is closing, or refused it.
  hungUp,
  // The whole message went into the listener's queue but no answer came in time: it is
  // ours and busy (its interface thread blocked), and reads the message when it is free.
  unconfirmed,
  // Something listens but it is not ours, or it did not answer in time.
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

enum class ClaimOutcome : std::uint8_t {
  // This launch is the instance: the lock is held and stays held while it runs.
  instance,
  // The running instance took the launch's drawings.
  forwarded,
  // The launch's drawings are queued at the running instance, which is busy and has not
  // confirmed them yet: it opens them when it is free.
  queued,
  // Neither within the wait: the instance holds the lock but does not answer.
  failed,
};

struct ClaimResult {
  ClaimOutcome outcome = ClaimOutcome::failed;
  std::string error;
};

// Decides what a launch is: it takes the lock when free, or hands `message` to the holder
// at the socket the lock names. A holder that is still starting, or closing, is retried
// until `wait` has passed (a closing one lets go of the lock, and this launch becomes the
// instance); a holder that never answers ends the launch after about `wait`, never later.
//
// A holder that could not name its socket (a full disk leaves the lock file empty) is
// looked for at `usualSocket`, where every instance listens; when nothing answers there
// either within `unnamedWait`, the holder is taken for one that cannot be reached and
// this launch becomes an instance of its own (without the lock), so no open is lost.
[[nodiscard]] ClaimResult claimInstance(
    InstanceLock& lock, const LaunchMessage& message, std::chrono::milliseconds wait,
    const std::optional<std::filesystem::path>& usualSocket = std::nullopt,
    std::chrono::milliseconds unnamedWait = std::chrono::seconds(3));

// Sends raw bytes to the socket and waits for it to answer or hang up; for tests that
// play a hostile client. Returns the bytes received.
[[nodiscard]] std::expected<std::string, std::string> exchangeRaw(
    const std::filesystem::path& socketPath, std::string_view bytes,
    std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The user id of the peer of a connected local socket; none when it cannot be told.
[[nodiscard]] std::expected<uid_t, std::string> peerUid(int socketFd);

}  // namespace tavrin::host
