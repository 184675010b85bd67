// PDF writing throughput on a large drawing named by TAVRIN_BENCH_DXF (make one with
// tavrin_gen_dxf; bench/run_export_bench.sh does all of it). The drawing is read and its
// scene built once; each iteration writes the whole PDF of model space on A3.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "export/pdf_writer.h"
#include "host/cli/file_read.h"
#include "host/cli/pipeline_environment.h"
#include "pipeline/load_worker.h"

namespace {

namespace ex = tavrin::exporting;

// Keeps the outcome in statics, a failure as well as a scene, because the benchmark library may
// call the benchmark function several times while it settles the iteration count. A failed load is
// therefore not retried, but each call marks its own state as skipped. A null return means just
// that, and the caller must leave before its timing loop.
std::shared_ptr<const tavrin::scene::Scene> sceneOrSkip(benchmark::State& state) {
  static std::shared_ptr<const tavrin::scene::Scene> cached;
  static std::string error;
  if (!cached && error.empty()) {
    const char* path = std::getenv("TAVRIN_BENCH_DXF");
    if (!path || !*path) {
      error = "TAVRIN_BENCH_DXF is not set";
    } else if (auto bytes = tavrin::cli::readWholeFile(path); !bytes) {
      error = bytes.error().message();
    } else {
      tavrin::pipeline::LoadPipeline pipeline(tavrin::cli::pipelineEnvironment());
      pipeline.handle(
          {1, std::move(*bytes), path, "/fonts/unicode.lff"},
          [&](tavrin::pipeline::WorkerMessage m) {
            if (auto* r = std::get_if<tavrin::pipeline::ResultMessage>(&m)) {
              cached = std::make_shared<const tavrin::scene::Scene>(std::move(r->result.scene));
            } else if (auto* e = std::get_if<tavrin::pipeline::ErrorMessage>(&m)) {
              error = std::string(tavrin::loader::name(e->code)) + ": " + e->detail;
            }
          });
    }
  }
  if (!cached) state.SkipWithError(error.c_str());
  return cached;
}

// The length of the uncompressed content, read back once with zlib.
std::size_t contentLength(const ex::Bytes& pdf) {
  const std::string text(pdf.begin(), pdf.end());
  // The 7 is the length of "stream\n", so `start` is the first byte after the first such keyword;
  // later streams are not counted.
  const std::size_t start = text.find("stream\n") + 7;
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(pdf.data() + start);
  // The input runs to the end of the PDF, past the stream's own end: inflate finds that end itself
  // and returns Z_STREAM_END, which stops the loop.
  z.avail_in = static_cast<uInt>(pdf.size() - start);
  std::string buffer(1 << 20, '\0');
  std::size_t total = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    // Each round overwrites the same 1 MiB buffer, as only the length matters: 2.5 MiB of content
    // adds 1, 1 and 0.5 MiB.
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    rc = inflate(&z, Z_NO_FLUSH);
    total += buffer.size() - z.avail_out;
  }
  inflateEnd(&z);
  return total;
}

void BM_BuildPdf(benchmark::State& state) {
  const auto scene = sceneOrSkip(state);
  if (!scene) return;
  ex::ExportOptions options;
  // Planning stays outside the timed loop, so the figures cover buildPdf and not the choice of
  // what to export.
  const auto plan = ex::planExport({scene, 0, std::nullopt, {}}, options);
  if (!plan) {
    state.SkipWithError("nothing to export");
    return;
  }
  const ex::PdfInput input = ex::pdfInput(*plan, options, "bench.pdf", {});
  std::size_t pdfBytes = 0;
  std::size_t content = 0;
  for (auto _ : state) {
    auto pdf = ex::buildPdf(input, nullptr);
    if (!pdf) {
      state.SkipWithError(pdf.error().message().c_str());
      return;
    }
    pdfBytes = pdf->size();
    // Zero means not measured yet; the input is the same in every iteration, so one inflation per
    // run is enough.
    if (content == 0) content = contentLength(*pdf);
    benchmark::DoNotOptimize(pdf->data());
  }
  // Throughput counts uncompressed content, not PDF bytes: 10 iterations over 50 MiB of content
  // report 500 MiB, however small the file.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(content));
  state.counters["contentMiB"] = static_cast<double>(content) / 1048576.0;
  state.counters["pdfMiB"] = static_cast<double>(pdfBytes) / 1048576.0;
}
BENCHMARK(BM_BuildPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
