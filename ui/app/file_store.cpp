#include "ui/app/file_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

namespace tavrin::app {

namespace {

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new file of this user only, created where nothing is: a name planted beforehand (a
// link to a file elsewhere, say) is never written through.
int createFresh(const std::filesystem::path& path) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags, 0600);
  if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0) {
    fd = ::open(path.c_str(), kFlags, 0600);
  }
  return fd;
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
  const int fd = createFresh(path);
  if (fd < 0) return false;
  const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (written && closed) return true;
  ::unlink(path.c_str());
  return false;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

enum class StoreRead : std::uint8_t { missing, read, damaged };

// The store's text, read only from a regular file no larger than the store ever writes: a
// FIFO would block the start for ever and a link to /dev/zero would fill the memory.
StoreRead readStore(const std::filesystem::path& path, std::size_t maxBytes, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? StoreRead::missing : StoreRead::damaged;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return StoreRead::damaged;
  }
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + static_cast<std::size_t>(std::max<ssize_t>(n, 0)) > maxBytes) {
      ::close(fd);
      return StoreRead::damaged;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return StoreRead::read;
}

// Temporary files of a write that was killed half-way stay behind; those of a process that
// is gone are removed. A live process's (another window writing now) are left alone.
void removeStaleTemporaries(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (const std::filesystem::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    for (const std::string& prefix : {std::string(FileStore::kFileName) + ".tmp-",
                                      std::string(FileStore::kFileName) + ".bak.tmp-"}) {
      if (!name.starts_with(prefix)) continue;
      const std::string digits = name.substr(prefix.size());
      if (digits.empty() || digits.size() > 9 ||
          digits.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      const auto pid = static_cast<pid_t>(std::stol(digits));
      if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) {
        ::unlink(entry.path().c_str());
      }
    }
  }
}

}  // namespace

FileStore::FileStore(std::filesystem::path folder, std::size_t maxBytes)
    : m_folder(std::move(folder)), m_maxBytes(maxBytes) {
  removeStaleTemporaries(m_folder);
  std::string text;
  switch (readStore(file(), m_maxBytes, text)) {
    case StoreRead::missing: return;  // a first run
    case StoreRead::damaged: m_damaged = m_keepOld = true; return;
    case StoreRead::read: break;
  }
  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) {
    m_damaged = m_keepOld = true;
    return;
  }
  m_document = std::move(document);
}

std::optional<std::string> FileStore::get(std::string_view key) const {
  const auto it = m_document.find(key);
  if (it == m_document.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool FileStore::set(std::string_view key, std::string text) {
  nlohmann::json document = m_document;
  document[std::string(key)] = std::move(text);
  // What could not be read is replaced whole by this write, so it is kept first; without
  // a copy nothing is overwritten.
  if (m_keepOld && !keepOldFile()) return false;
  m_keepOld = false;
  if (!write(document)) return false;
  m_document = std::move(document);
  m_damaged = false;
  return true;
}

std::filesystem::path FileStore::backupFile() const {
  return m_folder / (std::string(kFileName) + ".bak");
}

bool FileStore::keepOldFile() const {
  const std::filesystem::path target = file();
  const std::filesystem::path backup = backupFile();
  const std::filesystem::path temporary =
      m_folder / (std::string(kFileName) + ".bak.tmp-" + std::to_string(::getpid()));
  ::unlink(temporary.c_str());
  // A second name for the old file costs no copy and needs no permission to read it; the
  // rename then replaces the previous backup in one step.
  if (::link(target.c_str(), temporary.c_str()) != 0) {
    if (errno == ENOENT) return true;  // nothing there to keep
    const std::optional<std::string> old = readFile(target);
    if (!old || !writeFile(temporary, *old)) return false;
  }
  if (::rename(temporary.c_str(), backup.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool FileStore::write(const nlohmann::json& document) const {
  const std::string text =
      document.dump(1, '\t', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (text.size() > m_maxBytes) return false;
  std::error_code ec;
  std::filesystem::create_directories(m_folder, ec);
  if (ec) return false;
  const std::filesystem::path target = file();
  const std::filesystem::path temporary =
      m_folder / (std::string(kFileName) + ".tmp-" + std::to_string(::getpid()));
  if (!writeFile(temporary, text)) return false;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace tavrin::app
