#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::loader {

// The whole content of a file. Moved, never copied, between the user interface and the
// load worker.
using Bytes = std::vector<std::uint8_t>;

// The one error of the load pipeline. `code` is a short lower-camel name ("corrupted",
// "unknownFormat", …); `detail` is optional particulars, often Czech text for the user.
struct LoadError {
  std::string code;
  std::string detail;

  // The code alone when there is no detail, otherwise "code: detail".
  [[nodiscard]] std::string message() const { return detail.empty() ? code : code + ": " + detail; }

  friend bool operator==(const LoadError&, const LoadError&) = default;
};

template <typename T>
using LoadResult = std::expected<T, LoadError>;

inline std::unexpected<LoadError> loadFailure(std::string code, std::string detail = {}) {
  return std::unexpected(LoadError{std::move(code), std::move(detail)});
}

}  // namespace tavrin::loader
