/*
 * Draws translucent marks over the drawing for search hits on the shown layout. render picks the
 * hits and copies their corner points in world coordinates; marks projects them through the viewer
 * at each paint, so a pan or zoom needs a repaint but no new selection. The active hit is kept
 * apart from the others and appended last, which puts it on top.
 */
#include "ui/window/search_highlight.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "viewer/viewer.h"

namespace tavrin::window {

namespace {

// Hits wholly further than this outside the view are not marked.
constexpr double kMargin = 20;
// Smaller than this on screen in both directions, a hit is marked with a circle.
constexpr double kTiny = 8;

const QColor kOtherFill(0xff, 0xd5, 0x4a, 0x47);
const QColor kOtherOutline(0xff, 0xb3, 0x00, 0xe6);
const QColor kActiveFill(0xff, 0x78, 0x00, 0x40);
const QColor kActiveOutline(0xff, 0x6a, 0x00);

// Rounds to a tenth of a pixel: 12.34 becomes 12.3.
double tenth(double v) {
  return std::round(v * 10) / 10;
}

}  // namespace

SearchHighlight::SearchHighlight(QWidget* parent, const viewer::Viewer& viewer)
    : QWidget(parent), m_viewer(viewer) {
  setObjectName("searchHighlight");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without a system background, the drawing under this widget stays visible between the marks.
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
}

void SearchHighlight::render(const app::AppState& state) {
  m_targets.clear();
  const std::vector<search::SearchHit>& hits = state.searchResult.hits;
  if (state.scene && state.searchOpen) {
    std::size_t taken = 0;
    for (std::size_t i = 0; i < hits.size() && taken < kMaxMarks; ++i) {
      // Hits on other layouts do not use up the limit. The active hit does count when it is met
      // here, but it is added separately below, so it is marked even when it lies beyond the first
      // kMaxMarks.
      if (hits[i].entry->layoutIndex != state.layoutIndex) continue;
      ++taken;
      if (static_cast<int>(i) != state.activeHit) m_targets.push_back({hits[i].entry->quad, false});
    }
    if (state.activeHit >= 0 && static_cast<std::size_t>(state.activeHit) < hits.size()) {
      const scene::TextEntry& active = *hits[static_cast<std::size_t>(state.activeHit)].entry;
      if (active.layoutIndex == state.layoutIndex) m_targets.push_back({active.quad, true});
    }
  }
  const bool any = std::any_of(hits.begin(), hits.end(), [&](const search::SearchHit& h) {
    return h.entry->layoutIndex == state.layoutIndex;
  });
  setVisible(state.scene && state.searchOpen && any);
  if (isVisible()) {
    raise();
    update();
  }
}

std::vector<SearchHighlight::Mark> SearchHighlight::marks() const {
  std::vector<Mark> out;
  out.reserve(m_targets.size());
  const double w = width();
  const double h = height();
  for (const Target& t : m_targets) {
    QPolygonF polygon;
    bool projected = true;
    for (std::size_t i = 0; i < 8; i += 2) {
      // The quad holds four x, y pairs, read at 0, 2, 4 and 6. If one corner has no screen
      // position the whole mark is dropped, as a partial outline would mislead.
      const auto p = m_viewer.worldToScreen({t.quad[i], t.quad[i + 1]});
      if (!p) {
        projected = false;
        break;
      }
      polygon << QPointF(tenth(p->x), tenth(p->y));
    }
    if (!projected) continue;
    const QRectF box = polygon.boundingRect();
    // Coordinates are the widget's own: a box ending at x = -25 is skipped, one ending at -15 is
    // kept, since its outline may still reach the view.
    if (box.right() < -kMargin || box.left() > w + kMargin || box.bottom() < -kMargin ||
        box.top() > h + kMargin) {
      continue;
    }
    Mark m;
    m.active = t.active;
    // Both sides must be small: a 6 x 5 box becomes a circle, while a long thin 30 x 5 one keeps
    // its polygon.
    if (box.width() < kTiny && box.height() < kTiny) {
      m.circle = true;
      m.centre = box.center();
      m.radius = t.active ? 7 : 5;
    } else {
      m.polygon = polygon;
    }
    out.push_back(std::move(m));
  }
  return out;
}

void SearchHighlight::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (const Mark& m : marks()) {
    QPen pen(m.active ? kActiveOutline : kOtherOutline, m.active ? 2.5 : 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(m.active ? kActiveFill : kOtherFill);
    if (m.circle) {
      p.drawEllipse(m.centre, m.radius, m.radius);
    } else {
      p.drawPolygon(m.polygon);
    }
  }
}

}  // namespace tavrin::window
