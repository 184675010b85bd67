/*
 * Assembles the main window and links its parts to the controller in both directions. Clicks, keys
 * and panel signals become controller calls, and render() carries an app state back out to the
 * toolbar, body, panels, menus and dialogs. attach() must supply the controller first; until then,
 * input that needs it has no effect. The event handlers also feed in the system scheme, the
 * compact width and file drags, and run tasks that wait for a painted frame.
 */
#include "ui/window/main_window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/chrome/chrome.h"
#include "ui/chrome/chrome_button.h"
#include "ui/chrome/icons.h"
#include "ui/i18n/catalogue.h"
#include "ui/panels/layers_panel.h"
#include "ui/panels/more_menu.h"
#include "ui/panels/panel_slot.h"
#include "ui/panels/properties_panel.h"
#include "ui/panels/recent_menu.h"
#include "ui/panels/search_panel.h"
#include "ui/window/fullscreen_tools.h"
#include "ui/window/layout_tabs.h"
#include "ui/window/shortcuts.h"
#include "ui/window/start_screen.h"
#include "ui/window/status_bar.h"
#include "ui/window/toolbar.h"
#include "ui/window/touch_tip.h"
#include "ui/window/window_body.h"
#include "viewer/pointer_input.h"
#include "viewer/viewer.h"

