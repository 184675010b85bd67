/*
 * Draws what lies over the drawing area while a file loads or a message is shown. Two small
 * animated widgets, a ring and a bar, repaint from their own timers and are driven by the card
 * through show(), which passes on colours and progress. The message strip keeps the action of its
 * current message and runs it on a click. Position is handled separately: the card centres itself
 * on each resize, while the strip has to be placed from outside.
 */
#include "ui/window/overlays.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "ui/chrome/chrome.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

// A label left at Qt's automatic text format would render a file name that looks like markup as
// rich text, so the format is fixed to plain.
QLabel* plainLabel(QWidget* parent, const char* objectName) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// --- spinner ---------------------------------------------------------------------------

Spinner::Spinner(QWidget* parent)
    : QWidget(parent), m_timer(new QTimer(this)), m_colour(chromeColors(false).accent) {
  setFixedSize(28, 28);
  m_timer->setInterval(30);
  // 12 degrees every 30 ms makes a full turn in 30 ticks, or 0.9 s. The remainder keeps the angle
  // within 0 to 359.
  QObject::connect(m_timer, &QTimer::timeout, this, [this] {
    m_angle = (m_angle + 12) % 360;
    update();
  });
}

// The angle is kept when the timer stops, so the ring resumes from where it stood.
void Spinner::setSpinning(bool on) {
  if (on) {
    m_timer->start();
  } else {
    m_timer->stop();
  }
}

void Spinner::setColour(const QColor& colour) {
  m_colour = colour;
  update();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 3-pixel pen is centred on the outline, so the inset leaves room for its outer half and the
  // smoothed edge.
  const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
  QColor faint = m_colour;
  faint.setAlpha(60);
  p.setPen(QPen(faint, 3));
  p.drawEllipse(r);
  p.setPen(QPen(m_colour, 3, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated angle turns
  // the 100-degree arc clockwise.
  p.drawArc(r, -m_angle * 16, 100 * 16);
}

// --- progress line ---------------------------------------------------------------------

ProgressLine::ProgressLine(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
  setFixedHeight(6);
  m_timer->setInterval(16);
  QObject::connect(m_timer, &QTimer::timeout, this, [this] { update(); });
  setColours(chromeColors(false).surface2, chromeColors(false).accent);
}

// Without a percentage the timer drives the sliding segment; with one the bar stands still and the
// timer stops. Repeated calls without a percentage leave the start time alone, or the segment
// would jump back to the left at every progress report. The timer check covers the first such
// call, when m_percent is already empty but nothing is running yet.
void ProgressLine::setPercent(std::optional<double> percent) {
  const bool wasSliding = !m_percent.has_value();
  m_percent = percent;
  if (percent) {
    m_timer->stop();
  } else if (!wasSliding || !m_timer->isActive()) {
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    m_timer->start();
  }
  update();
}

void ProgressLine::setColours(const QColor& track, const QColor& fill) {
  m_track = track;
  m_fill = fill;
  update();
}

void ProgressLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(m_track);
  const QRectF track = QRectF(rect());
  p.drawRoundedRect(track, 3, 3);
  p.setBrush(m_fill);
  if (m_percent) {
    // Values outside 0 to 100 are drawn as the nearer limit: 150 fills the bar and -5 draws no
    // fill.
    const double w = track.width() * std::clamp(*m_percent, 0.0, 100.0) / 100.0;
    if (w > 0) p.drawRoundedRect(QRectF(0, 0, w, track.height()), 3, 3);
    return;
  }
  // The segment enters from the left and leaves at the right once per 1.1 s.
  constexpr double kPeriodMs = 1100;
  const double phase =
      std::fmod(static_cast<double>(QDateTime::currentMSecsSinceEpoch() - m_startMs), kPeriodMs) /
      kPeriodMs;
  const double segment = track.width() * 0.35;
  // On a bar 200 pixels wide the segment is 70 wide and its left edge runs from -70 at phase 0
  // through 65 at 0.5 towards 200, so it is out of sight at both ends and the repeat does not show
  // as a jump.
  const double left = -segment + phase * (track.width() + segment);
  p.setClipRect(track);
  p.drawRoundedRect(QRectF(left, 0, segment, track.height()), 3, 3);
}

// --- progress card ---------------------------------------------------------------------

ProgressCard::ProgressCard(QWidget* parent) : QWidget(parent) {
  setObjectName("progressCover");
  m_card = new QFrame(this);
  m_card->setObjectName("progressCard");
  m_card->setMaximumWidth(360);
  auto* column = new QVBoxLayout(m_card);
  column->setContentsMargins(20, 18, 20, 18);
  column->setSpacing(8);
  auto* top = new QHBoxLayout;
  m_spinner = new Spinner(m_card);
  top->addWidget(m_spinner);
  auto* texts = new QVBoxLayout;
  m_name = plainLabel(m_card, "progressName");
  QFont bold = m_name->font();
  bold.setBold(true);
  m_name->setFont(bold);
  m_stage = plainLabel(m_card, "progressStage");
  texts->addWidget(m_name);
  texts->addWidget(m_stage);
  top->addLayout(texts, 1);
  column->addLayout(top);
  m_bar = new ProgressLine(m_card);
  m_bar->setObjectName("progressBar");
  column->addWidget(m_bar);
  m_percent = plainLabel(m_card, "progressPercent");
  column->addWidget(m_percent);
  // Announced politely to assistive technology, as a status rather than an alert.
  m_card->setAccessibleName(qs(i18n::messageText("progress.read")));
  hide();
}

// Serves both the first display and later updates, as it sets every part of the card again. It
// hides QWidget::show(), which is why that one is called by its qualified name below.
void ProgressCard::show(const app::LoadingState& loading, bool dark) {
  const ChromeColors& colours = chromeColors(dark);
  m_spinner->setColour(colours.accent);
  m_bar->setColours(colours.surface2, colours.accent);
  m_fullName = loading.name;
  m_name->setToolTip(qs(loading.name));
  // A name wider than 280 pixels loses its end here; the tooltip still gives it whole.
  m_name->setText(m_name->fontMetrics().elidedText(qs(loading.name), Qt::ElideRight, 280));
  // The stage is the tail of the message key: "read" looks up "progress.read".
  const std::string stageText = i18n::messageText("progress." + loading.stage);
  m_stage->setText(qs(stageText));
  m_card->setAccessibleDescription(qs(stageText));
  const std::optional<double> percent = app::progressPercent(loading);
  m_bar->setPercent(percent);
  m_percent->setVisible(percent.has_value());
  if (percent) m_percent->setText(QString::number(std::lround(*percent)) + " %");
  m_spinner->setSpinning(true);
  QWidget::show();
  raise();
}

// isVisible() is also false while the card or a parent of it is hidden, so the result is empty
// then too, even if the label still holds a text.
QString ProgressCard::percentText() const {
  return m_percent->isVisible() ? m_percent->text() : QString();
}

void ProgressCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kLoadingCover);
}

