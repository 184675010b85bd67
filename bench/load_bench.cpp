// The whole load a user waits for, as the load worker runs it: read the file's bytes
// into a Drawing, build the Scene, summarise. One benchmark per drawing named by the
// environment, beside two ceilings of the same file (finding the line ends; splitting
// into pairs and parsing every number):
//   TAVRIN_BENCH_DXF         the project generator's drawing (tavrin_gen_dxf)
//   TAVRIN_BENCH_DXF_PLAIN   the plain one (tavrin_gen_dxf --plain)
// bench/run_load_bench.sh makes both, runs this and measures the whole program's peak
// memory.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "assets/embedded_assets.h"
#include "host/cli/file_read.h"
#include "host/cli/pipeline_environment.h"
#include "loader/process_heap.h"
#include "pipeline/load_worker.h"

namespace {

using tavrin::loader::Bytes;

const Bytes* fileOf(const char* variable, std::string& error) {
  static std::map<std::string, Bytes> cache;
  if (const auto it = cache.find(variable); it != cache.end()) return &it->second;
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') {
    error = std::string(variable) + " is not set";
    return nullptr;
  }
  auto bytes = tavrin::cli::readWholeFile(path);
  if (!bytes) {
    error = std::string(path) + ": " + bytes.error().message();
    return nullptr;
  }
  return &cache.emplace(variable, std::move(*bytes)).first->second;
}

template <typename T>
std::size_t spare(const std::vector<T>& v) {
  return (v.capacity() - v.size()) * sizeof(T);
}

template <typename T>
std::size_t used(const std::vector<T>& v) {
  return v.size() * sizeof(T);
}

// The memory the scene's batch arrays hold, and how much of it is capacity beyond their
// contents (which the interface would keep for nothing).
std::pair<std::size_t, std::size_t> batchBytes(const tavrin::scene::Scene& scene) {
  std::size_t total = 0;
  std::size_t extra = 0;
  for (const auto& layout : scene.layouts) {
    for (const auto& b : layout.batches) {
      total += used(b.lines) + used(b.lineColors) + used(b.wide) + used(b.wideColors) +
               used(b.wideWidths) + used(b.fills) + used(b.fillColors);
      extra += spare(b.lines) + spare(b.lineColors) + spare(b.wide) + spare(b.wideColors) +
               spare(b.wideWidths) + spare(b.fills) + spare(b.fillColors);
    }
  }
  return {total, extra};
}

void BM_LineSplitCeiling(benchmark::State& state, const char* variable) {
  std::string error;
  const Bytes* file = fileOf(variable, error);
  if (file == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    std::size_t lines = 0;
    const auto* p = file->data();
    const auto* end = file->data() + file->size();
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++lines;
      p = static_cast<const std::uint8_t*>(hit) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file->size()));
}

bool isNumericCode(int code) {
  return (code >= 10 && code <= 99) || (code >= 140 && code <= 147) ||
         (code >= 170 && code <= 175) || (code >= 210 && code <= 239) ||
         (code >= 270 && code <= 289) || (code >= 370 && code <= 389) ||
         (code >= 400 && code <= 409) || (code >= 420 && code <= 427) ||
         (code >= 440 && code <= 459) || (code >= 1010 && code <= 1071);
}

std::string_view trimmed(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == '\r' || end[-1] == ' ' || end[-1] == '\t')) --end;
  return {begin, static_cast<std::size_t>(end - begin)};
}

// The least a DXF reader must do: split the file into group-code/value pairs and parse
// every group code and every number, keeping nothing. What a real read costs beyond this
// is the reader's own overhead.
void BM_PairParseCeiling(benchmark::State& state, const char* variable) {
  std::string error;
  const Bytes* file = fileOf(variable, error);
  if (file == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  const char* const begin = reinterpret_cast<const char*>(file->data());
  const char* const end = begin + file->size();
  for (auto _ : state) {
    double sum = 0;
    std::size_t pairs = 0;
    const char* p = begin;
    while (p < end) {
      const char* codeEnd =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (codeEnd == nullptr) break;
      const char* valueEnd = static_cast<const char*>(
          std::memchr(codeEnd + 1, '\n', static_cast<std::size_t>(end - codeEnd - 1)));
      if (valueEnd == nullptr) valueEnd = end;
      const std::string_view codeText = trimmed(p, codeEnd);
      int code = 0;
      std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
      if (isNumericCode(code)) {
        const std::string_view value = trimmed(codeEnd + 1, valueEnd);
        double number = 0;
        std::from_chars(value.data(), value.data() + value.size(), number);
        sum += number;
      }
      ++pairs;
      p = valueEnd + 1;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(pairs);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file->size()));
}

void BM_WholeLoad(benchmark::State& state, const char* variable) {
  std::string error;
  const Bytes* file = fileOf(variable, error);
  if (file == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  tavrin::pipeline::PipelineEnvironment environment = tavrin::cli::pipelineEnvironment();
  environment.threads = static_cast<unsigned>(state.range(0));
  tavrin::pipeline::LoadPipeline pipeline(std::move(environment));
  std::optional<tavrin::pipeline::LoadedDrawing> loaded;
  for (auto _ : state) {
    state.PauseTiming();
    loaded.reset();
    Bytes input = *file;
    state.ResumeTiming();
    pipeline.handle(
        tavrin::pipeline::LoadRequest{1, std::move(input), "bench.dxf",
                                      std::string(tavrin::assets::kStrokeFontLocation)},
        [&](tavrin::pipeline::WorkerMessage message) {
          if (auto* result = std::get_if<tavrin::pipeline::ResultMessage>(&message)) {
            loaded = std::move(result->result);
          } else if (auto* failure = std::get_if<tavrin::pipeline::ErrorMessage>(&message)) {
            error = std::string(tavrin::loader::name(failure->code)) + ": " + failure->detail;
          }
        });
    if (!loaded) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file->size()));
  const auto& stats = loaded->scene.stats;
  const auto [total, extra] = batchBytes(loaded->scene);
  state.counters["parseMs"] = stats.parseMs;
  state.counters["buildMs"] = stats.buildMs;
  state.counters["segments"] = static_cast<double>(stats.segments);
  state.counters["sceneMiB"] = static_cast<double>(total) / 1048576.0;
  state.counters["spareMiB"] = static_cast<double>(extra) / 1048576.0;
}

// A 100 MB drawing takes seconds per load; a few iterations give stable figures. Wall
// time, since the load shares its work among threads.
constexpr int kLoadIterations = 5;

BENCHMARK_CAPTURE(BM_LineSplitCeiling, generated, "TAVRIN_BENCH_DXF")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PairParseCeiling, generated, "TAVRIN_BENCH_DXF")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeLoad, generated, "TAVRIN_BENCH_DXF")
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kLoadIterations);
BENCHMARK_CAPTURE(BM_LineSplitCeiling, plain, "TAVRIN_BENCH_DXF_PLAIN")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PairParseCeiling, plain, "TAVRIN_BENCH_DXF_PLAIN")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeLoad, plain, "TAVRIN_BENCH_DXF_PLAIN")
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kLoadIterations);

}  // namespace

// The heap as the program sets it up, so that the figures are the program's.
int main(int argc, char** argv) {
  tavrin::loader::setUpHeapForLoads();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
