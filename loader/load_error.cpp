/*
 * Prints load error codes to a stream as their names.
 */
#include "loader/load_error.h"

#include <ostream>

namespace tavrin::loader {

std::ostream& operator<<(std::ostream& out, LoadErrorCode code) {
  return out << name(code);
}

}  // namespace tavrin::loader
