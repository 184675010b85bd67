/*
 * Shows a scene's layers as a filterable list and reports clicks as signals; it does not change
 * which layers are hidden itself. render() is the way in for new state: it rebuilds the rows when
 * the scene changes and otherwise updates them, then updateTexts() refreshes the count and the
 * captions. Filtering only hides or shows existing rows. Row i of m_rowWidgets belongs to layer i
 * of m_scene, and render() and applyFilter() both depend on that match.
 */
#include "ui/window/layers_panel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include "ui/app/panel_rules.h"
#include "ui/i18n/catalogue.h"
#include "ui/window/chrome.h"
#include "ui/window/chrome_button.h"

namespace tavrin::window {

namespace {

QString message(const char* key) {
  return QString::fromStdString(i18n::messageText(key));
}

constexpr int kIconPx = 16;
constexpr int kSwatch = 14;
constexpr double kHiddenOpacity = 0.45;

}  // namespace

// The row's main button, painted in one piece so that thousands of layers stay cheap.
class LayerRow::Toggle final : public QAbstractButton {
 public:
  Toggle(const scene::LayerInfo& layer, const QString& count, QWidget* parent)
      : QAbstractButton(parent),
        m_colour(layer.color),
        m_frozen(layer.frozen),
        m_locked(layer.locked),
        m_count(count) {
    // Checked means that the layer is visible. A click flips this state at once, and the next
    // setState() sets it from the caller's data.
    setCheckable(true);
    // Focus comes by Tab and not by mouse, so a click does not leave the row painted with the
    // focus background.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(message("layers.rowHint"));
  }

  void setLook(bool darkBackground, bool darkChrome, bool coarse) {
    m_darkBackground = darkBackground;
    m_darkChrome = darkChrome;
    m_padding = coarse ? 12 : 7;
    // The padding is part of sizeHint(), so the layout has to be told as well as the painter.
    updateGeometry();
    update();
  }

  [[nodiscard]] QSize sizeHint() const override {
    // With a font height of 17 the row is 17 + 2 * 7 = 31 pixels high, or 41 with the coarse
    // pointer's padding of 12. Below a font height of 16 the icon sets the height.
    return {200, std::max(kIconPx, fontMetrics().height()) + 2 * m_padding};
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::ToolTip) {
      // The marks have tooltips of their own.
      auto* help = static_cast<QHelpEvent*>(e);
      QString tip = message("layers.rowHint");
      // The two rectangles are those of the last paint. They are empty for a layer without the
      // mark, and an empty rectangle contains no point, so the row's own hint stays.
      if (m_frozenRect.contains(help->pos())) tip = message("layers.frozen");
      if (m_lockedRect.contains(help->pos())) tip = message("layers.locked");
      QToolTip::showText(help->globalPos(), tip, this);
      return true;
    }
    return QAbstractButton::event(e);
  }

  void enterEvent(QEnterEvent*) override {
    m_hover = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    m_hover = false;
    update();
  }

  // Lays out from both edges towards the middle: x moves right past the eye and the swatch, right
  // moves left past the count and the marks, and the name gets what is between. For a width of 300
  // and a count 20 wide, x ends at 54; right goes from 272 to 266, and to 230 with both marks,
  // which leaves 176 pixels for the name.
  void paintEvent(QPaintEvent*) override {
    const ChromeColors& c = chromeColors(m_darkChrome);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover || hasFocus()) {
      p.setPen(Qt::NoPen);
      p.setBrush(c.surface2);
      p.drawRoundedRect(rect(), 6, 6);
    }
    const bool visible = isChecked();
    const int mid = height() / 2;
    int x = 8;
    p.drawPixmap(x, mid - kIconPx / 2,
                 iconPixmap(visible ? Icon::eye : Icon::eyeOff, visible ? c.text : c.mutedText,
                            kIconPx, devicePixelRatioF()));
    x += kIconPx + 8;

    // A hidden layer dims its swatch and its name. The eye already uses a muted colour, and the
    // count and the marks are drawn at full opacity.
    p.setOpacity(visible ? 1.0 : kHiddenOpacity);
    const QColor swatch(QString::fromStdString(app::swatchColor(m_colour, m_darkBackground)));
    p.setPen(QPen(c.border, 1));
    p.setBrush(swatch);
    // The half-pixel offset centres the one-pixel border on whole pixels, so antialiasing does not
    // blur it.
    p.drawRoundedRect(QRectF(x + 0.5, mid - kSwatch / 2 + 0.5, kSwatch - 1, kSwatch - 1), 3, 3);
    x += kSwatch + 8;

