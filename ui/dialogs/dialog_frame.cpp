/*
 * Builds the dimmed backdrop and the panel that each dialog fills with its own content. The
 * constructor lays out heading, scrolling body and button row once and leaves the frame hidden
 * until open() covers the parent with it. open(), a resize, a layout request from the body and a
 * new maximum width all end in relayout(), which measures the content and centres the panel.
 * Escape and clicks outside the panel meet in dismiss(), which leaves the closing to the owner's
 * callback.
 */
#include "ui/dialogs/dialog_frame.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/chrome/chrome.h"
#include "ui/dialogs/dialog_style.h"

namespace tavrin::window {

namespace {

constexpr int kMargin = 16;
// ExportDialog adds 44, twice this padding, to the width of its form, so a change here has to be
// made there too.
constexpr int kPadX = 22;
constexpr int kPadY = 20;
constexpr int kButtonGap = 8;
constexpr int kButtonsBelow = 18;

}  // namespace

DialogFrame::DialogFrame(QWidget* parent, QString objectName) : QWidget(parent) {
  setObjectName(std::move(objectName));
  setFocusPolicy(Qt::StrongFocus);
  // m_dark is still false here, so the frame starts light. restyle() is not called, because a
  // virtual call from this constructor would not reach the subclass; subclasses call it
  // themselves.
  setStyleSheet(dialogStyleSheet(m_dark));
  colourLinks();

  m_panel = new QFrame(this);
  m_panel->setObjectName("dialogPanel");
  auto* shadow = new QGraphicsDropShadowEffect(m_panel);
  shadow->setBlurRadius(32);
  shadow->setOffset(0, 10);
  shadow->setColor(QColor(0, 0, 0, 90));
  m_panel->setGraphicsEffect(shadow);

  auto* column = new QVBoxLayout(m_panel);
  column->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
  column->setSpacing(12);

  auto* headingRow = new QHBoxLayout;
  headingRow->setSpacing(8);
  m_sign = new QLabel(m_panel);
  m_sign->hide();
  m_heading = new QLabel(m_panel);
  m_heading->setObjectName("dialogHeading");
  m_heading->setTextFormat(Qt::PlainText);
  m_heading->setWordWrap(true);
  m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
  headingRow->addWidget(m_sign, 0, Qt::AlignVCenter);
  headingRow->addWidget(m_heading, 1);
  column->addLayout(headingRow);

  m_scroll = new QScrollArea(m_panel);
  m_scroll->setObjectName("dialogScroll");
  m_scroll->setFrameShape(QFrame::NoFrame);
  // The body takes the scroll area's width, which is what lets relayout() predict its wrapped
  // height from the panel width less the padding.
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(m_scroll);
  body->setObjectName("dialogBody");
  m_content = new QVBoxLayout(body);
  m_content->setContentsMargins(0, 0, 0, 0);
  m_content->setSpacing(10);
  m_scroll->setWidget(body);
  column->addWidget(m_scroll);

  // The column already puts 12 pixels between its items, so 6 more make the 18 of kButtonsBelow.
  column->addSpacing(kButtonsBelow - column->spacing());
  m_buttons = new QHBoxLayout;
  m_buttons->setSpacing(kButtonGap);
  m_buttons->addStretch(1);
  column->addLayout(m_buttons);

  // Content that grows or shrinks (a disclosure, a progress line) re-centres the panel.
  body->installEventFilter(this);
  hide();
}

void DialogFrame::setDark(bool dark) {
  if (dark == m_dark) return;
  // Has to change before the calls below, since colourLinks() and the subclass's restyle() read
  // it.
  m_dark = dark;
  setStyleSheet(dialogStyleSheet(dark));
  colourLinks();
  restyle();
}

void DialogFrame::colourLinks() {
  // Style sheets cannot colour the links of rich text; the palette can.
  QPalette links = palette();
  links.setColor(QPalette::Link, chromeColors(m_dark).accent);
  links.setColor(QPalette::LinkVisited, chromeColors(m_dark).accent);
  setPalette(links);
}

void DialogFrame::setPanelMaxWidth(int width) {
  m_maxWidth = width;
  relayout();
}

void DialogFrame::setHeading(const QPixmap& sign, const QString& text) {
  m_sign->setPixmap(sign);
  m_sign->setVisible(!sign.isNull());
  m_heading->setText(text);
  m_panel->setAccessibleName(text);
  setAccessibleName(text);
}

QString DialogFrame::headingText() const {
  return m_heading->text();
}

QPushButton* DialogFrame::addButton(const QString& text, bool primary) {
  auto* button = new QPushButton(text, m_panel);
  button->setObjectName(primary ? "primaryButton" : "dialogButton");
  button->setAutoDefault(primary);
  button->setDefault(primary);
  m_buttons->addWidget(button);
  return button;
}

QLabel* DialogFrame::selectableLabel(const char* objectName) const {
  auto* label = new QLabel(m_scroll->widget());
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

void DialogFrame::open() {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  show();
  raise();
  // Called outright because showing at an unchanged size need not bring a resize, and
  // eventFilter() ignores content changes made while hidden.
  relayout();
}

void DialogFrame::close() {
  hide();
}

// Without m_dismissible the answer counts as yes. Hiding is left to m_onDismiss, so a dialog with
// no callback stays open.
void DialogFrame::dismiss() {
  if (m_dismissible && !m_dismissible()) return;
  if (m_onDismiss) m_onDismiss();
}

void DialogFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackdrop);
}

