#include "ui/window/main_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "ui/i18n/catalogue.h"
#include "ui/window/style.h"
#include "viewer/pointer_input.h"
#include "viewer/viewer.h"

namespace tavrin::window {

namespace {

// Only files on a disk can be opened from a drop.
std::vector<std::string> localPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

}  // namespace

MainWindow::MainWindow() : QWidget(nullptr), m_frameFallback(new QTimer(this)) {
  setObjectName("main");
  setWindowTitle(QString::fromStdString(i18n::messageText("app.name")));
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kWidth, kHeight);
  setAcceptDrops(true);
  setStyleSheet(windowStyleSheet());

  m_viewer = new viewer::Viewer(this);
  m_viewer->setObjectName("drawingArea");
  viewer::PointerCallbacks pointer;
  pointer.onCursor = [this](double x, double y) {
    if (m_controller) m_controller->onCursor(x, y);
  };
  pointer.onCursorLeave = [this] {
    if (m_controller) m_controller->onCursorLeave();
  };
  pointer.onZoomWindowEnd = [this] {
    if (m_controller) m_controller->onZoomWindowEnd();
  };
  m_pointer = new viewer::PointerInput(m_viewer, std::move(pointer));
  m_progress = new ProgressCard(this);
  m_strip = new MessageStrip(this);
  m_error = new ErrorDialog(
      this,
      [this] {
        if (m_controller) m_controller->closeError();
      },
      [this] {
        if (m_controller) m_controller->removeErrorFromRecent();
      });

  // A hidden or minimised window draws no frames; work waiting for one must not stall.
  m_frameFallback->setSingleShot(true);
  m_frameFallback->setInterval(100);
  QObject::connect(m_frameFallback, &QTimer::timeout, this, [this] { runFrameTasks(); });
  placeOverlays();
}

MainWindow::~MainWindow() = default;

void MainWindow::attach(app::AppController& controller) {
  m_controller = &controller;
  controller.setSystemDark(systemDark());
  controller.setCompact(width() <= kCompactWidth);
}

bool MainWindow::systemDark() const {
  return palette().color(QPalette::Window).lightness() < 128;
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (m_controller && event->type() == QEvent::PaletteChange) {
    m_controller->setSystemDark(systemDark());
  }
}

void MainWindow::render(const app::AppState& state) {
  if (state.loading) {
    m_progress->show(*state.loading);
  } else {
    m_progress->hide();
  }
  if (state.toast.empty()) {
    m_strip->hide();
  } else {
    m_strip->show(state.toast, state.toastAction);
  }
  if (state.error) {
    m_error->show(*state.error);
  } else {
    m_error->hide();
  }
  placeOverlays();
}

void MainWindow::setDragListener(std::function<void(const bridge::DragEvent&)> listener) {
  m_dragListener = std::move(listener);
}

void MainWindow::afterNextFrame(std::move_only_function<void()> task) {
  m_frameTasks.push_back(std::move(task));
  update();
  if (!m_frameFallback->isActive()) m_frameFallback->start();
}

void MainWindow::runFrameTasks() {
  m_frameFallback->stop();
  auto tasks = std::move(m_frameTasks);
  m_frameTasks.clear();
  for (auto& task : tasks) task();
}

bool MainWindow::event(QEvent* event) {
  const bool isFrame = event->type() == QEvent::UpdateRequest;
  const bool handled = QWidget::event(event);
  // The frame has been painted when the update request returns; what waited for it runs
  // right after, outside the painting.
  if (isFrame && !m_frameTasks.empty()) {
    QTimer::singleShot(0, this, [this] { runFrameTasks(); });
  }
  return handled;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
  if (m_controller) m_controller->setCompact(width() <= kCompactWidth);
}

void MainWindow::placeOverlays() {
  const QRect area = rect();
  m_viewer->setGeometry(area);
  m_progress->setGeometry(area);
  m_error->setGeometry(area);
  if (m_strip->isVisible()) m_strip->place(area);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_controller) {
    const app::AppState& s = m_controller->state();
    if (s.error) {
      m_controller->closeError();
      return;
    }
    if (s.fullscreen) {
      m_controller->setFullscreenMode(false);
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void MainWindow::sendDrag(bridge::DragKind kind, std::vector<std::string> paths) {
  if (m_dragListener) m_dragListener(bridge::DragEvent{kind, std::move(paths)});
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (localPaths(event->mimeData()).empty()) return;
  event->acceptProposedAction();
  sendDrag(bridge::DragKind::enter);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
  sendDrag(bridge::DragKind::over);
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent*) {
  sendDrag(bridge::DragKind::leave);
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths = localPaths(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  sendDrag(bridge::DragKind::drop, std::move(paths));
}

}  // namespace tavrin::window