    QFont small = font();
    small.setPixelSize(11);
    const QFontMetrics smallMetrics(small);
    const int countWidth = smallMetrics.horizontalAdvance(m_count);
    int right = width() - 8 - countWidth;
    p.setOpacity(1.0);
    p.setFont(small);
    p.setPen(c.mutedText);
    p.drawText(QRect(right, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignRight, m_count);
    right -= 6;
    // Cleared on each paint, then filled again only for marks that are drawn, so that event()
    // finds no stale areas.
    m_lockedRect = {};
    m_frozenRect = {};
    if (m_locked) {
      right -= 14;
      m_lockedRect = QRect(right, mid - 7, 14, 14);
      p.drawPixmap(m_lockedRect.topLeft(),
                   iconPixmap(Icon::padlock, c.mutedText, 14, devicePixelRatioF()));
      right -= 4;
    }
    if (m_frozen) {
      right -= 14;
      m_frozenRect = QRect(right, mid - 7, 14, 14);
      p.drawPixmap(m_frozenRect.topLeft(),
                   iconPixmap(Icon::snowflake, c.mutedText, 14, devicePixelRatioF()));
      right -= 4;
    }

    p.setFont(font());
    p.setOpacity(visible ? 1.0 : kHiddenOpacity);
    p.setPen(c.text);
    // The name is drawn last because its width is known only after the count and the marks have
    // taken theirs; a longer name ends in an ellipsis.
    const QString name = fontMetrics().elidedText(this->text(), Qt::ElideRight, right - x);
    p.drawText(QRect(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
  }

 private:
  std::int32_t m_colour;
  bool m_frozen;
  bool m_locked;
  QString m_count;
  bool m_darkBackground = false;
  bool m_darkChrome = false;
  bool m_hover = false;
  int m_padding = 7;
  QRect m_frozenRect;
  QRect m_lockedRect;
};

LayerRow::LayerRow(const scene::LayerInfo& layer, QWidget* parent)
    : QWidget(parent),
      m_name(QString::fromStdString(layer.name)),
      m_count(QString::fromStdString(i18n::countText(layer.entityCount))) {
  m_toggle = new Toggle(layer, m_count, this);
  m_toggle->setText(m_name);
  m_toggle->setAccessibleName(m_name);
  m_isolate = new ChromeButton(Icon::focus, this);
  m_isolate->setTip(message("layers.isolate"));
  QSizePolicy keep = m_isolate->sizePolicy();
  // The button keeps its place in the layout while hidden. Without this the toggle would change
  // width each time the pointer enters or leaves the row.
  keep.setRetainSizeWhenHidden(true);
  m_isolate->setSizePolicy(keep);
  // The button's focus changes are delivered to the button and not to the row, so the row watches
  // them through eventFilter().
  m_isolate->installEventFilter(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(2);
  row->addWidget(m_toggle, 1);
  row->addWidget(m_isolate);
  // Connected to clicked, which setChecked() does not emit, so setState() never sends a request
  // back to the panel.
  QObject::connect(m_toggle, &QAbstractButton::clicked, this, [this] { emit toggled(); });
  QObject::connect(m_isolate, &ChromeButton::clicked, this, [this] { emit isolated(); });
}

QAbstractButton& LayerRow::toggleButton() {
  return *m_toggle;
}

// Applies the look and the visibility without emitting a signal. m_coarse has to be stored before
// updateIsolate() reads it.
void LayerRow::setState(bool visible, bool darkBackground, bool darkChrome, bool coarsePointer) {
  m_visible = visible;
  m_coarse = coarsePointer;
  m_toggle->setChecked(visible);
  m_toggle->setLook(darkBackground, darkChrome, coarsePointer);
  if (coarsePointer) {
    m_isolate->setChrome(darkChrome, 44, 18);
  } else {
    m_isolate->setChrome(darkChrome, 28, 16);
  }
  updateIsolate();
}

void LayerRow::updateIsolate() {
  // A coarse pointer may have no hover, so there the button is permanently shown. Otherwise it
  // appears under the pointer and stays while it has the keyboard focus.
  m_isolate->setVisible(m_coarse || m_hover || m_isolate->hasFocus());
}

void LayerRow::enterEvent(QEnterEvent*) {
  m_hover = true;
  updateIsolate();
}

void LayerRow::leaveEvent(QEvent*) {
  m_hover = false;
  updateIsolate();
}

bool LayerRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_isolate &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // Qt has already moved the focus when it sends these events, so hasFocus() gives the new
    // state. The event is only observed and still reaches the button.
    updateIsolate();
  }
  return QWidget::eventFilter(watched, event);
}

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

