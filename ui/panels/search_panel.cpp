/*
 * Runs the search field, its options and a hand-painted list of hits that screen readers can also
 * walk through. SearchPanel changes no search state: edits, toggles and steps leave as signals,
 * and render writes the resulting state back into the widgets. HitList turns the hits into rows, a
 * header per run of hits in one layout and a row per hit, with fixed tops and heights. Painting,
 * hit testing, scrolling and the accessible items all use those rows, so layoutRows has to run
 * after they change and before anything asks for a position.
 */
#include "ui/panels/search_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "ui/app/panel_rules.h"
#include "ui/chrome/chrome.h"
#include "ui/chrome/chrome_button.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

QString text(const char* key) {
  return QString::fromStdString(i18n::messageText(key));
}

// A query of spaces alone counts as no query, so the hint is shown and not "no results".
bool blank(const std::string& s) {
  return QString::fromStdString(s).trimmed().isEmpty();
}

// An index outside the scene's layouts gives an empty title; the header row is still made, without
// text.
QString layoutTitle(const scene::Scene& scene, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= scene.layouts.size()) return {};
  const scene::SceneLayout& layout = scene.layouts[static_cast<std::size_t>(index)];
  return layout.isModel ? text("layouts.model") : QString::fromStdString(layout.name);
}

// The marked match: black on amber, whatever the scheme.
const QColor kMatchBackground(0xff, 0xd5, 0x4a);
constexpr int kHeaderHeight = 26;
// Used for painting the mark and for finding it under the pointer, so the two agree.
constexpr int kHiddenIcon = 12;

// A screen reader sees the painted list as a list with one item per hit, reads each hit's
// snippet and place, and chooses a hit by pressing its item.
class HitItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  HitItemAccessible(HitList* list, int hit) : m_list(list), m_hit(hit) {}

  // An item outlives the search it was made for. When a later result is shorter, the items past
  // its end report themselves invalid instead of reading a row that is gone.
  [[nodiscard]] bool isValid() const override { return m_list && m_hit < m_list->hitCount(); }
  // A painted row has no object behind it, which is why the items are registered by hand and
  // tracked by id.
  [[nodiscard]] QObject* object() const override { return nullptr; }
  [[nodiscard]] QWindow* window() const override {
    return m_list ? m_list->window()->windowHandle() : nullptr;
  }
  [[nodiscard]] QAccessibleInterface* parent() const override {
    return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
  }
  [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
  [[nodiscard]] int childCount() const override { return 0; }
  [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  [[nodiscard]] QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return m_list->hitName(m_hit);
    if (t == QAccessible::Description) return m_list->hitDescription(m_hit);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  [[nodiscard]] QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = m_list->hitRect(m_hit);
    // hitRect is relative to the viewport, while assistive tools expect screen coordinates.
    return {m_list->viewport()->mapToGlobal(r.topLeft()), r.size()};
  }
  [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }
  [[nodiscard]] QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.focusable = true;
    s.selected = m_list->activeHit() == m_hit;
    s.active = s.selected;
    // Rows scrolled out of view still exist for a reader, marked as off screen.
    s.offscreen = !m_list->viewport()->rect().intersects(m_list->hitRect(m_hit));
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }

  [[nodiscard]] QStringList actionNames() const override {
    return {pressAction(), setFocusAction()};
  }
  void doAction(const QString& name) override {
    // A row cannot take keyboard focus by itself, so focusing it does the same as pressing it: the
    // hit is chosen.
    if (isValid() && (name == pressAction() || name == setFocusAction())) {
      m_list->chooseHit(m_hit);
    }
  }
  [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<HitList> m_list;
  int m_hit;
};

