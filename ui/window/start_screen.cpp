/*
 * Shows what can be opened while no drawing is: a button for the file dialog, cards for recent
 * files and rows for the samples. The screen keeps copies of both lists and rebuilds its cards or
 * rows when a list changes, while a change of width only lays the existing cards out again. Clicks
 * leave through the callbacks in m_actions, so nothing is opened or removed here. Cards and rows
 * paint themselves, so a colour scheme change has to reach each of them as well as the style
 * sheet.
 */
#include "ui/window/start_screen.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QFile>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/chrome/chrome.h"
#include "ui/chrome/icons.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

constexpr int kColumnWidth = 520;
constexpr int kColumnWidthWithRecent = 780;
constexpr int kCardMinWidth = 180;
constexpr int kCardGap = 10;
constexpr int kPictureHeight = 110;
constexpr QSize kSidewaysPicture{96, 72};
constexpr int kLocationMaximum = 40;
constexpr int kRemoveSize = 28;
// A finger needs a larger target than a mouse pointer.
constexpr int kCoarseRemoveSize = 40;

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

QString message(std::string_view key) {
  return qs(i18n::messageText(key));
}

// The size is in pixels, the unit of the fixed boxes the text is laid out in, so both keep their
// proportion whatever point size the base font has.
QFont pixelFont(const QFont& base, int px, int weight = QFont::Normal) {
  QFont font = base;
  font.setPixelSize(px);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

QLabel* centredLabel(QWidget* parent, const QString& content, int px, bool muted) {
  auto* label = new QLabel(content, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  label->setFont(pixelFont(label->font(), px));
  // The style sheet made in restyle() selects on this property to give the label the muted colour.
  if (muted) label->setProperty("muted", true);
  return label;
}

QLabel* sectionHeading(QWidget* parent, const QString& caption) {
  auto* label = new QLabel(caption.toUpper(), parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(pixelFont(label->font(), 14, QFont::DemiBold));
  label->setProperty("muted", true);
  return label;
}

// Thumbnails are stored as data addresses ("data:image/jpeg;base64,…").
QImage decodeThumb(const std::optional<std::string>& thumb) {
  // A missing thumbnail, an address of another kind and data that does not decode all end in a
  // null image, for which the card paints a document sign.
  if (!thumb) return {};
  const std::string& address = *thumb;
  const std::size_t comma = address.find(',');
  if (comma == std::string::npos || address.compare(0, 11, "data:image/") != 0) return {};
  // In "data:image/png;base64,AAAA" the comma is at 21 of 26 characters, so the 4 after it are
  // decoded. fromRawData() only wraps those characters, which is enough because the decoded result
  // is a copy of its own. The image type named in the address is not used: loadFromData()
  // recognises the format from the bytes.
  const QByteArray data = QByteArray::fromBase64(QByteArray::fromRawData(
      address.data() + comma + 1, static_cast<qsizetype>(address.size() - comma - 1)));
  QImage image;
  image.loadFromData(data);
  return image;
}

QString recentTimeLine(const app::RecentEntry& entry, std::int64_t now) {
  QString line = qs(app::relativeTimeText(app::relativeTime(entry.openedAt, now)));
  // A size of 0 or less is left out together with its separator, so the line then holds only the
  // time.
  if (entry.size > 0) line += QStringLiteral(" · ") + qs(app::sizeText(entry.size));
  return line;
}

// Milliseconds since 1970 in UTC; a clock that replaces this one has to count in the same unit.
std::int64_t systemNow() {
  return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

// --- recent card -----------------------------------------------------------------------

RecentCard::RecentCard(QWidget* parent, app::RecentEntry entry, std::int64_t now,
                       std::function<void(const app::RecentEntry&)> onRemove)
    : QAbstractButton(parent),
      m_entry(std::move(entry)),
      m_location(qs(app::locationText(m_entry, kLocationMaximum))),
      m_time(recentTimeLine(m_entry, now)),
      m_thumb(decodeThumb(m_entry.thumb)) {
  // The location, the time line and the thumbnail are worked out once, when the card is made, so
  // the age it shows stays that of `now` until the cards are rebuilt.
  setObjectName("recentCard");
  setCursor(Qt::PointingHandCursor);
  setToolTip(qs(m_entry.path));
  // The card paints its texts itself, so assistive technology learns them only from the name and
  // description set here.
  setAccessibleName(qs(m_entry.name));
  setAccessibleDescription(m_location + QStringLiteral(", ") + m_time);
  // Makes Qt repaint the card when the pointer enters or leaves, which the highlighted border
  // depends on.
  setAttribute(Qt::WA_Hover);
  m_remove = new QToolButton(this);
  m_remove->setObjectName("recentRemove");
  m_remove->setAutoRaise(true);
  m_remove->setFixedSize(kRemoveSize, kRemoveSize);
  m_remove->setToolTip(message("recent.remove"));
  m_remove->setAccessibleName(message("recent.remove"));
  m_remove->setIconSize(QSize(16, 16));
  m_fade = new QGraphicsOpacityEffect(m_remove);
  m_remove->setGraphicsEffect(m_fade);
  // Focus changes of the button are delivered to the button and not to the card, so the card
  // watches them through eventFilter().
  m_remove->installEventFilter(this);
  QObject::connect(m_remove, &QToolButton::clicked, this,
                   [this, onRemove = std::move(onRemove)] { onRemove(m_entry); });
  // Both calls use the button, and the first also its opacity effect, so they stand after the
  // creation of both.
  updateRemoveVisibility();
  setDark(false);
}

void RecentCard::setCoarsePointer(bool coarse) {
  m_coarse = coarse;
  const int side = coarse ? kCoarseRemoveSize : kRemoveSize;
  m_remove->setFixedSize(side, side);
  // The button is placed by its left edge, so a new size needs a new position to keep 6 pixels to
  // the right: on a card 180 wide it starts at 146 with side 28 and at 134 with side 40.
  m_remove->move(width() - side - 6, 6);
  updateRemoveVisibility();
}

void RecentCard::setDark(bool dark) {
  m_dark = dark;
  // The icon is a picture in one fixed colour, so each scheme needs a new one.
  m_remove->setIcon(iconPixmap(Icon::cross, chromeColors(dark).text, 16, devicePixelRatioF()));
  update();
}

QString RecentCard::badge() const {
  return m_entry.format ? qs(*m_entry.format) : QString();
}

void RecentCard::setSideways(bool sideways) {
  m_sideways = sideways;
  // sizeHint() depends on the orientation, and the layout asks for it again only after this call.
  updateGeometry();
  update();
}

QSize RecentCard::sizeHint() const {
  // Sideways the card asks for 280 by 88, the picture with 8 pixels above and below; upright for
  // 180 by 180, the picture with 70 pixels for the three text lines.
  return m_sideways ? QSize(280, kSidewaysPicture.height() + 16)
                    : QSize(kCardMinWidth, kPictureHeight + 70);
}

void RecentCard::resizeEvent(QResizeEvent*) {
  m_remove->move(width() - m_remove->width() - 6, 6);
}

void RecentCard::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  updateRemoveVisibility();
  QAbstractButton::enterEvent(event);
}

void RecentCard::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  updateRemoveVisibility();
}

void RecentCard::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  updateRemoveVisibility();
}

void RecentCard::leaveEvent(QEvent* event) {
  m_hovered = false;
  updateRemoveVisibility();
  QAbstractButton::leaveEvent(event);
}

bool RecentCard::eventFilter(QObject* watched, QEvent* event) {
  // Only observes: the event is still passed on, so the button handles its focus as usual.
  if (watched == m_remove &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    updateRemoveVisibility();
  }
  return QAbstractButton::eventFilter(watched, event);
}

// Called after each change of hover, focus or pointer kind, as nothing else updates the opacity.
// With a coarse pointer the button is always whole, since a finger does not hover.
void RecentCard::updateRemoveVisibility() {
  // A hidden widget cannot take the focus, so the button stays in the tab order and is
  // only faded: whole while the card is hovered or it or the card has the focus, faint
  // otherwise.
  const bool shown = m_coarse || m_hovered || m_remove->hasFocus() || hasFocus();
  m_fade->setOpacity(shown ? 1.0 : kRemoveRestingOpacity);
}

void RecentCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ChromeColors& c = chromeColors(m_dark);
  // The half-pixel inset puts the one-pixel border on pixel centres; on whole coordinates it would
  // smear over two rows.
  const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath card;
  card.addRoundedRect(outline, 10, 10);
  p.fillPath(card, c.surface);
  const bool lit = underMouse() || hasFocus();
  p.setPen(QPen(lit ? c.accent : c.border, 1));
  p.drawPath(card);

  const QRect picture =
      m_sideways ? QRect(QPoint(8, (height() - kSidewaysPicture.height()) / 2), kSidewaysPicture)
                 : QRect(1, 1, width() - 2, kPictureHeight);
  // Everything up to restore() is cut to the picture's shape; without the pair the clip would also
  // swallow the texts drawn below.
  p.save();
  QPainterPath clip;
  if (m_sideways) {
    clip.addRoundedRect(QRectF(picture), 6, 6);
  } else {
    // The rounded shape reaches 10 pixels below the picture and is then cut off at its lower edge,
    // so only the upper corners are round and the lower edge meets the text area straight.
    clip.addRoundedRect(QRectF(picture).adjusted(0, 0, 0, 10), 9, 9);
    clip = clip.intersected([&] {
      QPainterPath top;
      top.addRect(QRectF(picture));
      return top;
    }());
  }
  p.setClipPath(clip);
  if (!m_thumb.isNull()) {
    // Cover the area: scale to fill, crop what sticks out.
    const QSize scaled = m_thumb.size().scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
    // A thumbnail of 200 by 100 for a picture of 178 by 110 is scaled to 220 by 110. With the
    // picture's centre at x = 89 the target starts at -20, so 21 pixels are cut off at each side.
    // The 1 is added because QRect::center() rounds down for even sizes.
    const QRect target(picture.center().x() - scaled.width() / 2 + 1,
                       picture.center().y() - scaled.height() / 2 + 1, scaled.width(),
                       scaled.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_thumb);
  } else {
    p.fillRect(picture, c.surface2);
    const QPixmap sign = iconPixmap(Icon::document, c.mutedText, 32, devicePixelRatioF());
    p.drawPixmap(picture.center().x() - 16 + 1, picture.center().y() - 16 + 1, sign);
  }
  if (m_entry.format) {
    const QFont badgeFont = pixelFont(font(), 10, QFont::Bold);
    p.setFont(badgeFont);
    const QString label = qs(*m_entry.format);
    // Adds 5 pixels at each side of the text, so a label 30 wide gets a badge of 40.
    const int w = QFontMetrics(badgeFont).horizontalAdvance(label) + 10;
    const QRect badgeRect(picture.left() + 6, picture.bottom() - 6 - 16, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 153));  // black at 60 %
    p.drawRoundedRect(badgeRect, 4, 4);
    p.setPen(Qt::white);
    p.drawText(badgeRect, Qt::AlignCenter, label);
  }
  p.restore();

  // Sideways the text starts right of the picture, at 8 + 96 - 1 + 12 = 115; upright it starts 10
  // pixels from the card's edge.
  const int left = m_sideways ? picture.right() + 12 : 10;
  const int textWidth = width() - left - 10;
  // Sideways the three lines are taken to be 52 pixels high together and centred: on a card 88
  // high they start at 18. From here y advances by the measured height of each line.
  int y = m_sideways ? (height() - 52) / 2 : kPictureHeight + 10;
  const QFont nameFont = pixelFont(font(), 13, QFont::DemiBold);
  p.setFont(nameFont);
  p.setPen(c.text);
  const QFontMetrics nameMetrics(nameFont);
  p.drawText(QRect(left, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nameMetrics.elidedText(qs(m_entry.name), Qt::ElideRight, textWidth));
  y += nameMetrics.height() + 3;
  const QFont smallFont = pixelFont(font(), 11);
  const QFontMetrics smallMetrics(smallFont);
  p.setFont(smallFont);
  p.setPen(c.mutedText);
  // Shortened in the middle so that both the start and the end of the location stay readable,
  // whereas the name above and the time below lose their end.
  p.drawText(QRect(left, y, textWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             smallMetrics.elidedText(m_location, Qt::ElideMiddle, textWidth));
  y += smallMetrics.height() + 2;
  p.drawText(QRect(left, y, textWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             smallMetrics.elidedText(m_time, Qt::ElideRight, textWidth));
}

// --- sample row ------------------------------------------------------------------------

SampleRow::SampleRow(QWidget* parent, const app::SampleEntry& sample)
    : QAbstractButton(parent), m_sample(sample), m_size(qs(app::sizeText(sample.size))) {
  setObjectName("sampleRow");
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(qs(sample.file));
  setAccessibleDescription(m_size);
  setAttribute(Qt::WA_Hover);
}

void SampleRow::setDark(bool dark) {
  m_dark = dark;
  update();
}

QSize SampleRow::sizeHint() const {
  return {300, 40};
}

void SampleRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ChromeColors& c = chromeColors(m_dark);
  if (underMouse() || hasFocus()) p.fillRect(rect(), c.surface2);
  const QPixmap sign = iconPixmap(Icon::document, c.mutedText, 18, devicePixelRatioF());
  p.drawPixmap(12, (height() - 18) / 2, sign);
  const QFontMetrics metrics(font());
  // The size text is measured first and the name gets the rest: in a row 300 wide, a size text of
  // 46 takes 50 and leaves the name 300 - 40 - 50 - 24 = 186.
  const int sizeWidth = metrics.horizontalAdvance(m_size) + 4;
  const int nameLeft = 40;
  const int nameWidth = width() - nameLeft - sizeWidth - 24;
  p.setPen(c.text);
  // Cutting in the middle keeps the file's extension visible.
  p.drawText(QRect(nameLeft, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
             metrics.elidedText(qs(m_sample.file), Qt::ElideMiddle, nameWidth));
  p.setPen(c.mutedText);
  p.drawText(QRect(width() - sizeWidth - 12, 0, sizeWidth, height()),
             Qt::AlignRight | Qt::AlignVCenter, m_size);
}

// --- start screen ----------------------------------------------------------------------

StartScreen::StartScreen(QWidget* parent, StartScreenActions actions)
    : QScrollArea(parent), m_actions(std::move(actions)), m_now(systemNow) {
  setObjectName("startScreen");
  setFrameShape(QFrame::NoFrame);
  // The canvas follows the viewport's width instead of its own size hint. With the horizontal bar
  // switched off, fitColumn() has to keep the column narrow enough.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* canvas = new QWidget(this);
  canvas->setObjectName("startCanvas");
  auto* outer = new QVBoxLayout(canvas);
  outer->setContentsMargins(16, 32, 16, 32);
  m_column = new QWidget(canvas);
  m_column->setObjectName("startColumn");
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The spare height is split one to two, so with 300 pixels left over the column sits 100 from
  // the top and 200 from the bottom, slightly above the middle.
  outer->addStretch(1);
  outer->addWidget(m_column, 0, Qt::AlignHCenter);
  outer->addStretch(2);

  m_icon = new QLabel(m_column);
  m_icon->setFixedSize(72, 72);
  m_icon->setPixmap(appIcon().pixmap(QSize(72, 72), devicePixelRatioF()));
  column->addWidget(m_icon, 0, Qt::AlignHCenter);
  column->addWidget(centredLabel(m_column, message("app.name"), 26, false));
  column->addWidget(centredLabel(m_column, message("app.tagline"), 14, true));
  column->addSpacing(10);
  m_open = new QPushButton(message("start.openButton"), m_column);
  m_open->setObjectName("startOpen");
  m_open->setCursor(Qt::PointingHandCursor);
  m_open->setIconSize(labelIconSize(20));
  QObject::connect(m_open, &QPushButton::clicked, this, [this] {
    // Callbacks may be left empty, and calling an empty std::function throws, so each is tested
    // before use.
    if (m_actions.openFromDialog) m_actions.openFromDialog();
  });
  column->addWidget(m_open, 0, Qt::AlignHCenter);
  column->addWidget(centredLabel(m_column, message("start.dropHint"), 14, true));
  column->addWidget(centredLabel(m_column, message("start.subtitle"), 12, true));

  m_recentSection = new QWidget(m_column);
  auto* recent = new QVBoxLayout(m_recentSection);
  recent->setContentsMargins(0, 18, 0, 0);
  recent->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->addWidget(sectionHeading(m_recentSection, message("recent.title")));
  header->addStretch(1);
  m_clear = new QPushButton(message("recent.clear"), m_recentSection);
  m_clear->setObjectName("recentClear");
  m_clear->setCursor(Qt::PointingHandCursor);
  m_clear->setIconSize(QSize(16, 16));
  QObject::connect(m_clear, &QPushButton::clicked, this, [this] {
    if (m_actions.clearRecent) m_actions.clearRecent();
  });
  header->addWidget(m_clear);
  recent->addLayout(header);
  m_grid = new QWidget(m_recentSection);
  m_gridLayout = new QGridLayout(m_grid);
  m_gridLayout->setContentsMargins(0, 0, 0, 0);
  m_gridLayout->setSpacing(kCardGap);
  recent->addWidget(m_grid);
  column->addWidget(m_recentSection);
  // Stays hidden until rebuildCards() finds entries, so no bare heading is shown.
  m_recentSection->hide();

  m_samplesSection = new QWidget(m_column);
  auto* samples = new QVBoxLayout(m_samplesSection);
  samples->setContentsMargins(0, 18, 0, 0);
  samples->setSpacing(10);
  samples->addWidget(sectionHeading(m_samplesSection, message("start.samples")), 0, Qt::AlignLeft);
  auto* list = new QFrame(m_samplesSection);
  list->setObjectName("sampleList");
  m_sampleList = new QVBoxLayout(list);
  m_sampleList->setContentsMargins(1, 4, 1, 4);
  m_sampleList->setSpacing(0);
  samples->addWidget(list);
  column->addWidget(m_samplesSection);
  m_samplesSection->hide();

  // A scroll area needs the widget's layout in place when it takes the widget, so this comes after
  // the whole content is built.
  setWidget(canvas);
  // Called directly, because setDark() returns early when the scheme equals the current one and
  // would leave the first style unset.
  restyle();
  fitColumn();
}

void StartScreen::setDark(bool dark) {
  if (dark == m_dark) return;
  m_dark = dark;
  restyle();
}

void StartScreen::setCoarsePointer(bool coarse) {
  if (coarse == m_coarse) return;
  m_coarse = coarse;
  for (RecentCard* card : m_cards) card->setCoarsePointer(coarse);
}

void StartScreen::restyle() {
  const ChromeColors& c = chromeColors(m_dark);
  // The colours are passed in the order of the markers %1 to %8; a colour used in several rules,
  // such as %4, is passed once. A new colour goes at the end, or the later markers shift.
  setStyleSheet(
      QStringLiteral(
          "#startScreen, #startCanvas { background: %1; }"
          "#startColumn QLabel { color: %2; background: transparent; }"
          "#startColumn QLabel[muted=\"true\"] { color: %3; }"
          "#startOpen { background: %4; color: %5; border: none; border-radius: 10px;"
          "  padding: 12px 26px; font-size: 16px; font-weight: 600; }"
          "#startOpen:hover { background: %6; }"
          "#recentClear { border: none; background: transparent; color: %4; padding: 4px; }"
          "#recentClear:hover { text-decoration: underline; }"
          "#sampleList { border: 1px solid %7; border-radius: 10px; background: %8; }"
          "#startScreen QScrollBar:vertical { background: transparent; width: 10px; }"
          "#startScreen QScrollBar::handle:vertical { background: %7; border-radius: 5px;"
          "  min-height: 32px; }"
          "#startScreen QScrollBar::add-line:vertical,"
          "#startScreen QScrollBar::sub-line:vertical { height: 0; }"
          "#startScreen QScrollBar::add-page:vertical,"
          "#startScreen QScrollBar::sub-page:vertical { background: transparent; }")
          .arg(c.windowBackground.name(), c.text.name(), c.mutedText.name(), c.accent.name(),
               c.onAccent.name(), c.accent.darker(115).name(), c.border.name(), c.surface.name()));
  const qreal ratio = devicePixelRatioF();
  // The style sheet cannot recolour finished pictures, so the icons are made anew here, and the
  // self-painted cards and rows are told separately.
  m_open->setIcon(labelIcon(Icon::openFolder, c.onAccent, 20, ratio));
  m_clear->setIcon(iconPixmap(Icon::bin, c.accent, 16, ratio));
  for (RecentCard* card : m_cards) card->setDark(m_dark);
  for (SampleRow* row : m_sampleRows) row->setDark(m_dark);
}

void StartScreen::setRecent(const app::RecentList& recent) {
  // An unchanged list keeps its cards, which saves decoding the thumbnails again and leaves the
  // keyboard focus where it is. Their relative times are not refreshed in that case.
  if (recent == m_recent && m_cards.size() == recent.size()) return;
  m_recent = recent;
  rebuildCards();
}

// The window's width, not this widget's, decides between the narrow and the grid arrangement, so
// it has to be passed in.
void StartScreen::setWindowWidth(int width) {
  if (width == m_windowWidth) return;
  m_windowWidth = width;
  arrangeCards();
}

void StartScreen::loadManifest() {
  QFile manifest(QStringLiteral(":/samples/index.json"));
  std::vector<app::SampleEntry> samples;
  // If the list cannot be opened, `samples` stays empty and the section is hidden rather than an
  // error shown.
  if (manifest.open(QIODevice::ReadOnly)) {
    const QByteArray json = manifest.readAll();
    samples = app::parseSampleManifest(
        std::string_view(json.constData(), static_cast<std::size_t>(json.size())));
  }
  if (samples == m_samples && m_sampleRows.size() == samples.size()) return;
  m_samples = std::move(samples);
  rebuildSamples();
}

void StartScreen::rebuildCards() {
  // A card's own click can lead here through the callbacks. deleteLater() lets that card finish
  // handling its signal before it is destroyed.
  for (RecentCard* card : m_cards) card->deleteLater();
  m_cards.clear();
  // Read once, so that all cards of a rebuild measure their age from the same moment.
  const std::int64_t now = m_now();
  for (const app::RecentEntry& entry : m_recent) {
    auto* card = new RecentCard(m_grid, entry, now, [this](const app::RecentEntry& e) {
      if (m_actions.removeRecent) m_actions.removeRecent(e);
    });
    QObject::connect(card, &QAbstractButton::clicked, this, [this, card] {
      if (m_actions.openRecent) m_actions.openRecent(card->entry());
    });
    card->setDark(m_dark);
    card->setCoarsePointer(m_coarse);
    m_cards.push_back(card);
  }
  m_recentSection->setVisible(!m_recent.empty());
  // The preferred width depends on whether there are recent files, so it is set again; this also
  // puts the new cards into the grid, which nothing above has done.
  fitColumn();
}

void StartScreen::fitColumn() {
  // At most 520 pixels, or 780 with recent cards; narrow windows get what they allow.
  const int preferred = m_recent.empty() ? kColumnWidth : kColumnWidthWithRecent;
  // With recent cards, a viewport 1000 wide gives 780 and one 600 wide gives 568; the column does
  // not go below 200.
  m_column->setFixedWidth(std::min(preferred, std::max(200, viewport()->width() - 32)));
  arrangeCards();
}

// Empties the grid and fills it again in list order. Only the layout's items are deleted; the
// cards belong to m_grid and are reused, so this can run on every resize.
void StartScreen::arrangeCards() {
  const int available =
      std::max(kCardMinWidth, std::min(m_column->width(), viewport()->width() - 32));
  const bool narrow = m_windowWidth <= kNarrowWindow;
  // A row of n cards has n - 1 gaps, so one gap is added before dividing: 780 gives 790 / 190 = 4
  // columns and 568 gives 578 / 190 = 3. The lower limit of 1 keeps the divisions below valid.
  m_columns = narrow ? 1 : std::max(1, (available + kCardGap) / (kCardMinWidth + kCardGap));
  while (QLayoutItem* item = m_gridLayout->takeAt(0)) delete item;
  // A grid layout does not forget columns it once had. Without this reset, going from four columns
  // to two would keep stretch on the two empty ones and squeeze the cards.
  for (int c = 0; c < m_gridLayout->columnCount(); ++c) m_gridLayout->setColumnStretch(c, 0);
  for (std::size_t i = 0; i < m_cards.size(); ++i) {
    RecentCard* card = m_cards[i];
    card->setSideways(narrow);
    const int index = static_cast<int>(i);
    // Fills row by row: with 4 columns, the card at index 5 goes to row 1, column 1.
    m_gridLayout->addWidget(card, index / m_columns, index % m_columns);
    // A child added to a parent that is already visible stays hidden until it is shown.
    card->show();
  }
  // Equal stretch shares the width evenly among the columns in use.
  for (int c = 0; c < m_columns; ++c) m_gridLayout->setColumnStretch(c, 1);
}

void StartScreen::rebuildSamples() {
  for (SampleRow* row : m_sampleRows) row->deleteLater();
  m_sampleRows.clear();
  for (const app::SampleEntry& sample : m_samples) {
    auto* row = new SampleRow(m_sampleList->parentWidget(), sample);
    // The file name is captured by value, so the handler does not depend on m_samples, which a
    // later load replaces.
    QObject::connect(row, &QAbstractButton::clicked, this, [this, file = sample.file] {
      if (m_actions.openSample) m_actions.openSample(app::sampleAddress(file), file);
    });
    row->setDark(m_dark);
    m_sampleList->addWidget(row);
    m_sampleRows.push_back(row);
  }
  m_samplesSection->setVisible(!m_samples.empty());
}

void StartScreen::resizeEvent(QResizeEvent* event) {
  // The base class goes first because it settles the scroll bars, which can change the viewport
  // width that fitColumn() reads.
  QScrollArea::resizeEvent(event);
  fitColumn();
}

int StartScreen::contentWidth() const {
  return m_column->width();
}

// The vector is a copy but the cards are not: the next rebuild schedules them for deletion, so the
// pointers should not be kept across setRecent().
std::vector<RecentCard*> StartScreen::cards() const {
  return m_cards;
}

std::vector<SampleRow*> StartScreen::sampleRows() const {
  return m_sampleRows;
}

bool StartScreen::showsRecent() const {
  // isHidden() reports the section's own setting, so the answer holds even while the start screen
  // itself is not on display; isVisible() would be false then.
  return !m_recentSection->isHidden();
}

bool StartScreen::showsSamples() const {
  return !m_samplesSection->isHidden();
}

}  // namespace tavrin::window
