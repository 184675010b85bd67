#include "host/shell/qt_platform_services.h"

#include <QFileDialog>
#include <QStringList>
#include <QThreadPool>
#include <memory>

#include "export/atomic_file.h"
#include "host/cli/file_read.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::host {

namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// A failure's detail as the window shows it: the system's error in the program's Czech
// words first, with its number, by which the controller classifies it.
template <typename Error>
std::string userText(const Error& error) {
  return error.systemError != 0 ? i18n::systemErrorText(error.systemError, error.detail)
                                : error.detail;
}

}  // namespace

// Each filter becomes one entry and entries are joined by ";;": names A with dwg and B with png,
// pdf give "A (*.dwg);;B (*.png *.pdf)". Extensions therefore come without a dot. An empty list
// gives an empty string.
QString dialogFilter(const std::vector<bridge::FileFilter>& filters) {
  QStringList parts;
  for (const bridge::FileFilter& f : filters) {
    QStringList patterns;
    for (const std::string& e : f.extensions) patterns << "*." + qs(e);
    parts << qs(f.name) + " (" + patterns.join(' ') + ")";
  }
  return parts.join(";;");
}

QtPlatformServices::QtPlatformServices(QWidget& window, pipeline::Dispatcher post)
    : m_window(&window), m_post(std::move(post)) {}

// The dialog is modal and blocks here until it closes. Cancelling is not an error: the reply
// succeeds with an empty optional.
void QtPlatformServices::openDialog(const bridge::OpenDialogOptions& options,
                                    bridge::Reply<std::optional<std::string>> done) {
  const QString chosen = QFileDialog::getOpenFileName(
      m_window, qs(i18n::messageText("toolbar.open")), QString(), dialogFilter(options.filters));
  if (chosen.isEmpty()) {
    done(std::optional<std::string>{});
  } else {
    done(std::optional<std::string>(chosen.toStdString()));
  }
}

void QtPlatformServices::saveDialog(const bridge::SaveDialogOptions& options,
                                    bridge::Reply<std::optional<std::string>> done) {
  const QString chosen =
      QFileDialog::getSaveFileName(m_window, qs(i18n::messageText("export.title")),
                                   qs(options.defaultPath), dialogFilter(options.filters));
  if (chosen.isEmpty()) {
    done(std::optional<std::string>{});
  } else {
    done(std::optional<std::string>(chosen.toStdString()));
  }
}

void QtPlatformServices::readFile(std::string path, bridge::Reply<bridge::Bytes> done) {
  auto reply = std::make_shared<bridge::Reply<bridge::Bytes>>(std::move(done));
  pipeline::Dispatcher post = m_post;
  QThreadPool::globalInstance()->start([path = std::move(path), reply, post] {
    // Runs on a pool thread, where an escaping exception would end the program; the
    // answer is moved to the user-interface thread.
    std::shared_ptr<bridge::BridgeResult<bridge::Bytes>> result;
    try {
      auto read = cli::readWholeFile(path);
      result = std::make_shared<bridge::BridgeResult<bridge::Bytes>>(
          read ? bridge::BridgeResult<bridge::Bytes>(std::move(*read))
               : bridge::BridgeResult<bridge::Bytes>(std::unexpected(userText(read.error()))));
    } catch (const std::exception& e) {
      result = std::make_shared<bridge::BridgeResult<bridge::Bytes>>(
          std::unexpected(std::string(e.what())));
    }
    post([reply, result]() mutable { (*reply)(std::move(*result)); });
  });
}

void QtPlatformServices::writeFile(std::string path, bridge::Bytes bytes,
                                   bridge::Reply<void> done) {
  // Written beside the target and renamed over it: a failed write leaves the old file. The
  // exports' own writer, so that the window takes every name the command line takes.
  const auto written = exporting::writeFileAtomically(path, bytes);
  if (!written) {
    done(std::unexpected(userText(written.error())));
    return;
  }
  done({});
}

bridge::BridgeResult<void> QtPlatformServices::setFullscreen(bool on) {
  if (!m_window) return std::unexpected(std::string("the window is gone"));
  // Qt's own full screen forgets that the window was maximised, and its way back
  // (showNormal) would leave a maximised window at its normal size, the status bar pushed
  // off a small screen. The state from before is kept and given back instead.
  const Qt::WindowStates current = m_window->windowState();
  if (on) {
    if (!(current & Qt::WindowFullScreen)) m_stateBeforeFullScreen = current;
    m_window->setWindowState((current & ~(Qt::WindowMinimized | Qt::WindowMaximized)) |
                             Qt::WindowFullScreen);
  } else if (current & Qt::WindowFullScreen) {
    m_window->setWindowState(m_stateBeforeFullScreen & ~Qt::WindowMinimized);
  }
  m_window->show();
  return {};
}

bridge::BridgeResult<bool> QtPlatformServices::isFullscreen() const {
  if (!m_window) return std::unexpected(std::string("the window is gone"));
  return m_window->isFullScreen();
}

// Ids only rise, so calling the returned function twice does not remove somebody else's listener.
// That function uses this object and must not be called after it is gone.
bridge::Unsubscribe QtPlatformServices::onDragDrop(DragListener listener) {
  const std::uint64_t id = m_nextListener++;
  m_dragListeners.emplace_back(id, std::move(listener));
  return [this, id] {
    std::erase_if(m_dragListeners, [id](const auto& entry) { return entry.first == id; });
  };
}

void QtPlatformServices::deliverDrag(const bridge::DragEvent& event) {
  // Iterates over a copy because a listener may subscribe or unsubscribe while it runs. One
  // removed during delivery still gets this event; one added starts with the next.
  const auto listeners = m_dragListeners;
  for (const auto& [id, listener] : listeners) listener(event);
}

}  // namespace tavrin::host
