/*
 * Traces the picked entity over the drawing from a copy of its outline in world coordinates.
 * render() replaces the copy, and paintEvent() has lines() project it through the viewer at each
 * paint, so a view change needs only a repaint. The viewer is held by reference and must outlive
 * this widget.
 */
#include "ui/window/pick_highlight.h"

#include <QPainter>
#include <QPen>

#include "viewer/viewer.h"

namespace tavrin::window {

namespace {

const QColor kHalo(0x00, 0x9d, 0xff, 0x60);
const QColor kLine(0x00, 0x9d, 0xff);

}  // namespace

PickHighlight::PickHighlight(QWidget* parent, const viewer::Viewer& viewer)
    : QWidget(parent), m_viewer(viewer) {
  setObjectName("pickHighlight");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
}

void PickHighlight::render(const app::AppState& state) {
  // An inspected entity without an outline hides the widget, as there is nothing to trace.
  const bool shown = state.scene && state.inspected && !state.inspected->outline.empty();
  m_outline = shown ? state.inspected->outline : std::vector<std::vector<scene::Vec2>>{};
  setVisible(shown);
  if (shown) {
    raise();
    update();
  }
}

std::vector<QPolygonF> PickHighlight::lines() const {
  std::vector<QPolygonF> out;
  for (const auto& line : m_outline) {
    QPolygonF polygon;
    for (const scene::Vec2& p : line) {
      const auto s = m_viewer.worldToScreen({p.x, p.y});
      // A single point that cannot be projected empties the whole result, so no partial outline is
      // drawn.
      if (!s) return {};
      polygon << QPointF(s->x, s->y);
    }
    out.push_back(std::move(polygon));
  }
  return out;
}

void PickHighlight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const std::vector<QPolygonF> polylines = lines();
  // The wide halo of all lines is drawn before the first thin line; finishing line by line would
  // let a later halo tint a thin line it crosses.
  for (const auto& [colour, width] : {std::pair{kHalo, 6.0}, std::pair{kLine, 2.0}}) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    for (const QPolygonF& p : polylines) {
      // A polyline of one point has no segment to draw, so a point is marked by a circle of radius
      // 4.
      if (p.size() == 1) {
        painter.drawEllipse(p.front(), 4, 4);
      } else {
        painter.drawPolyline(p);
      }
    }
  }
}

}  // namespace tavrin::window
