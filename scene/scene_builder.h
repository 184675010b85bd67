#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "loader/drawing.h"
#include "scene/affine.h"
#include "scene/batch_array.h"
#include "scene/curves.h"
#include "scene/dashes.h"
#include "scene/hatch_pattern.h"
#include "scene/scene.h"
#include "scene/triangulator.h"

namespace tavrin::scene {

class StrokeFont;
struct Glyph;

// Work budget. A small hostile file can describe an unbounded drawing (arrays of arrays of
// blocks, millions of instances of an empty block), so every build draws on one budget of
// work units, roughly the bytes of scene memory divided by 24 (the budget therefore keeps
// a build's arrays and index under about half a gigabyte):
//  - each emitted segment, dot and triangle (charged by the emission primitives below, so
//    every entity kind pays without doing anything),
//  - each entity visited and each block instance entered (charged by the walk),
//  - each text index entry (charged where it is appended, `kIndexEntryCost` apiece).
// Once the budget is spent the builder warns once, emits nothing more and `halted()` holds;
// the scene built so far is delivered. The same `halted()` holds when the load was
// abandoned (loader/cancellation.h), so it is the one poll for every loop of the builder
// and of the code it calls that can run long: `if (halted()) return;`.
inline constexpr std::int64_t kWorkBudget = 20'000'000;
inline constexpr std::int64_t kIndexEntryCost = 24;

// The budget for a drawing read from `fileBytes` bytes. A big file legitimately describes
// a big scene (a 100 MB plan of 300 000 entities makes some 20 million segments), while
// what a hostile file can make is independent of its size; so the base budget bounds
// small files and each byte of the file adds a quarter of a unit, which keeps a large
// drawing's scene within about six times the file's own size.
constexpr std::int64_t workBudgetFor(std::uint64_t fileBytes) noexcept {
  return kWorkBudget + static_cast<std::int64_t>(fileBytes / 4);
}

struct SceneOptions {
  // The worker's stroke font, or null when it could not be loaded (texts then draw no
  // strokes). Not owned.
  const StrokeFont* font = nullptr;
  // Work units one build may spend (see above); tests lower it.
  std::int64_t workBudget = kWorkBudget;
  // Walks every layout a second time around its real centre, as a layout whose geometry
  // lies far from the estimated centre is walked; tests compare that with the one walk.
  bool alwaysRewalk = false;
  // Threads a layout's walk may use: 0 takes loader::automaticThreads(), 1 only the
  // calling thread. The scene is the same whatever the count, unless the work budget
  // runs out (then where the walk stopped may differ).
  unsigned threads = 0;
  // Top-level entities per piece of a parallel walk; 0 picks by the layout's size, and
  // walks a small layout on one thread. Tests cut small drawings into many pieces.
  std::size_t pieceEntities = 0;
  // Bytes of geometry in a finished layout from which its arrays are moved into the scene
  // on several threads (as many as the walk may use); tests lower it to 0.
  std::size_t parallelDrainBytes = std::size_t{16} << 20;
  // Told the share of the drawing's top-level entities walked so far, rising from 0 to 1
  // about a hundred times a build at most, always on the thread that called buildScene;
  // may be empty.
  std::function<void(double fraction)> progress = nullptr;
};

// Turns a Drawing into a Scene. Runs on the load worker's thread; reads the Drawing only.
// Never throws for bad input: absurd geometry is bounded, missing blocks become warnings.
Scene buildScene(const loader::Drawing& drawing, const SceneOptions& options, double parseMs);

// A layer chain, interned once per build: the layer of each enclosing insertion, outermost
// first, then the geometry's own layer; `key` joins them with U+0001.
struct LayerChain {
  std::vector<std::string> layers;
  std::string key;
};

// One level of the walk. Lives on the stack of the walk; `parent` links the enclosing
// insertions, so no level copies the names of those above it.
struct BuildContext {
  Affine m;
  const LayerChain* chain = nullptr;
  const std::string* blockLayer = nullptr;
  std::int32_t blockColor = -1;
  std::string_view blockLinetype = "CONTINUOUS";
  std::int32_t blockLineweight = 25;
  const BuildContext* parent = nullptr;
  // The block whose insertion made this level; empty at the top and for attributes of a
  // missing block's insertion.
  std::string_view blockName;
  int depth = 0;
  std::optional<std::string_view> textKind;
  // The block of the dimension whose graphics this level draws, if any: dimension blocks
  // are not insertions, so this is what keeps one from being entered inside itself.
  const loader::Block* dimensionBlock = nullptr;
  // Last style lookup, since consecutive entities mostly share their layer.
  mutable const std::string* lastLayer = nullptr;
  mutable const LayerChain* lastChain = nullptr;
};

struct ResolvedStyle {
  const std::string* layer = nullptr;
  const LayerChain* chain = nullptr;
  std::int32_t color = -1;
  // The linetype's dash pattern before scaling (null for continuous) and its scale.
  const std::vector<double>* pattern = nullptr;
  double patternScale = 1;
  std::string_view ltName;
  // Hundredths of a millimetre, never negative.
  std::int32_t lw = 25;
};

// The builder's accumulators for one batch: 32-bit coordinates relative to the layout's
// provisional origin, shifted to the final origin as they are copied into the scene when
// the layout is finished. Half the memory of 64-bit accumulators; see buildLayout on
// precision.
struct BatchBuffers {
  const LayerChain* chain = nullptr;
  BatchArray<float> lines;
  BatchArray<std::uint8_t> lineColors;
  std::vector<LineWeightRun> lineWeights;
  BatchArray<float> wide;
  BatchArray<std::uint8_t> wideColors;
  BatchArray<float> wideWidths;
  BatchArray<float> fills;
  BatchArray<std::uint8_t> fillColors;
  // Base points absolute, shifted to the layout's origin when the layout is finished.
  std::vector<InfiniteLine> infinite;
};

class SceneBuilder {
 public:
  SceneBuilder(const loader::Drawing& drawing, const SceneOptions& options);

