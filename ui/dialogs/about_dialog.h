#pragma once

#include <QStringList>
#include <functional>

#include "ui/dialogs/dialog_frame.h"

class QPushButton;

namespace tavrin::window {

// The program's name, version, build date, licence and source links, and the table of
// the libraries it is built from. Keeps no state of its own. User-interface thread only.
class AboutDialog final : public DialogFrame {
 public:
  AboutDialog(QWidget* parent, std::function<void()> onClose);

  // The names in the libraries table, in the order shown.
  [[nodiscard]] QStringList libraryNames() const { return m_names; }
  [[nodiscard]] QString versionText() const;
  [[nodiscard]] QString builtText() const;
  [[nodiscard]] QPushButton* closeButton() const { return m_close; }
  // The link to the program's source, absent when the build names no address.
  [[nodiscard]] QLabel* sourceLink() const { return m_source; }

 private:
  std::function<void()> m_onClose;
  QStringList m_names;
  QLabel* m_version;
  QLabel* m_built;
  QLabel* m_source = nullptr;
  QPushButton* m_close;
};

}  // namespace tavrin::window
