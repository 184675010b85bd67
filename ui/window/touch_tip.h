#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QTimer;

// Tooltips for fingers and pens, which have no hover: a long press (450 ms, moving at most
// 10 pixels) on a button of the window shows its tooltip, without its shortcut, near the
// button for 1800 ms after the release. The click that ends such a press is swallowed, so
// the button does not act, and so is the long press's context menu. Mouse users get the
// native tooltips. User-interface thread only.
namespace tavrin::window {

class TouchTip final : public QWidget {
 public:
  static constexpr int kPressMs = 450;
  static constexpr int kLingerMs = 1800;
  static constexpr int kMoveTolerance = 10;

  // Watches the buttons inside `window`, over which it shows.
  explicit TouchTip(QWidget* window);
  ~TouchTip() override;

  [[nodiscard]] QString shownText() const { return isVisible() ? m_text : QString(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showFor(QAbstractButton* button);
  void cancelPress();

  QTimer* m_pressTimer;
  QTimer* m_hideTimer;
  QPointer<QAbstractButton> m_button;
  QPoint m_pressPoint;
  bool m_shownForPress = false;
  QString m_text;
};

}  // namespace tavrin::window
