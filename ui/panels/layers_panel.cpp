/*
 * Shows a drawing's layers as a filtered list and turns clicks and keys into signals. State flows
 * one way: render() takes the scene and the hidden set, hands them to the model and the look to
 * the delegate, and the view paints from both. A click changes no visibility here; it leaves as a
 * signal, and the row changes when render() is next called with a new set. The delegate's
 * rectangles serve both painting and hit testing, so the two must change together. The panel's
 * shared pointer to the scene keeps alive the layers the model points at.
 */
#include "ui/panels/layers_panel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "ui/app/panel_rules.h"
#include "ui/chrome/chrome.h"
#include "ui/chrome/chrome_button.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

// No default is passed, so a key without a text shows up as the key itself.
QString message(const char* key) {
  return QString::fromStdString(i18n::messageText(key));
}

constexpr int kIconPx = 16;
constexpr int kSwatch = 14;
constexpr double kHiddenOpacity = 0.45;

}  // namespace

LayerListModel::LayerListModel(QObject* parent) : QAbstractListModel(parent) {}

// The reset also invalidates persistent indexes, so a press begun on the old list cannot end as a
// click on the new one.
void LayerListModel::setLayers(std::vector<const scene::LayerInfo*> listed) {
  beginResetModel();
  m_listed = std::move(listed);
  endResetModel();
}

// Only the check state is announced, since hiding a layer changes nothing else in its row. With 3
// listed layers the range is rows 0 to 2; an empty list has no first index to name, hence the
// guard.
void LayerListModel::setHidden(const app::LayerSet& hidden) {
  if (hidden == m_hidden) return;
  m_hidden = hidden;
  if (!m_listed.empty()) {
    emit dataChanged(index(0), index(static_cast<int>(m_listed.size()) - 1), {Qt::CheckStateRole});
  }
}

// The one range check for rows. An invalid QModelIndex has row -1 and so gives nullptr, which
// data(), flags() and the view's nameAt() rely on.
const scene::LayerInfo* LayerListModel::layerAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= m_listed.size()) return nullptr;
  return m_listed[static_cast<std::size_t>(row)];
}

// A row outside the list counts as not visible.
bool LayerListModel::layerVisible(int row) const {
  const scene::LayerInfo* layer = layerAt(row);
  return layer && !m_hidden.contains(layer->name);
}

// The list is flat: rows hang under the invalid root index only, so a real item reports no
// children.
int LayerListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_listed.size());
}

QVariant LayerListModel::data(const QModelIndex& index, int role) const {
  const scene::LayerInfo* layer = layerAt(index.row());
  if (!layer || index.column() != 0) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return QString::fromStdString(layer->name);
    case Qt::CheckStateRole: return layerVisible(index.row()) ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole: return message("layers.rowHint");
    case Qt::AccessibleDescriptionRole: {
      // What the marks and the count say to the eye, said to a screen reader.
      QString text = QString::fromStdString(i18n::countText(layer->entityCount));
      if (layer->frozen) text += ", " + message("layers.frozen");
      if (layer->locked) text += ", " + message("layers.locked");
      return text;
    }
    case ColourRole: return layer->color;
    case FrozenRole: return layer->frozen;
    case LockedRole: return layer->locked;
    case CountRole: return QString::fromStdString(i18n::countText(layer->entityCount));
    default: return {};
  }
}