  Scene build(double parseMs);

  // True once the work budget is spent or the load was abandoned: stop walking or
  // generating. Cheap (a counter and a relaxed atomic load).
  [[nodiscard]] bool halted() const noexcept;
  // Charges `units` of work; false, with the budget warning once, when the budget is
  // spent (the caller then emits nothing). Loops that make work without emitting it
  // (generators that may discard most of what they compute) charge it here.
  bool spend(std::int64_t units);
  // The units still to spend, counting what the other pieces of a parallel walk have left
  // in the pool: the bound for work that must be capped before it is done, because its
  // memory would be spent before it could be charged.
  [[nodiscard]] std::int64_t budgetLeft() const noexcept;
  // Ends the build as a spent budget does (warning once): for work that was cut short to
  // stay within `budgetLeft()`, after it has emitted what it could.
  void exhaustBudget();

  // Emission primitives; points are flat (x0, y0, …) in the coordinates of `m`. Each
  // charges the budget and emits nothing once it is spent.
  void path(std::span<const double> points, bool closed, const Affine& m,
            const ResolvedStyle& style);
  void polyline(std::span<const double> points, const Affine& m, const ResolvedStyle& style,
                bool thin = false);
  void dot(double x, double y, const Affine& m, const ResolvedStyle& style, double width = 0.5);
  // Records that the thin segments `b` gets next have the lineweight `lw`.
  static void noteThinWeight(BatchBuffers& b, std::int32_t lw);
  void triangles(std::span<const double> points, const Affine& m, const ResolvedStyle& style);

  ResolvedStyle style(const loader::Entity& entity, const BuildContext& ctx);
  BatchBuffers& batch(const ResolvedStyle& style);
  void track(double x, double y) noexcept;
  void countLayer(const std::string& name);
  void entity(const loader::Entity& entity, const BuildContext& ctx, bool noViewports);

