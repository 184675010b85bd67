/*
 * Turns a drawing operand into its bytes and into a display name, with standard input handled
 * separately in both. A path goes to readWholeFile, while standard input is gathered here in
 * chunks. System errors and failed allocations on that route come back as load failures.
 */
#include "host/cli/drawing_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "host/cli/file_read.h"

namespace tavrin::cli {

namespace {

// As for files: the readers' offsets are 32-bit.
constexpr std::size_t kMaxInputBytes = 0xFFFF'FFF0u;

std::string systemText(int err) {
  const char* description = ::strerrordesc_np(err);
  return description ? description : "error " + std::to_string(err);
}

loader::LoadResult<loader::Bytes> readStandardInput() {
  loader::Bytes bytes;
  try {
    std::uint8_t chunk[1 << 16];
    while (true) {
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n < 0) {
        // A signal arrived before any data was read, so nothing is lost by asking again.
        if (errno == EINTR) continue;
        return loader::loadFailure(loader::LoadErrorCode::readFailed, systemText(errno));
      }
      if (n == 0) break;
      // Tested before the chunk is added, so the buffer never grows past the limit.
      if (bytes.size() + static_cast<std::size_t>(n) > kMaxInputBytes) {
        return loader::loadFailure(loader::LoadErrorCode::tooLarge, systemText(EFBIG));
      }
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  } catch (const std::bad_alloc&) {
    return loader::loadFailure(loader::LoadErrorCode::tooLarge, systemText(ENOMEM));
  } catch (const std::length_error&) {
    return loader::loadFailure(loader::LoadErrorCode::tooLarge, systemText(ENOMEM));
  }
  return bytes;
}

}  // namespace

std::string drawingName(const std::string& path) {
  if (path == kStandardInput) return "vykres";
  const auto slash = path.find_last_of('/');
  // "plans/a.dxf" gives "a.dxf"; a path with no slash is already the name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

loader::LoadResult<loader::Bytes> readDrawing(const std::string& path) {
  if (path == kStandardInput) return readStandardInput();
  return readWholeFile(path);
}

}  // namespace tavrin::cli
