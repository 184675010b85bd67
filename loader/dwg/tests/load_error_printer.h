#pragma once

#include <ostream>

#include "loader/load_error.h"

namespace tavrin::loader {

// Failed expectations show a LoadError as its message rather than as raw bytes.
inline void PrintTo(const LoadError& error, std::ostream* out) {
  *out << '"' << error.message() << '"';
}

}  // namespace tavrin::loader
