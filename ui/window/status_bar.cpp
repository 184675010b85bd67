/*
 * Shows the application state as a single row of plain-text labels under the drawing. The state
 * comes in through render(), which fills and shows or hides the labels, with the free functions
 * above the class turning units, cursor and snap kinds into text. The file name is kept whole in
 * m_fullFileName, and elideFileName() cuts it to fit on each render and resize. The accessors at
 * the end read back what was last set.
 */
#include "ui/window/status_bar.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/chrome/chrome.h"
#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

QLabel* label(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  // Without this Qt guesses the format, and a file or layout name that looks like markup would be
  // rendered instead of shown literally.
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

// The code becomes part of the key, so 4 looks up "status.units.4". coordinatesText() relies on
// the empty result for an unknown code to leave out the space before the unit.
std::string unitText(std::int32_t insUnits) {
  return i18n::messageText("status.units." + std::to_string(insUnits),
                           std::span<const i18n::MessageValue>{}, std::string_view{});
}

std::string coordinatesText(const std::optional<app::WorldPoint>& cursor, std::int32_t insUnits) {
  if (!cursor) return "\u00a0";
  std::string text = "X: " + i18n::decimalText(cursor->x) + "   Y: " + i18n::decimalText(cursor->y);
  if (const std::string unit = unitText(insUnits); !unit.empty()) text += " " + unit;
  return text;
}

std::string snapText(scene::SnapKind kind) {
  switch (kind) {
    case scene::SnapKind::End: return i18n::messageText("measure.snap.end");
    case scene::SnapKind::Middle: return i18n::messageText("measure.snap.middle");
    case scene::SnapKind::Centre: return i18n::messageText("measure.snap.centre");
    case scene::SnapKind::Nearest: return i18n::messageText("measure.snap.nearest");
  }
  // Reached only by a value outside the enumerators. There is no default label, so a compiler that
  // warns about switches can point here when a kind is added.
  return {};
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
  setObjectName("statusBar");
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(chromeSizes(false).statusBarHeight);
  m_coordinates = label(this, "statusCoordinates");
  m_coordinates->setMinimumWidth(260);
  m_file = label(this, "statusFile");
  // Ignoring the width hint keeps a long name from widening the bar; the stretch factor given
  // below hands this label the space the others leave.
  m_file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_entities = label(this, "statusEntities");
  m_layout = label(this, "statusLayout");
  m_measure = label(this, "statusMeasure");
  m_measure->setFont(chromeFont(chromeSizes(false).smallFontPx, true));
  m_measure->hide();
  m_layout->setFont(chromeFont(chromeSizes(false).smallFontPx, true));
  for (QLabel* l : {m_coordinates, m_file, m_entities}) {
    l->setFont(chromeFont(chromeSizes(false).smallFontPx));
  }
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(16);
  row->addWidget(m_coordinates);
  row->addWidget(m_file, 1);
  row->addWidget(m_measure);
  row->addWidget(m_entities);
  row->addWidget(m_layout);
}

void StatusBar::render(const app::AppState& state, int windowWidth, bool coarsePointer) {
  const std::int32_t units = state.scene ? state.scene->insUnits : 0;
  m_coordinates->setVisible(!coarsePointer && windowWidth > kCoordinatesWidth);
  m_coordinates->setText(QString::fromStdString(coordinatesText(state.cursor, units)));
  // Set before elideFileName(), which cuts from this copy.
  m_fullFileName =
      QString::fromStdString(state.scene ? state.fileName : i18n::messageText("status.noFile"));
  m_file->setToolTip(m_fullFileName);
  m_file->setAccessibleName(m_fullFileName);
  elideFileName();
  m_entities->setVisible(state.scene != nullptr);
  m_layout->setVisible(state.scene != nullptr);
  if (state.scene) {
    m_entities->setText(QString::fromStdString(i18n::messageText(
        "status.entities", {{"count", i18n::countText(state.scene->stats.entities)}})));
    m_layout->setText(QString::fromStdString(state.layoutName()));
  }
  const bool measuring = state.scene != nullptr && state.measure.has_value();
  m_measure->setVisible(measuring);
  if (measuring) {
    std::string text = app::measureText(*state.measure, units);
    if (state.measureSnap) text += "  [" + snapText(*state.measureSnap) + "]";
    m_measure->setText(QString::fromStdString(text));
    m_measure->setAccessibleName(m_measure->text());
  }
}

void StatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  elideFileName();
}

// Cuts from the full name and not from the label's own text, so a bar that grows wider gets back
// the characters it lost.
void StatusBar::elideFileName() {
  m_file->setText(
      m_file->fontMetrics().elidedText(m_fullFileName, Qt::ElideRight, m_file->width()));
}

QString StatusBar::coordinates() const {
  return m_coordinates->text();
}
QString StatusBar::fileName() const {
  return m_fullFileName;
}
QString StatusBar::entities() const {
  return m_entities->text();
}
QString StatusBar::measureResult() const {
  // isHidden() reports the label's own hide and show, so the result can be read even while the bar
  // itself is not on screen.
  return m_measure->isHidden() ? QString() : m_measure->text();
}
QString StatusBar::layoutName() const {
  return m_layout->text();
}

}  // namespace tavrin::window
