/*
 * Checks how the settings are turned into text and back, and how the file store keeps such texts
 * on disk. Reading lays the valid stored fields over the defaults, and fields it does not know
 * travel along so that writing returns them. The store tests work in a real temporary folder and
 * open a second FileStore to see what the next run would find. A file that cannot be understood
 * reads as empty, stays untouched until the first write, and is then kept as a backup.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ui/app/file_store.h"
#include "ui/app/settings.h"

namespace tavrin::app {
namespace {

namespace fs = std::filesystem;

TEST(Settings, StoredFieldsOverlayTheDefaults) {
  struct Case {
    std::string what;
    std::string stored;
    std::function<void(Settings&)> expect;  // turns the defaults into the expected record
  };
  const Case cases[] = {
      {"only a background and one export field",
       R"({"background":"dark","export":{"format":"png"}})",
       [](Settings& s) {
         s.background = "dark";
         s.exportOptions.format = "png";
       }},
      {"not JSON", "{background: dark", [](Settings&) {}},
      {"JSON but not a record", R"(["dark"])", [](Settings&) {}},
      {"empty text", "", [](Settings&) {}},
      {"wrongly typed fields keep their defaults",
       R"({"showLineweights":"no","layersPanelOpen":0,"background":7,
           "print":{"paper":["A0"],"mono":"yes","longSide":"big","format":"png"}})",
       [](Settings& s) { s.print.format = "png"; }},
      {"unknown fields are kept, at both levels",
       R"({"zoomSpeed":2,"print":{"copies":3},"layersPanelOpen":false})",
       [](Settings& s) {
         s.layersPanelOpen = false;
         // Each level keeps its own unknown fields, so copies goes to the print record's extra and
         // not to the outer one.
         s.extra["zoomSpeed"] = 2;
         s.print.extra["copies"] = 3;
       }},
      {"values are taken without checking their range",
       R"({"background":"purple","export":{"longSide":2.6e3,"paper":"layout"}})",
       [](Settings& s) {
         s.background = "purple";
         // A number written as 2.6e3 is accepted for a whole-number field. Only the type matters
         // at this stage, which is why "purple" passes as well.
         s.exportOptions.longSide = 2600;
         s.exportOptions.paper = "layout";
       }},
      {"a scale and the PDF options are remembered",
       R"({"export":{"scale":"1:50","pdfLayers":false},"print":{"scale":"2:1"}})",
       [](Settings& s) {
         s.exportOptions.scale = "1:50";
         s.exportOptions.pdfLayers = false;
         s.print.scale = "2:1";
       }},
      {"a scale this build cannot read, and a window without its rectangle, fall back",
       R"({"export":{"scale":"1:0","range":"window"},"print":{"scale":"měřítko"}})",
       [](Settings&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.stored);
    Settings expected;
    // Starts from fresh defaults, so a row states only what differs from them and an empty
    // function means that nothing stored was usable.
    c.expect(expected);
    EXPECT_EQ(settingsFromText(c.stored), expected);
  }
  const Settings defaults;
  EXPECT_EQ(defaults.exportOptions.paper, "A3");
  EXPECT_EQ(defaults.print.paper, "A4");
  // A file from before scales existed reads as it did: fit, both PDF options on.
  EXPECT_EQ(defaults.exportOptions.scale, "fit");
  EXPECT_TRUE(defaults.exportOptions.pdfLayers);
  EXPECT_TRUE(defaults.exportOptions.searchableText);
}

TEST(Settings, RoundTripKeepsUnknownFields) {
  const std::string stored = R"({"zoomSpeed":2,"print":{"copies":3,"paper":"A2"}})";
  const Settings first = settingsFromText(stored);
  // Parsed as plain JSON to see where the fields land: copies must be back inside print. The
  // export paper was never stored and still appears, because defaults are written out too.
  const nlohmann::json written = nlohmann::json::parse(settingsToText(first));
  EXPECT_EQ(written["zoomSpeed"], 2);
  EXPECT_EQ(written["print"]["copies"], 3);
  EXPECT_EQ(written["print"]["paper"], "A2");
  EXPECT_EQ(written["export"]["paper"], "A3");
  EXPECT_EQ(settingsFromText(settingsToText(first)), first);
  // Values other than the defaults are needed here. A field forgotten by the writer or the reader
  // would come back as its default and pass unnoticed otherwise.
  Settings scaled;
  scaled.print.scale = "1:100";
  scaled.exportOptions.searchableText = false;
  EXPECT_EQ(settingsFromText(settingsToText(scaled)), scaled);
}

// Each test gets a folder named after the process and the test, so runs side by side do not meet.
// It is removed before and after, in case an earlier run with the same process id left one.
class StoreFolder : public ::testing::Test {
 protected:
  fs::path folder =
      fs::temp_directory_path() / ("tavrin-store-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::remove_all(folder); }
  void TearDown() override { fs::remove_all(folder); }
  static std::string textOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string fileText() const { return textOf(folder / FileStore::kFileName); }
  void writeFile(const std::string& text) const {
    fs::create_directories(folder);
    // The unnamed stream is closed at the end of the statement, so the text is completely on disk
    // before a store opens the file.
    std::ofstream(folder / FileStore::kFileName) << text;
  }
};

TEST_F(StoreFolder, WritesOneFileThatTheNextRunReads) {
  {
    // The inner block ends this store before the next one is made, so the values checked after it
    // can only come from the file.
    FileStore store(folder);
    EXPECT_FALSE(store.damaged());
    EXPECT_FALSE(store.get(kSettingsKey));
    ASSERT_TRUE(store.set(kSettingsKey, R"({"background":"dark"})"));
    ASSERT_TRUE(store.set("tavrin.recent", "[]"));
  }
  FileStore again(folder);
  EXPECT_EQ(again.get(kSettingsKey), R"({"background":"dark"})");
  EXPECT_EQ(again.get("tavrin.recent"), "[]");
  // Masking with group_all leaves just the group's bits, and none of them may be set on the
  // written file.
  EXPECT_EQ(fs::status(again.file()).permissions() & fs::perms::group_all, fs::perms::none);
  // Nothing is left behind by the write-then-rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(StoreFolder, ADamagedFileReadsAsEmptyAndSurvivesUntilAWrite) {
  // JSON cut off in the middle, binary bytes, an empty file, and valid JSON that is not an object.
  // The rounds share one folder, so each round's first write also has to replace the backup of the
  // round before.
  for (const std::string& bad :
       {std::string("{\"tavrin.settings\": \"{"), std::string("\x89PNG\r\n"), std::string(""),
        std::string("[1,2,3]")}) {
    SCOPED_TRACE(bad);
    writeFile(bad);
    FileStore store(folder);
    EXPECT_TRUE(store.damaged());
    // A damaged store answers like an empty one, so loading the settings gives the defaults and
    // the program can start.
    EXPECT_FALSE(store.get(kSettingsKey));
    EXPECT_EQ(loadSettings(store), Settings{});
    EXPECT_EQ(fileText(), bad) << "reading never rewrites";
    ASSERT_TRUE(store.set(kSettingsKey, "{}"));
    EXPECT_FALSE(store.damaged());
    EXPECT_EQ(FileStore(folder).get(kSettingsKey), "{}");
    EXPECT_EQ(textOf(store.backupFile()), bad) << "the damaged file is kept beside";
    // By now the file is the store's own good one. Backing it up again would overwrite the only
    // copy of the damaged text.
    ASSERT_TRUE(store.set("tavrin.recent", "[]"));
    EXPECT_EQ(textOf(store.backupFile()), bad) << "only the first write keeps the old file";
  }
  // One generation: a store read well and rewritten leaves the backup as it was.
  FileStore healthy(folder);
  ASSERT_TRUE(healthy.set(kSettingsKey, "{}"));
  // Still the last text of the loop above, as a healthy file is not copied aside.
  EXPECT_EQ(textOf(healthy.backupFile()), "[1,2,3]");
}

TEST_F(StoreFolder, AFileThatCannotBeReadIsNeitherReplacedNorLost) {
  // A folder where the file should be: no read succeeds, and nothing may be written in its
  // place without a copy of it.
  fs::create_directories(folder / FileStore::kFileName);
  FileStore store(folder);
  EXPECT_TRUE(store.damaged());
  // The write is refused because the old content could not be set aside first; losing the new
  // value is preferred to losing the old one.
  EXPECT_FALSE(store.set(kSettingsKey, "{}"));
  EXPECT_TRUE(fs::is_directory(folder / FileStore::kFileName));
}

// Only a regular file no larger than the store writes is read: a FIFO would block the start
// for ever, a link to /dev/zero would fill the memory. Either reads as damaged and is kept
// aside by the first write.
TEST_F(StoreFolder, OnlyARegularFileOfSaneSizeIsRead) {
  struct Case {
    const char* name;
    void (*plant)(const fs::path& file);
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
      {"larger than a write can be",
       [](const fs::path& file) {
         // The 300 characters alone exceed the limit of 200 given to the store below, so this file
         // is turned down for its size although its JSON is valid.
         std::ofstream(file) << R"({"tavrin.recent":")" << std::string(300, 'x') << R"("})";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A clean folder for each row, so the backup found at the end cannot be left over from the row
    // before.
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.plant(folder / FileStore::kFileName);
    FileStore store(folder, 200);
    EXPECT_TRUE(store.damaged());
    EXPECT_FALSE(store.get("tavrin.recent"));
    ASSERT_TRUE(store.set(kSettingsKey, "{}"));
    EXPECT_EQ(FileStore(folder, 200).get(kSettingsKey), "{}");
    // symlink_status looks at the entry itself and does not follow it, which suits a backup that
    // may be a link or a FIFO.
    EXPECT_TRUE(fs::exists(fs::symlink_status(store.backupFile())));
  }
}

// A write killed half-way leaves its temporary file; the next start removes those of
// processes that are gone, and leaves a live one's and names not of this form.
TEST_F(StoreFolder, StaleTemporariesAreRemovedAtStart) {
  // Gets the id of a process that is certainly gone. The child leaves through _exit, so it runs
  // none of the test program's exit handlers, and waitpid is needed because an ended child keeps
  // its id until it is collected.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string base = FileStore::kFileName;
  fs::create_directories(folder);
  struct Case {
    std::string name;
    bool kept;
  };
  // The child's id stands for a dead process and getppid() for a live one. The last two names
  // carry the dead id as well, but one has an x before the number and the other a different base
  // name, so neither may be touched.
  const Case cases[] = {
      {base + ".tmp-" + std::to_string(child), false},
      {base + ".bak.tmp-" + std::to_string(child), false},
      {base + ".tmp-" + std::to_string(::getppid()), true},
      {base + ".tmp-x" + std::to_string(child), true},
      {"other.tmp-" + std::to_string(child), true},
  };
  for (const Case& c : cases) std::ofstream(folder / c.name) << "half";
  // Creating the store is enough; the clean-up does not wait for a read or a write.
  const FileStore store(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(folder / c.name), c.kept);
  }
}

TEST_F(StoreFolder, APlantedTemporaryNameIsNotWrittenThrough) {
  fs::create_directories(folder);
  const fs::path victim = folder / "victim.txt";
  std::ofstream(victim) << "keep me";
  // Both temporary names a write by this process would use, for the file and for its backup,
  // already exist as links to the victim. Opening them in the usual way would overwrite that file.
  for (const char* suffix : {".tmp-", ".bak.tmp-"}) {
    fs::create_symlink(
        victim, folder / (std::string(FileStore::kFileName) + suffix + std::to_string(::getpid())));
  }
  // The file has to be damaged, or the first write would make no backup and the second link would
  // go untested.
  writeFile("damaged");
  FileStore store(folder);
  ASSERT_TRUE(store.set(kSettingsKey, "{}"));
  EXPECT_EQ(textOf(victim), "keep me");
  EXPECT_EQ(FileStore(folder).get(kSettingsKey), "{}");
  EXPECT_EQ(textOf(store.backupFile()), "damaged");
}

TEST_F(StoreFolder, KeepsKeysItDoesNotKnowAndRefusesOversizedWrites) {
  // The value under other.key belongs to no key used here, yet it must survive a write that
  // changes a different one.
  writeFile(R"({"other.key":"kept","tavrin.settings":"{}"})");
  FileStore store(folder, 200);
  ASSERT_TRUE(store.set("tavrin.recent", "[]"));
  EXPECT_EQ(FileStore(folder).get("other.key"), "kept");
  // 300 characters do not fit the limit of 200. The value in memory and the one on disk must both
  // stay at "[]", or the running program and its next start would disagree.
  EXPECT_FALSE(store.set("tavrin.recent", std::string(300, 'x')));
  EXPECT_EQ(store.get("tavrin.recent"), "[]") << "a failed write changes nothing";
  EXPECT_EQ(FileStore(folder).get("tavrin.recent"), "[]");
}

}  // namespace
}  // namespace tavrin::app
