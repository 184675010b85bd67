// The LibreDWG module built into the program, on real and on damaged DWG files.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "loader/cancellation.h"
#include "loader/dwg/dwg_import.h"
#include "loader/dwg/tests/damaged_files.h"
#include "loader/dwg/tests/load_error_printer.h"
#include "loader/read_drawing.h"

namespace tavrin::loader::dwg {
namespace {

const std::string kOutOfBounds = "LibreDWG: Out-of-bounds access in linear memory or a table";

Bytes corpusDwg(const std::string& name) {
  std::ifstream in(std::string(TAVRIN_CORPUS_DIR) + "/dwg/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The built-in module behind a loader that counts how often it was loaded.
struct CountedLoader {
  std::shared_ptr<int> loads = std::make_shared<int>(0);
  ModuleLimits limits;

  [[nodiscard]] ModuleLoader loader() const {
    return [loads = loads, limits = limits] {
      ++*loads;
      return loadWasmModule(limits);
    };
  }
};

LoadResult<Drawing> readDwg(const Bytes& bytes, const DwgConverter& converter) {
  return readDrawing(bytes, "drawing.dwg", {}, &converter);
}

std::size_t entityCount(const Drawing& d) {
  std::size_t n = 0;
  for (const auto& layout : d.layouts) n += layout.entities->size();
  return n;
}

// This LibreDWG build drops the text entities of the two single-text drawings from its
// DXF output, so those open with their tables and layouts but nothing to draw.
enum class Entities : std::uint8_t { some, droppedByLibreDwg };

void expectOpened(const LoadResult<Drawing>& drawing, Entities entities = Entities::some) {
  ASSERT_TRUE(drawing.has_value()) << drawing.error().message();
  EXPECT_EQ(drawing->format, "DWG");
  EXPECT_FALSE(drawing->layers.empty());
  EXPECT_FALSE(drawing->layouts.empty());
  if (entities == Entities::some) {
    EXPECT_GT(entityCount(*drawing), 0u);
  }
}

struct CorpusCase {
  const char* file;
  std::optional<LoadError> error;  // none: the drawing opens
  Entities entities = Entities::some;
};

TEST(DwgCorpus, EachVersionOpensOrFailsAsThisLibreDwgBuildReadsIt) {
  const std::vector<CorpusCase> cases = {
      {"example_r13.dwg", std::nullopt},
      {"example_r14.dwg", std::nullopt},
      {"example_2000.dwg", std::nullopt},
      {"example_2004.dwg", std::nullopt},
      // LibreDWG writes no output when its read fails.
      {"example_2007.dwg", LoadError{"corrupted", "LibreDWG: chyba 320, žádný výstup"}},
      {"example_2013.dwg", LoadError{"corrupted", "LibreDWG: chyba 2128, žádný výstup"}},
      {"text_2010.dwg", std::nullopt, Entities::droppedByLibreDwg},
      {"leader_2013.dwg", std::nullopt},
      {"text_2018.dwg", std::nullopt, Entities::droppedByLibreDwg},
      {"entities_r11.dwg", LoadError{"unsupportedDwgVersion", "R11/R12"}},
  };
  const DwgConverter converter = makeDwgConverter();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = corpusDwg(c.file);
    ASSERT_FALSE(bytes.empty()) << "missing from the corpus";
    const auto drawing = readDwg(bytes, converter);
    if (c.error) {
      ASSERT_FALSE(drawing.has_value());
      EXPECT_EQ(drawing.error(), *c.error);
    } else {
      expectOpened(drawing, c.entities);
    }
  }
}

TEST(DwgCorpus, OldVersionIsRejectedWithoutLoadingTheModule) {
  const CountedLoader counted;
  const DwgConverter converter = makeDwgConverter(counted.loader());
  const auto drawing = readDwg(corpusDwg("entities_r11.dwg"), converter);
  ASSERT_FALSE(drawing.has_value());
  EXPECT_EQ(drawing.error(), (LoadError{"unsupportedDwgVersion", "R11/R12"}));
  EXPECT_EQ(*counted.loads, 0);
}

TEST(DwgCorpus, OutOfBoundsReadIsContainedAndTheWorkerGoesOn) {
  const CountedLoader counted;
  const DwgConverter converter = makeDwgConverter(counted.loader());
  for (const char* file : {"example_2010.dwg", "example_2018.dwg"}) {
    SCOPED_TRACE(file);
    const auto trapped = readDwg(corpusDwg(file), converter);
    ASSERT_FALSE(trapped.has_value());
    EXPECT_EQ(trapped.error(), (LoadError{"corrupted", kOutOfBounds}));
    expectOpened(readDwg(corpusDwg("example_2000.dwg"), converter));
  }
  EXPECT_EQ(*counted.loads, 3) << "each trap discards the module; the next file loads anew";
}

TEST(DwgCorpus, ModuleIsLoadedOncePerWorkerAndConversionsDoNotInfluenceEachOther) {
  const CountedLoader counted;
  LibreDwgCache cache(counted.loader());
  const Bytes dwg = corpusDwg("text_2018.dwg");
  const auto first = cache.convert(dwg);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(cache.convert(corpusDwg("leader_2013.dwg")).has_value());
  const auto again = cache.convert(dwg);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(first->dxf, again->dxf);
  EXPECT_EQ(first->warnings, again->warnings);
  EXPECT_EQ(*counted.loads, 1);

  const auto module = cache.loadLibreDwg();
  ASSERT_TRUE(module.has_value());
  EXPECT_FALSE((*module)->exists(kInputPath));
  EXPECT_FALSE((*module)->exists(kOutputPath));
}

TEST(DwgCorpus, WorkersOnSeveralThreadsConvertAsIfAlone) {
  // The translated module keeps its runtime state in globals; conversions of different
  // workers must take turns without disturbing each other.
  const std::vector<Bytes> files = {corpusDwg("text_2018.dwg"), corpusDwg("leader_2013.dwg")};
  std::vector<Bytes> expected;
  {
    const DwgConverter alone = makeDwgConverter();
    for (const auto& file : files) {
      auto converted = alone(file);
      ASSERT_TRUE(converted.has_value()) << converted.error().message();
      expected.push_back(std::move(converted->dxf));
    }
  }
  constexpr int kWorkers = 3;
  constexpr int kRounds = 4;
  std::vector<std::vector<Bytes>> results(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&files, &results, w] {
      const DwgConverter converter = makeDwgConverter();
      for (int round = 0; round < kRounds; ++round) {
        for (const auto& file : files) {
          auto converted = converter(file);
          results[static_cast<std::size_t>(w)].push_back(converted ? std::move(converted->dxf)
                                                                   : Bytes{});
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (int w = 0; w < kWorkers; ++w) {
    SCOPED_TRACE("worker " + std::to_string(w));
    const auto& got = results[static_cast<std::size_t>(w)];
    ASSERT_EQ(got.size(), files.size() * kRounds);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], expected[i % files.size()]) << "conversion " << i;
    }
  }
}

TEST(DwgCorpus, RunawayConversionEndsInsideTheModule) {
  CountedLoader counted;
  counted.limits.timeBase = std::chrono::milliseconds(0);
  counted.limits.timePerMiB = std::chrono::milliseconds(0);
  LibreDwgCache cache(counted.loader());
  const auto result = cache.convert(corpusDwg("example_2000.dwg"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            (LoadError{"corrupted",
                       "LibreDWG: převod nedoběhl ani za 0 s; soubor je nejspíš poškozený a "
                       "LibreDWG se v něm zacyklil"}));
  EXPECT_EQ(cache.state(), CacheState::empty);
}

TEST(DwgCorpus, AnAbandonedConversionStopsInsideTheModuleAndKeepsIt) {
  const CountedLoader counted;
  LibreDwgCache cache(counted.loader());
  ASSERT_TRUE(cache.loadLibreDwg().has_value());
  {
    // The flag is up before the conversion starts: the first fuel check stops it.
    const std::atomic<bool> cancelled = true;
    const CancelScope scope(cancelled);
    const auto result = cache.convert(corpusDwg("example_2000.dwg"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (LoadError{"corrupted", "LibreDWG: převod přerušen"}));
  }
  // Nothing was wrong with the module: it is kept, and the next file converts.
  EXPECT_EQ(cache.state(), CacheState::loaded);
  EXPECT_TRUE(cache.convert(corpusDwg("text_2018.dwg")).has_value());
  EXPECT_EQ(*counted.loads, 1);
}

TEST(DwgCorpus, RunningOutOfTheMemoryCapReadsAsTooLarge) {
  // LibreDWG holds the whole input in its memory: 20 MiB of padding cannot fit into
  // 16 MiB, the size the module starts with, and fits easily into the default cap.
  Bytes padded = corpusDwg("example_2000.dwg");
  padded.resize(padded.size() + (std::size_t{20} << 20));
  struct CapCase {
    const char* name;
    std::uint64_t memoryCap;
    std::optional<LoadError> error;
  };
  const std::vector<CapCase> cases = {
      {"no room to grow", std::uint64_t{16} << 20, LoadError{"tooLarge", ""}},
      {"default cap", ModuleLimits{}.memoryCap, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountedLoader counted;
    counted.limits.memoryCap = c.memoryCap;
    const DwgConverter converter = makeDwgConverter(counted.loader());
    const auto drawing = readDwg(padded, converter);
    if (c.error) {
      ASSERT_FALSE(drawing.has_value());
      EXPECT_EQ(drawing.error(), *c.error);
    } else {
      expectOpened(drawing);
    }
  }
}

TEST(DwgCorpus, DamagedFilesEndInAnErrorOrADrawing) {
  // Some of these send LibreDWG into an endless loop; a short bound keeps the test quick
  // while leaving undamaged files (well under a second each) far from it.
  CountedLoader counted;
  counted.limits.timeBase = std::chrono::seconds(3);
  counted.limits.timePerMiB = std::chrono::seconds(0);
  const DwgConverter converter = makeDwgConverter(counted.loader());
  for (const auto& [name, bytes] :
       damagedFiles({"example_2000.dwg", "example_2004.dwg", "text_2018.dwg", "leader_2013.dwg",
                     "example_r14.dwg"})) {
    SCOPED_TRACE(name);
    const auto drawing = readDwg(bytes, converter);
    if (drawing) {
      EXPECT_EQ(drawing->format, "DWG");
    } else {
      const std::string& code = drawing.error().code;
      EXPECT_TRUE(code == "corrupted" || code == "tooLarge") << drawing.error().message();
    }
  }
  expectOpened(readDwg(corpusDwg("example_2000.dwg"), converter));
}

}  // namespace
}  // namespace tavrin::loader::dwg
