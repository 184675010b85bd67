/*
 * Runs loads through a LoadService and checks the progress, results and errors that come back. The
 * LoadService tests share one path: a handler factory and a post function go into the options,
 * startLoad submits bytes with a file name, and the callbacks fill an Outcome while the test
 * thread pumps its TestLoop. Handlers are either the real pipeline or small scripted ones that
 * crash, block or answer at once. State used by a handler or by posted tasks is declared before
 * the service, so it is destroyed after it.
 */
#include "pipeline/load_service.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loader/cancellation.h"
#include "loader/dxf_reader.h"
#include "loader/tests/test_support.h"

namespace tavrin::pipeline {
namespace {

using loader::Bytes;
using loader::cancelRequested;
using loader::Drawing;
using loader::LoadError;
using loader::LoadErrorCode;
using loader::LoadResult;
using loader::readDxf;
using loader::test::bytesOf;

// Stands in for the user-interface thread: tasks posted from the worker run when the test
// pumps them, on the test's own thread.
class TestLoop {
 public:
  // The returned function captures this loop by pointer, so the loop has to outlive every copy of
  // it. The tests get that by declaring the loop ahead of the service.
  Dispatcher dispatcher() {
    return [this](std::move_only_function<void()> task) {
      {
        // The inner block releases the mutex before the notification, so the woken thread can take
        // it at once.
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
      }
      m_wake.notify_all();
    };
  }
  // Runs posted tasks until `done` holds; fails the test after a generous timeout.
  template <typename Pred>
  void pumpUntil(Pred done) {
    // One deadline covers the whole call, not each task. It only matters while the queue is empty,
    // because a task that is already queued is still taken and run after it has passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before each task, so pumping stops right after the task that makes
    // it true. Later tasks stay queued for the next call.
    while (!done()) {
      std::move_only_function<void()> task;
      {
        std::unique_lock lock(m_mutex);
        // The predicate covers spurious wakeups and tasks posted before the wait began. FAIL
        // leaves only this function, so the calling test continues with its own checks.
        if (!m_wake.wait_until(lock, deadline, [this] { return !m_tasks.empty(); })) {
          FAIL() << "timed out waiting for the worker";
          return;
        }
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
      }
      // Runs with the mutex released. A task that posts another one would otherwise lock the same
      // non-recursive mutex twice, and the worker could not post while a callback runs.
      task();
    }
  }

