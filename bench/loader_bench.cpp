// Loader throughput on one large drawing and its binary twin, named by the environment:
//   TAVRIN_BENCH_DXF          text DXF (also used by the line-split ceiling)
//   TAVRIN_BENCH_DXF_BINARY   the same drawing as binary DXF
// Make them with tavrin_gen_dxf; bench/run_loader_bench.sh does all of it.
#include "loader/dxf_reader.h"
#include "loader/tag_reader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

using tavrin::loader::Bytes;

enum class Twin : std::uint8_t { Text, Binary };

const char* variableOf(Twin twin) {
  return twin == Twin::Text ? "TAVRIN_BENCH_DXF" : "TAVRIN_BENCH_DXF_BINARY";
}

// Each file is read once per process and kept: re-reading 100 MB for every benchmark
// would dominate the run.
const Bytes* fileOf(Twin twin, std::string& error) {
  static std::map<Twin, Bytes> cache;
  if (const auto it = cache.find(twin); it != cache.end()) return &it->second;
  const char* path = std::getenv(variableOf(twin));
  if (path == nullptr || *path == '\0') {
    error = std::string(variableOf(twin)) + " is not set";
    return nullptr;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path, "rb"), &std::fclose);
  if (!f) {
    error = std::string("cannot open ") + path;
    return nullptr;
  }
  Bytes bytes;
  std::uint8_t block[1 << 16];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f.get())) > 0;) {
    bytes.insert(bytes.end(), block, block + n);
  }
  if (bytes.empty()) {
    error = std::string(path) + " is empty";
    return nullptr;
  }
  return &cache.emplace(twin, std::move(bytes)).first->second;
}

const Bytes* fileOrSkip(benchmark::State& state, Twin twin) {
  std::string error;
  const Bytes* bytes = fileOf(twin, error);
  if (bytes == nullptr) state.SkipWithError(error.c_str());
  return bytes;
}

void setBytes(benchmark::State& state, const Bytes& file) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
}

// The least any line-based reader must do: find every line end once.
void BM_LineSplitCeiling(benchmark::State& state) {
  const Bytes* file = fileOrSkip(state, Twin::Text);
  if (file == nullptr) return;
  std::size_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    const auto* p = file->data();
    const auto* end = file->data() + file->size();
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++lines;
      p = static_cast<const std::uint8_t*>(hit) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  setBytes(state, *file);
  state.counters["lines"] = static_cast<double>(lines);
}

// readTags consumes its input, so every iteration gets a fresh copy, made, like the
// previous result's release, while the clock is stopped.
void BM_ReadTags(benchmark::State& state, Twin twin, unsigned threads) {
  const Bytes* file = fileOrSkip(state, twin);
  if (file == nullptr) return;
  std::optional<tavrin::loader::LoadResult<tavrin::loader::TagList>> tags;
  for (auto _ : state) {
    state.PauseTiming();
    tags.reset();
    Bytes input = *file;
    state.ResumeTiming();
    tags.emplace(tavrin::loader::readTags(std::move(input), {},
                                          tavrin::loader::ReadOptions{.threads = threads}));
  }
  if (tags && !tags->has_value()) {
    state.SkipWithError(tags->error().message().c_str());
    return;
  }
  setBytes(state, *file);
  if (tags) {
    state.counters["tags"] = static_cast<double>((*tags)->size());
    state.counters["tags/s"] = benchmark::Counter(static_cast<double>((*tags)->size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  }
}

// Tags and sections: the whole read that `tavrin info` and the viewer pay for.
void BM_ReadDxf(benchmark::State& state, Twin twin, unsigned threads) {
  const Bytes* file = fileOrSkip(state, twin);
  if (file == nullptr) return;
  std::optional<tavrin::loader::LoadResult<tavrin::loader::Drawing>> drawing;
  tavrin::loader::ReadStats stats;
  for (auto _ : state) {
    state.PauseTiming();
    drawing.reset();
    Bytes input = *file;
    state.ResumeTiming();
    drawing.emplace(tavrin::loader::readDxf(std::move(input), {}, &stats,
                                            tavrin::loader::ReadOptions{.threads = threads}));
  }
  if (drawing && !drawing->has_value()) {
    state.SkipWithError(drawing->error().message().c_str());
    return;
  }
  setBytes(state, *file);
  if (drawing) {
    std::size_t entities = 0;
    for (const auto& layout : (*drawing)->layouts) entities += layout.entities->size();
    state.counters["tags"] = static_cast<double>(stats.tagCount);
    state.counters["entities"] = static_cast<double>(entities);
  }
}

// A 100 MB drawing takes seconds per read; a few iterations give stable figures.
constexpr int kReadIterations = 3;

BENCHMARK(BM_LineSplitCeiling)->Unit(benchmark::kMillisecond);
// Wall time, as the helper threads' work is not in the calling thread's CPU time.
// "1thread" reads on one thread, "text" on two (binary files
// are read on one thread whatever is asked).
BENCHMARK_CAPTURE(BM_ReadTags, text, Twin::Text, 2u)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kReadIterations);
BENCHMARK_CAPTURE(BM_ReadTags, text_1thread, Twin::Text, 1u)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kReadIterations);
BENCHMARK_CAPTURE(BM_ReadTags, binary, Twin::Binary, 0u)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kReadIterations);
BENCHMARK_CAPTURE(BM_ReadDxf, text, Twin::Text, 2u)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kReadIterations);
BENCHMARK_CAPTURE(BM_ReadDxf, text_1thread, Twin::Text, 1u)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kReadIterations);
BENCHMARK_CAPTURE(BM_ReadDxf, binary, Twin::Binary, 0u)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kReadIterations);

}  // namespace

BENCHMARK_MAIN();
