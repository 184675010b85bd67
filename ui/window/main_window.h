#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/app/app_controller.h"
#include "ui/bridge/platform_services.h"
#include "ui/chrome/commands.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/window/dialog_layer.h"
#include "ui/window/overlays.h"

class QTimer;

namespace tavrin::viewer {
class PointerInput;
class Viewer;
}  // namespace tavrin::viewer

namespace tavrin::window {

class LayersPanel;
class LayoutTabs;
class PropertiesPanel;
class SearchPanel;
class MoreMenu;
class RecentMenu;
class StatusBar;
class Toolbar;
class TouchTip;
class WindowBody;

// The window "main": the toolbar, the body with the drawing, the layout tabs and the
// status bar, with the menus and dialogs over them. A thin view of the controller's state:
// render() shows the state, each region emits commands that go to the controller. Its
// title is "Tavrin" whatever is open. User-interface thread only.
class MainWindow final : public QWidget {
 public:
  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 800;
  static constexpr int kMinWidth = 480;
  static constexpr int kMinHeight = 360;
  // At most this wide, the window uses its compact layout.
  static constexpr int kCompactWidth = 768;

  MainWindow();
  ~MainWindow() override;

  [[nodiscard]] viewer::Viewer& viewer();
  [[nodiscard]] viewer::PointerInput& pointerInput();
  // Whether the system's colour scheme is dark.
  [[nodiscard]] static bool systemDark();
  // Whether the main pointer is a finger: a touch screen and no mouse.
  [[nodiscard]] static bool coarsePointer();
  // Sends the user's actions to `controller`, which must outlive the window's use of it.
  void attach(app::AppController& controller);
  void render(const app::AppState& state);
  // Carries out a command of the toolbar, the more menu or the full-screen tools.
  void runCommand(Command command);

  // Receives the window's drag-and-drop events with the dragged local paths.
  void setDragListener(std::function<void(const bridge::DragEvent&)> listener);
  // Runs `task` once the window has drawn its next frame (or shortly, when it is hidden).
  void afterNextFrame(std::move_only_function<void()> task);
  // Dates the recent menu's entries; the system clock unless set.
  void setClock(std::function<std::int64_t()> now) { m_now = std::move(now); }

  // The regions, for tests and for the panels that fill the placeholders.
  [[nodiscard]] Toolbar& toolbar() { return *m_toolbar; }
  [[nodiscard]] WindowBody& body() { return *m_body; }
  [[nodiscard]] LayoutTabs& layoutTabs() { return *m_tabs; }
  [[nodiscard]] StatusBar& statusBar() { return *m_status; }
  [[nodiscard]] MoreMenu& moreMenu() { return *m_more; }
  [[nodiscard]] RecentMenu& recentMenu() { return *m_recent; }
  [[nodiscard]] TouchTip& touchTip() { return *m_touchTip; }
  [[nodiscard]] LayersPanel& layersPanel() { return *m_layersPanel; }
  [[nodiscard]] SearchPanel& searchPanel() { return *m_searchPanel; }
  [[nodiscard]] PropertiesPanel& propertiesPanel() { return *m_propertiesPanel; }
  [[nodiscard]] const ErrorDialog& errorDialog() const { return *m_error; }
  // The start screen, the drop zone and the About and export dialogs.
  [[nodiscard]] const DialogLayer& dialogs() const { return *m_dialogs; }
  [[nodiscard]] const MessageStrip& messageStrip() const;
  [[nodiscard]] const ProgressCard& progressCard() const;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void runFrameTasks();
  void placeOverlays();
  void runEscape();
  // Puts the current view on the clipboard as a picture and says so on the message strip.
  void copyView();
  void followSystemScheme();
  void sendDrag(bridge::DragKind kind, std::vector<std::string> paths = {});

  Toolbar* m_toolbar;
  WindowBody* m_body;
  LayoutTabs* m_tabs;
  StatusBar* m_status;
  MoreMenu* m_more;
  RecentMenu* m_recent;
  std::unique_ptr<DialogLayer> m_dialogs;
  ErrorDialog* m_error;
  TouchTip* m_touchTip;
  LayersPanel* m_layersPanel;
  SearchPanel* m_searchPanel;
  PropertiesPanel* m_propertiesPanel;
  app::AppController* m_controller = nullptr;
  std::function<std::int64_t()> m_now;
  std::function<void(const bridge::DragEvent&)> m_dragListener;
  std::vector<std::move_only_function<void()>> m_frameTasks;
  QTimer* m_frameFallback;
  bool m_coarse = false;
  // The scheme the style sheet was made for; none before the first render.
  std::optional<bool> m_styledDark;
};

}  // namespace tavrin::window