class HitListAccessible final : public QAccessibleWidget {
 public:
  // The list of ids is shared with the handler below, so it lives on until both this interface and
  // the list are done with it, whichever goes first.
  explicit HitListAccessible(HitList* list)
      : QAccessibleWidget(list, QAccessible::List),
        m_items(std::make_shared<std::vector<QAccessible::Id>>()) {
    // Items belong to no object, so the cache keeps them until the list goes.
    QObject::connect(list, &QObject::destroyed, [items = m_items] {
      for (const QAccessible::Id id : *items) QAccessible::deleteAccessibleInterface(id);
      items->clear();
    });
  }

  [[nodiscard]] int childCount() const override { return list()->hitCount(); }
  // Items are made on demand and in order: asking for index 4 with two registered creates 2, 3 and
  // 4. An item knows only its position, so after a new search the same item speaks for the new hit
  // there.
  [[nodiscard]] QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    std::vector<QAccessible::Id>& items = *m_items;
    while (items.size() <= static_cast<std::size_t>(index)) {
      items.push_back(QAccessible::registerAccessibleInterface(
          new HitItemAccessible(list(), static_cast<int>(items.size()))));
    }
    return QAccessible::accessibleInterface(items[static_cast<std::size_t>(index)]);
  }
  [[nodiscard]] int indexOfChild(const QAccessibleInterface* item) const override {
    const std::vector<QAccessible::Id>& items = *m_items;
    // Items left over from a longer result are beyond childCount and are not found.
    for (std::size_t i = 0; i < items.size() && i < static_cast<std::size_t>(childCount()); ++i) {
      if (QAccessible::accessibleInterface(items[i]) == item) return static_cast<int>(i);
    }
    return -1;
  }
  // Takes screen coordinates. A point on a layout header or below the last row belongs to no item.
  [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
      if (list()->hitRect(i).contains(local)) return child(i);
    }
    return nullptr;
  }

 private:
  [[nodiscard]] HitList* list() const { return static_cast<HitList*>(widget()); }

  std::shared_ptr<std::vector<QAccessible::Id>> m_items;
};

// Qt offers every kind of object to an installed factory; a null answer leaves the others to the
// remaining factories.
QAccessibleInterface* hitListAccessible(const QString&, QObject* object) {
  auto* list = qobject_cast<HitList*>(object);
  return list ? new HitListAccessible(list) : nullptr;
}

}  // namespace

