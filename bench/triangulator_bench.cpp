// Triangulation time against ring size: a convex ring (every corner an ear), a wavy ring
// with a rough edge (half the corners reflex, like a traced contour), a square with a grid
// of holes (bridging), and a spiky star whose long thin ears make every ear test look at
// a large share of the ring (the known weak spot of box-based ear tests; kept small).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "scene/triangulator.h"

namespace {

using tavrin::scene::Triangulator;

std::vector<double> circle(std::size_t n) {
  std::vector<double> c;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    c.push_back(std::cos(a));
    c.push_back(std::sin(a));
  }
  return c;
}

std::vector<double> wavy(std::size_t n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> noise(-0.002, 0.002);
  std::vector<double> c;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double r = 1 + 0.3 * std::sin(40 * a) + noise(rng);
    c.push_back(r * std::cos(a));
    c.push_back(r * std::sin(a));
  }
  return c;
}

std::vector<double> star(std::size_t n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> radius(0.2, 1.0);
  std::vector<double> c;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double r = radius(rng);
    c.push_back(r * std::cos(a));
    c.push_back(r * std::sin(a));
  }
  return c;
}

void run(benchmark::State& state, const std::vector<double>& coords,
         const std::vector<std::uint32_t>& holes) {
  Triangulator t;
  std::size_t triangles = 0;
  for (auto _ : state) {
    triangles = t.triangulate(coords, holes).size() / 3;
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["points"] = static_cast<double>(coords.size() / 2);
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["work/point"] =
      static_cast<double>(t.lastWork()) / static_cast<double>(coords.size() / 2);
  state.SetComplexityN(static_cast<std::int64_t>(coords.size() / 2));
}

void BM_Convex(benchmark::State& state) {
  run(state, circle(static_cast<std::size_t>(state.range(0))), {});
}

void BM_Wavy(benchmark::State& state) {
  run(state, wavy(static_cast<std::size_t>(state.range(0))), {});
}

void BM_Star(benchmark::State& state) {
  run(state, star(static_cast<std::size_t>(state.range(0))), {});
}

// A square outer ring with a grid of square holes, about range(0) points in all.
void BM_Holes(benchmark::State& state) {
  const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(state.range(0)) / 4));
  std::vector<double> c = {0,
                           0,
                           2.0 * static_cast<double>(side) + 1,
                           0,
                           2.0 * static_cast<double>(side) + 1,
                           2.0 * static_cast<double>(side) + 1,
                           0,
                           2.0 * static_cast<double>(side) + 1};
  std::vector<std::uint32_t> holes;
  for (std::size_t i = 0; i < side; ++i) {
    for (std::size_t j = 0; j < side; ++j) {
      const double x = 1 + 2.0 * static_cast<double>(i);
      const double y = 1 + 2.0 * static_cast<double>(j);
      holes.push_back(static_cast<std::uint32_t>(c.size() / 2));
      c.insert(c.end(), {x, y, x, y + 1, x + 1, y + 1, x + 1, y});
    }
  }
  run(state, c, holes);
}

}  // namespace

BENCHMARK(BM_Convex)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_Wavy)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_Star)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_Holes)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK_MAIN();
