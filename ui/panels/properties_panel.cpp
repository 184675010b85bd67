/*
 * Shows label and value pairs for the inspected entity in a scrolling grid and copies them to the
 * clipboard. render turns the state into m_rows and rebuilds the labels only when those rows
 * differ from the last ones. copiedText reads the same m_rows, so the copied text matches what is
 * shown.
 */
#include "ui/panels/properties_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/i18n/catalogue.h"

namespace tavrin::window {

namespace {

QString text(const char* key) {
  return QString::fromStdString(i18n::messageText(key));
}

}  // namespace

PropertiesPanel::PropertiesPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("propertiesPanel");
  setAccessibleName(text("inspect.title"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 12);
  column->setSpacing(8);
  auto* scroll = new QScrollArea(this);
  // The body follows the width of the scroll area, which lets long values wrap instead of running
  // out to the side.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  m_grid = new QGridLayout(body);
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setHorizontalSpacing(12);
  m_grid->setVerticalSpacing(6);
  // Spare width goes to the values; the label column stays as narrow as its longest label.
  m_grid->setColumnStretch(1, 1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  m_copy = new QPushButton(text("inspect.copy"), this);
  m_copy->setObjectName("propertiesCopy");
  m_copy->setAccessibleName(text("inspect.copyHint"));
  m_copy->setToolTip(text("inspect.copyHint"));
  column->addWidget(m_copy, 0, Qt::AlignLeft);
  QObject::connect(m_copy, &QPushButton::clicked, this, [this] {
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(copiedText());
  });
}

void PropertiesPanel::render(const app::AppState& state) {
  std::vector<std::pair<QString, QString>> rows;
  // The scene is needed as well as the entity, because the measures are written in its units. With
  // either one absent the rows are empty.
  if (state.inspected && state.scene) {
    for (const auto& [label, value] :
         app::inspectionRows(*state.inspected, state.scene->insUnits)) {
      rows.emplace_back(QString::fromStdString(label), QString::fromStdString(value));
    }
  }
  // Leaving unchanged labels alone keeps the text a user has selected in them across renders.
  if (rows == m_rows) return;
  m_rows = std::move(rows);
  // A deleted widget leaves its layout by itself, so the grid needs no clearing and the new rows
  // can start at 0 again.
  for (QLabel* l : m_labels) delete l;
  m_labels.clear();
  int r = 0;
  for (const auto& [label, value] : m_rows) {
    // Created without a parent; addWidget gives the label to the grid's body widget.
    auto* name = new QLabel(label);
    name->setObjectName("propertyLabel");
    auto* shown = new QLabel(value);
    shown->setObjectName("propertyValue");
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setAccessibleName(label + ": " + value);
    name->setBuddy(shown);
    m_grid->addWidget(name, r, 0, Qt::AlignTop);
    m_grid->addWidget(shown, r, 1, Qt::AlignTop);
    m_labels.push_back(name);
    m_labels.push_back(shown);
    ++r;
  }
  m_copy->setEnabled(!m_rows.empty());
}

// Each row ends in a line break, the last one too: the rows (Type, Line) and (Layer, Walls) give
// "Type: Line", "Layer: Walls" and an empty remainder.
QString PropertiesPanel::copiedText() const {
  QString out;
  for (const auto& [label, value] : m_rows) out += label + ": " + value + "\n";
  return out;
}

}  // namespace tavrin::window
