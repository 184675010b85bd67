#include "host/cli/file_read.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "loader/format.h"
#include "loader/huge_page_advice.h"

namespace tavrin::cli {

namespace {

// The readers cannot take more (their offsets are 32-bit), so a larger file is refused
// before anything is allocated for it.
constexpr std::uint64_t kMaxFileBytes = 0xFFFF'FFF0u;
// A load's peak per byte of the file, the picture included: a generated 200 MB drawing
// peaks at 2 GB in `info` and 3.5 GB as a thumbnail.
constexpr std::uint64_t kPeakPerFileByte = 24;
// Enough for every format test: the DWG version, the binary sentinel, a text file's first
// group codes.
constexpr std::size_t kHeadBytes = 2048;

std::string systemText(int err) {
  // The system's English description, whatever the locale, so that the command line's
  // messages do not depend on it; the window puts its own Czech words before it.
  const char* description = ::strerrordesc_np(err);
  return description ? description : "error " + std::to_string(err);
}

loader::LoadResult<loader::Bytes> failure(int err) {
  loader::LoadErrorCode code = loader::LoadErrorCode::readFailed;
  if (err == ENOENT || err == ENOTDIR) code = loader::LoadErrorCode::fileMissing;
  if (err == EACCES || err == EPERM) code = loader::LoadErrorCode::accessDenied;
  auto result = loader::loadFailure(code, systemText(err));
  result.error().systemError = err;
  return result;
}

loader::LoadResult<loader::Bytes> tooLarge() {
  auto result = loader::loadFailure(loader::LoadErrorCode::tooLarge, systemText(EFBIG));
  result.error().systemError = EFBIG;
  return result;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads until `size` bytes are in or the file ends; the count read.
loader::LoadResult<std::size_t> readFully(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure(errno).error());
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

loader::LoadResult<loader::Bytes> readOpened(int fd, const std::string& path,
                                             std::uint64_t maxBytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure(errno);
  if (S_ISDIR(st.st_mode)) return failure(EISDIR);
  // A device, a FIFO or a socket named like a drawing never ends or blocks for ever.
  if (!S_ISREG(st.st_mode))
    return loader::loadFailure(loader::LoadErrorCode::readFailed, "Not a regular file");
  const std::uint64_t limit = std::min(maxBytes, kMaxFileBytes);
  if (static_cast<std::uint64_t>(st.st_size) > limit) return tooLarge();
  const auto expected = static_cast<std::size_t>(st.st_size);
  // A 3 GB file of something else would otherwise be read whole before the reader's
  // first look refused it.
  loader::Bytes head(kHeadBytes);
  const auto headGot = readFully(fd, head.data(), head.size());
  if (!headGot) return std::unexpected(headGot.error());
  head.resize(*headGot);
  if (!loader::detectFormat(head, path)) return head;
  if (head.size() < kHeadBytes) return head;
  loader::Bytes bytes;
  bytes.reserve(std::max(expected, head.size()));
  loader::adviseHugePages(bytes.data(), bytes.capacity());
  bytes.resize(std::max(expected, head.size()));
  std::copy(head.begin(), head.end(), bytes.begin());
  // Straight into the final buffer: the size is known, so no bounce buffer is needed.
  const auto rest = readFully(fd, bytes.data() + head.size(), bytes.size() - head.size());
  if (!rest) return std::unexpected(rest.error());
  const std::size_t got = head.size() + *rest;
  // The file may have shrunk or grown since fstat; what is there at the end is what counts.
  bytes.resize(got);
  if (got >= expected) {
    std::uint8_t more[1 << 16];
    while (true) {
      const ssize_t n = ::read(fd, more, sizeof more);
      if (n < 0) {
        if (errno == EINTR) continue;
        return failure(errno);
      }
      if (n == 0) break;
      if (bytes.size() + static_cast<std::size_t>(n) > limit) return tooLarge();
      bytes.insert(bytes.end(), more, more + n);
    }
  }
  return bytes;
}

}  // namespace

std::uint64_t fileSizeLimit(std::uint64_t dataLimit) noexcept {
  return std::min(kMaxFileBytes, dataLimit / kPeakPerFileByte);
}

bool isDrawingFile(const std::string& path) noexcept {
  try {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return false;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    loader::Bytes head(kHeadBytes);
    const auto got = readFully(file.fd, head.data(), head.size());
    if (!got) return false;
    head.resize(*got);
    // No name: only the content may decide.
    return loader::detectFormat(head, {}).has_value();
  } catch (const std::exception&) {
    return false;
  }
}

loader::LoadResult<loader::Bytes> readWholeFile(const std::string& path) {
  rlimit data{};
  std::uint64_t dataLimit = std::numeric_limits<std::uint64_t>::max();
  if (::getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY) {
    dataLimit = static_cast<std::uint64_t>(data.rlim_cur);
  }
  return readWholeFile(path, fileSizeLimit(dataLimit));
}

loader::LoadResult<loader::Bytes> readWholeFile(const std::string& path, std::uint64_t maxBytes) {
  // Non-blocking, so that opening a FIFO does not wait for a writer; reads of a regular
  // file are unaffected.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return failure(errno);
  try {
    return readOpened(file.fd, path, maxBytes);
  } catch (const std::bad_alloc&) {
    return tooLarge();
  } catch (const std::length_error&) {
    return tooLarge();
  }
}

}  // namespace tavrin::cli
