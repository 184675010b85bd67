/*
 * Runs load requests one after another on a background thread and turns each into messages.
 * LoadWorker owns the thread, the queue and the cancellation flag; its `run` passes each request
 * to the handler with a `send` that throws Cancelled once the request is abandoned. LoadPipeline
 * is such a handler: it gets the font, reads the file, builds the scene and summarizes the
 * drawing. The mutex guards the queue and the worker's state, and is not held while the handler or
 * a sink runs.
 */
#include "pipeline/load_worker.h"

#include <chrono>
#include <exception>
#include <new>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "loader/cancellation.h"
#include "scene/entity_index.h"
#include "scene/scene_builder.h"

namespace tavrin::pipeline {

using loader::Bytes;
using loader::CancelScope;
using loader::Drawing;
using loader::DwgConverter;
using loader::LoadErrorCode;
using loader::readDrawing;
using loader::ReadOptions;
using loader::ReadStats;
using loader::StageProgress;

namespace {

constexpr std::string_view kFontWarning = "Nepodařilo se načíst font – texty nebudou vykresleny.";

constexpr std::chrono::milliseconds kIdleBeforeRelease{1000};

// A big drawing leaves much of its reading's memory behind in the allocator's heap,
// freed but kept, in between what lives on (the scene the interface now holds); only the
// allocator can hand those pages back to the system.
void releaseFreedMemory() noexcept {
#if defined(__GLIBC__)
  // The argument is the spare room to leave at the top of the heap: none.
  malloc_trim(0);
#endif
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

const scene::StrokeFont* LoadPipeline::loadFont(std::string_view url) {
  if (!m_fontLoaded) {
    // Set before the attempt, so a failure is not tried again. Later requests get this first
    // result whatever their `url`.
    m_fontLoaded = true;
    if (m_env.fetchFont) {
      try {
        if (const std::optional<Bytes> bytes = m_env.fetchFont(url)) {
          m_font = scene::StrokeFont::parse(
              std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        }
        // The second font lies beside the first, under the name of its own file.
        const std::string_view folder = url.substr(0, url.rfind('/') + 1);
        // "/fonts/unicode.lff" gives "/fonts/iso3098.lff". Without a slash, rfind returns npos,
        // npos + 1 wraps to 0, and the folder is empty.
        const std::string fallbackUrl = std::string(folder) + "iso3098.lff";
        if (m_font && fallbackUrl != url) {
          if (const std::optional<Bytes> bytes = m_env.fetchFont(fallbackUrl)) {
            if (auto fallback = scene::StrokeFont::parse(std::string_view(
                    reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
              m_font->setFallback(std::move(*fallback));
            }
          }
        }
      } catch (const std::exception&) {
        // Also reached when the second font throws, and then the first is dropped too. A second
        // font that is merely absent or does not parse leaves the first in use.
        m_font.reset();
      }
    }
  }
  return m_font ? &*m_font : nullptr;
}

void LoadPipeline::handle(LoadRequest request, const MessageSink& send) {
  const std::int64_t id = request.id;
  try {
    const scene::StrokeFont* font = loadFont(request.fontUrl);
    send(ProgressMessage{id, "parse", 0});
    // Taken after the font is loaded, so parseMs covers the reading alone.
    const auto start = std::chrono::steady_clock::now();
    const StageProgress progress = [&](double fraction, std::string_view stage) {
      send(
          ProgressMessage{id, stage.empty() ? std::string("parse") : std::string(stage), fraction});
    };
    ReadStats stats;
    const DwgConverter* converter = m_env.convertDwg ? &m_env.convertDwg : nullptr;
    scene::SceneOptions sceneOptions{font};
    // The size must be read here, before the bytes are moved into readDrawing below.
    sceneOptions.workBudget = scene::workBudgetFor(request.bytes.size());
    sceneOptions.threads = m_env.threads;
    ReadOptions readOptions;
    readOptions.threads = m_env.threads;
    auto drawing = readDrawing(std::move(request.bytes), request.fileName, progress, converter,
                               &stats, readOptions);
    if (!drawing) {
      send(ErrorMessage{id, drawing.error().code, drawing.error().detail});
      return;
    }
    const double parseMs = millisecondsSince(start);
    send(ProgressMessage{id, "build", 0});
    sceneOptions.progress = [&](double fraction) { send(ProgressMessage{id, "build", fraction}); };
    LoadedDrawing loaded;
    loaded.scene = scene::buildScene(*drawing, sceneOptions, parseMs);
    loaded.scene.entities =
        std::make_shared<const scene::EntityIndex>(scene::EntityIndex::build(*drawing));
    loaded.drawing = summarize(*drawing, stats.tagCount, parseMs);
    // Frees the drawing before the result is sent; scene, entity index and summary have been made
    // from it by now.
    drawing = Drawing{};  // the drawing never outlives the request
    if (!font) loaded.scene.warnings.emplace_back(kFontWarning);
    send(ResultMessage{id, std::move(loaded)});
  } catch (const Cancelled&) {
    // Cancelled and WorkerFailure do not derive from std::exception, so without these two handlers
    // the catch-all below would turn them into error messages instead of letting them reach `run`.
    throw;
  } catch (const WorkerFailure&) {
    throw;
  } catch (const std::bad_alloc&) {
    send(ErrorMessage{id, LoadErrorCode::internal, "nedostatek paměti"});
  } catch (const std::exception& e) {
    send(ErrorMessage{id, LoadErrorCode::internal, e.what()});
  } catch (...) {
    send(ErrorMessage{id, LoadErrorCode::internal, "neznámá chyba"});
  }
}

LoadWorker::LoadWorker(Handler handler, MessageSink sink, FailureSink onFailure)
    : m_handler(std::move(handler)), m_sink(std::move(sink)), m_onFailure(std::move(onFailure)) {
  // Started in the body, when the members that `run` uses are initialized.
  m_thread = std::thread([this] { run(); });
}

LoadWorker::~LoadWorker() {
  {
    // Changing `m_stopping` under the lock keeps the thread from missing the wake-up between
    // testing `ready` and going to sleep.
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_queue.clear();
    m_cancelCurrent.store(true, std::memory_order_relaxed);
  }
  m_wake.notify_all();
  // The thread uses the members until it ends, so they may be destroyed only after the join.
  if (m_thread.joinable()) m_thread.join();
}

void LoadWorker::post(LoadRequest request) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_failed) return;
    m_queue.push_back(std::move(request));
  }
  m_wake.notify_one();
}

void LoadWorker::cancel(std::int64_t id) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_queue, [id](const LoadRequest& r) { return r.id == id; });
  // `m_current` changes under the same lock, so the flag cannot hit the request that follows `id`.
  if (m_current == id) m_cancelCurrent.store(true, std::memory_order_relaxed);
}

void LoadWorker::run() {
  const MessageSink send = [this](WorkerMessage message) {
    {
      std::lock_guard lock(m_mutex);
      // The lock covers the test but not the sink call, so a slow sink does not hold up `post` or
      // `cancel`.
      if (m_stopping || m_cancelCurrent.load(std::memory_order_relaxed)) throw Cancelled{};
    }
    m_sink(std::move(message));
  };
  const CancelScope scope(m_cancelCurrent);
  const auto ready = [this] { return m_stopping || !m_queue.empty(); };
  bool freed = false;
  while (true) {
    LoadRequest request;
    {
      std::unique_lock lock(m_mutex);
      // Done with a request, the worker gives back what it freed once it has stayed idle
      // a moment: not while the interface takes in the result, nor when the next request
      // would only take the memory again, nor when the program is closing.
      if (freed && !m_wake.wait_for(lock, kIdleBeforeRelease, ready)) {
        // Trimming a large heap can take a while, and `post` must not wait for it. A request that
        // arrives meanwhile is not lost, as the wait below tests `ready` before it sleeps.
        lock.unlock();
        releaseFreedMemory();
        lock.lock();
      }
      m_wake.wait(lock, ready);
      if (m_stopping) return;
      request = std::move(m_queue.front());
      m_queue.pop_front();
      m_current = request.id;
      // Cleared in the same locked step that sets `m_current`: a flag left from the previous
      // request does not stop this one, and a `cancel` for this one that comes later stays in
      // force.
      m_cancelCurrent.store(false, std::memory_order_relaxed);
    }
    try {
      m_handler(std::move(request), send);
    } catch (const Cancelled&) {
      // The request was abandoned; the worker goes on with the next one unless it stops.
    } catch (const WorkerFailure& failure) {
      {
        std::lock_guard lock(m_mutex);
        // Set before the failure is reported, so that from then on `post` drops requests instead
        // of queuing them for a thread that is ending.
        m_failed = true;
        m_queue.clear();
      }
      m_onFailure(failure.message);
      return;
    } catch (const std::exception& e) {
      {
        std::lock_guard lock(m_mutex);
        m_failed = true;
        m_queue.clear();
      }
      m_onFailure(e.what());
      return;
    }
    // Reached after a cancelled request as well, which may have freed just as much.
    freed = true;
    std::lock_guard lock(m_mutex);
    m_current = 0;
    if (m_stopping) return;
  }
}

}  // namespace tavrin::pipeline
