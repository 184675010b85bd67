/*
 * Two flags, dark scheme and coarse pointer, are turned here into the colours, sizes, fonts and
 * style sheet of the window. The two palettes are built once and shared by reference, while sizes
 * and fonts are worked out afresh on each call. windowStyleSheet joins the parts: it takes a
 * palette and a set of sizes and writes them into a template whose placeholders start with "@".
 * The font functions start from the application's font, so they need the application object to
 * exist.
 */
#include "ui/chrome/chrome.h"

#include <QApplication>

namespace tavrin::window {

namespace {

QColor withAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

// The values are matched to the fields of ChromeColors by position alone. As nearly all of them
// are plain colours, two swapped entries would still compile and only show on screen, so a new
// field needs its value at the same place in both lists.
ChromeColors makeColors(bool dark) {
  if (dark) {
    return {QColor("#15171b"), QColor("#1e2126"), QColor("#272b31"),
            QColor("#33383f"), QColor("#e7e9ec"), QColor("#9aa2ad"),
            QColor("#4c8dff"), QColor("#0c1220"), withAlpha(QColor("#4c8dff"), 0.16),
            QColor("#ff6b6b")};
  }
  return {QColor("#f4f5f7"), QColor("#ffffff"), QColor("#eef0f3"),
          QColor("#d9dde3"), QColor("#1d2026"), QColor("#5d6573"),
          QColor("#1f6feb"), QColor("#ffffff"), withAlpha(QColor("#1f6feb"), 0.12),
          QColor("#c62828")};
}

// Writes a colour in style-sheet syntax. An opaque one takes the short form, such as "#1e2126";
// any other needs rgba(), because the short form would drop its transparency. Alpha is written on
// the 0 to 255 scale, so #4c8dff at 0.16 becomes rgba(76, 141, 255, a) with a near 41.
QString css(const QColor& c) {
  if (c.alpha() == 255) return c.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

}  // namespace

// Both palettes are built on the first call, whichever is asked for, and live until the program
// ends, so callers may keep the reference. A change of scheme does not alter a palette already
// held: ask again with the new flag.
const ChromeColors& chromeColors(bool dark) {
  static const ChromeColors light = makeColors(false);
  static const ChromeColors darkColors = makeColors(true);
  return dark ? darkColors : light;
}

// Starts from the defaults in ChromeSizes and raises just the three sizes that decide how large a
// touch target is. Font sizes are the same for both pointers, which is why code that needs only a
// font size can pass false.
ChromeSizes chromeSizes(bool coarsePointer) {
  ChromeSizes s;
  if (coarsePointer) {
    s.toolbarHeight = 56;
    s.buttonSize = 46;
    s.tabBarHeight = 40;
  }
  return s;
}

QFont chromeFont(int px, bool bold) {
  // Copying the application's font keeps its family; only size and weight are replaced. A pixel
  // size also overrides any point size the font came with.
  QFont font = QApplication::font();
  font.setPixelSize(px);
  font.setBold(bold);
  return font;
}

void useChromeFont() {
  // Repeating the call gives the same font, since the size is set outright and not scaled from the
  // current one.
  QApplication::setFont(chromeFont(chromeSizes(false).fontPx));
}

QString windowStyleSheet(bool dark, bool coarsePointer) {
  const ChromeColors& c = chromeColors(dark);
  const ChromeSizes s = chromeSizes(coarsePointer);
  // The selectors match object names, and for the panels the "side" property too, so renaming a
  // widget silently loses its style. Qt does not reapply such a rule by itself when the property
  // changes after the widget has been styled.
  QString sheet = QStringLiteral(R"(
#main { background: @window; color: @text; font-size: @fontpx; }
#toolbar, #toolbarContent { background: @surface; }
#toolbar { border-bottom: 1px solid @border; }
#statusBar { background: @surface; border-top: 1px solid @border; }
#statusBar QLabel { color: @muted; font-size: @smallpx; }
#statusBar QLabel#statusLayout { color: @text; }
#layoutTabs, #layoutTabsContent { background: @surface2; }
#layoutTabs { border-top: 1px solid @border; }
#toolbarSeparator { background: @border; }
#menuPanel {
  background: @surface;
  border: 1px solid @border;
  border-radius: 8px;
}
#menuPanel QLabel#menuHeading { color: @muted; font-size: 11px; font-weight: 600; }
#menuPanel QLabel#menuEmpty { color: @muted; }
#menuPanel QFrame#menuSeparator { background: @border; }
#menuPanel QScrollArea, #menuPanel #menuContent { background: transparent; border: none; }
#panelSlot { background: @surface; }
#panelSlot[side="left"] { border-right: 1px solid @border; }
#panelSlot[side="right"] { border-left: 1px solid @border; }
#panelSlot QLabel#panelHeading { color: @text; font-weight: 600; }
#panelSlot QLabel#panelNote { color: @muted; font-size: @smallpx; }
#panelSlot QLabel#panelCount { color: @muted; font-size: @smallpx; }
#panelSlot QLabel#panelMessage { color: @muted; }
#panelSlot QLabel#groupHeader { color: @muted; font-size: 11px; font-weight: 600; }
#panelSlot QLabel#searchWarning { color: @danger; font-size: @smallpx; }
#panelSlot QLineEdit {
  background: @surface2;
  color: @text;
  border: 1px solid @border;
  border-radius: 6px;
  padding: 4px 6px;
  min-height: 24px;
}
#panelSlot QLineEdit:focus { border-color: @accent; }
#panelSlot QPushButton#panelAction {
  background: @surface2;
  color: @text;
  border: 1px solid @border;
  border-radius: 6px;
  padding: 4px 8px;
  min-height: 24px;
}
#panelSlot QPushButton#panelAction:hover { border-color: @accent; }
#panelSlot QPushButton#chip {
  background: transparent;
  color: @text;
  border: 1px solid @border;
  border-radius: 11px;
  padding: 2px 10px;
  min-height: 18px;
}
#panelSlot QPushButton#chip:checked { background: @accent; border-color: @accent; color: #ffffff; }
#panelSlot QScrollArea, #panelSlot #panelList { background: transparent; border: none; }
#progressCard { background: @surface; border-radius: 12px; }
#progressCard QLabel { color: @text; }
#progressCard QLabel#progressStage, #progressCard QLabel#progressPercent { color: @muted; }
/* Ringed in the line colour: the strip has the text's colour, which a canvas of the same
   darkness would otherwise swallow. */
