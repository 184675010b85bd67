/*
 * Drives the error, export and about dialogs the way a user would, with mouse clicks and key
 * presses sent to real widgets, and compares the result with the expected Czech texts, widget
 * states and callbacks. Each test builds its dialog as a child of the fixture's shown host widget,
 * opens it, acts on it and checks what came back. The callbacks passed in only count or record, so
 * the tests stand in for the owner of the dialog. A test that needs the host has to pass
 * REQUIRE_DISPLAY() first, because the host does not exist without an application object.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/prerequisites.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/about_libraries.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/export_dialog.h"

namespace tavrin::window {
namespace {

// Has to stand before the first use of host in a test: SetUp() leaves it empty when there is no
// application, and taking &*host would then be undefined.
#define REQUIRE_DISPLAY() TAVRIN_REQUIRE(qApp, "a display (DISPLAY or WAYLAND_DISPLAY)")

// A window-sized parent for the dialogs, shown so that their geometry is real.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qApp) return;
    host.emplace();
    host->resize(1280, 800);
    host->show();
  }
  // Optional because a plain QWidget member would be constructed together with the fixture, before
  // SetUp() can check for an application, and Qt aborts on a widget without one. It outlives the
  // locals of a test body, so dialogs on the stack are destroyed first and leave their parent
  // before it could delete them.
  std::optional<QWidget> host;
};

// The point is close to the top left corner of the dialog's own widget, so this relies on the
// inner panel not reaching that far.
void clickBackdrop(QWidget& frame) {
  QTest::mouseClick(&frame, Qt::LeftButton, {}, QPoint(5, 5));
}

// Delivers the press straight to the widget and returns once it is handled, so neither keyboard
// focus nor an active window is needed. No release follows.
void pressKey(QWidget& widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
}

TEST_F(DialogTest, ErrorDialogOffersDetailsAndRemovalOnlyWhereTheyAddSomething) {
  REQUIRE_DISPLAY();
  struct Case {
    app::OpenError error;
    bool details;
    bool removal;
    // Left empty where the message is not checked.
    QString message;
  };
  const QString internal = "Při zpracování výkresu došlo k neočekávané chybě.";
  // Details are offered when the detail text is filled and the message does not carry it already:
  // "R10" appears in the message, so its case expects none. Removal is offered only in the case
  // whose fourth field is filled. The code 200 is no known error and has to fall back to the
  // general message.
  const Case cases[] = {
      {{loader::LoadErrorCode::corrupted, "tag 10 on line 5", "a.dxf", {}},
       true,
       false,
       "Soubor je poškozený nebo neúplný a nelze ho přečíst."},
      {{loader::LoadErrorCode::corrupted, "", "a.dxf", {}}, false, false, ""},
      {{loader::LoadErrorCode::unsupportedDwgVersion, "R10", "old.dwg", {}},
       false,
       false,
       "Tato verze DWG (R10) není podporována. Zkuste výkres uložit jako DXF nebo novější DWG."},
      {{loader::LoadErrorCode::dwgNotAvailable, "AC1018", "b.dwg", {}}, false, false, ""},
      {{loader::LoadErrorCode::readFailed, "Permission denied (os error 5)", "c.dxf",
        "/data/c.dxf"},
       true,
       true,
       ""},
      {{static_cast<loader::LoadErrorCode>(200), "x", "", {}}, true, false, internal},
  };
  int closed = 0;
  int removed = 0;
  // One dialog serves the whole table, so show() must replace whatever the case before it left
  // behind, including the two optional buttons.
  ErrorDialog dialog(
      &*host, [&] { ++closed; }, [&] { ++removed; });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(name(c.error.code)) + " / " + c.error.detail);
    dialog.show(c.error);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.shownHeading(), "Výkres se nepodařilo otevřít");
    EXPECT_EQ(dialog.offersDetails(), c.details);
    EXPECT_EQ(dialog.offersRemoval(), c.removal);
    if (!c.message.isEmpty()) {
      EXPECT_EQ(dialog.shownMessage(), c.message);
    }
    EXPECT_TRUE(dialog.detailBlock()->isHidden()) << "the disclosure starts collapsed";
    if (c.removal) {
      EXPECT_EQ(dialog.removeButton()->text(), "Odebrat ze seznamu");
    }
  }

  dialog.show({loader::LoadErrorCode::corrupted, "a very long detail /with/a/path/that/goes/on",
               "a.dxf", "/r.dxf"});
  QTest::mouseClick(dialog.detailsToggle(), Qt::LeftButton);
  EXPECT_FALSE(dialog.detailBlock()->isHidden());
  EXPECT_EQ(dialog.detailBlock()->toPlainText(), "a very long detail /with/a/path/that/goes/on");
  EXPECT_LE(dialog.panel()->width(), 640);

  QTest::mouseClick(dialog.removeButton(), Qt::LeftButton);
  EXPECT_EQ(removed, 1);
  // The close button, the backdrop and Escape each report once through the same callback, which
  // makes three; the removal click before them must not count as a close.
  QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
  clickBackdrop(dialog);
  pressKey(dialog, Qt::Key_Escape);
  EXPECT_EQ(closed, 3);
}

TEST_F(DialogTest, TheOpenDetailShowsItsTextAndScrollsOnlyPastALimit) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* name;
    std::string detail;
    bool scrolls;
  };
  // Eighty lines are meant to be taller than the height limit, while the 300-character path only
  // wraps and still has to fit without scrolling.
  std::string lines;
  for (int i = 0; i < 80; ++i) lines += "line " + std::to_string(i) + " of a long report\n";
  const Case cases[] = {
      {"one line", "Permission denied (os error 5)", false},
      {"a wrapped path", "/a/very/long/path/" + std::string(300, 'x') + "/plan.dxf", false},
      {"many lines", lines, true},
  };
  ErrorDialog dialog(
      &*host, [] {}, [] {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog.show({loader::LoadErrorCode::readFailed, c.detail, "plan.dxf", {}});
    ASSERT_TRUE(dialog.offersDetails());
    QTest::mouseClick(dialog.detailsToggle(), Qt::LeftButton);
    // The height of the opened block depends on posted layout events, and handling those can post
    // further ones, hence the second pass.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QTextEdit* block = dialog.detailBlock();
    ASSERT_TRUE(block->isVisible());
    // The document's height is that of the text as wrapped at the current width, so it can be read
    // only after the events above have run.
    const int content = static_cast<int>(block->document()->size().height());
    EXPECT_LE(block->height(), ErrorDialog::kDetailMaxHeight);
    if (c.scrolls) {
      // Together with the check above, this shows that a long detail grows right up to the limit
      // before it starts to scroll.
      EXPECT_EQ(block->height(), ErrorDialog::kDetailMaxHeight);
      EXPECT_GT(block->verticalScrollBar()->maximum(), 0) << "the rest is reached by scrolling";
    } else {
      EXPECT_GE(block->viewport()->height(), content) << "the whole text is in view at once";
      EXPECT_EQ(block->verticalScrollBar()->maximum(), 0);
    }
    // The file name stays in view above the open detail.
    const QLabel* name = dialog.findChild<QLabel*>("errorName");
    // Maps the label's top left corner into the panel's coordinates; only that corner is tested,
    // not the whole label.
    EXPECT_TRUE(dialog.panel()->rect().contains(name->mapTo(dialog.panel(), QPoint(0, 0))));
    // Folds the detail away again, so that the click in the next case opens it.
    QTest::mouseClick(dialog.detailsToggle(), Qt::LeftButton);
  }
}

// An export dialog whose callbacks store a copy of the options for each run and each request for a
// window, and count the closes. The callbacks capture this, so a harness must stay where it was
// built and not be copied or moved.
struct ExportHarness {
  std::vector<app::ExportOptions> runs;
  std::vector<app::ExportOptions> picks;
  int closes = 0;
  // Declared last so that the vectors and the counter its callbacks write to exist before the
  // dialog and are destroyed after it.
  ExportDialog dialog;
  explicit ExportHarness(QWidget* parent)
      : dialog(
            parent, [this](const app::ExportOptions& o) { runs.push_back(o); },
            [this] { ++closes; }, {}, [this](const app::ExportOptions& o) { picks.push_back(o); }) {
  }
};

QStringList items(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

// QComboBox has no query for a single entry, so this asks the item in its model. A model of
// another type also gives false, which is why a check for a disabled entry is worth pairing with
// one for an enabled entry. The index must be an existing row.
bool itemEnabled(const QComboBox* box, int index) {
  const auto* model = qobject_cast<const QStandardItemModel*>(box->model());
  return model && model->item(index)->isEnabled();
}

// Choosing the range "window" hands the form over for a rectangle to be dragged, every
// time; the form that comes back with one has the range chosen and runs with it.
TEST_F(DialogTest, TheRangeWindowIsDraggedAndComesBackChosen) {
  REQUIRE_DISPLAY();
  ExportHarness h(&*host);
  ExportDialog& d = h.dialog;
  app::ExportOptions stored;
  stored.paper = "A4";
  d.open("print", stored, false, "Model");
  // The same pointer is used again after the second open(), so reopening the form has to keep its
  // buttons.
  QPushButton* window = d.rangeButton("window");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->text(), "Výřez");
  EXPECT_EQ(window->accessibleName(), "Výřez");
  EXPECT_EQ(window->accessibleDescription(), "Obdélník, který vyznačíte tažením na výkrese");
  QTest::mouseClick(window, Qt::LeftButton);
  ASSERT_EQ(h.picks.size(), 1u);
  EXPECT_EQ(h.picks[0].range, "window");
  // The other settings travel along with the request, so the form can be opened again as it was
  // left.
  EXPECT_EQ(h.picks[0].paper, "A4");

  // Plays the owner's part: take the options handed over, add the dragged rectangle and open the
  // form again with them.
  app::ExportOptions picked = h.picks[0];
  picked.window = scene::Bounds{1, 2, 30, 40};
  d.open("print", picked, false, "Model");
  EXPECT_TRUE(window->isChecked());
  EXPECT_FALSE(d.rangeButton("extents")->isChecked());
  QTest::mouseClick(d.runButton(), Qt::LeftButton);
  ASSERT_EQ(h.runs.size(), 1u);
  EXPECT_EQ(h.runs[0].window, picked.window);
  // The button is already checked here, yet the click must still ask for a rectangle, and the
  // earlier one must not be sent along.
  QTest::mouseClick(window, Qt::LeftButton);
  ASSERT_EQ(h.picks.size(), 2u);
  EXPECT_FALSE(h.picks[1].window) << "a second choice drags a new window";
}

TEST_F(DialogTest, ExportFormFollowsFormatAndLayoutKind) {
  REQUIRE_DISPLAY();
  ExportHarness h(&*host);
  ExportDialog& d = h.dialog;

  // On the model layout a stored paper "layout" cannot be kept.
  app::ExportOptions stored;
  stored.paper = "layout";
  // The third argument tells whether the layout is a paper layout; false stands for the model.
  d.open("export", stored, false, "Model");
  EXPECT_EQ(d.headingText(), "Export výkresu");
  EXPECT_EQ(d.options().paper, "A3");
  EXPECT_EQ(d.paperBox()->currentText(), "A3");
  EXPECT_EQ(items(d.paperBox()), (QStringList{"A4", "A3", "A2", "A1", "A0"}));
  EXPECT_EQ(d.rangeButton("extents")->text(), "Celý výkres");
  EXPECT_FALSE(d.formatRow()->isHidden());
  EXPECT_TRUE(d.imageRow()->isHidden());
  EXPECT_FALSE(d.pageRow()->isHidden());
  EXPECT_EQ(d.note()->text(),
            "Exportuje se rozvržení „Model“ s hladinami, které jsou právě zobrazené.");

  // GIF holds the long side to 4000 and offers 8000 disabled; PNG offers it again.
  stored = {};
  stored.format = "png";
  stored.longSide = 8000;
  d.open("export", stored, false, "Model");
  EXPECT_FALSE(d.imageRow()->isHidden());
  EXPECT_TRUE(d.pageRow()->isHidden());
  EXPECT_EQ(d.resolutionBox()->currentText(), "8000 px");
  QTest::mouseClick(d.formatButton("gif"), Qt::LeftButton);
  EXPECT_EQ(d.options().format, "gif");
  EXPECT_EQ(d.options().longSide, 4000);
  EXPECT_EQ(d.resolutionBox()->currentText(), "4000 px");
  // Index 2 is the 8000 px entry. It stays in the list and is only disabled, so the indexes are
  // the same for PNG and GIF.
  EXPECT_FALSE(itemEnabled(d.resolutionBox(), 2));
  EXPECT_EQ(d.formatHint()->text(), "Obrázek s paletou 256 barev (nejvýše 4000 px).");
  QTest::mouseClick(d.formatButton("png"), Qt::LeftButton);
  EXPECT_TRUE(itemEnabled(d.resolutionBox(), 2));
  EXPECT_EQ(d.options().longSide, 4000) << "the correction is not undone";

  // A paper layout offers its own paper, which fixes the orientation.
  stored = {};
  stored.paper = "layout";
  d.open("export", stored, true, "Výkres A3");
  EXPECT_EQ(items(d.paperBox()).front(), "Podle rozvržení (1:1)");
  EXPECT_EQ(d.rangeButton("extents")->text(), "Celý list");
  EXPECT_FALSE(d.orientationBox()->isEnabled());
  // The layout's own entry comes first here and moves the others down by one: A4 is 1 and A3 is 2,
  // while in the model's list A3 is 1.
  d.paperBox()->setCurrentIndex(2);
  // setCurrentIndex() does not emit activated(), which Qt sends only for a user's choice, so the
  // test emits it.
  emit d.paperBox()->activated(2);
  EXPECT_EQ(d.options().paper, "A3");
  EXPECT_TRUE(d.orientationBox()->isEnabled());
}

// The scale offers fit and the common ratios and takes a typed one; what cannot be read
// as a ratio keeps the scale before it and says how to write one. The notes come from
// planning, and the PDF's own options only show for a PDF export.
TEST_F(DialogTest, ScaleTakesCommonAndTypedRatiosAndShowsThePlannedNotes) {
  REQUIRE_DISPLAY();
  std::vector<std::string> asked;
  ExportDialog d(
      &*host, [](const app::ExportOptions&) {}, [] {},
      [&asked](const app::ExportOptions& o) {
        // Records the scale of each planning request and reports a note for all but "fit", so the
        // loop below can tell from the note which scale was planned.
        asked.push_back(o.scale);
        return o.scale == "fit" ? std::vector<std::string>{}
                                : std::vector<std::string>{"export.scaleCut"};
      });
  d.open("export", {}, false, "Model");
  EXPECT_EQ(d.scaleBox()->currentText(), "Přizpůsobit stránce");
  EXPECT_EQ(d.scaleBox()->count(), 11);
  EXPECT_TRUE(d.scaleNote()->isHidden());
  EXPECT_FALSE(d.pdfRow()->isHidden());
  EXPECT_TRUE(d.pdfLayersBox()->isChecked());
  EXPECT_TRUE(d.pdfTextBox()->isChecked());

  struct Case {
    const char* typed;
    const char* scale;
    bool invalid;
  };
  // The order matters, since a rejected entry keeps the scale of the case before it: "1:nula" must
  // leave "1:75" in place.
  const Case cases[] = {
      {"1:100", "1:100", false},
      {"1:75", "1:75", false},
      {"1:nula", "1:75", true},
      {"Přizpůsobit stránce", "fit", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    d.scaleBox()->setEditText(QString::fromUtf8(c.typed));
    // Setting the text from code does not count as finished editing, so the signal is emitted by
    // hand.
    emit d.scaleBox()->lineEdit()->editingFinished();
    EXPECT_EQ(d.options().scale, c.scale);
    EXPECT_EQ(d.scaleNote()->text().contains("1:N nebo N:1"), c.invalid);
    // The planned note follows the scale in force, not the typed text. For "1:nula" that is still
    // 1:75, so the label must hold both the hint on how to write a ratio and the note.
    EXPECT_EQ(d.scaleNote()->text().contains("nevejde"), std::string(c.scale) != "fit");
  }
  EXPECT_EQ(asked.back(), "fit");

  // The box was checked when the form opened, so a single click turns the option off.
  d.pdfLayersBox()->click();
  EXPECT_FALSE(d.options().pdfLayers);
  // Images have no scale; print has no PDF options.
  QTest::mouseClick(d.formatButton("png"), Qt::LeftButton);
  EXPECT_TRUE(d.pdfRow()->isHidden());
  d.open("print", {}, false, "Model");
  EXPECT_TRUE(d.pdfRow()->isHidden());
  EXPECT_FALSE(d.scaleBox()->isHidden());
}

TEST_F(DialogTest, PrintModeShowsThePageRowsWhateverFormatIsStored) {
  REQUIRE_DISPLAY();
  ExportHarness h(&*host);
  ExportDialog& d = h.dialog;
  app::ExportOptions stored;
  // An image format would bring up the resolution row in export mode; in print mode the stored
  // format must not decide which rows show.
  stored.format = "png";
  d.open("print", stored, false, "Model");
  EXPECT_EQ(d.headingText(), "Tisk výkresu");
  EXPECT_TRUE(d.formatRow()->isHidden());
  EXPECT_FALSE(d.pageRow()->isHidden());
  EXPECT_TRUE(d.imageRow()->isHidden());
  EXPECT_EQ(d.runButton()->text(), "Tisknout");
  EXPECT_TRUE(d.note()->text().startsWith("Tiskne se rozvržení „Model“"));
}

TEST_F(DialogTest, RunningSendsTheEditedCopyAndBusyLocksEverything) {
  REQUIRE_DISPLAY();
  ExportHarness h(&*host);
  ExportDialog& d = h.dialog;
  // Left at the defaults, so both values checked after the run can only come from the edits made
  // in the form.
  const app::ExportOptions stored;
  d.open("export", stored, false, "Model");
  d.coloursBox()->setCurrentIndex(1);
  emit d.coloursBox()->activated(1);
  d.lineweightsBox()->click();
  QTest::mouseClick(d.runButton(), Qt::LeftButton);
  ASSERT_EQ(h.runs.size(), 1u);
  EXPECT_TRUE(h.runs[0].mono);
  EXPECT_FALSE(h.runs[0].lineweights);
  // Running does not close the form by itself; without a busy state it takes a second submit
  // straight away.
  pressKey(d, Qt::Key_Return);
  EXPECT_EQ(h.runs.size(), 2u) << "Enter submits too";

  d.setBusy(app::BusyState{"render", 0.424});
  EXPECT_FALSE(d.progressBar()->isHidden());
  EXPECT_EQ(d.progressBar()->value(), 42);
  EXPECT_EQ(d.statusLine()->text(), "Vykresluji… 42 %");
  // Holds controls from different parts of the form, the cancel button included, because the form
  // cannot be left while work is running.
  for (QWidget* control : std::vector<QWidget*>{
           d.formatButton("pdf"), d.rangeButton("view"), d.paperBox(), d.orientationBox(),
           d.coloursBox(), d.lineweightsBox(), d.runButton(), d.cancelButton()}) {
    EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
  }
  // The backdrop and the keys do not pass through the disabled buttons, so the dialog has to
  // refuse them itself while busy.
  clickBackdrop(d);
  pressKey(d, Qt::Key_Escape);
  pressKey(d, Qt::Key_Return);
  EXPECT_EQ(h.closes, 0);
  EXPECT_EQ(h.runs.size(), 2u);

  d.setBusy(app::BusyState{"encode", 1});
  // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator, so the
  // fraction 1 passed in is not shown as a full bar.
  EXPECT_EQ(d.progressBar()->maximum(), 0) << "encoding runs without a known end";
  EXPECT_EQ(d.statusLine()->text(), "Ukládám obrázek…");

  // An empty state ends the work: the controls come back and Escape closes again.
  d.setBusy(std::nullopt);
  EXPECT_TRUE(d.progressBar()->isHidden());
  EXPECT_TRUE(d.runButton()->isEnabled());
  pressKey(d, Qt::Key_Escape);
  EXPECT_EQ(h.closes, 1);
}

// Builds the names the about dialog should show from the JSON list, in file order. Entries tied to
// a build option that is off are skipped, and a version is appended after a space, so "abc" with
// version "1.2" becomes "abc 1.2".
std::vector<std::string> listedLibraryNames() {
  QFile file(TAVRIN_LIBRARIES_JSON);
  // Not an ASSERT, since those cannot be used in a function that returns a value. If the file does
  // not open, the parse of the empty text throws and the test fails there.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const auto json = nlohmann::json::parse(file.readAll().toStdString());
  std::vector<std::string> names;
  // The build options an entry may depend on, as this build set them.
  const std::map<std::string, bool> options = {{"TAVRIN_WITH_DWG", TAVRIN_WITH_DWG != 0}};
  for (const auto& entry : json) {
    std::string name = entry.at("name").get<std::string>();
    if (entry.contains("option")) {
      const auto option = options.find(entry.at("option").get<std::string>());
      // An unknown option fails the test but leaves the entry in the list; the condition below
      // keeps the end iterator from being dereferenced.
      EXPECT_NE(option, options.end()) << name << " depends on an option the test does not know";
      if (option != options.end() && !option->second) continue;
    }
    if (entry.contains("version")) name += " " + entry.at("version").get<std::string>();
    names.push_back(std::move(name));
  }
  return names;
}

TEST_F(DialogTest, AboutListsTheLibrariesOfTheBuildList) {
  REQUIRE_DISPLAY();
  int closed = 0;
  AboutDialog about(&*host, [&] { ++closed; });
  about.open();
  EXPECT_EQ(about.versionText(), "Verze 0.1.0");
  EXPECT_TRUE(about.builtText().startsWith("Sestaveno "));
  std::vector<std::string> shown;
  for (const QString& name : about.libraryNames()) shown.push_back(name.toStdString());
  // Compares whole vectors, so the order has to match as well as the names and versions.
  EXPECT_EQ(shown, listedLibraryNames());
  // Compares two truth values: there is a link exactly when the build has a source address.
  EXPECT_EQ(about.sourceLink() != nullptr, !QString(TAVRIN_SOURCE_URL).isEmpty())
      << "no source link that leads nowhere";
  for (const LibraryRow& row : aboutLibraries()) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(QString(row.home).startsWith("https://"));
    EXPECT_STRNE(row.license, "");
  }
  QTest::mouseClick(about.closeButton(), Qt::LeftButton);
  pressKey(about, Qt::Key_Escape);
  EXPECT_EQ(closed, 2);
}

TEST_F(DialogTest, TabGoesRoundTheOpenDialogAndNeverBehindIt) {
  REQUIRE_DISPLAY();
  // Gives Tab somewhere to escape to; without a focusable widget outside the dialog the test could
  // hardly fail. The host owns the button and deletes it. As a child added to a parent already
  // shown, it stays hidden until show() is called.
  auto* behind = new QPushButton("za dialogem", &*host);
  behind->show();
  AboutDialog about(&*host, [] {});
  about.open();
  host->activateWindow();
  // Focus only takes effect in an active window; before that QApplication::focusWidget() can be
  // null, and the loop sends its keys to that widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&*host));
  about.closeButton()->setFocus();
  for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    for (int i = 0; i < 20; ++i) {
      QTest::keyClick(QApplication::focusWidget(), key);
      // isAncestorOf() is false for the dialog itself and for null, so the focus has to rest on a
      // widget inside it after each step, in both directions.
      ASSERT_TRUE(about.isAncestorOf(QApplication::focusWidget()))
          << "step " << i << " left the dialog for "
          << QApplication::focusWidget()->metaObject()->className();
    }
  }
}

}  // namespace
}  // namespace tavrin::window
