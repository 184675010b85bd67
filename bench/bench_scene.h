// The scene a benchmark on a loaded drawing runs on, loaded once per process the way the
// load worker loads it: the file TAVRIN_BENCH_DXF names, or else a drawing of
// TAVRIN_BENCH_MB megabytes (default 100) made in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "assets/embedded_assets.h"
#include "bench/dxf_gen.h"
#include "pipeline/load_worker.h"

namespace tavrin::bench {

struct BenchScene {
  std::shared_ptr<const scene::Scene> scene;  // null when the load failed
  std::string error;
  double megabytes = 0;  // of the drawing's bytes
};

inline BenchScene loadBenchScene() {
  BenchScene out;
  loader::Bytes bytes;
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
    GenOptions options;
    options.targetBytes = static_cast<std::uint64_t>(mb && *mb ? std::atof(mb) : 100) << 20;
    ByteSink sink;
    generateDrawing(options, sink, nullptr);
    bytes.assign(sink.memory().begin(), sink.memory().end());
  }
  pipeline::PipelineEnvironment env;
  env.fetchFont = [](std::string_view url) -> std::optional<loader::Bytes> {
    const auto asset = assets::embeddedAsset(url);
    if (!asset) return std::nullopt;
    return loader::Bytes(asset->begin(), asset->end());
  };
  pipeline::LoadPipeline pipeline(std::move(env));
  out.megabytes = static_cast<double>(bytes.size()) / (1 << 20);
  pipeline.handle({1, std::move(bytes), name, "/fonts/unicode.lff"},
                  [&](pipeline::WorkerMessage m) {
                    if (auto* r = std::get_if<pipeline::ResultMessage>(&m)) {
                      out.scene = std::make_shared<const scene::Scene>(std::move(r->result.scene));
                    } else if (auto* e = std::get_if<pipeline::ErrorMessage>(&m)) {
                      out.error = std::string(loader::name(e->code)) + ": " + e->detail;
                    }
                  });
  if (!out.scene && out.error.empty()) out.error = "no drawing";
  return out;
}

// Loaded on the first call, shared by every benchmark of the executable.
inline const BenchScene& benchScene() {
  static const BenchScene loaded = loadBenchScene();
  return loaded;
}

}  // namespace tavrin::bench
