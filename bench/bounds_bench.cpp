// Inputs that grew a command's work with the square of their size or took gigabytes before
// the work budget could stop them, made here rather than kept as files:
//  - the message strip's text and `tavrin info`'s JSON for 200 000 distinct unknown types
//    and 100 000 layers (both must stay linear);
//  - one solid hatch, and one polyline, of a million bulged vertices (the build must stop at
//    the budget with a partial picture, not flatten and triangulate everything first).
// Run one case per process to read its own peak, e.g.
//   tavrin_bench_bounds --benchmark_filter=BM_Bulged/hatch
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include "host/cli/info_command.h"
#include "loader/read_drawing.h"
#include "scene/scene_builder.h"
#include "ui/app/open_rules.h"

namespace {

namespace sc = tavrin::scene;

double peakMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Type names as a damaged file would spell them: each one different.
std::pair<std::string, std::int64_t> unknownType(std::int64_t i) {
  return {"UNKNOWN_" + std::to_string(i), 1};
}

void BM_UnsupportedText(benchmark::State& state) {
  sc::Scene scene;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    scene.unsupported.push_back(unknownType(i));
    // Every other type is one the builder could not draw either: the two lists merge.
    if (i % 2 == 0) scene.notDrawn.push_back(unknownType(i));
  }
  for (auto _ : state) benchmark::DoNotOptimize(tavrin::app::unsupportedText(scene));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnsupportedText)
    ->Arg(20'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_InfoJson(benchmark::State& state) {
  tavrin::pipeline::LoadedDrawing loaded;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    loaded.scene.unsupported.push_back(unknownType(i));
    tavrin::loader::Layer layer;
    layer.name = "L" + std::to_string(i);
    loaded.drawing.layers.push_back(layer);
    sc::LayerInfo info;
    info.name = layer.name;
    loaded.scene.layers.push_back(std::move(info));
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(tavrin::cli::infoJson("bench.dxf", loaded, {}).dump());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InfoJson)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Complexity();

// Vertices that swing between two points a kilometre apart with a bulge of 1: every
// segment is a half circle of 500 m flattened into dozens of points.
std::string bulges(int count) {
  std::string out;
  out.reserve(static_cast<std::size_t>(count) * 24);
  for (int i = 0; i < count; ++i) {
    out += "10\n";
    out += i % 2 == 0 ? "0" : "1000";
    out += "\n20\n0\n42\n1\n";
  }
  return out;
}

std::string entitiesDrawing(const std::string& entities) {
  return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string bulgedHatch(int count) {
  return entitiesDrawing(
      "0\nHATCH\n8\n0\n100\nAcDbHatch\n2\nSOLID\n70\n1\n91\n1\n92\n2\n72\n1\n73\n1\n93\n" +
      std::to_string(count) + "\n" + bulges(count) + "97\n0\n");
}

std::string bulgedPolyline(int count) {
  return entitiesDrawing("0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(count) + "\n70\n0\n" +
                         bulges(count));
}

void BM_Bulged(benchmark::State& state, std::string (*make)(int)) {
  const std::string text = make(static_cast<int>(state.range(0)));
  std::int64_t items = 0;
  bool warned = false;
  for (auto _ : state) {
    auto d = tavrin::loader::readDrawing(tavrin::loader::Bytes(text.begin(), text.end()),
                                         "bulged.dxf", {});
    if (!d) {
      state.SkipWithError(d.error().message().c_str());
      return;
    }
    sc::SceneOptions options;
    options.workBudget = sc::workBudgetFor(text.size());
    const sc::Scene scene = sc::buildScene(*d, options, 0);
    items = scene.stats.segments + scene.stats.triangles;
    warned = !scene.warnings.empty();
    benchmark::DoNotOptimize(scene);
  }
  state.counters["fileMiB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["items"] = static_cast<double>(items);
  state.counters["warned"] = warned ? 1 : 0;
  state.counters["peakMiB"] = peakMiB();
}
BENCHMARK_CAPTURE(BM_Bulged, hatch, bulgedHatch)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Bulged, polyline, bulgedPolyline)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
