#include "host/commands/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tavrin::host {

namespace {

std::string systemError(const std::string& what, int err) {
  const char* description = ::strerrordesc_np(err);
  return what + ": " + (description ? description : "error " + std::to_string(err));
}

bool privateDirectory(const char* path) {
  struct stat st {};
  if (::lstat(path, &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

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
  if (p.size() >= sizeof(address.sun_path)) return std::unexpected(ENAMETOOLONG);
  std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return std::unexpected(errno);
  }
  return {};
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes or the deadline passes.
std::string receiveUntilClosed(int fd, std::chrono::milliseconds timeout, bool stopAfterOne) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
    if (stopAfterOne) break;
  }
  return got;
}

}  // namespace

std::expected<std::filesystem::path, std::string> instanceDirectory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && *runtime == '/' && privateDirectory(runtime)) {
    return std::filesystem::path(runtime);
  }
  const std::string fallback = "/tmp/tavrin-" + std::to_string(::getuid());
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
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    name += '-';
    name += text;
  }
  return directory / (name + ".sock");
}

InstanceLock::InstanceLock(const std::filesystem::path& socketPath) {
  const std::string lockPath = socketPath.string() + ".lock";
  m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_fd < 0) return;
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(m_fd);
      m_fd = -1;
      return;
    }
  }
}

InstanceLock::~InstanceLock() {
  release();
}

void InstanceLock::release() {
  if (m_fd < 0) return;
  ::flock(m_fd, LOCK_UN);
  ::close(m_fd);
  m_fd = -1;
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
  if (*uid != ::getuid()) {
    return {ForwardOutcome::failed, socketPath.string() + " is served by another user"};
  }
  if (!sendAll(s.fd(), encodeLaunchMessage(message))) {
    return {ForwardOutcome::failed, systemError("send", errno)};
  }
  const std::string answer = receiveUntilClosed(s.fd(), timeout, true);
  if (answer.empty() || answer[0] != kLaunchAck) {
    return {ForwardOutcome::failed, "the running instance did not take the drawings"};
  }
  return {ForwardOutcome::forwarded, {}};
}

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
  return receiveUntilClosed(s.fd(), timeout, false);
}

}  // namespace tavrin::host
