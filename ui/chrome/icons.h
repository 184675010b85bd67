#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <cstdint>

// The window's icons by the role they play; drawn from the built-in outline icon set in
// any colour. User-interface thread only (the pixmaps are cached).
namespace tavrin::window {

enum class Icon : std::uint8_t {
  openFolder,
  clock,
  layers,
  magnifier,
  magnifierPlus,
  magnifierMinus,
  scanFrame,
  dashedSquare,
  ruler,
  fullscreenFrame,
  inwardArrows,
  downloadArrow,
  printer,
  penWithLine,
  sunAndMoon,
  info,
  document,
  documentCross,
  bin,
  threeDots,
  check,
  cross,
  eye,
  eyeOff,
  snowflake,
  padlock,
  focus,
  chevronUp,
  chevronDown,
  viewBack,
  viewForward,
};

// The icon at `px` logical pixels in `colour`, sharp at `devicePixelRatio`. An icon that
// cannot be drawn gives a transparent pixmap, never a failure.
[[nodiscard]] QPixmap iconPixmap(Icon icon, const QColor& colour, int px,
                                 qreal devicePixelRatio = 1.0);

// The icon for a button with a label: `iconPixmap` with `gap` transparent pixels on its
// right, because a style-sheet button draws its icon flush against its text. The button's
// icon size is then `labelIconSize(px, gap)`.
[[nodiscard]] QIcon labelIcon(Icon icon, const QColor& colour, int px, qreal devicePixelRatio,
                              int gap = 6);
[[nodiscard]] constexpr QSize labelIconSize(int px, int gap = 6) {
  return {px + gap, px};
}

// The program's own icon, for the window and the taskbar.
[[nodiscard]] QIcon appIcon();

}  // namespace tavrin::window
