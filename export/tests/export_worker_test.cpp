/*
 * Checks that an ExportJob does its work away from the owner's thread and hands results back on
 * it. The work posts callbacks through a dispatcher into TestLoop's queue, and the test thread
 * runs them from there in runUntil or drain. Callbacks can therefore change plain locals without a
 * lock, while flags set by the work itself are atomic. The loop is declared before the job in each
 * test because the dispatcher keeps a bare pointer to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "export/export_worker.h"

namespace tavrin::exporting {
namespace {

// The owner's event loop: tasks posted by the worker wait here until the test runs them.
class TestLoop {
 public:
  ExportDispatcher dispatcher() {
    return [this](std::move_only_function<void()> task) {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
      m_wake.notify_all();
    };
  }
  // Runs posted tasks until `until` holds (or a generous time has passed).
  template <typename Pred>
  void runUntil(Pred until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!until() && std::chrono::steady_clock::now() < deadline) {
      std::unique_lock lock(m_mutex);
      // The 10 ms limit brings the condition and the deadline up for another look even when
      // nothing is posted.
      m_wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return !m_tasks.empty(); });
      auto tasks = std::move(m_tasks);
      m_tasks.clear();
      // Tasks run with the mutex released, so one may post another without deadlock; that one
      // waits for the next round.
      lock.unlock();
      for (auto& t : tasks) t();
    }
  }
  void drain() {
    std::unique_lock lock(m_mutex);
    auto tasks = std::move(m_tasks);
    m_tasks.clear();
    lock.unlock();
    for (auto& t : tasks) t();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::move_only_function<void()>> m_tasks;
};

TEST(ExportWorker, PassesProgressInStepsAndAnswersOnce) {
  TestLoop loop;
  std::vector<double> progress;
  int answers = 0;
  ExportOutcome outcome;
  ExportJob job(
      [](const WorkProgress& report) -> ExportOutcome {
        // 1001 reports lie 0.001 apart and then 1.0 comes again. In steps of 0.02 at most 51 can
        // pass, counting both 0 and 1, and the repeated 1.0 must not.
        for (int i = 0; i <= 1000; ++i) report(i / 1000.0);
        report(1.0);
        return Bytes{1, 2, 3};
      },
      loop.dispatcher(), [&](double f) { progress.push_back(f); },
      [&](ExportOutcome o) {
        ++answers;
        outcome = std::move(o);
      });
  loop.runUntil([&] { return answers > 0; });
  // Runs whatever was posted after the first answer, so that a second answer would be counted.
  loop.drain();
  ASSERT_EQ(answers, 1);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, (Bytes{1, 2, 3}));
  ASSERT_GE(progress.size(), 40u);
  EXPECT_LE(progress.size(), 51u);
  // Steps of at least 0.02; only the last one, to 1, may be shorter.
  for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
    EXPECT_GE(progress[i] - progress[i - 1], kProgressStep - 1e-12) << i;
  }
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 1);
}

TEST(ExportWorker, TurnsEveryFailureIntoOneError) {
  struct Case {
    const char* name;
    ExportWork work;
    const char* detail;
  };
  Case cases[] = {
      {"an error of the work",
       [](const WorkProgress&) -> ExportOutcome {
         return exportFailure(ExportErrorCode::failed, "disk");
       },
       "disk"},
      {"an exception",
       [](const WorkProgress&) -> ExportOutcome { throw std::runtime_error("broken"); }, "broken"},
      {"something thrown that is no exception",
       [](const WorkProgress&) -> ExportOutcome { throw 42; }, "export worker"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLoop loop;
    int answers = 0;
    ExportOutcome outcome;
    ExportJob job(std::move(c.work), loop.dispatcher(), nullptr, [&](ExportOutcome o) {
      ++answers;
      outcome = std::move(o);
    });
    loop.runUntil([&] { return answers > 0; });
    ASSERT_EQ(answers, 1);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().code, ExportErrorCode::failed);
    EXPECT_EQ(outcome.error().detail, c.detail);
  }
}

TEST(ExportWorker, EndingTheJobStopsTheWorkAndSilencesIt) {
  TestLoop loop;
  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};
  int callbacks = 0;
  {
    ExportJob job(
        [&](const WorkProgress& report) -> ExportOutcome {
          started = true;
          while (report(0.5)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          stopped = true;
          return Bytes{};
        },
        loop.dispatcher(), [&](double) { ++callbacks; }, [&](ExportOutcome) { ++callbacks; });
    while (!started) std::this_thread::yield();
  }
  // Already true when the block ends, so the job's destructor has to wait for the work to return.
  EXPECT_TRUE(stopped);
  // Progress posted before the job ended may still be queued; running it now must reach neither
  // callback.
  loop.drain();
  EXPECT_EQ(callbacks, 0);
}

TEST(ExportWorker, TheOwnerMayEndTheJobFromItsCompletion) {
  TestLoop loop;
  bool done = false;
  std::unique_ptr<ExportJob> job;
  job = std::make_unique<ExportJob>([](const WorkProgress&) -> ExportOutcome { return Bytes{7}; },
                                    loop.dispatcher(), nullptr,
                                    [&](ExportOutcome) {
                                      // Destroys the job while its own completion runs. The next
                                      // line still reads this lambda's captures, so the callback
                                      // has to outlive the job.
                                      job.reset();
                                      done = true;
                                    });
  loop.runUntil([&] { return done; });
  EXPECT_TRUE(done);
  EXPECT_EQ(job, nullptr);
}

}  // namespace
}  // namespace tavrin::exporting
