/*
 * Checks the desktop, mobile and web bridges against a fake platform, with no real dialogs, disk
 * or network. A test scripts the platform's or a command's answers, calls the bridge, and reads
 * the outcome from a captured reply. File reads stay open until the test answers them, which lets
 * it choose the order in which they finish. The desktop and mobile fixtures also use a real
 * command registry, through which startup files and open events reach the bridge.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/commands/host_commands.h"
#include "host/tests/fake_platform.h"
#include "ui/bridge/desktop_bridge.h"
#include "ui/bridge/locators.h"
#include "ui/bridge/mobile_bridge.h"
#include "ui/bridge/web_bridge.h"

namespace tavrin::bridge {
namespace {

using testing::FakePlatform;
using testing::text;

// Captures a reply so the test can look at it after the call.
template <typename T>
struct Captured {
  // Empty until a reply arrives, so a test can tell a missing reply from a failed one.
  std::optional<BridgeResult<T>> value;
  Reply<T> reply() {
    // The callback keeps a pointer to this object, so the object must stay in place and outlive a
    // reply still to come. A second reply would replace the first.
    return [this](BridgeResult<T> r) { value.emplace(std::move(r)); };
  }
};

// Pins the rule that escapes and queries have a meaning in addresses with a scheme but are plain
// characters in disk paths.
TEST(Locators, FileNameOfDecodesUrisButNotPlainPaths) {
  struct Case {
    std::string locator;
    std::string name;
  };
  // In the first case the query goes, and the last segment decodes to "raw:/storage/Download/plan
  // A.dwg". The name is what follows the last slash of the decoded text, so cutting at slashes
  // before decoding alone would not be enough. The last case shows that a path ending in a slash
  // is returned whole instead of giving an empty name.
  const Case cases[] = {
      {"content://provider/document/raw%3A%2Fstorage%2FDownload%2Fplan%20A.dwg?x=1", "plan A.dwg"},
      {"C:\\Výkresy\\plán.dxf", "plán.dxf"},
      {"/home/jana/výkresy/plán.dxf", "plán.dxf"},
      // "%" and "?" are ordinary characters of file names on a disk.
      {"/home/jana/100%.dxf", "100%.dxf"},
      {"/home/jana/co?.dxf", "co?.dxf"},
      {"https://example.com/v/a%20b.dxf?download=1", "a b.dxf"},
      {"file:///home/jana/m%C3%ADstnost.dxf", "místnost.dxf"},
      // A broken escape in a URI is shown as it stands instead of failing the open.
      {"content://p/broken%zz.dxf", "broken%zz.dxf"},
      {"plan.dxf", "plan.dxf"},
      {"slozka/", "slozka/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locator);
    EXPECT_EQ(fileNameOf(c.locator), c.name);
  }
  // Two escapes form the two bytes of one letter. Half of that pair, or a percent sign with no
  // digits after it, gives no result instead of damaged text.
  EXPECT_EQ(percentDecode("%C3%A1"), "á");
  EXPECT_FALSE(percentDecode("%C3"));  // not UTF-8
  EXPECT_FALSE(percentDecode("100%"));
}

// The desktop bridge on the fake platform, with the host's own commands registered as in the real
// program.
class DesktopBridgeTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  channel::CommandRegistry registry;
  host::PendingFiles pending;
  // Declared last because it is built from the platform and the registry; it is also destroyed
  // before them.
  DesktopBridge bridge{platform, registry};

  // The same three calls, in the same order, as in the constructor of ViewerApp.
  void SetUp() override {
    host::registerStartupFiles(registry, pending);
    host::registerCadhostCommands(registry);
    host::grantMainWindow(registry);
  }
};

TEST_F(DesktopBridgeTest, OpenDialogOffersDrawingsAndReadsTheChoice) {
  // Set before the call, because the fake dialog answers from this value while openFileDialog is
  // still running.
  platform.dialogAnswer = std::optional<std::string>("C:\\Výkresy\\plán.dxf");
  Captured<std::optional<OpenedFile>> opened;
  bridge.openFileDialog(opened.reply());
  ASSERT_EQ(platform.openDialogs.size(), 1u);
  const OpenDialogOptions& options = platform.openDialogs[0];
  EXPECT_FALSE(options.multiple);
  EXPECT_FALSE(options.directory);
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].name, "Výkresy CAD");
  // Both spellings are needed where a dialog matches extensions by case: with lower case alone,
  // PLAN.DXF would be hidden.
  EXPECT_EQ(options.filters[0].extensions, (std::vector<std::string>{"dwg", "dxf", "DWG", "DXF"}));

  EXPECT_FALSE(opened.value) << "the file is read before the dialog's open completes";
  platform.answerRead("C:\\Výkresy\\plán.dxf", std::string("0\nEOF\n"));
  // Three separate questions: a reply came, it is not an error, and it holds a file rather than a
  // cancelled choice. The three stars on the next line unwrap the same layers.
  ASSERT_TRUE(opened.value && *opened.value && **opened.value);
  const OpenedFile& file = ***opened.value;
  EXPECT_EQ(file.name, "plán.dxf");
  EXPECT_EQ(file.path, "C:\\Výkresy\\plán.dxf");
  EXPECT_EQ(text(file.bytes), "0\nEOF\n");
}

TEST_F(DesktopBridgeTest, OpenDialogCancelAndFailuresReachTheCaller) {
  Captured<std::optional<OpenedFile>> cancelled;
  // With no dialogAnswer set, the fake dialog is cancelled. That must arrive as a success without
  // a file, not as an error, and must not start a read.
  bridge.openFileDialog(cancelled.reply());
  ASSERT_TRUE(cancelled.value && *cancelled.value);
  EXPECT_FALSE(**cancelled.value);
  EXPECT_TRUE(platform.reads.empty());

  platform.dialogAnswer = std::optional<std::string>("/gone.dxf");
  Captured<std::optional<OpenedFile>> missing;
  bridge.openFileDialog(missing.reply());
  // The platform's error text must reach the caller unchanged.
  platform.answerRead("/gone.dxf", std::unexpected(std::string("No such file or directory")));
  ASSERT_TRUE(missing.value && !*missing.value);
  EXPECT_EQ(missing.value->error(), "No such file or directory");
}

TEST_F(DesktopBridgeTest, SaveProposesTheDrawingsFolderOnlyForAbsolutePaths) {
  struct Case {
    std::optional<std::string> drawing;
    std::string proposal;
  };
  // A drive letter, a leading slash and a network share count as absolute, and the proposal swaps
  // the last part of the path: "D:\projekty\a.dwg" gives "D:\projekty\vykres.pdf". Addresses,
  // relative paths and a missing drawing leave the bare file name.
  const Case cases[] = {
      {"D:\\projekty\\a.dwg", "D:\\projekty\\vykres.pdf"},
      {"/home/jana/projekty/a.dxf", "/home/jana/projekty/vykres.pdf"},
      {"\\\\server\\share\\a.dxf", "\\\\server\\share\\vykres.pdf"},
      {"content://provider/document/42", "vykres.pdf"},
      {"https://example.com/a.dxf", "vykres.pdf"},
      {"relative/a.dxf", "vykres.pdf"},
      {std::nullopt, "vykres.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawing.value_or("(none)"));
    // The fake platform is shared by the cases; without clearing, the second case would find two
    // dialogs and stop at the size check.
    platform.saveDialogs.clear();
    Captured<std::optional<std::string>> saved;
    // No dialogAnswer is set, so each of these saves ends as cancelled once its proposal has been
    // recorded. The check after the loop relies on that.
    bridge.saveFile("vykres.pdf", "application/pdf", Bytes{1, 2}, c.drawing, saved.reply());
    ASSERT_EQ(platform.saveDialogs.size(), 1u);
    EXPECT_EQ(platform.saveDialogs[0].defaultPath, c.proposal);
    ASSERT_EQ(platform.saveDialogs[0].filters.size(), 1u);
    EXPECT_EQ(platform.saveDialogs[0].filters[0].name, "PDF");
    EXPECT_EQ(platform.saveDialogs[0].filters[0].extensions, std::vector<std::string>{"pdf"});
  }
  EXPECT_TRUE(platform.written.empty()) << "cancelling the dialog writes nothing";
}

TEST_F(DesktopBridgeTest, SaveWritesTheBytesWhereTheUserChose) {
  platform.dialogAnswer = std::optional<std::string>("/tmp/out/vykres.png");
  Captured<std::optional<std::string>> saved;
  bridge.saveFile("vykres.png", "image/png", Bytes{'P', 'N', 'G'}, std::nullopt, saved.reply());
  ASSERT_TRUE(saved.value && *saved.value);
  // The reply carries the full path chosen in the dialog, not the proposed name.
  EXPECT_EQ(**saved.value, "/tmp/out/vykres.png");
  EXPECT_EQ(text(platform.written.at("/tmp/out/vykres.png")), "PNG");

  // The dialog still answers with the earlier path, so this save gets as far as the write and
  // fails there.
  platform.writeFailure = "Permission denied";
  Captured<std::optional<std::string>> refused;
  bridge.saveFile("vykres.png", "image/png", Bytes{1}, std::nullopt, refused.reply());
  ASSERT_TRUE(refused.value && !*refused.value);
  EXPECT_EQ(refused.value->error(), "Permission denied");
}

TEST_F(DesktopBridgeTest, DropsReportPhasesAndReadEveryFileInDropOrder) {
  std::vector<std::string> phases;
  std::optional<BridgeResult<std::vector<OpenedFile>>> dropped;
  // The returned function ends the subscription. The callback captures locals by reference, so it
  // has to be ended, or stay silent, once they are gone.
  Unsubscribe end = bridge.onFileDrop([&](DropPhase phase,
                                          Deferred<std::vector<OpenedFile>> files) {
    phases.emplace_back(dropPhaseText(phase));
    if (phase == DropPhase::drop) {
      // The files are asked for in the drop phase alone; the other phases just record their text.
      files.then([&](BridgeResult<std::vector<OpenedFile>> r) { dropped.emplace(std::move(r)); });
    }
  });
  platform.drag(DragKind::enter);
  platform.drag(DragKind::over);
  platform.drag(DragKind::leave);
  platform.drag(DragKind::enter);
  platform.drag(DragKind::drop, {"/a/obrazek.png", "/a/plan.dxf"});
  // The "over" movement is missing from the list: it is not passed on as a phase.
  EXPECT_EQ(phases, (std::vector<std::string>{"enter", "leave", "enter", "drop"}));
  // Both reads run at once; the list keeps the drop's order whatever finishes first.
  ASSERT_EQ(platform.reads.size(), 2u);
  // The second file is answered first, and nothing may be delivered while the other read is open.
  platform.answerRead("/a/plan.dxf", std::string("dxf"));
  EXPECT_FALSE(dropped);
  platform.answerRead("/a/obrazek.png", std::string("png"));
  ASSERT_TRUE(dropped && *dropped);
  ASSERT_EQ((*dropped)->size(), 2u);
  EXPECT_EQ((**dropped)[0].name, "obrazek.png");
  EXPECT_EQ((**dropped)[1].name, "plan.dxf");
  EXPECT_EQ(text((**dropped)[1].bytes), "dxf");

  // Ending a subscription twice must do no harm.
  end();
  end();
  EXPECT_EQ(platform.liveDragListeners(), 0u);
}

TEST_F(DesktopBridgeTest, ADropFailsWholeWhenOneReadFails) {
  std::optional<BridgeResult<std::vector<OpenedFile>>> dropped;
  Unsubscribe end = bridge.onFileDrop([&](DropPhase phase,
                                          Deferred<std::vector<OpenedFile>> files) {
    if (phase == DropPhase::drop) {
      files.then([&](BridgeResult<std::vector<OpenedFile>> r) { dropped.emplace(std::move(r)); });
    }
  });
  platform.drag(DragKind::drop, {"/a/1.dxf", "/a/2.dxf"});
  // The first read is still open here. One failure settles the whole drop at once, without waiting
  // for the rest and without a partial list.
  platform.answerRead("/a/2.dxf", std::unexpected(std::string("Permission denied")));
  ASSERT_TRUE(dropped && !*dropped);
  EXPECT_EQ(dropped->error(), "Permission denied");
  platform.answerRead("/a/1.dxf", std::string("late"));  // no second delivery
  end();
}

TEST_F(DesktopBridgeTest, HandedOverFilesAreTakenOnce) {
  pending.append({"/a/1.dxf", "/a/2.dwg"});
  std::vector<std::string> first;
  // Starts with an entry so that an empty list afterwards proves the second callback ran.
  std::vector<std::string> second{"not called"};
  bridge.startupFiles([&](std::vector<std::string> files) { first = std::move(files); });
  bridge.startupFiles([&](std::vector<std::string> files) { second = std::move(files); });
  EXPECT_EQ(first, (std::vector<std::string>{"/a/1.dxf", "/a/2.dwg"}));
  EXPECT_TRUE(second.empty());
}

TEST_F(DesktopBridgeTest, OpenRequestsFollowFilesOpenedUntilEnded) {
  int calls = 0;
  Unsubscribe end = bridge.onOpenRequest([&] { ++calls; });
  // The event's data plays no part; the bridge passes on just the fact that something was opened.
  registry.emitEvent(channel::kFilesOpenedEvent, {{"ignored", true}});
  EXPECT_EQ(calls, 1);
  end();
  // emitEvent returns how many listeners it reached, so 0 shows that the subscription itself is
  // gone, not merely silent.
  EXPECT_EQ(registry.emitEvent(channel::kFilesOpenedEvent), 0u) << "no listener is left behind";
  EXPECT_EQ(calls, 1);
}

// The state is set and then asked for through the bridge, so both directions are checked against
// the same platform flag.
TEST_F(DesktopBridgeTest, FullScreenGoesToTheWindow) {
  Captured<void> set;
  bridge.setFullscreen(true, set.reply());
  EXPECT_TRUE(platform.fullscreen);
  Captured<bool> query;
  bridge.isFullscreen(query.reply());
  ASSERT_TRUE(query.value && *query.value);
  EXPECT_TRUE(**query.value);
  EXPECT_FALSE(bridge.offersPrintPdf());
}

// A mobile host answering the document commands as a test script says.
class MobileBridgeTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  channel::CommandRegistry registry;
  host::PendingFiles pending;
  MobileBridge bridge{platform, registry};
  // Each command call in order, as its full name and its arguments.
  std::vector<std::pair<std::string, channel::Json>> calls;
  // Scripted results by full command name. A command without an entry succeeds with null.
  std::map<std::string, channel::CommandResult> answers;

  void SetUp() override {
    host::registerStartupFiles(registry, pending);
    // The argument lists stand in for the mobile host's commands. Arguments marked as flags carry
    // true or false; the others are left at the default type.
    const std::vector<std::pair<std::string, std::vector<channel::CommandArg>>> commands = {
        {"take_pending_uris", {}},
        {"open_document", {}},
        {"copy_to_cache", {{"uri"}}},
        {"release_uri", {{"uri"}}},
        {"prepare_export", {{"name"}}},
        {"save_document", {{"path"}, {"name"}, {"mime"}}},
        {"print_pdf", {{"path"}, {"name"}, {"paper"}, {"landscape", channel::ArgType::flag}}},
        {"set_immersive", {{"on", channel::ArgType::flag}}},
    };
    for (const auto& [command, args] : commands) {
      const std::string name = "plugin:cadhost|" + command;
      // The answer is looked up when the command runs, not when it is registered, so a test can
      // change it between two calls.
      registry.add({name, args, {}, [this, name](const channel::Json& a) {
                      calls.emplace_back(name, a);
                      const auto it = answers.find(name);
                      return it == answers.end() ? channel::CommandResult(channel::Json(nullptr))
                                                 : it->second;
                    }});
    }
    host::grantMainWindow(registry);
  }
  // The names without their arguments, for tests that care just about which commands ran.
  std::vector<std::string> calledNames() const {
    std::vector<std::string> names;
    for (const auto& [n, a] : calls) names.push_back(n);
    return names;
  }
};

TEST_F(MobileBridgeTest, ContentUrisAreReadThroughTheCache) {
  // The scripted path of a content address: open_document names it, copy_to_cache turns it into a
  // readable file, and the platform reads that file.
  answers["plugin:cadhost|open_document"] = channel::Json{{"uri", "content://docs/7"}};
  answers["plugin:cadhost|copy_to_cache"] =
      channel::Json{{"name", "plán.dwg"}, {"path", "/cache/7.dwg"}};
  Captured<std::optional<OpenedFile>> opened;
  bridge.openFileDialog(opened.reply());
  platform.answerRead("/cache/7.dwg", std::string("AC1032"));
  ASSERT_TRUE(opened.value && *opened.value && **opened.value);
  EXPECT_EQ((**opened.value)->name, "plán.dwg");
  // The opened file keeps the content address as its path. The cache file serves for reading the
  // bytes and does not show in the result.
  EXPECT_EQ((**opened.value)->path, "content://docs/7");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].second, (channel::Json{{"uri", "content://docs/7"}}));

  // An answer without "uri" means that the user cancelled.
  answers["plugin:cadhost|open_document"] = channel::Json::object();
  Captured<std::optional<OpenedFile>> cancelled;
  bridge.openFileDialog(cancelled.reply());
  ASSERT_TRUE(cancelled.value && *cancelled.value);
  EXPECT_FALSE(**cancelled.value);

  // A plain path skips the cache, like the desktop.
  Captured<OpenedFile> plain;
  bridge.readFile("/sdcard/a.dxf", plain.reply());
  platform.answerRead("/sdcard/a.dxf", std::string("x"));
  ASSERT_TRUE(plain.value && *plain.value);
  EXPECT_EQ((*plain.value)->name, "a.dxf");

  answers["plugin:cadhost|copy_to_cache"] =
      std::unexpected(std::string("SecurityException: no permission"));
  Captured<OpenedFile> refused;
  // The scheme is in capitals on purpose. The error can come from copy_to_cache alone, so
  // receiving it proves that the scheme is matched regardless of case.
  bridge.readFile("CONTENT://docs/8", refused.reply());
  ASSERT_TRUE(refused.value && !*refused.value);
  EXPECT_EQ(refused.value->error(), "SecurityException: no permission");
}

TEST_F(MobileBridgeTest, StartupFilesAddThePendingUrisAndIgnoreTheirFailure) {
  pending.append({"/sdcard/a.dxf"});
  answers["plugin:cadhost|take_pending_uris"] = channel::Json{{"uris", {"content://x/1"}}};
  std::vector<std::string> files;
  bridge.startupFiles([&](std::vector<std::string> f) { files = std::move(f); });
  // Files from the command line come first, then the addresses held by the mobile host.
  EXPECT_EQ(files, (std::vector<std::string>{"/sdcard/a.dxf", "content://x/1"}));

  pending.append({"/sdcard/b.dxf"});
  // A failing command must not cost the user the files that are already known. The earlier "a.dxf"
  // does not return, because the first call took it.
  answers["plugin:cadhost|take_pending_uris"] = std::unexpected(std::string("boom"));
  bridge.startupFiles([&](std::vector<std::string> f) { files = std::move(f); });
  EXPECT_EQ(files, std::vector<std::string>{"/sdcard/b.dxf"});
}

// Saving and printing share one route: prepare_export gives a path, the bytes are written there,
// and a second command receives that path.
TEST_F(MobileBridgeTest, SavingAndPrintingGoThroughAnExportPath) {
  answers["plugin:cadhost|prepare_export"] = channel::Json{{"path", "/cache/export/v.pdf"}};
  // This answer has an address but no name, so the bridge falls back to the name it was given.
  answers["plugin:cadhost|save_document"] = channel::Json{{"uri", "content://saved/1"}};
  Captured<std::optional<std::string>> saved;
  bridge.saveFile("v.pdf", "application/pdf", Bytes{'%', 'P'}, std::nullopt, saved.reply());
  ASSERT_TRUE(saved.value && *saved.value && **saved.value);
  EXPECT_EQ(***saved.value, "v.pdf") << "the given name when the host returns none";
  EXPECT_EQ(text(platform.written.at("/cache/export/v.pdf")), "%P");
  EXPECT_EQ(calls.back().second,
            (channel::Json{
                {"path", "/cache/export/v.pdf"}, {"name", "v.pdf"}, {"mime", "application/pdf"}}));

  // The reverse case: a name without "uri" counts as cancelled, so the address alone decides
  // whether something was saved.
  answers["plugin:cadhost|save_document"] = channel::Json{{"name", "ignored"}};
  Captured<std::optional<std::string>> cancelled;
  bridge.saveFile("v.pdf", "application/pdf", Bytes{1}, std::nullopt, cancelled.reply());
  ASSERT_TRUE(cancelled.value && *cancelled.value);
  EXPECT_FALSE(**cancelled.value);

  ASSERT_TRUE(bridge.offersPrintPdf());
  Captured<void> printed;
  // No answer is scripted for print_pdf, so it returns null, which must count as success. The
  // paper choice is split into a size and a landscape flag.
  bridge.printPdf("v.pdf", Bytes{1}, PaperChoice{"A3", true}, printed.reply());
  ASSERT_TRUE(printed.value && *printed.value);
  EXPECT_EQ(calls.back().first, "plugin:cadhost|print_pdf");
  EXPECT_EQ(calls.back().second, (channel::Json{{"path", "/cache/export/v.pdf"},
                                                {"name", "v.pdf"},
                                                {"paper", "A3"},
                                                {"landscape", true}}));
}

TEST_F(MobileBridgeTest, ForgetReleasesOnlyContentUrisAndNeverFails) {
  // forget has no reply, so the failure has nowhere to go and must be swallowed. The two other
  // locators must not lead to any command.
  answers["plugin:cadhost|release_uri"] = std::unexpected(std::string("gone"));
  bridge.forget("content://docs/1");
  bridge.forget("/sdcard/a.dxf");
  bridge.forget("https://example.com/a.dxf");
  EXPECT_EQ(calledNames(), std::vector<std::string>{"plugin:cadhost|release_uri"});
}

TEST_F(MobileBridgeTest, OpenRequestsComeFromBothEventsAndFullScreenIsImmersive) {
  int requests = 0;
  Unsubscribe end = bridge.onOpenRequest([&] { ++requests; });
  registry.emitEvent(channel::kFilesOpenedEvent);
  registry.emitEvent(channel::kCadhostOpenedEvent);
  // One request for each event: the shared one and the mobile host's own.
  EXPECT_EQ(requests, 2);
  end();
  // The sum is 0 just when both events have lost their listener, so one call to end must remove
  // both subscriptions.
  EXPECT_EQ(registry.emitEvent(channel::kFilesOpenedEvent) +
                registry.emitEvent(channel::kCadhostOpenedEvent),
            0u);

  Captured<void> set;
  bridge.setFullscreen(true, set.reply());
  EXPECT_EQ(calls.back(), (std::pair<std::string, channel::Json>{"plugin:cadhost|set_immersive",
                                                                 channel::Json{{"on", true}}}));
}

// Replies before fetch returns, so tests need no waiting. An address without a scripted answer
// fails as "HTTP 404", and a scripted error is passed on as it stands.
class FakeFetcher final : public UrlFetcher {
 public:
  std::map<std::string, BridgeResult<std::string>> answers;
  void fetch(std::string address, Reply<Bytes> done) override {
    const auto it = answers.find(address);
    if (it == answers.end()) {
      done(std::unexpected(std::string("HTTP 404")));
    } else if (!it->second) {
      done(std::unexpected(it->second.error()));
    } else {
      done(Bytes(it->second->begin(), it->second->end()));
    }
  }
};

TEST(WebBridge, ReadsAddressesFetchesThemAndTakesTheFileQuery) {
  FakePlatform platform;
  FakeFetcher fetcher;
  // The key keeps its escapes: the bridge must fetch the address exactly as given and decode it
  // for the shown name alone.
  fetcher.answers["https://example.com/v%C3%BDkres%201.dxf"] = std::string("dxf");
  // The third argument is the folder that saved files go to, the fourth the address that
  // startupFiles hands over.
  WebBridge bridge(platform, fetcher, "/home/jana/Stažené", "https://example.com/a.dxf");
  EXPECT_EQ(bridge.kind(), "web");

  Captured<OpenedFile> fetched;
  bridge.readFile("https://example.com/v%C3%BDkres%201.dxf", fetched.reply());
  ASSERT_TRUE(fetched.value && *fetched.value);
  EXPECT_EQ((*fetched.value)->name, "výkres 1.dxf");
  EXPECT_EQ((*fetched.value)->path, "https://example.com/v%C3%BDkres%201.dxf");

  Captured<OpenedFile> missing;
  bridge.readFile("https://example.com/none.dxf", missing.reply());
  ASSERT_TRUE(missing.value && !*missing.value);
  EXPECT_EQ(missing.value->error(), "HTTP 404");

  std::vector<std::string> files;
  bridge.startupFiles([&](std::vector<std::string> f) { files = std::move(f); });
  EXPECT_EQ(files, std::vector<std::string>{"https://example.com/a.dxf"});
  // Even without a subscription the returned function must be callable.
  bridge.onOpenRequest([] {})();  // subscribes to nothing

  Captured<std::optional<std::string>> saved;
  // The name tries to climb out of the folder. Just its last part, "v.pdf", is kept, so the file
  // lands inside the download folder.
  bridge.saveFile("../v.pdf", "application/pdf", Bytes{7}, std::nullopt, saved.reply());
  ASSERT_TRUE(saved.value && *saved.value && **saved.value);
  EXPECT_EQ(***saved.value, "v.pdf");
  EXPECT_TRUE(platform.written.contains("/home/jana/Stažené/v.pdf"));
}

TEST(WebBridge, NestedDragsReportOneEnterAndOneLeaveAndDropsHaveNoPath) {
  FakePlatform platform;
  FakeFetcher fetcher;
  WebBridge bridge(platform, fetcher, "/tmp");
  std::vector<std::string> phases;
  std::optional<BridgeResult<std::vector<OpenedFile>>> dropped;
  Unsubscribe end = bridge.onFileDrop([&](DropPhase phase, Deferred<std::vector<OpenedFile>> f) {
    phases.emplace_back(dropPhaseText(phase));
    if (phase == DropPhase::drop) {
      f.then([&](BridgeResult<std::vector<OpenedFile>> r) { dropped.emplace(std::move(r)); });
    }
  });
  // Nested elements each send their own enter and leave. The depth goes 1, 2, 2, 1, 0, and a phase
  // is reported when it first rises from 0 and when it returns there.
  for (DragKind k :
       {DragKind::enter, DragKind::enter, DragKind::over, DragKind::leave, DragKind::leave}) {
    platform.drag(k);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"enter", "leave"}));
  platform.drag(DragKind::enter);
  platform.drag(DragKind::drop, {"/a/plan.dxf"});
  platform.answerRead("/a/plan.dxf", std::string("x"));
  ASSERT_TRUE(dropped && *dropped && (*dropped)->size() == 1);
  EXPECT_EQ((**dropped)[0].name, "plan.dxf");
  // The platform did supply a path, but a web page never learns where a dropped file lies, so the
  // bridge leaves it out and keeps the name.
  EXPECT_FALSE((**dropped)[0].path);
  end();
  EXPECT_EQ(platform.liveDragListeners(), 0u);
}

}  // namespace
}  // namespace tavrin::bridge