namespace tavrin::window {

namespace {

// One zoom step. Zooming out uses the reciprocal, so a step in followed by a step out multiplies
// to 1 and restores the scale.
constexpr double kZoomStep = 1.5;

// Only files on a disk can be opened from a drop.
std::vector<std::string> localPaths(const QMimeData* data) {
  std::vector<std::string> paths;
  // Missing data and data without URLs both give an empty list, which the drag handlers take as
  // nothing to open. In a mixed drag the web links are dropped and the local files keep their
  // order.
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

// Typed characters belong to an editable text field that has the focus.
bool isTyping(const QWidget* focus) {
  if (!focus) return false;
  // The answer depends on whether the field can be edited, not just on its type: a read-only field
  // leaves the keys to the shortcuts. A combo box counts only when it is editable, a spin box in
  // every case.
  if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable();
  return qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

}  // namespace

MainWindow::MainWindow()
    : QWidget(nullptr),
      m_now([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_frameFallback(new QTimer(this)),
      m_coarse(coarsePointer()) {
  setObjectName("main");
  setWindowTitle(QString::fromStdString(i18n::messageText("app.name")));
  setWindowIcon(appIcon());
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kWidth, kHeight);
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);

  viewer::PointerCallbacks pointer;
  // The callbacks look up m_controller at the time of the call, because the body is built with
  // them before attach() can have set it.
  pointer.onCursor = [this](double x, double y) {
    if (m_controller) m_controller->onCursor(x, y);
  };
  pointer.onCursorLeave = [this] {
    if (m_controller) m_controller->onCursorLeave();
  };
  pointer.onZoomWindowEnd = [this] {
    if (m_controller) m_controller->onZoomWindowEnd();
  };
  pointer.onWindowPicked = [this](double x1, double y1, double x2, double y2) {
    if (m_controller) m_controller->onWindowPicked(x1, y1, x2, y2);
  };
  pointer.onClick = [this](double x, double y) {
    // An active measurement takes the click for itself, so the same click does not also reach the
    // ordinary onClick path.
    if (!m_controller) return;
    if (m_controller->state().measure) {
      // Shift held places the point exactly where the pointer is.
      const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
      m_controller->onMeasureClick(x, y, !shift);
      return;
    }
    m_controller->onClick(x, y);
  };
  m_toolbar = new Toolbar(this);
  m_body = new WindowBody(this, std::move(pointer));
  m_tabs = new LayoutTabs(this);
  m_status = new StatusBar(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(m_toolbar);
  // The body alone has a stretch factor, so it takes the height that the toolbar, tabs and status
  // bar leave, and grows when full screen hides them.
  column->addWidget(m_body, 1);
  column->addWidget(m_tabs);
  column->addWidget(m_status);

  m_more = new MoreMenu(this);
  m_recent = new RecentMenu(this);
  // After the body, so that the start screen can sit in its drawing area.
  m_dialogs = std::make_unique<DialogLayer>(this, *m_body);
  m_dialogs->startScreen().setCoarsePointer(m_coarse);
  m_error = new ErrorDialog(
      this,
      [this] {
        if (m_controller) m_controller->closeError();
      },
      [this] {
        if (m_controller) m_controller->removeErrorFromRecent();
      });
  m_touchTip = new TouchTip(this);
  m_layersPanel = new LayersPanel();
  m_body->layersSlot().setPanel(m_layersPanel);
  m_searchPanel = new SearchPanel();
  m_body->searchSlot().setPanel(m_searchPanel);
  m_propertiesPanel = new PropertiesPanel();
  m_body->propertiesSlot().setPanel(m_propertiesPanel);

  QObject::connect(m_toolbar, &Toolbar::commandTriggered, this, &MainWindow::runCommand);
  QObject::connect(m_more, &MoreMenu::commandTriggered, this, &MainWindow::runCommand);
  QObject::connect(&m_body->fullscreenTools(), &FullscreenTools::commandTriggered, this,
                   &MainWindow::runCommand);
  // Whether the More menu is open is held by the toolbar, not by the app state. Toggling it
  // therefore changes no state, and the window has to render the current one again to show or
  // close the menu.
  QObject::connect(m_toolbar, &Toolbar::moreMenuOpenChanged, this, [this] {
    if (m_controller) render(m_controller->state());
  });
  QObject::connect(m_more, &MoreMenu::closeRequested, this,
                   [this] { m_toolbar->setMoreMenuOpen(false); });
  QObject::connect(m_recent, &RecentMenu::closeRequested, this, [this] {
    if (m_controller) m_controller->setRecentMenu(std::nullopt);
  });
  QObject::connect(m_recent, &RecentMenu::recentChosen, this, [this](int index) {
    if (!m_controller) return;
    const app::RecentList& recent = m_controller->state().recent;
    // The index comes from the menu as last drawn, so it is checked against the list as it is now.
    // The sign is tested before the cast, since -1 as a size_t would be a huge number.
    if (index >= 0 && static_cast<std::size_t>(index) < recent.size()) {
      // A copy: opening changes the list.
      const app::RecentEntry entry = recent[static_cast<std::size_t>(index)];
      m_controller->openRecent(entry);
    }
  });
  QObject::connect(m_recent, &RecentMenu::openOtherChosen, this, [this] {
    if (m_controller) m_controller->openFromDialog();
  });
  QObject::connect(m_recent, &RecentMenu::clearChosen, this, [this] {
    if (m_controller) m_controller->clearRecentWithUndo();
  });
  QObject::connect(m_tabs, &LayoutTabs::layoutChosen, this, [this](int index) {
    if (m_controller) m_controller->selectLayout(index);
  });
  QObject::connect(&m_body->layersSlot(), &PanelSlot::closeRequested, this, [this] {
    if (m_controller) m_controller->closeLayers();
  });
  QObject::connect(&m_body->drawer(), &Drawer::backdropPressed, this, [this] {
    if (m_controller) m_controller->closeLayers();
  });
  QObject::connect(&m_body->searchSlot(), &PanelSlot::closeRequested, this, [this] {
    if (m_controller) m_controller->closeSearch();
  });
  QObject::connect(&m_body->propertiesSlot(), &PanelSlot::closeRequested, this, [this] {
    if (m_controller) m_controller->clearInspection();
  });
  QObject::connect(m_layersPanel, &LayersPanel::layerToggled, this, [this](const QString& name) {
    if (m_controller) m_controller->toggleLayer(name.toStdString());
  });
  QObject::connect(m_layersPanel, &LayersPanel::layersShown, this,
                   [this](const QStringList& names, bool visible) {
                     if (!m_controller) return;
                     std::vector<std::string> list;
                     list.reserve(static_cast<std::size_t>(names.size()));
                     for (const QString& n : names) list.push_back(n.toStdString());
                     m_controller->setLayersVisible(list, visible);
                   });
  QObject::connect(m_layersPanel, &LayersPanel::layerIsolated, this, [this](const QString& name) {
    if (m_controller) m_controller->isolateLayer(name.toStdString());
  });
  QObject::connect(m_layersPanel, &LayersPanel::closeRequested, this, [this] {
    if (m_controller) m_controller->closeLayers();
  });
  QObject::connect(m_searchPanel, &SearchPanel::queryEdited, this, [this](const QString& q) {
    if (m_controller) m_controller->setSearchQuery(q.toStdString());
  });
  QObject::connect(m_searchPanel, &SearchPanel::exactToggled, this, [this](bool on) {
    if (m_controller) m_controller->setSearchExact(on);
  });
  QObject::connect(m_searchPanel, &SearchPanel::wholeWordToggled, this, [this](bool on) {
    if (m_controller) m_controller->setSearchWholeWord(on);
  });
  QObject::connect(m_searchPanel, &SearchPanel::stepRequested, this, [this](int direction) {
    if (m_controller) m_controller->stepSearch(direction);
  });
  QObject::connect(m_searchPanel, &SearchPanel::hitChosen, this, [this](int index) {
    if (m_controller) m_controller->selectHit(index);
  });
  QObject::connect(m_searchPanel, &SearchPanel::closeRequested, this, [this] {
    if (m_controller) m_controller->closeSearch();
  });
  QObject::connect(m_searchPanel, &SearchPanel::escapeInEmptyField, this, [this] {
    if (!m_controller) return;
    // The field took the focus as the panel opened, possibly from a menu still open.
    if (m_more->isOpen()) {
      m_toolbar->setMoreMenuOpen(false);
    } else if (m_controller->state().recentMenuLeft) {
      m_controller->setRecentMenu(std::nullopt);
    } else {
      m_controller->closeSearch();
    }
  });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
                   [this] { followSystemScheme(); });
#endif

  // A hidden or minimised window draws no frames; work waiting for one must not stall.
  m_frameFallback->setSingleShot(true);
  m_frameFallback->setInterval(100);
  QObject::connect(m_frameFallback, &QTimer::timeout, this, [this] { runFrameTasks(); });
  // Gives each part a defined look from a default state, before a controller is attached.
  render(app::AppState{});
}

MainWindow::~MainWindow() = default;

viewer::Viewer& MainWindow::viewer() {
  return m_body->viewer();
}

viewer::PointerInput& MainWindow::pointerInput() {
  return m_body->pointerInput();
}

const MessageStrip& MainWindow::messageStrip() const {
  return m_body->messageStrip();
}

const ProgressCard& MainWindow::progressCard() const {
  return m_body->progressCard();
}

void MainWindow::attach(app::AppController& controller) {
  // Only the address is kept, so the controller must outlive its use here. It is stored before the
  // calls below, so that anything they trigger in this window already finds it. The scheme and
  // compact flag are pushed now because the window may have been sized before there was a
  // controller to tell.
  m_controller = &controller;
  m_dialogs->attach(controller);
  controller.setSystemDark(systemDark());
  controller.setCompact(width() <= kCompactWidth || m_coarse);
}

bool MainWindow::systemDark() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  const Qt::ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
  // An unknown scheme is no answer, so it falls through to the palette test below.
  if (scheme != Qt::ColorScheme::Unknown) return scheme == Qt::ColorScheme::Dark;
#endif
  // The application's palette, not the window's, which the style sheet colours.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool MainWindow::coarsePointer() {
  bool touch = false;
  bool mouse = false;
  for (const QInputDevice* device : QInputDevice::devices()) {
    touch = touch || device->type() == QInputDevice::DeviceType::TouchScreen;
    mouse = mouse || device->type() == QInputDevice::DeviceType::Mouse ||
            device->type() == QInputDevice::DeviceType::TouchPad;
  }
  // A touch screen counts as coarse only when no finer device is present: a tablet gives true,
  // while a laptop with both a touch screen and a touch pad gives false. With no devices listed
  // the result is false too.
  return touch && !mouse;
}

void MainWindow::followSystemScheme() {
  if (m_controller) m_controller->setSystemDark(systemDark());
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Without a colour-scheme hint the platform tells a new scheme by a new palette.
  const QEvent::Type type = event->type();
  if (type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange ||
      type == QEvent::ThemeChange) {
    followSystemScheme();
  }
}

void MainWindow::render(const app::AppState& state) {
  const bool dark = state.systemDark;
  if (m_styledDark != dark) {
    // Setting a style sheet restyles the whole widget tree and can send change events back to this
    // window, so it is done only when the scheme differs. The new value is recorded first, so that
    // a nested render does not start the same restyle again.
    m_styledDark = dark;
    setStyleSheet(windowStyleSheet(dark, m_coarse));
    viewer().update();
  }
  const bool chrome = !state.fullscreen;
  const int w = width();
  m_toolbar->setVisible(chrome);
  m_toolbar->render(state, w, dark, m_coarse);
  m_layersPanel->render(state.scene, state.hiddenLayers, state.darkBackground(), dark, m_coarse);
  if (state.searchOpen) m_searchPanel->render(state, dark, m_coarse);
  m_propertiesPanel->render(state);
  m_body->render(state, dark, m_coarse);
  // Read after the body has rendered, so that the controller gets the cover for this state and not
  // for the previous one.
  if (m_controller) m_controller->setSearchCover(m_body->searchCover());
  m_tabs->setVisible(chrome && LayoutTabs::wanted(state));
  m_tabs->render(state, dark, m_coarse);
  m_status->setVisible(chrome);
  m_status->render(state, w, m_coarse);
  pointerInput().setAccent(chromeColors(dark).accent);

  // The optional holds the menu's left edge and doubles as its open flag. The menu hangs from the
  // toolbar, so it is closed in full screen even if the value is still set.
  if (state.recentMenuLeft && chrome) {
    m_recent->render(state, m_now(), dark);
    m_recent->place(*state.recentMenuLeft, m_toolbar->height(), size());
    m_recent->openMenu();
  } else {
    m_recent->closeMenu();
  }
  // The More menu belongs to the narrow toolbar only. Widening the window past that form closes it
  // on the next render, which resizeEvent() brings about.
  if (m_toolbar->moreMenuOpen() && m_toolbar->narrow() && chrome) {
    m_more->render(state, dark);
    m_more->place(m_toolbar->height(), w);
    m_more->openMenu();
  } else {
    m_more->closeMenu();
  }
  m_dialogs->render(state);
  m_error->setDark(dark);
  if (state.error) {
    m_error->show(*state.error);
  } else {
    m_error->hide();
  }
  // Last, so that the stacking order is restored after the menus and dialogs above have been
  // shown.
  placeOverlays();
}

// The shared end point for the toolbar, the More menu and the full-screen tools, so a command
// behaves the same wherever it was chosen.
void MainWindow::runCommand(Command command) {
  if (!m_controller) return;
  app::AppController& c = *m_controller;
  const app::AppState& s = c.state();
  switch (command) {
    case Command::open: c.openFromDialog(); break;
    case Command::recent:
      if (s.recentMenuLeft) {
        c.setRecentMenu(std::nullopt);
      } else {
        // The button's own left edge, mapped to window coordinates, is where render() will place
        // the menu. A button at x 96 in the window opens its menu at 96.
        c.setRecentMenu(m_toolbar->button(Command::recent)->mapTo(this, QPoint(0, 0)).x());
      }
      break;
    case Command::layers: c.toggleLayers(); break;
    case Command::search:
      if (s.searchOpen) {
        c.closeSearch();
      } else {
        c.openSearch();
      }
      break;
    case Command::zoomIn: c.zoomBy(kZoomStep); break;
    case Command::zoomOut: c.zoomBy(1 / kZoomStep); break;
    case Command::zoomExtents: c.zoomExtents(); break;
    case Command::zoomWindow: c.toggleZoomWindow(); break;
    case Command::measure: c.toggleMeasure(); break;
    case Command::viewBack: c.viewBack(); break;
    case Command::viewForward: c.viewForward(); break;
    case Command::fullscreen:
      // render() merely hides the menu in full screen. Without clearing the value here, the menu
      // would come back by itself on leaving full screen.
      if (s.recentMenuLeft) c.setRecentMenu(std::nullopt);
      c.setFullscreenMode(true);
      break;
    case Command::exitFullscreen: c.setFullscreenMode(false); break;
    case Command::exportDrawing: c.openExportDialog("export"); break;
    case Command::print: c.openExportDialog("print"); break;
    case Command::lineweights: c.toggleLineweights(); break;
    case Command::background: c.toggleBackground(); break;
    case Command::about: c.setAboutOpen(true); break;
    case Command::more: m_toolbar->setMoreMenuOpen(!m_toolbar->moreMenuOpen()); break;
  }
}

void MainWindow::runEscape() {
  // The controller is used without a check here; keyPressEvent(), which calls this, has already
  // made sure there is one.
  app::AppController& c = *m_controller;
  // The app state knows nothing of the More menu, so escapeStep() cannot choose it. It is tested
  // first, and the press ends here so that it does not close a second thing as well.
  if (m_more->isOpen()) {
    m_toolbar->setMoreMenuOpen(false);
    return;
  }
  switch (escapeStep(c.state())) {
    case EscapeStep::closeRecentMenu: c.setRecentMenu(std::nullopt); break;
    case EscapeStep::zoomWindowOff: c.toggleZoomWindow(); break;
    case EscapeStep::closeExportDialog: c.closeExportDialog(); break;
    // Nothing is closed, but the key still counts as handled: keyPressEvent() accepts it after
    // this returns.
    case EscapeStep::ignoreWhileBusy: break;
    case EscapeStep::closeAbout: c.setAboutOpen(false); break;
    case EscapeStep::closeError: c.closeError(); break;
    case EscapeStep::closeLayersDrawer: c.closeLayers(); break;
    case EscapeStep::closeSearch: c.closeSearch(); break;
    case EscapeStep::leaveFullscreen: c.setFullscreenMode(false); break;
    case EscapeStep::leaveMeasure: c.toggleMeasure(); break;
    case EscapeStep::clearInspection: c.clearInspection(); break;
    case EscapeStep::none: break;
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (!m_controller) {
    QWidget::keyPressEvent(event);
    return;
  }
  app::AppController& c = *m_controller;
  const app::AppState& s = c.state();
  // The choice of action depends on more than the key: whether there is a drawing, whether search
  // is open, whether the user is typing and whether a measurement is active. Focus is asked of the
  // application, since the key may have come up from a child widget.
  const KeyContext context{s.scene != nullptr, s.searchOpen, isTyping(QApplication::focusWidget()),
                           s.measure.has_value()};
  switch (keyAction(event->key(), event->modifiers(), event->text(), context)) {
    // Returns before the accept below, so an unused key gets Qt's default treatment. The other
    // cases break out of the switch and are marked as handled.
    case KeyAction::none: QWidget::keyPressEvent(event); return;
    case KeyAction::open: c.openFromDialog(); break;
    case KeyAction::search: c.openSearch(); break;
    case KeyAction::searchNext: c.stepSearch(1); break;
    case KeyAction::searchPrevious: c.stepSearch(-1); break;
    case KeyAction::layers: c.toggleLayers(); break;
    case KeyAction::print: c.openExportDialog("print"); break;
    case KeyAction::toggleFullscreen: c.setFullscreenMode(!s.fullscreen); break;
    case KeyAction::escape: runEscape(); break;
    case KeyAction::zoomIn: c.zoomBy(kZoomStep); break;
    case KeyAction::zoomOut: c.zoomBy(1 / kZoomStep); break;
    case KeyAction::zoomExtents: c.zoomExtents(); break;
    case KeyAction::measure: c.toggleMeasure(); break;
    case KeyAction::measureDistance: c.setMeasureMode(app::MeasureMode::distance); break;
    case KeyAction::measureLength: c.setMeasureMode(app::MeasureMode::length); break;
    case KeyAction::measureArea: c.setMeasureMode(app::MeasureMode::area); break;
    case KeyAction::measureAngle: c.setMeasureMode(app::MeasureMode::angle); break;
    case KeyAction::measureFinish: c.finishMeasure(); break;
    case KeyAction::viewBack: c.viewBack(); break;
    case KeyAction::viewForward: c.viewForward(); break;
    case KeyAction::copyView: copyView(); break;
  }
  event->accept();
}

void MainWindow::copyView() {
  if (!m_controller) return;
  // The view as drawn now, at the view's size in device pixels: what the user sees.
  const QImage picture = m_body->viewer().grabFramebuffer();
  // A failed grab gives a null image. Stopping here leaves the user's clipboard as it was and
  // reports the failure instead.
  if (picture.isNull()) {
    m_controller->showToast(i18n::messageText("copy.failed"));
    return;
  }
  QGuiApplication::clipboard()->setImage(picture);
  m_controller->showToast(i18n::messageText("copy.done"));
}

void MainWindow::setDragListener(std::function<void(const bridge::DragEvent&)> listener) {
  m_dragListener = std::move(listener);
}

void MainWindow::afterNextFrame(std::move_only_function<void()> task) {
  m_frameTasks.push_back(std::move(task));
  // Requests a repaint, so that a frame comes even when nothing on screen has changed.
  update();
  // A running timer is not restarted, or a steady flow of tasks could keep putting off the first.
  // Tasks queued at 0 and 60 ms both fall due at 100 ms if no frame comes sooner.
  if (!m_frameFallback->isActive()) m_frameFallback->start();
}

void MainWindow::runFrameTasks() {
  // Frame and fallback both lead here, and whichever comes first takes the whole queue. Stopping
  // the timer spares a needless second run; a call that finds the queue empty does nothing.
  m_frameFallback->stop();
  // The queue is moved out before it is run, because a task may call afterNextFrame() itself. Its
  // new task then goes into the emptied member and waits for the next frame, instead of growing
  // the vector during the loop. Tasks run in the order they were queued.
  auto tasks = std::move(m_frameTasks);
  m_frameTasks.clear();
  for (auto& task : tasks) task();
}

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::ApplicationPaletteChange) followSystemScheme();
  // Noted before the base class handles the event, which is where the painting takes place.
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
  if (m_controller) {
    // A coarse pointer makes the window compact at any width; otherwise the width decides, with
    // kCompactWidth itself still compact. This must stay the same test as in attach().
    m_controller->setCompact(width() <= kCompactWidth || m_coarse);
    // The toolbar's form and the menus follow the width even when the state did not change.
    render(m_controller->state());
  } else {
    // Without a controller there is no state to render, but the overlays must still cover the new
    // size.
    placeOverlays();
  }
}

void MainWindow::placeOverlays() {
  m_dialogs->place(rect());
  m_error->setGeometry(rect());
  // The order of the raises sets the stacking: the error dialog goes above the dialog layer, and
  // the touch tip, raised last, above both.
  m_error->raise();
  m_touchTip->raise();
}

void MainWindow::sendDrag(bridge::DragKind kind, std::vector<std::string> paths) {
  // Without a listener the event is dropped. Only a drop passes paths; enter, over and leave send
  // an empty list.
  if (m_dragListener) m_dragListener(bridge::DragEvent{kind, std::move(paths)});
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Leaving the event unaccepted refuses the drag, and Qt then sends no move or drop events for
  // it. A dragged web link therefore never brings up the drop feedback.
  if (localPaths(event->mimeData()).empty()) return;
  event->acceptProposedAction();
  sendDrag(bridge::DragKind::enter);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  // No second look at the data is needed, since moves arrive only after dragEnterEvent() has
  // accepted the drag.
  event->acceptProposedAction();
  sendDrag(bridge::DragKind::over);
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent*) {
  sendDrag(bridge::DragKind::leave);
}

void MainWindow::dropEvent(QDropEvent* event) {
  // The paths are read again from the drop's own data, as nothing was kept from the enter event.
  // They are then moved on to the listener, so the list must not be used after sendDrag().
  std::vector<std::string> paths = localPaths(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  sendDrag(bridge::DragKind::drop, std::move(paths));
}

}  // namespace tavrin::window