SearchPanel::SearchPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("searchPanel");
  setAccessibleName(text("search.title"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 6, 8);
  column->setSpacing(8);

  auto* bar = new QHBoxLayout();
  bar->setSpacing(2);
  m_query = new QLineEdit(this);
  m_query->setPlaceholderText(text("search.placeholder"));
  m_query->setAccessibleName(text("search.placeholder"));
  m_query->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  // Lets the panel take Enter, the arrows and Escape before the field does, and follow the field's
  // width.
  m_query->installEventFilter(this);
  // A child of the field and in no layout: render and eventFilter place it by hand over the
  // field's right end.
  m_counter = new QLabel(m_query);
  m_counter->setObjectName("panelCount");
  // A click on the counter goes through to the field and sets the cursor there.
  m_counter->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_previous = new ChromeButton(Icon::chevronUp, this);
  m_previous->setTip(text("search.prev"));
  m_next = new ChromeButton(Icon::chevronDown, this);
  m_next->setTip(text("search.next"));
  m_close = new ChromeButton(Icon::cross, this);
  m_close->setTip(text("common.close"));
  bar->addWidget(m_query, 1);
  bar->addWidget(m_previous);
  bar->addWidget(m_next);
  bar->addWidget(m_close);
  column->addLayout(bar);

  auto* options = new QHBoxLayout();
  options->setSpacing(6);
  m_exact = new QPushButton(text("search.exactShort"), this);
  m_exact->setToolTip(text("search.exact"));
  m_wholeWord = new QPushButton(text("search.wholeWordShort"), this);
  m_wholeWord->setToolTip(text("search.wholeWord"));
  // Both chips share one object name, which lets a style sheet address them together.
  for (QPushButton* chip : {m_exact, m_wholeWord}) {
    chip->setObjectName("chip");
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setAccessibleDescription(chip->toolTip());
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    options->addWidget(chip);
  }
  m_found = new QLabel(this);
  m_found->setObjectName("panelCount");
  m_found->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Hidden without results, it keeps its room: otherwise the row's spare width would go
  // between the chips and spread them across the panel.
  QSizePolicy foundPolicy = m_found->sizePolicy();
  foundPolicy.setRetainSizeWhenHidden(true);
  m_found->setSizePolicy(foundPolicy);
  options->addWidget(m_found, 1);
  column->addLayout(options);

  m_message = new QLabel(this);
  m_message->setObjectName("panelMessage");
  m_message->setWordWrap(true);
  m_message->setTextFormat(Qt::PlainText);
  column->addWidget(m_message);
  m_warning = new QLabel(this);
  m_warning->setObjectName("searchWarning");
  m_warning->setWordWrap(true);
  column->addWidget(m_warning);
  m_list = new HitList(this);
  column->addWidget(m_list, 1);
  // With a factor of 0 the stretch gets nothing beside the list; when the list is hidden, it takes
  // the spare height and keeps the message at the top.
  column->addStretch(0);

  // textEdited reports only the user's typing and clicked only the user's presses. The setText and
  // setChecked calls in render raise neither, so writing the state back starts no new search.
  QObject::connect(m_query, &QLineEdit::textEdited, this,
                   [this](const QString& q) { emit queryEdited(q); });
  QObject::connect(m_exact, &QPushButton::clicked, this,
                   [this](bool on) { emit exactToggled(on); });
  QObject::connect(m_wholeWord, &QPushButton::clicked, this,
                   [this](bool on) { emit wholeWordToggled(on); });
  QObject::connect(m_previous, &ChromeButton::clicked, this, [this] { emit stepRequested(-1); });
  QObject::connect(m_next, &ChromeButton::clicked, this, [this] { emit stepRequested(1); });
  QObject::connect(m_close, &ChromeButton::clicked, this, [this] { emit closeRequested(); });
  QObject::connect(m_list, &HitList::hitChosen, this, [this](int i) { emit hitChosen(i); });
}

