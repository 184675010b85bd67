// Pictures of the whole program's window for people to look at:
//   window_shots OUT.png [DRAWING] [--dark] [--size WIDTHxHEIGHT] [--fullscreen]
//               [--recent] [--cursor X,Y] [--cards] [--export] [--print] [--about]
//               [--drag] [--layers] [--search QUERY [--select N]]
// opens DRAWING (none: the start screen) in a window of the given size (1280x800 unless
// told), with the system's colour scheme made dark by a dark application palette when
// asked, waits until it is drawn (or its error shows) and saves the window as OUT.png.
// --cards starts with three made-up recent drawings (a thumbnail with the badge "DWG",
// one without a thumbnail, a sample from the web); --export, --print and --about open
// those dialogs; --drag holds a file dragged over the window; --layers toggles the layers
// panel (the drawer on a compact window); --search searches the drawing's texts and
// --select chooses the Nth hit (from 1). Needs a display; run it under xvfb-run. Exit
// status 0 when the picture was saved.
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "host/shell/viewer_app.h"
#include "ui/app/app_controller.h"
#include "ui/app/file_store.h"
#include "ui/app/recent.h"
#include "ui/chrome/chrome.h"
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

// A small plan-like picture as the data address a recent entry keeps.
std::string thumbnail() {
  QImage image(320, 200, QImage::Format_RGB32);
  image.fill(QColor(0x1e, 0x21, 0x26));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xe8, 0xea, 0xed), 2));
  p.drawRect(40, 30, 240, 140);
  p.drawLine(160, 30, 160, 170);
  p.drawEllipse(QPoint(100, 100), 30, 30);
  p.setPen(QPen(QColor(0xe0, 0x50, 0x50), 1, Qt::DashLine));
  p.drawLine(20, 100, 300, 100);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return "data:image/jpeg;base64," + bytes.toBase64().toStdString();
}

tavrin::app::RecentEntry recentEntry(std::string name, std::string path, std::int64_t size,
                                     std::optional<std::string> format, std::int64_t ago,
                                     std::optional<std::string> thumb = {}) {
  tavrin::app::RecentEntry e;
  e.name = std::move(name);
  e.path = std::move(path);
  e.key = tavrin::app::locatorKey(e.path);
  e.source = tavrin::app::locatorKind(e.path);
  e.size = size;
  e.format = std::move(format);
  e.openedAt = QDateTime::currentMSecsSinceEpoch() - ago;
  e.thumb = std::move(thumb);
  return e;
}

void seedRecent(const std::filesystem::path& settings) {
  tavrin::app::FileStore store(settings);
  constexpr std::int64_t kMinute = 60'000;
  (void)tavrin::app::saveRecent(
      store, {recentEntry("kotelna-1np.dwg", "/home/projekty/stavba-12/kotelna-1np.dwg", 1'284'000,
                          "DWG", 5 * kMinute, thumbnail()),
              recentEntry("rez-A-A.dxf", "/home/projekty/stavba-12/rezy/rez-A-A.dxf", 0, "DXF",
                          26 * 60 * kMinute),
              recentEntry("ukazka-cz-r2000.dxf", "qrc:/samples/ukazka-cz-r2000.dxf", 37'972, "DXF",
                          3 * 24 * 60 * kMinute)});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: window_shots OUT.png [DRAWING] [--dark] [--size WxH] [--fullscreen] "
                 "[--recent] [--cursor X,Y] [--cards] [--export] [--print] [--about] [--drag] "
                 "[--layers] [--search QUERY [--select N]]\n";
    return 1;
  }
  std::string out = argv[1];
  std::string drawing;
  bool dark = false;
  bool fullscreen = false;
  bool recent = false;
  bool cards = false;
  bool about = false;
  bool drag = false;
  std::string dialog;
  int width = 1280;
  int height = 800;
  std::optional<std::pair<double, double>> cursor;
  bool layers = false;
  std::optional<std::string> query;
  int select = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dark") {
      dark = true;
    } else if (arg == "--fullscreen") {
      fullscreen = true;
    } else if (arg == "--recent") {
      recent = true;
    } else if (arg == "--cards") {
      cards = true;
    } else if (arg == "--export" || arg == "--print") {
      dialog = arg.substr(2);
    } else if (arg == "--about") {
      about = true;
    } else if (arg == "--drag") {
      drag = true;
    } else if (arg == "--size" && i + 1 < argc) {
      std::sscanf(argv[++i], "%dx%d", &width, &height);
    } else if (arg == "--layers") {
      layers = true;
    } else if (arg == "--search" && i + 1 < argc) {
      query = argv[++i];
    } else if (arg == "--select" && i + 1 < argc) {
      select = std::atoi(argv[++i]);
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
  tavrin::window::useChromeFont();
  if (dark) QApplication::setPalette(darkPalette());

  const auto settings = std::filesystem::temp_directory_path() /
                        ("tavrin-shots-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(settings);
  if (cards) seedRecent(settings);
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
    const auto settled = [&] {
      const tavrin::app::AppState& s = controller.state();
      return !s.loading && (s.scene || s.error);
    };
    while (!drawing.empty() && !settled() && clock.elapsed() < 60000) {
      settle(50);
    }
    if (fullscreen) controller.setFullscreenMode(true);
    if (cursor) controller.onCursor(cursor->first, cursor->second);
    if (recent) {
      controller.setRecentMenu(90);
    }
    if (layers) controller.toggleLayers();
    if (query) {
      controller.openSearch();
      controller.setSearchQuery(*query);
      settle(400);
      if (select > 0) controller.selectHit(select - 1);
    }
    if (!dialog.empty()) controller.openExportDialog(dialog);
    if (about) controller.setAboutOpen(true);
    QMimeData dragged;
    if (drag) {
      dragged.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/vykres.dxf"))});
      QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &dragged, Qt::LeftButton,
                            Qt::NoModifier);
      QCoreApplication::sendEvent(&app.window(), &enter);
    }
    settle(800);
    const QPixmap shot = app.window().screen()->grabWindow(app.window().winId());
    status = shot.save(QString::fromStdString(out)) ? 0 : 1;
  }
  std::filesystem::remove_all(settings);
  return status;
}
