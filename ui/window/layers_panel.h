#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "scene/scene.h"
#include "ui/app/ports.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The layers panel: the drawing's layers in the Scene's order with their visibility,
// colour, name, frozen and locked marks and entity count; a filter field; buttons that
// show or hide every listed layer; an isolate button per layer. It edits nothing itself:
// each click is a signal, and the controller's hidden set comes back through render().
// User-interface thread only.
namespace tavrin::window {

class ChromeButton;
class LayerRow;

class LayersPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit LayersPanel(QWidget* parent = nullptr);

  // Rebuilds the rows only when the scene changes; otherwise updates their states.
  void render(const std::shared_ptr<const scene::Scene>& scene, const app::LayerSet& hidden,
              bool darkBackground, bool darkChrome, bool coarsePointer);

  // For tests and the window.
  [[nodiscard]] QLineEdit& filterField() { return *m_filter; }
  [[nodiscard]] QPushButton& showButton() { return *m_show; }
  [[nodiscard]] QPushButton& hideButton() { return *m_hide; }
  [[nodiscard]] QString countText() const;
  // The rows now listed (the filter applied), in order.
  [[nodiscard]] std::vector<LayerRow*> listedRows() const;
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
  QScrollArea* m_scroll;
  QWidget* m_list;
  QVBoxLayout* m_rows;
  QLabel* m_none;
  QLabel* m_noMatch;
  std::vector<LayerRow*> m_rowWidgets;
  std::shared_ptr<const scene::Scene> m_scene;
  app::LayerSet m_hidden;
  bool m_darkChrome = false;
  bool m_darkBackground = false;
  bool m_coarse = false;
};

// One layer: a button that toggles its visibility, and beside it the isolate button,
// shown while the row is hovered or the button has the keyboard focus (always with a
// coarse pointer).
class LayerRow final : public QWidget {
  Q_OBJECT

 public:
  LayerRow(const scene::LayerInfo& layer, QWidget* parent);
  void setState(bool visible, bool darkBackground, bool darkChrome, bool coarsePointer);
  [[nodiscard]] const QString& name() const { return m_name; }
  [[nodiscard]] bool layerVisible() const { return m_visible; }
  [[nodiscard]] QAbstractButton& toggleButton();
  [[nodiscard]] ChromeButton& isolateButton() { return *m_isolate; }
  // The count as shown: Czech digit groups.
  [[nodiscard]] const QString& countText() const { return m_count; }

 signals:
  void toggled();
  void isolated();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Toggle;
  void updateIsolate();

  QString m_name;
  QString m_count;
  Toggle* m_toggle;
  ChromeButton* m_isolate;
  bool m_visible = true;
  bool m_hover = false;
  bool m_coarse = false;
};

}  // namespace tavrin::window