void SearchPanel::render(const app::AppState& state, bool darkChrome, bool coarsePointer) {
  const QString query = QString::fromStdString(state.searchQuery);
  // Setting the same text again would throw the cursor to the end while the user types in the
  // middle.
  if (m_query->text() != query) m_query->setText(query);
  m_exact->setChecked(state.searchExact);
  m_wholeWord->setChecked(state.searchWholeWord);
  const int small = coarsePointer ? 40 : 32;
  for (ChromeButton* b : {m_previous, m_next, m_close}) b->setChrome(darkChrome, small, 18);
  // The icon is drawn for one colour scheme and replaced only when that changes, or on the first
  // render.
  if (!m_iconsStyled || m_iconsDark != darkChrome) {
    m_iconsStyled = true;
    m_iconsDark = darkChrome;
    for (QAction* a : m_query->actions()) m_query->removeAction(a);
    // The field's icon is a button to assistive tools: named, it reads as what it is.
    QAction* icon =
        m_query->addAction(QIcon(iconPixmap(Icon::magnifier, chromeColors(darkChrome).mutedText, 16,
                                            devicePixelRatioF())),
                           QLineEdit::LeadingPosition);
    icon->setText(QString::fromStdString(i18n::messageText("search.queryIcon")));
    QObject::connect(icon, &QAction::triggered, m_query, [this] { m_query->setFocus(); });
  }

  const search::SearchResult& result = state.searchResult;
  const auto total = static_cast<std::int64_t>(result.hits.size());
  const bool hasQuery = !blank(state.searchQuery);
  const bool hasTexts = state.scene && !state.scene->texts.empty();
  m_previous->setEnabled(total > 0);
  m_next->setEnabled(total > 0);
  m_counter->setVisible(hasQuery);
  // activeHit counts from 0 and the counter from 1: activeHit 2 among 14 hits shows 3 and 14.
  m_counter->setText(
      total > 0 ? QString::fromStdString(i18n::messageText(
                      "search.counter", {{"current", state.activeHit + 1}, {"total", total}}))
                : QStringLiteral("0"));
  // The label has to take its new size first, because its position and the text margin are worked
  // out from its width.
  m_counter->adjustSize();
  m_counter->move(m_query->width() - m_counter->width() - 8,
                  (m_query->height() - m_counter->height()) / 2);
  // Typed text ends before the counter: one 40 wide in a field of 300 stands at x = 252 and
  // reserves 48.
  m_query->setTextMargins(0, 0, hasQuery ? m_counter->width() + 8 : 0, 0);
  m_found->setVisible(hasQuery && total > 0);
  m_found->setText(QString::fromStdString(i18n::messageText("search.found", {{"count", total}})));

  // The first reason that applies wins: a drawing without texts, then an empty query, then a query
  // without hits. An empty message means there is something to list.
  QString message;
  if (!hasTexts) {
    message = text("search.noTexts");
  } else if (!hasQuery) {
    message = text("search.hint");
  } else if (total == 0) {
    message = text("search.noResults");
  }
  m_message->setText(message);
  m_message->setVisible(!message.isEmpty());
  const bool listed = message.isEmpty();
  m_warning->setVisible(listed && result.truncated);
  m_warning->setText(
      QString::fromStdString(i18n::messageText("search.truncated", {{"count", total}})));
  m_list->setVisible(listed);
  // The list is kept up to date even while hidden, so its rows are ready when it is shown.
  m_list->render(state, darkChrome, coarsePointer);

  // Each new token is one request for the focus. Remembering it keeps later renders from pulling
  // the focus back into the field.
  if (state.searchFocusToken != m_focusToken) {
    m_focusToken = state.searchFocusToken;
    m_query->setFocus(Qt::ShortcutFocusReason);
    m_query->selectAll();
  }
}

QString SearchPanel::counterText() const {
  return m_counter->text();
}

bool SearchPanel::counterShown() const {
  return !m_counter->isHidden();
}

// Asks for the label's own hidden flag, so the answer does not depend on whether the panel itself
// is on screen.
QString SearchPanel::foundText() const {
  return m_found->isHidden() ? QString() : m_found->text();
}

QString SearchPanel::messageText() const {
  return m_message->isHidden() ? QString() : m_message->text();
}

QString SearchPanel::warningText() const {
  return m_warning->isHidden() ? QString() : m_warning->text();
}

bool SearchPanel::eventFilter(QObject* watched, QEvent* event) {
  // The resize is only used to move the counter and then goes on to the field as usual.
  if (watched == m_query && event->type() == QEvent::Resize) {
    m_counter->move(m_query->width() - m_counter->width() - 8,
                    (m_query->height() - m_counter->height()) / 2);
  }
  if (watched != m_query || event->type() != QEvent::KeyPress) {
    return QWidget::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit stepRequested((key->modifiers() & Qt::ShiftModifier) ? -1 : 1);
      return true;
    case Qt::Key_Down: emit stepRequested(1); return true;
    case Qt::Key_Up: emit stepRequested(-1); return true;
    case Qt::Key_Escape:
      // Escape works in two steps: the first press empties the field, the next one, in an empty
      // field, is reported to the owner.
      if (m_query->text().isEmpty()) {
        emit escapeInEmptyField();
      } else {
        m_query->clear();
        // clear() does not raise textEdited, so the empty query has to be announced here.
        emit queryEdited(QString());
      }
      return true;
    default: return QWidget::eventFilter(watched, event);
  }
}

void SearchPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_query->setFocus(Qt::OtherFocusReason);
}

