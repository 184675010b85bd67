// Pictures of the whole program's window for people to look at:
//   window_shots OUT.png [DRAWING] [--dark] [--size WIDTHxHEIGHT] [--fullscreen]
//               [--recent] [--cursor X,Y]
// opens DRAWING (none: the empty window) in a window of the given size (1280x800 unless
// told), with the system's colour scheme made dark by a dark application palette when
// asked, waits until it is drawn and saves the window as OUT.png. Needs a display; run it
// under xvfb-run. Exit status 0 when the picture was saved.
#include <QApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QScreen>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <string>

#include "host/shell/viewer_app.h"
#include "ui/app/app_controller.h"
#include "ui/window/main_window.h"
#include "viewer/viewer.h"

namespace {

void settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor("#202124"));
  p.setColor(QPalette::WindowText, QColor("#e8eaed"));
  p.setColor(QPalette::Base, QColor("#17181a"));
  p.setColor(QPalette::Text, QColor("#e8eaed"));
  p.setColor(QPalette::Button, QColor("#2a2b2e"));
  p.setColor(QPalette::ButtonText, QColor("#e8eaed"));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: window_shots OUT.png [DRAWING] [--dark] [--size WxH] [--fullscreen] "
                 "[--recent] [--cursor X,Y]\n";
    return 1;
  }
  std::string out = argv[1];
  std::string drawing;
  bool dark = false;
  bool fullscreen = false;
  bool recent = false;
  int width = 1280;
  int height = 800;
  std::optional<std::pair<double, double>> cursor;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dark") {
      dark = true;
    } else if (arg == "--fullscreen") {
      fullscreen = true;
    } else if (arg == "--recent") {
      recent = true;
    } else if (arg == "--size" && i + 1 < argc) {
      std::sscanf(argv[++i], "%dx%d", &width, &height);
    } else if (arg == "--cursor" && i + 1 < argc) {
      double x = 0;
      double y = 0;
      std::sscanf(argv[++i], "%lf,%lf", &x, &y);
      cursor = std::pair(x, y);
    } else {
      drawing = arg;
    }
  }

  QSurfaceFormat::setDefaultFormat(tavrin::viewer::Viewer::surfaceFormat());
  QApplication application(argc, argv);
  if (dark) QApplication::setPalette(darkPalette());

  const auto settings = std::filesystem::temp_directory_path() /
                        ("tavrin-shots-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(settings);
  int status = 1;
  {
    tavrin::host::ViewerOptions options;
    options.settingsFolder = settings;
    if (!drawing.empty()) options.drawings = {std::filesystem::absolute(drawing).string()};
    tavrin::host::ViewerApp app(std::move(options));
    app.window().resize(width, height);
    app.show();
    tavrin::app::AppController& controller = app.controller();
    QElapsedTimer clock;
    clock.start();
    settle(300);
    while (!drawing.empty() && (!controller.state().scene || controller.state().loading) &&
           clock.elapsed() < 60000) {
      settle(50);
    }
    if (fullscreen) controller.setFullscreenMode(true);
    if (cursor) controller.onCursor(cursor->first, cursor->second);
    if (recent) {
      controller.setRecentMenu(90);
    }
    settle(800);
    const QPixmap shot = app.window().screen()->grabWindow(app.window().winId());
    status = shot.save(QString::fromStdString(out)) ? 0 : 1;
  }
  std::filesystem::remove_all(settings);
  return status;
}
