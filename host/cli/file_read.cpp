#include "host/cli/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrin::cli {

namespace {

loader::LoadResult<loader::Bytes> failure(int err) {
  // The system's English description, whatever the locale: the window classifies read
  // failures by their text, and a translated text would not be recognised.
  const char* description = ::strerrordesc_np(err);
  const std::string text = description ? description : "error " + std::to_string(err);
  if (err == ENOENT || err == ENOTDIR) return loader::loadFailure("fileMissing", text);
  if (err == EACCES || err == EPERM) return loader::loadFailure("accessDenied", text);
  return loader::loadFailure("readFailed", text);
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

loader::LoadResult<loader::Bytes> readWholeFile(const std::string& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return failure(errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return failure(errno);
  if (S_ISDIR(st.st_mode)) return failure(EISDIR);
  loader::Bytes bytes;
  if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

}  // namespace tavrin::cli
