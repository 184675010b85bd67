#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::bridge {

// The whole content of a file; the same type the load pipeline takes, so it is moved into
// the load worker without a copy.
using Bytes = std::vector<std::uint8_t>;

// A file read for opening.
struct OpenedFile {
  // The display name, with its extension.
  std::string name;
  // The locator it came from; none for files the web variant got from a picker or a drop.
  std::optional<std::string> path;
  Bytes bytes;
};

}  // namespace tavrin::bridge
