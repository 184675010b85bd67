// The DWG converter the program uses, on real drawings: the pipeline's version gate, and the
// sandbox around LibreDWG (time bound, cancellation, runs on several threads).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "loader/cancellation.h"
#include "loader/dwg/dwg_import.h"
#include "loader/dwg/tests/load_error_printer.h"
#include "loader/read_drawing.h"
#include "testing/prerequisites.h"

namespace tavrin::loader::dwg {
namespace {

const std::string kCorpus = TAVRIN_CORPUS_DIR;

// A file that cannot be opened gives empty bytes, not an error, so a caller that must tell a
// missing file from a bad one has to check for emptiness.
Bytes corpusDwg(const std::string& name) {
  std::ifstream in(kCorpus + "/dwg/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One file stands for the whole corpus here; another file missing from it shows up later as empty
// bytes.
bool corpusPresent() {
  return std::filesystem::exists(kCorpus + "/dwg/example_2000.dwg");
}

// The converter is passed by address, so it must live until readDrawing returns. A temporary in
// the call does, since it lasts to the end of the full expression.
LoadResult<Drawing> readDwg(const Bytes& bytes, const DwgConverter& converter) {
  return readDrawing(bytes, "drawing.dwg", {}, &converter);
}

std::size_t entityCount(const Drawing& d) {
  std::size_t n = 0;
  for (const auto& layout : d.layouts) n += layout.entities->size();
  return n;
}

// What a reader on another thread must reproduce: the layers and, per layout, the number
// of entities of each type.
std::map<std::string, std::size_t> summaryOf(const Drawing& d) {
  // Layers and entity counts share one map. A layer is recorded with a constant 1 for its
  // presence, while a key such as "Model LINE" carries a real count.
  std::map<std::string, std::size_t> summary;
  for (const auto& [name, layer] : d.layers) summary["layer " + name] = 1;
  for (const Layout& l : d.layouts) {
    for (const Entity& e : *l.entities) {
      ++summary[l.name + " " + std::string(entityTypeName(e.type))];
    }
  }
  return summary;
}

// A failed ASSERT leaves only this helper, before the result is dereferenced; the calling test
// goes on with its next statement.
void expectOpened(const LoadResult<Drawing>& drawing) {
  ASSERT_TRUE(drawing.has_value()) << drawing.error().message();
  EXPECT_EQ(drawing->format, "DWG");
  EXPECT_FALSE(drawing->layers.empty());
  EXPECT_FALSE(drawing->layouts.empty());
  EXPECT_GT(entityCount(*drawing), 0u);
}

TEST(DwgCorpus, EveryVersionFromR13OnOpensAndOlderOnesAreRefused) {
  TAVRIN_REQUIRE(corpusPresent(), "the drawing corpus");
  struct CorpusCase {
    const char* file;
    std::optional<LoadError> error;  // none: the drawing opens
  };
  const std::vector<CorpusCase> cases = {
      {"example_r13.dwg", std::nullopt},
      {"example_r14.dwg", std::nullopt},
      {"example_2000.dwg", std::nullopt},
      {"example_2004.dwg", std::nullopt},
      {"example_2007.dwg", std::nullopt},
      {"example_2010.dwg", std::nullopt},
      {"example_2013.dwg", std::nullopt},
      {"example_2018.dwg", std::nullopt},
      {"text_2010.dwg", std::nullopt},
      {"leader_2013.dwg", std::nullopt},
      {"text_2018.dwg", std::nullopt},
      // LibreDWG reads it, but not as its DXF twin has it (an extra line, an attribute
      // definition for an attribute): refused rather than shown wrong.
      {"entities_r11.dwg", LoadError{LoadErrorCode::unsupportedDwgVersion, "R11/R12"}},
  };
  // Counts the calls that reach the real converter, so that a refused version can be shown never
  // to have got that far.
  int reads = 0;
  const DwgConverter inner = makeDwgConverter();
  const DwgConverter converter = [&](const Bytes& dwg) {
    ++reads;
    return inner(dwg);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes bytes = corpusDwg(c.file);
    ASSERT_FALSE(bytes.empty()) << "missing from the corpus";
    // The counter runs on across the cases, so a refusal is judged by its not having changed since
    // this point.
    const int readsBefore = reads;
    const auto drawing = readDwg(bytes, converter);
    if (c.error) {
      ASSERT_FALSE(drawing.has_value());
      EXPECT_EQ(drawing.error(), *c.error);
      EXPECT_EQ(reads, readsBefore) << "the version gate comes before LibreDWG";
    } else {
      expectOpened(drawing);
    }
  }
}

// With the base and the share per MiB both zero, the time allowed is zero for any input size, so
// an ordinary file serves as the runaway one. The time-out is reported as a corrupted file, with
// the bound of 0 s in its text.
TEST(DwgCorpus, RunawayReadEndsInsideTheModuleAndTheNextOneRuns) {
  TAVRIN_REQUIRE(corpusPresent(), "the drawing corpus");
  ModuleLimits limits;
  limits.timeBase = std::chrono::milliseconds(0);
  limits.timePerMiB = std::chrono::milliseconds(0);
  const auto result = readDwg(corpusDwg("example_2000.dwg"), makeDwgConverter(limits));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            (LoadError{LoadErrorCode::corrupted,
                       "LibreDWG: převod nedoběhl ani za 0 s; soubor je nejspíš poškozený a "
                       "LibreDWG se v něm zacyklil"}));
  // The same file under the default limits must open, which shows that the interrupted run left
  // nothing behind that spoils the next.
  expectOpened(readDwg(corpusDwg("example_2000.dwg"), makeDwgConverter()));
}

TEST(DwgCorpus, AnAbandonedReadStopsInsideTheModule) {
  TAVRIN_REQUIRE(corpusPresent(), "the drawing corpus");
  const DwgConverter converter = makeDwgConverter();
  {
    // The flag is up before the read starts: the first fuel check stops it.
    const std::atomic<bool> cancelled = true;
    // The scope ends with the enclosing block, so the read after it runs without the flag. The
    // flag is declared first and therefore outlives the scope that refers to it.
    const CancelScope scope(cancelled);
    const auto result = readDwg(corpusDwg("example_2000.dwg"), converter);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (LoadError{LoadErrorCode::corrupted, "LibreDWG: převod přerušen"}));
  }
  expectOpened(readDwg(corpusDwg("text_2018.dwg"), converter));
}

TEST(DwgCorpus, ReadersOnSeveralThreadsReadAsIfAlone) {
  TAVRIN_REQUIRE(corpusPresent(), "the drawing corpus");
  // The translated module keeps its runtime state in globals; reads of different workers
  // must take turns without disturbing each other.
  const std::vector<Bytes> files = {corpusDwg("text_2018.dwg"), corpusDwg("leader_2013.dwg"),
                                    corpusDwg("example_r14.dwg")};
  // The reference summaries are taken one after another before any thread starts, so they cannot
  // be affected by the concurrency under test.
  std::vector<std::map<std::string, std::size_t>> expected;
  for (const auto& file : files) {
    const auto drawing = readDwg(file, makeDwgConverter());
    ASSERT_TRUE(drawing.has_value()) << drawing.error().message();
    expected.push_back(summaryOf(*drawing));
  }
  constexpr int kWorkers = 3;
  constexpr int kRounds = 2;
  // Sized before the threads start and not resized while they run: a worker appends only to its
  // own inner vector, so no lock is needed.
  std::vector<std::vector<std::map<std::string, std::size_t>>> results(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    // The worker number is captured by value because the loop variable changes while the thread
    // runs. A failed read is stored as an empty map, leaving the judgement to the main thread.
    workers.emplace_back([&files, &results, w] {
      const DwgConverter converter = makeDwgConverter();
      for (int round = 0; round < kRounds; ++round) {
        for (const auto& file : files) {
          const auto drawing = readDwg(file, converter);
          results[static_cast<std::size_t>(w)].push_back(
              drawing ? summaryOf(*drawing) : std::map<std::string, std::size_t>{});
        }
      }
    });
  }
  // The results may be read only after every worker has been joined.
  for (auto& worker : workers) worker.join();
  for (int w = 0; w < kWorkers; ++w) {
    SCOPED_TRACE("worker " + std::to_string(w));
    const auto& got = results[static_cast<std::size_t>(w)];
    // Three files in two rounds make six reads per worker. Read 4 is compared with reference 4 % 3
    // = 1, the second file of the second round.
    ASSERT_EQ(got.size(), files.size() * kRounds);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], expected[i % files.size()]) << "read " << i;
    }
  }
}

}  // namespace
}  // namespace tavrin::loader::dwg
