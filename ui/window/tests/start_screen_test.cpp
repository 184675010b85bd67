/*
 * Drives the start screen with mouse clicks, resizes and focus changes, then checks what it
 * displays and which callback it fires. The fixture puts the screen into a bare host widget, gives
 * it callbacks that only write into a Calls record, and pins its clock. Tests rely on the loaded
 * manifest or pass in a recent list, let the layout settle where sizes matter, and then read the
 * widgets or the record. Because the callbacks change nothing on the screen, a test has to feed in
 * every new list itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/prerequisites.h"
#include "ui/app/recent.h"
#include "ui/window/start_screen.h"

namespace tavrin::window {
namespace {

// Goes first in each test body: SetUp leaves screen null when there is no application object, and
// the statements after it dereference screen.
#define REQUIRE_DISPLAY() TAVRIN_REQUIRE(qApp, "a display (DISPLAY or WAYLAND_DISPLAY)")

constexpr std::int64_t kNow = 1'700'000'000'000;

// Encodes a small picture in memory and returns it as a data address, so a card can get a
// thumbnail without a file. The fill matters because a new QImage has undefined pixels.
std::string jpegDataAddress() {
  QImage image(64, 40, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return "data:image/jpeg;base64," + bytes.toBase64().toStdString();
}

// Builds an entry with the key and source derived from the locator. They read e.path and not the
// parameter, which is already moved from by then. The age is always 60,000 before kNow, and a size
// of 0 stands for unknown.
app::RecentEntry entry(std::string name, std::string path, std::int64_t size,
                       std::optional<std::string> format, std::optional<std::string> thumb = {}) {
  app::RecentEntry e;
  e.name = std::move(name);
  e.path = std::move(path);
  e.key = app::locatorKey(e.path);
  e.source = app::locatorKind(e.path);
  e.size = size;
  e.format = std::move(format);
  e.openedAt = kNow - 60'000;
  e.thumb = std::move(thumb);
  return e;
}

// Layout changes climb one parent per pass of the event loop.
void settle() {
  for (int pass = 0; pass < 8; ++pass) QApplication::processEvents();
}

// What the callbacks received, in order. Comparing a whole vector also catches a call that came
// twice.
struct Calls {
  int dialog = 0;
  std::vector<std::string> openedRecent;
  std::vector<std::pair<std::string, std::string>> openedSamples;
  std::vector<std::string> removed;
  int cleared = 0;
};

class StartScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qApp) return;
    host.emplace();
    host->resize(1280, 800);
    // The callbacks are matched by position alone. The two that take an entry (open, remove) and
    // the two without arguments (dialog, clear) could be swapped without a compile error.
    screen = new StartScreen(
        &*host, {[this] { ++calls.dialog; },
                 [this](const app::RecentEntry& e) { calls.openedRecent.push_back(e.path); },
                 [this](const std::string& address, const std::string& name) {
                   calls.openedSamples.emplace_back(address, name);
                 },
                 [this](const app::RecentEntry& e) { calls.removed.push_back(e.path); },
                 [this] { ++calls.cleared; }});
    screen->setClock([] { return kNow; });
    screen->setGeometry(host->rect());
    host->show();
    screen->loadManifest();
    QApplication::processEvents();
  }
  // Declared before host, so it is destroyed after the host and the screen whose callbacks write
  // into it.
  Calls calls;
  std::optional<QWidget> host;
  // Not owned here: the host is its Qt parent and deletes it.
  StartScreen* screen = nullptr;
};

TEST_F(StartScreenTest, ListsTheBuiltInSamplesInManifestOrder) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(screen->showsSamples());
  const std::vector<SampleRow*> rows = screen->sampleRows();
  std::vector<std::string> files;
  for (const SampleRow* row : rows) {
    files.push_back(row->sample().file);
    EXPECT_EQ(row->sizeLabel().toStdString(), app::sizeText(row->sample().size));
    EXPECT_GT(row->sample().size, 0);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"ukazka-cz-r2000.dxf", "ukazka-cz-r2018-utf8.dxf",
                                             "jednoduchy-r12.dxf", "velky-vykres.dxf"}));
  // The loop compares with app::sizeText and would miss a fault in that function, so two literal
  // texts are pinned here as well.
  EXPECT_EQ(rows[2]->sizeLabel(), "4 kB");
  EXPECT_TRUE(rows[3]->sizeLabel().endsWith(" MB"));
  QTest::mouseClick(rows[3], Qt::LeftButton);
  ASSERT_EQ(calls.openedSamples.size(), 1u);
  EXPECT_EQ(calls.openedSamples[0], (std::pair<std::string, std::string>{
                                        "qrc:/samples/velky-vykres.dxf", "velky-vykres.dxf"}));
  QTest::mouseClick(screen->openButton(), Qt::LeftButton);
  EXPECT_EQ(calls.dialog, 1);
}

TEST_F(StartScreenTest, RecentCardsShowWhatIsKnownAboutEachDrawing) {
  REQUIRE_DISPLAY();
  EXPECT_EQ(screen->contentWidth(), 520);
  EXPECT_FALSE(screen->showsRecent());

  // One entry for each variant: unknown size without a picture, known size with one, and a
  // built-in sample whose address is not a disk path.
  screen->setRecent({entry("plán.dwg", "/data/stavba/plán.dwg", 0, "DWG"),
                     entry("řez.dxf", "/data/stavba/řez.dxf", 21'000, "DXF", jpegDataAddress()),
                     entry("velky-vykres.dxf", "qrc:/samples/velky-vykres.dxf", 6'685'488, "DXF")});
  settle();
  EXPECT_EQ(screen->contentWidth(), 780);
  EXPECT_TRUE(screen->showsRecent());
  const std::vector<RecentCard*> cards = screen->cards();
  ASSERT_EQ(cards.size(), 3u);
  // Four columns are reported for three cards, so the count is not capped by the number of cards.
  EXPECT_EQ(screen->recentColumns(), 4);

  EXPECT_FALSE(cards[0]->hasThumbnail()) << "a document sign stands in";
  EXPECT_EQ(cards[0]->badge(), "DWG");
  EXPECT_EQ(cards[0]->timeLine().toStdString(),
            app::relativeTimeText(app::relativeTime(kNow - 60'000, kNow)))
      << "unknown size: the time alone";
  EXPECT_FALSE(cards[0]->timeLine().contains(" · "));
  EXPECT_TRUE(cards[1]->hasThumbnail());
  EXPECT_TRUE(cards[1]->timeLine().endsWith(" · 21 kB"));
  EXPECT_EQ(cards[2]->locationLine(), "Web");
  EXPECT_EQ(cards[0]->toolTip(), "/data/stavba/plán.dwg");

  EXPECT_GE(cards[1]->height(), 110) << "the picture area and the texts";
  QTest::mouseClick(cards[1], Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(calls.openedRecent, std::vector<std::string>{"/data/stavba/řez.dxf"});
  QTest::mouseClick(cards[0]->removeButton(), Qt::LeftButton);
  EXPECT_EQ(calls.removed, std::vector<std::string>{"/data/stavba/plán.dwg"});
  QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
  EXPECT_EQ(calls.cleared, 1);

  // Narrow windows stack the cards in one column with the picture at the side.
  host->resize(470, 700);
  // Nothing lays the screen out inside the host, so its geometry and the window width are both
  // passed on by hand after the resize.
  screen->setGeometry(host->rect());
  screen->setWindowWidth(470);
  settle();
  EXPECT_EQ(screen->recentColumns(), 1);
  EXPECT_LE(screen->contentWidth(), 470);
}

// The remove button shows whole only on hover or focus with a mouse, faint otherwise; a
// finger cannot hover, so it stays whole there, and larger.
TEST_F(StartScreenTest, TheRemoveButtonStaysForAFingerAndHidesForAMouse) {
  REQUIRE_DISPLAY();
  screen->setRecent({entry("plán.dwg", "/data/stavba/plán.dwg", 0, "DWG")});
  settle();
  // The cast is unchecked and holds only while the remove button carries a QGraphicsOpacityEffect.
  const auto opacity = [](const RecentCard* card) {
    return static_cast<const QGraphicsOpacityEffect*>(card->removeButton()->graphicsEffect())
        ->opacity();
  };
  RecentCard* card = screen->cards().at(0);
  EXPECT_EQ(card->removeButton()->width(), 28);
  EXPECT_EQ(opacity(card), RecentCard::kRemoveRestingOpacity);
  EXPECT_GT(opacity(card), 0.0) << "a mouse user sees there is a remove button";
  // Focus takes effect only in an active window, so the opacity checks below wait for that.
  host->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&*host));
  card->removeButton()->setFocus();
  EXPECT_EQ(opacity(card), 1.0) << "keyboard users see what has the focus";
  card->setFocus();
  EXPECT_EQ(opacity(card), 1.0) << "and what the focused card offers";
  card->clearFocus();
  EXPECT_EQ(opacity(card), RecentCard::kRemoveRestingOpacity);

  screen->setCoarsePointer(true);
  // Without the focus, the full opacity checked next can come only from the coarse pointer.
  card->removeButton()->clearFocus();
  EXPECT_EQ(card->removeButton()->width(), 40);
  EXPECT_EQ(opacity(card), 1.0);
  // Cards made later follow the pointer too.
  screen->setRecent({entry("řez.dxf", "/data/stavba/řez.dxf", 0, "DXF")});
  settle();
  // Fetched anew, because card belongs to the list that setRecent has just replaced.
  EXPECT_EQ(screen->cards().at(0)->removeButton()->width(), 40);
}

}  // namespace
}  // namespace tavrin::window
