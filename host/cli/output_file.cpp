/*
 * Writes a byte buffer to a descriptor or straight into a file, and turns a failing system call
 * into an export error that carries the file's name and the system's text.
 */
#include "host/cli/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrin::cli {

namespace {

std::unexpected<exporting::ExportError> systemFailure(int err, const std::string& name) {
  const char* description = ::strerrordesc_np(err);
  return exporting::exportFailure(
      exporting::ExportErrorCode::failed,
      name + ": " + (description ? description : "error " + std::to_string(err)));
}

}  // namespace

std::expected<void, exporting::ExportError> writeAllTo(int fd, std::span<const std::uint8_t> bytes,
                                                       const std::string& name) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A short write moves the start: if 4 of 10 bytes go out, the next call offers the 6 from
    // offset 4.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemFailure(errno, name);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, exporting::ExportError> writeFileInPlace(const std::string& path,
                                                             std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return systemFailure(errno, path);
  auto written = writeAllTo(fd, bytes, path);
  // The descriptor is closed after a failed write too, but an error from close is reported only
  // when the write succeeded, so the first failure wins.
  if (::close(fd) != 0 && written) return systemFailure(errno, path);
  return written;
}

}  // namespace tavrin::cli
