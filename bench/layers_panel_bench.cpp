// How long the layers panel takes to show a drawing's layers: a shown panel that lists a
// small drawing is handed one of N layers (as when a hand-over or the recent menu replaces
// the drawing) and painted. Runs on Qt's offscreen platform unless another is chosen.
//   tavrin_bench_layers_panel --benchmark_filter=BM_LayersPanelReplace/100000
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <memory>
#include <string>

#include "scene/scene.h"
#include "ui/panels/layers_panel.h"

namespace {

std::shared_ptr<const tavrin::scene::Scene> layersScene(std::int64_t count) {
  auto scene = std::make_shared<tavrin::scene::Scene>();
  scene->layers.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    tavrin::scene::LayerInfo layer;
    layer.name = "Hladina " + std::to_string(i);
    layer.color = static_cast<std::int32_t>((i * 2654435761u) & 0xFFFFFF);
    layer.entityCount = i * 7;
    layer.frozen = i % 11 == 0;
    layer.locked = i % 13 == 0;
    scene->layers.push_back(std::move(layer));
  }
  return scene;
}

void BM_LayersPanelReplace(benchmark::State& state) {
  const auto small = layersScene(10);
  const auto big = layersScene(state.range(0));
  tavrin::app::LayerSet hidden;
  for (std::int64_t i = 0; i < state.range(0); i += 3)
    hidden.insert("Hladina " + std::to_string(i));
  for (auto _ : state) {
    state.PauseTiming();
    tavrin::window::LayersPanel panel;
    panel.resize(290, 800);
    panel.show();
    panel.render(small, {}, false, false, false);
    QApplication::processEvents();
    state.ResumeTiming();
    panel.render(big, hidden, false, false, false);
    // Painting what is on screen is part of appearing.
    benchmark::DoNotOptimize(panel.grab());
    QApplication::processEvents();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LayersPanelReplace)
    ->Arg(1'000)
    ->Arg(5'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
