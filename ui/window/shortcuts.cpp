/*
 * Decides what a key press and an Escape mean, from the values passed in and without changing
 * anything. keyAction() goes from the most general keys to the narrowest: Ctrl combinations,
 * function keys and Escape, then the keys that need a drawing and no text field in use. For Escape
 * it returns only the request; escapeStep() then picks the one thing to close from the state. In
 * both, the first match wins, so the order of the tests is the rule.
 */
#include "ui/window/shortcuts.h"

namespace tavrin::window {

KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                    const KeyContext& context) {
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  const bool shift = modifiers.testFlag(Qt::ShiftModifier);
  const bool otherHeld =
      ctrl || modifiers.testFlag(Qt::MetaModifier) || modifiers.testFlag(Qt::AltModifier);
  // Keys not listed here go on to the next switch, so Ctrl+F11 acts like F11, while Ctrl with plus
  // ends at the otherHeld test.
  if (ctrl) {
    switch (key) {
      case Qt::Key_O: return KeyAction::open;
      case Qt::Key_F: return KeyAction::search;
      case Qt::Key_L: return context.hasDrawing ? KeyAction::layers : KeyAction::none;
      case Qt::Key_P: return context.hasDrawing ? KeyAction::print : KeyAction::none;
      case Qt::Key_C:
        return context.hasDrawing && !context.typing && !shift ? KeyAction::copyView
                                                               : KeyAction::none;
      default: break;
    }
  }
  switch (key) {
    case Qt::Key_F3:
      // Without an open search and a drawing there is no hit to step to, so F3 opens the search
      // instead.
      if (context.hasDrawing && context.searchOpen) {
        return shift ? KeyAction::searchPrevious : KeyAction::searchNext;
      }
      return KeyAction::search;
    case Qt::Key_F11: return KeyAction::toggleFullscreen;
    case Qt::Key_Escape: return KeyAction::escape;
    default: break;
  }
  if (!context.hasDrawing || context.typing) return KeyAction::none;
  // Has to come before the otherHeld test, which rejects Alt. Any further modifier rules these two
  // out.
  if (modifiers.testFlag(Qt::AltModifier) && !ctrl && !shift &&
      !modifiers.testFlag(Qt::MetaModifier)) {
    if (key == Qt::Key_Left) return KeyAction::viewBack;
    if (key == Qt::Key_Right) return KeyAction::viewForward;
  }
  if (otherHeld) return KeyAction::none;
  // Key code and typed text are both compared because layouts place these signs on different keys.
  // Shift is not part of otherHeld, as many layouts need it for "+".
  if (key == Qt::Key_Plus || key == Qt::Key_Equal || text == "+" || text == "=") {
    return KeyAction::zoomIn;
  }
  // The last text is the typographic minus sign, U+2212, which differs from the hyphen.
  if (key == Qt::Key_Minus || text == "-" || text == QString::fromUtf8("\u2212")) {
    return KeyAction::zoomOut;
  }
  if (key == Qt::Key_F || text == "f" || text == "F") return KeyAction::zoomExtents;
  if (key == Qt::Key_M || text == "m" || text == "M") return KeyAction::measure;
  if (context.measuring) {
    switch (key) {
      case Qt::Key_1: return KeyAction::measureDistance;
      case Qt::Key_2: return KeyAction::measureLength;
      case Qt::Key_3: return KeyAction::measureArea;
      case Qt::Key_4: return KeyAction::measureAngle;
      default: break;
    }
  }
  if (context.measuring && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    return KeyAction::measureFinish;
  }
  return KeyAction::none;
}

// Each press undoes one layer: with the search open in full screen, the first Escape closes the
// search and the second leaves full screen.
EscapeStep escapeStep(const app::AppState& state) {
  if (state.recentMenuLeft) return EscapeStep::closeRecentMenu;
  if (state.zoomWindowActive) return EscapeStep::zoomWindowOff;
  if (state.dialogMode && state.scene) {
    // Returning while busy also keeps the press from closing something further down the list.
    return state.busy ? EscapeStep::ignoreWhileBusy : EscapeStep::closeExportDialog;
  }
  if (state.aboutOpen) return EscapeStep::closeAbout;
  if (state.error) return EscapeStep::closeError;
  if (state.compact && state.layersDrawerOpen) return EscapeStep::closeLayersDrawer;
  if (state.searchOpen && state.scene) return EscapeStep::closeSearch;
  if (state.measure && state.scene) return EscapeStep::leaveMeasure;
  if (state.fullscreen) return EscapeStep::leaveFullscreen;
  // Last: the picked entity's panel is what the other steps leave.
  if (state.inspected && state.scene) return EscapeStep::clearInspection;
  return EscapeStep::none;
}

}  // namespace tavrin::window