void ProgressCard::resizeEvent(QResizeEvent*) {
  // Leaves 16 pixels at each side, within 200 to 360: a cover 300 wide gives a card of 268, one
  // 1000 wide gives 360. The width has to be fixed before adjustSize(), and the height is known
  // only after it, so the centring comes last.
  const int width = std::min(360, std::max(200, this->width() - 32));
  m_card->setFixedWidth(width);
  m_card->adjustSize();
  m_card->move((this->width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

// --- message strip ---------------------------------------------------------------------

MessageStrip::MessageStrip(QWidget* parent) : QFrame(parent) {
  setObjectName("messageStrip");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 10, 10);
  row->setSpacing(12);
  m_text = plainLabel(this, "messageText");
  m_text->setWordWrap(true);
  row->addWidget(m_text, 1);
  m_action = new QPushButton(this);
  m_action->setObjectName("messageAction");
  m_action->setFlat(true);
  QFont bold = m_action->font();
  bold.setBold(true);
  m_action->setFont(bold);
  row->addWidget(m_action);
  QObject::connect(m_action, &QPushButton::clicked, this, [this] {
    // The action may replace this strip's content; run a copy.
    if (auto run = m_run) run();
  });
  hide();
}

// Does not move or size the strip. A new text can wrap to another number of lines, so place() has
// to follow for the height to fit it.
void MessageStrip::show(const std::string& text, const std::optional<app::ToastAction>& action) {
  m_text->setText(qs(text));
  // Emptied when the message has no action, so that the action of an earlier message does not
  // linger.
  m_run = action ? action->run : nullptr;
  m_action->setVisible(action.has_value());
  if (action) m_action->setText(qs(action->label));
  QFrame::show();
  raise();
}

void MessageStrip::place(const QRect& area) {
  // An area 400 wide gives a strip of 376 and one 1000 wide gives 560; below 144 the minimum of
  // 120 applies.
  const int width = std::max(120, std::min(560, area.width() - 24));
  // The wrapped text decides the height, not the label's one-line size hint.
  const int height =
      layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
  setFixedSize(width, height);
  // For an area from 0 with height 800, bottom() is 799, so a strip 40 high starts at 703.
  move(area.x() + (area.width() - width) / 2, area.bottom() - 56 - height);
}

QString MessageStrip::text() const {
  return m_text->text();
}

}  // namespace tavrin::window