void DialogFrame::mousePressEvent(QMouseEvent* event) {
  if (!m_panel->geometry().contains(event->position().toPoint())) dismiss();
  event->accept();
}

void DialogFrame::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Taken here even when the dialog stays open, so that nothing behind it reacts.
    dismiss();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void DialogFrame::resizeEvent(QResizeEvent*) {
  relayout();
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest && isVisible()) relayout();
  return QWidget::eventFilter(watched, event);
}

// Walks the ring from the focused widget, or from the frame when none has focus, until it meets a
// visible, enabled Tab stop inside the dialog. From the last button, Tab passes over the widgets
// behind and arrives at the dialog's first control. False means the lap found no other control.
bool DialogFrame::focusNextPrevChild(bool next) {
  QWidget* current = focusWidget();
  QWidget* w = current ? current : this;
  // The focus chain is a ring over the whole window; one lap is enough.
  for (QWidget* start = w;;) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w == start) return false;
    if (isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
}

// In a window of 1000 by 600 the panel is 640 wide and its content 596. With a body of 700 and 120
// for everything else, natural is 820 against a limit of 568, so the scroll area gives up 252 and
// gets 448. The floors of 200, 120 and 40 keep sizes positive in a tiny window, where the panel
// may stick out past the edges.
void DialogFrame::relayout() {
  // Sizes only hold once the style sheet's fonts and paddings are on every child.
  m_panel->ensurePolished();
  const int available = std::max(200, width() - 2 * kMargin);
  const int panelWidth = std::min(m_maxWidth, available);
  m_panel->setFixedWidth(panelWidth);
  QWidget* body = m_scroll->widget();
  const int inner = panelWidth - 2 * kPadX;
  const int bodyHeight = body->layout()->hasHeightForWidth()
                             ? body->layout()->totalHeightForWidth(inner)
                             : body->sizeHint().height();
  // Set before the panel is measured, because natural has to include the body at its full height.
  m_scroll->setFixedHeight(bodyHeight);
  const int natural = m_panel->layout()->hasHeightForWidth()
                          ? m_panel->layout()->totalHeightForWidth(panelWidth)
                          : m_panel->sizeHint().height();
  const int limit = std::max(120, height() - 2 * kMargin);
  // A scroll bar shown while the content fits would narrow it, so that it wraps taller and
  // no longer fits: the bar is offered only when the content is taller than the room.
  const bool fits = natural <= limit;
  m_scroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  if (!fits) m_scroll->setFixedHeight(std::max(40, bodyHeight - (natural - limit)));
  m_panel->adjustSize();
  m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}

}  // namespace tavrin::window
