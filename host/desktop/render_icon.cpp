// Renders the program's SVG icon to square PNGs for desktops that want bitmaps beside the
// scalable icon. Run at build time; the same SVG renderer draws the icon in the window.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: tavrin_render_icon ICON.svg SIZE OUT.png\n", stderr);
    return 1;
  }
  // No display at build time; painting into an image needs none.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int size = std::atoi(argv[2]);
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid() || size < 16 || size > 1024) {
    std::fprintf(stderr, "tavrin_render_icon: cannot render %s at %s px\n", argv[1], argv[2]);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter, QRectF(0, 0, size, size));
  painter.end();
  if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "tavrin_render_icon: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
