/*
 * Turns a launch's arguments and working directory into one framed JSON message and reads it back
 * from pieces of any size. The decoder gathers bytes until the eight header bytes are there, then
 * until the announced body is complete, and only then parses it. Its state moves forward only, so
 * a new message needs a new decoder.
 */
#include "host/commands/launch_message.h"

#include <nlohmann/json.hpp>

namespace tavrin::host {

namespace {

constexpr std::string_view kMagic = "TVRN";
constexpr std::size_t kHeaderSize = 8;

}  // namespace

std::string encodeLaunchMessage(const LaunchMessage& message) {
  nlohmann::json body;
  body["args"] = message.arguments;
  body["cwd"] = message.workingDirectory;
  // Replace, not throw, for arguments that are not valid UTF-8: a file name from the
  // command line can be any bytes.
  const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out(kMagic);
  const auto length = static_cast<std::uint32_t>(text.size());
  // Highest byte first: a body of 300 bytes is 0x0000012C and goes out as 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((length >> shift) & 0xFF));
  }
  out += text;
  return out;
}

LaunchMessageDecoder::State LaunchMessageDecoder::feed(std::string_view bytes) {
  // After the message is complete an empty feed is harmless, but one more byte makes it malformed.
  if (m_state != State::incomplete) {
    if (!bytes.empty()) m_state = State::malformed;
    return m_state;
  }
  m_buffer.append(bytes);
  if (!m_haveHeader) {
    // Only the bytes that have arrived are compared: "TV" waits for more, while "TX" fails at
    // once.
    const std::size_t have = std::min(m_buffer.size(), kMagic.size());
    if (std::string_view(m_buffer).substr(0, have) != kMagic.substr(0, have)) {
      return m_state = State::malformed;
    }
    if (m_buffer.size() < kHeaderSize) return m_state;
    std::size_t length = 0;
    for (std::size_t i = kMagic.size(); i < kHeaderSize; ++i) {
      length = (length << 8) | static_cast<unsigned char>(m_buffer[i]);
    }
    if (length > kMaxLaunchBody) return m_state = State::malformed;
    m_bodyLength = length;
    m_haveHeader = true;
    m_buffer.erase(0, kHeaderSize);
  }
  if (m_buffer.size() > m_bodyLength) return m_state = State::malformed;
  if (m_buffer.size() < m_bodyLength) return m_state;
  return finish();
}

LaunchMessageDecoder::State LaunchMessageDecoder::finish() {
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object and is
  // refused below. An empty body ends the same way.
  const nlohmann::json body = nlohmann::json::parse(m_buffer, nullptr, false);
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  if (!body.is_object()) return m_state = State::malformed;
  const auto args = body.find("args");
  const auto cwd = body.find("cwd");
  if (args == body.end() || !args->is_array() || cwd == body.end() || !cwd->is_string()) {
    return m_state = State::malformed;
  }
  // Built aside, so a wrong element midway leaves m_message untouched.
  LaunchMessage message;
  for (const nlohmann::json& a : *args) {
    if (!a.is_string()) return m_state = State::malformed;
    message.arguments.push_back(a.get<std::string>());
  }
  message.workingDirectory = cwd->get<std::string>();
  m_message = std::move(message);
  return m_state = State::complete;
}

}  // namespace tavrin::host
