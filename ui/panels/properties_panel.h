#pragma once

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "ui/app/app_state.h"

class QGridLayout;
class QLabel;
class QPushButton;

// The properties of the entity a click picked: a row per value (type, layer, block chain,
// colour, linetype, lineweight and the type's own measures) and a button that copies them
// as text. Shows the state it is given. User-interface thread only.
namespace tavrin::window {

class PropertiesPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit PropertiesPanel(QWidget* parent = nullptr);

  void render(const app::AppState& state);
  // The rows as shown, label and value, and their text as the copy button copies it.
  [[nodiscard]] const std::vector<std::pair<QString, QString>>& rows() const { return m_rows; }
  [[nodiscard]] QString copiedText() const;
  [[nodiscard]] QPushButton& copyButton() { return *m_copy; }

 private:
  QGridLayout* m_grid;
  QPushButton* m_copy;
  std::vector<std::pair<QString, QString>> m_rows;
  std::vector<QLabel*> m_labels;
};

}  // namespace tavrin::window
