#include "export/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace tavrin::exporting {

namespace {

std::unexpected<ExportError> systemFailure(int err, const std::string& path) {
  const char* description = ::strerrordesc_np(err);
  auto failure =
      exportFailure(ExportErrorCode::failed,
                    path + ": " + (description ? description : "error " + std::to_string(err)));
  failure.error().systemError = err;
  return failure;
}

}  // namespace

std::expected<void, ExportError> writeFileAtomically(const std::string& path,
                                                     std::span<const std::uint8_t> bytes) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Created fresh with O_EXCL under a name nobody else picks, with the usual permissions
  // (the umask applies), never following a link someone placed there. The name is short
  // and of fixed length, not the target's with a suffix: a valid target name near the
  // 255-byte limit must not make the temporary name too long.
  std::random_device random;
  int fd = -1;
  fs::path temp;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".tavrin-%08x.tmp", static_cast<unsigned>(random()));
    temp = folder / name;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return systemFailure(errno, path);
  }
  if (fd < 0) return systemFailure(EEXIST, path);

  const auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return systemFailure(err, path);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return systemFailure(err, path);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return systemFailure(err, path);
  }
  // The rename itself reaches the disk with the folder's entry; failing here loses nothing
  // that is already visible, so it is not reported.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace tavrin::exporting
