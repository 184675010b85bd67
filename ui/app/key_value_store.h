#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::app {

// The persistent key-value storage of the user interface: texts under keys. Used on the
// user-interface thread only.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  [[nodiscard]] virtual std::optional<std::string> get(std::string_view key) const = 0;
  // False when the text could not be stored; the stored state is then unchanged.
  virtual bool set(std::string_view key, std::string text) = 0;
  // True when what was stored could not be read (a damaged or unreadable file). Such a
  // store reads as empty, and the program writes to it only on a change the user makes.
  [[nodiscard]] virtual bool damaged() const { return false; }
};

}  // namespace tavrin::app
