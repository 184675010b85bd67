#include "ui/dialogs/error_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/chrome/chrome.h"
#include "ui/chrome/icons.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// The detail's code block: wraps long lines and breaks words that do not fit, and opens at
// its text's height up to a limit, beyond which it scrolls inside itself so that the file
// name and the message above it stay in view. The height is set from the text each time
// the block opens or its width changes: a height-for-width hint alone is not asked for
// inside the dialog's scroll area, and the block would open a few pixels high.
class DetailBlock final : public QTextEdit {
 public:
  explicit DetailBlock(QWidget* parent) : QTextEdit(parent) {
    setObjectName("errorDetail");
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    document()->setDocumentMargin(8);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  // The text's height at the block's present width, capped at the limit.
  void fit() {
    // The frame and the style's padding around the text, as laid out now; the width is
    // the one without a scroll bar, which shows only when the text is past the limit.
    const QScrollBar* bar = verticalScrollBar();
    const int aroundH = width() - viewport()->width() - (bar->isVisible() ? bar->width() : 0);
    const int aroundV = this->height() - viewport()->height();
    const int textWidth = std::max(width() - aroundH, 120);
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(font());
    copy->setTextWidth(textWidth);
    const int content = static_cast<int>(std::ceil(copy->size().height())) + aroundV;
    const int height = std::min(content, ErrorDialog::kDetailMaxHeight);
    if (height != this->height() || height != minimumHeight()) setFixedHeight(height);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QTextEdit::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) fit();
  }
};

}  // namespace

ErrorDialog::ErrorDialog(QWidget* parent, std::function<void()> onClose,
                         std::function<void()> onRemove)
    : DialogFrame(parent, "errorBackdrop"),
      m_onClose(std::move(onClose)),
      m_onRemove(std::move(onRemove)) {
  restyle();
  setAccessibleDescription(qs(i18n::messageText("errors.title")));

  m_name = selectableLabel("errorName");
  QFont bold = m_name->font();
  bold.setBold(true);
  m_name->setFont(bold);
  m_message = selectableLabel("errorMessage");
  m_detailsToggle = new QToolButton(m_message->parentWidget());
  m_detailsToggle->setObjectName("errorDetailsToggle");
  m_detailsToggle->setText(qs(i18n::messageText("errors.details")));
  m_detailsToggle->setCheckable(true);
  m_detailsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_detailsToggle->setArrowType(Qt::RightArrow);
  m_detail = new DetailBlock(m_message->parentWidget());
  m_detail->hide();
  QObject::connect(m_detailsToggle, &QToolButton::toggled, this, [this](bool open) {
    m_detail->setVisible(open);
    if (open) static_cast<DetailBlock*>(m_detail)->fit();
    m_detailsToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    relayout();
  });
  content()->addWidget(m_name);
  content()->addWidget(m_message);
  content()->addWidget(m_detailsToggle, 0, Qt::AlignLeft);
  content()->addWidget(m_detail);

  m_remove = addButton(qs(i18n::messageText("errors.removeFromRecent")), false);
  m_remove->setObjectName("errorRemove");
  m_close = addButton(qs(i18n::messageText("errors.close")), true);
  QObject::connect(m_close, &QPushButton::clicked, this, [this] { m_onClose(); });
  QObject::connect(m_remove, &QPushButton::clicked, this, [this] { m_onRemove(); });
  setOnDismiss([this] { m_onClose(); });
}

void ErrorDialog::restyle() {
  const QColor danger = chromeColors(dark()).danger;
  setHeading(iconPixmap(Icon::documentCross, danger, 22, devicePixelRatioF()),
             qs(i18n::messageText("errors.title")));
  headingLabel()->setStyleSheet(QStringLiteral("color: %1;").arg(danger.name()));
}

void ErrorDialog::show(const app::OpenError& error) {
  const app::ErrorDialogTexts texts = app::errorDialogTexts(error);
  const bool same = isVisible() && texts.message == m_texts.message && texts.name == m_texts.name &&
                    texts.detail == m_texts.detail && texts.offersRemoval == m_texts.offersRemoval;
  m_texts = texts;
  if (same) return;
  m_name->setText(qs(texts.name));
  m_name->setVisible(!texts.name.empty());
  m_message->setText(qs(texts.message));
  m_detail->setPlainText(qs(texts.detail));
  m_detailsToggle->setVisible(!texts.detail.empty());
  m_detailsToggle->setChecked(false);
  m_detail->hide();
  m_remove->setVisible(texts.offersRemoval);
  open();
  m_close->setFocus();
}

QString ErrorDialog::shownMessage() const {
  return m_message->text();
}

bool ErrorDialog::offersDetails() const {
  return !m_detailsToggle->isHidden();
}

bool ErrorDialog::offersRemoval() const {
  return !m_remove->isHidden();
}

}  // namespace tavrin::window
