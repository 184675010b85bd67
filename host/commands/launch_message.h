#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::host {

// What a later launch hands to the running instance: its arguments (the program's name
// first) and its working directory.
struct LaunchMessage {
  std::vector<std::string> arguments;
  std::string workingDirectory;
  friend bool operator==(const LaunchMessage&, const LaunchMessage&) = default;
};

// The wire form: the four bytes "TVRN", the length of the body as four big-endian bytes,
// and the body, a JSON record {"args": [text…], "cwd": text}.
[[nodiscard]] std::string encodeLaunchMessage(const LaunchMessage& message);

// The one byte the running instance answers once it has taken a message in.
inline constexpr char kLaunchAck = '\x06';
// Larger messages are refused before their body is read.
inline constexpr std::size_t kMaxLaunchBody = 1 << 20;

// Reads one message from bytes arriving in pieces. Anything that does not follow the wire
// form exactly — a wrong prefix, an oversized or malformed body, bytes after the message —
// makes the decoder malformed for good; it never throws and never allocates more than the
// announced body, which is capped.
class LaunchMessageDecoder {
 public:
  enum class State : std::uint8_t { incomplete, complete, malformed };

  State feed(std::string_view bytes);
  [[nodiscard]] State state() const { return m_state; }
  // Valid when the state is complete.
  [[nodiscard]] const LaunchMessage& message() const { return m_message; }

 private:
  State finish();

  State m_state = State::incomplete;
  std::string m_buffer;
  std::size_t m_bodyLength = 0;
  bool m_haveHeader = false;
  LaunchMessage m_message;
};

}  // namespace tavrin::host