 private:
  // Guards m_tasks, which the worker fills and the test thread drains.
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::move_only_function<void()>> m_tasks;
};

// What the callbacks of a load have recorded. Once done is set by a single load, exactly one of
// summary and error holds a value. The fields need no lock because the callbacks run inside
// pumpUntil, on the thread that reads them.
struct Outcome {
  bool done = false;
  std::vector<std::pair<std::string, double>> progress;
  std::optional<LoadedDrawing> summary;
  std::optional<LoadError> error;
};

// The real pipeline handler with its DWG converter replaced by `convert`.
std::function<LoadWorker::Handler()> pipelineWith(loader::DwgConverter convert) {
  return [convert = std::move(convert)] {
    PipelineEnvironment env;
    // Copied rather than moved, so the factory still has its converter when it is called again for
    // another worker.
    env.convertDwg = convert;
    return makePipelineHandler(std::move(env));
  };
}

// Returns the id that cancel takes. Both callbacks keep a reference to out, so it must stay alive
// and at the same address for as long as tasks may be pumped.
std::int64_t startLoad(LoadService& service, std::string text, std::string name, Outcome& out) {
  return service.load(
      bytesOf(text), std::move(name),
      [&out](std::string_view stage, double f) { out.progress.emplace_back(stage, f); },
      [&out](LoadResult<LoadedDrawing> r) {
        out.done = true;
        if (r) {
          out.summary = std::move(*r);
        } else {
          out.error = r.error();
        }
      });
}

// Builds four fixed tags (SECTION, ENTITIES, ENDSEC, EOF) and six for each LINE: its type, the
// layer and four coordinates. Three lines therefore give 3 * 6 + 4 = 22 tags.
std::string smallDxf(int lines) {
  std::string s = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < lines; ++i) s += "0\nLINE\n8\nA\n10\n0\n20\n0\n11\n1\n21\n1\n";
  return s + "0\nENDSEC\n0\nEOF\n";
}

TEST(LoadService, TextDxfProgressStreamAndResult) {
  TestLoop loop;
  // Atomic because the handler increments it on the worker while the test reads it on its own
  // thread.
  std::atomic<int> fontFetches = 0;
  LoadServiceOptions options;
  options.post = loop.dispatcher();
  options.makeHandler = [&] {
    PipelineEnvironment env;
    env.fetchFont = [&](std::string_view) -> std::optional<Bytes> {
      ++fontFetches;
      return std::nullopt;
    };
    return makePipelineHandler(std::move(env));
  };
  LoadService service(std::move(options));
  Outcome first;
  Outcome second;
  startLoad(service, smallDxf(2000), "a.dxf", first);
  startLoad(service, smallDxf(3), "b.dxf", second);
  loop.pumpUntil([&] { return first.done && second.done; });

  ASSERT_TRUE(first.summary.has_value());
  EXPECT_EQ(first.summary->drawing.tagCount, 2000u * 6 + 4);
  EXPECT_EQ(first.summary->scene.layouts[0].entityCount, 2000u);
  // The font failed once and is not fetched again; each scene says so as its last warning.
  EXPECT_EQ(fontFetches.load(), 1);
  ASSERT_FALSE(first.summary->scene.warnings.empty());
  EXPECT_EQ(first.summary->scene.warnings.back(),
            "Nepodařilo se načíst font – texty nebudou vykresleny.");
  ASSERT_TRUE(second.summary.has_value());
  EXPECT_EQ(second.summary->scene.warnings.back(), first.summary->scene.warnings.back());
  EXPECT_EQ(second.summary->scene.layouts[0].entityCount, 3u);

  // "parse" 0, rising "parse" fractions that pass 0.4 on the way to 1, then "build" 0 and
  // rising "build" fractions that pass 0.5 on the way to 1.
  const auto& p = first.progress;
  // Stops the test here on a short list, since front() and begin() + 1 below need entries to
  // exist.
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p.front(), (std::pair<std::string, double>{"parse", 0}));
  EXPECT_EQ(p.back(), (std::pair<std::string, double>{"build", 1}));
  // The exact pair of "build" and 0 marks where the stream changes stage, and splits it into the
  // two ranges checked below.
  const auto build = std::find(p.begin(), p.end(), std::pair<std::string, double>{"build", 0});
  ASSERT_NE(build, p.end());
  double last = 0;
  bool crossed = false;
  for (auto it = p.begin() + 1; it != build; ++it) {
    EXPECT_EQ(it->first, "parse");
    // Parsing may report the same fraction twice, whereas the build loop below uses EXPECT_GT and
    // so demands a strict rise after its opening 0.
    EXPECT_GE(it->second, last);
    last = it->second;
    crossed = crossed || it->second > 0.4;
  }
  EXPECT_TRUE(crossed);
  last = 0;
  bool halfway = false;
  for (auto it = build + 1; it != p.end(); ++it) {
    EXPECT_EQ(it->first, "build");
    EXPECT_GT(it->second, last);
    last = it->second;
    halfway = halfway || (it->second > 0.5 && it->second < 1);
  }
  EXPECT_TRUE(halfway) << "the build moves the bar between its start and its end";
  // The small drawing's progress never reached the big one's callback and vice versa.
  EXPECT_LT(second.progress.size(), first.progress.size());
}

