// Picking and snapping on the entity index of a large generated drawing, as a click and a
// pointer move of the measure tool ask them: a pick within a few pixels and a snap search
// within a few more, at points spread over the model space. Prints the index's memory
// beside the scene's (the bytes of its batch arrays).
//
//   TAVRIN_BENCH_MB=100 tavrin_bench_pick      (default 100; the drawing is made in memory)
//   TAVRIN_BENCH_DXF=drawing.dxf tavrin_bench_pick
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_scene.h"
#include "scene/entity_index.h"

namespace {

namespace sc = tavrin::scene;

std::size_t sceneBytes(const sc::Scene& scene) {
  std::size_t bytes = 0;
  for (const sc::SceneLayout& l : scene.layouts) {
    for (const sc::Batch& b : l.batches) {
      bytes += b.lines.size() * sizeof(float) + b.lineColors.size() +
               b.wide.size() * sizeof(float) + b.wideColors.size() +
               b.wideWidths.size() * sizeof(float) + b.fills.size() * sizeof(float) +
               b.fillColors.size() + b.lineWeights.size() * sizeof(sc::LineWeightRun);
    }
  }
  return bytes;
}

std::shared_ptr<const sc::Scene> sceneOrSkip(benchmark::State& state) {
  const tavrin::bench::BenchScene& loaded = tavrin::bench::benchScene();
  const std::shared_ptr<const sc::Scene>& scene = loaded.scene;
  if (!scene || !scene->entities) {
    state.SkipWithError(loaded.error.empty() ? "no entity index" : loaded.error.c_str());
    return nullptr;
  }
  static const bool reported = [&] {
    const double arrays = static_cast<double>(sceneBytes(*scene));
    const double index = static_cast<double>(scene->entities->memoryBytes());
    std::fprintf(stderr,
                 "drawing: %.1f MiB, %zu index records; scene arrays %.1f MiB, index %.1f MiB "
                 "(%.1f %% of the scene)\n",
                 loaded.megabytes, scene->entities->recordCount(), arrays / (1 << 20),
                 index / (1 << 20), 100 * index / arrays);
    return true;
  }();
  (void)reported;
  return scene;
}

// Points over the model space's extent and a radius of a few pixels of a view that shows
// a tenth of it on 1000 pixels.
struct Probe {
  std::vector<sc::Vec2> points;
  double pixel = 1;
};

Probe probe(const sc::Scene& scene) {
  Probe p;
  const sc::Bounds b = scene.layouts[0].bounds.value_or(sc::Bounds{0, 0, 1, 1});
  p.pixel = (b.maxX - b.minX) / 10 / 1000;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> x(b.minX, b.maxX);
  std::uniform_real_distribution<double> y(b.minY, b.maxY);
  for (int i = 0; i < 1024; ++i) p.points.push_back({x(random), y(random)});
  return p;
}

// One query per iteration at the probe points in turn, within radiusPixels of each;
// "found" is the share of queries that found something.
template <typename Query>
void runProbes(benchmark::State& state, double radiusPixels, Query query) {
  const auto scene = sceneOrSkip(state);
  if (!scene) return;
  const Probe p = probe(*scene);
  std::size_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const sc::Vec2 q = p.points[i++ % p.points.size()];
    const auto result = query(*scene->entities, q, radiusPixels * p.pixel);
    found += result ? 1 : 0;
    benchmark::DoNotOptimize(result);
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_Pick(benchmark::State& state) {
  runProbes(state, 4, [](const sc::EntityIndex& index, sc::Vec2 q, double radius) {
    return index.pick(0, q.x, q.y, radius);
  });
}
BENCHMARK(BM_Pick)->Unit(benchmark::kMicrosecond);

void BM_Snap(benchmark::State& state) {
  runProbes(state, 10, [](const sc::EntityIndex& index, sc::Vec2 q, double radius) {
    return index.snap(0, q.x, q.y, radius);
  });
}
BENCHMARK(BM_Snap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
