#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The one place that holds the chrome's colours and sizes. Widgets ask here and never
// name a colour of their own. The chrome follows the system's light or dark preference;
// the drawing's background follows the setting instead (the viewer's theme).
namespace tavrin::window {

struct ChromeColors {
  QColor windowBackground;
  // Bars, panels, dialogs.
  QColor surface;
  // Hover, the tab bar.
  QColor surface2;
  QColor border;
  QColor text;
  QColor mutedText;
  QColor accent;
  QColor onAccent;
  // Active buttons: the accent, mostly transparent.
  QColor softAccent;
  // Error titles.
  QColor danger;
};

[[nodiscard]] const ChromeColors& chromeColors(bool dark);

// Sizes in logical pixels. A coarse pointer (a finger) gets larger targets.
struct ChromeSizes {
  int toolbarHeight = 48;
  int statusBarHeight = 26;
  int buttonSize = 38;
  int radius = 8;
  int toolbarIcon = 20;
  int fullscreenIcon = 22;
  int fontPx = 14;
  int smallFontPx = 12;
  int tabBarHeight = 32;
};

[[nodiscard]] ChromeSizes chromeSizes(bool coarsePointer);

// The touch tooltip's label, the same in both schemes.
inline constexpr QColor kTouchTipBackground{0x14, 0x16, 0x1a, 235};  // 92 % of 255
inline constexpr QColor kTouchTipText{0xff, 0xff, 0xff};
// Backdrops behind dialogs and drawers.
inline constexpr QColor kBackdrop{0, 0, 0, 115};  // 45 %
inline constexpr QColor kLoadingCover{0, 0, 0, 90};

// The system's interface font at `px` pixels.
[[nodiscard]] QFont chromeFont(int px, bool bold = false);

// Makes the application's font the system's family at the chrome's size in pixels. The
// window is laid out in pixels and its style sheet's sizes do not reach child widgets, so
// a widget left at a platform theme's own size (11 pt, scaled) outgrows its row. Call once
// after the application object exists.
void useChromeFont();

// The style sheet of the whole window for one scheme and pointer.
[[nodiscard]] QString windowStyleSheet(bool dark, bool coarsePointer);

}  // namespace tavrin::window
