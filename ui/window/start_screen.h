#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QScrollArea>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/app/recent.h"
#include "ui/app/samples.h"

class QGraphicsOpacityEffect;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// What the drawing area shows before any drawing is open: the program's name, a large
// open button, the drop hint, the recent drawings as cards with thumbnails, and the
// sample drawings that ship inside the program. It only shows the controller's recent
// list and calls the controller's operations. User-interface thread only.
namespace tavrin::window {

struct StartScreenActions {
  std::function<void()> openFromDialog;
  std::function<void(const app::RecentEntry&)> openRecent;
  // The address ("qrc:/samples/…") and the file name.
  std::function<void(const std::string&, const std::string&)> openSample;
  std::function<void(const app::RecentEntry&)> removeRecent;
  std::function<void()> clearRecent;
};

// One recent drawing: its picture (thumbnail, or a document sign), the format badge, the
// name, the location and when it was opened; a remove button in the corner.
class RecentCard final : public QAbstractButton {
 public:
  RecentCard(QWidget* parent, app::RecentEntry entry, std::int64_t now,
             std::function<void(const app::RecentEntry&)> onRemove);

  [[nodiscard]] const app::RecentEntry& entry() const { return m_entry; }
  // The three lines of text, as drawn.
  [[nodiscard]] QString locationLine() const { return m_location; }
  [[nodiscard]] QString timeLine() const { return m_time; }
  [[nodiscard]] bool hasThumbnail() const { return !m_thumb.isNull(); }
  [[nodiscard]] QString badge() const;
  [[nodiscard]] QToolButton* removeButton() const { return m_remove; }
  // Picture beside the texts instead of above them, for narrow windows.
  void setSideways(bool sideways);
  void setDark(bool dark);
  // A finger needs the remove button always there and larger.
  void setCoarsePointer(bool coarse);

  [[nodiscard]] QSize sizeHint() const override;

  // The remove button's opacity while neither it nor its card is hovered or focused: faint,
  // so that a mouse user still sees there is one.
  static constexpr double kRemoveRestingOpacity = 0.4;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateRemoveVisibility();

  app::RecentEntry m_entry;
  QString m_location;
  QString m_time;
  QImage m_thumb;
  QToolButton* m_remove;
  QGraphicsOpacityEffect* m_fade;
  bool m_sideways = false;
  bool m_hovered = false;
  bool m_dark = false;
  bool m_coarse = false;
};

// One row of the samples list: a document sign, the file name and its size.
class SampleRow final : public QAbstractButton {
 public:
  SampleRow(QWidget* parent, const app::SampleEntry& sample);
  [[nodiscard]] const app::SampleEntry& sample() const { return m_sample; }
  [[nodiscard]] QString sizeLabel() const { return m_size; }
  [[nodiscard]] QSize sizeHint() const override;
  void setDark(bool dark);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  app::SampleEntry m_sample;
  QString m_size;
  bool m_dark = false;
};

class StartScreen final : public QScrollArea {
 public:
  // At most this wide, the recent grid has one column of sideways cards.
  static constexpr int kNarrowWindow = 480;

  StartScreen(QWidget* parent, StartScreenActions actions);

  // Sets the clock the relative times are measured against; the system clock by default.
  void setClock(std::function<std::int64_t()> now) { m_now = std::move(now); }
  // Shows the recent list; cards are rebuilt only when the list changed.
  void setRecent(const app::RecentList& recent);
  // Reads the sample manifest again, as every showing of the screen does. A missing or
  // damaged manifest leaves the samples section out.
  void loadManifest();
  // Width of the window the screen sits in, which decides the narrow layout.
  void setWindowWidth(int width);
  // Colours the screen for the light or dark chrome.
  void setDark(bool dark);
  // Whether the main pointer is a finger, which gets larger remove buttons on the cards.
  void setCoarsePointer(bool coarse);

  // What is shown, for tests and assistive checks.
  [[nodiscard]] int contentWidth() const;
  [[nodiscard]] std::vector<RecentCard*> cards() const;
  [[nodiscard]] std::vector<SampleRow*> sampleRows() const;
  [[nodiscard]] bool showsRecent() const;
  [[nodiscard]] bool showsSamples() const;
  [[nodiscard]] int recentColumns() const { return m_columns; }
  [[nodiscard]] QPushButton* openButton() const { return m_open; }
  [[nodiscard]] QPushButton* clearButton() const { return m_clear; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildCards();
  void fitColumn();
  void rebuildSamples();
  void arrangeCards();
  void restyle();

  StartScreenActions m_actions;
  std::function<std::int64_t()> m_now;
  app::RecentList m_recent;
  std::vector<app::SampleEntry> m_samples;
  int m_windowWidth = 1280;
  int m_columns = 1;
  bool m_dark = false;
  bool m_coarse = false;

  QWidget* m_column;
  QLabel* m_icon;
  QPushButton* m_open;
  QWidget* m_recentSection;
  QPushButton* m_clear;
  QWidget* m_grid;
  QGridLayout* m_gridLayout;
  std::vector<RecentCard*> m_cards;
  QWidget* m_samplesSection;
  QVBoxLayout* m_sampleList;
  std::vector<SampleRow*> m_sampleRows;
};

}  // namespace tavrin::window
