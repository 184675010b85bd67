/*
 * Decides whether a launch becomes the running instance or hands its drawings to the one already
 * there. A file lock settles who the instance is, and the same file records the socket where the
 * holder listens. A later launch that cannot take the lock reads that record, connects, checks the
 * listener's user, sends the message and waits for one byte in answer. The holder must take the
 * lock before it publishes its socket, because publishing without the lock is refused. Outcomes
 * that may pass, such as a holder still starting or closing, are retried until a deadline.
 */
#include "host/commands/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace tavrin::host {

namespace {

// strerrordesc_np gives null for a number it does not know; the text then falls back to the number
// itself.
std::string systemError(const std::string& what, int err) {
  const char* description = ::strerrordesc_np(err);
  return what + ": " + (description ? description : "error " + std::to_string(err));
}

bool privateDirectory(const char* path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a directory fails the S_ISDIR test. Mode
  // 0700 passes, since 0700 & 077 is 0; mode 0750 leaves 050 and is refused.
  if (::lstat(path, &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Owns one local stream socket and closes it on every way out of a function. Copying is disabled
// because two owners would close the same descriptor twice. A failed creation leaves -1, which
// callers test through fd().
class Socket {
 public:
  Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  [[nodiscard]] int fd() const { return m_fd; }

 private:
  int m_fd;
};

// Connects; ENOENT and ECONNREFUSED mean nobody listens.
std::expected<void, int> connectTo(const Socket& s, const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string p = path.string();
  // The terminating zero must fit as well: with the 108 bytes Linux gives sun_path, the longest
  // path accepted is 107. Cutting a longer one short would address a different socket.
  if (p.size() >= sizeof(address.sun_path)) return std::unexpected(ENAMETOOLONG);
  std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return std::unexpected(errno);
  }
  return {};
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that would end
    // the process. forwardLaunch reads errno after a false return to tell a hang-up from other
    // errors.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct Received {
  std::string bytes;
  // The peer hung up (or reset the connection) before the deadline.
  bool closed = false;
};

// Reads until the peer closes or the deadline passes.
Received receiveUntilClosed(int fd, std::chrono::milliseconds timeout, bool stopAfterOne) {
  Received got;
  // The deadline is fixed once and the time left is worked out anew on each turn, so neither
  // signals nor a peer that sends byte by byte can stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout leaves `closed` false. forwardLaunch depends on that to tell a busy instance from
    // one that hung up.
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero is an orderly end and a negative result a broken connection; both count as closed, and
    // the bytes read before stay in the result.
    if (n <= 0) {
      got.closed = true;
      break;
    }
    got.bytes.append(buffer, static_cast<std::size_t>(n));
    if (stopAfterOne) break;
  }
  return got;
}

// What the lock file holds: the socket's path and a newline, so that a path read while the
// holder is still writing it is seen as none.
std::optional<std::filesystem::path> parseRecord(std::string_view text) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  text.remove_suffix(1);
  // "/run/user/1000/tavrin.sock" passes once its newline is removed. A relative path, a second
  // line or a path too long for connectTo makes the whole record count as none.
  if (text.empty() || text.front() != '/' || text.size() >= sizeof(sockaddr_un{}.sun_path) ||
      text.find('\0') != std::string_view::npos || text.find('\n') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::filesystem::path(std::string(text));
}

}  // namespace

std::expected<std::filesystem::path, std::string> instanceDirectory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && *runtime == '/' && privateDirectory(runtime)) {
    return std::filesystem::path(runtime);
  }
  const std::string fallback = "/tmp/tavrin-" + std::to_string(::getuid());
  // An existing folder is no error here, because the check below judges a new folder and an old
  // one alike.
  if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(systemError(fallback, errno));
  }
  if (!privateDirectory(fallback.c_str())) {
    return std::unexpected(fallback + " is not a private folder of this user");
  }
  return std::filesystem::path(fallback);
}

