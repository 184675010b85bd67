/*
 * Takes launch messages from other processes over a local socket and passes each complete one to
 * the handler. acceptPending checks the peer's user and the number of open connections, then gives
 * every accepted socket its own decoder and timer. Message, hang-up and timeout all end in the
 * same finish step, which keeps m_open equal to the number of sockets still being read.
 */
#include "host/shell/instance_server.h"

#include <QLocalSocket>
#include <QTimer>
#include <memory>

#include "host/commands/instance_channel.h"

namespace tavrin::host {

namespace {

// Enough for any honest launch; a connection that holds on longer is dropped.
constexpr int kMessageTimeoutMs = 5000;
// A flood of connections is refused beyond this many at once.
constexpr int kMaxOpen = 16;

}  // namespace

InstanceServer::InstanceServer(Handler handler, uid_t allowedUid)
    : m_handler(std::move(handler)), m_allowedUid(allowedUid) {
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  m_server.setMaxPendingConnections(kMaxOpen);
  QObject::connect(&m_server, &QLocalServer::newConnection, this, [this] { acceptPending(); });
}

InstanceServer::~InstanceServer() {
  m_server.close();
}

std::expected<void, std::string> InstanceServer::listen(const std::filesystem::path& socketPath) {
  const QString path = QString::fromStdString(socketPath.string());
  // On Unix a leftover socket file makes listen fail even when no process is behind it.
  QLocalServer::removeServer(path);
  if (!m_server.listen(path)) {
    return std::unexpected(path.toStdString() + ": " + m_server.errorString().toStdString());
  }
  return {};
}

void InstanceServer::close() {
  m_server.close();
}

void InstanceServer::acceptPending() {
  while (QLocalSocket* socket = m_server.nextPendingConnection()) {
    socket->setParent(this);
    const auto uid = peerUid(static_cast<int>(socket->socketDescriptor()));
    // With 16 connections open the seventeenth is refused. It was not yet counted in m_open, so
    // nothing has to be undone.
    if (!uid || *uid != m_allowedUid || m_open >= kMaxOpen) {
      ++m_refused;
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++m_open;
    // A message may arrive in pieces, so the decoder keeps its state between readyRead signals.
    auto decoder = std::make_shared<LaunchMessageDecoder>();
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    // Shared because finish is copied into three connections, which must all see the same flag.
    auto finished = std::make_shared<bool>(false);
    // Ends the connection once, whichever of message, hang-up or timeout comes first.
    auto finish = [this, socket, timer, finished](bool refuse) {
      if (*finished) return;
      *finished = true;
      timer->stop();
      QObject::disconnect(socket, nullptr, this, nullptr);
      QObject::disconnect(timer, nullptr, this, nullptr);
      --m_open;
      if (refuse) {
        ++m_refused;
        socket->abort();
      } else {
        socket->disconnectFromServer();
      }
      socket->deleteLater();
    };
    QObject::connect(timer, &QTimer::timeout, this, [finish] { finish(true); });
    QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket, decoder, finish] {
      const QByteArray bytes = socket->readAll();
      const auto state = decoder->feed(
          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      if (state == LaunchMessageDecoder::State::incomplete) return;
      if (state == LaunchMessageDecoder::State::malformed) {
        finish(true);
        return;
      }
      // The acknowledgement is sent before the handler runs, so the sender does not wait for the
      // handler's work. disconnectFromServer still delivers bytes not yet written.
      socket->write(&kLaunchAck, 1);
      socket->flush();
      LaunchMessage message = decoder->message();
      finish(false);
      m_handler(std::move(message));
    });
    QObject::connect(socket, &QLocalSocket::disconnected, this, [finish] { finish(true); });
    // Partial data does not restart the timer: a sender that trickles bytes is still cut off after
    // 5 seconds.
    timer->start(kMessageTimeoutMs);
    // Bytes that came before readyRead was connected may not be signalled again, so the slot is
    // started by hand.
    if (socket->bytesAvailable() > 0) emit socket->readyRead();
  }
}

}  // namespace tavrin::host
