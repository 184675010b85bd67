/*
 * Creates the drawing area, its overlays and the panels once, then lays them out in two stages.
 * render() turns the application state into visibility and a few layout flags, and place() turns
 * those flags into geometry and stacking order. Because the flags are kept, a resize or a new
 * start screen can run place() again without the state.
 */
#include "ui/window/window_body.h"

#include "ui/i18n/catalogue.h"
#include "ui/panels/panel_slot.h"
#include "ui/window/fullscreen_tools.h"
#include "ui/window/measure_overlay.h"
#include "ui/window/overlays.h"
#include "ui/window/pick_highlight.h"
#include "ui/window/search_highlight.h"
#include "viewer/pointer_input.h"
#include "viewer/viewer.h"

namespace tavrin::window {

WindowBody::WindowBody(QWidget* parent, viewer::PointerCallbacks pointer) : QWidget(parent) {
  setObjectName("body");
  // The viewer comes first because the pointer input and the three overlays are built on it.
  m_viewer = new viewer::Viewer(this);
  m_viewer->setObjectName("drawingArea");
  m_viewer->setAccessibleName(QString::fromStdString(i18n::messageText("body.drawingArea")));
  // A click on the drawing takes the focus from a text field, so that keys zoom again.
  m_viewer->setFocusPolicy(Qt::ClickFocus);
  m_pointer = new viewer::PointerInput(m_viewer, std::move(pointer));
  m_highlight = new SearchHighlight(this, *m_viewer);
  m_pick = new PickHighlight(this, *m_viewer);
  m_measure = new MeasureOverlay(this, *m_viewer);
  m_layers = new PanelSlot(QString::fromStdString(i18n::messageText("layers.title")), this);
  m_search = new PanelSlot(QString::fromStdString(i18n::messageText("search.title")), this);
  m_properties = new PanelSlot(QString::fromStdString(i18n::messageText("inspect.title")), this);
  m_layers->setProperty("side", "left");
  m_search->setProperty("side", "right");
  m_properties->setProperty("side", "right");
  m_properties->setAccessibleName(QString::fromStdString(i18n::messageText("inspect.title")));
  m_layers->hide();
  m_search->hide();
  m_properties->hide();
  m_drawer = new Drawer(this);
  m_tools = new FullscreenTools(this);
  m_progress = new ProgressCard(this);
  m_strip = new MessageStrip(this);
}

void WindowBody::render(const app::AppState& state, bool dark, bool coarsePointer) {
  // Without a scene, or in full screen, no panel shows, whatever the state says is open.
  const bool drawing = state.scene != nullptr;
  const bool chrome = !state.fullscreen;
  const bool layers = drawing && chrome && state.layersVisible();
  const bool search = drawing && chrome && state.searchOpen;
  m_layersBeside = layers && !state.compact;
  m_searchBeside = search && !state.compact;
  m_searchOnTop = search && state.compact;
  const bool inDrawer = layers && state.compact;
  const bool properties = drawing && chrome && state.inspected.has_value();
  m_propertiesBeside = properties && !state.compact;
  m_propertiesSheet = properties && state.compact;

  m_layers->setDark(dark);
  m_search->setDark(dark);
  m_properties->setDark(dark);
  m_properties->setVisible(properties);
  if (inDrawer) {
    m_drawer->hold(m_layers);
  } else if (m_layers->parentWidget() != this) {
    // Takes the panel back from the drawer when the layout is no longer compact or the panel
    // closes. setParent() hides a widget, so the setVisible() calls must come after it.
    m_layers->setParent(this);
  }
  m_drawer->setVisible(inDrawer);
  m_layers->setVisible(m_layersBeside || inDrawer);
  m_search->setVisible(search);

  m_highlight->render(state);
  m_pick->render(state);
  m_measure->render(state);
  m_tools->render(state, dark, coarsePointer);
  if (state.loading) {
    m_progress->show(*state.loading, dark);
  } else {
    m_progress->hide();
  }
  if (state.toast.empty()) {
    m_strip->hide();
  } else {
    m_strip->show(state.toast, state.toastAction);
  }
  // Must come last: place() raises several children only if they are visible, and positions the
  // message strip only then.
  place();
}

void WindowBody::setStartScreen(QWidget* screen) {
  // The pointer is kept and used at each later layout, so the screen must outlive its use here;
  // null means none.
  m_start = screen;
  place();
}

int WindowBody::searchCover() const {
  return m_searchOnTop && m_search->isVisible() ? m_search->height() : 0;
}

void WindowBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Starts from the whole body, cuts off the side columns and gives the rest to the drawing. Later
// raise() calls end up on top, so their order is the stacking order: overlays, compact panels,
// start screen, drawer, tools, progress card, message strip.
void WindowBody::place() {
  QRect area = rect();
  if (m_layersBeside) {
    m_layers->setGeometry(0, 0, kLayersWidth, height());
    area.setLeft(kLayersWidth);
  }
  if (m_searchBeside || m_propertiesBeside) {
    // Both open: the search keeps the upper part, the properties take the rest.
    const int split = m_propertiesBeside ? (m_searchBeside ? height() * 55 / 100 : 0) : height();
    // With a body 800 high and both panels open, the search gets 440 and the properties 360.
    // Search alone has split 800, properties alone 0, so either fills the column.
    if (m_searchBeside) m_search->setGeometry(width() - kSearchWidth, 0, kSearchWidth, split);
    if (m_propertiesBeside) {
      m_properties->setGeometry(width() - kSearchWidth, split, kSearchWidth, height() - split);
    }
    // QRect's right edge is its last column, hence the extra 1: a body 1200 wide with both sides
    // taken leaves columns 290 to 879, which is 1200 - 290 - 320 = 590.
    area.setRight(width() - kSearchWidth - 1);
  }
  m_area = area;
  m_viewer->setGeometry(area);
  m_highlight->setGeometry(area);
  if (m_highlight->isVisible()) m_highlight->raise();
  m_pick->setGeometry(area);
  if (m_pick->isVisible()) m_pick->raise();
  m_measure->setGeometry(area);
  if (m_measure->isVisible()) m_measure->raise();
  if (m_searchOnTop) {
    // The panel takes its preferred height up to 55 percent of the area, but at least 48: in an
    // area 600 high, a wish for 400 becomes 330.
    const int height = std::min(m_search->sizeHint().height(), area.height() * 55 / 100);
    m_search->setGeometry(area.left(), area.top(), area.width(), std::max(height, 48));
    m_search->raise();
  }
  if (m_propertiesSheet) {
    // The sheet gets at most 45 percent, but at least 120. At 600 high that is 270, which just
    // meets a search panel of 330; at 200 high the minimum makes them overlap, and the sheet,
    // raised later, lies on top.
    const int height =
        std::max(std::min(m_properties->sizeHint().height(), area.height() * 45 / 100), 120);
    m_properties->setGeometry(area.left(), area.bottom() - height + 1, area.width(), height);
    m_properties->raise();
  }
  if (m_start) {
    m_start->setGeometry(area);
    m_start->raise();
  }
  m_drawer->setGeometry(area);
  m_drawer->raise();
  m_tools->place(area);
  m_tools->raise();
  m_progress->setGeometry(area);
  if (m_progress->isVisible()) m_progress->raise();
  if (m_strip->isVisible()) {
    m_strip->place(area);
    m_strip->raise();
  }
}

}  // namespace tavrin::window
