/*
 * Runs the export command in-process and checks its exit status, its printed text and the files it
 * leaves behind. exportWith chains argument parsing and the export itself, so a bad command line
 * and a failed export come back in the same form. Scratch supplies a folder that disappears with
 * the test, and tool starts the outside PDF programs that judge the result independently. Checks
 * that need those programs stand behind TAVRIN_REQUIRE, placed before their first use in a test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/cli/export_command.h"
#include "host/cli/info_command.h"
#include "testing/prerequisites.h"

namespace tavrin::cli {
namespace {

namespace fs = std::filesystem;

// The folder name carries the process id, so test processes running side by side stay apart.
// Within one process the name is the same each time: two live objects would share the folder, and
// the first one destroyed would empty it for the other.
class Scratch {
 public:
  Scratch()
      : m_path(fs::temp_directory_path() / ("tavrin-export-cli-" + std::to_string(::getpid()))) {
    fs::create_directories(m_path);
  }
  ~Scratch() { fs::remove_all(m_path); }
  std::string write(const std::string& name, const std::string& content) const {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out. Binary mode keeps the bytes exactly as given.
    std::ofstream(m_path / name, std::ios::binary) << content;
    return (m_path / name).string();
  }
  [[nodiscard]] std::string file(const std::string& name) const { return (m_path / name).string(); }
  [[nodiscard]] std::string path() const { return m_path.string(); }

 private:
  fs::path m_path;
};

// A file that cannot be opened gives an empty string, not an error, so callers compare with
// expected content or look for text in it.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Tool {
  // Stays -1 when the pipe cannot be opened, and is also -1 when the command did not exit
  // normally, so comparing with 0 covers both.
  int status = -1;
  std::string output;
};

Tool tool(const std::string& command) {
  Tool t;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return t;
  std::array<char, 4096> buffer{};
  // fread returns 0 at the end of the output, which ends the loop. Appending exactly n bytes
  // handles a short last block and any zero bytes inside it.
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
    t.output.append(buffer.data(), n);
  }
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not an exit code. The code is only meaningful after a normal
  // exit, hence the check before it is extracted.
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return t;
}

struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The views point into the caller's strings. Temporaries such as dir.path() in an argument list
// live until the whole calling expression ends, which covers both the parse and the run.
CommandRun exportWith(std::vector<std::string_view> args) {
  CommandRun r;
  const auto parsed = parseExportArguments(args);
  if (!parsed) {
    // A parse error never reaches runExport; it is reported as a usage status with the parser's
    // text in err and nothing in out.
    r.status = kExitUsage;
    r.err = parsed.error();
    return r;
  }
  std::ostringstream out, err;
  r.status = runExport(*parsed, out, err, false);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// Two lines on layer "0" and one on layer "Off", which is switched off in the drawing.
const char* const kLines =
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nOff\n70\n0\n62\n-1\n6\nCONTINUOUS\n"
    "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n21\n50\n"
    "0\nLINE\n8\n0\n10\n0\n20\n50\n11\n100\n21\n0\n"
    "0\nLINE\n8\nOff\n10\n0\n20\n25\n11\n100\n21\n25\n"
    "0\nENDSEC\n0\nEOF\n";

TEST(ExportCommand, ParsesItsArguments) {
  struct Case {
    std::vector<std::string_view> args;
    bool ok;
    // Compared only for rows that parse. The expected name is normalised: "A.PDF" gives "pdf" and
    // "a.JPEG" gives "jpg".
    const char* format = "pdf";
  };
  // Several rows sit on a limit: a long side of 16 or 8192 passes, 15 and 8193 fail, and "4000px"
  // fails for its trailing text. The window "1,2,1,4" has x from 1 to 1 and so no width. Rows 1,
  // 5, 16 and 17 are picked by index further down, so new rows belong at the end.
  const Case cases[] = {
      {{"a.dxf", "-o", "a.pdf"}, true},
      {{"a.dxf", "-o", "A.PDF", "--paper", "layout", "--orientation", "portrait", "--mono",
        "--no-lineweights", "--range", "extents", "--layout", "2"},
       true},
      {{"a.dxf"}, false},
      {{"-o", "a.pdf"}, false},
      {{"a.dxf", "-o", "a.png"}, true, "png"},
      {{"a.dxf", "-o", "a.JPEG", "--long-side", "16", "--dark"}, true, "jpg"},
      {{"a.dxf", "-o", "a.gif", "--long-side", "8192"}, true, "gif"},
      {{"a.dxf", "-o", "a.tiff"}, false},
      {{"a.dxf", "-o", "a.png", "--long-side", "15"}, false},
      {{"a.dxf", "-o", "a.png", "--long-side", "8193"}, false},
      {{"a.dxf", "-o", "a.png", "--long-side", "4000px"}, false},
      {{"a.dxf", "-o", "a.pdf", "--paper", "B5"}, false},
      {{"a.dxf", "-o", "a.pdf", "--orientation", "sideways"}, false},
      {{"a.dxf", "-o", "a.pdf", "--range", "view"}, false},
      {{"a.dxf", "b.dxf", "-o", "a.pdf"}, false},
      {{"a.dxf", "-o", "a.pdf", "--layout"}, false},
      {{"a.dxf", "-o", "a.pdf", "--scale", "1:100", "--window", "10,20,-5,4.5"}, true},
      {{"a.dxf", "-o", "a.pdf", "--scale", "fit", "--no-pdf-layers", "--no-pdf-text"}, true},
      {{"a.dxf", "-o", "a.pdf", "--scale", "100"}, false},
      {{"a.dxf", "-o", "a.pdf", "--scale", "1:0"}, false},
      {{"a.dxf", "-o", "a.pdf", "--window", "1,2,3"}, false},
      {{"a.dxf", "-o", "a.pdf", "--window", "1,2,3,4,5"}, false},
      {{"a.dxf", "-o", "a.pdf", "--window", "1,2,1,4"}, false},
      {{"a.dxf", "-o", "a.pdf", "--window", "1,2,x,4"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto parsed = parseExportArguments(c.args);
    EXPECT_EQ(parsed.has_value(), c.ok);
    if (parsed) {
      EXPECT_EQ(parsed->options.format, c.format);
    }
  }
  const auto parsed = parseExportArguments(cases[1].args);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->options.paper, "layout");
  EXPECT_EQ(parsed->options.orientation, "portrait");
  EXPECT_TRUE(parsed->options.mono);
  EXPECT_FALSE(parsed->options.lineweights);
  EXPECT_EQ(parsed->layout, "2");
  const auto jpeg = parseExportArguments(cases[5].args);
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(jpeg->options.longSide, 16);
  EXPECT_TRUE(jpeg->options.darkBackground);
  // Row 5 mentions none of these three options, so this pins their defaults: PDF layers on,
  // searchable text on, scale "fit".
  EXPECT_TRUE(jpeg->options.pdfLayers);
  EXPECT_TRUE(jpeg->options.searchableText);
  EXPECT_EQ(jpeg->options.scale, "fit");
  const auto scaled = parseExportArguments(cases[16].args);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->options.scale, "1:100");
  // The row passes no --range; giving --window alone selects the window range.
  EXPECT_EQ(scaled->options.range, "window");
  // The corners may come in any order. "10,20,-5,4.5" names the points (10, 20) and (-5, 4.5), and
  // the stored bounds are sorted to minimum (-5, 4.5) and maximum (10, 20).
  EXPECT_EQ(scaled->options.window, (scene::Bounds{-5, 4.5, 10, 20}));
  const auto plain = parseExportArguments(cases[17].args);
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->options.pdfLayers);
  EXPECT_FALSE(plain->options.searchableText);
}

TEST(ExportCommand, WritesAValidPdfNamedAsPlannedIntoAFolder) {
  Scratch dir;
  const std::string drawing = dir.write("čáry.dxf", kLines);
  // The output is a folder, so the file name must come from the drawing: "čáry.dxf" becomes
  // "čáry.pdf". The accented letters check that the name survives outside ASCII.
  const CommandRun r = exportWith({drawing, "-o", dir.path(), "--paper", "A4"});
  ASSERT_EQ(r.status, kExitOk) << r.err;
  const std::string written = dir.file("čáry.pdf");
  EXPECT_EQ(r.out, written + "\n");
  ASSERT_TRUE(fs::exists(written));
  TAVRIN_REQUIRE(tool("command -v qpdf && command -v pdfinfo").status == 0,
                 "qpdf and pdfinfo (poppler-utils)");
  EXPECT_EQ(tool("qpdf --check '" + written + "'").status, 0);
  const Tool info = tool("pdfinfo '" + written + "'");
  // A4 is 297 x 210 mm, and 297 / 25.4 * 72 = 841.89 points. No orientation was asked for, and the
  // page of this 100 by 50 drawing comes out wider than tall.
  EXPECT_NE(info.output.find(" 841.89 x 595.28 pts"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find(" čáry\n"), std::string::npos) << info.output;
  // The layer that is off in the drawing stays out, as in the window.
  const std::string qdf = dir.file("q.pdf");
  // The QDF form has its streams uncompressed, so the drawing operators can be found by plain text
  // search.
  ASSERT_EQ(tool("qpdf --qdf --object-streams=disable '" + written + "' '" + qdf + "'").status, 0);
  const std::string content = readText(qdf);
  EXPECT_NE(content.find(" m "), std::string::npos);
  std::size_t paths = 0;
  // In PDF content "S" strokes the current path, so each hit counts as one drawn line. The two
  // lines on layer "0" give 2; a count of 3 would mean the line on "Off" was drawn too.
  for (std::size_t at = content.find("S\n"); at != std::string::npos;
       at = content.find("S\n", at + 1)) {
    ++paths;
  }
  EXPECT_EQ(paths, 2u);
}

TEST(ExportCommand, FailuresLeaveTheEarlierFileAlone) {
  Scratch dir;
  const std::string lines = dir.write("lines.dxf", kLines);
  const std::string empty = dir.write("empty.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  const std::string garbage = dir.write("garbage.dxf", "this is no drawing at all");
  const std::string previous = dir.write("previous.pdf", "earlier export");
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    int status;
  };
  // These two paths need named strings because the table below stores only views; a view of a
  // temporary would dangle once its row was built.
  const std::string missingFolder = dir.file("no/such/folder/out.pdf");
  const std::string missingDrawing = dir.file("missing.dxf");
  // All rows but the one with the missing folder aim at the existing previous.pdf, so any failure
  // that touched its target early would show in the comparison after the loop.
  const Case cases[] = {
      {"nothing to export", {empty, "-o", previous}, kExitExportError},
      {"no such layout", {lines, "-o", previous, "--layout", "Nikde"}, kExitUsage},
      {"a folder that does not exist", {lines, "-o", missingFolder}, kExitExportError},
      {"a drawing that does not exist", {missingDrawing, "-o", previous}, kExitReadError},
      {"not a drawing", {garbage, "-o", previous}, kExitLoadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandRun r = exportWith(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(r.out.empty());
  }
  EXPECT_EQ(readText(previous), "earlier export");
  EXPECT_FALSE(fs::exists(missingFolder));
  // The four expected entries are the three drawings and previous.pdf. The count is taken before
  // the successful export below.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 4u) << "no temporary file is left";
  // Model space by index works like model space by default.
  EXPECT_EQ(exportWith({lines, "-o", previous, "--layout", "0"}).status, kExitOk);
  // The same target is replaced once an export succeeds, which shows that it was writable while
  // the failures left it alone.
  EXPECT_NE(readText(previous), "earlier export");
}

TEST(ExportCommand, ExportsARealDrawing) {
  const std::string drawing = std::string(TAVRIN_CORPUS_DIR) + "/dxf/example_2000.dxf";
  TAVRIN_REQUIRE(fs::exists(drawing), "the corpus drawing " + drawing);
  Scratch dir;
  const CommandRun model = exportWith({drawing, "-o", dir.path()});
  ASSERT_EQ(model.status, kExitOk) << model.err;
  EXPECT_TRUE(fs::exists(dir.file("example_2000.pdf")));
  // The export and the file name are checked before this point because they need no outside tool.
  TAVRIN_REQUIRE(tool("command -v qpdf").status == 0, "qpdf");
  EXPECT_EQ(tool("qpdf --check '" + dir.file("example_2000.pdf") + "'").status, 0);
}

// A plot set holds the same sheets as a folder of files, one page each at the size of
// its own sheet, in tab order.
TEST(ExportCommand, WritesEveryPaperLayoutAsThePagesOfOnePdf) {
  TAVRIN_REQUIRE(tool("command -v pdfinfo").status == 0, "pdfinfo (poppler-utils)");
  for (const char* name : {"example_2000.dxf", "example_2018.dxf"}) {
    SCOPED_TRACE(name);
    const std::string drawing = std::string(TAVRIN_CORPUS_DIR) + "/dxf/" + name;
    TAVRIN_REQUIRE(fs::exists(drawing), "the corpus drawing " + drawing);
    Scratch dir;
    // The folder is made beforehand so that the output path names an existing folder and one file
    // per layout goes into it.
    fs::create_directories(dir.file("sheets"));
    const CommandRun files =
        exportWith({drawing, "--all-layouts", "--paper", "layout", "-o", dir.file("sheets")});
    ASSERT_EQ(files.status, kExitOk) << files.err;
    std::vector<std::string> sizes;
    std::istringstream written(files.out);
    // The command prints one written path per line, and that order becomes the page order expected
    // of the set.
    for (std::string path; std::getline(written, path);) {
      const std::string info = tool("pdfinfo '" + path + "'").output;
      const std::size_t at = info.find("Page size:");
      ASSERT_NE(at, std::string::npos) << info;
      // "Page size:" is 10 characters long, so at + 10 is just past the label. The padding is
      // skipped and the text cut before " pts": "Page size:   841.89 x 595.28 pts" gives "841.89 x
      // 595.28".
      sizes.push_back(info.substr(info.find_first_not_of(' ', at + 10),
                                  info.find(" pts", at) - info.find_first_not_of(' ', at + 10)));
    }
    ASSERT_FALSE(sizes.empty());
    // No --paper is passed here, unlike the run into the folder, yet the page sizes have to match:
    // a set takes them from its sheets.
    const CommandRun set = exportWith({drawing, "--all-layouts", "-o", dir.file("set.pdf")});
    ASSERT_EQ(set.status, kExitOk) << set.err;
    // With a page range pdfinfo prints a size line for each page; 99 is an upper limit, not the
    // expected count.
    const std::string info = tool("pdfinfo -f 1 -l 99 '" + dir.file("set.pdf") + "'").output;
    EXPECT_NE(info.find("Pages:           " + std::to_string(sizes.size()) + "\n"),
              std::string::npos)
        << info;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // pdfinfo right-aligns the page number to four places, so the padding shrinks from page 10
      // on: index 8 gives "Page    9 size:" and index 9 gives "Page   10 size:".
      const std::string line = "Page " + std::string(i < 9 ? "   " : "  ") + std::to_string(i + 1) +
                               " size:  " + sizes[i] + " pts";
      EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    }
  }
  // A set is one file: never several drawings into it, never images.
  Scratch dir;
  // Neither drawing exists, yet the status is a usage error and not a read error, so the refusal
  // comes before the drawings are looked for.
  EXPECT_EQ(exportWith({"a.dxf", "b.dxf", "--all-layouts", "-o", dir.file("x.pdf")}).status,
            kExitUsage);
  EXPECT_EQ(exportWith({"a.dxf", "--all-layouts", "-o", dir.file("x.png")}).status, kExitUsage);
}

}  // namespace
}  // namespace tavrin::cli
