#pragma once

#include <functional>
#include <memory>

#include "export/export_plan.h"

// The export worker: one thread per request, ended after its one answer. The request's
// work (writing a PDF, encoding a GIF) runs on that thread; progress and the answer reach
// the owner through `post`, on the owner's thread.
namespace tavrin::exporting {

using ExportOutcome = ExportResultOf<Bytes>;
// Called by the work with its share done (0..1); false means the request was cancelled
// and the work should stop.
using WorkProgress = std::function<bool(double fraction)>;
// The work of one request, run on the worker thread.
using ExportWork = std::move_only_function<ExportOutcome(const WorkProgress& progress)>;
// Runs a task on the owner's thread; callable from any thread.
using ExportDispatcher = std::function<void(std::move_only_function<void()>)>;

inline constexpr double kProgressStep = 0.02;

class ExportJob {
 public:
  using Progress = std::function<void(double fraction)>;
  using Completion = std::move_only_function<void(ExportOutcome)>;

  // Starts the thread at once. `onProgress` gets the fraction whenever it has grown by at
  // least kProgressStep since the last one passed on, and when it reaches 1; `done` gets
  // exactly one outcome: the bytes, the work's error, or "failed" with the text of an
  // exception the work let out ("export worker" when it has none). Both run through
  // `post`, never after cancel() or the destructor.
  ExportJob(ExportWork work, ExportDispatcher post, Progress onProgress, Completion done);
  // Cancels and waits for the thread: the work is asked to stop at its next report.
  ~ExportJob();
  ExportJob(const ExportJob&) = delete;
  ExportJob& operator=(const ExportJob&) = delete;

  // No callback runs after this; the thread ends at the work's next report. Owner's
  // thread only.
  void cancel();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};

}  // namespace tavrin::exporting
