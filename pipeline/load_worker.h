#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "loader/load_error.h"
#include "loader/read_drawing.h"
#include "pipeline/drawing_summary.h"
#include "scene/scene.h"
#include "scene/stroke_font.h"

namespace tavrin::pipeline {

// "load": one drawing to read. `bytes` is moved in; the sender keeps no access.
struct LoadRequest {
  std::int64_t id = 0;
  loader::Bytes bytes;
  std::string fileName;
  std::string fontUrl;
};

// "progress": the request reached `stage` ("parse", "convert", "build"); `fraction` 0..1.
struct ProgressMessage {
  std::int64_t id = 0;
  std::string stage;
  double fraction = 0;
};

// What a load produces: the scene, and a plain description of the read drawing for tools
// that report on the file itself (the Drawing never leaves the worker).
struct LoadedDrawing {
  scene::Scene scene;
  DrawingSummary drawing;
};

// "result": the scene, its arrays moved back.
struct ResultMessage {
  std::int64_t id = 0;
  LoadedDrawing result;
};

// "error": the request failed with a LoadError code and detail.
struct ErrorMessage {
  std::int64_t id = 0;
  loader::LoadErrorCode code = loader::LoadErrorCode::internal;
  std::string detail;
};

using WorkerMessage = std::variant<ProgressMessage, ResultMessage, ErrorMessage>;
using MessageSink = std::function<void(WorkerMessage)>;

// Fetches the bytes at a location (the font asset); none when they cannot be had.
using AssetFetcher = std::function<std::optional<loader::Bytes>(std::string_view url)>;

// What the pipeline needs from outside. An empty `convertDwg` means a build without DWG
// support: DWG files then fail with "dwgNotAvailable".
struct PipelineEnvironment {
  AssetFetcher fetchFont;
  loader::DwgConverter convertDwg;
  // Threads that read a file and build its scene: 0 one per core, 1 the worker's own
  // thread alone (benchmarks compare the two).
  unsigned threads = 0;
};

// The load worker's message handler and the caches that live as long as the worker.
// Runs on the worker thread only.
class LoadPipeline {
 public:
  explicit LoadPipeline(PipelineEnvironment env) : m_env(std::move(env)) {}

  // Answers one request with progress messages and exactly one result or error. Never
  // throws, except that a Cancelled thrown by `send` passes through. Stops early when
  // cancellation is requested for the thread (loader/cancellation.h); the partial result
  // then goes to `send`, which is expected to refuse it with Cancelled.
  void handle(LoadRequest request, const MessageSink& send);

 private:
  // The font is fetched and parsed once and kept, failure included, for the worker's
  // life, so its glyph cache serves every later drawing. Null when it could not be had.
  const scene::StrokeFont* loadFont(std::string_view url);

  PipelineEnvironment m_env;
  bool m_fontLoaded = false;
  std::optional<scene::StrokeFont> m_font;
};

// Thrown by a message sink to abandon the current request (it was cancelled, or the
// worker is stopping).
struct Cancelled {};

// Thrown by a handler to bring the whole worker down, as an uncaught failure would.
struct WorkerFailure {
  std::string message;
};

// One background thread that takes requests in arrival order. `sink` and `onFailure` are
// called on the worker thread. After a WorkerFailure the thread ends and `onFailure` is
// called once with its message; later posts are dropped.
//
// The request being handled has a cancellation flag, installed for the worker thread
// (loader/cancellation.h) and raised by `cancel` or the destructor: every long loop of
// the pipeline polls it, and from then on the sink refuses the request's messages by
// throwing Cancelled, so a cancelled request sends nothing more.
class LoadWorker {
 public:
  using Handler = std::function<void(LoadRequest, const MessageSink&)>;
  using FailureSink = std::function<void(std::string)>;

  LoadWorker(Handler handler, MessageSink sink, FailureSink onFailure);
  // Stops the thread: queued requests are dropped and the current one is cancelled; waits
  // for the thread, which the pipeline's polls keep to well under a second. Called on the
  // owning thread.
  ~LoadWorker();
  LoadWorker(const LoadWorker&) = delete;
  LoadWorker& operator=(const LoadWorker&) = delete;

  void post(LoadRequest request);
  // Abandons request `id`: drops it when queued, cancels it when it is being handled, and
  // does nothing when it is already answered. Any thread.
  void cancel(std::int64_t id);

 private:
  void run();

  Handler m_handler;
  MessageSink m_sink;
  FailureSink m_onFailure;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<LoadRequest> m_queue;
  // Id of the request being handled (0 when idle) and its cancellation flag.
  std::int64_t m_current = 0;
  std::atomic<bool> m_cancelCurrent = false;
  bool m_stopping = false;
  bool m_failed = false;
  std::thread m_thread;
};

}  // namespace tavrin::pipeline