// Rows are not selectable. They are marked checkable, but the model has no setData() of its own,
// so the check state changes only through setHidden().
Qt::ItemFlags LayerListModel::flags(const QModelIndex& index) const {
  if (!layerAt(index.row())) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

namespace {

// The frozen and locked marks' places, right to left before the count, as painted.
struct RowMarks {
  QRect frozen;
  QRect locked;
  // The x where the room for the name ends. Without marks it lies 6 pixels left of the count.
  int nameRight = 0;
};

// Used by paint() and by the tooltips, so a mark's tooltip lies exactly over its picture. The 11
// pixel font must match the one paint() uses for the count, or the marks would shift. Example: a
// toggle area from x 4 to 265 and a count 20 wide give 232; a locked mark then starts at 218, a
// frozen one at 200, and the name ends at 196. A mark that is not set keeps an empty rectangle.
RowMarks rowMarks(const QRect& toggle, const QString& count, const QFont& font, bool frozen,
                  bool locked) {
  QFont small = font;
  small.setPixelSize(11);
  const int mid = toggle.top() + toggle.height() / 2;
  // QRect::right() is the last pixel inside, so 1 is added to get the edge.
  int right = toggle.right() + 1 - 8 - QFontMetrics(small).horizontalAdvance(count) - 6;
  RowMarks marks;
  if (locked) {
    right -= 14;
    marks.locked = QRect(right, mid - 7, 14, 14);
    right -= 4;
  }
  if (frozen) {
    right -= 14;
    marks.frozen = QRect(right, mid - 7, 14, 14);
    right -= 4;
  }
  marks.nameRight = right;
  return marks;
}

// The larger size gives a finger enough to hit. It also sets the room kept in toggleRect() and the
// least row height.
int isolateSize(bool coarse) {
  return coarse ? 44 : 28;
}

}  // namespace

// Only stores the values. The coarse flag changes the row height, so the view must be laid out
// again afterwards, as render() does.
void LayerRowDelegate::setLook(bool darkBackground, bool darkChrome, bool coarse) {
  m_darkBackground = darkBackground;
  m_darkChrome = darkChrome;
  m_coarse = coarse;
}

void LayerRowDelegate::setHover(int row, bool onIsolate) {
  m_hoverRow = row;
  m_hoverIsolate = onIsolate;
}

// For a row 300 wide starting at 0 with a fine pointer, the button starts at 300 - 4 - 28 = 268
// and leaves 4 pixels at the right edge. toggleRect() ends at 266, so a gap of 2 pixels lies
// between them.
QRect LayerRowDelegate::isolateRect(const QRect& row) const {
  const int size = isolateSize(m_coarse);
  return {row.right() + 1 - 4 - size, row.top() + (row.height() - size) / 2, size, size};
}

QRect LayerRowDelegate::toggleRect(const QRect& row) const {
  // The isolate button keeps its room when it is not shown, so the rows do not shift.
  return {row.left() + 4, row.top(), row.width() - 8 - isolateSize(m_coarse) - 2, row.height()};
}

// With a font 17 pixels high a fine pointer gives 17 + 14 = 31. A coarse one gives 17 + 24 = 41,
// which is raised to 44 so that the isolate button fits.
int LayerRowDelegate::rowHeight(const QFontMetrics& metrics) const {
  const int padding = m_coarse ? 12 : 7;
  return std::max(std::max(kIconPx, metrics.height()) + 2 * padding, isolateSize(m_coarse));
}

QSize LayerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {200, rowHeight(option.fontMetrics)};
}

