#include "export/export_worker.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

namespace tavrin::exporting {

struct ExportJob::Shared {
  // Read by the worker, set by the owner.
  std::atomic<bool> cancelled{false};
  // Owner's thread only: guards the posted callbacks.
  bool alive = true;
  Progress onProgress;
  Completion done;
  std::thread thread;
};

ExportJob::ExportJob(ExportWork work, ExportDispatcher post, Progress onProgress, Completion done)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->onProgress = std::move(onProgress);
  m_shared->done = std::move(done);
  std::weak_ptr<Shared> weak = m_shared;
  m_shared->thread = std::thread([weak, post = std::move(post), work = std::move(work)]() mutable {
    // The worker keeps only a weak hold: the owner's side lives as long as the job object.
    const auto cancelled = [&weak] {
      const std::shared_ptr<Shared> s = weak.lock();
      return !s || s->cancelled.load(std::memory_order_relaxed);
    };
    double last = 0;
    const WorkProgress progress = [&](double fraction) {
      if (cancelled()) return false;
      if (fraction >= 1 ? last < 1 : fraction >= last + kProgressStep) {
        last = std::min(fraction, 1.0);
        post([weak, shown = last] {
          const std::shared_ptr<Shared> s = weak.lock();
          if (s && s->alive && s->onProgress) s->onProgress(shown);
        });
      }
      return true;
    };
    ExportOutcome outcome = exportFailure(ExportErrorCode::failed, "export worker");
    try {
      outcome = work(progress);
    } catch (const std::exception& e) {
      outcome = exportFailure(ExportErrorCode::failed, e.what()[0] ? e.what() : "export worker");
    } catch (...) {
      outcome = exportFailure(ExportErrorCode::failed, "export worker");
    }
    if (cancelled()) return;
    post([weak, outcome = std::move(outcome)]() mutable {
      const std::shared_ptr<Shared> s = weak.lock();
      if (!s || !s->alive || !s->done) return;
      // Taken out first: the owner may end the job from inside its completion.
      Completion finish = std::move(s->done);
      s->done = nullptr;
      finish(std::move(outcome));
    });
  });
}

ExportJob::~ExportJob() {
  cancel();
  if (m_shared->thread.joinable()) {
    if (m_shared->thread.get_id() == std::this_thread::get_id()) {
      m_shared->thread.detach();
    } else {
      m_shared->thread.join();
    }
  }
}

void ExportJob::cancel() {
  m_shared->alive = false;
  m_shared->cancelled.store(true, std::memory_order_relaxed);
}

}  // namespace tavrin::exporting
