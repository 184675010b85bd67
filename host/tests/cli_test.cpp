/*
 * Tests a drawing tool's command line from two sides: by calling the functions behind it in this
 * process, and by running the built executable through a shell. Inputs are small DXF texts
 * assembled here, awkward files such as pipes and sparse files, and drawings of a shared corpus.
 * The in-process helper captures the streams of runInfo in strings; the program helper redirects
 * to files inside the test's TempDir and reads them back after the run. Case tables are walked in
 * loops whose SCOPED_TRACE names the failing row: an EXPECT goes on to the next row, while an
 * ASSERT leaves the whole test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cli/command_line.h"
#include "host/cli/embedded_preview.h"
#include "host/cli/file_read.h"
#include "host/cli/info_command.h"
#include "host/cli/layout_choice.h"
#include "testing/prerequisites.h"

namespace tavrin::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// What one in-process run left behind. The status starts at -1, so an unset result does not look
// like success.
struct InfoRun {
  int status = -1;
  Json json;
  std::string err;
};

// Runs the command against string streams and parses what it printed. Exceptions are turned off in
// the parse, so output that is not JSON becomes a discarded value and the caller's checks fail
// instead of the helper throwing.
InfoRun info(const std::string& path, const InfoOptions& options = {}) {
  std::ostringstream out;
  std::ostringstream err;
  InfoRun r;
  r.status = runInfo(path, out, err, false, options);
  r.json = Json::parse(out.str(), nullptr, false);
  r.err = err.str();
  return r;
}

// A scratch directory that lives as long as the object. Its name holds the process id, so test
// processes running side by side stay apart, but two objects in one process would share the
// directory and the first destroyed would delete the other's files. Keep one alive at a time.
class TempDir {
 public:
  TempDir() : m_path(fs::temp_directory_path() / ("tavrin-cli-" + std::to_string(::getpid()))) {
    fs::create_directories(m_path);
  }
  ~TempDir() { fs::remove_all(m_path); }
  // Binary mode keeps the bytes as given, which matters for CRLF and size checks. The stream is a
  // temporary, so it is flushed and closed at the end of its statement and the file is complete
  // before the path is returned.
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(m_path / name, std::ios::binary) << content;
    return (m_path / name).string();
  }
  [[nodiscard]] const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

TEST(InfoCommand, SummarisesARealDrawing) {
  const std::string path = std::string(TAVRIN_CORPUS_DIR) + "/dxf/example_2000.dxf";
  TAVRIN_REQUIRE(fs::exists(path), "the corpus drawing " + path);
  const InfoRun r = info(path);
  // The streamed error text is evaluated only when the assertion fails, so a failing run shows its
  // own message here.
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.json["format"], "DXF");
  EXPECT_EQ(r.json["version"], "AC1015");
  EXPECT_GT(r.json["tags"].get<int>(), 1000);
  EXPECT_TRUE(r.json["parseMs"].is_number());
  EXPECT_EQ(r.json["layouts"][0]["name"], "Model");
  EXPECT_GT(r.json["layouts"][0]["entityCount"].get<int>(), 0);
  EXPECT_EQ(r.json["layers"][0]["name"], "0");
}

// One TEXT entity of a minimal drawing: value, layer, x, y.
std::string textEntity(const std::string& value, const std::string& layer, double x, double y) {
  // DXF puts a group code on one line and its value on the next: 8 is the layer, 10, 20 and 30 the
  // position, 40 the text height and 1 the text. std::to_string writes six decimals, so 50 becomes
  // 50.000000.
  return "0\nTEXT\n8\n" + layer + "\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) +
         "\n30\n0\n40\n2.5\n1\n" + value + "\n";
}

// The texts stand in the file at heights 0, 5, 20 and 40, and the hits are expected from the top
// down, the reverse of file order. A search that merely followed the file would fail.
TEST(InfoCommand, SearchListsHitsInDisplayOrderWithSnippets) {
  TempDir dir;
  const std::string path =
      dir.write("plan.dxf",
                "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021\n0\nENDSEC\n"
                "0\nSECTION\n2\nENTITIES\n" +
                    textEntity("Dům č. 2", "Popisy", 50, 0) + textEntity("Sklep", "Popisy", 0, 5) +
                    textEntity("DŮM č. 1", "Texty", 10, 20) +
                    textEntity("Dumping", "Texty", 0, 40) + "0\nENDSEC\n0\nEOF\n");
  struct Case {
    std::string query;
    bool wholeWord;
    std::vector<std::string> texts;
  };
  // The query dum finds Dum, DŮM and Dům, so neither case nor diacritics count, while the snippet
  // keeps the drawing's spelling. Whole-word search drops Dumping, where the match is followed by
  // more letters. A query without hits still succeeds, with an empty list.
  const Case cases[] = {
      {"dum", false, {"Dum", "DŮM", "Dům"}},
      {"dum", true, {"DŮM", "Dům"}},
      {"nic", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    InfoOptions options;
    options.search = c.query;
    options.wholeWord = c.wholeWord;
    const InfoRun r = info(path, options);
    // Must come before the lookups: the JSON is const here, so a missing key is not created and
    // reading it is not allowed.
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const Json& hits = r.json["search"]["hits"];
    std::vector<std::string> matches;
    for (const Json& h : hits) matches.push_back(h["snippet"]["match"]);
    EXPECT_EQ(matches, c.texts);
    EXPECT_FALSE(r.json["search"]["truncated"].get<bool>());
  }
  InfoOptions options;
  options.search = "dum";
  options.wholeWord = true;
  // The element is copied out, so it outlives the temporary result it came from. With whole words
  // the first hit is the text at height 20, DŮM č. 1, and what follows the match begins with the
  // space.
  const Json hit = info(path, options).json["search"]["hits"][0];
  EXPECT_EQ(hit["kind"], "TEXT");
  EXPECT_EQ(hit["layer"], "Texty");
  EXPECT_EQ(hit["layout"], "Model");
  EXPECT_EQ(hit["snippet"]["after"], " č. 1");
}

TEST(InfoCommand, ReadAndLoadFailuresHaveTheirStatusAndCode) {
  TempDir dir;
  // Sparse: nothing is written. Refused by its first bytes, it is never read whole.
  const fs::path unknown = dir.path() / "huge.bin";
  // The temporary stream is closed before the file is resized, so its one byte is on disk by then.
  // The 3 is widened first because shifting a 32-bit int that far would overflow. At 3 GiB the
  // file is still below the 0xFFFFFFF0 ceiling checked further down, so its content is what gets
  // it refused, not its size.
  std::ofstream(unknown).put('\x01');
  fs::resize_file(unknown, std::uintmax_t{3} << 30);
  struct Case {
    std::string path;
    int status;
    const char* code;
    const char* detail;  // null: not checked
  };
  // A path that cannot be read gives the read status; a file that can be read but holds no usable
  // drawing gives the load status. The same kind of unrecognised bytes is a corrupted drawing
  // under a .dwg name and an unknown format under .bin.
  const Case cases[] = {
      {(dir.path() / "missing.dxf").string(), kExitReadError, "fileMissing", nullptr},
      {dir.path().string(), kExitReadError, "readFailed", nullptr},
      {dir.write("empty.dxf", ""), kExitLoadError, "emptyFile", nullptr},
      {unknown.string(), kExitLoadError, "unknownFormat", nullptr},
      {dir.write("bad.dwg", "not a drawing"), kExitLoadError, "corrupted", "neplatná hlavička DWG"},
      {dir.write("old.dwg", "AC1009 old"), kExitLoadError, "unsupportedDwgVersion", "R11/R12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const InfoRun r = info(c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.json["code"], c.code);
    if (c.detail) {
      EXPECT_EQ(r.json["detail"], c.detail);
    }
    // The code has to be in the message on standard error too, not just in the JSON, so both
    // outputs identify the failure in the same way.
    EXPECT_NE(r.err.find(c.code), std::string::npos);
  }
}

TEST(DrawingFiles, RecognisedByTheirFirstBytesWhateverTheirName) {
  TempDir dir;
  // Opening a pipe for reading waits for a writer, and this one has none. A check that opened it
  // in the ordinary way would hang the test rather than fail it.
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool drawing;
  };
  // The first two rows have no drawing extension and are still recognised. The rest, from a plain
  // text to a path that does not exist, must answer false without raising an error.
  const Case cases[] = {
      {dir.write("plan", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"), true},
      {dir.write("vykres.bin", "AC1032\0\0\0\0\0"), true},
      {dir.write("a.txt", "nákupní seznam\n"), false},
      // The name alone decides nothing here.
      {dir.write("b.dxf", "not a drawing"), false},
      {dir.write("empty", ""), false},
      {dir.path().string(), false},
      {fifo.string(), false},
      {(dir.path() / "missing").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isDrawingFile(c.path), c.drawing);
  }
}

// Files named like drawings that are not plain files, or that no reader could take: each
// is refused at once, without blocking and without allocating for its size.
TEST(ReadWholeFile, RefusesWhatItCannotReadWhole) {
  TempDir dir;
  // No writer ever opens this pipe, so a blocking open would show up as a test that hangs.
  const fs::path fifo = dir.path() / "pipe.dxf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The link has an ordinary name but leads to a device that supplies zeros without end. The file
  // type must be taken from the link's target, and a read until end of file would not finish.
  const fs::path device = dir.path() / "zero.dxf";
  fs::create_symlink("/dev/zero", device);
  const fs::path huge = dir.path() / "huge.dxf";
  std::ofstream(huge).put('0');
  // 5 GiB is 5368709120 bytes, above the largest limit of 0xFFFFFFF0, which is 4294967280.
  fs::resize_file(huge, std::uintmax_t{5} << 30);  // sparse: nothing is written
  struct Case {
    std::string path;
    loader::LoadErrorCode code;
    const char* detail;
    int systemError;
  };
  // The system error is 0 where the refusal comes from looking at the file's type, since no errno
  // describes it. The other rows carry an errno together with the system's wording for it.
  const Case cases[] = {
      {fifo.string(), loader::LoadErrorCode::readFailed, "Not a regular file", 0},
      {device.string(), loader::LoadErrorCode::readFailed, "Not a regular file", 0},
      {dir.path().string(), loader::LoadErrorCode::readFailed, "Is a directory", EISDIR},
      {huge.string(), loader::LoadErrorCode::tooLarge, "File too large", EFBIG},
      {(dir.path() / "missing.dxf").string(), loader::LoadErrorCode::fileMissing,
       "No such file or directory", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto read = readWholeFile(c.path);
    // Guards the next line, because error() may be asked only of a result that failed.
    ASSERT_FALSE(read.has_value());
    // LoadError is compared as a whole, so code, detail and system error must all match. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(read.error(), (loader::LoadError{c.code, c.detail, c.systemError}));
  }
  const std::string ok = dir.write("ok.dxf", "0\nEOF\n");
  EXPECT_EQ(readWholeFile(ok).value().size(), 6u);
  // The file is 6 bytes long, so a limit of 5 is the largest one that must refuse it.
  EXPECT_EQ(readWholeFile(ok, 5).error().code, loader::LoadErrorCode::tooLarge);

  // A file no reader takes by its first bytes: only they are read, for the load to refuse.
  const fs::path unknown = dir.path() / "huge.bin";
  std::ofstream(unknown).put('\x01');
  fs::resize_file(unknown, std::uintmax_t{3} << 30);
  // The first look is 2048 bytes long, and that is all that comes back from the 3 GiB file. The
  // read counts as a success; the refusal is left to whoever loads the bytes.
  EXPECT_EQ(readWholeFile(unknown.string()).value().size(), 2048u);
  // A drawing longer than the first look is read whole, whatever its size on disk says.
  std::string long_(100'000, ' ');
  // The replacement is exactly 10 characters long, as is the stretch it replaces, so the length
  // stays 100000, well past the 2048 bytes of the first look. These characters are what make the
  // content recognisable as DXF.
  long_.replace(0, 10, "0\nSECTION\n");
  EXPECT_EQ(readWholeFile(dir.write("long.dxf", long_)).value().size(), long_.size());
}

// A process whose memory is limited (the thumbnailer's) refuses what it could not load.
TEST(ReadWholeFile, TheSizeLimitFollowsTheMemoryLimit) {
  struct Case {
    std::uint64_t dataLimit;
    std::uint64_t fileLimit;
  };
  // The limit is a 24th of the memory allowed, under a fixed ceiling. 4 GiB gives 4294967296 / 24
  // = 178956970 bytes, rounded down. With no memory limit the quotient would be far above
  // 0xFFFFFFF0, so the ceiling applies, and 0 bytes of memory allow a file of 0 bytes.
  const Case cases[] = {
      {std::numeric_limits<std::uint64_t>::max(), 0xFFFF'FFF0u},
      {std::uint64_t{4} << 30, (std::uint64_t{4} << 30) / 24},
      {0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataLimit);
    EXPECT_EQ(fileSizeLimit(c.dataLimit), c.fileLimit);
  }
}

TEST(LayoutChoice, ANameOrAnIndexPicksTheLayout) {
  scene::Scene scene;
  // Four layouts, so the valid indexes are 0 to 3. The one named 2 stands at index 2, where name
  // and index agree.
  for (const char* name : {"Model", "Výkres A1", "2", "detail"}) {
    scene.layouts.emplace_back().name = name;
  }
  struct Case {
    const char* choice;
    std::optional<int> index;
  };
  // Names match regardless of case. An index must be a number from its first character to its last
  // and lie in range: 4 is one past the end, 1x has a trailing letter, and twenty nines exceed 64
  // bits and must be refused, not wrapped into a valid index.
  const Case cases[] = {
      {"0", 0},
      {"1", 1},
      {"3", 3},
      {"Výkres A1", 1},
      {"DETAIL", 3},
      {"model", 0},
      {"2", 2},  // a layout named "2" is layout 2 anyway
      {"4", std::nullopt},
      {"-1", std::nullopt},
      {"1x", std::nullopt},
      {"", std::nullopt},
      {"Layout9", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    EXPECT_EQ(findLayout(scene, c.choice), c.index);
  }
  // A name wins over an index.
  scene.layouts[3].name = "1";
  // By index this would be layout 1, Výkres A1. Layout 3 now bears the text 1 as its name, so 3 is
  // the answer.
  EXPECT_EQ(findLayout(scene, "1"), 3);
}

TEST(CommandLine, ParsesAgainstTheOptionTable) {
  struct Case {
    const char* command;
    std::vector<std::string_view> args;
    const char* error;  // null: parses
    // Left empty when the case does not check operands; the loop then skips the comparison.
    std::vector<std::string> operands = {};
    // Looked up by the long option name, also when the case passes the short one: -o is read back
    // as --output.
    std::vector<std::pair<const char*, const char*>> values = {};
  };
  // Values from a fixed list match in either case and come back in the table's spelling, so a4
  // becomes A4 and LAYOUT becomes layout. An option that takes a value takes the next argument
  // even if it looks like an option, as in --layout --mono, and the joined form splits at the
  // first equals sign, so --layout=x=y yields x=y. After a double hyphen everything is an operand,
  // and a lone hyphen is one anywhere. Numbers must be whole and within 16 to 8192.
  const Case cases[] = {
      {"export", {"a.dxf", "-o", "a.pdf"}, nullptr, {"a.dxf"}, {{"--output", "a.pdf"}}},
      {"export", {"--output=a.pdf", "a.dxf"}, nullptr, {"a.dxf"}, {{"--output", "a.pdf"}}},
      {"export", {"a.dxf", "--paper", "a4"}, nullptr, {"a.dxf"}, {{"--paper", "A4"}}},
      {"export", {"a.dxf", "--paper=LAYOUT"}, nullptr, {"a.dxf"}, {{"--paper", "layout"}}},
      {"export",
       {"a.dxf", "--orientation", "Portrait"},
       nullptr,
       {},
       {{"--orientation", "portrait"}}},
      {"export", {"--", "-o"}, nullptr, {"-o"}},
      {"export", {"-"}, nullptr, {"-"}},
      {"export", {"a.dxf", "--layout", "--mono"}, nullptr, {}, {{"--layout", "--mono"}}},
      {"export", {"a.dxf", "--layout=x=y"}, nullptr, {}, {{"--layout", "x=y"}}},
      {"export", {"a.dxf", "--paper", "B5"}, "--paper: A4, A3, A2, A1, A0 nebo layout"},
      {"export", {"a.dxf", "--long-side", "15"}, "--long-side: celé číslo 16 až 8192"},
      {"export", {"a.dxf", "--long-side=4000px"}, "--long-side: celé číslo 16 až 8192"},
      {"export", {"a.dxf", "--long-side="}, "--long-side: celé číslo 16 až 8192"},
      {"export", {"a.dxf", "--layout"}, "volba „--layout“ chce hodnotu NÁZEV|ČÍSLO"},
      {"export", {"a.dxf", "--mono=yes"}, "volba „--mono“ nemá hodnotu"},
      {"export", {"a.dxf", "--colour"}, "neznámá volba „--colour“"},
      {"export", {"a.dxf", "-x"}, "neznámá volba „-x“"},
      {"export", {"a.dxf", "--texts"}, "neznámá volba „--texts“"},
      {"export", {}, "chybí VÝKRES"},
      {"info", {"a.dxf", "b.dxf"}, nullptr, {"a.dxf", "b.dxf"}},
      {"thumbnail", {"a.dxf", "t.png", "x"}, "přebývající argument „x“"},
      {"info", {"a.dxf", "--search", "dům", "--exact"}, nullptr, {"a.dxf"}, {{"--search", "dům"}}},
      {"thumbnail", {"a.dxf"}, "chybí VÝSTUP.png|.jpg"},
      {"thumbnail", {"a.dxf", "t.png", "--size", "8193"}, "--size: celé číslo 16 až 8192"},
      {"view", {"a.dxf", "--zoom-window", "0,0,1,1"}, nullptr, {"a.dxf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + ::testing::PrintToString(c.args));
    // The lookup result is dereferenced unchecked, so a new row must name a command that exists in
    // the table.
    const auto parsed = parseArguments(*findCommand(c.command), c.args);
    if (c.error) {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error(), c.error);
      // A refused command line has no operands or values to look at.
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_FALSE(parsed->help);
    if (!c.operands.empty()) {
      EXPECT_EQ(parsed->operands, c.operands);
    }
    for (const auto& [name, value] : c.values) EXPECT_EQ(parsed->value(name), value) << name;
  }
  // Help wins over anything wrong around it, but not after "--".
  for (const char* command : {"info", "view", "export", "thumbnail"}) {
    SCOPED_TRACE(command);
    // The mistakes stand on both sides of -h: an unknown option before it, and after it --paper
    // without a value. Parsing must neither stop at the first nor complain about the second.
    const std::vector<std::string_view> asked = {"--bogus", "-h", "--paper"};
    EXPECT_TRUE(parseArguments(*findCommand(command), asked).value().help);
    const std::vector<std::string_view> operand = {"--", "--help"};
    const auto parsed = parseArguments(*findCommand(command), operand);
    // Here --help is an operand. For thumbnail that leaves the output name missing, so the parse
    // fails, while commands content with one operand succeed. Both outcomes are fine as long as
    // help is not reported.
    EXPECT_FALSE(parsed && parsed->help);
  }
}

// Every option of the table is in its command's help, the manual and the completion, and
// only the hidden ones are left out.
TEST(CommandLine, HelpManualAndCompletionComeFromTheTable) {
  const std::string page = manualPage("@SYNOPSIS@\n.SH COMMANDS\n@COMMANDS@\n");
  const std::string completion = bashCompletion();
  // An at sign left in the page means a placeholder was not filled in. It also means that no text
  // inserted from the table may contain one.
  EXPECT_EQ(page.find('@'), std::string::npos);
  for (const CommandSpec& command : commands()) {
    SCOPED_TRACE(std::string(command.name));
    const std::string help = commandHelp(command);
    EXPECT_NE(overviewHelp().find("tavrin " + std::string(command.name)), std::string::npos);
    for (const OptionSpec& option : command.options) {
      SCOPED_TRACE(std::string(option.name));
      std::string roffName;
      // The manual is roff source, where a literal hyphen is written as a backslash and a hyphen.
      // The name --size is therefore looked for with both of its hyphens escaped.
      for (const char c : option.name)
        roffName += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_EQ(help.find(" " + std::string(option.name)) != std::string::npos, !option.hidden);
      // The page covers all commands at once and the name is searched without a delimiter. A
      // hidden option must therefore not share its name with a visible option of another command,
      // nor be the beginning of a longer visible name.
      EXPECT_EQ(page.find(roffName) != std::string::npos, !option.hidden);
      // The trailing space ends the name, so an option is not taken as present just because a
      // longer one starts the same way.
      EXPECT_EQ(completion.find(std::string(option.name) + " ") != std::string::npos,
                !option.hidden);
    }
  }
}

// The program itself, as a script runs it: no display, arguments as given.
struct ProgramRun {
  // Stays at -1 if the run did not end with an ordinary exit.
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps the text in single quotes, inside which the shell treats nothing as special except the
// closing quote. A quote in the text closes the string, adds an escaped quote and opens the string
// again: it's becomes 'it'\''s'.
std::string shellQuoted(std::string_view text) {
  std::string q = "'";
  for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Changes into the test directory first, so cases can use bare file names and the program reports
// them as given. Arguments, paths and the input file are quoted, but the environment text goes in
// raw, as VAR=value words for env, and must hold no characters the shell would interpret. Each run
// overwrites the captured output of the one before; the result holds copies.
ProgramRun runProgram(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& input = "/dev/null", const std::string& environment = "") {
  // The display variables are removed so the outcome does not depend on the session the tests run
  // in. env applies assignments after its removals, so a QT_QPA_PLATFORM passed in by the caller
  // still takes effect.
  std::string command = "cd " + shellQuoted(dir.path().string()) +
                        " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + environment +
                        " " + shellQuoted(TAVRIN_EXECUTABLE);
  for (const std::string& a : args) command += " " + shellQuoted(a);
  const fs::path out = dir.path() / "stdout.txt";
  const fs::path err = dir.path() / "stderr.txt";
  command += " >" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string()) + " <" +
             shellQuoted(input);
  const int status = std::system(command.c_str());
  const auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    // For an empty file this sets the fail bit of the string stream, which does no harm: the
    // string returned is simply empty.
    s << in.rdbuf();
    return s.str();
  };
  ProgramRun r;
  // std::system returns a wait status, not an exit code, so it has to be decoded. A program killed
  // by a signal gives -1, or a value above 128 when the shell reports the death as its own exit
  // code; no case expects either.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

TEST(CommandLine, TheProgramAnswersEachCommandLine) {
  TempDir dir;
  const std::string lines =
      dir.write("čáry.dxf",
                "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n21\n50\n"
                "0\nENDSEC\n0\nEOF\n");
  // A name that starts with a hyphen can be passed as it is only after a double hyphen, which one
  // of the cases does.
  dir.write("-dash.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  dir.write("empty.dxf", "");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> outKeys;  // JSON keys the standard output must have
    std::string outText;               // or a text it must contain
    std::string errText;               // a text standard error must contain
  };
  // Statuses are written as plain numbers, so renumbering the exit constants fails here: 1 for a
  // request that cannot be carried out, 2 for a drawing that does not load, 3 for a file that
  // cannot be read. Paths in the table are relative to the test directory.
  const Case cases[] = {
      {{"--version"}, 0, {}, "tavrin 0.1.0\nQt 6.", ""},
      {{"-V"}, 0, {}, "\nICU ", ""},
      {{"--help"}, 0, {}, "tavrin thumbnail VÝKRES VÝSTUP.png|.jpg", ""},
      {{"info", "-h"}, 0, {}, "Použití: tavrin info VÝKRES", ""},
      {{"export", "čáry.dxf", "--help"}, 0, {}, "--paper A4..A0|layout", ""},
      {{"thumbnail", "--help"}, 0, {}, "--size N", ""},
      {{"view", "-h"}, 0, {}, "--screenshot SOUBOR.png", ""},
      {{"info", "čáry.dxf"},
       0,
       {"file", "format", "version", "layouts", "layers", "warnings"},
       "",
       ""},
      {{"info", "--", "-dash.dxf"}, 0, {"format", "layouts"}, "", ""},
      {{"info", "--whole-word", "--search=dum", "čáry.dxf"}, 0, {"search"}, "", ""},
      {{"info", "chybí.dxf"},
       3,
       {"file", "code", "detail"},
       "",
       "tavrin: Soubor už na původním místě není"},
      {{"info", "chybí.dxf"}, 3, {}, "", "[fileMissing] No such file or directory\n"},
      {{"info", "empty.dxf"}, 2, {"code"}, "", "tavrin: Soubor je prázdný. [emptyFile]\n"},
      {{"info", "--bogus", "čáry.dxf"},
       1,
       {},
       "",
       "tavrin info: neznámá volba „--bogus“\nNápověda: tavrin info --help\n"},
      {{"info"}, 1, {}, "", "tavrin info: chybí VÝKRES"},
      {{"export", "čáry.dxf", "--paper=a4", "-o", "a.pdf"}, 0, {}, "a.pdf\n", ""},
      {{"export", "čáry.dxf", "--paper", "b5", "-o", "b.pdf"},
       1,
       {},
       "",
       "--paper: A4, A3, A2, A1, A0 nebo layout"},
      {{"export", "čáry.dxf", "-o", "c.pdf", "--layout", "9"},
       1,
       {},
       "",
       "tavrin: rozvržení „9“ ve výkresu není; výkres má: 0 Model\n"},
      {{"export", "čáry.dxf", "-o", "c.tiff"}, 1, {}, "", "výstup musí končit .pdf"},
      {{"export", "empty.dxf", "-o", "d.pdf"}, 2, {}, "", "[emptyFile]"},
      {{"thumbnail", "čáry.dxf", "t.bmp"}, 1, {}, "", "tavrin thumbnail: výstup musí končit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProgramRun r = runProgram(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.outKeys.empty()) {
      // Unparsable output turns into a discarded value, which is not an object, so the next line
      // stops with the raw output shown.
      const Json json = Json::parse(r.out, nullptr, false);
      ASSERT_TRUE(json.is_object()) << r.out;
      for (const std::string& key : c.outKeys) EXPECT_TRUE(json.contains(key)) << key;
    }
    // Searching for an empty text succeeds at position 0, so a row that leaves this field or the
    // next one empty puts no demand on that stream.
    EXPECT_NE(r.out.find(c.outText), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
    }
  }
  // The window needs a display, and one with OpenGL: both refusals are messages, not
  // crashes.
  const ProgramRun noDisplay = runProgram(dir, {"view", "čáry.dxf"});
  EXPECT_EQ(noDisplay.status, kExitUsage);
  EXPECT_NE(noDisplay.err.find("není k dispozici displej"), std::string::npos) << noDisplay.err;
  const ProgramRun noGl =
      runProgram(dir, {"view", "čáry.dxf"}, "/dev/null", "QT_QPA_PLATFORM=offscreen");
  EXPECT_EQ(noGl.status, kExitUsage);
  EXPECT_NE(noGl.err.find("nemá OpenGL"), std::string::npos) << noGl.err;

  EXPECT_TRUE(fs::exists(dir.path() / "a.pdf"));
  // These are the outputs of the refused runs above. A refusal must not leave a file behind, not
  // even an empty or partial one.
  for (const char* name : {"b.pdf", "c.pdf", "c.tiff", "d.pdf", "t.bmp"}) {
    EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
  }
}

// Parses each line by itself. A line that is not JSON still takes its place as a discarded value,
// so the count of lines stays right; an object printed over several lines would come out as
// several bad entries.
std::vector<Json> jsonLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(Json::parse(line, nullptr, false));
  return lines;
}

// Several drawings in one run, standard input and standard output.
// A drawing to point at: a wall, a room with a rounded side, a door block with an
// attribute on layer DOORS, and a line on a layer that is off.
std::string inspectedDrawing() {
  // The layer OFF has colour -3, and a negative colour number turns a layer off; its line lies
  // exactly on the one in WALLS. The room is closed, and the bulge of 1 after the vertex 110,0
  // makes the side up to 110,10 a half circle of radius 5, reaching out to 115,5. The door block
  // holds a circle of radius 1 and is inserted at 50,50 with scale 2, so it is drawn with radius
  // 2.
  return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n2\n"
         "0\nLAYER\n2\nWALLS\n70\n0\n62\n1\n6\nCONTINUOUS\n"
         "0\nLAYER\n2\nOFF\n70\n0\n62\n-3\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n"
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nDOOR\n70\n2\n10\n0\n20\n0\n"
         "0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n1\n0\nENDBLK\n0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n"
         "0\nLINE\n8\nWALLS\n10\n0\n20\n0\n11\n30\n21\n40\n"
         "0\nLINE\n8\nOFF\n10\n0\n20\n0\n11\n30\n21\n40\n"
         "0\nLWPOLYLINE\n8\nROOM\n90\n4\n70\n1\n10\n100\n20\n0\n10\n110\n20\n0\n42\n1\n"
         "10\n110\n20\n10\n10\n100\n20\n10\n"
         "0\nINSERT\n8\nDOORS\n66\n1\n2\nDOOR\n10\n50\n20\n50\n41\n2\n42\n2\n"
         "0\nATTRIB\n8\nDOORS\n10\n50\n20\n55\n40\n1\n1\nD-01\n2\nNUMBER\n70\n0\n"
         "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
}

TEST(InfoCommand, PicksAndMeasuresThroughTheIndex) {
  TempDir dir;
  dir.write("plan.dxf", inspectedDrawing());
  const double pi = 3.14159265358979323846;
  struct Case {
    std::vector<std::string> args;
    int status;
    // JSON pointers into the output and the values they must hold (numbers to 1e-9).
    std::vector<std::pair<std::string, Json>> values;
    std::string errText;
  };
  // 15,20 is the middle of both coinciding lines, and the visible one must answer, with length 50
  // from sides 30 and 40. The room has three sides of 10 plus an arc of 5 pi, and 100 plus half a
  // disc, 12.5 pi, as area. The circle lies on layer 0 in its block and so takes the insert's
  // layer, DOORS. In the four-point measure the first point is about 0.22 from the corner 100,0
  // and snaps to it; the open path is then 10 + 10 + 10 and the area 100, with straight sides
  // only.
  const Case cases[] = {
      {{"--pick", "15,20"},
       0,
       {{"/pick/entity/type", "LINE"},
        {"/pick/entity/layer", "WALLS"},
        {"/pick/entity/color", 0xFF0000},
        {"/pick/entity/length", 50.0}},
       ""},
      {{"--pick", "115,5", "--snap", "0.1"},
       0,
       {{"/pick/entity/type", "POLYLINE"},
        {"/pick/entity/length", 30 + 5 * pi},
        {"/pick/entity/area", 100 + 12.5 * pi}},
       ""},
      {{"--pick", "52,50", "--snap", "0.1"},
       0,
       {{"/pick/entity/type", "CIRCLE"},
        {"/pick/entity/layers", Json::array({"DOORS", "DOORS"})},
        {"/pick/entity/blocks", Json::array({"DOOR"})},
        {"/pick/entity/radius", 2.0},
        {"/pick/entity/diameter", 4.0},
        {"/pick/entity/attributes/0/tag", "NUMBER"},
        {"/pick/entity/attributes/0/value", "D-01"}},
       ""},
      {{"--pick", "70,70", "--snap", "0.1"}, 0, {{"/pick/entity", nullptr}}, ""},
      {{"--measure", "0,0,30,40"},
       0,
       {{"/measure/distance", 50.0},
        {"/measure/length", 50.0},
        {"/measure/points/1/snap", nullptr}},
       ""},
      {{"--measure", "100.2,0.1,110,0.3,110,10,99.8,10", "--area", "--snap", "0.5"},
       0,
       {{"/measure/points/0/x", 100.0},
        {"/measure/points/0/snap", "end"},
        {"/measure/length", 30.0},
        {"/measure/area", 100.0}},
       ""},
      {{"--measure", "49.9,50.2", "--snap", "0.5"}, 1, {}, "--measure: potřebuji aspoň 2 body"},
      {{"--measure", "0,0,1"}, 1, {}, "--measure: souřadnice musí být v párech X,Y"},
      {{"--measure", "0,0,1,x"}, 1, {}, "--measure: „x“ není číslo"},
      {{"--measure", "0,0,1,1", "--area"}, 1, {}, "--area: potřebuji --measure aspoň se třemi"},
      {{"--pick", "1,1", "--snap", "-1"}, 1, {}, "--snap: „-1“ není nezáporné číslo"},
      {{"--pick", "1,1", "--layout", "Výkres"}, 1, {}, "rozvržení „Výkres“ ve výkresu není"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args{"info", "plan.dxf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun r = runProgram(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
    // Rows without expected values are the refused ones, and they print no JSON to parse.
    if (c.values.empty()) continue;
    const Json json = Json::parse(r.out, nullptr, false);
    for (const auto& [pointer, expected] : c.values) {
      SCOPED_TRACE(pointer);
      const Json::json_pointer at(pointer);
      // Tells a member that is absent from one that is present and null: where null is expected,
      // the key must still be in the output.
      ASSERT_TRUE(json.contains(at)) << r.out;
      if (expected.is_number_float()) {
        // The tolerance is relative to the expected value, so expected floating-point values must
        // be positive; a negative one would give a negative tolerance and could not pass.
        // Integers, strings, arrays and null are compared exactly.
        EXPECT_NEAR(json[at].get<double>(), expected.get<double>(), 1e-9 * expected.get<double>());
      } else {
        EXPECT_EQ(json[at], expected);
      }
    }
  }
}

TEST(CommandLine, BatchesAndPipes) {
  TempDir dir;
  // Holds the full path of a.dxf, which the cases below feed to the program as standard input.
  const std::string lines =
      dir.write("a.dxf",
                "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n21\n50\n"
                "0\nENDSEC\n0\nEOF\n");
  dir.write("b.dxf",
            "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n8\n0\n10\n5\n20\n5\n40\n3\n0\nENDSEC\n0\nEOF\n");
  dir.write("empty.dxf", "");
  fs::create_directory(dir.path() / "out");
  fs::create_directory(dir.path() / "png");

  // JSON Lines, one object per drawing, failures included; the worst status wins.
  const ProgramRun infos = runProgram(dir, {"info", "a.dxf", "chybí.dxf", "b.dxf"});
  EXPECT_EQ(infos.status, kExitReadError);
  const std::vector<Json> objects = jsonLines(infos.out);
  ASSERT_EQ(objects.size(), 3u) << infos.out;
  EXPECT_EQ(objects[0]["format"], "DXF");
  EXPECT_EQ(objects[1]["code"], "fileMissing");
  EXPECT_EQ(objects[2]["file"], "b.dxf");
  // With several drawings the message names the one concerned. A single drawing gets the same
  // message without the name, as the earlier program test expects.
  EXPECT_NE(infos.err.find("tavrin: chybí.dxf: Soubor už na původním místě není"),
            std::string::npos)
      << infos.err;

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::vector<std::string> written;  // files that must exist afterwards
    std::string errText;
  };
  // The first row ends with the load status although two of its three drawings are written: a
  // failure marks the run but does not stop it. A drawing from standard input has no file name to
  // derive the output from, so it becomes vykres.pdf.
  const Case cases[] = {
      {"batch into a folder, past a failure",
       {"export", "a.dxf", "empty.dxf", "b.dxf", "-o", "out"},
       "/dev/null",
       kExitLoadError,
       {"out/a.pdf", "out/b.pdf"},
       "tavrin: empty.dxf: Soubor je prázdný. [emptyFile]"},
      {"images into a folder",
       {"export", "a.dxf", "b.dxf", "-o", "png", "--format", "png"},
       "/dev/null",
       0,
       {},
       ""},
      {"several drawings need a folder",
       {"export", "a.dxf", "b.dxf", "-o", "x.pdf"},
       "/dev/null",
       kExitUsage,
       {},
       "potřebuje -o SLOŽKA"},
      {"standard output needs a format",
       {"export", "a.dxf", "-o", "-"},
       "/dev/null",
       kExitUsage,
       {},
       "-o - (standardní výstup) potřebuje --format"},
      {"a format against the extension",
       {"export", "a.dxf", "-o", "a.png", "--format", "pdf"},
       "/dev/null",
       kExitUsage,
       {},
       "nesouhlasí"},
      {"standard input, named vykres",
       {"export", "-", "-o", "out"},
       lines,
       0,
       {"out/vykres.pdf"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Images are drawn by Mesa's GL driver, which is unloaded at exit and leaves what it
    // held unreachable: leak reports from an unknown module nobody can act on (as for the
    // window's tests). Memory errors still end the run.
    const bool images = std::ranges::find(c.args, "png") != c.args.end();
    const ProgramRun r = runProgram(dir, c.args, c.input,
                                    images ? "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1" : "");
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& file : c.written) {
      EXPECT_TRUE(fs::exists(dir.path() / file)) << file;
      // Every file written must also be reported on standard output under the relative path the
      // caller used.
      EXPECT_NE(r.out.find(file), std::string::npos) << r.out;
    }
    EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
  }

  // A pipe in, a pipe out: the PDF is the whole standard output.
  const ProgramRun piped = runProgram(dir, {"export", "-", "-o", "-", "--format", "pdf"}, lines);
  EXPECT_EQ(piped.status, 0) << piped.err;
  // The signature must be the very first bytes, so nothing else may be printed to standard output
  // ahead of the document.
  EXPECT_TRUE(piped.out.starts_with("%PDF-")) << piped.out.substr(0, 20);
  EXPECT_NE(piped.out.find("%%EOF"), std::string::npos);
  const ProgramRun info = runProgram(dir, {"info", "-"}, lines);
  EXPECT_EQ(info.status, 0) << info.err;
  // The piped drawing holds a single LINE, hence one entity in the first layout.
  EXPECT_EQ(Json::parse(info.out, nullptr, false)["layouts"][0]["entityCount"], 1) << info.out;
}

// Every drawing of the shared corpus into one folder, each paper layout a file of its own.
TEST(CommandLine, ExportsTheCorpusIntoAFolder) {
  const fs::path corpus = TAVRIN_CORPUS_DIR;
  TAVRIN_REQUIRE(fs::exists(corpus / "dxf"), "the drawing corpus");
  TempDir dir;
  fs::create_directory(dir.path() / "out");
  std::vector<std::string> args = {"export", "--all-layouts", "-o", "out"};
  std::size_t drawings = 0;
  for (const char* folder : {"dxf", "dwg"}) {
    // Either folder may be absent; the test then works with what the other one holds.
    if (!fs::exists(corpus / folder)) continue;
    for (const auto& entry : fs::directory_iterator(corpus / folder)) {
      args.push_back(entry.path().string());
      ++drawings;
    }
  }
  // All drawings go through one process, so a failure in one must not keep the later ones from
  // being exported.
  const ProgramRun r = runProgram(dir, args);
  // The corpus holds drawings this build refuses (R11 DWG): each failure is one line that
  // names its drawing, and the others are written all the same.
  std::size_t failed = 0;
  for (std::size_t at = r.err.find("tavrin: "); at != std::string::npos;
       at = r.err.find("tavrin: ", at + 1)) {
    ++failed;
  }
  // The load status is the only failure accepted: a drawing that could not be read at all would
  // give the read status and fail here.
  EXPECT_EQ(r.status, failed ? kExitLoadError : kExitOk) << r.err;
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path() / "out")) {
    EXPECT_EQ(entry.path().extension(), ".pdf");
    EXPECT_GT(fs::file_size(entry.path()), 200u) << entry.path();
    EXPECT_NE(r.out.find(entry.path().filename().string()), std::string::npos);
    ++files;
  }
  // An inequality, because a drawing with several paper layouts gives several files. Each drawing
  // must account for at least one file or one failure line.
  EXPECT_GE(files + failed, drawings) << r.out << r.err;
  // A DWG and its DXF twin share a name: both files are kept (a build without DWG refuses
  // the DWG instead).
  if (TAVRIN_WITH_DWG && fs::exists(corpus / "dwg" / "example_2000.dwg")) {
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "example_2000.pdf"));
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "example_2000 (2).pdf")) << r.out;
  }
}

// A bitmap as drawings store it: a 40-byte info header, then 24-bit rows padded to 4 bytes.
std::string dibHex(int width, int height) {
  // Starts with just the 40-byte header, zeroed; fields not set below stay 0. The result is
  // returned as hexadecimal digits, two per byte, the form in which DXF carries binary data.
  std::vector<std::uint8_t> b(40, 0);
  // Stores a 32-bit value with its lowest byte first, as the bitmap header requires, whatever the
  // byte order of the machine.
  const auto put = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put(0, 40);
  put(4, static_cast<std::uint32_t>(width));
  put(8, static_cast<std::uint32_t>(height));
  b[12] = 1;
  b[14] = 24;
  // Rounds a row up to a multiple of 4 bytes. Width 3 takes 9 bytes of pixels and is padded to 12,
  // so a 3 by 2 bitmap is 40 + 24 = 64 bytes, or 128 digits.
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  b.resize(40 + row * static_cast<std::size_t>(height), 0x80);
  std::string hex;
  for (const std::uint8_t v : b) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    hex += kDigits[v >> 4];
    hex += kDigits[v & 15];
  }
  return hex;
}

// Goes by the string's length, so zero bytes inside it are kept, which the DWG headers below need.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(EmbeddedPreview, FindsTheDrawingsOwnPictureAndRefusesDamagedOnes) {
  const std::string bitmap = dibHex(3, 2);
  const std::string entities = "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n";
  // Appends a thumbnail section to a minimal drawing: group 90 announces the number of bytes and
  // each 310 carries a run of digits. The codes are padded with spaces in places, which the search
  // must accept.
  const auto thumbnail = [&](const std::string& count, const std::vector<std::string>& chunks) {
    std::string s = entities + "0\nSECTION\n  2\nTHUMBNAILIMAGE\n 90\n" + count + "\n";
    for (const std::string& c : chunks) s += "310\n" + c + "\n";
    return s + "0\nENDSEC\n0\nEOF\n";
  };
  // The announced count is in bytes, so it is half the number of digits: 64 for the 3 by 2 bitmap.
  const std::string size = std::to_string(bitmap.size() / 2);
  struct Case {
    const char* name;
    std::string drawing;
    std::optional<std::array<int, 2>> size;  // none: no preview
  };
  // The two chunks split after 20 bytes, in the middle of the 40-byte header, so they must be
  // joined before the header is read. The ZZ row replaces two digits to keep the count right, and
  // the 8-byte row announces its true length, so in both the content itself is at fault. In the
  // longer DWG rows the address stands at byte 13, after 6 version bytes and 7 zeros; the value
  // 0x20 points to byte 32, right after the 18 zeros.
  const Case cases[] = {
      {"a bitmap in two chunks",
       thumbnail(size, {bitmap.substr(0, 40), bitmap.substr(40)}),
       {{3, 2}}},
      {"CRLF lines",
       [&] {
         // Every line now ends in a carriage return as well, which must not be taken as part of a
         // group code, a section name or the digits.
         std::string crlf;
         for (const char c : thumbnail(size, {bitmap}))
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       {{3, 2}}},
      {"no section", entities + "0\nEOF\n", std::nullopt},
      {"the name as a text's value", entities + "0\nTEXT\n1\nTHUMBNAILIMAGE\n0\nEOF\n",
       std::nullopt},
      {"a count that does not match", thumbnail("999", {bitmap}), std::nullopt},
      {"an odd digit count", thumbnail(size, {bitmap + "A"}), std::nullopt},
      {"not hexadecimal", thumbnail(size, {"ZZ" + bitmap.substr(2)}), std::nullopt},
      {"a header that claims too much", thumbnail("8", {"FFFFFFFF00000000"}), std::nullopt},
      {"a zero width", thumbnail(size, {dibHex(0, 2)}), std::nullopt},
      {"a DWG header pointing past its end",
       std::string("AC1032") + std::string(7, '\0') + "\xff\xff\xff\x7f" + std::string(64, '\0'),
       std::nullopt},
      {"a DWG preview entry past its end",
       std::string("AC1032") + std::string(7, '\0') + "\x20" + std::string(18, '\0') +
           "\x1f\x25\x6d\x07\xd4\x36\x28\x28\x9d\x57\xca\x3f\x9d\x44\x10\x2b" +
           std::string(4, '\0') + "\x01\x02\x00\x00\x00\x10\x00\x00\x00\x10",
       std::nullopt},
      {"a short DWG", "AC1018", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = findEmbeddedPreview(bytesOf(c.drawing));
    // Both sides must agree on whether there is a preview, so once a preview is found the expected
    // size can be dereferenced.
    ASSERT_EQ(found.has_value(), c.size.has_value());
    if (!found) continue;
    EXPECT_EQ(found->format, PreviewFormat::bmp);
    EXPECT_EQ((std::array{found->width, found->height}), *c.size);
    // A whole bitmap file: the file header in front, the pixels where it says.
    ASSERT_GE(found->image.size(), 54u);
    EXPECT_EQ(found->image[0], 'B');
    // Byte 10 is the low byte of the offset to the pixels: 14 bytes of file header plus 40 of info
    // header make 54. The section stores the bitmap without that file header, so the search has to
    // add it.
    EXPECT_EQ(found->image[10], 54);
  }
}

TEST(EmbeddedPreview, ReadsThePreviewsOfTheCorpusDrawings) {
  const fs::path dwg = fs::path(TAVRIN_CORPUS_DIR) / "dwg";
  TAVRIN_REQUIRE(fs::exists(dwg / "example_2018.dwg"), "the drawing corpus");
  struct Case {
    const char* file;
    std::optional<PreviewFormat> format;
    // The dimensions are compared only when a preview is expected; rows without one leave them at
    // 0.
    int width = 0;
    int height = 0;
  };
  // Older drawings keep their preview as a bitmap, while the 2013 and 2018 ones keep a PNG, so
  // both formats and their ways of giving a size are covered.
  const Case cases[] = {
      {"entities_r11.dwg", std::nullopt},  // R11 has no preview section
      {"example_r13.dwg", PreviewFormat::bmp, 216, 140},
      {"example_2000.dwg", PreviewFormat::bmp, 184, 126},
      {"example_2007.dwg", PreviewFormat::bmp, 672, 448},
      {"example_2013.dwg", PreviewFormat::png, 670, 448},
      {"example_2018.dwg", PreviewFormat::png, 852, 448},
      {"text_2018.dwg", std::nullopt},  // only the header entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto bytes = readWholeFile((dwg / c.file).string());
    ASSERT_TRUE(bytes.has_value());
    const auto found = findEmbeddedPreview(*bytes);
    ASSERT_EQ(found.has_value(), c.format.has_value());
    if (!found) continue;
    EXPECT_EQ(found->format, *c.format);
    EXPECT_EQ(found->width, c.width);
    EXPECT_EQ(found->height, c.height);
  }
  const InfoRun r = info((dwg / "example_2018.dwg").string());
  // An ordinary if rather than a preprocessor condition, so both branches are compiled in each
  // build and the macro must expand to a value.
  if (!TAVRIN_WITH_DWG) {
    // The preview is found without LibreDWG; the drawing itself is not read.
    EXPECT_EQ(r.json["code"], "dwgNotAvailable");
    return;
  }
  ASSERT_EQ(r.status, kExitOk) << r.err;
  // The whole object is compared, so an extra member would fail as well. The order of the keys
  // does not matter, and the parentheses keep the macro from splitting at the commas.
  EXPECT_EQ(r.json["preview"], (Json{{"width", 852}, {"height", 448}, {"format", "png"}}));
  EXPECT_TRUE(info((dwg / "text_2018.dwg").string()).json["preview"].is_null());
}

}  // namespace
}  // namespace tavrin::cli