// Draws from left to right with x as a running edge, then the count and marks from the right, and
// last the name in the room between them. With the toggle area at x 4, the eye starts at 12, the
// swatch at 36 and the name at 58; if the marks end the name at 196, it gets 138 pixels.
void LayerRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const ChromeColors& c = chromeColors(m_darkChrome);
  // Icons are rendered for the screen's pixel ratio, so they stay sharp on a scaled display.
  const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
  const int row = index.row();
  const QRect t = toggleRect(option.rect);
  const bool focused = (option.state & QStyle::State_HasFocus) != 0;
  // The view paints its rows with one painter, so the opacity, font, pen and brush set here must
  // not leak into the next row.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  // The highlight marks the part that a click or Enter would act on: it is left out when the
  // pointer or the keyboard focus is on this row's isolate button.
  if ((row == m_hoverRow && !m_hoverIsolate) || (focused && m_isolateFocus != row)) {
    p->setPen(Qt::NoPen);
    p->setBrush(c.surface2);
    p->drawRoundedRect(t, 6, 6);
  }
  const bool visible = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  const int mid = t.top() + t.height() / 2;
  int x = t.left() + 8;
  p->drawPixmap(
      x, mid - kIconPx / 2,
      iconPixmap(visible ? Icon::eye : Icon::eyeOff, visible ? c.text : c.mutedText, kIconPx, dpr));
  x += kIconPx + 8;

  // Only the swatch and the name fade for a hidden layer. The eye shows the state by its shape and
  // colour, and the count and marks stay readable.
  p->setOpacity(visible ? 1.0 : kHiddenOpacity);
  const QColor swatch(QString::fromStdString(
      app::swatchColor(index.data(LayerListModel::ColourRole).toInt(), m_darkBackground)));
  p->setPen(QPen(c.border, 1));
  p->setBrush(swatch);
  // The half pixel puts the 1 pixel border on pixel centres, so antialiasing does not blur it over
  // two.
  p->drawRoundedRect(QRectF(x + 0.5, mid - kSwatch / 2 + 0.5, kSwatch - 1, kSwatch - 1), 3, 3);
  x += kSwatch + 8;

  const QString count = index.data(LayerListModel::CountRole).toString();
  const bool frozen = index.data(LayerListModel::FrozenRole).toBool();
  const bool locked = index.data(LayerListModel::LockedRole).toBool();
  const RowMarks marks = rowMarks(t, count, option.font, frozen, locked);
  QFont small = option.font;
  small.setPixelSize(11);
  const int countWidth = QFontMetrics(small).horizontalAdvance(count);
  p->setOpacity(1.0);
  p->setFont(small);
  p->setPen(c.mutedText);
  p->drawText(QRect(t.right() + 1 - 8 - countWidth, t.top(), countWidth, t.height()),
              Qt::AlignVCenter | Qt::AlignRight, count);
  if (locked) {
    p->drawPixmap(marks.locked.topLeft(), iconPixmap(Icon::padlock, c.mutedText, 14, dpr));
  }
  if (frozen) {
    p->drawPixmap(marks.frozen.topLeft(), iconPixmap(Icon::snowflake, c.mutedText, 14, dpr));
  }

  p->setFont(option.font);
  p->setOpacity(visible ? 1.0 : kHiddenOpacity);
  p->setPen(c.text);
  const int right = marks.nameRight;
  // A long name is cut with an ellipsis before it reaches the marks.
  const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                     Qt::ElideRight, right - x);
  p->drawText(QRect(x, t.top(), right - x, t.height()), Qt::AlignVCenter | Qt::AlignLeft, name);

  // The isolate button, drawn as the chrome's icon buttons are.
  p->setOpacity(1.0);
  const bool isolateFocused = focused && m_isolateFocus == row;
  if (m_coarse || row == m_hoverRow || isolateFocused) {
    const QRectF box = QRectF(isolateRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
    const int radius = chromeSizes(false).radius;
    if (row == m_hoverRow && m_hoverIsolate) {
      p->setPen(Qt::NoPen);
      p->setBrush(c.surface2);
      p->drawRoundedRect(box, radius, radius);
    }
    if (isolateFocused) {
      p->setPen(QPen(c.accent, 2));
      p->setBrush(Qt::NoBrush);
      // The ring is 2 pixels wide and drawn around its path, so the path moves in by 1 to keep the
      // ring inside the box, and the radius shrinks with it.
      p->drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    const int icon = m_coarse ? 18 : 16;
    p->drawPixmap(static_cast<int>(box.center().x()) - icon / 2,
                  static_cast<int>(box.center().y()) - icon / 2,
                  iconPixmap(Icon::focus, c.text, icon, dpr));
  }
  p->restore();
}

// The model and the delegate are children of the view, which deletes them.
LayerListView::LayerListView(QWidget* parent)
    : QListView(parent), m_model(new LayerListModel(this)), m_delegate(new LayerRowDelegate(this)) {
  setObjectName("panelList");
  setModel(m_model);
  setItemDelegate(m_delegate);
  // One height for every row: the view never measures the rows it does not show.
  setUniformItemSizes(true);
  // With no selection the current index alone says which row the keyboard acts on.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  // Without tracking, move events would come only while a button is held, and the hover look would
  // not follow the pointer.
  setMouseTracking(true);
  viewport()->setCursor(Qt::PointingHandCursor);
  setAccessibleName(message("layers.title"));
}

void LayerListView::relayout() {
  doItemsLayout();
  viewport()->update();
}

QString LayerListView::nameAt(const QModelIndex& index) const {
  const scene::LayerInfo* layer = m_model->layerAt(index.row());
  return layer ? QString::fromStdString(layer->name) : QString();
}

// A point below the last row has no index and clears the hover with -1. The whole viewport is
// repainted, since both the row left and the row entered change.
void LayerListView::setHover(const QPoint& at) {
  const QModelIndex index = indexAt(at);
  const bool onIsolate = index.isValid() && m_delegate->isolateRect(visualRect(index)).contains(at);
  m_delegate->setHover(index.isValid() ? index.row() : -1, onIsolate);
  viewport()->update();
}

// Remembers the row and which part of it was pressed; mouseReleaseEvent() compares both.
void LayerListView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  m_pressed = index;
  m_pressedIsolate =
      index.isValid() &&
      m_delegate->isolateRect(visualRect(index)).contains(event->position().toPoint());
  QListView::mousePressEvent(event);
}

