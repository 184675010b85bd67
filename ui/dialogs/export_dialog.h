#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/app/app_state.h"
#include "ui/app/settings.h"
#include "ui/dialogs/dialog_frame.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tavrin::window {

// The one options dialog for export and print. On opening it takes a private copy of the
// stored options; its controls edit only the copy, which reaches the controller when the
// user runs it. While the controller is busy every control, both buttons, a backdrop
// click and Escape do nothing, and the progress of the run is shown. User-interface
// thread only.
class ExportDialog final : public DialogFrame {
 public:
  // `scaleNotes` gives the notes (message keys) under the scale for the options in the
  // form: whether the page fits, whether the drawing's unit was guessed. `onPickWindow`
  // gets the form's options when the user chooses the range "window", to be dragged on the
  // drawing; the dialog comes back through open() with the window in the options.
  ExportDialog(QWidget* parent, std::function<void(const app::ExportOptions&)> onExport,
               std::function<void()> onClose,
               std::function<std::vector<std::string>(const app::ExportOptions&)> scaleNotes = {},
               std::function<void(const app::ExportOptions&)> onPickWindow = {});

  // `mode` is "export" or "print"; `isPaper` whether the shown layout is a paper layout.
  void open(const std::string& mode, const app::ExportOptions& options, bool isPaper,
            const std::string& layoutName);
  void setBusy(const std::optional<app::BusyState>& busy);

  // The edited copy.
  [[nodiscard]] const app::ExportOptions& options() const { return m_options; }
  [[nodiscard]] bool printMode() const { return m_print; }

  // The controls, for tests and assistive checks.
  [[nodiscard]] QWidget* formatRow() const { return m_formatRow; }
  [[nodiscard]] QPushButton* formatButton(const std::string& format) const;
  [[nodiscard]] QPushButton* rangeButton(const std::string& range) const;
  [[nodiscard]] QLabel* formatHint() const { return m_formatHint; }
  [[nodiscard]] QWidget* imageRow() const { return m_imageRow; }
  [[nodiscard]] QWidget* pageRow() const { return m_pageRow; }
  [[nodiscard]] QComboBox* resolutionBox() const { return m_resolution; }
  [[nodiscard]] QComboBox* backgroundBox() const { return m_background; }
  [[nodiscard]] QComboBox* paperBox() const { return m_paper; }
  [[nodiscard]] QComboBox* orientationBox() const { return m_orientation; }
  [[nodiscard]] QComboBox* coloursBox() const { return m_colours; }
  [[nodiscard]] QCheckBox* lineweightsBox() const { return m_lineweights; }
  [[nodiscard]] QComboBox* scaleBox() const { return m_scale; }
  [[nodiscard]] QLabel* scaleNote() const { return m_scaleNote; }
  [[nodiscard]] QWidget* pdfRow() const { return m_pdfRow; }
  [[nodiscard]] QCheckBox* pdfLayersBox() const { return m_pdfLayers; }
  [[nodiscard]] QCheckBox* pdfTextBox() const { return m_pdfText; }
  [[nodiscard]] QLabel* note() const { return m_note; }
  [[nodiscard]] QProgressBar* progressBar() const { return m_progress; }
  [[nodiscard]] QLabel* statusLine() const { return m_status; }
  [[nodiscard]] QPushButton* runButton() const { return m_run; }
  [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void restyle() override;

 private:
  void submit();
  // Applies the corrections to the copy and shows it, without feeding the change back.
  void refresh();
  void showBusy();

  std::function<void(const app::ExportOptions&)> m_onExport;
  std::function<void()> m_onClose;
  std::function<std::vector<std::string>(const app::ExportOptions&)> m_scaleNotes;
  std::function<void(const app::ExportOptions&)> m_onPickWindow;
  app::ExportOptions m_options;
  bool m_print = false;
  bool m_isPaper = false;
  // The scale typed last was no ratio.
  bool m_scaleInvalid = false;
  std::string m_layoutName;
  std::optional<app::BusyState> m_busy;

  QWidget* m_formatRow;
  QButtonGroup* m_formats;
  QLabel* m_formatHint;
  QButtonGroup* m_ranges;
  QWidget* m_imageRow;
  QComboBox* m_resolution;
  QComboBox* m_background;
  QWidget* m_pageRow;
  QComboBox* m_paper;
  QComboBox* m_orientation;
  QComboBox* m_colours;
  QCheckBox* m_lineweights;
  QWidget* m_scaleRow;
  QComboBox* m_scale;
  QLabel* m_scaleNote;
  QWidget* m_pdfRow;
  QCheckBox* m_pdfLayers;
  QCheckBox* m_pdfText;
  QLabel* m_note;
  QProgressBar* m_progress;
  QLabel* m_status;
  QPushButton* m_cancel;
  QPushButton* m_run;
};

}  // namespace tavrin::window
