/*
 * Appends one JSON object per line for each thing a watching test waits for. stateChanged compares
 * the state with the last stage, error and scene it recorded, so calls that bring nothing new
 * write nothing. Progress and errors are written on the spot from what the window shows, while a
 * new scene is reported later through reportFrame, once a frame has been swapped or a timer runs
 * out. Errors and shown drawings both end in counted, which can quit the program.
 */
#include "host/shell/test_report.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <set>

#include "ui/window/main_window.h"
#include "viewer/viewer.h"

namespace tavrin::host {

namespace {

// More than one colour on a grid of samples: something was drawn over the background.
bool showsSomething(const QImage& image) {
  if (image.isNull()) return false;
  std::set<QRgb> colours;
  // About 200 samples along the shorter side: 800 by 600 gives a step of 3. Under 200 pixels the
  // division gives 0, and the lower bound of 1 keeps the loops moving.
  const int step = std::max(1, std::min(image.width(), image.height()) / 200);
  for (int y = 0; y < image.height(); y += step) {
    for (int x = 0; x < image.width(); x += step) colours.insert(image.pixel(x, y) & 0xFFFFFF);
  }
  return colours.size() > 1;
}

}  // namespace

TestReport::TestReport(std::string file, int exitAfter, window::MainWindow& window)
    : m_file(std::move(file)),
      m_out(m_file, std::ios::app),
      m_exitAfter(exitAfter),
      m_window(window) {}

void TestReport::write(nlohmann::ordered_json event) {
  // Text that is not valid UTF-8, such as an odd file name, is replaced; the default handler would
  // throw.
  m_out << event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  m_out.flush();
}

void TestReport::counted() {
  ++m_count;
  if (m_exitAfter > 0 && m_count >= m_exitAfter) {
    // Quitting from the event loop lets the caller finish its work on this state first.
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
  }
}

void TestReport::started(const app::AppState& state) {
  std::vector<std::string> recent;
  for (const app::RecentEntry& e : state.recent) recent.push_back(e.path);
  write(
      {{"event", "started"}, {"title", m_window.windowTitle().toStdString()}, {"recent", recent}});
}

void TestReport::handedOver(const std::vector<std::string>& files) {
  write({{"event", "handedOver"}, {"files", files}});
}

void TestReport::stateChanged(const app::AppState& state) {
  const std::string stage = state.loading ? state.loading->stage : std::string();
  // The end of a load stores the empty stage without an event, so the next load reports its first
  // stage even if the name is the same.
  if (stage != m_lastStage) {
    m_lastStage = stage;
    if (!stage.empty()) {
      write({{"event", "progress"},
             {"stage", stage},
             {"name", state.loading->name},
             {"visible", m_window.progressCard().isVisible()},
             {"screenshot", screenshot()}});
    }
  }
  if (state.error && state.error != m_lastError) {
    m_lastError = state.error;
    const window::ErrorDialog& dialog = m_window.errorDialog();
    write({{"event", "error"},
           {"title", m_window.windowTitle().toStdString()},
           {"visible", dialog.isVisible()},
           {"heading", dialog.shownHeading().toStdString()},
           {"name", dialog.texts().name},
           {"message", dialog.shownMessage().toStdString()},
           {"detail", dialog.texts().detail},
           {"code", std::string(name(state.error->code))},
           {"screenshot", screenshot()}});
    counted();
  }
  // Once the error is cleared, the same error counts as new when it comes back.
  if (!state.error) m_lastError.reset();
  if (state.scene && state.scene != m_lastScene && !state.loading) {
    m_lastScene = state.scene;
    viewer::Viewer* view = &m_window.viewer();
    // The first frame of the new drawing, or a fallback should the view not swap.
    auto fired = std::make_shared<bool>(false);
    auto report = [this, fired, name = state.fileName, path = state.filePath] {
      if (*fired) return;
      *fired = true;
      reportFrame(name, path);
    };
    // Queued, so the frame is grabbed after the swap signal has returned. With this object as
    // context, neither the connection nor the timer calls a destroyed report.
    QObject::connect(
        view, &QOpenGLWidget::frameSwapped, this, report,
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(3000, this, report);
    view->requestRender();
  }
}

std::string TestReport::screenshot() {
  const std::string picture = m_file + "." + std::to_string(++m_pictures) + ".png";
  m_window.grab().save(QString::fromStdString(picture));
  return picture;
}

void TestReport::reportFrame(std::string name, std::optional<std::string> path) {
  viewer::Viewer& view = m_window.viewer();
  const QImage frame = view.grabFramebuffer();
  write({{"event", "shown"},
         {"title", m_window.windowTitle().toStdString()},
         {"name", name},
         {"path", path ? nlohmann::ordered_json(*path) : nlohmann::ordered_json(nullptr)},
         {"nonBlank", showsSomething(frame)},
         {"screenshot", screenshot()},
         {"width", frame.width()},
         {"height", frame.height()},
         {"glError", view.glError()}});
  counted();
}

}  // namespace tavrin::host
