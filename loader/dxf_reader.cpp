#include "loader/dxf_reader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "loader/cancellation.h"
#include "loader/detail/stop_and_join.h"
#include "loader/entity_readers.h"
#include "loader/tag_cursor.h"
#include "loader/tag_reader.h"
#include "loader/text_case.h"

namespace tavrin::loader {

namespace {

std::string upper(std::string_view s) {
  return toUpper(s);
}

std::int32_t clampInt(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A header number that "is not a number" must be told apart from 0 for $EXTMIN/$EXTMAX.
double numberOrNan(std::string_view v) {
  return parseNumber(v, std::numeric_limits<double>::quiet_NaN());
}

struct LayoutObject {
  std::string name;
  std::int32_t tabOrder = 0;
  std::string blockRecord;
  Point2 limMin;
  Point2 limMax;
  std::optional<std::int32_t> plotPaperUnits;
};

class DxfParser {
 public:
  DxfParser(const TagList& tags, const StageProgress& progress, const ReadOptions& options)
      : m_tags(tags), m_cursor(tags), m_progress(progress), m_options(options) {
    m_step = std::max<std::size_t>(1, tags.size() / 100);
  }

  LoadResult<Drawing> run() {
    while (!m_cursor.done()) {
      if (m_cursor.code() != 0) {
        ++m_cursor.pos;
        continue;
      }
      const std::string_view v = m_cursor.value();
      if (v == "EOF") break;
      if (v != "SECTION") {
        m_cursor.skipToNext();
        continue;
      }
      m_sectionSeen = true;
      ++m_cursor.pos;
      std::string_view name;
      if (!m_cursor.done()) {
        if (m_cursor.code() == 2) name = m_cursor.value();
        ++m_cursor.pos;
      }
      if (name == "HEADER") {
        readHeader();
      } else if (name == "TABLES") {
        readTables();
      } else if (name == "BLOCKS") {
        readBlocks();
      } else if (name == "ENTITIES") {
        // Room for every record the section starts: a count of code-0 tags is quick and
        // exact where a guess from the tag count falls short for short records (a
        // vector that outgrows its room copies itself). Reserving more than is used
        // costs address space only: untouched pages never become resident.
        const SectionSpan span = entitiesSpan();
        m_topLevel.reserve(m_topLevel.size() + span.records);
        if (!readEntitiesSection(span.end)) return loadFailure(LoadErrorCode::internal);
      } else if (name == "OBJECTS") {
        readObjects();
      } else {
        while (!m_cursor.done() && !m_cursor.atZero("ENDSEC")) ++m_cursor.pos;
      }
      if (m_cursor.atZero("ENDSEC")) ++m_cursor.pos;
    }
    if (!m_sectionSeen) return loadFailure(LoadErrorCode::unknownFormat);
    assembleLayouts();
    completeLayers();
    return std::move(m_drawing);
  }

 private:
  std::function<void()> hook() {
    return [this] {
      if (m_cursor.pos > m_lastReported + m_step) {
        m_lastReported = m_cursor.pos;
        if (m_progress) {
          m_progress(static_cast<double>(m_cursor.pos) / static_cast<double>(m_tags.size()),
                     "parse");
        }
      }
    };
  }

  struct SectionSpan {
    // Code-0 tags from the position to the end, the end's own included.
    std::size_t records = 0;
    // Where the entity reader stops: the first "ENDSEC" or "EOF", or past the last tag.
    std::size_t end = 0;
  };
  // One pass, as it touches every tag of a section that may hold most of the file.
  [[nodiscard]] SectionSpan entitiesSpan() const noexcept {
    SectionSpan span{0, m_tags.size()};
    for (std::size_t i = m_cursor.pos; i < m_tags.size(); ++i) {
      if (m_tags.code(i) != 0) continue;
      ++span.records;
      const std::string_view v = m_tags.value(i);
      if (v == "ENDSEC" || v == "EOF") {
        span.end = i;
        break;
      }
    }
    return span;
  }
  // Code-0 tags in [begin, end).
  [[nodiscard]] std::size_t recordsBetween(std::size_t begin, std::size_t end) const noexcept {
    std::size_t records = 0;
    for (std::size_t i = begin; i < end; ++i) records += m_tags.code(i) == 0 ? 1 : 0;
    return records;
  }

  // The first record at or after `i` and before `end` that no earlier record takes for
  // its own; `end` when there is none.
  [[nodiscard]] std::size_t standaloneRecordFrom(std::size_t i, std::size_t end) const noexcept {
    while (i < end && (m_tags.code(i) != 0 || isSubordinateRecord(m_tags.value(i)))) ++i;
    return std::min(i, end);
  }

  // Starts of the pieces after the first, for `pieces` pieces of about equal tag counts
  // between the position and `end`: each at a record that stands on its own, so that every
  // piece reads exactly the records the one pass would.
  [[nodiscard]] std::vector<std::size_t> pieceStarts(std::size_t end, unsigned pieces) const {
    std::vector<std::size_t> starts;
    const std::size_t begin = m_cursor.pos;
    for (unsigned k = 1; k < pieces; ++k) {
      const std::size_t i =
          standaloneRecordFrom(std::max(begin + (end - begin) / pieces * k,
                                        starts.empty() ? begin + 1 : starts.back() + 1),
                               end);
      if (i >= end) break;
      starts.push_back(i);
    }
    return starts;
  }

  // The top-level records of a big section are read in pieces on several threads and
  // joined in file order: the records are independent, and reading them is the longest
  // part of the read that is still on one thread. The calling thread reads the first piece
  // straight into the layout's list; the others read theirs in blocks, which move into the
  // list one by one and are freed as they go, and give back their tags as they pass them,
  // so that the parallel read holds no more memory than the one pass. False when the load
  // was cancelled meanwhile.
  bool readEntitiesSection(std::size_t end) {
    const unsigned threads = readThreads(m_options);
    const std::vector<std::size_t> starts =
        threads > 1 && end - m_cursor.pos >= m_options.parallelParseTags
            ? pieceStarts(end, threads)
            : std::vector<std::size_t>();
    if (starts.empty()) {
      readEntities(m_cursor, m_topLevel, m_drawing, "ENDSEC", hook(), &m_paper, kNoStop, &m_names);
      return true;
    }
    struct Piece {
      std::size_t begin = 0;
      std::size_t stop = 0;
      std::vector<EntityList> blocks;
      EntityList paper;
      // Collects the piece's unsupported types and warnings.
      Drawing sink;
      NamePool names;
      bool stopped = false;
      std::exception_ptr failure;
    };
    std::vector<Piece> pieces(starts.size());
    for (std::size_t k = 0; k < starts.size(); ++k) {
      pieces[k].begin = starts[k];
      pieces[k].stop = k + 1 < starts.size() ? starts[k + 1] : end;
    }
    std::atomic<bool> stop = false;
    const std::atomic<bool>* cancelFlag = currentCancelFlag();
    struct Stopped {};
    const auto read = [&](Piece& piece) {
      const CancelScope scope(cancelFlag);
      try {
        TagCursor cursor(m_tags);
        cursor.pos = piece.begin;
        std::size_t records = 0;
        const auto poll = [&] {
          if ((++records & 0xFF) != 0) return;
          if (stop.load(std::memory_order_relaxed) || cancelRequested()) throw Stopped{};
        };
        while (cursor.pos < piece.stop) {
          const std::size_t blockEnd =
              standaloneRecordFrom(std::min(cursor.pos + kBlockTags, piece.stop), piece.stop);
          EntityList& block = piece.blocks.emplace_back();
          block.reserve(std::max(recordsBetween(cursor.pos, blockEnd), kBlockEntities));
          readEntities(cursor, block, piece.sink, "ENDSEC", poll, &piece.paper, blockEnd,
                       &piece.names);
          if (cursor.pos < blockEnd) break;  // the section ended (no cut is past its end)
        }
      } catch (const Stopped&) {
        piece.stopped = true;
      } catch (...) {
        piece.failure = std::current_exception();
        stop.store(true, std::memory_order_relaxed);
      }
    };
    {
      std::vector<std::jthread> helpers;
      const detail::StopAndJoin joiner(stop, helpers);
      std::size_t started = 0;
      for (; started < pieces.size(); ++started) {
        try {
          helpers.emplace_back(read, std::ref(pieces[started]));
        } catch (const std::system_error&) {
          break;  // No thread to be had: this one reads the rest.
        }
      }
      readEntities(m_cursor, m_topLevel, m_drawing, "ENDSEC", hook(), &m_paper, starts.front(),
                   &m_names);
      for (std::size_t k = started; k < pieces.size(); ++k) read(pieces[k]);
      for (std::jthread& h : helpers) h.join();
    }
    for (Piece& piece : pieces) {
      if (piece.failure) std::rethrow_exception(piece.failure);
      if (piece.stopped) return false;
    }
    for (Piece& piece : pieces) {
      for (EntityList& block : piece.blocks) {
        m_topLevel.insert(m_topLevel.end(), std::make_move_iterator(block.begin()),
                          std::make_move_iterator(block.end()));
        EntityList().swap(block);
      }
      m_paper.insert(m_paper.end(), std::make_move_iterator(piece.paper.begin()),
                     std::make_move_iterator(piece.paper.end()));
      for (const auto& [type, count] : piece.sink.unsupported) m_drawing.unsupported[type] += count;
      m_drawing.warnings.insert(m_drawing.warnings.end(),
                                std::make_move_iterator(piece.sink.warnings.begin()),
                                std::make_move_iterator(piece.sink.warnings.end()));
    }
    m_cursor.pos = end;
    return true;
  }

  void readHeader() {
    DrawingHeader& h = m_drawing.header;
    std::string_view variable;
    std::optional<Point3> extMin;
    std::optional<Point3> extMax;
    while (!m_cursor.done() && !m_cursor.atZero("ENDSEC")) {
      const std::int32_t code = m_cursor.code();
      const std::string_view v = m_cursor.value();
      ++m_cursor.pos;
      if (code == 9) {
        variable = v;
        continue;
      }
      if (variable == "$ACADVER") {
        if (code == 1) h.version = std::string(v);
      } else if (variable == "$INSUNITS") {
        h.insUnits = clampInt(parseInteger(v, 0));
      } else if (variable == "$LTSCALE") {
        const double s = parseNumber(v, 1);
        h.ltscale = s == 0 ? 1 : s;
      } else if (variable == "$PDMODE") {
        h.pdmode = clampInt(parseInteger(v, 0));
      } else if (variable == "$PDSIZE") {
        h.pdsize = parseNumber(v, 0);
      } else if (variable == "$DIMSCALE") {
        const double s = parseNumber(v, 1);
        h.dimScale = s == 0 ? 1 : s;
      } else if (variable == "$PLIMMIN" || variable == "$PLIMMAX") {
        // The paper limits: the sheet of a drawing whose paper space has no layout
        // object (R12 and older).
        std::optional<Point2>& point = variable == "$PLIMMIN" ? m_paperMin : m_paperMax;
        if (!point) point = Point2{};
        if (code == 10) point->x = parseNumber(v, 0);
        if (code == 20) point->y = parseNumber(v, 0);
      } else if (variable == "$EXTMIN" || variable == "$EXTMAX") {
        std::optional<Point3>& point = variable == "$EXTMIN" ? extMin : extMax;
        if (!point) point = Point3{};
        if (code == 10) point->x = numberOrNan(v);
        if (code == 20) point->y = numberOrNan(v);
        if (code == 30) point->z = numberOrNan(v);
      }
    }
    if (extMin && extMax) {
      h.extMin = extMin;
      h.extMax = extMax;
    }
  }

  void readTables() {
    while (!m_cursor.done() && !m_cursor.atZero("ENDSEC")) {
      if (m_cursor.code() != 0) {
        ++m_cursor.pos;
        continue;
      }
      const TagRecord r = m_cursor.record();
      const std::string_view type = r.type();
      if (type == "LAYER") {
        readLayer(r);
      } else if (type == "LTYPE") {
        const std::string_view name = r.str(2);
        if (name.empty()) continue;
        Linetype lt;
        lt.name = upper(name);
        for (std::size_t i = 0; i < r.size(); ++i) {
          if (r.codeAt(i) == 49) lt.pattern.push_back(parseNumber(r.valueAt(i), 0));
          if (r.codeAt(i) == 74 && (parseInteger(r.valueAt(i), 0) & 4) != 0) lt.hasShapes = true;
        }
        std::string key = lt.name;
        m_drawing.linetypes.set(std::move(key), std::move(lt));
      } else if (type == "STYLE") {
        const std::string_view name = r.str(2);
        if (name.empty()) continue;
        TextStyle st;
        st.name = std::string(name);
        st.fixedHeight = r.num(40, 0);
        const double wf = r.num(41, 1);
        st.widthFactor = wf == 0 ? 1 : wf;
        st.oblique = r.num(50, 0);
        m_drawing.styles.set(upper(name), std::move(st));
      } else if (type == "BLOCK_RECORD") {
        const std::string_view handle = r.str(5);
        const std::string_view name = r.str(2);
        if (!handle.empty() && !name.empty()) m_blockRecords[upper(handle)] = std::string(name);
      }
    }
  }

  void readLayer(const TagRecord& r) {
    const std::string_view name = r.str(2);
    if (name.empty()) return;
    const std::int64_t color = r.integer(62, 7);
    const std::int64_t flags = r.integer(70, 0);
    Layer layer;
    layer.name = std::string(name);
    if (const std::string_view handle = r.str(5); !handle.empty()) {
      layer.handle = std::string(handle);
    }
    const std::int64_t absColor = color < 0 ? -color : color;
    layer.color = absColor == 0 ? 7 : clampInt(absColor);
    if (r.has(420)) layer.trueColor = static_cast<std::int32_t>(r.integer(420) & 0xFFFFFF);
    const std::string linetype = upper(r.str(6));
    layer.linetype = linetype.empty() ? "CONTINUOUS" : linetype;
    layer.lineweight = clampInt(r.integer(370, -3));
    layer.off = color < 0;
    layer.frozen = (flags & 1) != 0;
    layer.locked = (flags & 4) != 0;
    m_drawing.layers.set(std::string(name), std::move(layer));
  }

  void readBlocks() {
    while (!m_cursor.done() && !m_cursor.atZero("ENDSEC")) {
      if (!m_cursor.atZero("BLOCK")) {
        ++m_cursor.pos;
        continue;
      }
      const TagRecord r = m_cursor.record();
      std::string_view name = r.str(2);
      if (name.empty()) name = r.str(3);
      const std::int64_t flags = r.integer(70, 0);
      Block block;
      block.name = std::string(name);
      block.base = r.vec(10);
      block.isXref = (flags & 4) != 0 || (flags & 8) != 0;
      block.recordHandle = upper(r.str(330));
      readEntities(m_cursor, *block.entities, m_drawing, "ENDBLK", hook(), nullptr, kNoStop,
                   &m_names);
      if (m_cursor.atZero("ENDBLK")) m_cursor.skipToNext();
      if (!block.name.empty()) {
        std::string key = upper(block.name);
        m_drawing.blocks.set(std::move(key), std::move(block));
      }
    }
  }

  void readObjects() {
    while (!m_cursor.done() && !m_cursor.atZero("ENDSEC")) {
      if (m_cursor.code() != 0) {
        ++m_cursor.pos;
        continue;
      }
      if (m_cursor.atZero("MLINESTYLE")) {
        MLineStyle style = readMLineStyle(m_cursor.record());
        if (!style.name.empty()) {
          std::string key = upper(style.name);
          m_drawing.mlineStyles.set(std::move(key), std::move(style));
        }
        continue;
      }
      if (m_cursor.atZero("WIPEOUTVARIABLES")) {
        const TagRecord r = m_cursor.record();
        m_drawing.wipeoutFrames = (r.integer(70, 0) & 1) != 0;
        continue;
      }
      if (m_cursor.atZero("PDFDEFINITION") || m_cursor.atZero("DWFDEFINITION") ||
          m_cursor.atZero("DGNDEFINITION")) {
        const TagRecord r = m_cursor.record();
        if (r.has(5) && r.has(1))
          m_drawing.underlayFiles.set(upper(r.str(5)), std::string(r.str(1)));
        continue;
      }
      if (!m_cursor.atZero("LAYOUT")) {
        m_cursor.skipToNext();
        continue;
      }
      const TagRecord r = m_cursor.record();
      LayoutObject obj;
      bool inLayout = false;
      for (std::size_t i = 0; i < r.size(); ++i) {
        const std::int32_t code = r.codeAt(i);
        const std::string_view v = r.valueAt(i);
        if (!inLayout) {
          // The plot settings come first; their paper units say what a sheet unit is.
          if (code == 72) obj.plotPaperUnits = clampInt(parseInteger(v, 1));
          inLayout = code == 100 && v == "AcDbLayout";
          continue;
        }
        switch (code) {
          case 1: obj.name = std::string(v); break;
          case 71: obj.tabOrder = clampInt(parseInteger(v, 0)); break;
          case 330: obj.blockRecord = upper(v); break;
          case 10: obj.limMin.x = parseNumber(v, 0); break;
          case 20: obj.limMin.y = parseNumber(v, 0); break;
          case 11: obj.limMax.x = parseNumber(v, 0); break;
          case 21: obj.limMax.y = parseNumber(v, 0); break;
          default: break;
        }
      }
      if (!obj.name.empty()) m_layoutObjects.push_back(std::move(obj));
    }
  }

  void assembleLayouts() {
    Layout& model = m_drawing.layouts.front();
    auto paper = std::make_shared<EntityList>(std::move(m_paper));
    *model.entities = std::move(m_topLevel);
    EntityList().swap(m_topLevel);
    if (model.entities->empty()) {
      if (const Block* ms = m_drawing.blocks.find("*MODEL_SPACE"); ms && !ms->entities->empty()) {
        model.entities = ms->entities;
      }
    }
    std::vector<Layout> paperLayouts;
    for (LayoutObject& obj : m_layoutObjects) {
      if (upper(obj.name) == "MODEL") continue;
      std::string blockName;
      if (auto it = m_blockRecords.find(obj.blockRecord); it != m_blockRecords.end()) {
        blockName = upper(it->second);
      }
      Layout layout;
      if (blockName == "*PAPER_SPACE" || (blockName.empty() && paperLayouts.empty())) {
        layout.entities = paper;
      } else if (const Block* b = m_drawing.blocks.find(blockName)) {
        layout.entities = b->entities;
      }
      layout.name = std::move(obj.name);
      layout.tabOrder = obj.tabOrder;
      layout.limMin = obj.limMin;
      layout.limMax = obj.limMax;
      layout.plotPaperUnits = obj.plotPaperUnits;
      paperLayouts.push_back(std::move(layout));
    }
    const bool withoutObjects = paperLayouts.empty();
    addPaperLayouts(m_drawing, std::move(paperLayouts), paper);
    // Paper space without a layout object (R12) has its sheet in the header's limits.
    if (withoutObjects && m_drawing.layouts.size() == 2 && m_paperMin && m_paperMax &&
        m_paperMax->x > m_paperMin->x && m_paperMax->y > m_paperMin->y) {
      m_drawing.layouts[1].limMin = m_paperMin;
      m_drawing.layouts[1].limMax = m_paperMax;
    }
  }

  void completeLayers() {
    auto visit = [this](const EntityList& list) {
      for (const Entity& e : list) {
        addLayer(e.layer);
        if (const auto* insert = e.asIf<InsertData>()) {
          for (const Entity& a : insert->attribs) addLayer(a.layer);
        }
      }
    };
    for (const Layout& l : m_drawing.layouts) visit(*l.entities);
    for (const auto& [key, block] : m_drawing.blocks) visit(*block.entities);
  }

  void addLayer(const SharedName& name) {
    // Records share one copy of each name (read on one thread): a copy met before is
    // known by its address, without hashing its text again.
    if (!m_layerCopiesSeen.insert(&name.str()).second) return;
    if (!m_drawing.layers.contains(name.view())) m_drawing.layers.set(name, defaultLayer(name));
  }

  const TagList& m_tags;
  TagCursor m_cursor;
  const StageProgress& m_progress;
  std::size_t m_step = 1;
  std::size_t m_lastReported = 0;
  bool m_sectionSeen = false;
  Drawing m_drawing = makeDrawing("DXF");
  EntityList m_topLevel;
  EntityList m_paper;
  ReadOptions m_options;
  // Layer and linetype names, kept once for all the records that carry them.
  NamePool m_names;
  static constexpr std::size_t kNoStop = static_cast<std::size_t>(-1);
  // Tags per block of a piece read on a helper thread: a few megabytes of records.
  static constexpr std::size_t kBlockTags = std::size_t{1} << 19;
  // Room in every block, used or not: past 32 MiB the C library maps an allocation by
  // itself and unmaps it when it is freed, while a smaller one may come from the helper's
  // allocator arena, which keeps it once freed (for that thread, which reads nothing more).
  // Room never written costs address space only.
  static constexpr std::size_t kBlockEntities = ((std::size_t{32} << 20) / sizeof(Entity)) + 1;
  std::unordered_map<std::string, std::string> m_blockRecords;
  std::vector<LayoutObject> m_layoutObjects;
  // $PLIMMIN and $PLIMMAX, when the header gives them.
  std::optional<Point2> m_paperMin;
  std::optional<Point2> m_paperMax;
  std::unordered_set<const std::string*> m_layerCopiesSeen;
};

}  // namespace

LoadResult<Drawing> parseDxf(const TagList& tags, const StageProgress& progress,
                             const ReadOptions& options) {
  return DxfParser(tags, progress, options).run();
}

LoadResult<Drawing> parseDxf(TagList&& tags, const StageProgress& progress,
                             const ReadOptions& options) {
  const TagList spent = std::move(tags);
  return DxfParser(spent, progress, options).run();
}

LoadResult<Drawing> readDxf(Bytes bytes, const StageProgress& progress, ReadStats* stats,
                            const ReadOptions& options) {
  FractionCallback tokenize;
  if (progress) tokenize = [&progress](double f) { progress(f, "tokenize"); };
  auto tags = readTags(std::move(bytes), tokenize, options);
  if (!tags) return std::unexpected(tags.error());
  if (stats) stats->tagCount = tags->size();
  return parseDxf(std::move(*tags), progress, options);
}

}  // namespace tavrin::loader
