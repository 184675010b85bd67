#pragma once

#include <QWidget>
#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The frame every dialog of the window shares: a dimmed backdrop over the whole window
// that centres a rounded panel with a heading, the dialog's content and a row of buttons
// at the bottom right. The panel is at most 640 pixels wide and the window's height less
// 32 pixels, and scrolls inside when its content is taller. Texts in it can be selected.
// User-interface thread only.
namespace tavrin::window {

class DialogFrame : public QWidget {
 public:
  // `onDismiss` runs for a click on the backdrop outside the panel and for Escape, unless
  // `dismissible` (when set) says no, as for a dialog whose work is in flight.
  DialogFrame(QWidget* parent, QString objectName);

  void setOnDismiss(std::function<void()> onDismiss) { m_onDismiss = std::move(onDismiss); }
  void setDismissible(std::function<bool()> dismissible) { m_dismissible = std::move(dismissible); }
  // Colours the frame for the light or dark chrome.
  void setDark(bool dark);
  [[nodiscard]] bool dark() const { return m_dark; }
  // The widest the panel may be; narrower windows shrink it to their width less margins.
  void setPanelMaxWidth(int width);

  // Shows the frame over its parent's whole area, on top of everything else.
  void open();
  void close();

  [[nodiscard]] QFrame* panel() const { return m_panel; }
  [[nodiscard]] QString headingText() const;

 protected:
  // The heading: an optional sign in front of the text, which also names the dialog for
  // assistive technology.
  void setHeading(const QPixmap& sign, const QString& text);
  QLabel* headingLabel() const { return m_heading; }
  QVBoxLayout* content() const { return m_content; }
  // Adds a button to the row at the bottom right; the primary one is filled with the
  // accent colour and answers Enter.
  QPushButton* addButton(const QString& text, bool primary);
  // Labels made with this show plain text that the user can select and copy.
  QLabel* selectableLabel(const char* objectName) const;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab and Shift+Tab go round the dialog's own controls, never to the window behind.
  bool focusNextPrevChild(bool next) override;
  // Re-centres the panel after its content changed size.
  void relayout();
  // Redraws what the style sheet cannot colour (signs, painted colours) for the scheme.
  virtual void restyle() {}

 private:
  void dismiss();
  void colourLinks();

  QFrame* m_panel;
  QLabel* m_sign;
  QLabel* m_heading;
  QScrollArea* m_scroll;
  QVBoxLayout* m_content;
  QHBoxLayout* m_buttons;
  int m_maxWidth = 640;
  std::function<void()> m_onDismiss;
  std::function<bool()> m_dismissible;
  bool m_dark = false;
};

}  // namespace tavrin::window
