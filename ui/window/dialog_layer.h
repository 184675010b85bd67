#pragma once

#include <QRect>
#include <optional>
#include <string>

#include "ui/app/app_controller.h"

class QWidget;

namespace tavrin::window {

class AboutDialog;
class DropZone;
class ExportDialog;
class StartScreen;
class WindowBody;

// The start screen in the body's drawing area, and the drop zone and the About and export
// or print dialogs over the whole window: each shown exactly while the controller's state
// asks for it, each sending the user's choices to the controller. User-interface thread
// only.
class DialogLayer {
 public:
  // The start screen becomes a child of `body`, the rest children of `window`.
  DialogLayer(QWidget* window, WindowBody& body);

  // Sends the user's actions to `controller`, which must outlive the layer's use of it.
  void attach(app::AppController& controller);
  void render(const app::AppState& state);
  // `window` is the window's whole area.
  void place(const QRect& window);

  [[nodiscard]] StartScreen& startScreen() const { return *m_start; }
  [[nodiscard]] DropZone& dropZone() const { return *m_drop; }
  [[nodiscard]] AboutDialog& aboutDialog() const { return *m_about; }
  [[nodiscard]] ExportDialog& exportDialog() const { return *m_export; }

 private:
  app::AppController* m_controller = nullptr;
  StartScreen* m_start;
  DropZone* m_drop;
  AboutDialog* m_about;
  ExportDialog* m_export;
  // The dialog mode the export dialog was opened for; it keeps its edits while it stays.
  std::optional<std::string> m_exportMode;
};

}  // namespace tavrin::window