void LayerListView::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const bool onIsolate =
      index.isValid() &&
      m_delegate->isolateRect(visualRect(index)).contains(event->position().toPoint());
  // A click needs the left button and a release on the same row and the same part. Pressing on the
  // name and letting go on that row's isolate button does nothing.
  const bool click = event->button() == Qt::LeftButton && index.isValid() && index == m_pressed &&
                     onIsolate == m_pressedIsolate;
  m_pressed = QPersistentModelIndex();
  QListView::mouseReleaseEvent(event);
  if (!click) return;
  // The name is copied before the signal goes out, so it stays valid if a receiver makes render()
  // replace the list.
  const QString name = nameAt(index);
  if (onIsolate) {
    emit isolated(name);
  } else {
    emit toggled(name);
  }
}

void LayerListView::mouseMoveEvent(QMouseEvent* event) {
  setHover(event->position().toPoint());
  QListView::mouseMoveEvent(event);
}

void LayerListView::leaveEvent(QEvent* event) {
  m_delegate->setHover(-1, false);
  viewport()->update();
  QListView::leaveEvent(event);
}

void LayerListView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (current.isValid()) {
        if (m_isolateFocus) {
          emit isolated(nameAt(current));
        } else {
          emit toggled(nameAt(current));
        }
      }
      // The key is taken even when there is no current row, so it does not travel on to the parent
      // widgets.
      event->accept();
      return;
    case Qt::Key_Right:
    case Qt::Key_Left:
      setIsolateFocus(event->key() == Qt::Key_Right);
      event->accept();
      return;
    default: break;
  }
  // The base class moves the current row first; only then can the isolate focus follow. Pressing
  // Down on the isolate button of row 3 lands on that of row 4.
  QListView::keyPressEvent(event);
  if (m_isolateFocus) m_delegate->setIsolateFocus(currentIndex().row());
}

// The view keeps whether the focus is on an isolate button, the delegate on which row. Both are
// set here so that keys and painting agree; with no current row the delegate gets -1.
void LayerListView::setIsolateFocus(bool on) {
  m_isolateFocus = on;
  m_delegate->setIsolateFocus(on && currentIndex().isValid() ? currentIndex().row() : -1);
  viewport()->update();
}

// Tab from a row goes to its button, and Tab from the button leaves the list. Shift+Tab from the
// button returns to the row, and from the row it leaves. Returning true tells Qt that the move is
// done.
bool LayerListView::focusNextPrevChild(bool next) {
  // The isolate button is one more stop in the Tab chain, between the list and what follows.
  if (hasFocus() && currentIndex().isValid() && next != m_isolateFocus) {
    setIsolateFocus(next);
    return true;
  }
  return QListView::focusNextPrevChild(next);
}

// Coming back to the list starts on the row, not on its button.
void LayerListView::focusOutEvent(QFocusEvent* event) {
  m_isolateFocus = false;
  m_delegate->setIsolateFocus(-1);
  QListView::focusOutEvent(event);
}

bool LayerListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The isolate button and the marks have tooltips of their own.
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const scene::LayerInfo* layer = m_model->layerAt(index.row());
    if (!index.isValid() || !layer) {
      QToolTip::hideText();
      return true;
    }
    const QRect row = visualRect(index);
    QString tip = message("layers.rowHint");
    // Takes the same inputs as paint(), so the areas tested are those drawn. The tests below run
    // from general to special: a later match replaces the row's hint.
    const RowMarks marks =
        rowMarks(m_delegate->toggleRect(row), index.data(LayerListModel::CountRole).toString(),
                 font(), layer->frozen, layer->locked);
    if (marks.frozen.contains(help->pos())) tip = message("layers.frozen");
    if (marks.locked.contains(help->pos())) tip = message("layers.locked");
    if (m_delegate->isolateRect(row).contains(help->pos())) tip = message("layers.isolate");
    QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
  }
  return QListView::viewportEvent(event);
}

