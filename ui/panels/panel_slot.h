#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// Where a side panel (layers, search) sits: a heading with a close button until the panel
// itself is installed with setPanel. The window moves the slot between its places (side
// column, drawer, top of the drawing) as the layout changes. User-interface thread only.
namespace tavrin::window {

class ChromeButton;

class PanelSlot final : public QWidget {
  Q_OBJECT

 public:
  PanelSlot(const QString& title, QWidget* parent);
  // Replaces the heading by `panel`, which the slot then owns.
  void setPanel(QWidget* panel);
  [[nodiscard]] QWidget* panel() const { return m_panel; }
  void setDark(bool dark);

 signals:
  void closeRequested();

 private:
  QVBoxLayout* m_column;
  QWidget* m_placeholder;
  ChromeButton* m_close;
  QWidget* m_panel = nullptr;
};

// The layers drawer of the compact layout: the slot slides in from the left over a dimmed
// backdrop that closes it when tapped.
class Drawer final : public QWidget {
  Q_OBJECT

 public:
  explicit Drawer(QWidget* parent);
  // Shows `slot` inside, at most 340 pixels or 86 % of the width wide.
  void hold(PanelSlot* slot);

 signals:
  void backdropPressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PanelSlot* m_slot = nullptr;
};

}  // namespace tavrin::window