std::filesystem::path instanceSocketPath(const std::filesystem::path& directory,
                                         std::string_view settingsFolder) {
  std::string name = "tavrin";
  if (!settingsFolder.empty()) {
    // FNV-1a: short and stable across runs, which is all a name needs.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : settingsFolder) {
      // The cast keeps bytes above 127 from being sign-extended, so a folder name with accents
      // hashes the same whether char is signed or not.
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    // Sixteen hexadecimal digits and the terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    name += '-';
    name += text;
  }
  return directory / (name + ".sock");
}

InstanceLock::InstanceLock(std::filesystem::path file) : m_file(std::move(file)) {
  // O_CLOEXEC matters for the lock itself: flock belongs to the open file, so a program started
  // from here that inherited the descriptor could keep the lock after this process ends.
  // O_NOFOLLOW refuses a symbolic link in place of the file.
  m_fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

InstanceLock::~InstanceLock() {
  release();
  if (m_fd >= 0) ::close(m_fd);
}

bool InstanceLock::tryAcquire() {
  if (m_fd < 0) return false;
  if (m_held) return true;
  while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // EWOULDBLOCK means another holder, which is worth a retry. After other errors the descriptor
    // is dropped, so ok() turns false and claimInstance gives up at once instead of waiting out
    // its deadline.
    if (errno != EWOULDBLOCK) {
      // A file system without locks: this lock can never be had.
      ::close(m_fd);
      m_fd = -1;
    }
    return false;
  }
  m_held = true;
  return true;
}

