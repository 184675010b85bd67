/*
 * Turns a loaded drawing into a scene of flat coordinate, colour and width arrays, with one batch
 * of them per layout and chain of layers. For a layout, buildLayout guesses a centre and size,
 * walks the entities with coordinates stored relative to that centre, walks again if the guess was
 * far off, then moves the arrays to the final origin. The walk goes through entity, which resolves
 * a style and hands the geometry to path, polyline, dot or triangles; insert calls entity again
 * for the contents of a block. Big layouts are cut into pieces walked by builders of their own,
 * which mergePiece joins in entity order. The work budget, layer counts, text index and warnings
 * run on across layouts, so a builder serves one build.
 */
#include "scene/scene_builder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "loader/cancellation.h"
#include "loader/text_case.h"
#include "loader/thread_count.h"
#include "scene/dashes.h"
#include "scene/layer_order.h"
#include "scene/palette.h"
#include "scene/wide_polyline.h"

namespace tavrin::scene {

namespace {

using loader::Entity;
using loader::EntityType;

// Seeds the empty boxes: with the minimum at +inf and the maximum at -inf, a first point sets
// both, and minX <= maxX fails as long as nothing was added.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDegToRad = std::numbers::pi / 180.0;
// An insertion at depth 31 still draws its block, whose contents then sit at depth 32; an
// insertion found there draws no block.
constexpr int kMaxDepth = 32;
constexpr std::int64_t kMaxArrayInstances = 10000;
// A layout walked in parallel has at least this many top-level entities, a piece at least
// this many: fewer are not worth a thread.
constexpr std::size_t kParallelMinEntities = 2048;
constexpr std::size_t kPieceMinEntities = 512;
// Caps a thread count set in the options; the automatic count is used as it comes.
constexpr unsigned kMaxThreads = 64;
constexpr std::string_view kBudgetWarning =
    "Výkres je příliš rozsáhlý – část výkresu nebyla vykreslena.";

// A sheet's unit in millimetres: the plot settings' paper units when they name inches or
// millimetres, else the drawing's insertion units, else millimetres.
double paperMmPerUnit(const loader::Layout& layout, std::int32_t insUnits) {
  if (layout.plotPaperUnits == 0) return 25.4;
  if (layout.plotPaperUnits == 1) return 1;
  switch (insUnits) {
    case 1: return 25.4;   // inches
    case 2: return 304.8;  // feet
    case 5: return 10;     // centimetres
    case 6: return 1000;   // metres
    default: return 1;     // millimetres, unitless and the rest
  }
}

// A colour's four bytes in batch order.
std::array<std::uint8_t, 4> rgba(std::int32_t c) {
  // Alpha sets a negative colour apart from black: -1 gives {0, 0, 0, 0}, while 0 gives {0, 0, 0,
  // 255}. 0xFF8000 becomes {255, 128, 0, 255}.
  if (c < 0) return {0, 0, 0, 0};
  return {static_cast<std::uint8_t>((c >> 16) & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
          static_cast<std::uint8_t>(c & 0xFF), 255};
}

void pushColor(BatchArray<std::uint8_t>& out, std::int32_t c) {
  const auto bytes = rgba(c);
  std::memcpy(out.extend(4), bytes.data(), 4);
}

// Coordinates stored relative to one origin, made relative to another. Computed in 64
// bits; the builder only does this when the two origins are close (see buildLayout).
// Every array holds whole points, and every chunk an even count, so the runs the
// conversion sees start on an x.
std::vector<float> assembleShifted(BatchArray<float>& in, double dx, double dy) {
  // The comparison is exact on purpose: any shift at all, however small, has to go through the
  // conversion.
  if (dx == 0 && dy == 0) return in.assemble();
  return in.assemble([dx, dy](float* v, std::size_t n) {
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      v[i] = static_cast<float>(static_cast<double>(v[i]) + dx);
      v[i + 1] = static_cast<float>(static_cast<double>(v[i + 1]) + dy);
    }
  });
}

// One array's move from the builder's chunks into its home in the scene.
struct Drain {
  // Used to sort the jobs and to decide whether threads pay; it does not steer the move itself.
  std::size_t bytes = 0;
  // Holds references to the source and destination arrays, so both must stay where they are until
  // it has run.
  std::function<void()> run;
};

// Coordinates, moved to the layout's final origin on the way.
void addDrain(std::vector<Drain>& jobs, BatchArray<float>& in, std::vector<float>& out, double dx,
              double dy) {
  // An array without values makes no job, and its destination keeps the empty vector it started
  // with.
  if (in.empty()) return;
  jobs.push_back(
      {in.size() * sizeof(float), [&in, &out, dx, dy] { out = assembleShifted(in, dx, dy); }});
}

// Values moved as they are: colours, widths.
template <class T>
void addDrain(std::vector<Drain>& jobs, BatchArray<T>& in, std::vector<T>& out) {
  // Widths are floats like the coordinates: the missing shift, not the type, picks this overload,
  // so a width is never moved like a point.
  if (in.empty()) return;
  jobs.push_back({in.size() * sizeof(T), [&in, &out] { out = in.assemble(); }});
}

// Runs the drains on up to `threads` threads, the biggest first, when they move at least
// `parallelBytes` in all. Moving a big drawing's scene is bound by memory (every page of
// the destination is fresh, and the kernel clears it first), and the other cores are idle
// once the walk is done. The arrays are independent, and a drawing's geometry spreads
// over several layers, so handing out whole arrays balances well enough.
void runDrains(std::vector<Drain>& jobs, unsigned threads, std::size_t parallelBytes) {
  std::size_t total = 0;
  for (const Drain& d : jobs) total += d.bytes;
  // A single job cannot be shared out, and a small total would be done before the threads had
  // started. On this path an exception simply leaves through the caller.
  if (threads <= 1 || jobs.size() < 2 || total < parallelBytes) {
    for (Drain& d : jobs) d.run();
    return;
  }
  // A large array taken last would keep one thread busy while the others had nothing left to do.
  std::ranges::stable_sort(jobs, std::greater{}, &Drain::bytes);
  // fetch_add gives each index to exactly one thread, so no array is moved twice and the jobs need
  // no lock.
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::exception_ptr failure;
  const auto work = [&] {
    // An exception that leaves a thread's function ends the process, so it is caught here and the
    // first one is kept. The thread that failed stops taking jobs; the others carry on with the
    // rest.
    try {
      for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1)) jobs[i].run();
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  // The calling thread works too, hence the one less: 8 threads and 3 jobs make 2 helpers.
  const std::size_t wanted = std::min<std::size_t>(threads, jobs.size()) - 1;
  for (std::size_t t = 0; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // No thread to be had: the threads there are do the rest.
    }
  }
  work();
  // Joined before any rethrow: the helpers use locals of this function, and destroying a thread
  // that is still joinable ends the process.
  for (std::thread& h : helpers) h.join();
  if (failure) std::rethrow_exception(failure);
}

// Entries the text index will get at least from these entities: one per text, paragraph
// text, dimension and multileader, and one per insertion (most insertions are of named
// blocks, each instance indexed). Room for them up front spares a piece's index
// regrowing, each time into fresh memory; reserved room that is never written costs
// address space only.
std::size_t promisedEntries(std::span<const Entity> entities) noexcept {
  // The result only sizes a reserve. An invisible text that gives no entry, or an array insertion
  // that gives hundreds, changes the memory use and not the scene.
  return static_cast<std::size_t>(std::ranges::count_if(entities, [](const Entity& e) {
    switch (e.type) {
      case EntityType::Text:
      case EntityType::MText:
      case EntityType::Insert:
      case EntityType::Dimension:
      case EntityType::MultiLeader: return true;
      default: return false;
    }
  }));
}

bool finitePoint(double x, double y) {
  return std::isfinite(x) && std::isfinite(y);
}

// A coordinate relative to the provisional origin, subtracted in 64 bits.
float local(double v, double origin) {
  // Subtracting before narrowing is what saves the digits: near 5000000 a float moves in steps of
  // 0.5, so 5000000.123 would lose its fraction, while 0.123 relative to an origin of 5000000
  // keeps it.
  return static_cast<float>(v - origin);
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

// A new builder for each call, because the work done, the counters and the texts pile up during a
// build and build does not reset them.
Scene buildScene(const loader::Drawing& drawing, const SceneOptions& options, double parseMs) {
  return SceneBuilder(drawing, options).build(parseMs);
}

SceneBuilder::SceneBuilder(const loader::Drawing& drawing, const SceneOptions& options)
    : m_drawing(drawing), m_options(options) {
  // A scale of zero would shrink every dash and gap to nothing, so it counts as 1.
  m_ltscale = drawing.header.ltscale == 0 ? 1 : drawing.header.ltscale;
  // The whole budget to begin with; a builder that becomes a piece gives it up in startPiece and
  // draws on the shared pool instead.
  m_allowance = options.workBudget;
}

Scene SceneBuilder::build(double parseMs) {
  const auto start = std::chrono::steady_clock::now();
  Scene scene;
  scene.format = m_drawing.format;
  scene.version = m_drawing.header.version;
  scene.insUnits = m_drawing.header.insUnits;
  // Counts top-level entities only, as advanceProgress is told about those and not about the
  // contents of blocks. Without a callback the total stays zero, which is what stops
  // advanceProgress from calling one.
  if (m_options.progress) {
    for (const loader::Layout& layout : m_drawing.layouts) {
      m_progressTotal += layout.entities->size();
    }
    m_progressNext = 0;
  }
  for (std::size_t i = 0; i < m_drawing.layouts.size(); ++i) {
    scene.layouts.push_back(buildLayout(m_drawing.layouts[i], static_cast<std::int32_t>(i)));
  }
  // Has to follow the layouts, since the walks fill m_layerCounts. The counts are sums over all
  // layouts, and names that the drawing has no layer for do not appear here.
  for (const auto& [name, layer] : m_drawing.layers) {
    LayerInfo info;
    info.name = name;
    info.color = layerColor(layer);
    info.aci = layer.color;
    info.off = layer.off;
    info.frozen = layer.frozen;
    info.locked = layer.locked;
    info.linetype = layer.linetype;
    info.lineweight = layer.lineweight;
    if (auto it = m_layerCounts.find(name); it != m_layerCounts.end()) {
      info.entityCount = it->second;
    }
    scene.layers.push_back(std::move(info));
  }
  // The full share is told here alone: advanceProgress holds it back, because layers, texts and
  // warnings are still to be gathered when the last entity is done.
  if (m_options.progress && m_progressTotal > 0) m_options.progress(1.0);
  sortLayers(scene.layers);
  scene.texts = std::move(m_texts);
  std::unordered_set<std::string_view> seen;
  for (const auto& w : m_drawing.warnings) {
    if (seen.insert(w).second) scene.warnings.push_back(w);
  }
  for (auto& w : m_warnings) {
    if (seen.insert(w).second) scene.warnings.push_back(std::move(w));
  }
  for (const auto& [type, count] : m_drawing.unsupported)
    scene.unsupported.emplace_back(type, count);
  scene.notDrawn = std::move(m_notDrawn);
  scene.stats.entities = m_entityCount;
  scene.stats.segments = m_segmentCount;
  scene.stats.triangles = m_triangleCount;
  scene.stats.parseMs = parseMs;
  scene.stats.buildMs = msSince(start);
  return scene;
}

// A cheap look at the top-level entities, needed before the walk because the tolerance and the
// origin must be known when the first point is stored. Extrusions, bulges and block contents are
// ignored, so the result may be off; buildLayout corrects the centre afterwards, but not the size.
SceneBuilder::Estimate SceneBuilder::estimateSize(const loader::EntityList& entities) const {
  double minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
  auto add = [&](double x, double y) {
    // One infinite or NaN coordinate would otherwise spoil the centre and size for the whole
    // layout.
    if (!finitePoint(x, y)) return;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  };
  for (const Entity& e : entities) {
    switch (e.type) {
      case EntityType::Line: {
        const auto& l = e.as<loader::LineData>();
        add(l.p1.x, l.p1.y);
        add(l.p2.x, l.p2.y);
        break;
      }
      case EntityType::Circle: {
        const auto& c = e.as<loader::CircleData>();
        add(c.center.x - c.radius, c.center.y - c.radius);
        add(c.center.x + c.radius, c.center.y + c.radius);
        break;
      }
      case EntityType::Arc: {
        const auto& c = e.as<loader::ArcData>();
        // The box of the full circle stands in for the arc: it may be too big but never too small,
        // and needs no look at the angles.
        add(c.center.x - c.radius, c.center.y - c.radius);
        add(c.center.x + c.radius, c.center.y + c.radius);
        break;
      }
      case EntityType::Polyline:
        for (const auto& v : e.as<loader::PolylineData>().vertices) add(v.x, v.y);
        break;
      case EntityType::Insert: {
        const auto& p = e.as<loader::InsertData>().position;
        // The position says nothing about where the block's contents land, which is the usual
        // reason for a second walk.
        add(p.x, p.y);
        break;
      }
      case EntityType::Text: {
        const auto& p = e.as<loader::TextData>().position;
        add(p.x, p.y);
        break;
      }
      case EntityType::MText: {
        const auto& p = e.as<loader::MTextData>().position;
        add(p.x, p.y);
        break;
      }
      // A layout of hatches alone, for example, adds no point and falls back to the header's
      // extents below.
      default: break;
    }
  }
  Estimate out;
  const auto& h = m_drawing.header;
  // False when no finite point was added. The centre then comes from the header's extents if they
  // are finite, and otherwise keeps its default.
  if (minX <= maxX && minY <= maxY) {
    out.cx = (minX + maxX) / 2;
    out.cy = (minY + maxY) / 2;
  } else if (h.extMin && h.extMax && finitePoint(h.extMin->x, h.extMin->y) &&
             finitePoint(h.extMax->x, h.extMax->y)) {
    out.cx = (h.extMin->x + h.extMax->x) / 2;
    out.cy = (h.extMin->y + h.extMax->y) / 2;
  }
  double size = std::max(maxX - minX, maxY - minY);
  // Written as !(size > 0) so that it catches NaN as well. With no points the size is -inf, and
  // with a single point it is 0; both land here.
  if (!(size > 0) || !std::isfinite(size)) {
    size = 1000;
    if (h.extMin && h.extMax) {
      size = std::max(h.extMax->x - h.extMin->x, h.extMax->y - h.extMin->y);
    }
    // Reversed extents give a negative size and are refused like enormous ones. The 1e12 limit
    // applies to the header's extents only, not to a size measured from entities.
    if (!(size > 0) || !std::isfinite(size) || size > 1e12) size = 1000;
  }
  out.size = size;
  return out;
}

// Takes what a walk adds to and what outlives the layout, so that a second walk does not count or
// index anything twice. Batches, extents and viewports are left out because walkLayout clears them
// itself; layer chains may stay, as the second walk finds the same ones by key.
SceneBuilder::SceneScope SceneBuilder::saveScope() const {
  return SceneScope{m_texts.size(), m_warnings.size(), m_layerCounts,  m_entityCount,
                    m_segmentCount, m_triangleCount,   m_warnedBlocks, m_notDrawn,
                    m_work,         m_budgetSpent};
}

void SceneBuilder::restoreScope(SceneScope scope) {
  // Cutting back to the old length is enough because a walk only appends. The progress count is
  // not part of the scope; buildLayout puts it back itself.
  m_texts.resize(scope.texts);
  m_warnings.resize(scope.warnings);
  m_layerCounts = std::move(scope.layerCounts);
  m_entityCount = scope.entityCount;
  m_segmentCount = scope.segmentCount;
  m_triangleCount = scope.triangleCount;
  m_warnedBlocks = std::move(scope.warnedBlocks);
  m_notDrawn = std::move(scope.notDrawn);
  m_work = scope.work;
  m_budgetSpent = scope.budgetSpent;
}

// Clears the state that belongs to one layout, then walks its entities in order, here or in
// pieces. The budget, counts, texts and warnings are left as they are.
void SceneBuilder::walkLayout(const loader::Layout& layout, double originX, double originY) {
  m_batches.clear();
  m_batchIndex.clear();
  // The cached batch is an index into the list just cleared; if it were kept, batchFor could hand
  // out a batch that no longer exists.
  m_lastBatchChain = nullptr;
  m_minX = m_minY = kInf;
  m_maxX = m_maxY = -kInf;
  m_viewports.clear();
  m_boundsStack.clear();
  m_originX = originX;
  m_originY = originY;
  const unsigned threads = threadCount();
  const std::size_t n = layout.entities->size();
  const std::size_t piece = m_options.pieceEntities;
  // A piece size set in the options replaces the entity minimum, so even a small layout is split
  // once it exceeds one piece. A halted build stays on the plain loop, where each entity returns
  // at once and progress still counts up.
  if (threads > 1 && !halted() && (piece > 0 ? n > piece : n >= kParallelMinEntities)) {
    walkParallel(layout, threads);
    return;
  }
  // One context for the whole loop, so the layer chain it caches carries over from one entity to
  // the next.
  const BuildContext top;
  for (const Entity& e : *layout.entities) {
    // isModel is passed as noViewports: viewports count on sheets, not in model space.
    entity(e, top, layout.isModel);
    advanceProgress(1);
  }
}

void SceneBuilder::advanceProgress(std::size_t entities) {
  m_progressDone += entities;
  // m_progressNext spaces out the calls: with 5000 entities the step is 50, so the callback is
  // reached about a hundred times and not once per entity.
  if (m_progressDone < m_progressNext || m_progressTotal == 0) return;
  // A layout walked again counts again, so the share is capped and only rises.
  const std::size_t done = std::min(m_progressDone, m_progressTotal);
  const std::size_t step = std::max<std::size_t>(1, m_progressTotal / 100);
  // Not wound back before a second walk, unlike m_progressDone, so nothing is reported until the
  // new walk passes the highest share already told.
  m_progressNext = done + step;
  if (done < m_progressTotal) {
    m_options.progress(static_cast<double>(done) / static_cast<double>(m_progressTotal));
  }
}

unsigned SceneBuilder::threadCount() const noexcept {
  if (m_options.threads > 0) return std::min(m_options.threads, kMaxThreads);
  return loader::automaticThreads();
}

// Gives the same order as the plain loop: a piece is an unbroken run of entities, and the pieces
// are merged by position, not by when they finished. Only where the budget runs out can the result
// depend on timing, since the pool serves whoever asks first.
void SceneBuilder::walkParallel(const loader::Layout& layout, unsigned threads) {
  const loader::EntityList& entities = *layout.entities;
  const std::size_t n = entities.size();
  // Pieces several times the threads, so that one piece of costly entities (paragraph
  // texts, big insertions) does not leave the other threads idle at the end.
  const std::size_t pieceSize = m_options.pieceEntities > 0
                                    ? m_options.pieceEntities
                                    : std::max(kPieceMinEntities, n / (std::size_t{2} * threads));
  // Rounds up so the remainder gets a piece. With 4 threads, 5000 entities give pieces of 625 and
  // a count of 8; 5001 entities give a ninth piece holding one.
  const std::size_t count = (n + pieceSize - 1) / pieceSize;
  PieceShared shared;
  // What this builder has not yet spent becomes the pieces' common pool, so a layout walked in
  // parallel obeys the same limit as one walked alone.
  shared.pool.store(m_budgetSpent ? 0 : std::max<std::int64_t>(0, m_allowance - m_work));
  // One slot per piece, each written by the thread that took its index and read after the join, so
  // the slots need no lock.
  std::vector<std::unique_ptr<SceneBuilder>> pieces(count);
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  // Helpers not yet finished, guarded by the mutex. The calling thread is not counted.
  std::size_t running = 0;
  std::exception_ptr failure;
  // Finished pieces' entities, told by the calling thread alone.
  std::atomic<std::size_t> walked{0};
  const std::thread::id caller = std::this_thread::get_id();
  const auto run = [&] {
    try {
      for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
        auto piece = std::make_unique<SceneBuilder>(m_drawing, m_options);
        piece->startPiece(*this, shared);
        // A context per piece, because chainFor writes its cache into the context: a shared one
        // would be a race, and would hand out chains belonging to another builder.
        const BuildContext top;
        const std::size_t end = std::min(n, (i + 1) * pieceSize);
        piece->m_pieceTexts.reserve(
            promisedEntries(std::span(entities).subspan(i * pieceSize, end - i * pieceSize)));
        for (std::size_t k = i * pieceSize; k < end; ++k) {
          // After a stop or a spent budget the loop still runs to its end, but entity returns at
          // its first check.
          piece->entity(entities[k], top, layout.isModel);
        }
        // What the piece did not use goes back to the others.
        if (!piece->m_budgetSpent && piece->m_allowance > piece->m_work) {
          shared.pool.fetch_add(piece->m_allowance - piece->m_work);
          // Otherwise the units just returned could be spent a second time here.
          piece->m_allowance = piece->m_work;
        }
        // A finished piece keeps its results until the merge, not its scratch: the
        // pattern lines of one big hatch alone can take tens of megabytes.
        piece->releaseScratch();
        for (BatchBuffers& b : piece->m_batches) {
          b.lines.trim();
          b.lineColors.trim();
          b.wide.trim();
          b.wideColors.trim();
          b.wideWidths.trim();
          b.fills.trim();
          b.fillColors.trim();
        }
        // Stored only once complete. A piece that threw leaves its slot null, which is why the
        // failure is rethrown before the merge touches the slots.
        pieces[i] = std::move(piece);
        walked.fetch_add(end - i * pieceSize);
        // exchange takes the sum and zeroes it in one step, so no entity is reported twice. The
        // callback thus runs on the calling thread only.
        if (std::this_thread::get_id() == caller) advanceProgress(walked.exchange(0));
      }
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      // The other threads see this through halted and run through their remaining pieces without
      // drawing.
      shared.stop.store(true);
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      {
        const std::lock_guard lock(mutex);
        // Counted before the thread starts: a helper that finished at once would otherwise
        // subtract itself before it had been added. The catch below takes it back if no thread
        // came.
        ++running;
      }
      helpers.emplace_back([&] {
        run();
        const std::lock_guard lock(mutex);
        --running;
        finished.notify_all();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the threads there are do the pieces.
      const std::lock_guard lock(mutex);
      --running;
      break;
    }
  }
  run();
  {
    // The helpers do not see the load's cancellation (it belongs to this thread): watch
    // for it while they finish.
    std::unique_lock lock(mutex);
    while (running > 0) {
      // The timeout lets the loop ask for cancellation even while no helper finishes. Waking early
      // does no harm, as the count is tested again.
      finished.wait_for(lock, std::chrono::milliseconds(20));
      if (loader::cancelRequested()) shared.stop.store(true);
    }
  }
  // Still needed with running at zero: a helper may be just letting go of the mutex, which is a
  // local of this function.
  for (std::thread& h : helpers) h.join();
  if (failure) std::rethrow_exception(failure);
  // Picks up the pieces the helpers finished after the calling thread last reported.
  advanceProgress(walked.exchange(0));
  // The index is moved once into its final size, and each piece is freed as soon as it
  // is merged, so that the pieces and the merged scene are not all held at once. An eighth
  // more is room for the layouts still to come (a title block's texts on a sheet, say):
  // growing the whole index for them would hold it twice, and room never written costs
  // address space only.
  std::size_t texts = m_texts.size();
  for (const auto& piece : pieces) texts += piece->m_pieceTexts.size();
  m_texts.reserve(texts + texts / 8);
  for (auto& piece : pieces) {
    mergePiece(*piece);
    piece.reset();
  }
}

void SceneBuilder::releaseScratch() {
  // A new empty object replaces each buffer because clear() on a vector keeps its memory. The
  // builder must not be in the middle of an entity when this is called.
  m_scratch = Points();
  m_ring = Points();
  m_pattern = std::vector<double>();
  m_dashes = Dashes();
  m_triangulator = Triangulator();
  m_loops = std::vector<Points>();
  m_fillPoints = Points();
  m_loopTextBoxes = std::vector<std::uint8_t>();
  m_thinPoints = Points();
  m_patternScratch = PatternScratch();
  m_patternLines = PatternLines();
  m_boundsStack = std::vector<Bounds>();
}

// Turns a fresh builder into a piece. Tolerance and origin are copied so that its coordinates can
// be appended to the main builder's without conversion. A set m_shared is what makes halted,
// spend, pushTextEntry and warnOnce behave as in a piece.
void SceneBuilder::startPiece(const SceneBuilder& main, PieceShared& shared) {
  m_shared = &shared;
  // With nothing in hand, the first spend goes to the pool.
  m_allowance = 0;
  m_layoutIndex = main.m_layoutIndex;
  m_tol = main.m_tol;
  m_originX = main.m_originX;
  m_originY = main.m_originY;
  m_minX = m_minY = kInf;
  m_maxX = m_maxY = -kInf;
}

// Moves at least need units from the pool to this piece, or none at all. With 100000 in the pool,
// a need of 1 takes a grant of 65536 and leaves 34464; the next small need takes all of that. A
// need of 70000 is met with exactly 70000.
bool SceneBuilder::drawFromPool(std::int64_t need) {
  // Drawn in grants, so that the threads rarely meet at the pool.
  constexpr std::int64_t kGrant = 1 << 16;
  // Relaxed order is enough: the pool is a bare number, and no other data is handed over through
  // it.
  std::int64_t available = m_shared->pool.load(std::memory_order_relaxed);
  while (available >= need) {
    const std::int64_t take = std::min(available, std::max(need, kGrant));
    // When another thread changed the pool first, or the weak exchange fails for no reason,
    // available is reloaded and the loop tests again whether the need can be met.
    if (m_shared->pool.compare_exchange_weak(available, available - take,
                                             std::memory_order_relaxed)) {
      m_allowance += take;
      return true;
    }
  }
  return false;
}

// Appends one piece's results to this builder. Pieces must come in entity order, since texts,
// warnings, segments and viewports are simply added at the end.
void SceneBuilder::mergePiece(SceneBuilder& piece) {
  m_texts.insert(m_texts.end(), std::make_move_iterator(piece.m_pieceTexts.begin()),
                 std::make_move_iterator(piece.m_pieceTexts.end()));
  // Holds the position in m_warnings and the block name of each warning made by warnOnce, in
  // rising positions, so one cursor walks along with the loop.
  auto keyed = piece.m_keyedWarnings.begin();
  for (std::size_t i = 0; i < piece.m_warnings.size(); ++i) {
    if (keyed != piece.m_keyedWarnings.end() && keyed->first == i) {
      // A piece knows only its own warnings. When two pieces meet the same missing block both
      // warn, and the second text is dropped here; warnings without a key pass unchanged.
      const bool first = m_warnedBlocks.emplace(std::move(keyed->second), true).second;
      ++keyed;
      if (!first) continue;
    }
    m_warnings.push_back(std::move(piece.m_warnings[i]));
  }
  for (auto& [name, count] : piece.m_layerCounts) m_layerCounts[name] += count;
  m_entityCount += piece.m_entityCount;
  m_segmentCount += piece.m_segmentCount;
  m_triangleCount += piece.m_triangleCount;
  for (auto& [type, count] : piece.m_notDrawn) {
    auto it = std::find_if(m_notDrawn.begin(), m_notDrawn.end(),
                           [&type](const auto& entry) { return entry.first == type; });
    if (it == m_notDrawn.end()) {
      m_notDrawn.emplace_back(std::move(type), count);
    } else {
      it->second += count;
    }
  }
  m_work += piece.m_work;
  if (piece.m_budgetSpent) m_budgetSpent = true;
  for (BatchBuffers& from : piece.m_batches) {
    // The piece's chain dies with the piece, and batches are found by the chain's address, so the
    // chain is first exchanged for this builder's own with the same key.
    BatchBuffers& into = batchFor(internChain(*from.chain));
    // The piece's runs start at its own first segment, at the default weight.
    const std::uint64_t offset = into.lines.size() / 4;
    if (from.lines.size() >= 4) {
      // Makes the starting weight explicit. If the lines merged so far end at weight 13 and the
      // piece has no runs, its segments would silently take on 13; the added run at 0 is found to
      // differ and is written at the offset.
      if (from.lineWeights.empty() || from.lineWeights.front().first > 0) {
        from.lineWeights.insert(from.lineWeights.begin(), {0, kDefaultThinWeight});
      }
      for (const LineWeightRun& run : from.lineWeights) {
        if (run.first * 4 >= from.lines.size()) break;
        const std::int32_t before =
            into.lineWeights.empty() ? kDefaultThinWeight : into.lineWeights.back().weight;
        // A run that repeats the weight already in force is left out, so the seams between pieces
        // leave no trace in the run list.
        if (run.weight != before) into.lineWeights.push_back({offset + run.first, run.weight});
      }
    }
    into.lines.append(std::move(from.lines));
    into.lineColors.append(std::move(from.lineColors));
    into.wide.append(std::move(from.wide));
    into.wideColors.append(std::move(from.wideColors));
    into.wideWidths.append(std::move(from.wideWidths));
    into.fills.append(std::move(from.fills));
    into.fillColors.append(std::move(from.fillColors));
    into.infinite.insert(into.infinite.end(), from.infinite.begin(), from.infinite.end());
  }
  // A piece without points still has infinite extents the wrong way round, which change nothing
  // here.
  m_minX = std::min(m_minX, piece.m_minX);
  m_minY = std::min(m_minY, piece.m_minY);
  m_maxX = std::max(m_maxX, piece.m_maxX);
  m_maxY = std::max(m_maxY, piece.m_maxY);
  m_viewports.insert(m_viewports.end(), std::make_move_iterator(piece.m_viewports.begin()),
                     std::make_move_iterator(piece.m_viewports.end()));
}

SceneLayout SceneBuilder::buildLayout(const loader::Layout& layout, std::int32_t index) {
  m_layoutIndex = index;
  const Estimate estimate = estimateSize(*layout.entities);
  // One ten-thousandth of the estimated size: 1000 units give a tolerance of 0.1. The floor keeps
  // it above zero for tiny drawings, as curves are flattened with it.
  m_tol = std::max(estimate.size * 0.0001, 1e-9);
  // Must be taken before the first walk, for it is the state the second walk starts from.
  SceneScope before = saveScope();
  const std::size_t progressBefore = m_progressDone;
  walkLayout(layout, estimate.cx, estimate.cy);
  // Coordinates were stored relative to the estimated centre. When the real geometry lies
  // far from it (block contents far from their insertion points, say), 32-bit values
  // relative to it would lose precision that the final origin keeps: walk again with the
  // real centre, which costs time only for such drawings.
  if (m_minX <= m_maxX && m_minY <= m_maxY) {
    const double cx = (m_minX + m_maxX) / 2;
    const double cy = (m_minY + m_maxY) / 2;
    const double half = std::max(m_maxX - m_minX, m_maxY - m_minY) / 2;
    const double offset = std::max(std::abs(cx - m_originX), std::abs(cy - m_originY));
    // Geometry within 50 units of a centre at 1000000, estimated at 0, is walked again; a centre
    // 30 units off with the same half size is not. The floor of 1e-9 keeps a single point from
    // causing a second walk through rounding. The new walk keeps the tolerance, and its centre is
    // not tested again.
    if (m_options.alwaysRewalk || (std::isfinite(offset) && offset > std::max(half, 1e-9))) {
      restoreScope(std::move(before));
      m_progressDone = progressBefore;
      walkLayout(layout, cx, cy);
    }
  }

  SceneLayout out;
  out.name = layout.name;
  out.isModel = layout.isModel;
  out.entityCount = static_cast<std::int64_t>(layout.entities->size());
  if (!layout.isModel && layout.limMin && layout.limMax && layout.limMax->x > layout.limMin->x &&
      layout.limMax->y > layout.limMin->y) {
    // Limits that are missing, empty or reversed give no paper, and the sheet is then bounded by
    // its contents.
    out.paper = Bounds{layout.limMin->x, layout.limMin->y, layout.limMax->x, layout.limMax->y};
  }
  if (!layout.isModel) out.mmPerUnit = paperMmPerUnit(layout, m_drawing.header.insUnits);
  // Gathered in drawing coordinates from the geometry, paper and viewports, so it has to be done
  // before the viewports are moved to the origin below.
  std::optional<Bounds> bounds;
  auto unite = [&bounds](const Bounds& b) {
    if (!bounds) {
      bounds = b;
      return;
    }
    bounds->minX = std::min(bounds->minX, b.minX);
    bounds->minY = std::min(bounds->minY, b.minY);
    bounds->maxX = std::max(bounds->maxX, b.maxX);
    bounds->maxY = std::max(bounds->maxY, b.maxY);
  };
  if (m_minX <= m_maxX && m_minY <= m_maxY) unite(Bounds{m_minX, m_minY, m_maxX, m_maxY});
  if (out.paper) unite(*out.paper);
  for (const SceneViewport& v : m_viewports) {
    unite(Bounds{v.cx - v.width / 2, v.cy - v.height / 2, v.cx + v.width / 2, v.cy + v.height / 2});
  }
  out.bounds = bounds;
  if (bounds) {
    // The centre of the bounds keeps the largest coordinate down to half their extent, where a
    // float has the most digits to spare. With nothing to bound, the origin keeps its default.
    out.originX = (bounds->minX + bounds->maxX) / 2;
    out.originY = (bounds->minY + bounds->maxY) / 2;
  }
  // Every batch gets its place first, so that the arrays can be moved in any order.
  const double dx = m_originX - out.originX;
  const double dy = m_originY - out.originY;
  // Sized once and not grown afterwards: the drains keep references into these batches, which a
  // reallocation would leave dangling.
  out.batches.resize(m_batches.size());
  std::vector<Drain> drains;
  // Seven arrays of a batch can need a drain: coordinates and colours for lines, wide lines and
  // fills, and the wide widths.
  drains.reserve(m_batches.size() * 7);
  for (std::size_t i = 0; i < m_batches.size(); ++i) {
    BatchBuffers& b = m_batches[i];
    Batch& batch = out.batches[i];
    // Copied, not moved: the chain stays with the builder, and later layouts may use it again.
    batch.key = b.chain->key;
    batch.layers = b.chain->layers;
    addDrain(drains, b.lines, batch.lines, dx, dy);
    addDrain(drains, b.lineColors, batch.lineColors);
    batch.lineWeights = std::move(b.lineWeights);
    addDrain(drains, b.wide, batch.wide, dx, dy);
    addDrain(drains, b.wideColors, batch.wideColors);
    addDrain(drains, b.wideWidths, batch.wideWidths);
    addDrain(drains, b.fills, batch.fills, dx, dy);
    addDrain(drains, b.fillColors, batch.fillColors);
    batch.infinite = std::move(b.infinite);
    for (InfiniteLine& line : batch.infinite) {
      // Here the whole final origin is taken off, not the difference of two origins as for the
      // arrays above.
      line.x -= out.originX;
      line.y -= out.originY;
    }
  }
  runDrains(drains, threadCount(), m_options.parallelDrainBytes);
  // Only after the drains have run, since they read from these buffers. m_batchIndex and the
  // cached batch still point at the old entries until walkLayout resets them.
  m_batches.clear();
  for (SceneViewport& v : m_viewports) {
    v.cx -= out.originX;
    v.cy -= out.originY;
  }
  out.viewports = std::move(m_viewports);
  m_viewports.clear();
  return out;
}

const loader::Layer* SceneBuilder::findLayer(const std::string& name) {
  // Neighbouring entities often share a layer, so the last answer is kept, a missing layer
  // included. The cache stores the address of the name, so the string passed in must live until
  // the next call.
  if (m_lastLayerName && *m_lastLayerName == name) return m_lastLayer;
  m_lastLayerName = &name;
  m_lastLayer = m_drawing.layers.find(name);
  return m_lastLayer;
}

// Finds the chain for an entity: the layers of the insertions around it followed by its own,
// without repeats. Inside A then B, an entity on C gets A, B, C, while one on A gets the parent
// chain itself. Equal chains share one object, so addresses can be compared.
const LayerChain* SceneBuilder::chainFor(const BuildContext& ctx, const std::string& layer) {
  // Valid without looking at the parent, because the cache lives in the context and a context has
  // one parent chain.
  if (ctx.lastLayer && *ctx.lastLayer == layer) return ctx.lastChain;
  const LayerChain* parent = ctx.chain;
  const bool contained = parent && std::find(parent->layers.begin(), parent->layers.end(), layer) !=
                                       parent->layers.end();
  const LayerChain* result = parent;
  if (!contained) {
    m_keyScratch.clear();
    if (parent) {
      m_keyScratch = parent->key;
      // The separator keeps apart chains whose names run together alike: without it, AB then C and
      // A then BC would both read ABC.
      m_keyScratch += '\x01';
    }
    m_keyScratch += layer;
    auto it = m_chains.find(m_keyScratch);
    if (it == m_chains.end()) {
      // Held through a pointer so that its address stays put while the map grows; styles, contexts
      // and batches all refer to chains by address.
      auto chain = std::make_unique<LayerChain>();
      if (parent) chain->layers = parent->layers;
      chain->layers.push_back(layer);
      chain->key = m_keyScratch;
      it = m_chains.emplace(m_keyScratch, std::move(chain)).first;
    }
    result = it->second.get();
  }
  ctx.lastLayer = &layer;
  ctx.lastChain = result;
  return result;
}

// Settles what an entity inherits from its layer or from the insertion around it. The result holds
// pointers and views into the entity, layer and context, so it is meant for use while those are
// alive.
ResolvedStyle SceneBuilder::style(const Entity& e, const BuildContext& ctx) {
  ResolvedStyle s;
  // Contents on layer "0" take on the layer of the insertion. At the top of a layout there is no
  // such layer, and "0" stands.
  s.layer = (e.layer == "0" && ctx.blockLayer) ? ctx.blockLayer : &e.layer.str();
  const loader::Layer* layer = findLayer(*s.layer);

  if (e.trueColor) {
    // Pure white is treated like colour 7, as the foreground. The mask drops anything above the 24
    // colour bits first.
    s.color = (*e.trueColor & 0xFFFFFF) == 0xFFFFFF ? kForeground : (*e.trueColor & 0xFFFFFF);
  } else if (e.color == 256 || e.color < 0 || e.color > 256) {
    // 256 means by layer, and numbers outside 0 to 256 are handled the same way. An unknown layer
    // gives the foreground.
    s.color = layer ? layerColor(*layer) : kForeground;
  } else if (e.color == 0) {
    s.color = ctx.blockColor;
  } else if (e.color == 7) {
    s.color = kForeground;
  } else {
    s.color = aciColor(e.color);
  }

  if (e.linetype == "BYLAYER") {
    s.ltName = layer ? std::string_view(layer->linetype) : std::string_view("CONTINUOUS");
  } else if (e.linetype == "BYBLOCK") {
    s.ltName = ctx.blockLinetype;
  } else {
    s.ltName = e.linetype.view();
  }
  // A linetype of shapes (ZIGZAG, BATTING) without its shape file would leave only the
  // dots between the shapes: its line is drawn continuous instead.
  if (s.ltName != "CONTINUOUS" && s.ltName != "BYLAYER" && s.ltName != "BYBLOCK") {
    if (const loader::Linetype* lt = m_drawing.linetypes.find(s.ltName);
        lt && lt->pattern.size() >= 2 && !lt->hasShapes) {
      s.pattern = &lt->pattern;
      s.patternScale = m_ltscale * (e.ltscale == 0 ? 1 : e.ltscale);
    }
  }

  std::int32_t lw = e.lineweight;
  if (lw == -1) {
    lw = layer ? layer->lineweight : -3;
  } else if (lw == -2) {
    lw = ctx.blockLineweight;
  }
  // Covers the default weight and an inherited weight that is itself unresolved: -1 on a layer
  // holding -3 ends as 25, which is 0.25 mm.
  s.lw = lw < 0 ? 25 : lw;
  s.chain = chainFor(ctx, *s.layer);
  return s;
}

BatchBuffers& SceneBuilder::batch(const ResolvedStyle& style) {
  return batchFor(style.chain);
}

BatchBuffers& SceneBuilder::batchFor(const LayerChain* chain) {
  if (chain == m_lastBatchChain) return m_batches[m_lastBatch];
  // The index is recorded before the batch exists: the current size is the very place emplace_back
  // fills next.
  auto [it, inserted] = m_batchIndex.try_emplace(chain, m_batches.size());
  if (inserted) {
    m_batches.emplace_back();
    m_batches.back().chain = chain;
  }
  m_lastBatchChain = chain;
  m_lastBatch = it->second;
  return m_batches[it->second];
}

const LayerChain* SceneBuilder::internChain(const LayerChain& chain) {
  // Copies the chain when the key is new, so nothing here refers to the builder it came from.
  auto it = m_chains.find(chain.key);
  if (it == m_chains.end()) {
    it = m_chains.emplace(chain.key, std::make_unique<LayerChain>(chain)).first;
  }
  return it->second.get();
}

void SceneBuilder::track(double x, double y) noexcept {
  // A non-finite point must not poison the extents (and through them every coordinate of
  // the layout); it is still emitted, where the renderer simply cannot show it.
  if (!finitePoint(x, y)) return;
  m_minX = std::min(m_minX, x);
  m_minY = std::min(m_minY, y);
  m_maxX = std::max(m_maxX, x);
  m_maxY = std::max(m_maxY, y);
  // Only the innermost open box grows; insert passes it on to the one around it with mergeBounds
  // when the instance ends.
  if (!m_boundsStack.empty()) {
    Bounds& b = m_boundsStack.back();
    b.minX = std::min(b.minX, x);
    b.minY = std::min(b.minY, y);
    b.maxX = std::max(b.maxX, x);
    b.maxY = std::max(b.maxY, y);
  }
}

void SceneBuilder::mergeBounds(const Bounds& box) noexcept {
  // At the top of a layout no box is open. The layout's extents need nothing either, as track has
  // already given them these points.
  if (m_boundsStack.empty()) return;
  Bounds& b = m_boundsStack.back();
  b.minX = std::min(b.minX, box.minX);
  b.minY = std::min(b.minY, box.minY);
  b.maxX = std::max(b.maxX, box.maxX);
  b.maxY = std::max(b.maxY, box.maxY);
}

bool SceneBuilder::halted() const noexcept {
  if (m_budgetSpent) return true;
  // Outside a parallel walk there is no shared flag, and cancellation is asked for directly.
  if (!m_shared) return loader::cancelRequested();
  if (m_shared->stop.load(std::memory_order_relaxed)) return true;
  // Only the calling thread of the build sees the load's cancellation; it passes the word
  // on to the other pieces.
  if (!loader::cancelRequested()) return false;
  m_shared->stop.store(true, std::memory_order_relaxed);
  return true;
}

// Charged before the work is done, so arrays cannot outgrow the budget. With an allowance of 100
// and 98 used, a charge of 5 asks the pool for the missing 3. After a refusal the builder stays
// halted, and the early return keeps the warning from being added again.
bool SceneBuilder::spend(std::int64_t units) {
  if (m_budgetSpent) return false;
  m_work += units;
  if (m_work <= m_allowance) return true;
  if (m_shared && drawFromPool(m_work - m_allowance)) return true;
  m_budgetSpent = true;
  m_warnings.emplace_back(kBudgetWarning);
  return false;
}

// In a piece this is an estimate: the other threads draw on the same pool, so what it reports may
// be gone by the time it is spent.
std::int64_t SceneBuilder::budgetLeft() const noexcept {
  if (m_budgetSpent) return 0;
  std::int64_t left = m_allowance - m_work;
  if (m_shared) left += m_shared->pool.load(std::memory_order_relaxed);
  return std::max<std::int64_t>(0, left);
}

// Ends the drawing just as a refused charge does, for a caller that cut its own work short before
// it could be charged.
void SceneBuilder::exhaustBudget() {
  if (m_budgetSpent) return;
  m_budgetSpent = true;
  m_warnings.emplace_back(kBudgetWarning);
}

void SceneBuilder::pushTextEntry(TextEntry entry) {
  // An entry is paid for like geometry, since an array of blocks can make thousands of them; one
  // that cannot be paid for is dropped.
  if (halted() || !spend(kIndexEntryCost)) return;
  (m_shared ? m_pieceTexts : m_texts).push_back(std::move(entry));
}

void SceneBuilder::countLayer(const std::string& name) {
  // Called for each occurrence drawn, so a line in a block inserted five times adds five.
  ++m_layerCounts[name];
  ++m_entityCount;
}

// Draws a line through flat x, y pairs given in the entity's own coordinates, cut into dashes when
// the style has a pattern. It goes on to polyline and dot, which apply the transform and do the
// charging.
void SceneBuilder::path(std::span<const double> points, bool closed, const Affine& m,
                        const ResolvedStyle& style) {
  const std::size_t n = points.size() / 2;
  if (n == 0 || halted()) return;
  if (n == 1) {
    dot(points[0], points[1], m, style);
    return;
  }
  std::span<const double> pts = points;
  if (closed) {
    // The first point is repeated at the end in a copy, so the dash pattern runs on across the
    // closing segment and the caller's points stay untouched.
    m_ring.assign(points.begin(), points.end());
    m_ring.push_back(points[0]);
    m_ring.push_back(points[1]);
    pts = m_ring;
  }
  if (style.pattern) {
    // Cut in the entity's own coordinates, so dashes scale with the insertions around it.
    m_pattern.clear();
    // A negative scale would swap dashes and gaps.
    const double scale = std::abs(style.patternScale);
    for (const double e : *style.pattern) m_pattern.push_back(e * scale);
    // When no dashes come of it, the line falls through and is drawn whole.
    if (applyDashes(pts, m_pattern, m_dashes)) {
      // A fine pattern on a long line makes a great many dashes, so the loop asks each time
      // whether the budget still holds.
      for (std::size_t k = 0; k < m_dashes.count() && !halted(); ++k) {
        polyline(m_dashes.dash(k), m, style);
      }
      for (std::size_t k = 0; k + 1 < m_dashes.dots.size() && !halted(); k += 2) {
        dot(m_dashes.dots[k], m_dashes.dots[k + 1], m, style, 0);
      }
      return;
    }
  }
  polyline(pts, m, style);
}

// Emits n - 1 separate segments of four floats for n points, so a batch can hold many lines end to
// end without marking where one stops. With thin set, a heavy weight is drawn as a thin line all
// the same.
void SceneBuilder::polyline(std::span<const double> points, const Affine& m,
                            const ResolvedStyle& style, bool thin) {
  const std::size_t n = points.size() / 2;
  BatchBuffers& b = batch(style);
  if (n == 0 || halted()) return;
  // Paid for before extend reserves the room, so a refused line takes no memory.
  if (n >= 2 && !spend(static_cast<std::int64_t>(n - 1))) return;
  // Weights are hundredths of a millimetre: from 0.30 mm up a segment carries a width of its own,
  // while thinner ones are described by the runs in lineWeights.
  const bool wide = !thin && style.lw >= 30;
  Vec2 prev = transformPoint(m, points[0], points[1]);
  track(prev.x, prev.y);
  // A single point widens the extents but draws nothing.
  if (n < 2) return;
  const auto color = rgba(style.color);
  const std::size_t segments = n - 1;
  if (wide) {
    float* xy = b.wide.extend(4 * segments);
    std::uint8_t* colors = b.wideColors.extend(4 * segments);
    float* widths = b.wideWidths.extend(segments);
    const auto width = static_cast<float>(style.lw / 100.0);
    for (std::size_t i = 1; i < n; ++i) {
      const Vec2 p = transformPoint(m, points[2 * i], points[2 * i + 1]);
      track(p.x, p.y);
      xy[0] = local(prev.x, m_originX);
      xy[1] = local(prev.y, m_originY);
      xy[2] = local(p.x, m_originX);
      xy[3] = local(p.y, m_originY);
      xy += 4;
      std::memcpy(colors, color.data(), 4);
      colors += 4;
      *widths++ = width;
      prev = p;
    }
  } else {
    // Must come before extend, as it takes the present segment count as the start of the new
    // weight.
    noteThinWeight(b, style.lw);
    float* xy = b.lines.extend(4 * segments);
    // Thin lines have a colour at both ends, eight bytes a segment; wide ones have four bytes for
    // the whole segment.
    std::uint8_t* colors = b.lineColors.extend(8 * segments);
    for (std::size_t i = 1; i < n; ++i) {
      const Vec2 p = transformPoint(m, points[2 * i], points[2 * i + 1]);
      track(p.x, p.y);
      xy[0] = local(prev.x, m_originX);
      xy[1] = local(prev.y, m_originY);
      xy[2] = local(p.x, m_originX);
      xy[3] = local(p.y, m_originY);
      xy += 4;
      std::memcpy(colors, color.data(), 4);
      std::memcpy(colors + 4, color.data(), 4);
      colors += 8;
      prev = p;
    }
  }
  m_segmentCount += static_cast<std::int64_t>(segments);
}

// Weights are kept as runs: a run holds from its first segment up to the next run. Ten segments at
// the default, five at 13 and then the default again give {10, 13} and {15, default}; segments
// before the first run have the default weight.
void SceneBuilder::noteThinWeight(BatchBuffers& b, std::int32_t lw) {
  std::vector<LineWeightRun>& runs = b.lineWeights;
  const std::uint64_t at = b.lines.size() / 4;
  const auto weightBefore = [&runs](std::size_t n) {
    return n == 0 ? kDefaultThinWeight : runs[n - 1].weight;
  };
  if (!runs.empty() && runs.back().first == at) {
    // Nothing was drawn at the last weight: it changes in place, or goes.
    runs.pop_back();
  }
  // Compared after the removal above, so a change that was undone before anything was drawn leaves
  // no run behind.
  if (weightBefore(runs.size()) != lw) runs.push_back({at, lw});
}

// A dot is a wide segment whose two ends coincide, whatever the style's line weight. It costs one
// unit but is not counted among the segments.
void SceneBuilder::dot(double x, double y, const Affine& m, const ResolvedStyle& style,
                       double width) {
  BatchBuffers& b = batch(style);
  if (halted() || !spend(1)) return;
  const Vec2 p = transformPoint(m, x, y);
  track(p.x, p.y);
  const float lx = local(p.x, m_originX);
  const float ly = local(p.y, m_originY);
  float* xy = b.wide.extend(4);
  xy[0] = xy[2] = lx;
  xy[1] = xy[3] = ly;
  pushColor(b.wideColors, style.color);
  *b.wideWidths.extend(1) = static_cast<float>(width);
}

void SceneBuilder::triangles(std::span<const double> points, const Affine& m,
                             const ResolvedStyle& style) {
  BatchBuffers& b = batch(style);
  // Six numbers make a triangle, and a rest too short for one is dropped: 14 numbers give 2
  // triangles, or 6 vertices.
  const std::size_t n = (points.size() / 6) * 3;
  if (n == 0 || halted() || !spend(static_cast<std::int64_t>(n / 3))) return;
  const auto color = rgba(style.color);
  float* xy = b.fills.extend(2 * n);
  std::uint8_t* colors = b.fillColors.extend(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = transformPoint(m, points[2 * i], points[2 * i + 1]);
    track(p.x, p.y);
    xy[2 * i] = local(p.x, m_originX);
    xy[2 * i + 1] = local(p.y, m_originY);
    std::memcpy(colors + 4 * i, color.data(), 4);
  }
  m_triangleCount += static_cast<std::int64_t>(n / 3);
}

void SceneBuilder::notDrawn(std::string_view type) {
  // A linear search keeps the types in the order they first turned up, and mergePiece preserves
  // that order across pieces.
  for (auto& [name, count] : m_notDrawn) {
    if (name == type) {
      ++count;
      return;
    }
  }
  m_notDrawn.emplace_back(std::string(type), 1);
}

// The one way in for every entity, at the top of a layout or inside a block. It charges, skips,
// resolves the style and passes on to the method for the type; insert comes back here for the
// contents of its block.
void SceneBuilder::entity(const Entity& e, const BuildContext& ctx, bool noViewports) {
  // Charged before the test for invisibility, so a block full of invisible entities still uses up
  // budget.
  if (halted() || !spend(1)) return;
  if (e.invisible) return;
  if (e.type == EntityType::Viewport) {
    if (!noViewports && ctx.depth == 0) viewport(e, e.as<loader::ViewportData>(), ctx);
    return;
  }
  const ResolvedStyle s = style(e, ctx);
  // An insertion is not counted itself; the entities it brings in are, each on its own layer.
  if (e.type != EntityType::Insert) countLayer(*s.layer);
  // Curves are flattened before the transform, so the tolerance is turned into the entity's units:
  // 0.1 under a tenfold insertion becomes 0.01.
  const double localTol = m_tol / meanScale(ctx.m);

  switch (e.type) {
    case EntityType::Line: {
      const auto& l = e.as<loader::LineData>();
      const double pts[4] = {l.p1.x, l.p1.y, l.p2.x, l.p2.y};
      path(pts, false, ctx.m, s);
      break;
    }
    case EntityType::Point: point(e.as<loader::PointData>(), ctx, s); break;
    case EntityType::Circle: {
      const auto& c = e.as<loader::CircleData>();
      const Affine m = withOcs(ctx.m, e.extrusion, c.center.z);
      m_scratch.clear();
      appendArc(m_scratch, c.center.x, c.center.y, c.radius, 0, 2 * std::numbers::pi,
                m_tol / meanScale(m));
      Points pts;
      // The points are held in a local while path runs, so no callee can overwrite them through
      // m_scratch; swapping back keeps the memory for the next curve.
      pts.swap(m_scratch);
      path(pts, false, m, s);
      pts.swap(m_scratch);
      break;
    }
    case EntityType::Arc: {
      const auto& a = e.as<loader::ArcData>();
      const Affine m = withOcs(ctx.m, e.extrusion, a.center.z);
      m_scratch.clear();
      appendArc(m_scratch, a.center.x, a.center.y, a.radius, a.startAngle * kDegToRad,
                arcSweep(a.startAngle, a.endAngle), m_tol / meanScale(m));
      Points pts;
      pts.swap(m_scratch);
      path(pts, false, m, s);
      pts.swap(m_scratch);
      break;
    }
    case EntityType::Ellipse: {
      const auto& el = e.as<loader::EllipseData>();
      // An ellipse is given in world coordinates, so withOcs is not applied. An extrusion pointing
      // down only turns the minor axis round, which the negative ratio does.
      const double ratio = (e.extrusion && e.extrusion->z < 0) ? -el.ratio : el.ratio;
      const Points pts = ellipsePoints(el.center.x, el.center.y, el.majorAxis.x, el.majorAxis.y,
                                       ratio, el.startParam, el.endParam, localTol);
      path(pts, false, ctx.m, s);
      break;
    }
    case EntityType::Polyline: polylineEntity(e, e.as<loader::PolylineData>(), ctx, s); break;
    case EntityType::Mesh: {
      const auto& edges = e.as<loader::MeshData>().edges;
      for (std::size_t i = 0; i + 3 < edges.size(); i += 4) {
        // Goes straight to polyline, so edges are drawn without a dash pattern.
        polyline(std::span<const double>(edges.data() + i, 4), ctx.m, s);
      }
      break;
    }
    case EntityType::Spline: spline(e.as<loader::SplineData>(), ctx, s); break;
    case EntityType::Face3d: {
      const auto& f = e.as<loader::FaceData>();
      for (int i = 0; i < 4; ++i) {
        // A set bit hides the edge that starts at that corner: flags of 5 hide the first and third
        // edges and leave those from corner 1 to 2 and from 3 back to 0.
        if (f.edgeFlags & (1 << i)) continue;
        const auto& a = f.points[static_cast<std::size_t>(i)];
        const auto& b = f.points[static_cast<std::size_t>((i + 1) % 4)];
        // A triangle is stored with a corner repeated, which would give an edge of no length. An
        // edge running straight along z vanishes in plan as well.
        if (a.x == b.x && a.y == b.y) continue;
        const double pts[4] = {a.x, a.y, b.x, b.y};
        polyline(pts, ctx.m, s);
      }
      break;
    }
    case EntityType::Insert: insert(e, e.as<loader::InsertData>(), ctx, s); break;
    case EntityType::Text: {
      const auto& t = e.as<loader::TextData>();
      text(e, t, t.text, ctx, s, ctx.textKind.value_or("TEXT"));
      break;
    }
    case EntityType::Attrib: {
      const auto& t = e.as<loader::TextData>();
      text(e, t, t.text, ctx, s, "ATTRIB");
      break;
    }
    case EntityType::MText:
      mtext(e.as<loader::MTextData>(), ctx, s, ctx.textKind.value_or("MTEXT"), e.extrusion);
      break;
    case EntityType::Attdef:
      // A definition shows its tag where it is drawn at all: at the top of a layout,
      // never in the blocks it defines attributes for.
      if (ctx.depth == 0) {
        const auto& t = e.as<loader::TextData>();
        text(e, t, t.tag ? std::string_view(*t.tag) : std::string_view(t.text), ctx, s,
             std::nullopt);
      }
      break;
    case EntityType::Hatch: hatch(e, e.as<loader::HatchData>(), ctx, s); break;
    case EntityType::Solid:
    case EntityType::Trace: solid(e, e.as<loader::FaceData>(), ctx, s); break;
    case EntityType::Dimension:
      dimension(e.as<loader::DimensionData>(), ctx, s, noViewports);
      break;
    case EntityType::Leader: leader(e.as<loader::LeaderData>(), ctx, s); break;
    case EntityType::MultiLeader: multiLeader(e.as<loader::MultiLeaderData>(), ctx, s); break;
    // Dealt with before the switch; listed so that the type has a case.
    case EntityType::Viewport: break;
    case EntityType::MPolygon: mpolygon(e, e.as<loader::MPolygonData>(), ctx, s); break;
    case EntityType::XLine:
    case EntityType::Ray: infiniteLine(e, e.as<loader::InfiniteLineData>(), ctx, s); break;
    case EntityType::MLine: mline(e, e.as<loader::MLineData>(), ctx, s); break;
    case EntityType::Underlay: underlay(e, e.as<loader::UnderlayData>(), ctx, s); break;
    case EntityType::Tolerance: tolerance(e, e.as<loader::ToleranceData>(), ctx, s); break;
    case EntityType::Proxy: proxy(e, e.as<loader::ProxyData>(), ctx, s); break;
    case EntityType::Wipeout: wipeout(e, e.as<loader::WipeoutData>(), ctx, s); break;
  }
}

void SceneBuilder::polylineEntity(const Entity& e, const loader::PolylineData& p,
                                  const BuildContext& ctx, const ResolvedStyle& s) {
  // A 3D polyline has its points in world coordinates, so neither extrusion nor elevation applies,
  // and widths are ignored.
  const bool is3d = p.is3d.value_or(false);
  if (!is3d && hasWidths(p)) return widePolyline(e, p, ctx, s);
  const Affine m = is3d ? ctx.m : withOcs(ctx.m, e.extrusion, p.elevation);
  // Each point becomes a segment; a polyline of a million bulges, each flattened into
  // thousands of points, would take gigabytes before `path` could charge them, so the
  // flattening stops at what half of the budget left can pay and the build ends there.
  bool complete = true;
  const Points pts = bulgePoints(p.vertices, p.closed, m_tol / meanScale(m),
                                 static_cast<std::size_t>(budgetLeft() / 2), &complete);
  path(pts, false, m, s);
  // After path, not before: once the budget is marked spent, path would draw nothing, and the part
  // already flattened would be lost.
  if (!complete) exhaustBudget();
}

void SceneBuilder::spline(const loader::SplineData& sp, const BuildContext& ctx,
                          const ResolvedStyle& s) {
  // Twelve samples per control point between 32 and 4000: 2 points give 32, 10 give 120 and 1000
  // give 4000.
  const int samples = static_cast<int>(
      std::min<std::size_t>(4000, std::max<std::size_t>(32, 12 * sp.controlPoints.size())));
  std::optional<Points> pts;
  if (!sp.controlPoints.empty()) {
    Points control;
    control.reserve(sp.controlPoints.size() * 2);
    for (const auto& c : sp.controlPoints) {
      control.push_back(c.x);
      control.push_back(c.y);
    }
    const std::span<const double> weights =
        sp.weights ? std::span<const double>(*sp.weights) : std::span<const double>();
    pts = nurbsPoints(sp.degree, sp.knots, control, weights, samples);
    // When the curve cannot be evaluated, the fit points come first as a replacement; the bare
    // control polygon is used only if there are fewer than two of them.
    if (!pts && sp.fitPoints.size() < 2) pts = std::move(control);
  }
  if (!pts && sp.fitPoints.size() >= 2) {
    Points fit;
    fit.reserve(sp.fitPoints.size() * 2);
    for (const auto& f : sp.fitPoints) {
      fit.push_back(f.x);
      fit.push_back(f.y);
    }
    pts = catmullRomPoints(fit, sp.closed);
  }
  if (pts) path(*pts, false, ctx.m, s);
}

void SceneBuilder::point(const loader::PointData& pd, const BuildContext& ctx,
                         const ResolvedStyle& s) {
  // The low three bits choose the figure, 32 adds a circle and 64 a square: 35 is a diagonal cross
  // in a circle, 66 an upright cross in a square.
  const std::int32_t mode = m_drawing.header.pdmode;
  const int figure = mode & 7;
  const bool circle = (mode & 32) != 0;
  const bool square = (mode & 64) != 0;
  // Figure 1 is the mode that shows nothing, but a circle or square added to it is still drawn.
  if (figure == 1 && !circle && !square) return;
  double size = m_drawing.header.pdsize;
  // Without a positive size the mark is 50 tolerances across, half a percent of the estimated
  // layout size: 5 units in a layout of 1000.
  if (!(size > 0)) size = 50 * m_tol;
  const double h = size / 2;
  const double x = pd.p.x;
  const double y = pd.p.y;
  if (figure == 0 && !circle && !square) {
    dot(x, y, ctx.m, s);
    return;
  }
  switch (figure) {
    case 0: dot(x, y, ctx.m, s); break;
    case 2: {
      const double a[4] = {x - h, y, x + h, y};
      const double b[4] = {x, y - h, x, y + h};
      polyline(a, ctx.m, s);
      polyline(b, ctx.m, s);
      break;
    }
    case 3: {
      const double a[4] = {x - h, y - h, x + h, y + h};
      const double b[4] = {x - h, y + h, x + h, y - h};
      polyline(a, ctx.m, s);
      polyline(b, ctx.m, s);
      break;
    }
    case 4: {
      const double a[4] = {x, y, x, y + h};
      polyline(a, ctx.m, s);
      break;
    }
    default: break;
  }
  if (circle) {
    Points pts;
    appendArc(pts, x, y, h, 0, 2 * std::numbers::pi, m_tol);
    polyline(pts, ctx.m, s);
  }
  if (square) {
    const double q[10] = {x - h, y - h, x + h, y - h, x + h, y + h, x - h, y + h, x - h, y - h};
    polyline(q, ctx.m, s);
  }
}

// Builds what the contents of a block inherit from their insertion. The child points back to ctx,
// so it must not outlive the caller's context; its own chain cache starts empty, because its
// parent chain is a new one.
BuildContext SceneBuilder::childCtx(const BuildContext& ctx, const Affine& m,
                                    const ResolvedStyle& s, std::string_view blockName,
                                    std::optional<std::string_view> textKind) const {
  BuildContext child;
  child.m = m;
  child.chain = s.chain;
  child.blockLayer = s.layer;
  child.blockColor = s.color;
  child.blockLinetype = s.ltName;
  child.blockLineweight = s.lw;
  child.parent = &ctx;
  child.blockName = blockName;
  child.depth = ctx.depth + 1;
  child.textKind = textKind ? textKind : ctx.textKind;
  return child;
}

std::vector<std::string> SceneBuilder::blockNames(const BuildContext& ctx) const {
  // Every instance of a nested block is indexed with these names: one allocation each.
  std::size_t count = 0;
  for (const BuildContext* c = &ctx; c; c = c->parent) {
    if (!c->blockName.empty()) ++count;
  }
  // Filled from the back, as the contexts lead from the inside out: for B inside A, B goes to
  // index 1 and then A to index 0, so the outermost comes first.
  std::vector<std::string> names(count);
  for (const BuildContext* c = &ctx; c; c = c->parent) {
    if (!c->blockName.empty()) names[--count] = c->blockName;
  }
  return names;
}

void SceneBuilder::warnOnce(const std::string& upperName, std::string text) {
  if (!m_warnedBlocks.emplace(upperName, true).second) return;
  // Records the position the text is about to take, so it has to come before the push. Only a
  // piece needs it, for mergePiece to drop repeats.
  if (m_shared) m_keyedWarnings.emplace_back(m_warnings.size(), upperName);
  m_warnings.push_back(std::move(text));
}

// Draws each instance of the block through entity, indexes it by its box if the block is named,
// then draws the attributes. A missing block or an external reference gives a warning, and its
// attributes are still drawn.
void SceneBuilder::insert(const Entity& e, const loader::InsertData& ins, const BuildContext& ctx,
                          const ResolvedStyle& s) {
  const std::string key = loader::toUpper(ins.block);
  const loader::Block* block = m_drawing.blocks.find(key);
  if (!block) {
    warnOnce(key, "Chybí definice bloku „" + ins.block + "“.");
  } else if (block->isXref) {
    warnOnce(key, "Externí reference „" + ins.block + "“ není k dispozici.");
  } else {
    // A block that contains itself is stopped at once. The depth limit alone would not do: with
    // two insertions of itself it would double at each of the 32 levels.
    bool inChain = false;
    for (const BuildContext* c = &ctx; c; c = c->parent) {
      if (c->blockName == block->name) inChain = true;
    }
    if (ctx.depth < kMaxDepth && !inChain) {
      const Affine base = withOcs(ctx.m, e.extrusion, ins.position.z);
      const Affine rot = rotation(ins.rotation * kDegToRad);
      // A zero scale would flatten the block to nothing, so it counts as 1.
      const double sx = ins.scale.x == 0 ? 1 : ins.scale.x;
      const double sy = ins.scale.y == 0 ? 1 : ins.scale.y;
      // Names starting with '*' belong to anonymous blocks. They get no index entry or box of
      // their own, and their points go to the named block around them.
      const bool named = !block->name.starts_with('*');
      const std::int64_t columns = std::max<std::int64_t>(1, ins.columns);
      const std::int64_t rows = std::max<std::int64_t>(1, ins.rows);
      // One loop over the instances drawn, in row order: an array may declare 2^31 rows,
      // and the rows past the limit must cost nothing.
      const std::int64_t limit = std::min(columns * rows, kMaxArrayInstances);
      const Affine placed =
          compose(base, compose(translation(ins.position.x, ins.position.y), rot));
      // Taken from right to left: base point to zero, scale, array cell, rotation, position. The
      // cell offset is thus rotated but not scaled. Unrotated, with base (10, 0), scale 2, column
      // spacing 5 and position (100, 0), the point (11, 0) lands in column 1 at (107, 0).
      const Affine local = compose(scaling(sx, sy), translation(-block->base.x, -block->base.y));
      for (std::int64_t i = 0; i < limit; ++i) {
        // Entering an instance is work even when its block draws nothing.
        if (halted() || !spend(1)) break;
        // With 3 columns, instance 7 is row 2, column 1, both counted from zero.
        const std::int64_t u = i / columns;
        const std::int64_t d = i % columns;
        const Affine m =
            compose(placed, compose(translation(static_cast<double>(d) * ins.columnSpacing,
                                                static_cast<double>(u) * ins.rowSpacing),
                                    local));
        const BuildContext child = childCtx(ctx, m, s, block->name);
        if (named) m_boundsStack.push_back(Bounds{kInf, kInf, -kInf, -kInf});
        for (const Entity& inner : *block->entities) {
          if (halted()) break;
          entity(inner, child, true);
        }
        if (named) {
          const Bounds box = m_boundsStack.back();
          // Reached even when the inner loop broke off, so each box pushed is also popped and the
          // stack stays in step with the nesting.
          m_boundsStack.pop_back();
          const bool finite = box.minX <= box.maxX && box.minY <= box.maxY;
          // An instance that drew no finite point gets no entry, since its box would still be
          // infinite.
          if (finite) {
            mergeBounds(box);
            TextEntry t;
            t.text = block->name;
            t.kind = "BLOCK";
            t.layer = *s.layer;
            t.layers = s.chain->layers;
            t.layoutIndex = m_layoutIndex;
            t.quad = {box.minX, box.minY, box.maxX, box.minY,
                      box.maxX, box.maxY, box.minX, box.maxY};
            // Taken from ctx and not from the child, so the list names the blocks around this one;
            // its own name is already the text.
            t.blocks = blockNames(ctx);
            pushTextEntry(std::move(t));
          }
        }
      }
    }
  }
  if (!ins.attribs.empty()) {
    // Attributes are placed in the coordinates around the insertion, so they keep ctx.m and are
    // drawn once, not per array instance. The child context is there for the inherited layer,
    // colour and weight.
    const BuildContext attCtx = childCtx(
        ctx, ctx.m, s, block ? std::string_view(block->name) : std::string_view(ins.block));
    for (const Entity& a : ins.attribs) {
      if (halted()) break;
      // Attributes do not pass through entity, so the tests for a halt and for invisibility and
      // the layer count are made here.
      if (a.invisible) continue;
      const ResolvedStyle as = style(a, attCtx);
      countLayer(*as.layer);
      // Attribute records are always text records; the check only guards the variant.
      if (const auto* t = a.asIf<loader::TextData>()) {
        text(a, *t, t->text, attCtx, as, "ATTRIB");
      }
    }
  }
}

}  // namespace tavrin::scene
