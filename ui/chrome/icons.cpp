/*
 * Renders SVG resources into pixmaps in a chosen colour, size and screen scale. iconPixmap does
 * the main work: it looks in its cache, and on a miss takes the source from svgOf, writes the
 * colour in, renders and stores the result. labelIcon pads such a pixmap on the right, and appIcon
 * renders the program's icon separately, in its own colours and without the cache. Both caches are
 * unguarded statics, which is why one thread has to do all the drawing.
 */
#include "ui/chrome/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "assets/icons/icon_set.h"

namespace tavrin::window {

namespace {

// The names have to match the SVG files among the resources. A wrong one raises no error: the file
// does not open and the icon comes out transparent.
const char* fileName(Icon icon) {
  switch (icon) {
    case Icon::openFolder: return "folder-open";
    case Icon::clock: return "clock";
    case Icon::layers: return "layers";
    case Icon::magnifier: return "search";
    case Icon::magnifierPlus: return "zoom-in";
    case Icon::magnifierMinus: return "zoom-out";
    case Icon::scanFrame: return "scan";
    case Icon::viewBack: return "undo-2";
    case Icon::viewForward: return "redo-2";
    case Icon::dashedSquare: return "square-dashed";
    case Icon::ruler: return "ruler";
    case Icon::fullscreenFrame: return "fullscreen";
    case Icon::inwardArrows: return "minimize-2";
    case Icon::downloadArrow: return "download";
    case Icon::printer: return "printer";
    case Icon::penWithLine: return "pen-line";
    case Icon::sunAndMoon: return "sun-moon";
    case Icon::info: return "info";
    case Icon::document: return "file";
    case Icon::documentCross: return "file-x";
    case Icon::bin: return "trash-2";
    case Icon::threeDots: return "ellipsis";
    case Icon::check: return "check";
    case Icon::cross: return "x";
    case Icon::eye: return "eye";
    case Icon::eyeOff: return "eye-off";
    case Icon::snowflake: return "snowflake";
    case Icon::padlock: return "lock";
    case Icon::focus: return "focus";
    case Icon::chevronUp: return "chevron-up";
    case Icon::chevronDown: return "chevron-down";
  }
  return "info";
}

QByteArray svgOf(Icon icon) {
  static QHash<int, QByteArray> sources;
  const int key = static_cast<int>(icon);
  if (const auto it = sources.constFind(key); it != sources.constEnd()) return *it;
  QFile file(QString::fromUtf8(assets::kIconResourceFolder.data(),
                               static_cast<qsizetype>(assets::kIconResourceFolder.size())) +
             fileName(icon) + ".svg");
  QByteArray source = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  // A failed read is stored too, as an empty source, so a missing file is tried only once.
  sources.insert(key, source);
  return source;
}

}  // namespace

// With px 16, gap 6 and a ratio of 1.5 the logical size is 22 by 16 and the pixmap 33 by 24. The
// glyph fills the left 24 columns and the other 9 stay transparent.
QIcon labelIcon(Icon icon, const QColor& colour, int px, qreal devicePixelRatio, int gap) {
  const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  const QPixmap glyph = iconPixmap(icon, colour, px, dpr);
  const QSize size = labelIconSize(px, std::max(0, gap));
  QPixmap padded(static_cast<int>(std::lround(size.width() * dpr)),
                 static_cast<int>(std::lround(size.height() * dpr)));
  // Set before painting, so that the painter works in logical pixels and the glyph keeps its
  // logical size.
  padded.setDevicePixelRatio(dpr);
  padded.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is handed to the icon.
    QPainter painter(&padded);
    painter.drawPixmap(0, 0, glyph);
  }
  return QIcon(padded);
}

QPixmap iconPixmap(Icon icon, const QColor& colour, int px, qreal devicePixelRatio) {
  const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  // Everything that changes the pixels is in the key, alpha included. The magnifier in #1d2026 at
  // 20 pixels and ratio 1.5 gives "3/#ff1d2026/20/1.5".
  const QString key = QStringLiteral("%1/%2/%3/%4")
                          .arg(static_cast<int>(icon))
                          .arg(colour.name(QColor::HexArgb))
                          .arg(px)
                          .arg(dpr);
  static QHash<QString, QPixmap> cache;
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;

  // Device pixels: 20 at ratio 1.5 makes 30. At least one is kept, because a painter cannot work
  // on an empty pixmap.
  const int side = std::max(1, static_cast<int>(std::lround(px * dpr)));
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  // The set strokes with "currentColor", which Qt's SVG renderer does not resolve to a
  // colour of our choosing; the colour is written into the source instead.
  QByteArray source = svgOf(icon);
  // The array is a shared copy that detaches on this write, so the cached source keeps
  // "currentColor" for the next colour. Alpha is left out of the text and applied as the painter's
  // opacity below.
  source.replace("currentColor", colour.name(QColor::HexRgb).toUtf8());
  QSvgRenderer renderer(source);
  if (renderer.isValid()) {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(colour.alphaF());
    renderer.render(&painter, QRectF(0, 0, side, side));
  }
  // Set only after rendering, because the target rectangle above is in device pixels; set earlier,
  // the drawing would be scaled twice. An invalid source reaches this point as well, and its
  // transparent pixmap is cached like the others.
  pixmap.setDevicePixelRatio(dpr);
  cache.insert(key, pixmap);
  return pixmap;
}

QIcon appIcon() {
  // Drawn here rather than left to an icon-engine plug-in that may not be installed.
  QSvgRenderer renderer(QString::fromUtf8(assets::kAppIconResource.data(),
                                          static_cast<qsizetype>(assets::kAppIconResource.size())));
  QIcon icon;
  // Without a usable source the caller gets a null icon, not a set of blank pixmaps.
  if (!renderer.isValid()) return icon;
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // Painting has to be finished before the icon takes its copy.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace tavrin::window
