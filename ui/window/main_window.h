#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "ui/app/app_controller.h"
#include "ui/bridge/platform_services.h"
#include "ui/window/overlays.h"

class QTimer;

namespace tavrin::viewer {
class PointerInput;
class Viewer;
}  // namespace tavrin::viewer

namespace tavrin::window {

// The window "main": the drawing area with the progress card, the message strip and the
// error dialog over it. A thin view of the controller's state: render() shows the state,
// the user's actions go to the controller. Its title is "Tavrin" whatever is open.
// User-interface thread only.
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

  [[nodiscard]] viewer::Viewer& viewer() { return *m_viewer; }
  [[nodiscard]] viewer::PointerInput& pointerInput() { return *m_pointer; }
  // Whether the system's colour scheme is dark, as far as the window's palette tells.
  [[nodiscard]] bool systemDark() const;
  // Sends the user's actions to `controller`, which must outlive the window's use of it.
  void attach(app::AppController& controller);
  void render(const app::AppState& state);

  // Receives the window's drag-and-drop events with the dragged local paths.
  void setDragListener(std::function<void(const bridge::DragEvent&)> listener);
  // Runs `task` once the window has drawn its next frame (or shortly, when it is hidden).
  void afterNextFrame(std::move_only_function<void()> task);

  [[nodiscard]] const ErrorDialog& errorDialog() const { return *m_error; }
  [[nodiscard]] const MessageStrip& messageStrip() const { return *m_strip; }
  [[nodiscard]] const ProgressCard& progressCard() const { return *m_progress; }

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
  void sendDrag(bridge::DragKind kind, std::vector<std::string> paths = {});

  viewer::Viewer* m_viewer;
  viewer::PointerInput* m_pointer;
  ProgressCard* m_progress;
  MessageStrip* m_strip;
  ErrorDialog* m_error;
  app::AppController* m_controller = nullptr;
  std::function<void(const bridge::DragEvent&)> m_dragListener;
  std::vector<std::move_only_function<void()>> m_frameTasks;
  QTimer* m_frameFallback;
};

}  // namespace tavrin::window
