#pragma once

#include <QWidget>

#include "ui/app/app_state.h"
#include "viewer/pointer_controller.h"

namespace tavrin::viewer {
class PointerInput;
class Viewer;
}  // namespace tavrin::viewer

// The middle of the window: the drawing area with the layers panel left of it and the
// search panel right of it (in the compact layout a drawer and a panel over the top of
// the drawing instead), and what floats over the drawing: the start screen, the
// full-screen tools, the progress card and the message strip. User-interface thread only.
namespace tavrin::window {

class Drawer;
class FullscreenTools;
class MessageStrip;
class PanelSlot;
class PickHighlight;
class MeasureOverlay;
class ProgressCard;
class SearchHighlight;

class WindowBody final : public QWidget {
 public:
  static constexpr int kLayersWidth = 290;
  static constexpr int kSearchWidth = 320;

  WindowBody(QWidget* parent, viewer::PointerCallbacks pointer);

  void render(const app::AppState& state, bool dark, bool coarsePointer);
  // A child that covers the drawing area under the tools, the progress card and the
  // message strip; the start screen.
  void setStartScreen(QWidget* screen);
  // The drawing area in the body's coordinates.
  [[nodiscard]] QRect drawingArea() const { return m_area; }

  [[nodiscard]] viewer::Viewer& viewer() { return *m_viewer; }
  [[nodiscard]] viewer::PointerInput& pointerInput() { return *m_pointer; }
  [[nodiscard]] PanelSlot& layersSlot() { return *m_layers; }
  [[nodiscard]] PanelSlot& searchSlot() { return *m_search; }
  // The picked entity's properties: the right column (below the search when both are
  // open), in the compact layout a sheet over the bottom of the drawing.
  [[nodiscard]] PanelSlot& propertiesSlot() { return *m_properties; }
  [[nodiscard]] Drawer& drawer() { return *m_drawer; }
  [[nodiscard]] FullscreenTools& fullscreenTools() { return *m_tools; }
  [[nodiscard]] ProgressCard& progressCard() { return *m_progress; }
  [[nodiscard]] MessageStrip& messageStrip() { return *m_strip; }
  [[nodiscard]] SearchHighlight& searchHighlight() { return *m_highlight; }
  [[nodiscard]] PickHighlight& pickHighlight() { return *m_pick; }
  [[nodiscard]] MeasureOverlay& measureOverlay() { return *m_measure; }
  // How many pixels of the drawing's top the compact search panel covers; 0 when none.
  [[nodiscard]] int searchCover() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  viewer::Viewer* m_viewer;
  viewer::PointerInput* m_pointer;
  PanelSlot* m_layers;
  PanelSlot* m_search;
  PanelSlot* m_properties;
  Drawer* m_drawer;
  FullscreenTools* m_tools;
  ProgressCard* m_progress;
  MessageStrip* m_strip;
  QWidget* m_start = nullptr;
  SearchHighlight* m_highlight;
  PickHighlight* m_pick;
  MeasureOverlay* m_measure;
  QRect m_area;
  bool m_layersBeside = false;
  bool m_searchBeside = false;
  bool m_searchOnTop = false;
  bool m_propertiesBeside = false;
  bool m_propertiesSheet = false;
};

}  // namespace tavrin::window
