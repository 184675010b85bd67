#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/cli/file_read.h"
#include "host/cli/info_command.h"
#include "host/cli/layout_choice.h"
#include "testing/prerequisites.h"

namespace tavrin::cli {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct InfoRun {
  int status = -1;
  Json json;
  std::string err;
};

InfoRun info(const std::string& path, const InfoOptions& options = {}) {
  std::ostringstream out;
  std::ostringstream err;
  InfoRun r;
  r.status = runInfo(path, out, err, false, options);
  r.json = Json::parse(out.str(), nullptr, false);
  r.err = err.str();
  return r;
}

class TempDir {
 public:
  TempDir() : m_path(fs::temp_directory_path() / ("tavrin-cli-" + std::to_string(::getpid()))) {
    fs::create_directories(m_path);
  }
  ~TempDir() { fs::remove_all(m_path); }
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
  return "0\nTEXT\n8\n" + layer + "\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) +
         "\n30\n0\n40\n2.5\n1\n" + value + "\n";
}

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
  const Json hit = info(path, options).json["search"]["hits"][0];
  EXPECT_EQ(hit["kind"], "TEXT");
  EXPECT_EQ(hit["layer"], "Texty");
  EXPECT_EQ(hit["layout"], "Model");
  EXPECT_EQ(hit["snippet"]["after"], " č. 1");
}

TEST(InfoCommand, ReadAndLoadFailuresHaveTheirStatusAndCode) {
  TempDir dir;
  struct Case {
    std::string path;
    int status;
    const char* code;
    const char* detail;  // null: not checked
  };
  const Case cases[] = {
      {(dir.path() / "missing.dxf").string(), kExitReadError, "fileMissing", nullptr},
      {dir.path().string(), kExitReadError, "readFailed", nullptr},
      {dir.write("empty.dxf", ""), kExitLoadError, "emptyFile", nullptr},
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
    EXPECT_NE(r.err.find(c.code), std::string::npos);
  }
}

// Files named like drawings that are not plain files, or that no reader could take: each
// is refused at once, without blocking and without allocating for its size.
TEST(ReadWholeFile, RefusesWhatItCannotReadWhole) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe.dxf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path device = dir.path() / "zero.dxf";
  fs::create_symlink("/dev/zero", device);
  const fs::path huge = dir.path() / "huge.dxf";
  std::ofstream(huge).put('0');
  fs::resize_file(huge, std::uintmax_t{5} << 30);  // sparse: nothing is written
  struct Case {
    std::string path;
    loader::LoadErrorCode code;
    const char* detail;
  };
  const Case cases[] = {
      {fifo.string(), loader::LoadErrorCode::readFailed, "Not a regular file"},
      {device.string(), loader::LoadErrorCode::readFailed, "Not a regular file"},
      {dir.path().string(), loader::LoadErrorCode::readFailed, "Is a directory"},
      {huge.string(), loader::LoadErrorCode::tooLarge, "File too large"},
      {(dir.path() / "missing.dxf").string(), loader::LoadErrorCode::fileMissing,
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto read = readWholeFile(c.path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), (loader::LoadError{c.code, c.detail}));
  }
  EXPECT_EQ(readWholeFile(dir.write("ok.dxf", "0\nEOF\n")).value().size(), 6u);
}

TEST(LayoutChoice, ANameOrAnIndexPicksTheLayout) {
  scene::Scene scene;
  for (const char* name : {"Model", "Výkres A1", "2", "detail"}) {
    scene.layouts.emplace_back().name = name;
  }
  struct Case {
    const char* choice;
    std::optional<int> index;
  };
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
  EXPECT_EQ(findLayout(scene, "1"), 3);
}

}  // namespace
}  // namespace tavrin::cli
