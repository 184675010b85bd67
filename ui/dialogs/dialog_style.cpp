/*
 * Turns the chrome colours of one scheme into the style sheet that DialogFrame sets on itself. The
 * rules are one template with @ tokens, which dialogStyleSheet() replaces with colour texts made
 * by css(). Widgets are matched by type, by object name such as dialogHeading, or by dynamic
 * properties such as muted and segment; a property changed after the widget has been styled takes
 * effect only once it is styled again.
 */
#include "ui/dialogs/dialog_style.h"

#include "ui/chrome/chrome.h"

namespace tavrin::window {

namespace {

// The hex form has no place for alpha, so only an opaque colour uses it. Black at alpha 90 becomes
// rgba(0, 0, 0, 90), with alpha counted from 0 to 255.
QString css(const QColor& c) {
  if (c.alpha() == 255) return c.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

}  // namespace

QString dialogStyleSheet(bool dark) {
  const ChromeColors& c = chromeColors(dark);
  QString sheet = QStringLiteral(R"(
#dialogPanel {
  background: @surface;
  border-radius: 12px;
}
#dialogPanel QLabel { color: @text; background: transparent; }
#dialogBody, #dialogScroll, #dialogScroll > QWidget > QWidget { background: transparent; }
#dialogPanel QLabel#dialogHeading { font-size: 18px; }
#dialogPanel QLabel[muted="true"] { color: @muted; }
#dialogPanel QLabel[rowLabel="true"] {
  color: @muted;
  font-size: 12px;
  font-weight: 600;
}
#dialogPanel QLabel[small="true"] { font-size: 12px; }
#dialogPanel QPushButton {
  min-height: 34px;
  padding: 0 16px;
  border-radius: 8px;
  border: 1px solid @border;
  background: @surface;
  color: @text;
}
#dialogPanel QPushButton:disabled { color: @muted; background: @surface2; }
#dialogPanel QPushButton#primaryButton {
  background: @accent;
  border-color: @accent;
  color: @onaccent;
  font-weight: 600;
}
#dialogPanel QPushButton#primaryButton:disabled { background: @border; border-color: @border; }
#dialogPanel QPushButton[segment="true"] {
  border-radius: 0;
  min-width: 56px;
}
#dialogPanel QPushButton[segment="true"]:checked {
  background: @accent;
  border-color: @accent;
  color: @onaccent;
  font-weight: 600;
}
/* A chosen segment of a dialog that is busy must not look like one that can be changed. */
#dialogPanel QPushButton[segment="true"]:checked:disabled {
  background: @border;
  border-color: @border;
  color: @muted;
}
#dialogPanel QComboBox { min-height: 34px; }
#dialogPanel QToolButton#errorDetailsToggle {
  color: @muted;
  border: none;
  background: transparent;
}
#dialogPanel QTextEdit#errorDetail {
  font-family: monospace;
  font-size: 12px;
  background: @surface2;
  border-radius: 6px;
  padding: 8px;
}
#dialogPanel QProgressBar {
  background: @surface2;
  border: none;
  border-radius: 3px;
  max-height: 6px;
  min-height: 6px;
}
#dialogPanel QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
#dialogPanel QScrollBar::handle:vertical { background: @border; border-radius: 4px; min-height: 24px; }
#dialogPanel QScrollBar::add-line:vertical, #dialogPanel QScrollBar::sub-line:vertical { height: 0; }
#dialogPanel QScrollBar::add-page:vertical, #dialogPanel QScrollBar::sub-page:vertical {
  background: transparent;
}
#dialogPanel QProgressBar::chunk { background: @accent; border-radius: 3px; }
)");
  // @surface2 has to go before @surface: the other way round, the shorter token would match inside
  // it and leave a colour with a stray 2 behind, such as #ffffff2. A new token that begins with
  // another's name needs the same care.
  return sheet.replace("@surface2", css(c.surface2))
      .replace("@surface", css(c.surface))
      .replace("@border", css(c.border))
      .replace("@text", css(c.text))
      .replace("@muted", css(c.mutedText))
      .replace("@onaccent", css(c.onAccent))
      .replace("@accent", css(c.accent));
}

}  // namespace tavrin::window
