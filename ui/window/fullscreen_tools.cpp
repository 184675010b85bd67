/*
 * Builds two floating buttons once, then lets render() restyle them from the app state and place()
 * pin them to a corner. Either click leaves as one commandTriggered signal carrying its command,
 * so this widget changes no state itself. The widget starts hidden until a render reports full
 * screen.
 */
#include "ui/window/fullscreen_tools.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

#include "ui/chrome/chrome.h"
#include "ui/chrome/chrome_button.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

FullscreenTools::FullscreenTools(QWidget* parent) : QWidget(parent) {
  setObjectName("fullscreenTools");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const auto make = [this, column](Command command) {
    auto* b = new ChromeButton(commandIcon(command), this);
    b->setObjectName(QStringLiteral("fullscreen.%1").arg(static_cast<int>(command)));
    b->setTip(QString::fromStdString(i18n::messageText(commandTooltipKey(command))));
    b->setFloating(true);
    auto* shadow = new QGraphicsDropShadowEffect(b);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 70));
    b->setGraphicsEffect(shadow);
    column->addWidget(b);
    QObject::connect(b, &ChromeButton::clicked, this,
                     [this, command] { emit commandTriggered(command); });
    return b;
  };
  m_extents = make(Command::zoomExtents);
  m_exit = make(Command::exitFullscreen);
  hide();
}

ChromeButton* FullscreenTools::button(Command command) const {
  return command == Command::zoomExtents ? m_extents : m_exit;
}

void FullscreenTools::render(const app::AppState& state, bool dark, bool coarsePointer) {
  const ChromeSizes sizes = chromeSizes(coarsePointer);
  for (ChromeButton* b : {m_extents, m_exit}) {
    b->setChrome(dark, sizes.buttonSize, sizes.fullscreenIcon);
  }
  m_extents->setVisible(state.scene != nullptr);
  setVisible(state.fullscreen);
  if (state.fullscreen) raise();
}

void FullscreenTools::place(const QRect& area) {
  // The size must be settled first, since the extents button may just have appeared or gone and
  // the position depends on the width. QRect::right() is the last pixel inside, hence the + 1:
  // with right 799 and width 40, x is 748 and pixels 788 to 799 stay free.
  adjustSize();
  move(area.right() - 12 - width() + 1, area.top() + 12);
}

}  // namespace tavrin::window
