#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "loader/load_error.h"
#include "pipeline/drawing_summary.h"
#include "pipeline/load_worker.h"

namespace tavrin::pipeline {

// Runs a task on the user-interface thread (a queued call into its event loop). Must be
// callable from any thread.
using Dispatcher = std::function<void(std::move_only_function<void()>)>;

struct LoadServiceOptions {
  Dispatcher post;
  // Location of the stroke font asset, passed with every request.
  std::string fontUrl = "/fonts/unicode.lff";
  // Makes the message handler of a new worker (each worker has its own caches).
  std::function<LoadWorker::Handler()> makeHandler;
};

// The user-interface side of loading: owns the one load worker (created on the first
// request, replaced after it fails), numbers requests, routes each request's progress to
// its caller and turns the answer into a result or a LoadError. Every operation and every
// callback runs on the user-interface thread.
class LoadService {
 public:
  using Progress = std::function<void(std::string_view stage, double fraction)>;
  using Completion = std::move_only_function<void(loader::LoadResult<LoadedDrawing>)>;

  explicit LoadService(LoadServiceOptions options);
  ~LoadService();
  LoadService(const LoadService&) = delete;
  LoadService& operator=(const LoadService&) = delete;

  // Starts reading `bytes` (moved to the worker). `done` is called exactly once, unless the
  // request is cancelled or the service is destroyed first. Returns the request id.
  std::int64_t load(loader::Bytes bytes, std::string fileName, Progress progress, Completion done);

  // Abandons request `id`: its callbacks are dropped uncalled and the worker stops working
  // on it within a fraction of a second (or never starts it). Unknown or finished ids are
  // ignored. Destroying the service abandons every pending request the same way.
  void cancel(std::int64_t id);

  [[nodiscard]] std::size_t pendingCount() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// The handler of a production worker: the real pipeline with these outside services.
LoadWorker::Handler makePipelineHandler(PipelineEnvironment env);

}  // namespace tavrin::pipeline
