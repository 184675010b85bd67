#include "host/cli/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "loader/detail/huge_pages.h"

namespace tavrin::cli {

namespace {

// The readers cannot take more (their offsets are 32-bit), so a larger file is refused
// before anything is allocated for it.
constexpr std::uint64_t kMaxFileBytes = 0xFFFF'FFF0u;

std::string systemText(int err) {
  // The system's English description, whatever the locale: the window classifies read
  // failures by their text, and a translated text would not be recognised.
  const char* description = ::strerrordesc_np(err);
  return description ? description : "error " + std::to_string(err);
}

loader::LoadResult<loader::Bytes> failure(int err) {
  const std::string text = systemText(err);
  if (err == ENOENT || err == ENOTDIR)
    return loader::loadFailure(loader::LoadErrorCode::fileMissing, text);
  if (err == EACCES || err == EPERM)
    return loader::loadFailure(loader::LoadErrorCode::accessDenied, text);
  return loader::loadFailure(loader::LoadErrorCode::readFailed, text);
}

loader::LoadResult<loader::Bytes> tooLarge() {
  return loader::loadFailure(loader::LoadErrorCode::tooLarge, systemText(EFBIG));
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

loader::LoadResult<loader::Bytes> readOpened(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure(errno);
  if (S_ISDIR(st.st_mode)) return failure(EISDIR);
  // A device, a FIFO or a socket named like a drawing never ends or blocks for ever.
  if (!S_ISREG(st.st_mode))
    return loader::loadFailure(loader::LoadErrorCode::readFailed, "Not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) return tooLarge();
  const auto expected = static_cast<std::size_t>(st.st_size);
  loader::Bytes bytes;
  bytes.reserve(expected);
  loader::detail::adviseHugePages(bytes.data(), bytes.capacity());
  bytes.resize(expected);
  // Straight into the final buffer: the size is known, so no bounce buffer is needed.
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // The file may have shrunk or grown since fstat; what is there at the end is what counts.
  bytes.resize(got);
  if (got == expected) {
    std::uint8_t more[1 << 16];
    while (true) {
      const ssize_t n = ::read(fd, more, sizeof more);
      if (n < 0) {
        if (errno == EINTR) continue;
        return failure(errno);
      }
      if (n == 0) break;
      if (bytes.size() + static_cast<std::size_t>(n) > kMaxFileBytes) return tooLarge();
      bytes.insert(bytes.end(), more, more + n);
    }
  }
  return bytes;
}

}  // namespace

loader::LoadResult<loader::Bytes> readWholeFile(const std::string& path) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; reads of a regular
  // file are unaffected.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return failure(errno);
  try {
    return readOpened(file.fd);
  } catch (const std::bad_alloc&) {
    return tooLarge();
  } catch (const std::length_error&) {
    return tooLarge();
  }
}

}  // namespace tavrin::cli
