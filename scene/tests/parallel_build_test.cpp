#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "loader/cancellation.h"
#include "loader/dxf_reader.h"
#include "scene/scene_builder.h"
#include "scene/tests/scene_test_support.h"
#include "testing/prerequisites.h"

// A layout walked in pieces on several threads is merged in entity order, so the scene
// must be the one the walk on one thread gives, byte for byte: batches and their order,
// every coordinate and colour, texts, warnings, counts, bounds and viewports.
namespace tavrin::scene {
namespace {

using test::realFont;

template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void expectSameScene(const Scene& a, const Scene& b) {
  EXPECT_EQ(a.stats.entities, b.stats.entities);
  EXPECT_EQ(a.stats.segments, b.stats.segments);
  EXPECT_EQ(a.stats.triangles, b.stats.triangles);
  EXPECT_EQ(a.warnings, b.warnings);
  EXPECT_EQ(a.notDrawn, b.notDrawn);
  EXPECT_EQ(a.unsupported, b.unsupported);
  ASSERT_EQ(a.layers.size(), b.layers.size());
  for (std::size_t i = 0; i < a.layers.size(); ++i) {
    EXPECT_EQ(a.layers[i].name, b.layers[i].name);
    EXPECT_EQ(a.layers[i].entityCount, b.layers[i].entityCount) << a.layers[i].name;
  }
  ASSERT_EQ(a.texts.size(), b.texts.size());
  for (std::size_t i = 0; i < a.texts.size(); ++i) {
    const TextEntry& x = a.texts[i];
    const TextEntry& y = b.texts[i];
    const bool same = x.text == y.text && x.kind == y.kind && x.layer == y.layer &&
                      x.layers == y.layers && x.layoutIndex == y.layoutIndex &&
                      std::memcmp(x.quad.data(), y.quad.data(), sizeof x.quad) == 0 &&
                      x.blocks == y.blocks && x.tag == y.tag;
    if (!same) {
      ADD_FAILURE() << "text " << i << " differs: " << x.text << " / " << y.text;
      break;
    }
  }
  ASSERT_EQ(a.layouts.size(), b.layouts.size());
  for (std::size_t i = 0; i < a.layouts.size(); ++i) {
    const SceneLayout& x = a.layouts[i];
    const SceneLayout& y = b.layouts[i];
    SCOPED_TRACE(x.name);
    EXPECT_EQ(x.bounds, y.bounds);
    EXPECT_EQ(x.paper, y.paper);
    EXPECT_EQ(x.originX, y.originX);
    EXPECT_EQ(x.originY, y.originY);
    EXPECT_EQ(x.entityCount, y.entityCount);
    ASSERT_EQ(x.viewports.size(), y.viewports.size());
    for (std::size_t v = 0; v < x.viewports.size(); ++v) {
      const SceneViewport& p = x.viewports[v];
      const SceneViewport& q = y.viewports[v];
      EXPECT_TRUE(p.cx == q.cx && p.cy == q.cy && p.width == q.width && p.height == q.height &&
                  p.viewX == q.viewX && p.viewY == q.viewY && p.viewHeight == q.viewHeight &&
                  p.twist == q.twist && p.frozenLayers == q.frozenLayers)
          << "viewport " << v;
    }
    ASSERT_EQ(x.batches.size(), y.batches.size());
    for (std::size_t j = 0; j < x.batches.size(); ++j) {
      const Batch& p = x.batches[j];
      const Batch& q = y.batches[j];
      SCOPED_TRACE(p.key);
      EXPECT_EQ(p.key, q.key);
      EXPECT_EQ(p.layers, q.layers);
      EXPECT_TRUE(sameBytes(p.lines, q.lines));
      EXPECT_TRUE(sameBytes(p.lineColors, q.lineColors));
      EXPECT_EQ(p.lineWeights, q.lineWeights);
      EXPECT_TRUE(sameBytes(p.wide, q.wide));
      EXPECT_TRUE(sameBytes(p.wideColors, q.wideColors));
      EXPECT_TRUE(sameBytes(p.wideWidths, q.wideWidths));
      EXPECT_TRUE(sameBytes(p.fills, q.fills));
      EXPECT_TRUE(sameBytes(p.fillColors, q.fillColors));
      // The arrays leave the builder sized exactly.
      EXPECT_EQ(q.lines.capacity(), q.lines.size());
      EXPECT_EQ(q.lineColors.capacity(), q.lineColors.size());
      EXPECT_EQ(q.wide.capacity(), q.wide.size());
      EXPECT_EQ(q.fills.capacity(), q.fills.size());
    }
  }
}

// Builds `bytes` on one thread and on several, with automatic pieces and with pieces far
// smaller than any layout (so that insertions, texts and warnings fall on every side of
// a cut), and compares.
void expectParallelMatches(const std::string& bytes, const StrokeFont* font) {
  auto drawing = loader::readDxf(loader::Bytes(bytes.begin(), bytes.end()));
  ASSERT_TRUE(drawing.has_value()) << drawing.error().message();
  SceneOptions one;
  one.font = font;
  one.threads = 1;
  const Scene sequential = buildScene(*drawing, one, 0);
  // The small pieces also move the finished arrays into the scene on several threads,
  // which by default only layouts of many megabytes do.
  struct Case {
    unsigned threads;
    std::size_t pieceEntities;
    std::size_t parallelDrainBytes;
  };
  for (const Case c : {Case{2, 0, one.parallelDrainBytes}, Case{2, 7, 0}, Case{3, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.threads << " threads, pieces of " << c.pieceEntities);
    SceneOptions options = one;
    options.threads = c.threads;
    options.pieceEntities = c.pieceEntities;
    options.parallelDrainBytes = c.parallelDrainBytes;
    expectSameScene(sequential, buildScene(*drawing, options, 0));
  }
}

// The build tells how far its walk has gone, rising to 1, on the calling thread only,
// however the walk is cut and when a layout is walked twice.
TEST(ParallelSceneBuild, ToldProgressRisesToOneOnTheCallingThread) {
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string x = std::to_string(i);
    dxf += "0\nLINE\n8\nA\n10\n" + x + "\n20\n0\n11\n" + x + "\n21\n1\n";
  }
  dxf += "0\nENDSEC\n0\nEOF\n";
  auto drawing = loader::readDxf(loader::Bytes(dxf.begin(), dxf.end()));
  ASSERT_TRUE(drawing.has_value()) << drawing.error().message();
  struct Case {
    const char* what;
    unsigned threads;
    std::size_t pieceEntities;
    bool rewalk;
  };
  const Case cases[] = {
      {"one thread", 1, 0, false},
      {"one thread, walked twice", 1, 0, true},
      {"three threads, small pieces", 3, 50, false},
      {"four threads, walked twice", 4, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> told;
    bool elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    SceneOptions options;
    options.threads = c.threads;
    options.pieceEntities = c.pieceEntities;
    options.alwaysRewalk = c.rewalk;
    options.progress = [&](double fraction) {
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
      told.push_back(fraction);
    };
    const Scene scene = buildScene(*drawing, options, 0);
    EXPECT_EQ(scene.stats.entities, 3000);
    EXPECT_FALSE(elsewhere);
    ASSERT_FALSE(told.empty());
    EXPECT_LE(told.size(), 102u) << "and is not flooded";
    EXPECT_GT(told.front(), 0.0);
    // On one thread every step of the walk is the caller's. On several, the caller tells
    // only as it finishes pieces of its own, and a loaded machine may give it few of them
    // while the helpers take the rest: how often it tells is then the scheduler's choice.
    if (c.threads == 1) {
      EXPECT_GE(told.size(), 5u) << "the bar moves during the build";
      EXPECT_LT(told.front(), 0.5);
    }
    EXPECT_EQ(told.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end()) << "strictly rising";
  }
}

TEST(ParallelSceneBuild, GivesTheSequentialSceneOnGeneratedDrawings) {
  for (const test::Source& source : test::generatedDrawings(7)) {
    SCOPED_TRACE(source.name);
    expectParallelMatches(source.bytes, realFont());
  }
}

TEST(ParallelSceneBuild, GivesTheSequentialSceneOnTheCorpus) {
  const std::filesystem::path dir = std::filesystem::path(TAVRIN_CORPUS_DIR) / "dxf";
  TAVRIN_REQUIRE(std::filesystem::is_directory(dir), "the drawing corpus in " + dir.string());
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    expectParallelMatches(bytes, realFont());
  }
}

// A drawing of `count` insertions of a block of `lines` lines each.
std::string insertsDrawing(int count, int lines) {
  std::string s = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n";
  for (int i = 0; i < lines; ++i) {
    s += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n30\n0\n11\n" + std::to_string(i) +
         "\n21\n1\n31\n0\n";
  }
  s += "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < count; ++i) {
    s += "0\nINSERT\n8\nL" + std::to_string(i % 5) + "\n2\nB\n10\n" + std::to_string(i) + "\n20\n" +
         std::to_string(i % 17) + "\n30\n0\n";
  }
  s += "0\nENDSEC\n0\nEOF\n";
  return s;
}

TEST(ParallelSceneBuild, KeepsTheWorkBudgetAndStopsWhenAbandoned) {
  const std::string bytes = insertsDrawing(5000, 40);
  auto drawing = loader::readDxf(loader::Bytes(bytes.begin(), bytes.end()));
  ASSERT_TRUE(drawing.has_value()) << drawing.error().message();
  constexpr std::string_view kWarning =
      "Výkres je příliš rozsáhlý – část výkresu nebyla vykreslena.";

  // 5000 insertions, as many instances and block index entries, 200 000 inner lines and
  // as many segments: about 530 000 units. A budget of 100 000 runs out early, and the
  // pieces together stay within it.
  SceneOptions options;
  options.threads = 2;
  options.pieceEntities = 100;
  options.workBudget = 100'000;
  const Scene cut = buildScene(*drawing, options, 0);
  EXPECT_EQ(std::count(cut.warnings.begin(), cut.warnings.end(), kWarning), 1);
  EXPECT_GT(cut.stats.segments, 0);
  EXPECT_LE(2 * cut.stats.segments, options.workBudget);

  // Within the budget the parallel scene is the whole sequential one.
  options.workBudget = 600'000;
  const Scene whole = buildScene(*drawing, options, 0);
  EXPECT_EQ(whole.stats.segments, 200'000);
  EXPECT_TRUE(whole.warnings.empty());
  SceneOptions one = options;
  one.threads = 1;
  expectSameScene(buildScene(*drawing, one, 0), whole);

  // Abandoned during the walk: only the calling thread sees the load's flag, and it
  // must stop the others. Unstopped, they would go on to spend the whole budget (this
  // drawing asks for 20 million segments) and warn.
  const std::string big = insertsDrawing(5000, 4000);
  auto hostile = loader::readDxf(loader::Bytes(big.begin(), big.end()));
  ASSERT_TRUE(hostile.has_value());
  std::atomic<bool> cancelled = false;
  const loader::CancelScope scope(cancelled);
  std::thread canceller([&cancelled] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancelled.store(true);
  });
  options.workBudget = kWorkBudget;
  const Scene abandoned = buildScene(*hostile, options, 0);
  canceller.join();
  EXPECT_LT(abandoned.stats.segments, kWorkBudget / 2);
  EXPECT_EQ(std::count(abandoned.warnings.begin(), abandoned.warnings.end(), kWarning), 0);
}

}  // namespace
}  // namespace tavrin::scene
