#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

#include "ui/app/app_state.h"

class QHBoxLayout;

// The bar of layout tabs between the drawing and the status bar; shown only for drawings
// with more than one layout. A click asks for the layout; the active tab is the state's.
// User-interface thread only.
namespace tavrin::window {

class SideScroller;

class LayoutTab final : public QAbstractButton {
 public:
  LayoutTab(const QString& title, QWidget* parent);
  void setLook(bool active, bool dark);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_active = false;
  bool m_dark = false;
};

class LayoutTabs final : public QWidget {
  Q_OBJECT

 public:
  explicit LayoutTabs(QWidget* parent);
  // Whether the bar belongs on screen for `state` (it does not decide full screen).
  [[nodiscard]] static bool wanted(const app::AppState& state);
  void render(const app::AppState& state, bool dark, bool coarsePointer);
  [[nodiscard]] const std::vector<LayoutTab*>& tabs() const { return m_tabs; }

 signals:
  void layoutChosen(int index);

 private:
  QWidget* m_content;
  QHBoxLayout* m_row;
  SideScroller* m_scroller;
  std::vector<LayoutTab*> m_tabs;
  // The scene whose layouts the tabs show; held so that a new scene at the same address
  // is still told apart.
  std::shared_ptr<const scene::Scene> m_shown;
};

}  // namespace tavrin::window
