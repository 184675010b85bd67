// Text search on the text index of a large generated drawing: the first search of a
// drawing (which folds every entry once) and a repeat search over the folded texts, the
// one that runs while the user types.
//
//   TAVRIN_BENCH_MB=100 tavrin_bench_search     (default 100; the drawing is made in memory)
//   TAVRIN_BENCH_DXF=drawing.dxf tavrin_bench_search
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/bench_scene.h"
#include "search/text_search.h"

namespace {

namespace sc = tavrin::search;

std::shared_ptr<const tavrin::scene::Scene> sceneOrSkip(benchmark::State& state) {
  const tavrin::bench::BenchScene& loaded = tavrin::bench::benchScene();
  if (!loaded.scene) {
    state.SkipWithError(loaded.error.c_str());
    return nullptr;
  }
  static const bool reported = [&] {
    std::fprintf(stderr, "drawing: %.1f MiB, %zu text index entries\n", loaded.megabytes,
                 loaded.scene->texts.size());
    return true;
  }();
  (void)reported;
  return loaded.scene;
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
