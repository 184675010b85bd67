#pragma once

#include <QWidget>

// The overlay that tells the user a dragged file will be opened: the whole window tinted
// with the accent colour, a dashed panel inset by 16 pixels, and the open sign with the
// title and hint. It lets every pointer and drag event through to the window beneath.
// User-interface thread only.
namespace tavrin::window {

class DropZone final : public QWidget {
 public:
  explicit DropZone(QWidget* parent);
  // Colours the overlay for the light or dark chrome.
  void setDark(bool dark);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_dark = false;
};

}  // namespace tavrin::window