TEST(LoadService, ErrorsComeBackAsLoadErrors) {
  TestLoop loop;
  LoadServiceOptions options;
  options.post = loop.dispatcher();
  options.makeHandler = [] { return makePipelineHandler({}); };
  LoadService service(std::move(options));
  struct Case {
    std::string content;
    std::string name;
    LoadError expected;
  };
  // The environment has no DWG converter, yet AC1009 and AC1099 still report an unsupported
  // version; only the supported AC1015 gets as far as dwgNotAvailable. The same "garbage" bytes
  // count as a corrupted DWG under a .dwg name and as an unknown format under .txt or .dxf.
  const std::vector<Case> cases = {
      {"", "a.dxf", {LoadErrorCode::emptyFile, ""}},
      {"AC1009xxxx", "a.dwg", {LoadErrorCode::unsupportedDwgVersion, "R11/R12"}},
      {"AC1015xxxx", "a.dwg", {LoadErrorCode::dwgNotAvailable, "AutoCAD 2000"}},
      {"AC1099xxxx", "a.dwg", {LoadErrorCode::unsupportedDwgVersion, "AC1099"}},
      {"garbage", "a.dwg", {LoadErrorCode::corrupted, "neplatná hlavička DWG"}},
      {"garbage", "a.txt", {LoadErrorCode::unknownFormat, ""}},
      {"garbage", "a.dxf", {LoadErrorCode::unknownFormat, ""}},
  };
  // Sized once, before any load starts. The callbacks hold references to the elements, and growing
  // the vector later could move them and leave those references dangling.
  std::vector<Outcome> outcomes(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    startLoad(service, cases[i].content, cases[i].name, outcomes[i]);
  }
  loop.pumpUntil([&] {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.done; });
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name + " " + cases[i].content);
    ASSERT_TRUE(outcomes[i].error.has_value());
    EXPECT_EQ(*outcomes[i].error, cases[i].expected);
  }
  // A load that ends in an error leaves the pending set just as a successful one would.
  EXPECT_EQ(service.pendingCount(), 0u);
}

TEST(LoadService, DwgProgressGoesThroughConvert) {
  TestLoop loop;
  LoadServiceOptions options;
  options.post = loop.dispatcher();
  // Ignores its input and returns a one-line drawing, so the added warning is what proves that the
  // converter's drawing reached the scene.
  options.makeHandler = pipelineWith([](const Bytes&) -> LoadResult<Drawing> {
    auto drawing = readDxf(bytesOf(smallDxf(1)), {});
    if (drawing) drawing->warnings.push_back("varování převodu");
    return drawing;
  });
  LoadService service(std::move(options));
  Outcome out;
  startLoad(service, "AC1018 rest of a dwg", "x.dwg", out);
  loop.pumpUntil([&] { return out.done; });
  ASSERT_TRUE(out.summary.has_value());
  EXPECT_EQ(out.summary->scene.format, "DWG");
  EXPECT_EQ(out.summary->scene.warnings.front(), "varování převodu");
  ASSERT_GE(out.progress.size(), 3u);
  EXPECT_EQ(out.progress[0], (std::pair<std::string, double>{"parse", 0}));
  EXPECT_EQ(out.progress[1], (std::pair<std::string, double>{"convert", 0}));
}

TEST(LoadService, TheDwgReadersErrorIsPassedOnUnchanged) {
  TestLoop loop;
  LoadServiceOptions options;
  options.post = loop.dispatcher();
  options.makeHandler = pipelineWith([](const Bytes&) -> LoadResult<Drawing> {
    return std::unexpected(LoadError{LoadErrorCode::corrupted, "LibreDWG: chyba 2048"});
  });
  LoadService service(std::move(options));
  Outcome out;
  startLoad(service, "AC1032....", "x.dwg", out);
  loop.pumpUntil([&] { return out.done; });
  ASSERT_TRUE(out.error.has_value());
  EXPECT_EQ(*out.error, (LoadError{LoadErrorCode::corrupted, "LibreDWG: chyba 2048"}));
}

