/*
 * Mirrors the controller's state onto four overlay widgets and passes what the user does in them
 * back to the controller. The constructor builds the widgets with callbacks that test
 * `m_controller` when they run, so an action before `attach` does nothing. `render` compares the
 * state with what is showing and opens or closes only on a difference, which makes it fit to call
 * after every state change. `place` then gives the overlays their geometry.
 */
#include "ui/window/dialog_layer.h"

#include <QWidget>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/export_dialog.h"
#include "ui/window/drop_zone.h"
#include "ui/window/start_screen.h"
#include "ui/window/window_body.h"

namespace tavrin::window {

DialogLayer::DialogLayer(QWidget* window, WindowBody& body) {
  StartScreenActions actions;
  actions.openFromDialog = [this] {
    if (m_controller) m_controller->openFromDialog();
  };
  actions.openRecent = [this](const app::RecentEntry& entry) {
    if (m_controller) m_controller->openRecent(entry);
  };
  actions.openSample = [this](const std::string& address, const std::string& name) {
    if (m_controller) m_controller->openSample(address, name);
  };
  actions.removeRecent = [this](const app::RecentEntry& entry) {
    if (m_controller) m_controller->removeRecentWithUndo(entry);
  };
  actions.clearRecent = [this] {
    if (m_controller) m_controller->clearRecentWithUndo();
  };
  m_start = new StartScreen(&body, std::move(actions));
  // An explicit hide keeps the start screen from appearing along with its parent before the first
  // `render` has decided whether it belongs there.
  m_start->hide();
  body.setStartScreen(m_start);
  m_drop = new DropZone(window);
  m_about = new AboutDialog(window, [this] {
    if (m_controller) m_controller->setAboutOpen(false);
  });
  // Every format and print go to the controller, which says what it cannot do yet.
  m_export = new ExportDialog(
      window,
      [this](const app::ExportOptions& options) {
        if (m_controller) m_controller->runExport(options);
      },
      [this] {
        if (m_controller) m_controller->closeExportDialog();
      },
      [this](const app::ExportOptions& options) {
        return m_controller ? m_controller->scaleNotes(options) : std::vector<std::string>{};
      },
      [this](const app::ExportOptions& options) {
        if (m_controller) m_controller->pickExportWindow(options);
      });
}

void DialogLayer::attach(app::AppController& controller) {
  m_controller = &controller;
}

void DialogLayer::render(const app::AppState& state) {
  const bool dark = state.systemDark;
  m_start->setDark(dark);
  m_drop->setDark(dark);
  m_about->setDark(dark);
  m_export->setDark(dark);

  const bool start = !state.scene && !state.loading;
  // `isHidden` tells whether this widget itself was hidden, even while its window is not yet on
  // screen. With `isVisible`, renders before the window shows would load the manifest again each
  // time.
  if (start && m_start->isHidden()) {
    // Each showing reads the manifest again.
    m_start->loadManifest();
    m_start->show();
  } else if (!start && !m_start->isHidden()) {
    m_start->hide();
  }
  if (start) m_start->setRecent(state.recent);

  const bool exporting = state.dialogMode.has_value() && state.scene;
  // Opens on a change of mode only: the first render with "print" differs from the empty
  // `m_exportMode` and opens, the second matches and leaves the user's edits alone. Going straight
  // from one mode to another opens again with that mode's options.
  if (exporting && m_exportMode != state.dialogMode) {
    const bool print = *state.dialogMode == "print";
    const auto& layouts = state.scene->layouts;
    // A negative index turns into a huge unsigned one, so the bounds test below rejects it too and
    // `isPaper` is false.
    const auto index = static_cast<std::size_t>(state.layoutIndex);
    const bool isPaper = index < layouts.size() && !layouts[index].isModel;
    const app::ExportOptions& stored = print ? state.settings.print : state.settings.exportOptions;
    m_export->open(*state.dialogMode, state.dialogOptions.value_or(stored), isPaper,
                   state.layoutName());
  } else if (!exporting && m_export->isVisible()) {
    m_export->close();
  }
  // Set after the comparison above, and cleared when the dialog ends or the scene goes, so that
  // asking for the same mode later opens it afresh.
  m_exportMode = exporting ? state.dialogMode : std::nullopt;
  if (exporting) m_export->setBusy(state.busy);

  if (state.aboutOpen && !m_about->isVisible()) {
    m_about->open();
  } else if (!state.aboutOpen && m_about->isVisible()) {
    m_about->close();
  }

  m_drop->setVisible(state.dragging);
  // Raised on each render during a drag, as a dialog opened above could otherwise cover it.
  if (state.dragging) m_drop->raise();
}

void DialogLayer::place(const QRect& window) {
  m_start->setWindowWidth(window.width());
  m_drop->setGeometry(window);
  m_about->setGeometry(window);
  m_export->setGeometry(window);
}

}  // namespace tavrin::window