  m_scroll = new QScrollArea(this);
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list = new QWidget(m_scroll);
  m_list->setObjectName("panelList");
  m_rows = new QVBoxLayout(m_list);
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(0);
  // The message and the stretch are added once and stay at the end; render() inserts the rows in
  // front of them. The stretch keeps a short list at the top.
  m_noMatch = new QLabel(message("layers.noMatch"), m_list);
  m_noMatch->setObjectName("panelMessage");
  m_noMatch->setWordWrap(true);
  m_noMatch->setContentsMargins(8, 6, 8, 6);
  m_rows->addWidget(m_noMatch);
  m_rows->addStretch(1);
  m_scroll->setWidget(m_list);
  column->addWidget(m_scroll, 1);

  QObject::connect(m_close, &ChromeButton::clicked, this, [this] { emit closeRequested(); });
  QObject::connect(m_filter, &QLineEdit::textChanged, this, [this] {
    applyFilter();
    updateTexts();
  });
  // Collects the names at the moment of the click, so both actions affect just the rows that pass
  // the filter, or all of them when the field is empty.
  const auto listedNames = [this] {
    QStringList names;
    for (LayerRow* row : listedRows()) names << row->name();
    return names;
  };
  QObject::connect(m_show, &QPushButton::clicked, this,
                   [this, listedNames] { emit layersShown(listedNames(), true); });
  QObject::connect(m_hide, &QPushButton::clicked, this,
                   [this, listedNames] { emit layersShown(listedNames(), false); });
  // Puts the panel into its state without a scene before the first render(), which returns early
  // if nothing differs from the initial values.
  updateTexts();
}

void LayersPanel::render(const std::shared_ptr<const scene::Scene>& scene,
                         const app::LayerSet& hidden, bool darkBackground, bool darkChrome,
                         bool coarsePointer) {
  // Scenes are compared by pointer, not by content: a new scene object rebuilds the rows even if
  // its layers are the same.
  const bool rebuild = scene != m_scene;
  const bool restyle =
      darkChrome != m_darkChrome || darkBackground != m_darkBackground || coarsePointer != m_coarse;
  // Lets callers render on every state change at little cost, since a long layer list would
  // otherwise be walked each time.
  if (!rebuild && !restyle && hidden == m_hidden) return;
  m_darkChrome = darkChrome;
  m_darkBackground = darkBackground;
  m_coarse = coarsePointer;
  // Stored before updateTexts() runs, because the visible count is taken from m_hidden.
  m_hidden = hidden;
  m_close->setChrome(darkChrome, coarsePointer ? 40 : 28, 16);
  if (rebuild) {
    m_scene = scene;
    // Deleting a row also takes it out of the layout and drops its connections, so only the vector
    // has to be cleared.
    for (LayerRow* row : m_rowWidgets) delete row;
    m_rowWidgets.clear();
    if (m_scene) {
      m_rowWidgets.reserve(m_scene->layers.size());
      int at = 0;
      for (const scene::LayerInfo& layer : m_scene->layers) {
        auto* row = new LayerRow(layer, m_list);
        // Inserting at a rising index keeps the scene's layer order and stays ahead of the fixed
        // message and stretch.
        m_rows->insertWidget(at++, row);
        QObject::connect(row, &LayerRow::toggled, this,
                         [this, row] { emit layerToggled(row->name()); });
        QObject::connect(row, &LayerRow::isolated, this,
                         [this, row] { emit layerIsolated(row->name()); });
        m_rowWidgets.push_back(row);
      }
    }
    // The new rows know nothing of the text already in the field, so the filter is applied to them
    // here.
    applyFilter();
  }
  const ChromeColors& c = chromeColors(darkChrome);
  const QSize iconSize(16, 16);
  m_show->setIcon(QIcon(iconPixmap(Icon::eye, c.text, 16, devicePixelRatioF())));
  m_hide->setIcon(QIcon(iconPixmap(Icon::eyeOff, c.text, 16, devicePixelRatioF())));
  m_show->setIconSize(iconSize);
  m_hide->setIconSize(iconSize);
  if (m_filter->actions().isEmpty()) {
    m_filter->addAction(QIcon(iconPixmap(Icon::magnifier, c.mutedText, 16, devicePixelRatioF())),
                        QLineEdit::LeadingPosition);
  }
  for (std::size_t i = 0; i < m_rowWidgets.size(); ++i) {
    // Indexing m_scene is sound here even without a scene, as there are then no rows and the loop
    // does not run.
    m_rowWidgets[i]->setState(!hidden.contains(m_scene->layers[i].name), darkBackground, darkChrome,
                              coarsePointer);
  }
  updateTexts();
}

