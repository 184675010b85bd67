#pragma once

#include <functional>

#include "ui/app/app_state.h"
#include "ui/app/open_rules.h"
#include "ui/dialogs/dialog_frame.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace tavrin::window {

// The alert shown while the controller holds an open error: the file name, the code's
// message and, where it adds something, the detail behind a collapsed disclosure; a
// button to drop the entry from the recent list when the open came from there.
// User-interface thread only.
class ErrorDialog final : public DialogFrame {
 public:
  // The open detail's greatest height; a longer detail scrolls inside it.
  static constexpr int kDetailMaxHeight = 240;

  ErrorDialog(QWidget* parent, std::function<void()> onClose, std::function<void()> onRemove);

  // Shows `error`; showing the same error again leaves the disclosure as the user set it.
  void show(const app::OpenError& error);

  [[nodiscard]] const app::ErrorDialogTexts& texts() const { return m_texts; }
  // What is on screen, for tests and assistive checks.
  [[nodiscard]] QString shownMessage() const;
  [[nodiscard]] QString shownHeading() const { return headingText(); }
  [[nodiscard]] bool offersDetails() const;
  [[nodiscard]] bool offersRemoval() const;
  [[nodiscard]] QToolButton* detailsToggle() const { return m_detailsToggle; }
  [[nodiscard]] QTextEdit* detailBlock() const { return m_detail; }
  [[nodiscard]] QPushButton* removeButton() const { return m_remove; }
  [[nodiscard]] QPushButton* closeButton() const { return m_close; }

 protected:
  void restyle() override;

 private:
  std::function<void()> m_onClose;
  std::function<void()> m_onRemove;
  QLabel* m_name;
  QLabel* m_message;
  QToolButton* m_detailsToggle;
  QTextEdit* m_detail;
  QPushButton* m_remove;
  QPushButton* m_close;
  app::ErrorDialogTexts m_texts;
};

}  // namespace tavrin::window
