// Picking and snapping on the entity index of a large generated drawing, as a click and a
// pointer move of the measure tool ask them: a pick within a few pixels and a snap search
// within a few more, at points spread over the model space. Prints the index's memory
// beside the scene's (the bytes of its batch arrays).
//
//   TAVRIN_BENCH_MB=100 tavrin_bench_pick      (default 100; the drawing is made in memory)
//   TAVRIN_BENCH_DXF=drawing.dxf tavrin_bench_pick
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "assets/embedded_assets.h"
#include "bench/dxf_gen.h"
#include "pipeline/load_worker.h"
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
  static std::shared_ptr<const sc::Scene> cached;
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
    pipeline.handle({1, std::move(bytes), name, "/fonts/unicode.lff"},
                    [&](tavrin::pipeline::WorkerMessage m) {
                      if (auto* r = std::get_if<tavrin::pipeline::ResultMessage>(&m)) {
                        cached = std::make_shared<const sc::Scene>(std::move(r->result.scene));
                      } else if (auto* e = std::get_if<tavrin::pipeline::ErrorMessage>(&m)) {
                        error = std::string(tavrin::loader::name(e->code)) + ": " + e->detail;
                      }
                    });
    if (cached && cached->entities) {
      const double scene = static_cast<double>(sceneBytes(*cached));
      const double index = static_cast<double>(cached->entities->memoryBytes());
      std::fprintf(stderr,
                   "drawing: %.1f MiB, %zu index records; scene arrays %.1f MiB, index %.1f MiB "
                   "(%.1f %% of the scene)\n",
                   megabytes, cached->entities->recordCount(), scene / (1 << 20), index / (1 << 20),
                   100 * index / scene);
    }
  }
  if (!cached || !cached->entities)
    state.SkipWithError(error.empty() ? "no drawing" : error.c_str());
  return cached && cached->entities ? cached : nullptr;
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

void BM_Pick(benchmark::State& state) {
  const auto scene = sceneOrSkip(state);
  if (!scene) return;
  const Probe p = probe(*scene);
  std::size_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const sc::Vec2 q = p.points[i++ % p.points.size()];
    const auto hit = scene->entities->pick(0, q.x, q.y, 4 * p.pixel);
    found += hit ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Pick)->Unit(benchmark::kMicrosecond);

void BM_Snap(benchmark::State& state) {
  const auto scene = sceneOrSkip(state);
  if (!scene) return;
  const Probe p = probe(*scene);
  std::size_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const sc::Vec2 q = p.points[i++ % p.points.size()];
    const auto snap = scene->entities->snap(0, q.x, q.y, 10 * p.pixel);
    found += snap ? 1 : 0;
    benchmark::DoNotOptimize(snap);
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Snap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
