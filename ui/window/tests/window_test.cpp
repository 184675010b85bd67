/*
 * Runs the main window with the real controller behind it and checks both ends: what the widgets
 * show and which calls reached the fake viewer, bridge, loader and pointer. Input goes in as
 * clicks, keys, touches or direct controller calls; the controller changes its state, and its
 * change callback renders the window again. The fakes answer nothing by themselves, so a test
 * completes a dialog, a file read or a load by hand and then runs a scheduler frame. Storage
 * belongs to the fixture and outlives the window, so a second start acts as a restart of the
 * program.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "fakes.h"
#include "testing/prerequisites.h"
#include "ui/app/app_controller.h"
#include "ui/chrome/chrome_button.h"
#include "ui/chrome/icons.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/export_dialog.h"
#include "ui/panels/more_menu.h"
#include "ui/panels/panel_slot.h"
#include "ui/panels/recent_menu.h"
#include "ui/window/fullscreen_tools.h"
#include "ui/window/layout_tabs.h"
#include "ui/window/main_window.h"
#include "ui/window/start_screen.h"
#include "ui/window/status_bar.h"
#include "ui/window/toolbar.h"
#include "ui/window/touch_tip.h"
#include "ui/window/window_body.h"
#include "viewer/viewer.h"
#include "window_fixture.h"

// The window driven as a user drives it (clicks, keys, touches) against the real
// controller; behind the controller, fakes record what reached the viewer and the host.
namespace tavrin::window {
namespace {

using app::testing::FakeBridge;
using app::testing::FakeLoader;
using app::testing::FakePointer;
using app::testing::FakeScheduler;
using app::testing::FakeViewer;
using app::testing::MemoryStore;

// Start of the controller's time. The window's clock runs 30,000 ahead of it, so a drawing opened
// in a test shows as opened just now.
constexpr std::int64_t kNow = 1'700'000'000'000;

// A scene with only what the window displays: layout names, units and the entity count. The first
// layout is the model. The default unit code 4 shows as "mm".
scene::Scene sceneWith(std::vector<std::string> layouts, std::int32_t units = 4,
                       std::int64_t entities = 12345) {
  scene::Scene s;
  s.format = "DXF";
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    scene::SceneLayout layout;
    layout.name = layouts[i];
    layout.isModel = i == 0;
    s.layouts.push_back(std::move(layout));
  }
  s.insUnits = units;
  s.stats.entities = entities;
  return s;
}

// Adds fixed clocks and the steps for opening a drawing to the shared fixture.
class WindowTest : public testing::WindowFixture {
 protected:
  // Hides the base method so that every window here gets the same two clocks. A second call
  // destroys the old window and controller first, so references taken from them must be fetched
  // again.
  void start(QSize size = {MainWindow::kWidth, MainWindow::kHeight}) {
    WindowFixture::start(size, kNow, kNow + 30'000);
  }
  // Opens a drawing all the way: the controller asks for a load, the newest request succeeds, and
  // one frame lets the result take effect. openFile must have queued a request, or the index would
  // wrap around. The name is always plan.dxf, so tests with several drawings tell them apart by
  // path.
  void openDrawing(scene::Scene s, const std::string& path = "/data/plan.dxf") {
    controller->openFile(bridge::OpenedFile{"plan.dxf", path, bridge::Bytes(10, 'x')});
    loader.succeed(loader.requests.size() - 1, std::move(s));
    scheduler.frame();
  }
  ChromeButton* button(Command c) { return window->toolbar().button(c); }
  // Counts exact matches since the test began, including calls made while a drawing was being
  // opened.
  int countCalls(const std::string& call) const {
    return static_cast<int>(std::count(viewer.calls.begin(), viewer.calls.end(), call));
  }
};

TEST_F(WindowTest, TheToolbarOffersWhatTheStateAllowsAndDrivesTheController) {
  start();
  // Only the second value depends on the drawing. The same list is used again once a scene is
  // open, when every command in it must be enabled.
  const std::pair<Command, bool> withoutDrawing[] = {
      {Command::open, true},           {Command::recent, true},      {Command::layers, false},
      {Command::search, false},        {Command::zoomIn, false},     {Command::zoomOut, false},
      {Command::zoomExtents, false},   {Command::zoomWindow, false}, {Command::fullscreen, true},
      {Command::exportDrawing, false}, {Command::print, false},      {Command::lineweights, true},
      {Command::background, true},     {Command::about, true},       {Command::viewBack, false},
      {Command::viewForward, false},
  };
  for (const auto& [command, enabled] : withoutDrawing) {
    SCOPED_TRACE(static_cast<int>(command));
    EXPECT_TRUE(button(command)->isVisible());
    EXPECT_EQ(button(command)->isEnabled(), enabled);
    EXPECT_FALSE(button(command)->accessibleName().isEmpty());
  }
  // At the full width nothing has been moved out of the toolbar, so there is no need for the more
  // button.
  EXPECT_FALSE(button(Command::more)->isVisible());
  EXPECT_EQ(window->toolbar().accessibleName(), "Tavrin");
  EXPECT_EQ(window->statusBar().fileName(), "Žádný výkres");

  // Open from the toolbar's dialog.
  click(button(Command::open));
  ASSERT_EQ(bridge.dialogs.size(), 1u);
  // The bridge kept the dialog's callback; calling it plays the user's choice of a file.
  bridge.dialogs[0](std::optional(bridge::OpenedFile{"plan.dxf", "/data/plan.dxf", {'x'}}));
  loader.succeed(0, sceneWith({"Model"}));
  scheduler.frame();
  ASSERT_TRUE(state().scene);
  for (const auto& [command, enabled] : withoutDrawing) EXPECT_TRUE(button(command)->isEnabled());

  struct Case {
    Command command;
    std::string call;
  };
  // Zooming out uses the inverse of zooming in, 1 / 1.5 = 0.666667, so one step each way returns
  // to the same scale.
  const Case zooms[] = {{Command::zoomIn, "zoomAt 1.500000"},
                        {Command::zoomOut, "zoomAt 0.666667"},
                        {Command::zoomExtents, "zoomExtents"}};
  for (const Case& c : zooms) {
    SCOPED_TRACE(c.call);
    click(button(c.command));
    EXPECT_EQ(viewer.calls.back(), c.call);
  }
  click(button(Command::zoomWindow));
  EXPECT_TRUE(state().zoomWindowActive);
  EXPECT_TRUE(button(Command::zoomWindow)->active());
  // The whole record is compared, so the pointer must have been switched exactly once.
  EXPECT_EQ(pointer.modes, std::vector<bool>{true});

  // The starting value is read and not assumed; the checks below only ask that the click inverts
  // it in the settings, on the button and in the viewer.
  const bool lineweights = state().settings.showLineweights;
  click(button(Command::lineweights));
  EXPECT_EQ(state().settings.showLineweights, !lineweights);
  EXPECT_EQ(button(Command::lineweights)->active(), !lineweights);
  EXPECT_EQ(viewer.lineweights, !lineweights);
  click(button(Command::background));
  EXPECT_EQ(state().settings.background, "dark");
  EXPECT_EQ(viewer.dark, true);

  click(button(Command::print));
  EXPECT_EQ(state().dialogMode, "print");
  // Opening the print dialog has ended the zoom window that was switched on above.
  EXPECT_FALSE(state().zoomWindowActive);
  click(button(Command::about));
  EXPECT_TRUE(state().aboutOpen);
}

TEST_F(WindowTest, LayoutTabsShowOnlyForSeveralLayoutsAndSwitchThem) {
  start();
  openDrawing(sceneWith({"Model"}));
  // One layout leaves nothing to switch, so the tabs hide, while the status bar still names it.
  EXPECT_FALSE(window->layoutTabs().isVisible());
  EXPECT_EQ(window->statusBar().layoutName(), "Model");

  // A second path, so this is another drawing and not the first one opened again.
  openDrawing(sceneWith({"Model", "Půdorys", "Řez A-A"}), "/data/b.dxf");
  ASSERT_TRUE(window->layoutTabs().isVisible());
  const auto& tabs = window->layoutTabs().tabs();
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[0]->text(), "Model");
  EXPECT_EQ(tabs[2]->text(), "Řez A-A");
  click(tabs[2]);
  EXPECT_EQ(state().layoutIndex, 2);
  // The viewer gets the layout's index, counted from 0 with the model first, not its name.
  EXPECT_EQ(viewer.calls.back(), "setLayout 2");
  EXPECT_EQ(window->statusBar().layoutName(), "Řez A-A");
  EXPECT_TRUE(window->statusBar().findChild<QLabel*>("statusLayout")->font().bold());
}

TEST_F(WindowTest, TheStatusBarShowsCoordinatesFileAndGroupedCount) {
  start();
  openDrawing(sceneWith({"Model"}, 4, 12345));
  // The fake viewer maps the screen point (x, y) to the drawing point (2x, -y).
  controller->onCursor(617.25, 0.25);
  // 617.25 doubles to 1234.5 and 0.25 turns into -0.25, each then written with three decimals.
  EXPECT_EQ(window->statusBar().coordinates(), "X: 1234,500   Y: -0,250 mm");
  EXPECT_EQ(window->statusBar().fileName(), "plan.dxf");
  // The count is grouped with a no-break space, whereas coordinates have no grouping.
  EXPECT_EQ(window->statusBar().entities(), QString::fromUtf8("12\u00a0345 entit"));
  controller->onCursorLeave();
  EXPECT_EQ(window->statusBar().coordinates(), QString::fromUtf8("\u00a0"));
}

TEST_F(WindowTest, TheProgressCardShowsTheOverallPercentage) {
  start();
  controller->openFile(bridge::OpenedFile{"big.dwg", "/data/big.dwg", {'x'}});
  // Checked first, because the loop calls the progress callback of request 0 directly.
  ASSERT_EQ(loader.requests.size(), 1u);
  struct Case {
    const char* stage;
    double fraction;
    QString shown;
  };
  // The percentage covers the whole opening and not the stage: half of parse is 40 %, and a
  // finished build stops at 95 %. For convert no number appears although a fraction was given, and
  // the card stays visible all the same.
  const Case cases[] = {{"parse", 0.5, "40 %"}, {"build", 1.0, "95 %"}, {"convert", 0.3, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    loader.requests[0].progress(c.stage, c.fraction);
    EXPECT_TRUE(window->progressCard().isVisible());
    EXPECT_EQ(window->progressCard().percentText(), c.shown);
  }
  // A failed load has to take the card away as well, or it would stay beside the error dialog.
  loader.fail(0, loader::LoadErrorCode::corrupted);
  EXPECT_FALSE(window->progressCard().isVisible());
  EXPECT_TRUE(window->errorDialog().isVisible());
}

TEST_F(WindowTest, ANarrowToolbarMovesZoomIntoTheMoreMenu) {
  // 700 is below the width at which the toolbar turns narrow, and 1000, used at the end, is above
  // it.
  start({700, 800});
  openDrawing(sceneWith({"Model"}));
  ASSERT_TRUE(window->toolbar().narrow());
  EXPECT_TRUE(button(Command::more)->isVisible());
  for (const Command hidden :
       {Command::zoomIn, Command::zoomOut, Command::zoomWindow, Command::print, Command::about}) {
    EXPECT_FALSE(button(hidden)->isVisible()) << static_cast<int>(hidden);
  }
  EXPECT_TRUE(button(Command::zoomExtents)->isVisible());

  click(button(Command::more));
  MoreMenu& menu = window->moreMenu();
  ASSERT_TRUE(menu.isVisible());
  EXPECT_TRUE(button(Command::more)->active());
  // Entries carry the tooltip text without its parenthesised tail, so no shortcut is shown here.
  EXPECT_EQ(menu.entry(Command::zoomIn)->text(), "Přiblížit");
  EXPECT_EQ(menu.entry(Command::exportDrawing)->text(), "Export");
  EXPECT_EQ(menu.entry(Command::lineweights)->text(), "Zobrazit tloušťky čar");
  EXPECT_TRUE(menu.entry(Command::lineweights)->isChecked());
  // The first enabled entry has the focus; the arrows wrap around.
  EXPECT_EQ(QApplication::focusWidget(), menu.entry(Command::zoomIn));
  key(Qt::Key_Up);
  // Up from the first entry lands on about, the last one.
  EXPECT_EQ(QApplication::focusWidget(), menu.entry(Command::about));
  key(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), menu.entry(Command::zoomIn));
  key(Qt::Key_Return);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(viewer.calls.back(), "zoomAt 1.500000");

  // Zoom window from the menu shows its button in the narrow toolbar, which ends it.
  click(button(Command::more));
  // Zoom window would otherwise have no visible switch in a narrow toolbar, so its button appears
  // for as long as the mode is on.
  click(menu.entry(Command::zoomWindow));
  EXPECT_TRUE(state().zoomWindowActive);
  EXPECT_TRUE(button(Command::zoomWindow)->isVisible());
  click(button(Command::zoomWindow));
  EXPECT_FALSE(state().zoomWindowActive);
  EXPECT_FALSE(button(Command::zoomWindow)->isVisible());

  // Escape closes the menu and goes no further; widening the window closes it too.
  click(button(Command::more));
  ASSERT_TRUE(menu.isVisible());
  // Opened behind the menu, so that an Escape passed on by the menu would be noticed: it would
  // close the search.
  controller->openSearch();
  key(Qt::Key_Escape);
  EXPECT_FALSE(menu.isVisible());
  EXPECT_TRUE(state().searchOpen);
  click(button(Command::more));
  window->resize(1000, 800);
  EXPECT_FALSE(menu.isVisible());
  // The toolbar keeps its own flag for the open menu, which must be cleared together with the menu
  // itself.
  EXPECT_FALSE(window->toolbar().moreMenuOpen());
  EXPECT_TRUE(button(Command::zoomIn)->isVisible());
}

TEST_F(WindowTest, TheOpenLabelHidesOnVeryNarrowWindows) {
  start({1280, 800});
  // Measured while the label is still shown; the comparison after the resize needs this as its
  // base.
  const int wide = button(Command::open)->sizeHint().width();
  window->resize(600, 800);
  EXPECT_LT(button(Command::open)->sizeHint().width(), wide);
  EXPECT_TRUE(state().compact);
  // The coordinates leave the status bar as well.
  EXPECT_FALSE(window->statusBar().findChild<QLabel*>("statusCoordinates")->isVisible());
}

TEST_F(WindowTest, TheRecentMenuListsReopensAndClears) {
  start();
  // Good only until the next start, which destroys this window. The part after the restart
  // therefore takes a new reference.
  RecentMenu& menu = window->recentMenu();
  click(button(Command::recent));
  ASSERT_TRUE(menu.isVisible());
  EXPECT_TRUE(button(Command::recent)->active());
  EXPECT_TRUE(menu.drawingEntries().empty());
  EXPECT_TRUE(menu.findChild<QLabel*>("menuEmpty")->isVisible());
  EXPECT_FALSE(menu.clearEntry()->isVisible());
  // With no drawings listed, the focus goes to the entry that opens another file, so the keyboard
  // still has something to act on.
  EXPECT_EQ(QApplication::focusWidget(), menu.openOtherEntry());
  // A second click on the button closes it.
  click(button(Command::recent));
  EXPECT_FALSE(menu.isVisible());

  openDrawing(sceneWith({"Model"}), "/data/a.dxf");
  openDrawing(sceneWith({"Model"}), "/data/b.dxf");
  // Restart: the list comes back from storage.
  start();
  RecentMenu& again = window->recentMenu();
  click(button(Command::recent));
  ASSERT_EQ(again.drawingEntries().size(), 2u);
  // The newest comes first: b was opened after a.
  EXPECT_EQ(again.drawingEntries()[0]->toolTip(), "/data/b.dxf");
  // The folder without the file name, then the age by the window's clock, which is 30,000 past the
  // time of opening.
  EXPECT_EQ(again.drawingEntries()[0]->accessibleDescription(), "/data · právě teď");
  EXPECT_TRUE(again.clearEntry()->isVisible());
  // Up from the first entry wraps to the last.
  EXPECT_EQ(QApplication::focusWidget(), again.drawingEntries()[0]);
  key(Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), again.clearEntry());
  key(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), again.drawingEntries()[0]);
  click(again.drawingEntries()[1]);
  EXPECT_FALSE(again.isVisible());
  ASSERT_EQ(bridge.reads.size(), 1u);
  // Choosing an entry only asks the bridge to read the file. Nothing is loaded until the read is
  // answered below, and then the loader has to succeed as for any other file.
  EXPECT_EQ(bridge.reads[0].locator, "/data/a.dxf");
  bridge.answerRead("/data/a.dxf", std::string("x"));
  loader.succeed(loader.requests.size() - 1, sceneWith({"Model"}));
  scheduler.frame();
  EXPECT_EQ(state().fileName, "a.dxf");

  // Tab closes; a press outside closes; the open drawing is the highlighted one.
  click(button(Command::recent));
  key(Qt::Key_Tab);
  EXPECT_FALSE(again.isVisible());
  click(button(Command::recent));
  ASSERT_TRUE(again.isVisible());
  QTest::qWait(10);  // the outside watch starts after the opening press
  click(&window->statusBar());
  EXPECT_FALSE(again.isVisible());

  click(button(Command::recent));
  click(again.clearEntry());
  // Clearing empties the list itself, not just the menu, and the message says that the files were
  // left alone.
  EXPECT_TRUE(state().recent.empty());
  EXPECT_FALSE(again.isVisible());
  EXPECT_EQ(window->messageStrip().text(),
            "Seznam nedávných výkresů byl vymazán (soubory zůstaly beze změny).");
  click(button(Command::recent));
  click(again.openOtherEntry());
  EXPECT_EQ(bridge.dialogs.size(), 1u);
}

TEST_F(WindowTest, EscapeClosesOneThingAtATime) {
  start();
  openDrawing(sceneWith({"Model"}));
  // Two things are open at once from here on, so each Escape can be seen to close just one of
  // them, the menu first.
  controller->openSearch();
  click(button(Command::recent));
  // Has a value only while the menu is open, so it also serves as the flag for it.
  ASSERT_TRUE(state().recentMenuLeft);
  key(Qt::Key_Escape);
  EXPECT_FALSE(state().recentMenuLeft);
  EXPECT_TRUE(state().searchOpen);
  key(Qt::Key_Escape);
  EXPECT_FALSE(state().searchOpen);

  click(button(Command::fullscreen));
  EXPECT_TRUE(state().fullscreen);
  key(Qt::Key_Escape);
  EXPECT_FALSE(state().fullscreen);
}

TEST_F(WindowTest, CtrlCCopiesTheViewAsAPictureOfItsDevicePixels) {
  start();
  openDrawing(sceneWith({"Model"}));
  // Emptied first, or a picture left from earlier could pass for the copied one.
  QGuiApplication::clipboard()->clear();
  // In a text field Ctrl+C belongs to the field, so the focus goes to the drawing.
  window->viewer().setFocus();
  key(Qt::Key_C, Qt::ControlModifier);
  const QImage copied = QGuiApplication::clipboard()->image();
  const qreal ratio = window->viewer().devicePixelRatioF();
  // On a scaled display the picture is larger than the widget's logical size: 800 by 600 at a
  // ratio of 1.5 gives 1200 by 900.
  EXPECT_EQ(copied.size(), (window->viewer().size() * ratio));
  EXPECT_EQ(state().toast, "Pohled je zkopírovaný do schránky jako obrázek.");
}

TEST_F(WindowTest, TypingInAFieldKeepsItsLettersButCtrlOStillOpens) {
  start();
  openDrawing(sceneWith({"Model"}));
  auto* field = new QLineEdit;
  // A plain field takes the place of the search panel, which is enough for the window to see that
  // text is being typed.
  window->body().searchSlot().setPanel(field);
  controller->openSearch();
  ASSERT_TRUE(field->isVisible());
  field->setFocus();
  QTest::keyClicks(field, "f+-");
  EXPECT_EQ(field->text(), "f+-");
  // The f went into the field. Zero also shows that opening the drawing did not itself call
  // zoomExtents.
  EXPECT_EQ(countCalls("zoomExtents"), 0);
  QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(bridge.dialogs.size(), 1u);

  // Away from the field the same keys zoom.
  click(&window->viewer());
  // The click on the drawing has moved the focus away, and that alone makes the same letters act
  // as shortcuts again.
  EXPECT_NE(QApplication::focusWidget(), field);
  key(Qt::Key_F);
  EXPECT_EQ(countCalls("zoomExtents"), 1);
  key(Qt::Key_Plus);
  EXPECT_EQ(viewer.calls.back(), "zoomAt 1.500000");
  key(Qt::Key_L, Qt::ControlModifier);
  // The layers panel was open, so the first Ctrl+L closes it.
  EXPECT_FALSE(state().settings.layersPanelOpen);
  key(Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(state().dialogMode, "print");
}

TEST_F(WindowTest, FullScreenHidesTheChromeAndFloatsItsTools) {
  start();
  // Two layouts, because with one the tabs would be hidden anyway and the check below would prove
  // nothing.
  openDrawing(sceneWith({"Model", "List 1"}));
  key(Qt::Key_F11);
  ASSERT_TRUE(state().fullscreen);
  // The host window must be asked as well; changing the state alone would only hide the chrome.
  EXPECT_EQ(bridge.fullscreenCalls, std::vector<bool>{true});
  EXPECT_FALSE(window->toolbar().isVisible());
  EXPECT_FALSE(window->statusBar().isVisible());
  EXPECT_FALSE(window->layoutTabs().isVisible());
  FullscreenTools& tools = window->body().fullscreenTools();
  ASSERT_TRUE(tools.isVisible());
  click(tools.button(Command::zoomExtents));
  EXPECT_EQ(viewer.calls.back(), "zoomExtents");
  click(tools.button(Command::exitFullscreen));
  EXPECT_FALSE(state().fullscreen);
  EXPECT_TRUE(window->toolbar().isVisible());
  EXPECT_TRUE(window->layoutTabs().isVisible());
  EXPECT_FALSE(tools.isVisible());
}

TEST_F(WindowTest, ALongTouchShowsTheTipInsteadOfActing) {
  start();
  openDrawing(sceneWith({"Model"}));
  QPointingDevice* finger = QTest::createTouchDevice();
  ChromeButton* print = button(Command::print);
  // The touches go to the window and not to the button, so the button's centre is converted to
  // window coordinates.
  const QPoint at = print->mapTo(window.get(), print->rect().center());
  QTest::touchEvent(window.get(), finger).press(0, at, window.get());
  // A little longer than the press time, so the tip is due even if its timer fires late.
  QTest::qWait(TouchTip::kPressMs + 150);
  EXPECT_EQ(window->touchTip().shownText(), "Tisk");
  // Lifting the finger after the tip has appeared must not count as a click on print.
  QTest::touchEvent(window.get(), finger).release(0, at, window.get());
  QTest::qWait(20);
  EXPECT_FALSE(state().dialogMode);

  // A short tap still prints.
  QTest::touchEvent(window.get(), finger).press(0, at, window.get());
  QTest::touchEvent(window.get(), finger).release(0, at, window.get());
  QTest::qWait(20);
  EXPECT_EQ(state().dialogMode, "print");
}

TEST_F(WindowTest, TheCompactLayoutUsesADrawerClosedByItsBackdropOrEscape) {
  start({600, 800});
  openDrawing(sceneWith({"Model"}));
  ASSERT_TRUE(state().compact);
  // In compact mode the layers start hidden and open as a drawer over the drawing, unlike in the
  // wide window.
  EXPECT_FALSE(window->body().layersSlot().isVisible());
  click(button(Command::layers));
  ASSERT_TRUE(state().layersDrawerOpen);
  Drawer& drawer = window->body().drawer();
  EXPECT_TRUE(drawer.isVisible());
  // The panel is narrower than the window, which leaves a strip of backdrop to press.
  EXPECT_LE(window->body().layersSlot().width(), 340);
  key(Qt::Key_Escape);
  EXPECT_FALSE(state().layersDrawerOpen);
  click(button(Command::layers));
  // Ten pixels from the right edge, on the backdrop and not on the panel.
  QTest::mouseClick(&drawer, Qt::LeftButton, {}, QPoint(drawer.width() - 10, 100));
  EXPECT_FALSE(state().layersDrawerOpen);
  // Opening the search closes the drawer; the search lies over the top of the drawing.
  click(button(Command::layers));
  click(button(Command::search));
  EXPECT_FALSE(state().layersDrawerOpen);
  EXPECT_EQ(window->body().searchSlot().geometry().top(), window->body().drawingArea().top());
  // The search may cover at most 55 percent of the drawing's height, in whole pixels: an area 700
  // high allows 385.
  EXPECT_LE(window->body().searchSlot().height(), window->body().drawingArea().height() * 55 / 100);
}

TEST_F(WindowTest, EveryIconIsBuiltInAndDrawsInTheAskedColour) {
  // Walks the enumerators from 0 to cross, so it covers them all only while cross is the last one
  // and the values have no gaps.
  for (int i = 0; i <= static_cast<int>(Icon::cross); ++i) {
    SCOPED_TRACE(i);
    const QImage image = iconPixmap(static_cast<Icon>(i), QColor("#ff0000"), 20).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Mostly transparent pixels are skipped, because the colour at antialiased edges is not
        // reliable. The wide limits for red and green leave room for blending.
        if (c.alpha() > 128) {
          ++inked;
          EXPECT_GT(c.red(), 200);
          EXPECT_LT(c.green(), 60);
        }
      }
    }
    // A missing icon would give an empty picture, in which the colour checks never run. This line
    // is what catches it.
    EXPECT_GT(inked, 10);
  }
  EXPECT_FALSE(appIcon().isNull());
  EXPECT_FALSE(appIcon().pixmap(32).isNull());
}

TEST_F(WindowTest, TheChromeFollowsTheSystemScheme) {
  start();
  // The palette belongs to the whole application, so it is put back below. The last checks also
  // need it to be a light one.
  const QPalette original = QApplication::palette();
  QPalette dark = original;
  dark.setColor(QPalette::Window, QColor("#202020"));
  dark.setColor(QPalette::WindowText, QColor("#eeeeee"));
  QApplication::setPalette(dark);
  // Lets the palette change reach the window before the state is read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(state().systemDark);
  EXPECT_EQ(viewer.dark, true);  // the background setting is "auto"
  EXPECT_TRUE(window->styleSheet().contains("#15171b"));
  QApplication::setPalette(original);
  QCoreApplication::processEvents();
  EXPECT_FALSE(state().systemDark);
  EXPECT_TRUE(window->styleSheet().contains("#f4f5f7"));
}

TEST_F(WindowTest, TheStartScreenGivesWayToTheDrawingAndTheToolbarOpensTheDialogs) {
  start();
  const DialogLayer& dialogs = window->dialogs();
  // Hides the fixture's start method for the rest of this test, so the window cannot be restarted
  // from here on.
  StartScreen& start = dialogs.startScreen();
  EXPECT_TRUE(start.isVisible());
  EXPECT_EQ(start.geometry(), window->body().drawingArea()) << "it covers the drawing area";

  // About, from the toolbar: the whole libraries table fits an 800-pixel window, and a
  // scroll bar would hide its last rows.
  click(button(Command::about));
  AboutDialog& about = dialogs.aboutDialog();
  ASSERT_TRUE(about.isVisible());
  // The scroll bar is decided by the layout, which has to finish before it is looked at.
  QApplication::processEvents();
  EXPECT_FALSE(about.findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
  key(Qt::Key_Escape);
  EXPECT_FALSE(state().aboutOpen);
  EXPECT_FALSE(about.isVisible());

  openDrawing(sceneWith({"Model", "Půdorys"}));
  EXPECT_FALSE(start.isVisible()) << "never again once a drawing is open";
  click(button(Command::exportDrawing));
  // One dialog serves both export and print, so the same reference is used again after cancelling,
  // and its mode has to change with the button.
  ExportDialog& exporting = dialogs.exportDialog();
  ASSERT_TRUE(exporting.isVisible());
  EXPECT_FALSE(exporting.printMode());
  click(exporting.cancelButton());
  EXPECT_FALSE(state().dialogMode);
  EXPECT_FALSE(exporting.isVisible());
  click(button(Command::print));
  EXPECT_TRUE(exporting.isVisible());
  EXPECT_TRUE(exporting.printMode());
  // isHidden asks whether the row itself was hidden. isVisible would also be false if only a
  // parent were out of sight.
  EXPECT_TRUE(exporting.formatRow()->isHidden());
}

}  // namespace
}  // namespace tavrin::window
