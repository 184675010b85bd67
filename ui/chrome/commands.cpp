/*
 * Maps each command to an icon and a tooltip key, and reads from the application state whether its
 * button is enabled or looks active. Nothing is stored here: the answers depend on the arguments
 * alone, so callers ask again after the state changes. Two text helpers shorten a tooltip that has
 * already been looked up, one for menu entries and one for touch, and they differ in which final
 * parentheses they remove.
 */
#include "ui/chrome/commands.h"

#include <cctype>
#include <string>

namespace tavrin::window {

// The switch has no default, so a compiler that checks enum switches can point out a command added
// without an icon. The return after it serves values outside the enum.
Icon commandIcon(Command command) {
  switch (command) {
    case Command::open: return Icon::openFolder;
    case Command::recent: return Icon::clock;
    case Command::layers: return Icon::layers;
    case Command::search: return Icon::magnifier;
    case Command::zoomIn: return Icon::magnifierPlus;
    case Command::zoomOut: return Icon::magnifierMinus;
    case Command::zoomExtents: return Icon::scanFrame;
    case Command::zoomWindow: return Icon::dashedSquare;
    case Command::measure: return Icon::ruler;
    case Command::viewBack: return Icon::viewBack;
    case Command::viewForward: return Icon::viewForward;
    case Command::fullscreen: return Icon::fullscreenFrame;
    case Command::exitFullscreen: return Icon::inwardArrows;
    case Command::exportDrawing: return Icon::downloadArrow;
    case Command::print: return Icon::printer;
    case Command::lineweights: return Icon::penWithLine;
    case Command::background: return Icon::sunAndMoon;
    case Command::about: return Icon::info;
    case Command::more: return Icon::threeDots;
  }
  return Icon::info;
}

// The keys are string literals, so the returned view stays valid for the whole run.
std::string_view commandTooltipKey(Command command) {
  switch (command) {
    case Command::open: return "toolbar.openHint";
    case Command::recent: return "toolbar.recent";
    case Command::layers: return "toolbar.layersHint";
    case Command::search: return "toolbar.searchHint";
    case Command::zoomIn: return "toolbar.zoomIn";
    case Command::zoomOut: return "toolbar.zoomOut";
    case Command::zoomExtents: return "toolbar.zoomExtents";
    case Command::zoomWindow: return "toolbar.zoomWindow";
    case Command::measure: return "toolbar.measure";
    case Command::viewBack: return "toolbar.viewBack";
    case Command::viewForward: return "toolbar.viewForward";
    case Command::fullscreen: return "toolbar.fullscreen";
    case Command::exitFullscreen: return "toolbar.exitFullscreen";
    case Command::exportDrawing: return "toolbar.export";
    case Command::print: return "toolbar.print";
    case Command::lineweights: return "toolbar.lineweights";
    case Command::background: return "toolbar.background";
    case Command::about: return "toolbar.about";
    case Command::more: return "toolbar.more";
  }
  return "toolbar.more";
}

bool commandEnabled(Command command, const app::AppState& state) {
  switch (command) {
    case Command::layers:
    case Command::search:
    case Command::zoomIn:
    case Command::zoomOut:
    case Command::zoomExtents:
    case Command::zoomWindow:
    case Command::measure:
    case Command::viewBack:
    case Command::viewForward:
    case Command::exportDrawing:
    // These commands need a drawing. A new command falls into the default and is enabled without
    // one until it is listed here.
    case Command::print: return state.scene != nullptr;
    default: return true;
  }
}

bool commandActive(Command command, const app::AppState& state) {
  switch (command) {
    // The test is whether a position is present, not its value, so a menu at position 0 still
    // counts as open.
    case Command::recent: return state.recentMenuLeft.has_value();
    // The layers setting alone is not enough: without a drawing the button stays plain.
    case Command::layers: return state.scene != nullptr && state.layersVisible();
    case Command::search: return state.searchOpen;
    case Command::zoomWindow: return state.zoomWindowActive;
    case Command::measure: return state.measure.has_value();
    case Command::lineweights: return state.settings.showLineweights;
    default: return false;
  }
}

// Removes whatever the last parentheses hold, shortcut or not. In "Print (Ctrl+P)" the parenthesis
// opens at 6, the blank before it moves the end to 5, and "Print" is left.
std::string menuEntryText(std::string_view tooltip) {
  // A final "(…)" without ")" inside, after at least one blank.
  if (tooltip.empty() || tooltip.back() != ')') return std::string(tooltip);
  const std::size_t open = tooltip.rfind('(');
  // Text that starts with its only parenthesis is kept whole, and so is a nested ending such as "a
  // (b (c))", where the last "(" does not belong to the last ")".
  if (open == std::string_view::npos || open == 0 ||
      tooltip.substr(open, tooltip.size() - open - 1).find(')') != std::string_view::npos) {
    return std::string(tooltip);
  }
  std::size_t end = open;
  while (end > 0 && (tooltip[end - 1] == ' ' || tooltip[end - 1] == '\t')) --end;
  // No blank was skipped, so the parentheses are part of the word, as in "layer(s)", and stay.
  if (end == open) return std::string(tooltip);
  return std::string(tooltip.substr(0, end));
}

// Stricter than menuEntryText about the content, which has to look like a shortcut, but looser
// about the place: no blank is needed before it, and a tooltip that is nothing but "(Esc)" becomes
// empty.
std::string touchTipText(std::string_view tooltip) {
  if (tooltip.empty() || tooltip.back() != ')') return std::string(tooltip);
  const std::size_t open = tooltip.rfind('(');
  if (open == std::string_view::npos) return std::string(tooltip);
  const std::string_view group = tooltip.substr(open);
  // The view ends in ")" and starts at "(", so it holds at least two characters and the
  // subtraction cannot wrap below zero.
  const std::string_view inner = group.substr(1, group.size() - 2);
  bool shortcut =
      inner == "+" || inner == "−" || inner == "-" || inner == "Esc" || inner.starts_with("Ctrl+");
  // Function keys: "F11" passes, while "File" fails at its first letter after the F and keeps its
  // parentheses.
  if (!shortcut && !inner.empty() && inner.front() == 'F') {
    shortcut = true;
    for (const char c : inner.substr(1)) {
      // The cast matters for accented text: its UTF-8 bytes can be negative as char, and
      // std::isdigit is undefined for such values.
      if (!std::isdigit(static_cast<unsigned char>(c))) shortcut = false;
    }
  }
  if (!shortcut) return std::string(tooltip);
  std::size_t end = open;
  while (end > 0 && (tooltip[end - 1] == ' ' || tooltip[end - 1] == '\t')) --end;
  return std::string(tooltip.substr(0, end));
}

}  // namespace tavrin::window
