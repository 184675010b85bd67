// Small hostile drawings that describe unbounded scenes: how long reading and building
// take and how much memory the process peaks at before the work budget stops the build,
// and how quickly a load in the middle of such a build is abandoned. Run one drawing per
// process for its own peak, e.g.
//   tavrin_bench_hostile --benchmark_filter=BM_Hostile/nested
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "loader/read_drawing.h"
#include "pipeline/load_service.h"
#include "pipeline/load_worker.h"
#include "scene/scene_builder.h"

namespace {

using tavrin::loader::Bytes;

std::string block(const std::string& name, const std::string& body) {
  return "0\nBLOCK\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n" + body + "0\nENDBLK\n";
}

std::string insert(const std::string& name, const std::string& extra) {
  return "0\nINSERT\n8\n0\n2\n" + name + "\n" + extra;
}

std::string drawing(const std::string& blocks, const std::string& entities) {
  return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities +
         "0\nENDSEC\n0\nEOF\n";
}

const std::string kLine = "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n";
const std::string kArray = "70\n100\n71\n100\n44\n2\n45\n2\n";

std::string nestedArrays() {
  return drawing(block("L0", kLine) + block("L1", insert("L0", kArray)) +
                     block("L2", insert("L1", kArray)) + block("L3", insert("L2", kArray)),
                 insert("L3", kArray));
}

std::string endlessRows() {
  const std::string rows = "71\n2147483647\n45\n1\n";
  return drawing(block("L", kLine) + block("R", insert("L", rows)), insert("R", rows));
}

std::string millionInserts() {
  std::string inserts;
  for (int i = 0; i < 1'000'000; ++i) {
    inserts +=
        insert("L", "10\n" + std::to_string(i % 1000) + "\n20\n" + std::to_string(i / 1000) + "\n");
  }
  return drawing(block("L", kLine), inserts);
}

std::string dotBlocks() {
  std::string dots;
  for (int i = 0; i < 1000; ++i) dots += "0\nPOINT\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n";
  std::string arrays;
  for (int i = 0; i < 100; ++i) arrays += insert("D", kArray);
  return drawing(block("D", dots), arrays);
}

void BM_Hostile(benchmark::State& state, std::string (*make)()) {
  const std::string text = make();
  std::int64_t segments = 0;
  std::size_t texts = 0;
  for (auto _ : state) {
    auto d = tavrin::loader::readDrawing(Bytes(text.begin(), text.end()), "hostile.dxf", {});
    if (!d) {
      state.SkipWithError(d.error().message().c_str());
      return;
    }
    const auto scene = tavrin::scene::buildScene(*d, {}, 0);
    segments = scene.stats.segments;
    texts = scene.texts.size();
    benchmark::DoNotOptimize(scene);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["fileKiB"] = static_cast<double>(text.size()) / 1024;
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["texts"] = static_cast<double>(texts);
  state.counters["peakMiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

// How long a request in the middle of a hostile build keeps the worker once it is
// cancelled (until the next request is answered), and how long stopping the worker takes
// with such a build in flight (quitting the program).
struct WorkerProbe {
  std::mutex mutex;
  std::condition_variable changed;
  bool building = false;
  std::int64_t answered = 0;

  void onMessage(tavrin::pipeline::WorkerMessage message) {
    std::lock_guard lock(mutex);
    if (const auto* p = std::get_if<tavrin::pipeline::ProgressMessage>(&message)) {
      if (p->stage == "build") building = true;
    } else {
      answered = std::visit([](const auto& m) { return m.id; }, message);
    }
    changed.notify_all();
  }
  template <typename Pred>
  void waitFor(Pred pred) {
    std::unique_lock lock(mutex);
    changed.wait(lock, pred);
  }
};

tavrin::pipeline::LoadRequest request(std::int64_t id, const std::string& text) {
  return {id, Bytes(text.begin(), text.end()), "hostile.dxf", ""};
}

void BM_CancelDuringBuild(benchmark::State& state, bool quit) {
  const std::string text = nestedArrays();
  const std::string small = drawing("", kLine);
  for (auto _ : state) {
    WorkerProbe probe;
    auto worker = std::make_unique<tavrin::pipeline::LoadWorker>(
        tavrin::pipeline::makePipelineHandler({}),
        [&probe](tavrin::pipeline::WorkerMessage m) { probe.onMessage(std::move(m)); },
        [](std::string) {});
    worker->post(request(1, text));
    probe.waitFor([&] { return probe.building; });
    // Well inside the build, which takes about a second in all.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    if (quit) {
      worker.reset();
    } else {
      worker->cancel(1);
      worker->post(request(2, small));
      probe.waitFor([&] { return probe.answered == 2; });
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

BENCHMARK_CAPTURE(BM_CancelDuringBuild, supersede, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_CancelDuringBuild, quit, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_CAPTURE(BM_Hostile, nested, nestedArrays)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Hostile, rows, endlessRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Hostile, inserts, millionInserts)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Hostile, dots, dotBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