  // Texts. Glyphs are thin lines in the text's style. `kind` is the text index kind; none
  // draws the text without indexing it.
  // A single-line text (TEXT, ATTRIB, ATTDEF) showing `shown`.
  void text(const loader::Entity& entity, const loader::TextData& text, std::string_view shown,
            const BuildContext& ctx, const ResolvedStyle& style,
            std::optional<std::string_view> kind);
  // A paragraph text; dimension and multileader texts come this way with a record of
  // their own.
  // `extrusion`: the paragraph's plane, none for +Z (and for texts of dimensions and
  // multileaders, placed by their owners).
  void mtext(const loader::MTextData& text, const BuildContext& ctx, const ResolvedStyle& style,
             std::optional<std::string_view> kind,
             const std::optional<loader::Point3>& extrusion = std::nullopt);
  // Draws one line of glyphs under `m` (font units); returns the pen advance, 0 without a
  // font.
  double textLine(std::string_view text, const Affine& m, const ResolvedStyle& style);
  // Draws one glyph's strokes under `m` (font units).
  void glyph(const Glyph& glyph, const Affine& m, const ResolvedStyle& style);
  // A line's width in font units, also without a font (9 per UTF-16 code unit).
  [[nodiscard]] double measure(std::string_view text) const;
  // Appends a text index entry for `box` (font units) under `m`; nothing when `kind` is
  // none or the text is blank.
  void addTextIndex(std::string_view text, std::optional<std::string_view> kind,
                    const ResolvedStyle& style, const BuildContext& ctx, const Affine& m,
                    const Bounds& box, std::optional<std::string_view> tag);
  // Annotations (annotations.cpp, viewports.cpp). A dimension draws its block, or without
  // one its definition points and measurement text.
  void dimension(const loader::DimensionData& dimension, const BuildContext& ctx,
                 const ResolvedStyle& style, bool noViewports);
  void leader(const loader::LeaderData& leader, const BuildContext& ctx,
              const ResolvedStyle& style);
  void multiLeader(const loader::MultiLeaderData& multiLeader, const BuildContext& ctx,
                   const ResolvedStyle& style);
  // A filled arrowhead with its tip at (x2, y2) pointing from (x1, y1), `size` long (the
  // default size when none, or not a positive length); nothing when the points coincide.
  void arrow(double x1, double y1, double x2, double y2, const Affine& m,
             const ResolvedStyle& style, std::optional<double> size = std::nullopt);
  // A top-level viewport of a paper layout: its frame, and the SceneViewport that shows
  // model space through it.
  void viewport(const loader::Entity& entity, const loader::ViewportData& viewport,
                const BuildContext& ctx);

  // A level below `ctx`; `textKind` replaces the inherited text index kind when given.
  BuildContext childCtx(const BuildContext& ctx, const Affine& m, const ResolvedStyle& style,
                        std::string_view blockName,
                        std::optional<std::string_view> textKind = std::nullopt) const;

  [[nodiscard]] double tolerance() const noexcept { return m_tol; }
  [[nodiscard]] const loader::Drawing& drawing() const noexcept { return m_drawing; }
  [[nodiscard]] const SceneOptions& options() const noexcept { return m_options; }