HitList::HitList(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, moves would arrive only while a button is held, and rows would not light up
  // under the pointer.
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::PointingHandCursor);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  // The factory serves the whole process; the static makes the first list install it and later
  // ones skip it.
  static const bool installed = [] {
    QAccessible::installFactory(hitListAccessible);
    return true;
  }();
  (void)installed;
}

// Rebuilds the rows when the search or the hidden layers change, and only measures them again when
// the style does. The order matters: rows, then positions, then the news to screen readers, then
// scrolling to the active hit.
void HitList::render(const app::AppState& state, bool darkChrome, bool coarsePointer) {
  const bool restyle = darkChrome != m_dark || coarsePointer != m_coarse;
  m_dark = darkChrome;
  m_coarse = coarsePointer;
  const bool rebuild = state.searchRevision != m_revision || state.hiddenLayers != m_hidden;
  // Without a scene the new revision is not recorded, so the rebuild is made up for in the first
  // render that has one.
  if (rebuild && state.scene) {
    m_revision = state.searchRevision;
    m_hidden = state.hiddenLayers;
    m_rows.clear();
    int layout = -1;
    const std::vector<search::SearchHit>& hits = state.searchResult.hits;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      const scene::TextEntry& entry = *hits[i].entry;
      // A header goes in wherever the layout changes from one hit to the next: layouts 0, 0, 1
      // give header, hit, hit, header, hit. Hits of one layout must therefore follow one another,
      // or its header appears twice. The test for the first hit covers an entry whose layout index
      // is itself -1.
      if (i == 0 || entry.layoutIndex != layout) {
        layout = entry.layoutIndex;
        Row header;
        header.header = layoutTitle(*state.scene, layout).toUpper();
        m_rows.push_back(std::move(header));
      }
      const search::Snippet snippet = search::hitSnippet(hits[i]);
      Row row;
      // The position in the result, which the signals, activeHit and the accessible items use; it
      // differs from the row number, as headers count as rows.
      row.hit = static_cast<int>(i);
      // The texts are copied into the row, so painting does not reach back into the search result.
      row.before = QString::fromStdString(snippet.before);
      row.match = QString::fromStdString(snippet.match);
      row.after = QString::fromStdString(snippet.after);
      row.detail = QString::fromStdString(app::hitDetailLine(entry));
      row.onHiddenLayer = !app::hiddenLayersOf(entry, state.hiddenLayers).empty();
      m_rows.push_back(std::move(row));
    }
    layoutRows();
  } else if (restyle) {
    layoutRows();
  }
  if (rebuild && state.scene && QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
  }
  // Only a change of the active hit scrolls, so a list the user has scrolled by hand stays put
  // across other renders.
  if (state.activeHit != m_active) {
    m_active = state.activeHit;
    if (m_active >= 0) scrollToHit(m_active);
    if (m_active >= 0 && QAccessible::isActive()) {
      QAccessibleEvent event(this, QAccessible::Selection);
      event.setChild(m_active);
      QAccessible::updateAccessibility(&event);
    }
  }
  viewport()->update();
}

const HitList::Row* HitList::hitRow(int index) const {
  for (const Row& row : m_rows) {
    if (row.hit == index) return &row;
  }
  return nullptr;
}

// Counts the rows that were built, not the hits in the state, so the number fits what is painted.
int HitList::hitCount() const {
  return static_cast<int>(
      std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.hit >= 0; }));
}

QString HitList::hitName(int index) const {
  const Row* row = hitRow(index);
  return row ? (row->before + row->match + row->after).trimmed() : QString();
}

QString HitList::hitDescription(int index) const {
  const Row* row = hitRow(index);
  if (!row) return {};
  return row->onHiddenLayer ? row->detail + QStringLiteral(" · ") + text("search.hiddenLayer")
                            : row->detail;
}

// A request for a hit that has no row, such as one from an outdated item, is dropped.
void HitList::chooseHit(int index) {
  if (hitRow(index)) emit hitChosen(index);
}

