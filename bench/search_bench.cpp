// Text search on the text index of a large generated drawing: the first search of a
// drawing (which folds every entry once) and a repeat search over the folded texts, the
// one that runs while the user types.
//
//   TAVRIN_BENCH_MB=100 tavrin_bench_search     (default 100; the drawing is made in memory)
//   TAVRIN_BENCH_DXF=drawing.dxf tavrin_bench_search
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>

#include "assets/embedded_assets.h"
#include "bench/dxf_gen.h"
#include "pipeline/load_worker.h"
#include "search/text_search.h"

namespace {

namespace sc = tavrin::search;

std::shared_ptr<const tavrin::scene::Scene> sceneOrSkip(benchmark::State& state) {
  static std::shared_ptr<const tavrin::scene::Scene> cached;
  static std::string error;
  if (!cached && error.empty()) {
    tavrin::loader::Bytes bytes;
    std::string name = "generated.dxf";
    if (const char* path = std::getenv("TAVRIN_BENCH_DXF"); path && *path) {
      name = path;
      if (std::FILE* f = std::fopen(path, "rb")) {
        char buffer[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
          bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(f);
      }
    } else {
      const char* mb = std::getenv("TAVRIN_BENCH_MB");
      tavrin::bench::GenOptions options;
      options.targetBytes = static_cast<std::uint64_t>(mb && *mb ? std::atof(mb) : 100) << 20;
      tavrin::bench::ByteSink sink;
      tavrin::bench::generateDrawing(options, sink, nullptr);
      bytes.assign(sink.memory().begin(), sink.memory().end());
    }
    tavrin::pipeline::PipelineEnvironment env;
    env.fetchFont = [](std::string_view url) -> std::optional<tavrin::loader::Bytes> {
      const auto asset = tavrin::assets::embeddedAsset(url);
      if (!asset) return std::nullopt;
      return tavrin::loader::Bytes(asset->begin(), asset->end());
    };
    tavrin::pipeline::LoadPipeline pipeline(std::move(env));
    const double megabytes = static_cast<double>(bytes.size()) / (1 << 20);
    pipeline.handle(
        {1, std::move(bytes), name, "/fonts/unicode.lff"}, [&](tavrin::pipeline::WorkerMessage m) {
          if (auto* r = std::get_if<tavrin::pipeline::ResultMessage>(&m)) {
            cached = std::make_shared<const tavrin::scene::Scene>(std::move(r->result.scene));
          } else if (auto* e = std::get_if<tavrin::pipeline::ErrorMessage>(&m)) {
            error = std::string(tavrin::loader::name(e->code)) + ": " + e->detail;
          }
        });
    if (cached) {
      std::fprintf(stderr, "drawing: %.1f MiB, %zu text index entries\n", megabytes,
                   cached->texts.size());
    }
  }
  if (!cached) state.SkipWithError(error.empty() ? "no drawing" : error.c_str());
  return cached;
}

// A fresh searcher each time: the whole index is folded, then searched once.
void BM_FirstSearch(benchmark::State& state) {
  const auto scene = sceneOrSkip(state);
  if (!scene) return;
  std::size_t memory = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    sc::TextSearcher searcher(scene->texts);
    const sc::SearchResult r = searcher.search("kuchyn", {});
    hits = r.hits.size();
    memory = searcher.memoryBytes();
    benchmark::DoNotOptimize(r);
  }
  state.counters["entries"] = static_cast<double>(scene->texts.size());
  state.counters["cacheMiB"] = static_cast<double>(memory) / (1 << 20);
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// The searcher is kept, as the window keeps it per drawing; each iteration is one search.
void BM_RepeatSearch(benchmark::State& state, const char* query, bool exact, bool wholeWord) {
  const auto scene = sceneOrSkip(state);
  if (!scene) return;
  sc::TextSearcher searcher(scene->texts);
  sc::SearchOptions options;
  options.exact = exact;
  options.wholeWord = wholeWord;
  (void)searcher.search(query, options);
  std::size_t hits = 0;
  bool truncated = false;
  for (auto _ : state) {
    const sc::SearchResult r = searcher.search(query, options);
    hits = r.hits.size();
    truncated = r.truncated;
    benchmark::DoNotOptimize(r);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["truncated"] = truncated ? 1 : 0;
}
// A room name (a few hundred hits), a word in many texts (capped), nothing at all (the
// whole index scanned), a whole word, and the exact mode.
BENCHMARK_CAPTURE(BM_RepeatSearch, room, "kuchyn", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepeatSearch, common, "mm", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepeatSearch, none, "zzqx", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepeatSearch, wholeWord, "pokoj", false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepeatSearch, exact, "Kuchyň", true, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
