#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "pipeline/load_service.h"
#include "ui/bridge/platform_services.h"

namespace tavrin::host {

// The desktop's platform services: Qt file dialogs over the window, whole-file reads on a
// pool thread (so that a large file does not freeze the window), atomic writes, the
// window's full screen, and the window's drags. Replies reach the user-interface thread
// through `post`. Read and write failures name the system's error in the program's Czech
// words, then in the system's and by its number ("Soubor nebo složka neexistuje (No such
// file or directory, errno 2)"). User-interface thread only, except where noted.
class QtPlatformServices final : public bridge::PlatformServices {
 public:
  QtPlatformServices(QWidget& window, pipeline::Dispatcher post);

  void openDialog(const bridge::OpenDialogOptions& options,
                  bridge::Reply<std::optional<std::string>> done) override;
  void saveDialog(const bridge::SaveDialogOptions& options,
                  bridge::Reply<std::optional<std::string>> done) override;
  void readFile(std::string path, bridge::Reply<bridge::Bytes> done) override;
  void writeFile(std::string path, bridge::Bytes bytes, bridge::Reply<void> done) override;
  bridge::BridgeResult<void> setFullscreen(bool on) override;
  [[nodiscard]] bridge::BridgeResult<bool> isFullscreen() const override;
  bridge::Unsubscribe onDragDrop(DragListener listener) override;

  // The window reports its drags here.
  void deliverDrag(const bridge::DragEvent& event);

 private:
  QPointer<QWidget> m_window;
  // What full screen returns to: maximised stays maximised.
  Qt::WindowStates m_stateBeforeFullScreen = Qt::WindowNoState;
  pipeline::Dispatcher m_post;
  std::vector<std::pair<std::uint64_t, DragListener>> m_dragListeners;
  std::uint64_t m_nextListener = 1;
};

// A Qt dialog filter: "Výkresy CAD (*.dwg *.dxf *.DWG *.DXF)".
[[nodiscard]] QString dialogFilter(const std::vector<bridge::FileFilter>& filters);

}  // namespace tavrin::host
