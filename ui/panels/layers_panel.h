#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>
#include <memory>
#include <vector>

#include "scene/scene.h"
#include "ui/app/ports.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The layers panel: the drawing's layers in the Scene's order with their visibility,
// colour, name, frozen and locked marks and entity count; a filter field; buttons that
// show or hide every listed layer; an isolate button per layer. It edits nothing itself:
// each click is a signal, and the controller's hidden set comes back through render().
// The rows are items of a list view over a model, painted only while on screen, so a
// drawing of a hundred thousand layers lists as fast as one of ten.
// User-interface thread only.
namespace tavrin::window {

class ChromeButton;

// The listed layers (the filter applied) as items: the name (display and accessible text),
// the visibility (check state), the entity count, colour and marks for the painter.
class LayerListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role : int {
    ColourRole = Qt::UserRole + 1,
    FrozenRole,
    LockedRole,
    // The entity count as shown: Czech digit groups.
    CountRole,
  };

  explicit LayerListModel(QObject* parent = nullptr);

  // A new list: the scene's layers that the filter lets through (kept by pointer; the
  // scene must outlive the model's use of it).
  void setLayers(std::vector<const scene::LayerInfo*> listed);
  void setHidden(const app::LayerSet& hidden);
  [[nodiscard]] const scene::LayerInfo* layerAt(int row) const;
  [[nodiscard]] bool layerVisible(int row) const;
  [[nodiscard]] const std::vector<const scene::LayerInfo*>& listed() const { return m_listed; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<const scene::LayerInfo*> m_listed;
  app::LayerSet m_hidden;
};

// Paints one row as the panel's button look: eye, swatch, name, marks, count, and the
// isolate button at the right end (shown on hover, on keyboard focus, or always with a
// coarse pointer).
class LayerRowDelegate final : public QStyledItemDelegate {
 public:
  explicit LayerRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
  void setLook(bool darkBackground, bool darkChrome, bool coarse);
  [[nodiscard]] bool coarse() const { return m_coarse; }
  // Where the row's isolate button and marks lie within the row's rectangle.
  [[nodiscard]] QRect isolateRect(const QRect& row) const;
  [[nodiscard]] QRect toggleRect(const QRect& row) const;
  [[nodiscard]] int rowHeight(const QFontMetrics& metrics) const;
  // The row under the pointer and the row whose isolate button has the keyboard focus
  // (-1 for none), set by the view.
  void setHover(int row, bool onIsolate);
  void setIsolateFocus(int row) { m_isolateFocus = row; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                               const QModelIndex& index) const override;

 private:
  bool m_darkBackground = false;
  bool m_darkChrome = false;
  bool m_coarse = false;
  int m_hoverRow = -1;
  bool m_hoverIsolate = false;
  int m_isolateFocus = -1;
};

// The list: a click on a row toggles its layer, on its isolate button isolates it; the
// keyboard moves with the arrows, Space or Enter toggles the current row, Right moves to
// its isolate button (Enter or Space isolates), Left back; Tab moves from the current row to
// its isolate button before it leaves the list, Shift+Tab back.
class LayerListView final : public QListView {
  Q_OBJECT

 public:
  explicit LayerListView(QWidget* parent = nullptr);
  [[nodiscard]] LayerListModel& layers() { return *m_model; }
  [[nodiscard]] LayerRowDelegate& rowDelegate() { return *m_delegate; }
  // Re-reads the row height after a change of look.
  void relayout();
  // Whether the current row's isolate button holds the keyboard focus.
  [[nodiscard]] bool isolateFocused() const { return m_isolateFocus; }

 signals:
  void toggled(const QString& name);
  void isolated(const QString& name);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void setHover(const QPoint& at);
  void setIsolateFocus(bool on);
  [[nodiscard]] QString nameAt(const QModelIndex& index) const;

  LayerListModel* m_model;
  LayerRowDelegate* m_delegate;
  QPersistentModelIndex m_pressed;
  bool m_pressedIsolate = false;
  bool m_isolateFocus = false;
};

class LayersPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit LayersPanel(QWidget* parent = nullptr);

  // Refills the list only when the scene changes; otherwise updates the rows' states.
  void render(const std::shared_ptr<const scene::Scene>& scene, const app::LayerSet& hidden,
              bool darkBackground, bool darkChrome, bool coarsePointer);

  // For tests and the window.
  [[nodiscard]] QLineEdit& filterField() { return *m_filter; }
  [[nodiscard]] QPushButton& showButton() { return *m_show; }
  [[nodiscard]] QPushButton& hideButton() { return *m_hide; }
  [[nodiscard]] LayerListView& list() { return *m_view; }
  [[nodiscard]] QString countText() const;
  // The layers now listed (the filter applied), in order.
  [[nodiscard]] QStringList listedNames() const;
  // The listed row of a layer, -1 when it is not listed.
  [[nodiscard]] int listedRow(const QString& name) const;
  [[nodiscard]] bool showsNoLayers() const;
  [[nodiscard]] bool showsNoMatch() const;

 signals:
  void layerToggled(const QString& name);
  void layersShown(const QStringList& names, bool visible);
  void layerIsolated(const QString& name);
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void applyFilter();
  void updateTexts();

  QLabel* m_count;
  ChromeButton* m_close;
  QLineEdit* m_filter;
  QWidget* m_actions;
  QPushButton* m_show;
  QPushButton* m_hide;
  QWidget* m_listArea;
  LayerListView* m_view;
  QLabel* m_none;
  QLabel* m_noMatch;
  std::shared_ptr<const scene::Scene> m_scene;
  app::LayerSet m_hidden;
  std::int64_t m_visibleCount = 0;
  bool m_darkChrome = false;
  bool m_darkBackground = false;
  bool m_coarse = false;
};

}  // namespace tavrin::window
