#pragma once

#include <memory>

#include <QColor>
#include <QObject>
#include <QPointer>

#include "viewer/pointer_controller.h"

class QEvent;

namespace tavrin::viewer {

class Viewer;
class ZoomWindowBand;

// Feeds the Viewer's mouse, wheel, touch, tablet and trackpad-gesture events to a
// PointerController that navigates it, draws the zoom-window rubber band over it and keeps
// the context menu away from the drawing. Attach one right after creating the Viewer; it is
// a child of the Viewer and goes with it. User-interface thread only.
class PointerInput : public QObject {
  Q_OBJECT

 public:
  PointerInput(Viewer* viewer, PointerCallbacks callbacks);
  ~PointerInput() override;

  // The zoom-window tool; a crosshair cursor shows while it is on.
  void setZoomWindowMode(bool on);
  [[nodiscard]] bool zoomWindowMode() const;
  // The same drag choosing a rectangle for an export (PointerController::setPickWindowMode).
  void setPickWindowMode(bool on);
  // The rubber band's colour.
  void setAccent(const QColor& accent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Target;

  void syncCursor();

  Viewer* m_viewer;
  std::unique_ptr<Target> m_target;
  std::unique_ptr<PointerController> m_controller;
  QPointer<ZoomWindowBand> m_band;
  // Mouse buttons held before the current event; a press of a further button is a move.
  Qt::MouseButtons m_heldButtons;
};

}  // namespace tavrin::viewer