#messageStrip { background: @text; border: 1px solid @border; border-radius: 8px; }
#messageText { color: @surface; }
#messageAction { color: @surface; border: none; padding: 4px 8px; background: transparent; }
#dialog { background: @surface; border-radius: 12px; }
#dialog QLabel { color: @text; }
#dialog QLabel#errorHeading { color: @danger; font-size: 18px; }
#errorDetailsToggle { color: @muted; border: none; }
#dialog QLabel#errorDetail {
  font-family: monospace;
  font-size: 12px;
  background: @surface2;
  border-radius: 6px;
  padding: 8px;
}
#dialog QPushButton {
  min-height: 32px;
  padding: 0 14px;
  border-radius: 6px;
  border: 1px solid @border;
  background: @surface2;
  color: @text;
}
#dialog QPushButton#primaryButton { background: @accent; border-color: @accent; color: @onaccent; }
QToolTip { background: @surface; color: @text; border: 1px solid @border; }
)");
  // Plain text replacement, so order matters where one placeholder begins with another:
  // "@surface2" has to go before "@surface". The other way round, the dark sheet would get
  // "#1e2126" followed by the leftover 2, which is no colour of the palette. The inserted values
  // contain no "@", so a later step cannot change them again.
  sheet.replace("@window", css(c.windowBackground))
      .replace("@surface2", css(c.surface2))
      .replace("@surface", css(c.surface))
      .replace("@border", css(c.border))
      .replace("@text", css(c.text))
      .replace("@muted", css(c.mutedText))
      .replace("@onaccent", css(c.onAccent))
      .replace("@accent", css(c.accent))
      .replace("@danger", css(c.danger))
      .replace("@fontpx", QString::number(s.fontPx) + "px")
      .replace("@smallpx", QString::number(s.smallFontPx) + "px");
  return sheet;
}

}  // namespace tavrin::window