// Builds the widgets from top to bottom, then connects them. updateTexts() comes last because it
// uses the labels, buttons, filter and list area, which must all exist by then.
LayersPanel::LayersPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("layersPanel");
  setAccessibleName(message("layers.title"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 6, 8);
  column->setSpacing(8);

  auto* head = new QHBoxLayout();
  head->setContentsMargins(4, 0, 0, 0);
  auto* heading = new QLabel(message("layers.title"), this);
  heading->setObjectName("panelHeading");
  m_count = new QLabel(this);
  m_count->setObjectName("panelCount");
  m_close = new ChromeButton(Icon::cross, this);
  m_close->setTip(message("common.close"));
  head->addWidget(heading);
  head->addWidget(m_count, 1);
  head->addWidget(m_close);
  column->addLayout(head);

  m_filter = new QLineEdit(this);
  m_filter->setPlaceholderText(message("layers.searchPlaceholder"));
  m_filter->setAccessibleName(message("layers.searchPlaceholder"));
  m_filter->setClearButtonEnabled(false);
  // Lets eventFilter() see the field's keys before the field does.
  m_filter->installEventFilter(this);
  column->addWidget(m_filter);

  m_actions = new QWidget(this);
  auto* actions = new QHBoxLayout(m_actions);
  actions->setContentsMargins(0, 0, 0, 0);
  m_show = new QPushButton(m_actions);
  m_hide = new QPushButton(m_actions);
  for (QPushButton* b : {m_show, m_hide}) {
    b->setObjectName("panelAction");
    b->setCursor(Qt::PointingHandCursor);
    actions->addWidget(b, 1);
  }
  column->addWidget(m_actions);

  m_none = new QLabel(message("layers.none"), this);
  m_none->setObjectName("panelMessage");
  m_none->setWordWrap(true);
  column->addWidget(m_none);

  m_listArea = new QWidget(this);
  auto* area = new QVBoxLayout(m_listArea);
  area->setContentsMargins(0, 0, 0, 0);
  area->setSpacing(0);
  // When the filter matches nothing this stands where the first row would.
  m_noMatch = new QLabel(message("layers.noMatch"), m_listArea);
  m_noMatch->setObjectName("panelMessage");
  m_noMatch->setWordWrap(true);
  m_noMatch->setContentsMargins(8, 6, 8, 6);
  area->addWidget(m_noMatch);
  m_view = new LayerListView(m_listArea);
  area->addWidget(m_view, 1);
  column->addWidget(m_listArea, 1);

  QObject::connect(m_close, &ChromeButton::clicked, this, [this] { emit closeRequested(); });
  // Also runs when the field is cleared by code, so Escape and hiding the panel refresh the list
  // and the button labels too.
  QObject::connect(m_filter, &QLineEdit::textChanged, this, [this] {
    applyFilter();
    updateTexts();
  });
  // The names are read at the moment of the click, so the signal carries what the filter then
  // lists, not the whole scene.
  QObject::connect(m_show, &QPushButton::clicked, this,
                   [this] { emit layersShown(listedNames(), true); });
  QObject::connect(m_hide, &QPushButton::clicked, this,
                   [this] { emit layersShown(listedNames(), false); });
  QObject::connect(m_view, &LayerListView::toggled, this, &LayersPanel::layerToggled);
  QObject::connect(m_view, &LayerListView::isolated, this, &LayersPanel::layerIsolated);
  updateTexts();
}

