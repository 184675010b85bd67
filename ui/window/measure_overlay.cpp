/*
 * Draws the running measurement over the drawing from its own copy of the state's session and
 * snap. render() takes the copies and shows or hides the widget, and paintEvent() projects the
 * session's world points through points() on each paint, so after a pan or zoom a repaint alone
 * puts the lines right. The viewer is held by reference and must outlive the overlay.
 */
#include "ui/window/measure_overlay.h"

#include <QPainter>
#include <QPen>

#include "ui/window/status_bar.h"
#include "viewer/viewer.h"

namespace tavrin::window {

namespace {

const QColor kLine(0xff, 0x8c, 0x00);
const QColor kMarker(0x2e, 0xcc, 0x40);
constexpr double kMarkerHalf = 6;

void drawMarker(QPainter& painter, QPointF at, scene::SnapKind kind) {
  const double h = kMarkerHalf;
  switch (kind) {
    case scene::SnapKind::End:
      painter.drawRect(QRectF(at.x() - h, at.y() - h, 2 * h, 2 * h));
      break;
    case scene::SnapKind::Middle:
      painter.drawPolygon(QPolygonF{QPointF(at.x(), at.y() - h), QPointF(at.x() + h, at.y() + h),
                                    QPointF(at.x() - h, at.y() + h)});
      break;
    case scene::SnapKind::Centre: painter.drawEllipse(at, h, h); break;
    case scene::SnapKind::Nearest:
      // The corners run top left, top right, bottom left, bottom right, so two edges cross at the
      // centre and form the hourglass; going round the square in order would draw a box.
      painter.drawPolygon(
          QPolygonF{QPointF(at.x() - h, at.y() - h), QPointF(at.x() + h, at.y() - h),
                    QPointF(at.x() - h, at.y() + h), QPointF(at.x() + h, at.y() + h)});
      break;
  }
}

}  // namespace

MeasureOverlay::MeasureOverlay(QWidget* parent, const viewer::Viewer& viewer)
    : QWidget(parent), m_viewer(viewer) {
  setObjectName("measureOverlay");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
}

void MeasureOverlay::render(const app::AppState& state) {
  // When either the scene or the session is missing both copies are emptied, so points() returns
  // nothing for a hidden overlay.
  const bool shown = state.scene && state.measure;
  m_session = shown ? state.measure : std::nullopt;
  m_snap = shown ? state.measureSnap : std::nullopt;
  setVisible(shown);
  if (shown) {
    raise();
    update();
  }
}

QPolygonF MeasureOverlay::points() const {
  QPolygonF out;
  if (!m_session) return out;
  for (const app::WorldPoint& p : m_session->points) {
    const auto s = m_viewer.worldToScreen({p.x, p.y});
    // One point that cannot be projected drops the whole outline, since skipping it would join its
    // neighbours by a line nobody measured.
    if (!s) return {};
    out << QPointF(s->x, s->y);
  }
  return out;
}

void MeasureOverlay::paintEvent(QPaintEvent*) {
  const QPolygonF p = points();
  if (p.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(kLine, 2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Two points enclose nothing, so an area is drawn as an open line until its third point.
  if (m_session->mode == app::MeasureMode::area && p.size() > 2) {
    painter.drawPolygon(p);
  } else {
    painter.drawPolyline(p);
  }
  for (const QPointF& q : p) painter.drawEllipse(q, 2.5, 2.5);
  if (m_snap) {
    painter.setPen(QPen(kMarker, 2));
    // The early return for an empty outline guarantees a last point here.
    drawMarker(painter, p.back(), *m_snap);
    painter.drawText(p.back() + QPointF(kMarkerHalf + 4, -kMarkerHalf - 2),
                     QString::fromStdString(snapText(*m_snap)));
  }
}

}  // namespace tavrin::window