// Matches rows to the filtered list in one pass by comparing addresses. This needs filterLayers()
// to return pointers into m_scene->layers in their original order. If A and C of A, B, C match,
// next goes to 1 at A, stays there at B, which is hidden, and reaches 2 at C. An entry out of
// order would stop the matching and hide the rows after it.
void LayersPanel::applyFilter() {
  if (!m_scene) return;
  const std::vector<const scene::LayerInfo*> listed =
      app::filterLayers(m_scene->layers, m_filter->text().toStdString());
  std::size_t next = 0;
  for (std::size_t i = 0; i < m_rowWidgets.size(); ++i) {
    const bool shown = next < listed.size() && listed[next] == &m_scene->layers[i];
    if (shown) ++next;
    m_rowWidgets[i]->setVisible(shown);
  }
  // A scene without layers is not a failed search, so this message stays hidden then.
  m_noMatch->setVisible(listed.empty() && !m_scene->layers.empty());
}

void LayersPanel::updateTexts() {
  const bool filtered = !m_filter->text().isEmpty();
  m_show->setText(message(filtered ? "layers.showFiltered" : "layers.showAll"));
  m_hide->setText(message(filtered ? "layers.hideFiltered" : "layers.hideAll"));
  std::int64_t total = 0;
  std::int64_t visible = 0;
  if (m_scene) {
    total = static_cast<std::int64_t>(m_scene->layers.size());
    // Counted layer by layer, so names in m_hidden that this scene lacks do not distort the
    // result. The filter plays no part: five layers with two hidden give 3 of 5 whatever is typed.
    for (const scene::LayerInfo& l : m_scene->layers) visible += m_hidden.contains(l.name) ? 0 : 1;
  }
  m_count->setText(QString::fromStdString(
      i18n::messageText("layers.count", {{"visible", visible}, {"total", total}})));
  const bool any = m_scene && app::hasLayers(m_scene->layers);
  // The message for no layers and the three working parts of the panel exclude each other.
  m_none->setVisible(!any);
  m_filter->setVisible(any);
  m_actions->setVisible(any);
  m_scroll->setVisible(any);
}

QString LayersPanel::countText() const {
  return m_count->text();
}

std::vector<LayerRow*> LayersPanel::listedRows() const {
  std::vector<LayerRow*> rows;
  for (LayerRow* row : m_rowWidgets) {
    // isHidden() reports the row's own flag, as set by applyFilter(). isVisible() would be false
    // for every row while the panel itself is not on screen.
    if (!row->isHidden()) rows.push_back(row);
  }
  return rows;
}

bool LayersPanel::showsNoLayers() const {
  return !m_none->isHidden();
}

bool LayersPanel::showsNoMatch() const {
  return !m_noMatch->isHidden();
}

bool LayersPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_filter && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_filter->text().isEmpty()) {
    // A non-empty field takes the Escape; an empty one leaves it to the window.
    m_filter->clear();
    // Stops the key here, so the same press does not also act on the field or its parents.
    // Clearing the text has already relisted the rows through textChanged.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Clearing goes through textChanged as well, so the rows and the button captions are back to the
// unfiltered state before the panel is shown again.
void LayersPanel::hideEvent(QHideEvent* event) {
  // The panel starts afresh each time it opens.
  m_filter->clear();
  QWidget::hideEvent(event);
}

}  // namespace tavrin::window