bool InstanceLock::publish(const std::filesystem::path& socketPath) {
  if (!m_held) return false;
  const std::string record = socketPath.string() + "\n";
  // The old record is emptied first and the newline is written last, so a launch that reads in
  // between finds no complete record and tries again later.
  if (::ftruncate(m_fd, 0) != 0) return false;
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n =
        ::pwrite(m_fd, record.data() + done, record.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::filesystem::path> InstanceLock::published() const {
  if (m_fd < 0) return std::nullopt;
  // The one extra byte exposes records that are too long. With a 108-byte sun_path the longest
  // valid record is 107 characters and a newline, 108 bytes; one that fills all 109 is rejected by
  // parseRecord.
  char buffer[sizeof(sockaddr_un{}.sun_path) + 1];
  ssize_t n = 0;
  do {
    n = ::pread(m_fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  return parseRecord(std::string_view(buffer, static_cast<std::size_t>(n)));
}

// The record stays in the file. Until the next holder publishes, published() can still name the
// former holder's socket, and claimInstance retries when nothing listens there.
void InstanceLock::release() {
  if (!m_held) return;
  ::flock(m_fd, LOCK_UN);
  m_held = false;
}

std::expected<uid_t, std::string> peerUid(int socketFd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials) {
    return std::unexpected(systemError("SO_PEERCRED", errno));
  }
  return credentials.uid;
}

ForwardResult forwardLaunch(const std::filesystem::path& socketPath, const LaunchMessage& message,
                            std::chrono::milliseconds timeout) {
  Socket s;
  if (s.fd() < 0) return {ForwardOutcome::failed, systemError("socket", errno)};
  if (auto connected = connectTo(s, socketPath); !connected) {
    if (connected.error() == ENOENT || connected.error() == ECONNREFUSED) {
      return {ForwardOutcome::noInstance, {}};
    }
    return {ForwardOutcome::failed, systemError(socketPath.string(), connected.error())};
  }
  const auto uid = peerUid(s.fd());
  if (!uid) return {ForwardOutcome::failed, uid.error()};
  // This check comes before anything is sent, so a listener of another user never receives the
  // drawings' paths.
  if (*uid != ::getuid()) {
    return {ForwardOutcome::failed, socketPath.string() + " is served by another user"};
  }
  if (!sendAll(s.fd(), encodeLaunchMessage(message))) {
    if (errno == EPIPE || errno == ECONNRESET) {
      return {ForwardOutcome::hungUp, "the running instance hung up"};
    }
    return {ForwardOutcome::failed, systemError("send", errno)};
  }
  // Passing true ends the wait at the first bytes received, without waiting for the instance to
  // close its end.
  const Received answer = receiveUntilClosed(s.fd(), timeout, true);
  if (!answer.bytes.empty() && answer.bytes[0] == kLaunchAck) {
    return {ForwardOutcome::forwarded, {}};
  }
  if (answer.closed) return {ForwardOutcome::hungUp, "the running instance hung up"};
  // The message is whole in the socket's queue and stays there when this end closes: the
  // instance reads it once its thread is free again.
  return {ForwardOutcome::unconfirmed, "the running instance has not answered yet"};
}

ClaimResult claimInstance(InstanceLock& lock, const LaunchMessage& message,
                          std::chrono::milliseconds wait,
                          const std::optional<std::filesystem::path>& usualSocket,
                          std::chrono::milliseconds unnamedWait) {
  using Clock = std::chrono::steady_clock;
  // Time enough for an instance that is busy for a moment to answer, even at the end.
  constexpr std::chrono::milliseconds kLeastAnswerTime(1000);
  constexpr std::chrono::milliseconds kRetry(50);
  const auto start = Clock::now();
  const auto deadline = start + wait;
  std::string last = "it does not listen yet";
  while (true) {
    // The lock is tried first on every turn, so a launch that was waiting on a closing instance
    // takes its place as soon as the lock is free.
    if (lock.tryAcquire()) return {ClaimOutcome::instance, {}};
    if (!lock.ok()) return {ClaimOutcome::failed, "cannot lock " + lock.file().string()};
    std::optional<std::filesystem::path> socket = lock.published();
    const bool unnamed = !socket;
    // The usual socket only stands in for a missing record; a published path takes precedence.
    if (unnamed) socket = usualSocket;
    if (socket) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // With 200 ms left before the deadline, the instance still gets 1000 ms to answer.
      const ForwardResult forward =
          forwardLaunch(*socket, message, std::max(left, kLeastAnswerTime));
      // Three outcomes end the claim here. The other two, nobody listening and a hang-up, note
      // their reason in `last` and go on to the deadline check.
      switch (forward.outcome) {
        case ForwardOutcome::forwarded: return {ClaimOutcome::forwarded, {}};
        case ForwardOutcome::unconfirmed: return {ClaimOutcome::queued, forward.error};
        // Waiting longer could hand the drawings over twice, or to a stranger.
        case ForwardOutcome::failed: return {ClaimOutcome::failed, forward.error};
        case ForwardOutcome::noInstance:
          // A holder that named no socket and does not listen at the usual one cannot be
          // reached (its lock file could not be written, or it listens where this launch
          // cannot know): waiting on would lose the open.
          if (unnamed && Clock::now() - start >= unnamedWait) {
            // This outcome comes with a non-empty error and lock.held() false, which sets it apart
            // from an ordinary claim.
            return {ClaimOutcome::instance,
                    "the instance holding " + lock.file().string() + " cannot be reached"};
          }
          last = "nothing listens at " + socket->string();
          break;
        case ForwardOutcome::hungUp: last = forward.error; break;
      }
    }
    // The deadline is tested after the attempt, so even a `wait` of zero tries the lock and the
    // socket once.
    if (Clock::now() >= deadline) {
      return {ClaimOutcome::failed,
              "another instance holds " + lock.file().string() + " but does not answer: " + last};
    }
    std::this_thread::sleep_for(kRetry);
  }
}

// Only the sending half is shut down after the bytes, so the peer sees the end of the input while
// its answer can still be read. Reading goes on until the peer closes; on a timeout the bytes
// received so far are returned, possibly none, and not an error.
std::expected<std::string, std::string> exchangeRaw(const std::filesystem::path& socketPath,
                                                    std::string_view bytes,
                                                    std::chrono::milliseconds timeout) {
  Socket s;
  if (s.fd() < 0) return std::unexpected(systemError("socket", errno));
  if (auto connected = connectTo(s, socketPath); !connected) {
    return std::unexpected(systemError(socketPath.string(), connected.error()));
  }
  // A peer that hangs up early may reset the connection; what it answered is still read.
  (void)sendAll(s.fd(), bytes);
  ::shutdown(s.fd(), SHUT_WR);
  return receiveUntilClosed(s.fd(), timeout, false).bytes;
}

}  // namespace tavrin::host
