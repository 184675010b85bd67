#pragma once

#include <memory>

#include "export/export_worker.h"
#include "ui/app/ports.h"

namespace tavrin::app {

// The controller's export runner: one export worker thread per request. Destroying the
// runner (the window is closing) cancels a running request and waits for its thread; no
// callback runs afterwards. User-interface thread only; `post` brings the worker's
// answers there.
class ThreadExportRunner final : public ExportRunner {
 public:
  explicit ThreadExportRunner(exporting::ExportDispatcher post) : m_post(std::move(post)) {}

  void run(exporting::ExportWork work, Progress progress, Completion done) override {
    // A new request replaces a finished job; the controller never runs two at once.
    m_job = std::make_unique<exporting::ExportJob>(
        std::move(work), m_post, std::move(progress),
        [this, done = std::move(done)](exporting::ExportOutcome outcome) mutable {
          Completion finish = std::move(done);
          m_job.reset();
          finish(std::move(outcome));
        });
  }

 private:
  exporting::ExportDispatcher m_post;
  std::unique_ptr<exporting::ExportJob> m_job;
};

}  // namespace tavrin::app
