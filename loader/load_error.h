#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::loader {

// The whole content of a file. Moved, never copied, between the user interface and the
// load worker.
using Bytes = std::vector<std::uint8_t>;

// Why a load failed. The load pipeline's own codes come first; the last three are the
// host's reasons for not getting the bytes at all. A closed set: the user interface keys
// its texts by name(), the command line prints it in JSON, and a misspelt code does not
// compile.
enum class LoadErrorCode : std::uint8_t {
  emptyFile,
  unknownFormat,
  corrupted,
  tooLarge,
  unsupportedDwgVersion,
  dwgNotAvailable,
  internal,
  fileMissing,
  accessDenied,
  readFailed,
};

// The code's lower-camel name, as message catalogue keys and JSON output spell it.
[[nodiscard]] constexpr std::string_view name(LoadErrorCode code) {
  switch (code) {
    case LoadErrorCode::emptyFile: return "emptyFile";
    case LoadErrorCode::unknownFormat: return "unknownFormat";
    case LoadErrorCode::corrupted: return "corrupted";
    case LoadErrorCode::tooLarge: return "tooLarge";
    case LoadErrorCode::unsupportedDwgVersion: return "unsupportedDwgVersion";
    case LoadErrorCode::dwgNotAvailable: return "dwgNotAvailable";
    case LoadErrorCode::internal: return "internal";
    case LoadErrorCode::fileMissing: return "fileMissing";
    case LoadErrorCode::accessDenied: return "accessDenied";
    case LoadErrorCode::readFailed: return "readFailed";
  }
  return "internal";
}

// Writes name(), so that test failures and logs show the code rather than its number.
std::ostream& operator<<(std::ostream& out, LoadErrorCode code);

// The one error of the load pipeline: a code and optional particulars, often Czech text
// for the user.
struct LoadError {
  LoadErrorCode code = LoadErrorCode::internal;
  std::string detail;
  // The system's error number (errno) behind a host's read failure; 0 when none.
  int systemError = 0;

  // The code's name alone when there is no detail, otherwise "name: detail".
  [[nodiscard]] std::string message() const {
    std::string text(name(code));
    return detail.empty() ? text : text + ": " + detail;
  }

  friend bool operator==(const LoadError&, const LoadError&) = default;
};

template <typename T>
using LoadResult = std::expected<T, LoadError>;

inline std::unexpected<LoadError> loadFailure(LoadErrorCode code, std::string detail = {}) {
  return std::unexpected(LoadError{code, std::move(detail)});
}

}  // namespace tavrin::loader
