/*
 * Holds a side panel in a frame that can be moved about, and shows such a frame as a drawer over a
 * backdrop. PanelSlot starts with a heading and a close button, which setPanel hides in favour of
 * the real panel. Drawer takes a slot over by becoming its parent and sizes it by hand, without a
 * layout. Both only report a wish to close by signal; hiding is left to the receiver.
 */
#include "ui/panels/panel_slot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/chrome/chrome.h"
#include "ui/chrome/chrome_button.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

PanelSlot::PanelSlot(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName("panelSlot");
  setAttribute(Qt::WA_StyledBackground);
  setAccessibleName(title);
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_placeholder = new QWidget(this);
  auto* head = new QHBoxLayout(m_placeholder);
  head->setContentsMargins(14, 8, 8, 8);
  auto* heading = new QLabel(title, m_placeholder);
  heading->setObjectName("panelHeading");
  heading->setTextFormat(Qt::PlainText);
  head->addWidget(heading, 1);
  m_close = new ChromeButton(Icon::cross, m_placeholder);
  m_close->setTip(QString::fromStdString(i18n::messageText("common.close")));
  m_close->setChrome(false, 32, 18);
  head->addWidget(m_close);
  m_column->addWidget(m_placeholder);
  m_column->addStretch(1);
  QObject::connect(m_close, &ChromeButton::clicked, this, [this] { emit closeRequested(); });
}

// Takes a panel other than the installed one, which is scheduled for deletion here. The
// placeholder is hidden and not deleted, because setDark goes on using its close button.
void PanelSlot::setPanel(QWidget* panel) {
  if (m_panel) m_panel->deleteLater();
  m_panel = panel;
  m_placeholder->hide();
  // On a later call the last item is the one of the panel being replaced. Deleting a layout item
  // leaves its widget alone.
  delete m_column->takeAt(m_column->count() - 1);  // the stretch under the heading
  m_column->addWidget(panel, 1);
}

void PanelSlot::setDark(bool dark) {
  m_close->setChrome(dark, 32, 18);
}

Drawer::Drawer(QWidget* parent) : QWidget(parent) {
  setObjectName("layersDrawer");
  hide();
}

void Drawer::hold(PanelSlot* slot) {
  // The slot may have gone back to a side column since it was last held here.
  if (m_slot == slot && slot->parentWidget() == this) return;
  m_slot = slot;
  slot->setParent(this);
  // setParent hides a widget, so it has to be shown again.
  slot->show();
  // The drawer's own size has not changed, so no resize event would come to place the new slot.
  // The handler ignores its argument.
  resizeEvent(nullptr);
}

void Drawer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackdrop);
}

void Drawer::mousePressEvent(QMouseEvent* event) {
  // Presses that nothing in the slot accepted travel up to the drawer too, so the position decides
  // whether the backdrop was hit.
  if (!m_slot || !m_slot->geometry().contains(event->position().toPoint())) emit backdropPressed();
}

void Drawer::resizeEvent(QResizeEvent*) {
  if (!m_slot) return;
  // A drawer 400 wide gives min(340, 344) = 340, one 390 wide gives 335; a strip of backdrop to
  // press stays free on the right.
  const int width = std::min(340, static_cast<int>(this->width() * 0.86));
  m_slot->setGeometry(0, 0, width, height());
}

}  // namespace tavrin::window