void LayersPanel::render(const std::shared_ptr<const scene::Scene>& scene,
                         const app::LayerSet& hidden, bool darkBackground, bool darkChrome,
                         bool coarsePointer) {
  // Scenes are compared by pointer: the same object counts as unchanged, and its layers are not
  // listed again.
  const bool rebuild = scene != m_scene;
  const bool restyle =
      darkChrome != m_darkChrome || darkBackground != m_darkBackground || coarsePointer != m_coarse;
  if (!rebuild && !restyle && hidden == m_hidden) return;
  m_darkChrome = darkChrome;
  m_darkBackground = darkBackground;
  m_coarse = coarsePointer;
  m_hidden = hidden;
  m_close->setChrome(darkChrome, coarsePointer ? 40 : 28, 16);
  // The look must be set before relayout() below, because the row height depends on it.
  m_view->rowDelegate().setLook(darkBackground, darkChrome, coarsePointer);
  m_view->layers().setHidden(hidden);
  if (rebuild) {
    // This may release the previous scene, to whose layers the model still points, so
    // applyFilter() has to replace the list before anything reads it.
    m_scene = scene;
    applyFilter();
  }
  if (rebuild || restyle) m_view->relayout();
  m_view->viewport()->update();
  // Counts over the whole scene, whatever the filter shows. Walking the layers, not subtracting
  // the set's size, keeps names unknown to this scene out of it: 9 layers and 6 hidden names, one
  // of them foreign, leave 4 visible.
  m_visibleCount = 0;
  if (m_scene) {
    for (const scene::LayerInfo& l : m_scene->layers)
      m_visibleCount += hidden.contains(l.name) ? 0 : 1;
  }
  const ChromeColors& c = chromeColors(darkChrome);
  const QSize iconSize = labelIconSize(16);
  m_show->setIcon(labelIcon(Icon::eye, c.text, 16, devicePixelRatioF()));
  m_hide->setIcon(labelIcon(Icon::eyeOff, c.text, 16, devicePixelRatioF()));
  m_show->setIconSize(iconSize);
  m_hide->setIconSize(iconSize);
  // render() runs many times, but the icon may be added only once.
  if (m_filter->actions().isEmpty()) {
    // The field's icon is a button to assistive tools: named, it reads as what it is.
    QAction* icon = m_filter->addAction(
        QIcon(iconPixmap(Icon::magnifier, c.mutedText, 16, devicePixelRatioF())),
        QLineEdit::LeadingPosition);
    icon->setText(QString::fromStdString(i18n::messageText("layers.filterIcon")));
    QObject::connect(icon, &QAction::triggered, m_filter, [this] { m_filter->setFocus(); });
  }
  updateTexts();
}

// Fills the model with pointers into m_scene, so it must run again whenever the scene or the
// filter text changes.
void LayersPanel::applyFilter() {
  if (!m_scene) {
    m_view->layers().setLayers({});
    m_noMatch->setVisible(false);
    return;
  }
  std::vector<const scene::LayerInfo*> listed =
      app::filterLayers(m_scene->layers, m_filter->text().toStdString());
  // A scene without layers is not a failed search; updateTexts() handles that case. The list is
  // checked here, before it is moved into the model.
  m_noMatch->setVisible(listed.empty() && !m_scene->layers.empty());
  m_view->layers().setLayers(std::move(listed));
}

// Uses the visible count that render() left behind, so typing in the filter changes the button
// labels but not the count.
void LayersPanel::updateTexts() {
  const bool filtered = !m_filter->text().isEmpty();
  m_show->setText(message(filtered ? "layers.showFiltered" : "layers.showAll"));
  m_hide->setText(message(filtered ? "layers.hideFiltered" : "layers.hideAll"));
  const auto total = static_cast<std::int64_t>(m_scene ? m_scene->layers.size() : 0);
  m_count->setText(QString::fromStdString(
      i18n::messageText("layers.count", {{"visible", m_visibleCount}, {"total", total}})));
  // hasLayers() decides this, not the total above. Either the message that there are no layers
  // shows, or the filter, buttons and list do.
  const bool any = m_scene && app::hasLayers(m_scene->layers);
  m_none->setVisible(!any);
  m_filter->setVisible(any);
  m_actions->setVisible(any);
  m_listArea->setVisible(any);
}

QString LayersPanel::countText() const {
  return m_count->text();
}

QStringList LayersPanel::listedNames() const {
  QStringList names;
  const auto& listed = m_view->layers().listed();
  names.reserve(static_cast<qsizetype>(listed.size()));
  for (const scene::LayerInfo* layer : listed) names << QString::fromStdString(layer->name);
  return names;
}

// Searches the filtered list, so a layer the filter leaves out gives -1 even though the scene has
// it.
int LayersPanel::listedRow(const QString& name) const {
  const std::string wanted = name.toStdString();
  const auto& listed = m_view->layers().listed();
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (listed[i]->name == wanted) return static_cast<int>(i);
  }
  return -1;
}

// isHidden() asks about the label's own flag, so the answer holds even while the panel is not on
// screen, when isVisible() would be false.
bool LayersPanel::showsNoLayers() const {
  return !m_none->isHidden();
}

bool LayersPanel::showsNoMatch() const {
  return !m_noMatch->isHidden();
}

// Returning true stops the key here. Clearing the field emits textChanged, which lists the layers
// anew.
bool LayersPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_filter && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_filter->text().isEmpty()) {
    // A non-empty field takes the Escape; an empty one leaves it to the window.
    m_filter->clear();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void LayersPanel::hideEvent(QHideEvent* event) {
  // The panel starts afresh each time it opens.
  m_filter->clear();
  QWidget::hideEvent(event);
}

}  // namespace tavrin::window
