/*
 * Checks the functions that turn tooltips, coordinates, unit codes and recent entries into text,
 * and those that decide which command is enabled, what a key does and what Escape closes. Most
 * tests walk a table of inputs and expected results, with SCOPED_TRACE naming the row that failed.
 * The commands and Escape are judged from an AppState alone, keys from a key, its modifiers, its
 * text and a small context. The last test differs: it changes the application font, which is
 * global, and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>

#include "ui/chrome/chrome.h"
#include "ui/chrome/commands.h"
#include "ui/panels/recent_menu.h"
#include "ui/window/shortcuts.h"
#include "ui/window/status_bar.h"

// The window's rules on plain values: no display needed.
namespace tavrin::window {
namespace {

// A tail goes only when it is one parenthesised group at the very end with a blank before it. So
// "(+)" stays because nothing precedes it, "A (b) c" because text follows the group, and "Nested
// (a (b))" because the group contains another one.
TEST(WindowTexts, MenuEntriesLoseTheirParenthesisedTail) {
  struct Case {
    const char* tooltip;
    const char* entry;
  };
  const Case cases[] = {
      {"Přiblížit (+)", "Přiblížit"},
      {"Oddálit (−)", "Oddálit"},
      {"Export (PDF, PNG, JPG, GIF)", "Export"},
      {"Zoom oknem (tažením vyberte oblast)", "Zoom oknem"},
      {"Tisk (Ctrl+P)", "Tisk"},
      // Only a final group after a blank goes.
      {"O aplikaci", "O aplikaci"},
      {"Přepnout pozadí (tmavé/světlé)", "Přepnout pozadí"},
      {"(+)", "(+)"},
      {"A (b) c", "A (b) c"},
      {"Nested (a (b))", "Nested (a (b))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tooltip);
    EXPECT_EQ(menuEntryText(c.tooltip), c.entry);
  }
}

// Stricter than the menu rule: the group must also read as a key or key combination. "(F11)",
// "(Esc)" and a single character such as "(+)" go, while a list of formats, a hint in words and
// "(Fx)", which has no number after the F, stay.
TEST(WindowTexts, TouchTipsLoseOnlyAShortcut) {
  struct Case {
    const char* tooltip;
    const char* tip;
  };
  const Case cases[] = {
      {"Tisk (Ctrl+P)", "Tisk"},
      {"Celá obrazovka (F11)", "Celá obrazovka"},
      {"Zoom na vše (F)", "Zoom na vše"},
      {"Přiblížit (+)", "Přiblížit"},
      {"Oddálit (−)", "Oddálit"},
      {"Ukončit celou obrazovku (Esc)", "Ukončit celou obrazovku"},
      // Parentheses that are not a shortcut stay.
      {"Export (PDF, PNG, JPG, GIF)", "Export (PDF, PNG, JPG, GIF)"},
      {"Zoom oknem (tažením vyberte oblast)", "Zoom oknem (tažením vyberte oblast)"},
      {"Funkce (Fx)", "Funkce (Fx)"},
      {"Nedávné", "Nedávné"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tooltip);
    EXPECT_EQ(touchTipText(c.tooltip), c.tip);
  }
}

// Both values are rounded to three decimals and joined by three blanks, with the unit after the
// second. 0.0005 becomes "0,001", and 1234567 stays ungrouped.
TEST(WindowTexts, CoordinatesHaveThreeDecimalsACommaAndTheUnit) {
  struct Case {
    // Empty when the pointer is off the drawing. The text is then a single no-break space rather
    // than an empty string, whatever the unit.
    std::optional<app::WorldPoint> cursor;
    std::int32_t units;
    const char* text;
  };
  const Case cases[] = {
      {app::WorldPoint{1234.5, -0.25}, 4, "X: 1234,500   Y: -0,250 mm"},
      // No thousands grouping, and units without a text leave no blank behind.
      {app::WorldPoint{1234567.0, 0}, 0, "X: 1234567,000   Y: 0,000"},
      {app::WorldPoint{0.0005, 2}, 3, "X: 0,001   Y: 2,000"},
      {app::WorldPoint{1, 1}, 6, "X: 1,000   Y: 1,000 m"},
      {app::WorldPoint{1, 1}, 99, "X: 1,000   Y: 1,000"},
      {std::nullopt, 4, "\u00a0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(coordinatesText(c.cursor, c.units), c.text);
  }
}

// Codes 3 and 8 and the negative one have no text, and neither does 0. The coordinates test relies
// on this for code 3, where no unit follows the numbers.
TEST(WindowTexts, UnitTextsOfEveryCode) {
  const std::pair<int, const char*> cases[] = {{0, ""},   {1, "in"}, {2, "ft"}, {3, ""}, {4, "mm"},
                                               {5, "cm"}, {6, "m"},  {7, "km"}, {8, ""}, {-1, ""}};
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(unitText(code), text);
  }
}

TEST(WindowTexts, RecentEntryDetailShowsWhereAndWhen) {
  app::RecentEntry entry;
  entry.name = "plan.dxf";
  // Long enough to be shortened. The drive and the last four folders remain, "Data", "Projekty"
  // and "Stavba 12" collapse into one ellipsis, and the file name is left out.
  entry.path = "D:\\Data\\Projekty\\Stavba 12\\Vykresy\\Dokumentace\\Revize 3\\Archiv\\plan.dxf";
  entry.source = "path";
  entry.openedAt = 1'700'000'000'000;
  // An age of 30,000 still counts as "just now", so the text does not depend on when the test
  // runs.
  const std::string detail = recentEntryDetail(entry, entry.openedAt + 30'000);
  EXPECT_EQ(detail, "D:\\…\\Vykresy\\Dokumentace\\Revize 3\\Archiv · právě teď");
  // Only the source changes while the disk path stays, which shows that "Web" is chosen by the
  // source and not by looking at the path.
  entry.source = "url";
  EXPECT_EQ(recentEntryDetail(entry, entry.openedAt + 30'000), "Web · právě teď");
}

// An empty scene is enough: the rules tested here ask whether a scene is present, not what is in
// it.
app::AppState withDrawing() {
  app::AppState s;
  s.scene = std::make_shared<const scene::Scene>();
  return s;
}

// Each command is tried against both states, and with a scene every listed one is enabled. That
// includes viewBack and viewForward, although the state holds nothing but the scene, so the rule
// does not depend on views to return to.
TEST(WindowCommands, WithoutADrawingOnlyTheDrawingFreeCommandsWork) {
  const app::AppState none;
  const app::AppState open = withDrawing();
  const std::pair<Command, bool> cases[] = {
      {Command::open, true},           {Command::recent, true},      {Command::layers, false},
      {Command::search, false},        {Command::zoomIn, false},     {Command::zoomOut, false},
      {Command::zoomExtents, false},   {Command::zoomWindow, false}, {Command::fullscreen, true},
      {Command::exportDrawing, false}, {Command::print, false},      {Command::lineweights, true},
      {Command::background, true},     {Command::about, true},       {Command::more, true},
      {Command::exitFullscreen, true}, {Command::viewBack, false},   {Command::viewForward, false},
  };
  for (const auto& [command, enabledWithout] : cases) {
    // The trace prints the enumerator's number, so a failing row has to be looked up by its
    // position in Command.
    SCOPED_TRACE(static_cast<int>(command));
    EXPECT_EQ(commandEnabled(command, none), enabledWithout);
    EXPECT_TRUE(commandEnabled(command, open));
  }
}

TEST(WindowShortcuts, KeysAndTheirConditions) {
  using Mods = Qt::KeyboardModifiers;
  const Mods none = Qt::NoModifier;
  const Mods ctrl = Qt::ControlModifier;
  // The first flag tells whether a drawing is open. The typing context sets both of the others, so
  // it also serves the F3 rows that need the search panel open.
  const KeyContext idle{true, false, false};
  const KeyContext typing{true, true, true};
  const KeyContext empty{false, false, false};
  struct Case {
    const char* what;
    int key;
    Mods mods;
    // Given apart from the key, because the zoom keys can be recognised by the character typed.
    // The minus sign row has an unknown key code and still zooms out.
    QString text;
    KeyContext context;
    KeyAction action;
  };
  // Ctrl+O, F11 and Escape work in contexts where others give none. Plain characters act only with
  // a drawing open, outside a text field and without Alt or Meta; Shift and the keypad modifier do
  // not matter, as a plus often needs them. Ctrl+C also yields to typing, so a field keeps its own
  // copy. The view history needs Alt by itself: Ctrl+Alt+Left and a bare Left do nothing. F3 opens
  // the search when its panel is closed and steps through the hits when it is open.
  const Case cases[] = {
      {"Ctrl+O while typing", Qt::Key_O, ctrl, "", typing, KeyAction::open},
      {"Ctrl+O without a drawing", Qt::Key_O, ctrl, "", empty, KeyAction::open},
      {"Ctrl+F", Qt::Key_F, ctrl, "", idle, KeyAction::search},
      {"Ctrl+L", Qt::Key_L, ctrl, "", idle, KeyAction::layers},
      {"Ctrl+L without a drawing", Qt::Key_L, ctrl, "", empty, KeyAction::none},
      {"Ctrl+P", Qt::Key_P, ctrl, "", idle, KeyAction::print},
      {"Ctrl+P without a drawing", Qt::Key_P, ctrl, "", empty, KeyAction::none},
      {"F3 with the panel closed", Qt::Key_F3, none, "", idle, KeyAction::search},
      {"F3 with the panel open", Qt::Key_F3, none, "", typing, KeyAction::searchNext},
      {"Shift+F3 with the panel open", Qt::Key_F3, Qt::ShiftModifier, "", typing,
       KeyAction::searchPrevious},
      {"F11", Qt::Key_F11, none, "", empty, KeyAction::toggleFullscreen},
      {"Escape while typing", Qt::Key_Escape, none, "", typing, KeyAction::escape},
      {"+", Qt::Key_Plus, Qt::ShiftModifier, "+", idle, KeyAction::zoomIn},
      {"=", Qt::Key_Equal, none, "=", idle, KeyAction::zoomIn},
      {"keypad +", Qt::Key_Plus, Qt::KeypadModifier, "+", idle, KeyAction::zoomIn},
      {"-", Qt::Key_Minus, none, "-", idle, KeyAction::zoomOut},
      {"minus sign", Qt::Key_unknown, none, QString::fromUtf8("\u2212"), idle, KeyAction::zoomOut},
      {"f", Qt::Key_F, none, "f", idle, KeyAction::zoomExtents},
      {"F", Qt::Key_F, Qt::ShiftModifier, "F", idle, KeyAction::zoomExtents},
      {"f while typing", Qt::Key_F, none, "f", typing, KeyAction::none},
      {"+ while typing", Qt::Key_Plus, none, "+", typing, KeyAction::none},
      {"f without a drawing", Qt::Key_F, none, "f", empty, KeyAction::none},
      {"Alt+f", Qt::Key_F, Qt::AltModifier, "f", idle, KeyAction::none},
      {"Meta+-", Qt::Key_Minus, Qt::MetaModifier, "-", idle, KeyAction::none},
      {"g", Qt::Key_G, none, "g", idle, KeyAction::none},
      {"Alt+Left", Qt::Key_Left, Qt::AltModifier, "", idle, KeyAction::viewBack},
      {"Alt+Right", Qt::Key_Right, Qt::AltModifier, "", idle, KeyAction::viewForward},
      {"Alt+Left while typing", Qt::Key_Left, Qt::AltModifier, "", typing, KeyAction::none},
      {"Alt+Left without a drawing", Qt::Key_Left, Qt::AltModifier, "", empty, KeyAction::none},
      {"Ctrl+Alt+Left", Qt::Key_Left, ctrl | Qt::AltModifier, "", idle, KeyAction::none},
      {"Left alone", Qt::Key_Left, none, "", idle, KeyAction::none},
      {"Ctrl+C", Qt::Key_C, ctrl, "", idle, KeyAction::copyView},
      {"Ctrl+C while typing", Qt::Key_C, ctrl, "", typing, KeyAction::none},
      {"Ctrl+C without a drawing", Qt::Key_C, ctrl, "", empty, KeyAction::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keyAction(c.key, c.mods, c.text, c.context), c.action);
  }
}

// One press of Escape undoes one thing, so the order of the checks is the behaviour. Most rows set
// two or more flags at once and name the one that must win; a row with a single flag would not
// notice a changed order.
TEST(WindowShortcuts, EscapeTakesTheFirstThatApplies) {
  struct Case {
    const char* what;
    // Changes a state that already has a drawing, so a row sets only what it is about.
    std::function<void(app::AppState&)> set;
    EscapeStep step;
  };
  // Read together, the rows give this chain: about, error, search, measure tool, full screen,
  // picked entity. The recent menu also comes before the search. A running export stops Escape
  // altogether, even with the print dialog, the search and full screen active. The drawer counts
  // only in compact mode, so an open drawer flag without it is passed over and the search closes
  // instead.
  const Case cases[] = {
      {"nothing", [](app::AppState&) {}, EscapeStep::none},
      {"recent menu before search",
       [](app::AppState& s) {
         s.recentMenuLeft = 10;
         s.searchOpen = true;
       },
       EscapeStep::closeRecentMenu},
      {"zoom window before the layers drawer",
       [](app::AppState& s) {
         s.zoomWindowActive = true;
         s.compact = true;
         s.layersDrawerOpen = true;
       },
       EscapeStep::zoomWindowOff},
      {"an export dialog", [](app::AppState& s) { s.dialogMode = "export"; },
       EscapeStep::closeExportDialog},
      {"a running export holds everything",
       [](app::AppState& s) {
         s.dialogMode = "print";
         s.busy = app::BusyState{"render", 0.3};
         s.searchOpen = true;
         s.fullscreen = true;
       },
       EscapeStep::ignoreWhileBusy},
      {"about before error",
       [](app::AppState& s) {
         s.aboutOpen = true;
         s.error = app::OpenError{loader::LoadErrorCode::corrupted, "", "", {}};
       },
       EscapeStep::closeAbout},
      {"error before search",
       [](app::AppState& s) {
         s.error = app::OpenError{loader::LoadErrorCode::corrupted, "", "", {}};
         s.searchOpen = true;
       },
       EscapeStep::closeError},
      {"the drawer only in compact mode",
       [](app::AppState& s) {
         s.layersDrawerOpen = true;
         s.searchOpen = true;
       },
       EscapeStep::closeSearch},
      {"search before full screen",
       [](app::AppState& s) {
         s.searchOpen = true;
         s.fullscreen = true;
       },
       EscapeStep::closeSearch},
      {"full screen last", [](app::AppState& s) { s.fullscreen = true; },
       EscapeStep::leaveFullscreen},
      {"search before the picked entity",
       [](app::AppState& s) {
         s.searchOpen = true;
         s.inspected = app::Inspection{};
       },
       EscapeStep::closeSearch},
      {"full screen before the picked entity",
       [](app::AppState& s) {
         s.fullscreen = true;
         s.inspected = app::Inspection{};
       },
       EscapeStep::leaveFullscreen},
      {"the picked entity after everything else",
       [](app::AppState& s) { s.inspected = app::Inspection{}; }, EscapeStep::clearInspection},
      {"search before the measure tool",
       [](app::AppState& s) {
         s.searchOpen = true;
         s.measure = app::MeasureSession{};
       },
       EscapeStep::closeSearch},
      {"the measure tool before full screen and the picked entity",
       [](app::AppState& s) {
         s.fullscreen = true;
         s.inspected = app::Inspection{};
         s.measure = app::MeasureSession{};
       },
       EscapeStep::leaveMeasure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new state for each row; a flag left over from an earlier row could win over the one being
    // tested.
    app::AppState s = withDrawing();
    c.set(s);
    EXPECT_EQ(escapeStep(s), c.step);
  }
}

}  // namespace
}  // namespace tavrin::window

namespace tavrin::window {
namespace {

// Whatever size a platform theme gives the interface font, in points or pixels, the
// widgets take the chrome's size in pixels and keep the theme's family.
TEST(WindowTexts, WidgetsTakeTheChromeFontSizeWhateverTheTheme) {
  // Kept for the family comparison and for restoring the application font at the end. Unlike the
  // tests above, this one builds a QLabel, which needs a QApplication.
  const QFont before = QApplication::font();
  struct Case {
    const char* what;
    QFont theme;
  };
  // The two copies differ from the original only in size, one set in points and one in pixels,
  // because QFont stores just one of the two units.
  QFont points = before;
  points.setPointSizeF(15.5);
  QFont pixels = before;
  pixels.setPixelSize(22);
  for (const Case& c : {Case{"points", points}, Case{"pixels", pixels}}) {
    SCOPED_TRACE(c.what);
    QApplication::setFont(c.theme);
    // Called between setting the theme font and creating the label, since it has to override the
    // theme and the label picks up the font in force.
    useChromeFont();
    QLabel label("Zobrazit vše");
    // QFont reports -1 as the pixel size of a font set in points, so a size left in points fails
    // here too.
    EXPECT_EQ(label.font().pixelSize(), chromeSizes(false).fontPx);
    EXPECT_EQ(label.font().family(), before.family());
  }
  // The checks in the loop are EXPECT and not ASSERT, so this line is reached even after a failure
  // and later tests keep their font.
  QApplication::setFont(before);
}

}  // namespace
}  // namespace tavrin::window
