#pragma once

#include <QString>
#include <Qt>
#include <cstdint>

#include "ui/app/app_state.h"

// The window's keyboard shortcuts as rules on plain values, so that the window only
// carries them out. User-interface thread only.
namespace tavrin::window {

enum class KeyAction : std::uint8_t {
  none,
  open,
  search,
  searchNext,
  searchPrevious,
  layers,
  print,
  toggleFullscreen,
  escape,
  zoomIn,
  zoomOut,
  zoomExtents,
  viewBack,
  viewForward,
  copyView,
  measure,
  measureDistance,
  measureLength,
  measureArea,
  measureAngle,
  measureFinish,
};

struct KeyContext {
  bool hasDrawing = false;
  bool searchOpen = false;
  // A text field has the keyboard focus: typed characters belong to it.
  bool typing = false;
  // The measure tool is on: 1 to 4 choose its mode and Enter ends a length or an area.
  bool measuring = false;
};

// What the key does. Ctrl+O works also while typing; "+", "-" and "f" never do, nor with
// Ctrl, Meta or Alt held; Alt+Left and Alt+Right (the previous and next view) work with a
// drawing when not typing, where they belong to the text field; so does Ctrl+C (the view
// as a picture). Letters are compared without regard
// to case.
[[nodiscard]] KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                                  const KeyContext& context);

// What Escape does, the first that applies. Menus and fields that handle Escape
// themselves have had it before.
enum class EscapeStep : std::uint8_t {
  none,
  closeRecentMenu,
  zoomWindowOff,
  closeExportDialog,
  // An export or print runs: its dialog stays and nothing else happens.
  ignoreWhileBusy,
  closeAbout,
  closeError,
  closeLayersDrawer,
  closeSearch,
  leaveFullscreen,
  leaveMeasure,
  clearInspection,
};

[[nodiscard]] EscapeStep escapeStep(const app::AppState& state);

}  // namespace tavrin::window
