#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QLocalServer>
#include <QObject>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "host/commands/launch_message.h"

namespace tavrin::host {

// The running instance's end of the single-instance channel: a local socket only this
// user may open. Every connection is checked: its peer must be `allowedUid` (by the
// socket's peer credentials), it must send one well-formed launch message within a few
// seconds, and nothing more. Anything else is dropped without an answer and without
// reaching `handler`. A taken message is acknowledged with one byte. User-interface thread
// only; `handler` runs there.
class InstanceServer final : public QObject {
 public:
  using Handler = std::function<void(LaunchMessage)>;

  explicit InstanceServer(Handler handler, uid_t allowedUid = ::getuid());
  ~InstanceServer() override;

  // Listens at `socketPath`, replacing a socket file left there (the caller holds the
  // instance lock and has found nobody answering on it).
  std::expected<void, std::string> listen(const std::filesystem::path& socketPath);
  // Stops listening; connections not yet taken are dropped unanswered.
  void close();

  // Connections refused so far; for tests.
  [[nodiscard]] int refused() const { return m_refused; }

 private:
  void acceptPending();

  Handler m_handler;
  uid_t m_allowedUid;
  QLocalServer m_server;
  int m_open = 0;
  int m_refused = 0;
};

}  // namespace tavrin::host