void HitList::layoutRows() {
  const int padding = m_coarse ? 10 : 7;
  QFont detail = font();
  detail.setPixelSize(11);
  // Padding above and below, the snippet line, a gap of 2 and the detail line: line heights of 16
  // and 13 give 14 + 16 + 2 + 13 = 45, or 51 for a coarse pointer. paintEvent places its lines by
  // the same sums.
  const int hitHeight = 2 * padding + fontMetrics().height() + 2 + QFontMetrics(detail).height();
  int y = 0;
  for (Row& row : m_rows) {
    row.top = y;
    row.height = row.hit < 0 ? kHeaderHeight : hitHeight;
    y += row.height;
  }
  m_contentHeight = y;
  // Content of 1000 in a viewport of 400 scrolls from 0 to 600; content that fits gives 0 and no
  // scrolling.
  verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(hitHeight);
}

void HitList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutRows();
}

// In viewport coordinates, so the result moves with scrolling and may lie outside the visible
// part. An unknown hit gives an empty rectangle.
QRect HitList::hitRect(int index) const {
  for (const Row& row : m_rows) {
    if (row.hit == index) {
      return {0, row.top - verticalScrollBar()->value(), viewport()->width(), row.height};
    }
  }
  return {};
}

// Scrolls as little as possible and not at all for a row in full view. With a viewport of 400
// scrolled to 100, a row at 520 with height 45 ends at 565, beyond 500, and the bar goes to 165.
void HitList::scrollToHit(int index) {
  for (const Row& row : m_rows) {
    if (row.hit != index) continue;
    QScrollBar* bar = verticalScrollBar();
    if (row.top < bar->value()) {
      bar->setValue(row.top);
    } else if (row.top + row.height > bar->value() + viewport()->height()) {
      bar->setValue(row.top + row.height - viewport()->height());
    }
    return;
  }
}

std::vector<QString> HitList::lines() const {
  std::vector<QString> out;
  for (const Row& row : m_rows) {
    out.push_back(row.hit < 0 ? row.header : row.before + row.match + row.after);
  }
  return out;
}