TEST(LoadService, WorkerFailureFailsAllPendingAndANewWorkerTakesOver) {
  TestLoop loop;
  std::atomic<int> workersMade = 0;
  std::mutex gate;
  gate.lock();  // holds the first worker inside its first request
  LoadServiceOptions options;
  options.post = loop.dispatcher();
  options.makeHandler = [&] {
    // Captured by value below, so each handler keeps the number it was made with even after the
    // counter moves on.
    const int n = ++workersMade;
    return LoadWorker::Handler([n, &gate](LoadRequest request, const MessageSink& send) {
      if (n == 1) {
        // Blocks until the test unlocks the gate. Throwing then unwinds the guard, which releases
        // the mutex again.
        std::lock_guard wait(gate);
        throw WorkerFailure{"worker crashed"};
      }
      send(ErrorMessage{request.id, LoadErrorCode::internal,
                        "served by worker " + std::to_string(n)});
    });
  };
  LoadService service(std::move(options));
  Outcome a;
  Outcome b;
  const auto idA = startLoad(service, "x", "a.dxf", a);
  const auto idB = startLoad(service, "x", "b.dxf", b);
  // Opened only after both loads are submitted, so the crash finds b still pending. It is unlocked
  // on the thread that locked it, as std::mutex requires.
  gate.unlock();
  loop.pumpUntil([&] { return a.done && b.done; });
  EXPECT_EQ(*a.error, (LoadError{LoadErrorCode::internal, "worker crashed"}));
  // This request never reached the handler's throw itself; it fails with the same text because it
  // was pending when the worker died.
  EXPECT_EQ(*b.error, (LoadError{LoadErrorCode::internal, "worker crashed"}));

  Outcome c;
  const auto idC = startLoad(service, "x", "c.dxf", c);
  loop.pumpUntil([&] { return c.done; });
  EXPECT_EQ(*c.error, (LoadError{LoadErrorCode::internal, "served by worker 2"}));
  EXPECT_EQ(workersMade.load(), 2);
  // Ids keep rising across the change of worker, so a late id cannot be confused with one from
  // before the crash.
  EXPECT_LT(idA, idB);
  EXPECT_LT(idB, idC);
}

TEST(LoadService, FailuresInsideTheHandlerBecomeInternalErrors) {
  TestLoop loop;
  LoadServiceOptions options;
  options.post = loop.dispatcher();
  // An ordinary exception, unlike WorkerFailure, costs only the request that raised it, and its
  // what() text becomes the error detail.
  options.makeHandler =
      pipelineWith([](const Bytes&) -> LoadResult<Drawing> { throw std::runtime_error("boom"); });
  LoadService service(std::move(options));
  Outcome out;
  startLoad(service, "AC1015....", "x.dwg", out);
  loop.pumpUntil([&] { return out.done; });
  EXPECT_EQ(*out.error, (LoadError{LoadErrorCode::internal, "boom"}));
  // The worker keeps serving after a failed request.
  Outcome next;
  startLoad(service, smallDxf(1), "y.dxf", next);
  loop.pumpUntil([&] { return next.done; });
  EXPECT_TRUE(next.summary.has_value());
}

// A handler whose request runs until it is cancelled, as a long read or build would, and
// answers every other request at once. Records what it saw on the worker thread.
struct StuckHandler {
  // Guards both lists, which the worker appends to and the tests read while that thread may still
  // be running.
  std::mutex mutex;
  std::vector<std::string> started;
  std::vector<std::string> stopped;

  LoadWorker::Handler handler() {
    return [this](LoadRequest request, const MessageSink& send) {
      {
        std::lock_guard lock(mutex);
        // Recorded before anything else, so a name missing from this list means its request never
        // entered the handler.
        started.push_back(request.fileName);
      }
      if (request.fileName.starts_with("stuck")) {
        // Tells the test that the worker is now inside this request. Without it the test could
        // cancel too early, before the handler had begun.
        send(ProgressMessage{request.id, "build", 0});
        while (!cancelRequested()) std::this_thread::yield();
        std::lock_guard lock(mutex);
        // Reached only once cancellation has been seen. Control then goes on to send an answer as
        // well, which lets the test check that a cancelled load's answer is not delivered.
        stopped.push_back(request.fileName);
      }
      send(ErrorMessage{request.id, LoadErrorCode::internal, "answered " + request.fileName});
    };
  }
};

TEST(LoadService, CancelledRequestsStopAndSendNothingMore) {
  TestLoop loop;
  StuckHandler stuck;
  LoadServiceOptions options;
  options.post = loop.dispatcher();
  options.makeHandler = [&] { return stuck.handler(); };
  LoadService service(std::move(options));
  Outcome running;
  Outcome queued;
  Outcome next;
  const auto runningId = startLoad(service, "x", "stuck.dxf", running);
  const auto queuedId = startLoad(service, "x", "queued.dxf", queued);
  loop.pumpUntil([&] { return !running.progress.empty(); });
  // The queued request is cancelled first, while the stuck one still occupies the worker. In the
  // other order the worker could become free and start queued.dxf before its cancellation arrived.
  service.cancel(queuedId);
  service.cancel(runningId);
  service.cancel(runningId);  // twice, and an unknown id: both ignored
  service.cancel(999);
  startLoad(service, "x", "next.dxf", next);
  // The last load serves as a marker: the worker reaches it after leaving the stuck request, so an
  // answer from that one would have been queued earlier and already pumped.
  loop.pumpUntil([&] { return next.done; });

  EXPECT_EQ(*next.error, (LoadError{LoadErrorCode::internal, "answered next.dxf"}));
  EXPECT_FALSE(running.done);
  EXPECT_FALSE(queued.done);
  EXPECT_EQ(service.pendingCount(), 0u);
  std::lock_guard lock(stuck.mutex);
  // The running request saw its cancellation; the queued one never started.
  EXPECT_EQ(stuck.started, (std::vector<std::string>{"stuck.dxf", "next.dxf"}));
  EXPECT_EQ(stuck.stopped, (std::vector<std::string>{"stuck.dxf"}));
}

