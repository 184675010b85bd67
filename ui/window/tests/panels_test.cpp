/*
 * Builds small in-memory drawings, opens them in a test window and checks what the panels,
 * overlays and status bar show after clicks, keys and accessibility calls. A scene goes through
 * the fake loader to the controller, whose state the widgets render, and a copy goes to the
 * window's own drawing view. Time and frames come from a fake scheduler, so a test has to advance
 * it before reading results that are due later. A test calls start() first, then open(), and only
 * then uses the panels. Expected counts and hit numbers follow from the layers and texts in
 * plan(), so a change there alters many assertions.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

#include "fakes.h"
#include "loader/dxf_reader.h"
#include "scene/entity_index.h"
#include "testing/prerequisites.h"
#include "ui/app/app_controller.h"
#include "ui/chrome/chrome_button.h"
#include "ui/panels/layers_panel.h"
#include "ui/panels/panel_slot.h"
#include "ui/panels/properties_panel.h"
#include "ui/panels/search_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/measure_overlay.h"
#include "ui/window/pick_highlight.h"
#include "ui/window/search_highlight.h"
#include "ui/window/status_bar.h"
#include "ui/window/toolbar.h"
#include "ui/window/window_body.h"
#include "viewer/viewer.h"
#include "window_fixture.h"

// The layers and search panels and the search highlight, driven with clicks and keys
// against the real controller; the real drawing view holds the same scene so that the
// highlight can project the hits.
namespace tavrin::window {
namespace {

using app::testing::FakeBridge;
using app::testing::FakeLoader;
using app::testing::FakePointer;
using app::testing::FakeScheduler;
using app::testing::FakeViewer;
using app::testing::MemoryStore;

// The off flag only describes the drawing. Once the file is open, the panel shows such a layer as
// unchecked, and it counts as hidden.
scene::LayerInfo layer(std::string name, std::int64_t count = 1, bool off = false) {
  scene::LayerInfo l;
  l.name = std::move(name);
  l.entityCount = count;
  l.off = off;
  return l;
}

// The layer name goes into both the single layer field and the layer list, copied first and moved
// last, since after the move the parameter no longer holds it. The quad lists four corners from
// the lower left, with a width of four heights: x 10, y 80, h 1 gives (10,80), (14,80), (14,81),
// (10,81).
scene::TextEntry text(std::string value, std::string layerName, int layout, double x, double y,
                      double h = 1) {
  scene::TextEntry e;
  e.text = std::move(value);
  e.kind = "TEXT";
  e.layer = layerName;
  e.layers = {std::move(layerName)};
  e.layoutIndex = layout;
  e.quad = {x, y, x + 4 * h, y, x + 4 * h, y + h, x, y + h};
  return e;
}

// Twelve layers, two off; texts in model space and two paper layouts.
scene::Scene plan() {
  scene::Scene s;
  s.format = "DXF";
  for (const char* name : {"Model", "Půdorys", "Řezy"}) {
    scene::SceneLayout l;
    l.name = name;
    // Read before the push_back below, so it is true only for the first layout, and "Model" at
    // index 0 becomes the model space.
    l.isModel = s.layouts.empty();
    l.bounds = scene::Bounds{0, 0, 100, 100};
    l.originX = 50;
    l.originY = 50;
    s.layouts.push_back(l);
  }
  // Kóty and Nábytek are off, hence 10 of 12 visible on opening. ZEĎ has a five-digit count to
  // exercise digit grouping, and shares its first two letters with Zeleň so that a filter has to
  // tell them apart.
  s.layers = {layer("0"),       layer("Dveře"), layer("Kóty", 3, true), layer("Nábytek", 2, true),
              layer("Okna"),    layer("Osy"),   layer("Popisy"),        layer("Schody"),
              layer("Střecha"), layer("Terén"), layer("ZEĎ", 12345),    layer("Zeleň")};
  // Hit numbers in the tests are positions in this list, from 0 to 3. All four texts contain
  // "kuch" once case is ignored; two are in layout 0 and one each in layouts 1 and 2. Hit 1 lies
  // on Nábytek, which starts hidden.
  s.texts = {text("Kuchyň 1.05", "Popisy", 0, 10, 80),
             text("Kuchyňská linka", "Nábytek", 0, 10, 40), text("KUCHYNĚ", "Popisy", 1, 10, 10),
             text("Řez kuchyní", "0", 2, 10, 10)};
  return s;
}

// The plan with an entity index holding one wall on layer ZEĎ from (0, -200) to
// (400, -200), in the drawing units insUnits names; no index when the snippet fails to read.
scene::Scene planWithWall(std::int32_t insUnits) {
  // The snippet is pairs of group code and value: 8 is the layer, 10 and 20 the start point, 11
  // and 21 the end point. The layer name must match one in plan() for the wall to belong to a
  // listed layer.
  const std::string dxf =
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nZEĎ\n10\n0\n20\n-200\n11\n400\n21\n-200\n"
      "0\nENDSEC\n0\nEOF\n";
  auto drawing = loader::readDxf(loader::Bytes(dxf.begin(), dxf.end()));
  scene::Scene s = plan();
  s.insUnits = insUnits;
  // A failed read leaves entities null instead of failing here, so callers assert on it before
  // they open the scene.
  if (drawing)
    s.entities = std::make_shared<scene::EntityIndex>(scene::EntityIndex::build(*drawing));
  return s;
}

// Adds to the window fixture a way to open a scene and shortcuts that find a layer or hit by name
// and act on it where it is painted.
class PanelsTest : public testing::WindowFixture {
 protected:
  // Takes the scene by value because it is needed twice: the shared copy for the drawing view has
  // to be made before the original is moved into the loader's answer.
  void open(scene::Scene s = plan()) {
    auto shared = std::make_shared<const scene::Scene>(s);
    controller->openFile(bridge::OpenedFile{"plan.dxf", "/data/plan.dxf", bridge::Bytes(4, 'x')});
    // Answers the newest request, the one openFile has just made. With no request recorded, the
    // subtraction would wrap around to a huge index.
    loader.succeed(loader.requests.size() - 1, std::move(s));
    scheduler.frame();
    // The view needs its size and the scene before anything can be projected to screen points; the
    // controller's viewer is a separate fake, so the real one is filled by hand.
    window->viewer().resizeNow();
    window->viewer().setScene(shared);
  }
  LayersPanel& layers() { return window->layersPanel(); }
  SearchPanel& search() { return window->searchPanel(); }
  std::vector<QString> listedNames() {
    const QStringList names = layers().listedNames();
    return {names.begin(), names.end()};
  }
  // A listed layer's item, as the list shows it.
  QModelIndex item(const QString& name) {
    const int row = layers().listedRow(name);
    // A non-fatal check, because the fatal ones work only in functions that return void. After a
    // failure the lookup goes on with a negative row.
    EXPECT_GE(row, 0) << name.toStdString() << " is not listed";
    return layers().list().model()->index(row, 0);
  }
  bool shownVisible(const QString& name) {
    return item(name).data(Qt::CheckStateRole).toInt() == Qt::Checked;
  }
  // Clicks a listed layer's row, or its isolate button, where the list paints it.
  void clickRow(const QString& name, bool isolate = false) {
    LayerListView& list = layers().list();
    const QModelIndex index = item(name);
    // Scrolling comes first, since visualRect gives viewport coordinates and the click must land
    // on a row that is in view.
    list.scrollTo(index);
    const QRect row = list.visualRect(index);
    const QPoint at = isolate ? list.rowDelegate().isolateRect(row).center()
                              : list.rowDelegate().toggleRect(row).center();
    QTest::mouseMove(list.viewport(), at);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
  }
  void searchFor(const QString& query) {
    QLineEdit& field = search().queryField();
    // Selecting the old text makes the typed query replace it. An empty query types nothing and so
    // leaves earlier text in place; it means "no query" only while the field is still empty.
    field.selectAll();
    QTest::keyClicks(&field, query);
    // Moves the fake clock on so that the search for the typed text has run by the time the caller
    // reads the hits.
    scheduler.advance(120);
  }
};

TEST_F(PanelsTest, TheLayersPanelFiltersTogglesAndIsolates) {
  start();
  open();
  ASSERT_TRUE(layers().isVisible());
  EXPECT_EQ(layers().countText(), "10 z 12 viditelných");
  ASSERT_EQ(listedNames().size(), 12u);
  EXPECT_FALSE(shownVisible("Nábytek")) << "off in the drawing, hidden at first";
  EXPECT_EQ(item("ZEĎ").data(LayerListModel::CountRole).toString(),
            QString::fromUtf8("12\u00a0345"));

  // Matches ZEĎ although both case and the háček differ, and leaves out Zeleň.
  QTest::keyClicks(&layers().filterField(), "zed");
  EXPECT_EQ(listedNames(), std::vector<QString>{"ZEĎ"});
  EXPECT_EQ(layers().hideButton().text(), "Skrýt nalezené");
  // With a filter set the button acts on the listed rows only, so ZEĎ joins the two layers that
  // were off: 12 - 3 leaves 9 visible.
  click(&layers().hideButton());
  EXPECT_EQ(state().hiddenLayers, (app::LayerSet{"Kóty", "Nábytek", "ZEĎ"}));
  EXPECT_EQ(viewer.hidden, state().hiddenLayers);
  EXPECT_EQ(layers().countText(), "9 z 12 viditelných") << "counts all layers, not the listed";

  // The keys append to the text already there, so the filter is now "zedxx" and matches no layer.
  QTest::keyClicks(&layers().filterField(), "xx");
  EXPECT_TRUE(listedNames().empty());
  EXPECT_TRUE(layers().showsNoMatch());
  layers().filterField().clear();
  EXPECT_EQ(layers().showButton().text(), "Zobrazit vše");

  clickRow("Osy");
  EXPECT_TRUE(state().hiddenLayers.contains("Osy"));
  EXPECT_FALSE(shownVisible("Osy"));
  clickRow("Osy");
  EXPECT_FALSE(state().hiddenLayers.contains("Osy"));
  // Isolating a hidden layer shows it and hides every other one.
  clickRow("Nábytek", true);
  EXPECT_EQ(state().hiddenLayers.size(), 11u);
  EXPECT_FALSE(state().hiddenLayers.contains("Nábytek"));
  EXPECT_EQ(layers().countText(), "1 z 12 viditelných");

  // The hidden set outlives layout switches.
  controller->selectLayout(1);
  controller->selectLayout(0);
  EXPECT_EQ(state().hiddenLayers.size(), 11u);
}

// The list is one widget over a model: a hundred thousand layers make no widgets of their
// own, a screen reader still reads each row with its state, and the keyboard toggles and
// isolates as the pointer does.
TEST_F(PanelsTest, TheLayerListReadsAloudAndWorksByKeyboardWhateverItsLength) {
  start();
  scene::Scene s = plan();
  // Taken before the loop adds layers and before the scene is moved into open(), after which its
  // size means nothing. It is 12 here, so the list holds 100,012 rows.
  const std::size_t planLayers = s.layers.size();
  for (int i = 0; i < 100'000; ++i) s.layers.push_back(layer("Z" + std::to_string(i)));
  for (scene::LayerInfo& l : s.layers) {
    l.frozen = l.name == "Schody" || l.name == "Terén";
    l.locked = l.name == "Střecha" || l.name == "Terén";
  }
  // A copy of the child list from before the drawing is opened, so that the count can be compared
  // once the rows exist.
  const QObjectList before = layers().list().viewport()->children();
  open(std::move(s));
  EXPECT_EQ(layers().listedNames().size(), static_cast<qsizetype>(planLayers + 100'000));
  EXPECT_EQ(layers().list().viewport()->children().size(), before.size());

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&layers().list());
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->tableInterface(), nullptr);
  EXPECT_EQ(list->tableInterface()->rowCount(), static_cast<int>(planLayers + 100'000));
  // The expected reading of one row. A frozen layer is unchecked even though it is not off, while
  // locking does not change the check: Schody is unchecked, Střecha checked. Nábytek is off
  // without being frozen or locked, so its description must mention neither.
  struct Row {
    const char* name;
    bool checked;
    bool frozen;
    bool locked;
  };
  const Row rows[] = {
      {"Nábytek", false, false, false}, {"ZEĎ", true, false, false},
      {"Schody", false, true, false},   {"Střecha", true, false, true},
      {"Terén", false, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QAccessibleInterface* cell = list->tableInterface()->cellAt(layers().listedRow(r.name), 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8(r.name));
    EXPECT_TRUE(cell->state().checkable);
    EXPECT_EQ(static_cast<bool>(cell->state().checked), r.checked);
    const QString description = cell->text(QAccessible::Description);
    EXPECT_EQ(description.contains("zmrazená"), r.frozen) << description.toStdString();
    EXPECT_EQ(description.contains("zamčená"), r.locked) << description.toStdString();
  }

  // The keys below act on the focused list's current row, so both have to be set first.
  layers().list().setFocus();
  layers().list().setCurrentIndex(item("Osy"));
  key(Qt::Key_Space);
  EXPECT_TRUE(state().hiddenLayers.contains("Osy"));
  key(Qt::Key_Return);
  EXPECT_FALSE(state().hiddenLayers.contains("Osy"));
  key(Qt::Key_Down);
  // Right moves from the row to its isolate button, so the Return that follows isolates Popisy
  // instead of toggling it. All but one of the 100,012 layers end up hidden.
  key(Qt::Key_Right);
  key(Qt::Key_Return);
  EXPECT_EQ(state().hiddenLayers.size(), planLayers + 100'000 - 1);
  EXPECT_FALSE(state().hiddenLayers.contains("Popisy")) << "the row after Osy, isolated";

  // Tab reaches the current row's isolate button before it leaves the list.
  key(Qt::Key_Left);
  ASSERT_FALSE(layers().list().isolateFocused());
  key(Qt::Key_Tab);
  EXPECT_TRUE(layers().list().hasFocus());
  EXPECT_TRUE(layers().list().isolateFocused());
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(layers().list().hasFocus());
  EXPECT_FALSE(layers().list().isolateFocused());
  key(Qt::Key_Tab);
  // Popisy is already the only layer shown, so isolating it a second time must leave the hidden
  // set as it is and not bring the others back.
  key(Qt::Key_Space);
  EXPECT_EQ(state().hiddenLayers.size(), planLayers + 100'000 - 1);
  EXPECT_FALSE(state().hiddenLayers.contains("Popisy")) << "isolated again, nothing else";
  key(Qt::Key_Tab);
  EXPECT_FALSE(layers().list().hasFocus()) << "the next Tab leaves the list";
}

TEST_F(PanelsTest, TheFieldsIconsAndTheDrawingAreaHaveNames) {
  start();
  open();
  // Opens the search panel, so that its field is in use as well when the icons are looked up.
  QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
  struct Case {
    const char* what;
    QLineEdit* field;
    QString name;
  };
  const Case cases[] = {
      {"layer filter", &layers().filterField(), "Hledat hladinu"},
      {"text search", &search().queryField(), "Hledat ve výkresu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<QToolButton*> icons = c.field->findChildren<QToolButton*>();
    // Without this check a field that has no icon buttons would pass, as the loop below would have
    // nothing to test.
    ASSERT_FALSE(icons.isEmpty());
    for (QToolButton* icon : icons) {
      QAccessibleInterface* button = QAccessible::queryAccessibleInterface(icon);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(QAccessible::Name), c.name);
    }
  }
  QAccessibleInterface* drawing = QAccessible::queryAccessibleInterface(&window->viewer());
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(drawing->text(QAccessible::Name), "Výkres");
}

// A screen reader reads every hit of the painted list and chooses one by pressing it.
TEST_F(PanelsTest, TheSearchHitsAreReadAndChosenThroughTheAccessibilityTree) {
  start();
  open();
  QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
  searchFor("kuch");
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&search().hitList());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  // Only the hits are children of the list. The layout headings painted between them are not,
  // which is why there are 4 children here and not 7.
  const char* const names[] = {"Kuchyň 1.05", "Kuchyňská linka", "KUCHYNĚ", "Řez kuchyní"};
  ASSERT_EQ(list->childCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    QAccessibleInterface* item = list->child(i);
    ASSERT_NE(item, nullptr);
    // Asking twice must give the same pointer; indexOfChild and the later comparison with childAt
    // rely on that identity.
    EXPECT_EQ(item, list->child(i)) << "one interface per item";
    EXPECT_EQ(list->indexOfChild(item), i);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(names[i]));
    EXPECT_FALSE(item->text(QAccessible::Description).isEmpty());
    EXPECT_EQ(item->parent(), list);
    EXPECT_TRUE(item->state().selectable);
    EXPECT_FALSE(item->state().selected);
  }
  EXPECT_EQ(list->child(4), nullptr);

  QAccessibleInterface* second = list->child(1);
  ASSERT_NE(second->actionInterface(), nullptr);
  EXPECT_TRUE(second->text(QAccessible::Description).contains("skryté"))
      << "the hit lies on a hidden layer";
  // Pressing goes through to the controller: the active hit changes there, and the item then
  // reports itself as selected.
  second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(state().activeHit, 1);
  EXPECT_TRUE(second->state().selected);
  const QRect shown = search().hitList().hitRect(1);
  // childAt takes screen coordinates, while hitRect is relative to the viewport.
  const QPoint centre = search().hitList().viewport()->mapToGlobal(shown.center());
  EXPECT_EQ(list->childAt(centre.x(), centre.y()), second);

  // A new search leaves fewer hits; the items past them say they are gone.
  QAccessibleInterface* last = list->child(3);
  searchFor("linka");
  EXPECT_EQ(list->childCount(), 1);
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Kuchyňská linka");
  EXPECT_FALSE(last->isValid());
}

TEST_F(PanelsTest, TheSearchChipsStayTogetherWithAndWithoutResults) {
  start();
  open();
  QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
  // Covers no query, a query without hits and one with four. The empty string must come first,
  // because searchFor cannot clear text typed earlier.
  for (const char* query : {"", "zzzz", "kuch"}) {
    SCOPED_TRACE(query);
    searchFor(query);
    // Lets pending layout requests run, as the chips' geometry may otherwise still be from before
    // the results changed.
    QCoreApplication::processEvents();
    const QRect exact = search().exactChip().geometry();
    const QRect word = search().wholeWordChip().geometry();
    // QRect::right() is the last pixel inside the chip, so a difference of 12 means 11 free pixels
    // between them.
    EXPECT_LE(word.left() - exact.right(), 12) << "the chips sit side by side";
  }
}

// A lone layer "0" with no entities counts as no layers at all: the message replaces the list, and
// the filter field is hidden as well.
TEST_F(PanelsTest, ADrawingWithOnlyAnEmptyLayerZeroSaysSo) {
  start();
  scene::Scene s = plan();
  s.layers = {layer("0", 0)};
  open(std::move(s));
  EXPECT_TRUE(layers().showsNoLayers());
  EXPECT_FALSE(layers().filterField().isVisible());
}

TEST_F(PanelsTest, EscapeClearsTheFilterThenClosesTheDrawerThenTheSearch) {
  // A narrow window, where the layers open as a drawer and can be closed with Escape.
  start({600, 800});
  open();
  controller->openSearch();
  controller->toggleLayers();
  ASSERT_TRUE(state().layersDrawerOpen);
  ASSERT_TRUE(state().searchOpen);
  layers().filterField().setFocus();
  QTest::keyClicks(&layers().filterField(), "ok");
  key(Qt::Key_Escape);
  EXPECT_TRUE(layers().filterField().text().isEmpty());
  EXPECT_TRUE(state().layersDrawerOpen);
  key(Qt::Key_Escape);
  EXPECT_FALSE(state().layersDrawerOpen);
  EXPECT_TRUE(state().searchOpen);
  // Moves the focus out of the closed drawer to the window itself, so the last Escape comes from
  // neither panel's field and still has to close the search.
  window->setFocus();
  key(Qt::Key_Escape);
  EXPECT_FALSE(state().searchOpen);
}

TEST_F(PanelsTest, TheSearchPanelListsStepsAndSelects) {
  start();
  open();
  QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(state().searchOpen);
  ASSERT_TRUE(search().isVisible());
  EXPECT_TRUE(search().queryField().hasFocus());
  EXPECT_FALSE(search().counterShown());
  EXPECT_TRUE(search().messageText().startsWith("Hledá v textech"));

  searchFor("kuch");
  // Four hits are found but none is active until the user steps or clicks, so the position reads
  // 0.
  EXPECT_EQ(search().counterText(), "0 / 4");
  EXPECT_EQ(search().foundText(), "Nalezeno: 4");
  // The lines mix uppercase layout headings with the hits under them, whereas hitRect and
  // activeHit count only hits.
  const std::vector<QString> lines = search().hitList().lines();
  EXPECT_EQ(lines, (std::vector<QString>{"MODEL", "Kuchyň 1.05", "Kuchyňská linka", "PŮDORYS",
                                         "KUCHYNĚ", "ŘEZY", "Řez kuchyní"}));
  key(Qt::Key_Return);
  EXPECT_EQ(search().counterText(), "1 / 4");
  // Steps back from hit 0 to hit 3. That text lies in layout 2, so the shown layout has to follow
  // it.
  key(Qt::Key_Up);
  EXPECT_EQ(state().activeHit, 3) << "wraps to the last";
  EXPECT_EQ(state().layoutIndex, 2);
  // Sent to the window and not to the query field; it steps forward from hit 3 and wraps to 0.
  QTest::keyClick(window.get(), Qt::Key_F3);
  EXPECT_EQ(state().activeHit, 0);

  // A hit on a hidden layer: selecting it shows exactly that layer and says so.
  const QRect second = search().hitList().hitRect(1);
  // An empty rectangle would have no usable centre to click, so the test stops here in that case.
  ASSERT_FALSE(second.isEmpty());
  QTest::mouseClick(search().hitList().viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(state().activeHit, 1);
  // Kóty stays hidden, because choosing the hit reveals only the layer it lies on.
  EXPECT_EQ(state().hiddenLayers, app::LayerSet{"Kóty"});
  EXPECT_EQ(state().toast, "Zobrazena hladina: Nábytek");

  // Nothing found.
  searchFor("zzz");
  EXPECT_EQ(search().counterText(), "0");
  EXPECT_FALSE(search().nextButton().isEnabled());
  EXPECT_FALSE(search().previousButton().isEnabled());
  EXPECT_EQ(search().messageText(), "Nic nenalezeno.");

  // Escape clears a query, then closes the panel.
  search().queryField().setFocus();
  key(Qt::Key_Escape);
  EXPECT_TRUE(state().searchQuery.empty());
  EXPECT_TRUE(state().searchOpen);
  key(Qt::Key_Escape);
  EXPECT_FALSE(state().searchOpen);
}

TEST_F(PanelsTest, ADrawingWithoutTextsSaysSoWhateverTheQuery) {
  start();
  scene::Scene s = plan();
  s.texts.clear();
  open(std::move(s));
  controller->openSearch();
  searchFor("kuch");
  // This message takes the place of "Nic nenalezeno.", which is kept for drawings that do have
  // texts.
  EXPECT_EQ(search().messageText(), "Výkres neobsahuje žádné texty.");
}

TEST_F(PanelsTest, TheHighlightMarksTheShownLayoutsHitsWithTheActiveOneOnTop) {
  start();
  open();
  controller->openSearch();
  searchFor("kuch");
  SearchHighlight& marks = window->body().searchHighlight();
  ASSERT_TRUE(marks.isVisible());
  // Of the four hits only the two in layout 0 are marked. One of them is on the hidden layer
  // Nábytek, so marks do not depend on layer visibility.
  EXPECT_EQ(marks.marks().size(), 2u);
  controller->selectHit(0);
  std::vector<SearchHighlight::Mark> shown = marks.marks();
  ASSERT_EQ(shown.size(), 2u);
  // Marks are painted in list order, so the active one belongs at the back to end up on top, even
  // though it is hit 0.
  EXPECT_TRUE(shown.back().active);
  EXPECT_FALSE(shown.front().active);

  // Far out, the texts shrink to circles.
  window->viewer().zoomAt(0.0005);
  // The marks hold projected positions, so they are read again only after a render that follows
  // the zoom.
  window->render(state());
  shown = marks.marks();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown.back().circle);
  EXPECT_EQ(shown.back().radius, 7);
  EXPECT_EQ(shown.front().radius, 5);

  // The active hit is not marked on another layout; a layout without hits has no layer.
  controller->selectLayout(1);
  // The controller drives the fake viewer, so the real view has to be switched to the same layout
  // by hand before rendering.
  window->viewer().setLayout(1);
  window->render(state());
  shown = marks.marks();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].active);
  controller->closeSearch();
  EXPECT_FALSE(marks.isVisible());
}

TEST_F(PanelsTest, AClickOnTheDrawingShowsWhatIsThereAndEscapeClearsIt) {
  start();
  // The fake view maps the screen point (x, y) to the drawing point (2x, -y): the wall lies
  // under the screen row y = 200, on a layer that is shown; the drawing is in metres.
  scene::Scene s = planWithWall(6);
  ASSERT_TRUE(s.entities);
  open(std::move(s));
  QWidget& view = window->viewer();
  // Maps to the drawing point (200, -201), halfway along the wall and one unit off it, so the pick
  // has to allow a small miss.
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 201));
  ASSERT_TRUE(state().inspected.has_value());
  PropertiesPanel& panel = window->propertiesPanel();
  ASSERT_TRUE(window->body().propertiesSlot().isVisible());
  const auto& rows = panel.rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::make_pair(QString("Typ"), QString("LINE")));
  EXPECT_EQ(rows[1], std::make_pair(QString("Hladina"), QString("ZEĎ")));
  // The wall runs from x 0 to 400, and the unit in the text comes from the scene's insUnits.
  EXPECT_TRUE(panel.copiedText().contains("Délka: 400 m\n")) << panel.copiedText().toStdString();
  EXPECT_EQ(panel.copyButton().accessibleName(), "Zkopíruje vlastnosti do schránky");
  EXPECT_TRUE(window->body().pickHighlight().isVisible());
  EXPECT_EQ(window->body().pickHighlight().lines().size(), 1u);

  // A drag is no click: the panel stays as it is.
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
  // Both ends of the drag are on empty space. Taken as a click it would clear the selection, so a
  // selection that survives shows the difference.
  QTest::mouseMove(&view, QPoint(130, 100));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(130, 100));
  EXPECT_TRUE(state().inspected.has_value());

  key(Qt::Key_Escape);
  EXPECT_FALSE(state().inspected.has_value());
  EXPECT_FALSE(window->body().propertiesSlot().isVisible());
  EXPECT_FALSE(window->body().pickHighlight().isVisible());

  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 201));
  ASSERT_TRUE(state().inspected.has_value());
  // Maps to (200, -50), 150 units away from the wall.
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 50));
  EXPECT_FALSE(state().inspected.has_value()) << "a click on empty space clears it";
}

TEST_F(PanelsTest, TheMeasureToolSnapsTwoClicksAndTheStatusBarReadsTheDistance) {
  start();
  // Screen (x, y) is drawing (2x, -y); the drawing is in millimetres.
  scene::Scene s = planWithWall(4);
  ASSERT_TRUE(s.entities);
  open(std::move(s));
  ChromeButton* button = window->toolbar().button(Command::measure);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->accessibleName(), "Měřit: vzdálenost, délka, plocha, úhel (M)");
  key(Qt::Key_M);
  ASSERT_TRUE(state().measure.has_value());
  EXPECT_TRUE(window->body().measureOverlay().isVisible());
  QWidget& view = window->viewer();
  // Each click a few pixels off the wall's ends.
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(2, 203));
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(197, 198));
  EXPECT_EQ(window->statusBar().measureResult(), "Vzdálenost: 400 mm  [Koncový bod]");
  EXPECT_EQ(window->body().measureOverlay().points().size(), 2);
  EXPECT_FALSE(state().inspected.has_value()) << "measure clicks pick nothing";
  // 2 chooses the length and starts over; Enter ends it.
  key(Qt::Key_2);
  ASSERT_TRUE(state().measure.has_value());
  EXPECT_EQ(state().measure->mode, app::MeasureMode::length);
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(2, 203));
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(197, 198));
  // A polyline can take more points after the second, so it needs an explicit end; Return marks it
  // done but keeps the measurement and its result.
  key(Qt::Key_Return);
  EXPECT_TRUE(state().measure->done);
  EXPECT_EQ(window->statusBar().measureResult(), "Délka lomené čáry: 400 mm  [Koncový bod]");

  // Escape drops the whole measurement, finished or not, and with it the status text and the
  // overlay.
  key(Qt::Key_Escape);
  EXPECT_FALSE(state().measure.has_value());
  EXPECT_TRUE(window->statusBar().measureResult().isEmpty());
  EXPECT_FALSE(window->body().measureOverlay().isVisible());
}

}  // namespace
}  // namespace tavrin::window
