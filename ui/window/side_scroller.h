#pragma once

#include <QScrollArea>

// A strip that scrolls sideways without a visible scroll bar when its content does not
// fit: the wheel and the keyboard focus move it. Used by the toolbar and the layout tabs.
namespace tavrin::window {

class SideScroller final : public QScrollArea {
 public:
  // Takes `content`, which is stretched to the strip's width when it fits.
  SideScroller(QWidget* content, QWidget* parent);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tavrin::window
