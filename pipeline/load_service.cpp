/*
 * Matches the worker's messages to the callbacks of the requests they answer. `load` stores the
 * callbacks under a new id before it posts the request; the worker's sink and failure calls arrive
 * on its own thread and are queued again through `options.post`, so State is touched on one thread
 * and needs no lock. An entry in `pending` means that the request still awaits its answer.
 */
#include "pipeline/load_service.h"

#include <utility>

namespace tavrin::pipeline {

using loader::Bytes;
using loader::LoadError;
using loader::LoadErrorCode;

struct LoadService::State : std::enable_shared_from_this<LoadService::State> {
  struct Pending {
    Progress progress;
    Completion done;
  };

  LoadServiceOptions options;
  std::unique_ptr<LoadWorker> worker;
  // Generation of the current worker, so that a late failure of a replaced worker is not
  // taken for one of its successor.
  std::uint64_t workerGeneration = 0;
  std::int64_t nextId = 1;
  std::map<std::int64_t, Pending> pending;

  LoadWorker& ensureWorker() {
    if (!worker) {
      ++workerGeneration;
      // State owns the worker, and the worker owns these two functions, so a shared pointer in
      // them would keep State alive for good. A task that runs after the service is gone finds
      // nothing to lock and does nothing.
      std::weak_ptr<State> weak = weak_from_this();
      const Dispatcher post = options.post;
      const std::uint64_t generation = workerGeneration;
      auto sink = [weak, post](WorkerMessage message) {
        post([weak, message = std::move(message)]() mutable {
          if (auto self = weak.lock()) self->onMessage(std::move(message));
        });
      };
      auto failure = [weak, post, generation](std::string text) {
        post([weak, generation, text = std::move(text)]() {
          if (auto self = weak.lock()) self->onWorkerFailure(generation, text);
        });
      };
      worker =
          std::make_unique<LoadWorker>(options.makeHandler(), std::move(sink), std::move(failure));
    }
    return *worker;
  }

  void onMessage(WorkerMessage message) {
    const std::int64_t id = std::visit([](const auto& m) { return m.id; }, message);
    auto it = pending.find(id);
    // Messages that were already queued when `cancel` ran end here.
    if (it == pending.end()) return;
    if (auto* p = std::get_if<ProgressMessage>(&message)) {
      // `stage` is a view into this message, valid during the call alone.
      if (it->second.progress) it->second.progress(p->stage, p->fraction);
      return;
    }
    // The entry goes before `done` runs, so a callback that starts or cancels a request finds this
    // one already finished.
    Completion done = std::move(it->second.done);
    pending.erase(it);
    if (auto* r = std::get_if<ResultMessage>(&message)) {
      done(std::move(r->result));
    } else {
      auto& e = std::get<ErrorMessage>(message);
      done(std::unexpected(LoadError{e.code, std::move(e.detail)}));
    }
  }

  void onWorkerFailure(std::uint64_t generation, const std::string& text) {
    if (generation != workerGeneration) return;
    worker.reset();  // forget it: the next request starts a fresh worker
    // `done` may call `load`, which adds to `pending`. Working from a moved-out map keeps such a
    // new request from being failed with the old ones.
    auto failed = std::move(pending);
    pending.clear();
    for (auto& [id, p] : failed) p.done(std::unexpected(LoadError{LoadErrorCode::internal, text}));
  }
};

LoadService::LoadService(LoadServiceOptions options) : m_state(std::make_shared<State>()) {
  m_state->options = std::move(options);
}

LoadService::~LoadService() {
  // A callback may destroy the service while its queued task still holds State, so the worker is
  // stopped here and not left to State's destructor.
  m_state->worker.reset();
}

std::int64_t LoadService::load(Bytes bytes, std::string fileName, Progress progress,
                               Completion done) {
  State& s = *m_state;
  const std::int64_t id = s.nextId++;
  // Stored before the worker is started: if the start fails, onWorkerFailure finds the entry and
  // `done` runs before `load` has returned the id.
  s.pending.emplace(id, State::Pending{std::move(progress), std::move(done)});
  LoadWorker* worker = nullptr;
  try {
    worker = &s.ensureWorker();
  } catch (const std::exception& e) {
    // A worker that cannot start fails the request like any other worker failure.
    s.onWorkerFailure(s.workerGeneration, e.what());
    return id;
  }
  worker->post(LoadRequest{id, std::move(bytes), std::move(fileName), s.options.fontUrl});
  return id;
}

void LoadService::cancel(std::int64_t id) {
  State& s = *m_state;
  if (s.pending.erase(id) == 0) return;
  if (s.worker) s.worker->cancel(id);
}

std::size_t LoadService::pendingCount() const {
  return m_state->pending.size();
}

LoadWorker::Handler makePipelineHandler(PipelineEnvironment env) {
  // std::function needs a copyable target; through the pointer, copies of the handler share one
  // pipeline and its font.
  auto pipeline = std::make_shared<LoadPipeline>(std::move(env));
  return [pipeline](LoadRequest request, const MessageSink& send) {
    pipeline->handle(std::move(request), send);
  };
}

}  // namespace tavrin::pipeline
