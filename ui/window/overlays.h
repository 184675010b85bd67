#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "ui/app/app_state.h"

class QLabel;
class QPushButton;
class QTimer;

// The overlays over the drawing area: the progress card and the message strip. Each is a
// plain view of the controller's state; user-interface thread only. Texts are shown as
// plain text, never as markup.
namespace tavrin::window {

// A turning ring, the card's sign of life.
class Spinner final : public QWidget {
 public:
  explicit Spinner(QWidget* parent);
  void setSpinning(bool on);
  void setColour(const QColor& colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* m_timer;
  QColor m_colour;
  int m_angle = 0;
};

// A 6-pixel bar: filled to a percentage, or without a known end a 35 % segment sliding
// across in 1.1 s, repeating.
class ProgressLine final : public QWidget {
 public:
  explicit ProgressLine(QWidget* parent);
  // A percentage 0..100, or none for the sliding segment.
  void setPercent(std::optional<double> percent);
  [[nodiscard]] std::optional<double> percent() const { return m_percent; }
  void setColours(const QColor& track, const QColor& fill);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* m_timer;
  std::optional<double> m_percent;
  qint64 m_startMs = 0;
  QColor m_track;
  QColor m_fill;
};

class ProgressCard final : public QWidget {
 public:
  explicit ProgressCard(QWidget* parent);
  void show(const app::LoadingState& loading, bool dark);
  // The percentage as shown, empty for the stage without a known end.
  [[nodiscard]] QString percentText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QFrame* m_card;
  Spinner* m_spinner;
  QLabel* m_name;
  QLabel* m_stage;
  ProgressLine* m_bar;
  QLabel* m_percent;
  std::string m_fullName;
};

class MessageStrip final : public QFrame {
 public:
  explicit MessageStrip(QWidget* parent);
  void show(const std::string& text, const std::optional<app::ToastAction>& action);
  // Keeps the strip centred 56 pixels above the lower edge of `area`.
  void place(const QRect& area);
  [[nodiscard]] QString text() const;

 private:
  QLabel* m_text;
  QPushButton* m_action;
  std::function<void()> m_run;
};

}  // namespace tavrin::window