 private:
  SceneLayout buildLayout(const loader::Layout& layout, std::int32_t index);
  // The larger side of the box of the top-level entities' defining points (the header's
  // extents or 1000 when that is unusable), and the box's centre (or the extents' centre).
  struct Estimate {
    double size = 1000;
    double cx = 0;
    double cy = 0;
  };
  Estimate estimateSize(const loader::EntityList& entities) const;
  // Walks the layout's entities into the batches with the given provisional origin.
  void walkLayout(const loader::Layout& layout, double originX, double originY);
  // What the pieces of a parallel walk share: the budget left to draw from and the word
  // to stop (cancellation seen by one thread, or a failure).
  struct PieceShared {
    std::atomic<std::int64_t> pool{0};
    std::atomic<bool> stop{false};
  };
  // The walk in pieces of consecutive top-level entities on `threads` threads, each piece
  // into a builder of its own, merged in entity order into this one: the same batches,
  // texts, warnings and counts as the walk on one thread.
  void walkParallel(const loader::Layout& layout, unsigned threads);
  void startPiece(const SceneBuilder& main, PieceShared& shared);
  void releaseScratch();
  void advanceProgress(std::size_t entities);
  void mergePiece(SceneBuilder& piece);
  // Takes at least `need` units from the shared pool into this piece's allowance.
  bool drawFromPool(std::int64_t need);
  [[nodiscard]] unsigned threadCount() const noexcept;
  BatchBuffers& batchFor(const LayerChain* chain);
  const LayerChain* internChain(const LayerChain& chain);
  // What a layout walk adds to the scene-wide state, so a walk can be taken back.
  struct SceneScope {
    std::size_t texts = 0;
    std::size_t warnings = 0;
    std::unordered_map<std::string, std::int64_t> layerCounts;
    std::int64_t entityCount = 0;
    std::int64_t segmentCount = 0;
    std::int64_t triangleCount = 0;
    std::unordered_map<std::string, bool> warnedBlocks;
    std::vector<std::pair<std::string, std::int64_t>> notDrawn;
    std::int64_t work = 0;
    bool budgetSpent = false;
  };
  SceneScope saveScope() const;
  void restoreScope(SceneScope scope);
  const loader::Layer* findLayer(const std::string& name);
  const LayerChain* chainFor(const BuildContext& ctx, const std::string& layer);
  void insert(const loader::Entity& entity, const loader::InsertData& insert,
              const BuildContext& ctx, const ResolvedStyle& style);
  // Names of the blocks enclosing `ctx`, outermost first.
  std::vector<std::string> blockNames(const BuildContext& ctx) const;
  void point(const loader::PointData& p, const BuildContext& ctx, const ResolvedStyle& style);
  void polylineEntity(const loader::Entity& e, const loader::PolylineData& p,
                      const BuildContext& ctx, const ResolvedStyle& style);
  void spline(const loader::SplineData& s, const BuildContext& ctx, const ResolvedStyle& style);
  // Filled entities (scene_builder_fill.cpp).
  void solid(const loader::Entity& e, const loader::FaceData& f, const BuildContext& ctx,
             const ResolvedStyle& style);
  void widePolyline(const loader::Entity& e, const loader::PolylineData& p, const BuildContext& ctx,
                    const ResolvedStyle& style);
  void hatch(const loader::Entity& e, const loader::HatchData& h, const BuildContext& ctx,
             const ResolvedStyle& style);
  // A hatch-like area with its boundaries drawn (mpolygon.cpp).
  void mpolygon(const loader::Entity& e, const loader::MPolygonData& mp, const BuildContext& ctx,
                const ResolvedStyle& style);
  // XLINE and RAY (infinite_lines.cpp): kept whole for each view to clip; they widen no
  // extents.
  void infiniteLine(const loader::Entity& e, const loader::InfiniteLineData& line,
                    const BuildContext& ctx, const ResolvedStyle& style);
  // A multiline with its style's elements, caps, miters and fill (mline.cpp).
  void mline(const loader::Entity& e, const loader::MLineData& ml, const BuildContext& ctx,
             const ResolvedStyle& style);
  // The style of a part of entity `e` (an element of a multiline) that has a colour and
  // linetype of its own; BYBLOCK in them means the entity's own resolved `own`.
  ResolvedStyle partStyle(const loader::Entity& e, std::int32_t color,
                          std::optional<std::int32_t> trueColor, std::string_view linetype,
                          const BuildContext& ctx, const ResolvedStyle& own);
  // An underlay's or OLE object's frame and file name (underlay.cpp).
  void underlay(const loader::Entity& e, const loader::UnderlayData& u, const BuildContext& ctx,
                const ResolvedStyle& style);
  // A feature control frame: boxes, texts and GD&T symbols (tolerance.cpp).
  void wipeout(const loader::Entity& e, const loader::WipeoutData& w, const BuildContext& ctx,
               const ResolvedStyle& s);
  void tolerance(const loader::Entity& e, const loader::ToleranceData& t, const BuildContext& ctx,
                 const ResolvedStyle& style);
  // An add-on's entity drawn from the graphics it carries (proxy.cpp).
  void proxy(const loader::Entity& e, const loader::ProxyData& p, const BuildContext& ctx,
             const ResolvedStyle& style);
  void notDrawn(std::string_view type);
  // Appends an entry to the text index, charging the budget; dropped once it is spent.
  void pushTextEntry(TextEntry entry);
  void warnOnce(const std::string& upperName, std::string text);
  void mergeBounds(const Bounds& box) noexcept;

