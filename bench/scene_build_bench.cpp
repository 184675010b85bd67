// The scene build alone, on one thread and on two, of a drawing read once: what the
// parallel walk gains on the machine at hand. The drawing is the file named by
// TAVRIN_BENCH_DXF, or else a generated one of TAVRIN_BENCH_SIZE_MB MiB (default 20).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "assets/embedded_assets.h"
#include "bench/dxf_gen.h"
#include "loader/dxf_reader.h"
#include "scene/entity_index.h"
#include "scene/scene_builder.h"
#include "scene/stroke_font.h"

namespace {

// When drawing is empty, error holds the reason the benchmarks report. A missing font is not
// recorded as an error.
struct Input {
  std::optional<tavrin::loader::Drawing> drawing;
  std::optional<tavrin::scene::StrokeFont> font;
  std::string error;
  std::uint64_t fileBytes = 0;
};

// The function-local static is filled on the first call and then shared by both benchmarks and
// each thread count, so reading or generating the drawing stays outside the timed loops.
const Input& input() {
  static const Input in = [] {
    Input out;
    std::string bytes;
    if (const char* path = std::getenv("TAVRIN_BENCH_DXF")) {
      std::ifstream file(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
      if (bytes.empty()) out.error = std::string("cannot read ") + path;
    } else {
      tavrin::bench::GenOptions options;
      const char* size = std::getenv("TAVRIN_BENCH_SIZE_MB");
      // MiB to bytes, fractions allowed: the default 20.0 gives 20971520, and "0.5" gives 524288.
      options.targetBytes = static_cast<std::uint64_t>((size ? std::atof(size) : 20.0) * 1048576);
      tavrin::bench::ByteSink sink;
      tavrin::bench::generateDrawing(options, sink, nullptr);
      bytes = sink.memory();
    }
    if (const auto font = tavrin::assets::embeddedAsset(tavrin::assets::kStrokeFontLocation)) {
      out.font = tavrin::scene::StrokeFont::parse(
          std::string_view(reinterpret_cast<const char*>(font->data()), font->size()));
    }
    out.fileBytes = bytes.size();
    auto drawing = tavrin::loader::readDxf(tavrin::loader::Bytes(bytes.begin(), bytes.end()));
    if (drawing) {
      out.drawing = std::move(*drawing);
    } else if (out.error.empty()) {
      // A "cannot read" message set above is kept, since it names the path, which the loader is
      // not given.
      out.error = drawing.error().message();
    }
    return out;
  }();
  return in;
}

void BM_SceneBuild(benchmark::State& state) {
  const Input& in = input();
  if (!in.drawing) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  tavrin::scene::SceneOptions options;
  // Points into the static Input, so the font outlives each build; null when no font was loaded.
  options.font = in.font ? &*in.font : nullptr;
  options.threads = static_cast<unsigned>(state.range(0));
  // The budget depends on the file size alone, so the one-thread and two-thread runs build under
  // the same limit.
  options.workBudget = tavrin::scene::workBudgetFor(in.fileBytes);
  std::int64_t segments = 0;
  for (auto _ : state) {
    // The scene is local to the iteration, so the time includes its destruction as well as its
    // build.
    const tavrin::scene::Scene scene = tavrin::scene::buildScene(*in.drawing, options, 0);
    segments = scene.stats.segments;
    benchmark::DoNotOptimize(segments);
  }
  state.counters["segments"] = static_cast<double>(segments);
}

// The entity index the load builds beside the scene, on the same drawing: its share of
// the load.
void BM_EntityIndexBuild(benchmark::State& state) {
  const Input& in = input();
  if (!in.drawing) {
    state.SkipWithError(in.error.c_str());
    return;
  }
  std::size_t records = 0;
  for (auto _ : state) {
    // As with the scene, releasing the index falls inside the timed iteration; only its record
    // count is carried out.
    const tavrin::scene::EntityIndex index = tavrin::scene::EntityIndex::build(*in.drawing);
    records = index.recordCount();
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(records);
}

}  // namespace

BENCHMARK(BM_EntityIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Each Arg reaches the benchmark as range(0) and becomes options.threads. Wall time is used
// because CPU time of the calling thread would leave out work done on a helper thread.
BENCHMARK(BM_SceneBuild)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

BENCHMARK_MAIN();
