#include "bench/dxf_gen.h"
#include "loader/dxf_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::bench {
namespace {

using loader::Bytes;
using loader::Drawing;
using loader::EntityList;
using Counts = std::map<std::string, std::size_t>;

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Type counts under the names the generator writes; the loader keeps LWPOLYLINE and
// POLYLINE as one type.
Counts countsOf(const EntityList& entities) {
  Counts counts;
  for (const auto& e : entities) {
    const std::string_view name = loader::entityTypeName(e.type);
    ++counts[name == "POLYLINE" ? "LWPOLYLINE" : std::string(name)];
  }
  return counts;
}

// The first entity where two lists part, so a failure names it instead of dumping both.
std::string firstDifference(const EntityList& a, const EntityList& b) {
  if (a.size() != b.size()) {
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) {
      return "entity " + std::to_string(i) + " (" + std::string(loader::entityTypeName(a[i].type)) +
             " on layer " + a[i].layer.str() + ")";
    }
  }
  return {};
}

// Every field of every layer, one readable line each, so a mismatch shows what differs.
std::vector<std::string> layerTable(const Drawing& d) {
  std::vector<std::string> rows;
  for (const auto& [key, l] : d.layers) {
    rows.push_back(key + " | " + l.name + " | " + l.handle.value_or("-") + " | " +
                   std::to_string(l.color) + " | " +
                   (l.trueColor ? std::to_string(*l.trueColor) : "-") + " | " + l.linetype + " | " +
                   std::to_string(l.lineweight) + " | " + (l.off ? "off" : "on") +
                   (l.frozen ? " frozen" : "") + (l.locked ? " locked" : ""));
  }
  return rows;
}

class TempDir {
 public:
  TempDir() {
    // The process id keeps builds that run their tests at the same time apart.
    m_path = std::filesystem::temp_directory_path() /
             ("tavrin_bench_test_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

struct Twins {
  GenStats stats;
  Drawing text;
  Drawing binary;
};

// Writes a drawing of `targetBytes` as files, as the generator program does, and reads
// both back with the loader.
Twins generateAndRead(std::uint64_t targetBytes, std::uint64_t seed) {
  const TempDir dir;
  const auto textPath = dir.path() / "drawing.dxf";
  const auto binaryPath = dir.path() / "drawing_bin.dxf";
  Twins twins;
  {
    std::FILE* textFile = std::fopen(textPath.c_str(), "wb");
    std::FILE* binaryFile = std::fopen(binaryPath.c_str(), "wb");
    EXPECT_NE(textFile, nullptr);
    EXPECT_NE(binaryFile, nullptr);
    if (textFile == nullptr || binaryFile == nullptr) return twins;
    ByteSink textSink(textFile);
    ByteSink binarySink(binaryFile);
    GenOptions options;
    options.targetBytes = targetBytes;
    options.seed = seed;
    twins.stats = generateDrawing(options, textSink, &binarySink);
    EXPECT_TRUE(textSink.close());
    EXPECT_TRUE(binarySink.close());
    std::fclose(textFile);
    std::fclose(binaryFile);
  }
  EXPECT_EQ(std::filesystem::file_size(textPath), twins.stats.textBytes);
  EXPECT_EQ(std::filesystem::file_size(binaryPath), twins.stats.binaryBytes);

  auto text = loader::readDxf(readFile(textPath));
  auto binary = loader::readDxf(readFile(binaryPath));
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message());
  EXPECT_TRUE(binary.has_value()) << (binary ? "" : binary.error().message());
  if (text) twins.text = std::move(*text);
  if (binary) twins.binary = std::move(*binary);
  return twins;
}

TEST(DxfGen, TextAndBinaryTwinsReadAsTheSameDrawing) {
  constexpr std::uint64_t kTarget = 1'500'000;
  const Twins t = generateAndRead(kTarget, 42);
  const GenStats& stats = t.stats;
  ASSERT_FALSE(HasFailure());

  // The size promise: within a couple of entities' worth of the target.
  EXPECT_NEAR(static_cast<double>(stats.textBytes), static_cast<double>(kTarget), 4000.0);

  for (const Drawing* d : {&t.text, &t.binary}) {
    const char* twin = d == &t.text ? "text" : "binary";
    SCOPED_TRACE(twin);
    EXPECT_TRUE(d->warnings.empty()) << d->warnings.front();
    EXPECT_TRUE(d->unsupported.empty());
    EXPECT_EQ(d->header.version, "AC1015");
    EXPECT_EQ(d->header.insUnits, 4);
    EXPECT_TRUE(d->header.extMin.has_value() && d->header.extMax.has_value());
    // Every layer an entity uses is in the table, so none is added while reading.
    EXPECT_EQ(d->layers.size(), stats.layerCount);
    EXPECT_EQ(d->blocks.size(), stats.blockCount);
    ASSERT_EQ(d->layouts.size(), 2u);
    EXPECT_TRUE(d->layouts[0].isModel);
    EXPECT_EQ(countsOf(*d->layouts[0].entities), stats.modelEntities);
    EXPECT_EQ(d->layouts[1].name, stats.paperLayoutName);
    EXPECT_EQ(countsOf(*d->layouts[1].entities), stats.paperEntities);
    // The Czech names survive the code page (text) and UTF-8 (binary) alike.
    for (const std::string_view name : {"Zdi nosné", "Šrafy", "Kóty", "Ústřední topení"}) {
      EXPECT_TRUE(d->layers.contains(name)) << name;
    }
    const auto* hidden = d->layers.find("Neplatné");
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->off && hidden->frozen);
  }
  EXPECT_GT(stats.modelEntities.size(), 7u) << "every kind of entity is present";

  EXPECT_EQ(layerTable(t.text), layerTable(t.binary));
  // The whole records too, in case Layer gains fields the table above does not show.
  EXPECT_TRUE(std::ranges::equal(t.text.layers, t.binary.layers));

  for (std::size_t i = 0; i < t.text.layouts.size(); ++i) {
    EXPECT_EQ(firstDifference(*t.text.layouts[i].entities, *t.binary.layouts[i].entities), "")
        << "layout " << t.text.layouts[i].name;
  }
  for (const auto& [key, block] : t.text.blocks) {
    const auto* other = t.binary.blocks.find(key);
    ASSERT_NE(other, nullptr) << key;
    EXPECT_EQ(firstDifference(*block.entities, *other->entities), "") << "block " << key;
  }
}

TEST(DxfGen, SeedDecidesTheBytesAndTextIsWindows1250) {
  struct Run {
    std::string text;
    std::string binary;
  };
  auto run = [](std::uint64_t seed) {
    ByteSink text;
    ByteSink binary;
    GenOptions options;
    options.targetBytes = 200'000;
    options.seed = seed;
    generateDrawing(options, text, &binary);
    return Run{text.memory(), binary.memory()};
  };
  const Run a = run(7);
  const Run b = run(7);
  const Run c = run(8);
  EXPECT_TRUE(a.text == b.text && a.binary == b.binary);
  EXPECT_NE(a.text, c.text);
  EXPECT_NE(a.binary, c.binary);

  // "Zdi nosné" in windows-1250 (é = E9) in the text, in UTF-8 in the binary file.
  EXPECT_NE(a.text.find("Zdi nosn\xE9\r\n"), std::string::npos);
  EXPECT_EQ(a.text.find("Zdi nosn\xC3\xA9"), std::string::npos);
  EXPECT_NE(a.binary.find(std::string_view("Zdi nosn\xC3\xA9\0", 11)), std::string::npos);
}

}  // namespace
}  // namespace tavrin::bench