int HitList::rowAt(int y) const {
  const int content = y + verticalScrollBar()->value();
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    // The lower edge belongs to the next row, so neighbours never both match. Below the last row
    // the result is -1.
    if (content >= m_rows[i].top && content < m_rows[i].top + m_rows[i].height) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void HitList::paintEvent(QPaintEvent*) {
  const ChromeColors& c = chromeColors(m_dark);
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const int scroll = verticalScrollBar()->value();
  const int width = viewport()->width();
  const int padding = m_coarse ? 10 : 7;
  QFont header = font();
  header.setPixelSize(11);
  header.setWeight(QFont::DemiBold);
  header.setLetterSpacing(QFont::PercentageSpacing, 104);
  QFont detail = font();
  detail.setPixelSize(11);
  const QFontMetrics main(font());
  const QFontMetrics small(detail);

  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    const Row& row = m_rows[i];
    const int top = row.top - scroll;
    if (top + row.height < 0) continue;
    // Tops only grow from row to row, so nothing after this one can be visible.
    if (top > viewport()->height()) break;
    if (row.hit < 0) {
      p.setFont(header);
      p.setPen(c.mutedText);
      p.drawText(QRect(8, top, width - 16, row.height), Qt::AlignLeft | Qt::AlignBottom,
                 row.header);
      continue;
    }
    const QRect box(0, top, width, row.height);
    // The active hit goes before the hover, and its accent bar tells it apart when both have the
    // same background.
    if (row.hit == m_active) {
      p.fillRect(box, c.surface2);
      p.fillRect(QRect(0, top, 3, row.height), c.accent);
    } else if (static_cast<int>(i) == m_hover) {
      p.fillRect(box, c.surface2);
    }
    // The snippet on one line: before, the marked match, after, cut at the right edge.
    p.setFont(font());
    p.setOpacity(row.onHiddenLayer ? 0.6 : 1.0);
    const int baseline = top + padding + main.ascent();
    const int right = width - 8;
    int x = 10;
    // Draws a piece at x and moves x on. A piece that had to be cut sets x to the right edge,
    // which suppresses the rest: with right = 292 and x = 210, a match 100 wide is cut to fit 82
    // and the text after it is not drawn.
    const auto drawPiece = [&](const QString& piece, bool marked) {
      if (piece.isEmpty() || x >= right) return;
      const QString shown = main.elidedText(piece, Qt::ElideRight, right - x);
      const int w = main.horizontalAdvance(shown);
      if (marked) {
        p.setPen(Qt::NoPen);
        p.setBrush(kMatchBackground);
        p.drawRoundedRect(QRectF(x - 1, top + padding - 1, w + 2, main.height() + 2), 3, 3);
        p.setPen(Qt::black);
      } else {
        p.setPen(c.text);
      }
      p.drawText(x, baseline, shown);
      x += w;
      if (shown != piece) x = right;
    };
    drawPiece(row.before, false);
    drawPiece(row.match, true);
    drawPiece(row.after, false);

    // Only the snippet is dimmed on a hidden layer; the mark and the detail line keep full
    // strength.
    p.setOpacity(1.0);
    p.setFont(detail);
    p.setPen(c.mutedText);
    int dx = 10;
    const int detailTop = top + padding + main.height() + 2;
    if (row.onHiddenLayer) {
      p.drawPixmap(dx, detailTop + (small.height() - kHiddenIcon) / 2,
                   iconPixmap(Icon::eyeOff, c.mutedText, kHiddenIcon, devicePixelRatioF()));
      // The detail text starts at 10 + 12 + 4 = 26 here; viewportEvent takes everything left of
      // that as the mark.
      dx += kHiddenIcon + 4;
    }
    p.drawText(QRect(dx, detailTop, right - dx, small.height()), Qt::AlignLeft | Qt::AlignVCenter,
               small.elidedText(row.detail, Qt::ElideRight, right - dx));
  }
}

void HitList::mousePressEvent(QMouseEvent* event) {
  const int row = rowAt(static_cast<int>(event->position().y()));
  // Headers and the empty space below the rows choose nothing, nor does any button but the left.
  if (row >= 0 && m_rows[static_cast<std::size_t>(row)].hit >= 0 &&
      event->button() == Qt::LeftButton) {
    emit hitChosen(m_rows[static_cast<std::size_t>(row)].hit);
  }
}

void HitList::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(static_cast<int>(event->position().y()));
  // m_hover holds a row number, not a hit number, as paintEvent compares it with its row counter.
  // Headers do not light up.
  const int hover = row >= 0 && m_rows[static_cast<std::size_t>(row)].hit >= 0 ? row : -1;
  if (hover != m_hover) {
    m_hover = hover;
    viewport()->update();
  }
}

void HitList::leaveEvent(QEvent*) {
  m_hover = -1;
  viewport()->update();
}

bool HitList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The hidden-layer mark explains itself.
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos().y());
    if (row >= 0) {
      const Row& r = m_rows[static_cast<std::size_t>(row)];
      const int padding = m_coarse ? 10 : 7;
      // Top of the detail line in viewport coordinates, reckoned as in paintEvent without the gap
      // of 2, so the sensitive area begins slightly above the mark.
      const int markTop = r.top - verticalScrollBar()->value() + padding + fontMetrics().height();
      if (r.onHiddenLayer && help->pos().x() < 10 + kHiddenIcon + 4 && help->pos().y() >= markTop) {
        QToolTip::showText(help->globalPos(), text("search.hiddenLayer"), viewport());
        return true;
      }
    }
    // Anywhere else a tip still showing is taken down, and the event ends here.
    QToolTip::hideText();
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace tavrin::window