  const loader::Drawing& m_drawing;
  const SceneOptions& m_options;
  // The walk's progress: entities walked and in all, and when it is next told.
  std::size_t m_progressDone = 0;
  std::size_t m_progressTotal = 0;
  std::size_t m_progressNext = SIZE_MAX;
  double m_ltscale = 1;

  // Scene scope. A piece of a parallel walk keeps its entries apart until they are
  // merged.
  std::vector<TextEntry> m_texts;
  std::vector<TextEntry> m_pieceTexts;
  std::vector<std::string> m_warnings;
  std::unordered_map<std::string, std::int64_t> m_layerCounts;
  std::int64_t m_entityCount = 0;
  std::int64_t m_segmentCount = 0;
  std::int64_t m_triangleCount = 0;
  std::unordered_map<std::string, bool> m_warnedBlocks;
  std::vector<std::pair<std::string, std::int64_t>> m_notDrawn;
  std::unordered_map<std::string, std::unique_ptr<LayerChain>> m_chains;
  std::string m_keyScratch;
  const std::string* m_lastLayerName = nullptr;
  const loader::Layer* m_lastLayer = nullptr;
  std::int64_t m_work = 0;
  // The work this builder may do before the budget is spent: the whole budget for a
  // build, what it has drawn from the shared pool for a piece of a parallel walk.
  std::int64_t m_allowance = 0;
  bool m_budgetSpent = false;
  // Set for a piece of a parallel walk only.
  PieceShared* m_shared = nullptr;
  // A piece's warnings given once per key (index into m_warnings, key), so the merge
  // keeps only the first over all pieces.
  std::vector<std::pair<std::size_t, std::string>> m_keyedWarnings;

  // Layout scope.
  std::vector<BatchBuffers> m_batches;
  std::unordered_map<const LayerChain*, std::size_t> m_batchIndex;
  const LayerChain* m_lastBatchChain = nullptr;
  std::size_t m_lastBatch = 0;
  double m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0;
  double m_tol = 0.1;
  // Provisional origin that batch coordinates are stored relative to.
  double m_originX = 0;
  double m_originY = 0;
  std::int32_t m_layoutIndex = 0;
  std::vector<SceneViewport> m_viewports;
  std::vector<Bounds> m_boundsStack;
  Points m_scratch;
  // Scratch of `path`: the closed ring, the scaled pattern and its cut.
  Points m_ring;
  std::vector<double> m_pattern;
  Dashes m_dashes;
  // Scratch of the fills, reused from entity to entity.
  Triangulator m_triangulator;
  std::vector<Points> m_loops;
  Points m_fillPoints;
  // Per loop of the hatch being filled: 1 for a text box.
  std::vector<std::uint8_t> m_loopTextBoxes;
  // The zero-width pieces of a wide polyline, drawn as lines.
  Points m_thinPoints;
  PatternScratch m_patternScratch;
  PatternLines m_patternLines;
};

}  // namespace tavrin::scene