TEST(LoadService, DestroyingTheServiceAbandonsTheLoadInFlight) {
  TestLoop loop;
  StuckHandler stuck;
  // Shared by both loads and declared outside the block, so it outlives the service that holds
  // references to it.
  Outcome running;
  {
    LoadServiceOptions options;
    options.post = loop.dispatcher();
    options.makeHandler = [&] { return stuck.handler(); };
    LoadService service(std::move(options));
    startLoad(service, "x", "stuck.dxf", running);
    startLoad(service, "x", "queued.dxf", running);
    loop.pumpUntil([&] { return !running.progress.empty(); });
  }  // would wait for ever if the stuck request were not cancelled
  std::lock_guard lock(stuck.mutex);
  EXPECT_EQ(stuck.stopped, (std::vector<std::string>{"stuck.dxf"}));
  // The queued load was dropped on destruction without its handler call ever starting.
  EXPECT_EQ(stuck.started.size(), 1u);
}

// Nested arrays describe 10^8 instances: the real pipeline is abandoned in the middle of
// its build and the worker goes straight on to the next drawing.
TEST(LoadService, PipelineAbandonsABuildInTheMiddle) {
  TestLoop loop;
  LoadServiceOptions options;
  options.post = loop.dispatcher();
  options.makeHandler = [] { return makePipelineHandler({}); };
  LoadService service(std::move(options));
  // Each INSERT repeats its block in 100 columns and 100 rows, which is 10^4 copies. Block A thus
  // describes 10^4 lines, B 10^8, and the single INSERT of B multiplies that by 10^4 again, so the
  // build cannot finish before the cancel.
  const std::string arrays =
      "0\nSECTION\n2\nBLOCKS\n"
      "0\nBLOCK\n2\nL\n70\n0\n10\n0\n20\n0\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n"
      "0\nENDBLK\n"
      "0\nBLOCK\n2\nA\n70\n0\n10\n0\n20\n0\n0\nINSERT\n8\n0\n2\nL\n70\n100\n71\n100\n0\nENDBLK\n"
      "0\nBLOCK\n2\nB\n70\n0\n10\n0\n20\n0\n0\nINSERT\n8\n0\n2\nA\n70\n100\n71\n100\n0\nENDBLK\n"
      "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nB\n70\n100\n71\n100\n"
      "0\nENDSEC\n0\nEOF\n";
  Outcome big;
  Outcome small;
  const auto bigId = startLoad(service, arrays, "big.dxf", big);
  // Waits for the build stage, so the cancel lands after parsing has ended and tests the build's
  // own checks.
  loop.pumpUntil([&] { return !big.progress.empty() && big.progress.back().first == "build"; });
  service.cancel(bigId);
  startLoad(service, smallDxf(3), "small.dxf", small);
  loop.pumpUntil([&] { return small.done; });
  ASSERT_TRUE(small.summary.has_value());
  EXPECT_EQ(small.summary->scene.stats.segments, 3);
  EXPECT_FALSE(big.done);
}

TEST(LoadError, MessageIsCodeOrCodeAndDetail) {
  // With an empty detail the separator is left out too, and the text is the bare code name.
  EXPECT_EQ((LoadError{LoadErrorCode::tooLarge, ""}).message(), "tooLarge");
  EXPECT_EQ((LoadError{LoadErrorCode::corrupted, "binární DXF nelze přečíst"}).message(),
            "corrupted: binární DXF nelze přečíst");
}

}  // namespace
}  // namespace tavrin::pipeline
