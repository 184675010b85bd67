#pragma once

#include <cstdint>
#include <string_view>

#include "ui/app/app_state.h"
#include "ui/chrome/icons.h"

// The window's commands: what the toolbar, the more menu, the full-screen tools and the
// keyboard ask for. One table gives each command its icon, its tooltip and when it is
// enabled, so that every place offering it agrees.
namespace tavrin::window {

enum class Command : std::uint8_t {
  open,
  recent,
  layers,
  search,
  zoomIn,
  zoomOut,
  zoomExtents,
  zoomWindow,
  measure,
  viewBack,
  viewForward,
  fullscreen,
  exitFullscreen,
  exportDrawing,
  print,
  lineweights,
  background,
  about,
  more,
};

[[nodiscard]] Icon commandIcon(Command command);
// The catalogue key of the command's tooltip.
[[nodiscard]] std::string_view commandTooltipKey(Command command);
// Without a drawing only open, recent, full screen, lineweights, background, about and
// the menu and full-screen controls work.
[[nodiscard]] bool commandEnabled(Command command, const app::AppState& state);
// Whether the command's button has its active look in `state` (the more menu's look is
// the toolbar's own and not decided here).
[[nodiscard]] bool commandActive(Command command, const app::AppState& state);

// The more menu's entry text: the tooltip without a final group of blanks and a
// parenthesised part, so "Přiblížit (+)" becomes "Přiblížit".
[[nodiscard]] std::string menuEntryText(std::string_view tooltip);
// The touch tooltip's text: the tooltip without a trailing parenthesised shortcut, such
// as "(Ctrl+P)", "(F11)", "(+)", "(−)" or "(Esc)". Other parentheses stay.
[[nodiscard]] std::string touchTipText(std::string_view tooltip);

}  // namespace tavrin::window
