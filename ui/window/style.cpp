/*
 * Returns one constant Qt style sheet for the progress card, message strip and dialogs. Its
 * selectors go by object name, so a widget is styled only if its objectName, or that of an
 * ancestor, matches the text here; renaming one side alone silently drops the style.
 */
#include "ui/window/style.h"

namespace tavrin::window {

QString windowStyleSheet() {
  // Selectors such as "#dialog QLabel#errorHeading" repeat the ancestor on purpose: with two names
  // they outrank "#dialog QLabel", so the heading's red wins over the general dark text.
  return QStringLiteral(R"(
#progressCard {
  background: #ffffff;
  color: #1f2328;
  border-radius: 12px;
}
#progressCard QLabel { color: #1f2328; }
#progressCard QLabel#progressStage, #progressCard QLabel#progressPercent { color: #59636e; }
#progressBar {
  background: #e6e9ee;
  border: none;
  border-radius: 3px;
}
#progressBar::chunk {
  background: #1f6feb;
  border-radius: 3px;
}
#messageStrip {
  background: #1f2328;
  border-radius: 8px;
}
#messageText { color: #ffffff; }
#messageAction {
  color: #9ec1ff;
  border: none;
  padding: 4px 8px;
}
#dialog {
  background: #ffffff;
  border-radius: 12px;
}
#dialog QLabel { color: #1f2328; }
#dialog QLabel#errorHeading {
  color: #cf222e;
  font-size: 18px;
}
#errorDetailsToggle {
  color: #59636e;
  border: none;
}
#dialog QLabel#errorDetail {
  font-family: monospace;
  font-size: 12px;
  background: #f3f4f6;
  border-radius: 6px;
  padding: 8px;
}
#dialog QPushButton {
  min-height: 32px;
  padding: 0 14px;
  border-radius: 6px;
  border: 1px solid #d0d7de;
  background: #f6f8fa;
  color: #1f2328;
}
#dialog QPushButton#primaryButton {
  background: #1f6feb;
  border-color: #1f6feb;
  color: #ffffff;
}
)");
}

}  // namespace tavrin::window
