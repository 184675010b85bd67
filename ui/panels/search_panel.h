#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "ui/app/app_state.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The search panel: the query field with its counter and the previous, next and close
// buttons, the two option chips, and the results grouped by layout. The query and options
// live in the controller; the panel sends edits and choices as signals and shows the state
// it is given. User-interface thread only.
namespace tavrin::window {

class ChromeButton;
class HitList;

class SearchPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit SearchPanel(QWidget* parent = nullptr);

  void render(const app::AppState& state, bool darkChrome, bool coarsePointer);

  // For tests and the window.
  [[nodiscard]] QLineEdit& queryField() { return *m_query; }
  [[nodiscard]] QString counterText() const;
  [[nodiscard]] bool counterShown() const;
  [[nodiscard]] ChromeButton& previousButton() { return *m_previous; }
  [[nodiscard]] ChromeButton& nextButton() { return *m_next; }
  [[nodiscard]] QPushButton& exactChip() { return *m_exact; }
  [[nodiscard]] QPushButton& wholeWordChip() { return *m_wholeWord; }
  [[nodiscard]] QString foundText() const;
  // The body's message ("Nic nenalezeno." …), empty while the list shows.
  [[nodiscard]] QString messageText() const;
  [[nodiscard]] QString warningText() const;
  [[nodiscard]] HitList& hitList() { return *m_list; }

 signals:
  void queryEdited(const QString& query);
  void exactToggled(bool on);
  void wholeWordToggled(bool on);
  void stepRequested(int direction);
  void hitChosen(int index);
  void closeRequested();
  // Escape in the empty field: closes the search, unless a menu opened over it is to go
  // first (the window decides).
  void escapeInEmptyField();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* m_query;
  QLabel* m_counter;
  ChromeButton* m_previous;
  ChromeButton* m_next;
  ChromeButton* m_close;
  QPushButton* m_exact;
  QPushButton* m_wholeWord;
  QLabel* m_found;
  QLabel* m_message;
  QLabel* m_warning;
  HitList* m_list;
  std::uint64_t m_focusToken = 0;
  bool m_iconsDark = false;
  bool m_iconsStyled = false;
};

// The results, painted as one list: a header before each layout's group, then one row per
// hit with its snippet and detail line. Scrolls just enough to bring the active hit into
// view when it changes.
class HitList final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit HitList(QWidget* parent = nullptr);

  void render(const app::AppState& state, bool darkChrome, bool coarsePointer);
  // The list's lines as shown: a group header's text, or a hit's snippet (before, match,
  // after joined) for tests.
  [[nodiscard]] std::vector<QString> lines() const;
  // The rectangle of hit `index` (position in the result) in the viewport, if listed.
  [[nodiscard]] QRect hitRect(int index) const;
  // What a screen reader is told of hit `index`: its snippet and where it stands; empty
  // when the index is not listed.
  [[nodiscard]] int hitCount() const;
  [[nodiscard]] QString hitName(int index) const;
  [[nodiscard]] QString hitDescription(int index) const;
  [[nodiscard]] int activeHit() const { return m_active; }
  // Chooses hit `index` as a click on it would, for the keyboard-less paths (screen readers).
  void chooseHit(int index);

 signals:
  void hitChosen(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct Row {
    // -1 for a group header.
    int hit = -1;
    QString header;
    QString before;
    QString match;
    QString after;
    QString detail;
    bool onHiddenLayer = false;
    int top = 0;
    int height = 0;
  };
  [[nodiscard]] int rowAt(int y) const;
  [[nodiscard]] const Row* hitRow(int index) const;
  void layoutRows();
  void scrollToHit(int index);

  std::vector<Row> m_rows;
  std::uint64_t m_revision = ~std::uint64_t{0};
  app::LayerSet m_hidden;
  int m_active = -1;
  int m_hover = -1;
  int m_contentHeight = 0;
  bool m_dark = false;
  bool m_coarse = false;
};

}  // namespace tavrin::window
