/*
 * Flattens a drawing into compact records with a spatial grid for each layout and block, then
 * answers pick and snap queries against them. The builder runs first: it walks the layouts,
 * indexes a block when a reference first asks for it, and fills tables of names, records and
 * coordinates that the spaces share. A query starts at a layout, narrows to candidates by grid and
 * box, and enters blocks by composing transforms instead of copying geometry. pieces() turns
 * stored numbers back into curves for builder and queries alike, so what add() pushes and what
 * pieces() reads must change together. A Hit points into the index's own records and is usable
 * only while the index keeps them.
 */
#include "scene/entity_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "loader/text_case.h"
#include "scene/curves.h"
#include "scene/palette.h"
#include "scene/proxy_graphics.h"
#include "scene/text_layout.h"

namespace tavrin::scene {

namespace {

using loader::Entity;
using loader::EntityType;
using measure::Piece;

constexpr double kDegToRad = std::numbers::pi / 180;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Deeper nesting than the scene draws is not followed.
constexpr int kMaxDepth = 32;
// A record whose box covers more cells than this is tested on every query instead.
constexpr double kLargeCells = 64;
// Instances of an array insertion indexed one by one, as the scene draws them.
constexpr std::int64_t kMaxArrayInstances = 100'000;

bool finite(double v) noexcept {
  return std::isfinite(v);
}

// The cell of coordinate `v` along an axis of `count` cells from `lo`: clamped, and 0 for
// what is not a number (an overflowing extent divides infinity by infinity).
std::uint32_t cellIndex(double v, double lo, double cell, std::uint32_t count) noexcept {
  // Clamping is done while the value is still a double, because converting an out-of-range double
  // to an integer is undefined. With v 37, lo 0, cell 10 and count 3, the floor is 3, past the
  // last index, so the result is 2. count must be at least 1, or count - 1 wraps around.
  const double at = std::floor((v - lo) / cell);
  if (!(at > 0)) return 0;
  if (!(at < static_cast<double>(count - 1))) return count - 1;
  return static_cast<std::uint32_t>(at);
}

// An inside-out box: the first finite point replaces all four sides, and until then valid()
// rejects it, which is how "no geometry" is told from a box of zero size.
Bounds emptyBounds() noexcept {
  return {kInf, kInf, -kInf, -kInf};
}
bool valid(const Bounds& b) noexcept {
  return b.minX <= b.maxX && b.minY <= b.maxY;
}
void extend(Bounds& b, double x, double y) noexcept {
  // Points that are not finite are dropped, so one broken coordinate cannot ruin a box. It also
  // means that the infinite box of an endless line adds nothing to the extent of its space.
  if (!finite(x) || !finite(y)) return;
  b.minX = std::min(b.minX, x);
  b.minY = std::min(b.minY, y);
  b.maxX = std::max(b.maxX, x);
  b.maxY = std::max(b.maxY, y);
}
// An empty box must be skipped here: its corners are infinite, and an inside-out box has no extent
// to add.
void extend(Bounds& b, const Bounds& o) noexcept {
  if (!valid(o)) return;
  extend(b, o.minX, o.minY);
  extend(b, o.maxX, o.maxY);
}

// All four corners are mapped, since after a rotation the old minimum and maximum corners no
// longer bound the shape. A unit square turned by 45 degrees gets a box about 1.414 wide.
Bounds transformedBounds(const Bounds& b, const Affine& m) noexcept {
  Bounds out = emptyBounds();
  for (const auto& [x, y] : {std::pair{b.minX, b.minY}, std::pair{b.maxX, b.minY},
                             std::pair{b.maxX, b.maxY}, std::pair{b.minX, b.maxY}}) {
    const Vec2 p = transformPoint(m, x, y);
    extend(out, p.x, p.y);
  }
  return out;
}

std::optional<Affine> inverse(const Affine& m) noexcept {
  const double det = m.a * m.d - m.b * m.c;
  // Written as a negated comparison so that a NaN determinant is refused too. A flattening
  // transform has no inverse, and visit() then skips the whole space.
  if (!(std::abs(det) > 1e-300) || !finite(det)) return std::nullopt;
  const double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
  return Affine{a, b, c, d, -(a * m.e + c * m.f), -(b * m.e + d * m.f)};
}

// The smallest factor by which the transform shrinks a length.
double minimumScale(const Affine& m) noexcept {
  // These are half the sum and half the difference of the two singular values, so their difference
  // is the smaller one. For a scaling by 2 and 3, s1 is 2.5 and s2 is 0.5, which gives 2.
  const double s1 = std::hypot(m.a + m.d, m.b - m.c) / 2;
  const double s2 = std::hypot(m.a - m.d, m.b + m.c) / 2;
  return std::abs(s1 - s2);
}

Bounds pieceBounds(const Piece& p) noexcept {
  Bounds b = emptyBounds();
  extend(b, p.a.x, p.a.y);
  extend(b, p.b.x, p.b.y);
  if (p.isArc) {
    // The whole ellipse's box: a little loose for a short arc, never too small.
    const measure::ConicArc& a = p.arc;
    // A point of the ellipse is centre + u cos t + v sin t, so its farthest reach along an axis is
    // the hypotenuse of that axis's two components. With u (3, 0) and v (0, 2) the half sizes are
    // 3 and 2.
    const double hx = std::hypot(a.u.x, a.v.x);
    const double hy = std::hypot(a.u.y, a.v.y);
    extend(b, a.centre.x - hx, a.centre.y - hy);
    extend(b, a.centre.x + hx, a.centre.y + hy);
  }
  return b;
}

// Whether the closed chains hold `p` (even-odd, arcs by chords of at most 1/64 turn).
bool inside(const std::vector<std::vector<Piece>>& loops, Vec2 p) {
  bool in = false;
  auto edge = [&](Vec2 a, Vec2 b) {
    // Comparing both ends with the same strict test counts a vertex lying exactly at p's height
    // once, not twice, and skips horizontal edges, so the division below never has a zero divisor.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
      if (x > p.x) in = !in;
    }
  };
  for (const auto& loop : loops) {
    for (const Piece& piece : loop) {
      if (!piece.isArc) {
        edge(piece.a, piece.b);
        continue;
      }
      const measure::ConicArc& a = piece.arc;
      const int n = static_cast<int>(
          std::clamp(std::ceil((a.t1 - a.t0) * 64 / (2 * std::numbers::pi)), 1.0, 64.0));
      Vec2 prev = piece.a;
      for (int i = 1; i <= n; ++i) {
        // The last chord ends on the stored end point, not on a computed one, so rounding cannot
        // open a gap between this piece and the next that a crossing would slip through.
        const Vec2 next = i == n ? piece.b : measure::arcPoint(a, a.t0 + (a.t1 - a.t0) * i / n);
        edge(prev, next);
        prev = next;
      }
    }
  }
  return in;
}

std::int64_t codePoints(std::string_view s) noexcept {
  std::int64_t n = 0;
  for (const char c : s) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter
    // counts once. It measures text without decoding it.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace

// Fills one EntityIndex in a single run of build(). It keeps references to the drawing and the
// index, so both must outlive it; the lookup maps and block base points serve only the building
// and vanish with it.
class EntityIndexBuilder {
 public:
  EntityIndexBuilder(const loader::Drawing& drawing, EntityIndex& index, std::size_t maxRecords)
      : m_drawing(drawing), m_index(index), m_maxRecords(maxRecords) {}

  void build() {
    for (const auto& [key, layer] : m_drawing.layers) {
      const std::uint32_t id = nameId(layer.name);
      EntityIndex::LayerStyle s;
      s.color = layerColor(layer);
      s.aci = layer.color;
      s.linetype = nameId(layer.linetype);
      s.lineweight = layer.lineweight;
      // Done after both nameId() calls, as each may add a name. The style table is indexed by name
      // id, so it has to reach at least as far as this layer's id before the write below.
      m_index.m_layerStyles.resize(m_index.m_names.size());
      m_index.m_layerStyles[id] = s;
    }
    m_index.m_zero = nameId("0");
    for (const loader::Layout& layout : m_drawing.layouts) {
      IndexedSpace space;
      space.name = layout.name;
      // The flag keeps attribute definitions that stand directly in a layout; inside blocks
      // indexList() leaves them out.
      std::vector<IndexedEntity> records = indexList(*layout.entities, true);
      finishSpace(space, std::move(records));
      m_index.m_layouts.push_back(std::move(space));
    }
    // Entities have added names since the layers were read. Growing the table to match lets
    // style() look up a layer that has no layer record and find a default style.
    m_index.m_layerStyles.resize(m_index.m_names.size());
    m_index.m_entities.shrink_to_fit();
    m_index.m_pool.shrink_to_fit();
  }

 private:
  // Gives each distinct string one id, its position in m_names. The comparison is exact, so
  // spellings that differ in case get different ids.
  std::uint32_t nameId(std::string_view name) {
    const auto it = m_names.find(std::string(name));
    if (it != m_names.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(m_index.m_names.size());
    m_index.m_names.emplace_back(name);
    m_names.emplace(std::string(name), id);
    return id;
  }

  // The block's index, indexing it on first use; none for a missing block or an xref.
  std::uint32_t blockId(std::string_view name) {
    // Block names are matched without regard to case: references to "Door" and "DOOR" share one
    // entry and one indexed space.
    const std::string key = loader::toUpper(name);
    if (const auto it = m_blocks.find(key); it != m_blocks.end()) return it->second;
    const loader::Block* block = m_drawing.blocks.find(key);
    if (!block || block->isXref) {
      // The failure is remembered as well, so further references to the same missing block cost
      // one map lookup.
      m_blocks.emplace(key, kNoName);
      return kNoName;
    }
    const auto id = static_cast<std::uint32_t>(m_index.m_blocks.size());
    m_index.m_blocks.emplace_back();
    m_index.m_blocks[id].name = block->name;
    // Registered before its entities are, so a block that holds itself refers to itself
    // here and the query's depth limit ends the loop.
    m_blocks.emplace(key, id);
    std::vector<IndexedEntity> records = indexList(*block->entities, false);
    // The reference is taken only now, because indexing the entities can index further blocks, and
    // growing m_blocks may move its elements.
    IndexedSpace& space = m_index.m_blocks[id];
    finishSpace(space, std::move(records));
    // Nested blocks may have been given ids above this one, so the table is sized by the number of
    // blocks, not by id + 1.
    m_blockBase.resize(m_index.m_blocks.size());
    m_blockBase[id] = Vec2{block->base.x, block->base.y};
    return id;
  }

  // Appends a space's records in one go, so that first and count describe a contiguous run. Blocks
  // met while the records were gathered have already appended theirs, which is why the records
  // wait in a separate vector until here.
  void finishSpace(IndexedSpace& space, std::vector<IndexedEntity> records) {
    space.first = static_cast<std::uint32_t>(m_index.m_entities.size());
    space.count = static_cast<std::uint32_t>(records.size());
    Bounds all = emptyBounds();
    for (const IndexedEntity& r : records) extend(all, r.bounds);
    // A space with no finite geometry keeps no bounds. An insertion of such a block makes no
    // instance record, and buildGrid() gives the space no cells.
    if (valid(all)) space.bounds = all;
    m_index.m_entities.insert(m_index.m_entities.end(), records.begin(), records.end());
    buildGrid(space);
  }

  // Builds the grid as one flat id array with an offset for each cell: the first pass counts, the
  // second fills. Records that are too big or have no usable box go to the large list, which
  // visit() reads on each query.
  void buildGrid(IndexedSpace& space) {
    SpatialGrid& g = space.grid;
    if (!space.bounds || space.count == 0) {
      // Without an extent there is nothing to divide into cells, so each record is tested
      // directly. A space that holds only endless lines ends up here.
      for (std::uint32_t i = 0; i < space.count; ++i) g.large.push_back(space.first + i);
      return;
    }
    g.bounds = *space.bounds;
    // The floor keeps a drawing that is a single point or a straight line along an axis from
    // giving cells of size zero.
    const double w = std::max(g.bounds.maxX - g.bounds.minX, 1e-9);
    const double h = std::max(g.bounds.maxY - g.bounds.minY, 1e-9);
    // About one cell per record, at most 2^20 cells.
    const double cells = std::clamp(static_cast<double>(space.count), 1.0, 1048576.0);
    // An extent of 200 by 50 with 100 records gives cells of sqrt(10000 / 100) = 10, hence 20
    // columns and 5 rows. The second term keeps a long thin extent from needing more than 1024
    // cells along its longer side.
    g.cell = std::max(std::sqrt(w * h / cells), std::max(w, h) / 1024);
    // An extent that overflows gives infinity over infinity: one cell then.
    auto cellsAlong = [&](double length) {
      const double n = std::ceil(length / g.cell);
      return n >= 1 ? static_cast<std::uint32_t>(std::min(n, 1024.0)) : 1U;
    };
    g.columns = cellsAlong(w);
    g.rows = cellsAlong(h);
    // One slot more than there are cells: the count for a cell goes into the slot after it, so
    // that the running sum leaves each cell's start in its own slot and the total in the last.
    std::vector<std::uint32_t> counts(std::size_t{g.columns} * g.rows + 1, 0);
    auto range = [&](const Bounds& b, std::uint32_t& c0, std::uint32_t& c1, std::uint32_t& r0,
                     std::uint32_t& r1) {
      auto col = [&](double x) { return cellIndex(x, g.bounds.minX, g.cell, g.columns); };
      auto row = [&](double y) { return cellIndex(y, g.bounds.minY, g.cell, g.rows); };
      c0 = col(b.minX);
      c1 = col(b.maxX);
      r0 = row(b.minY);
      r1 = row(b.maxY);
    };
    auto isLarge = [&](const IndexedEntity& e) {
      if (!valid(e.bounds)) return true;
      // Estimates the cells covered from the size of the box alone. With cells of 10, a box of 25
      // by 5 gives (2 + 1) * (0 + 1) = 3. The negated comparison below also sends an infinite or
      // NaN result to the large list.
      const double spanned = (std::floor((e.bounds.maxX - e.bounds.minX) / g.cell) + 1) *
                             (std::floor((e.bounds.maxY - e.bounds.minY) / g.cell) + 1);
      return !(spanned <= kLargeCells);
    };
    // Both passes must choose the same records and cells, since the second writes into exactly the
    // room that the first one counted.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::uint32_t i = 0; i < space.count; ++i) {
        const std::uint32_t id = space.first + i;
        const IndexedEntity& e = m_index.m_entities[id];
        if (isLarge(e)) {
          if (pass == 0) g.large.push_back(id);
          continue;
        }
        std::uint32_t c0, c1, r0, r1;
        range(e.bounds, c0, c1, r0, r1);
        for (std::uint32_t r = r0; r <= r1; ++r) {
          for (std::uint32_t c = c0; c <= c1; ++c) {
            const std::size_t cell = std::size_t{r} * g.columns + c;
            if (pass == 0) {
              ++counts[cell + 1];
            } else {
              // Here counts serves as a write cursor for each cell and is moved along, which is
              // why offsets was copied from it before this pass began.
              g.ids[counts[cell]++] = id;
            }
          }
        }
      }
      if (pass == 0) {
        // Cells holding 2, 0 and 3 ids stand as 0, 2, 0, 3 and become 0, 2, 2, 5: cell 2 then owns
        // ids 2 to 4, and the last value is the size of the id array.
        for (std::size_t k = 1; k < counts.size(); ++k) counts[k] += counts[k - 1];
        g.offsets = counts;
        g.ids.resize(counts.back());
      }
    }
  }

  // Collects the records of one entity list without touching m_entities. References to blocks met
  // on the way may index those blocks first, so calls nest as deep as the blocks do.
  std::vector<IndexedEntity> indexList(const loader::EntityList& list, bool topLevel) {
    std::vector<IndexedEntity> out;
    for (const Entity& e : list) {
      // The limit is looked at between entities, so a single array insertion can carry the total
      // past it. Reaching it marks the index incomplete and keeps what has been gathered.
      if (m_total >= m_maxRecords) {
        m_index.m_complete = false;
        break;
      }
      if (e.invisible) continue;
      // Attribute definitions inside a block are templates, not drawn in its instances.
      if (e.type == EntityType::Attdef && !topLevel) continue;
      const std::size_t before = out.size();
      add(e, out);
      // Counts what this list gained. Records of a block indexed during add() were counted by that
      // block's own indexList() call and are not in out.
      m_total += out.size() - before;
    }
    return out;
  }

  IndexedEntity base(const Entity& e) {
    IndexedEntity r;
    r.type = e.type;
    r.layer = nameId(e.layer.view());
    r.linetype = nameId(e.linetype.view());
    r.color = e.color;
    // The top byte is masked off so that the value cannot be negative, which leaves -1 free to
    // mean that no true colour is set.
    r.trueColor = e.trueColor ? (*e.trueColor & 0xFFFFFF) : -1;
    // Brought into range before narrowing to 16 bits. The negative values survive, because style()
    // reads -1 as by layer, -2 as by block and -3 as the default weight.
    r.lineweight = static_cast<std::int16_t>(std::clamp(e.lineweight, -3, 211));
    r.data = m_index.m_pool.size();
    return r;
  }

  void push(double v) { m_index.m_pool.push_back(v); }

  // Closes a record whose numbers were pushed since `base`; its box from its pieces.
  void finish(IndexedEntity& r, std::vector<IndexedEntity>& out) {
    r.count = static_cast<std::uint32_t>(m_index.m_pool.size() - r.data);
    if (r.shape != Shape::Instance && r.shape != Shape::Endless) {
      std::vector<std::vector<Piece>> loops;
      // Uses the same decoder as the queries, so the box fits what a pick will measure. It relies
      // on shape, closed, count and hasMeasurement being set already.
      m_index.pieces(r, loops);
      Bounds b = emptyBounds();
      for (const auto& loop : loops) {
        for (const Piece& p : loop) extend(b, pieceBounds(p));
      }
      // pieces() yields nothing for a point, so its box comes straight from the two stored
      // coordinates.
      if (r.shape == Shape::Point && r.count >= 2) {
        extend(b, m_index.m_pool[r.data], m_index.m_pool[r.data + 1]);
      }
      if (!valid(b)) {
        // An entity without finite geometry leaves no record, and its numbers are taken back so
        // that the pool holds no orphans. This works because they are the last ones pushed.
        m_index.m_pool.resize(r.data);
        return;
      }
      r.bounds = b;
    }
    out.push_back(r);
  }

  void vertices(std::span<const loader::PolylineVertex> vs, const Affine& m, bool mirrored) {
    for (const loader::PolylineVertex& v : vs) {
      const Vec2 p = transformPoint(m, v.x, v.y);
      push(p.x);
      push(p.y);
      // A bulge is signed by turning direction, and a mirroring transform reverses that, so the
      // sign flips with it. A bulge that is not finite becomes a straight segment.
      push(finite(v.bulge) ? (mirrored ? -v.bulge : v.bulge) : 0);
    }
  }

  void conic(const measure::ConicArc& a) {
    // This order of eight numbers is the layout that pieces() reads back for Shape::Conic.
    for (const double v : {a.centre.x, a.centre.y, a.u.x, a.u.y, a.v.x, a.v.y, a.t0, a.t1}) {
      push(v);
    }
  }

  void flatPoints(const Points& pts) {
    // Turns x, y pairs into the x, y, bulge triples that pieces() expects, with bulge 0 for
    // straight segments. An odd value left at the end is ignored.
    for (std::size_t i = 0; i + 1 < pts.size(); i += 2) {
      push(pts[i]);
      push(pts[i + 1]);
      push(0);
    }
  }

  void textBox(IndexedEntity& r, const Affine& m, double x0, double y0, double x1, double y1) {
    // Shape::Loops starts each loop with its vertex count, so the 4 must come before the corners.
    // The corners go round the box in order, because a zigzag would break the inside test.
    push(4);
    for (const auto& [x, y] :
         {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x1, y1}, std::pair{x0, y1}}) {
      const Vec2 p = transformPoint(m, x, y);
      push(p.x);
      push(p.y);
      push(0);
    }
    r.shape = Shape::Loops;
    r.closed = true;
  }

  // Turns one entity into its records. Branches that break leave the count, the box and the append
  // to finish(); branches that return have either appended for themselves or decided that there is
  // nothing to pick.
  void add(const Entity& e, std::vector<IndexedEntity>& out) {
    IndexedEntity r = base(e);
    // The sign of the determinant tells whether the entity's extrusion flips its plane. Bulges
    // have to know this, since transforming their end points alone would leave the arc on the
    // wrong side.
    const double det = [&] {
      const Affine m = withOcs(kIdentity, e.extrusion, 0);
      return m.a * m.d - m.b * m.c;
    }();
    const bool mirrored = det < 0;
    switch (e.type) {
      case EntityType::Line: {
        const auto& l = e.as<loader::LineData>();
        const Affine m = withOcs(kIdentity, e.extrusion, 0);
        r.shape = Shape::Polyline;
        const Vec2 a = transformPoint(m, l.p1.x, l.p1.y);
        const Vec2 b = transformPoint(m, l.p2.x, l.p2.y);
        for (const double v : {a.x, a.y, 0.0, b.x, b.y, 0.0}) push(v);
        break;
      }
      case EntityType::Point: {
        const auto& p = e.as<loader::PointData>();
        const Vec2 q = transformPoint(withOcs(kIdentity, e.extrusion, p.p.z), p.p.x, p.p.y);
        r.shape = Shape::Point;
        push(q.x);
        push(q.y);
        break;
      }
      case EntityType::Circle: {
        const auto& c = e.as<loader::CircleData>();
        const Affine m = withOcs(kIdentity, e.extrusion, c.center.z);
        r.shape = Shape::Conic;
        r.closed = true;
        conic(measure::transformed(
            measure::circularArc(c.center.x, c.center.y, c.radius, 0, 2 * std::numbers::pi), m));
        break;
      }
      case EntityType::Arc: {
        const auto& a = e.as<loader::ArcData>();
        const Affine m = withOcs(kIdentity, e.extrusion, a.center.z);
        r.shape = Shape::Conic;
        conic(measure::transformed(
            measure::circularArc(a.center.x, a.center.y, a.radius, a.startAngle * kDegToRad,
                                 arcSweep(a.startAngle, a.endAngle)),
            m));
        break;
      }
      case EntityType::Ellipse: {
        const auto& el = e.as<loader::EllipseData>();
        const Affine m = withOcs(kIdentity, e.extrusion, el.center.z);
        double t0 = el.startParam;
        double t1 = el.endParam;
        while (t1 <= t0) t1 += 2 * std::numbers::pi;
        // More than one turn is cut to exactly one, so that no stretch is drawn or measured twice:
        // from 0 to 7 becomes 0 to 2 pi. The small tolerance leaves a full turn with rounding
        // error as it is.
        if (!(t1 - t0 <= 2 * std::numbers::pi + 1e-12)) t1 = t0 + 2 * std::numbers::pi;
        r.shape = Shape::Conic;
        r.closed = std::abs(t1 - t0 - 2 * std::numbers::pi) < 1e-12;
        const measure::ConicArc arc{{el.center.x, el.center.y},
                                    {el.majorAxis.x, el.majorAxis.y},
                                    {-el.majorAxis.y * el.ratio, el.majorAxis.x * el.ratio},
                                    t0,
                                    t1};
        conic(measure::transformed(arc, m));
        break;
      }
      case EntityType::Polyline: {
        const auto& p = e.as<loader::PolylineData>();
        const bool is3d = p.is3d.value_or(false);
        // Vertices of a 3D polyline are used as they stand, without extrusion or elevation, and so
        // their bulges are not mirrored either.
        const Affine m = is3d ? kIdentity : withOcs(kIdentity, e.extrusion, p.elevation);
        r.shape = Shape::Polyline;
        r.closed = p.closed;
        vertices(p.vertices, m, !is3d && mirrored);
        break;
      }
      case EntityType::Mesh: {
        const auto& mesh = e.as<loader::MeshData>();
        r.shape = Shape::Segments;
        for (std::size_t i = 0; i + 3 < mesh.edges.size(); i += 4) {
          for (std::size_t k = 0; k < 4; ++k) push(mesh.edges[i + k]);
        }
        break;
      }
      case EntityType::Spline: {
        const auto& s = e.as<loader::SplineData>();
        std::vector<double> cps;
        for (const loader::Point3& p : s.controlPoints) {
          cps.push_back(p.x);
          cps.push_back(p.y);
        }
        const std::vector<double> none;
        // Sixteen samples for each control point within fixed limits: 4 points give 64, and 100
        // points would give 1600 but are held to 1024. The clamp comes before the conversion to
        // int, so a huge count cannot overflow it.
        const int samples =
            static_cast<int>(std::clamp<std::size_t>(s.controlPoints.size() * 16, 16, 1024));
        std::optional<Points> pts =
            nurbsPoints(s.degree, s.knots, cps, s.weights ? *s.weights : none, samples);
        // Fit points are the fallback when the control data gives no curve. If neither works
        // nothing is pushed, and finish() drops the record.
        if (!pts && s.fitPoints.size() >= 2) {
          std::vector<double> fit;
          for (const loader::Point3& p : s.fitPoints) {
            fit.push_back(p.x);
            fit.push_back(p.y);
          }
          pts = catmullRomPoints(fit, s.closed);
        }
        r.shape = Shape::Polyline;
        if (pts) flatPoints(*pts);
        break;
      }
      case EntityType::Text:
      case EntityType::Attdef:
      case EntityType::Attrib: {
        const auto& t = e.as<loader::TextData>();
        // An attribute definition shows its tag, not its default text. Measuring the shown string
        // keeps the box in step with what is on the sheet.
        const std::string_view shown =
            (e.type == EntityType::Attdef && t.tag) ? std::string_view(*t.tag) : t.text;
        if (shown.empty()) return;
        r.text = nameId(shown);
        if (t.tag) r.tag = nameId(*t.tag);
        const double h = finite(t.height) && t.height > 0 ? t.height : 1;
        const double wf = finite(t.widthFactor) && t.widthFactor > 0 ? t.widthFactor : 1;
        // No font is consulted: a character counts as 0.6 of the height. Four characters of height
        // 2.5 and width factor 1 come to 6.
        double w = 0.6 * h * wf * static_cast<double>(codePoints(shown));
        loader::Point3 anchor = t.position;
        double x0 = 0;
        double rot = t.rotation * kDegToRad;
        // These two modes stretch the text between two points: the width and the angle then come
        // from position to alignPoint, and the shifts for centred and right-aligned text do not
        // apply.
        const bool aligned = t.hAlign == 3 || t.hAlign == 5;
        if ((t.hAlign != 0 || t.vAlign != 0) && t.alignPoint) {
          if (aligned) {
            w = std::hypot(t.alignPoint->x - t.position.x, t.alignPoint->y - t.position.y);
            rot = std::atan2(t.alignPoint->y - t.position.y, t.alignPoint->x - t.position.x);
          } else {
            anchor = *t.alignPoint;
          }
        }
        if (!aligned) {
          // The box starts left of the anchor by half its width or by all of it. For a width of 6,
          // centred text runs from -3 to 3 and right-aligned text from -6 to 0.
          if (t.hAlign == 1 || t.hAlign == 4) x0 = -w / 2;
          if (t.hAlign == 2) x0 = -w;
        }
        double y0 = 0;
        if (t.vAlign == 2 || t.hAlign == 4) y0 = -h / 2;
        if (t.vAlign == 3) y0 = -h;
        const Affine m = compose(withOcs(kIdentity, e.extrusion, anchor.z),
                                 compose(translation(anchor.x, anchor.y), rotation(rot)));
        textBox(r, m, x0, y0, x0 + w, y0 + h);
        break;
      }
      case EntityType::MText: {
        const auto& t = e.as<loader::MTextData>();
        const std::string plain = stripMtext(t.text);
        if (plain.empty()) return;
        r.text = nameId(plain);
        const double h = finite(t.height) && t.height > 0 ? t.height : 1;
        std::int64_t lines = 1;
        std::int64_t longest = 0;
        std::int64_t current = 0;
        for (const char c : plain) {
          if (c == '\n') {
            ++lines;
            longest = std::max(longest, current);
            current = 0;
          } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++current;
          }
        }
        longest = std::max(longest, current);
        // A positive width given by the entity wins over the estimate from the longest line, even
        // if the text is shorter or longer than that.
        const double w =
            t.width > 0 && finite(t.width) ? t.width : 0.6 * h * static_cast<double>(longest);
        const double spacing = finite(t.lineSpacing) && t.lineSpacing > 0 ? t.lineSpacing : 1;
        // The first line takes one height and each further line adds 1.667 heights times the
        // spacing. Three lines of height 2 at spacing 1 come to 2 * (1 + 3.334) = 8.668.
        const double tall = h * (1 + 1.667 * spacing * static_cast<double>(lines - 1));
        // The nine attachments form a grid of three by three: the remainder picks left, centre or
        // right, the quotient top, middle or bottom. Attachment 6 becomes 5, so right (5 % 3 = 2)
        // and middle (5 / 3 = 1).
        const int a = std::clamp(t.attachment, 1, 9) - 1;
        const double x0 = a % 3 == 0 ? 0 : (a % 3 == 1 ? -w / 2 : -w);
        const double y1 = a / 3 == 0 ? 0 : (a / 3 == 1 ? tall / 2 : tall);
        const Affine m = compose(
            withOcs(kIdentity, e.extrusion, t.position.z),
            compose(translation(t.position.x, t.position.y), rotation(t.rotation * kDegToRad)));
        textBox(r, m, x0, y1 - tall, x0 + w, y1);
        break;
      }
      case EntityType::Insert: {
        const auto& ins = e.as<loader::InsertData>();
        const std::uint32_t block = blockId(ins.block);
        // Adds the insertion's visible attributes as ordinary records and returns how many were
        // really made, since add() drops those without text or a usable box.
        const auto attribs = [&](std::vector<IndexedEntity>& into) {
          std::size_t n = 0;
          for (const Entity& a : ins.attribs) {
            if (a.invisible || !a.asIf<loader::TextData>()) continue;
            const std::size_t before = into.size();
            add(a, into);
            n += into.size() - before;
          }
          return n;
        };
        const std::optional<Bounds> blockBounds =
            block != kNoName ? m_index.m_blocks[block].bounds : std::nullopt;
        // Besides missing and empty blocks, this catches a block that is still being indexed: its
        // bounds are set only after its entities are done, so an insertion of a block within
        // itself makes no record. The base point read below is also certain to exist only for a
        // finished block.
        if (!blockBounds) {
          // Nothing to enter: its attributes still stand on their own.
          attribs(out);
          return;
        }
        const Vec2 origin = m_blockBase[block];
        const Affine placed = compose(withOcs(kIdentity, e.extrusion, ins.position.z),
                                      compose(translation(ins.position.x, ins.position.y),
                                              rotation(ins.rotation * kDegToRad)));
        // A scale of 0 is read as 1; taken literally it would flatten the block and leave a
        // transform that has no inverse.
        const double sx = ins.scale.x == 0 ? 1 : ins.scale.x;
        const double sy = ins.scale.y == 0 ? 1 : ins.scale.y;
        // The block's base point is moved to the origin before scaling, so it is the point that
        // lands on the insertion position. With base (5, 5) and scale 2, the block's point (6, 5)
        // becomes (2, 0).
        const Affine local = compose(scaling(sx, sy), translation(-origin.x, -origin.y));
        const std::int64_t columns = std::max<std::int64_t>(1, ins.columns);
        const std::int64_t rows = std::max<std::int64_t>(1, ins.rows);
        // The product is formed in 64 bits before it is capped. Cells are numbered row by row, so
        // a capped array keeps its first rows.
        const std::int64_t limit = std::min(columns * rows, kMaxArrayInstances);
        // Instance i stands in row i / columns (whole rows), column i % columns.
        const auto row = [columns](std::int64_t i) { return i / columns; };
        const Bounds inner = *blockBounds;
        for (std::int64_t i = 0; i < limit; ++i) {
          // The array step lies outside the scaling but inside the rotation: spacings are not
          // multiplied by the insertion's scale, yet the rows and columns turn with it.
          const Affine m = compose(
              placed, compose(translation(static_cast<double>(i % columns) * ins.columnSpacing,
                                          static_cast<double>(row(i)) * ins.rowSpacing),
                              local));
          IndexedEntity cell = r;
          // Indexing the block may have pushed all of its numbers since the record was begun, so
          // each cell marks the start of its own numbers here.
          cell.data = m_index.m_pool.size();
          cell.shape = Shape::Instance;
          cell.block = block;
          cell.text = nameId(m_index.m_blocks[block].name);
          for (const double v : {m.a, m.b, m.c, m.d, m.e, m.f}) push(v);
          cell.bounds = transformedBounds(inner, m);
          const std::size_t at = out.size();
          push(0);  // the attribute count, set below for the first cell
          cell.count = static_cast<std::uint32_t>(m_index.m_pool.size() - cell.data);
          out.push_back(cell);
          if (i == 0) {
            const std::size_t n = attribs(out);
            // Written through out[at], as adding attributes may have moved the vector's elements.
            // attributes() depends on this count and on the attribute records following the first
            // cell directly; the other cells keep 0, so the attributes exist once for an array.
            m_index.m_pool[out[at].data + 6] = static_cast<double>(n);
          }
        }
        return;
      }
      case EntityType::Dimension: {
        const auto& d = e.as<loader::DimensionData>();
        if (!d.text.empty()) r.text = nameId(stripMtext(d.text));
        const std::uint32_t block = d.block.empty() ? kNoName : blockId(d.block);
        const std::optional<Bounds> blockBounds =
            block != kNoName ? m_index.m_blocks[block].bounds : std::nullopt;
        if (blockBounds) {
          r.shape = Shape::Instance;
          r.block = block;
          for (const double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) push(v);
          push(0);
          r.bounds = *blockBounds;
        } else {
          if (d.defPoints.size() < 2) return;
          r.shape = Shape::Polyline;
          for (const loader::Point3& p : d.defPoints) {
            push(p.x);
            push(p.y);
            push(0);
          }
        }
        if (d.measurement && finite(*d.measurement)) {
          push(*d.measurement);
          r.hasMeasurement = true;
        }
        if (r.shape == Shape::Instance) {
          r.count = static_cast<std::uint32_t>(m_index.m_pool.size() - r.data);
          out.push_back(r);
          return;
        }
        break;
      }
      case EntityType::Hatch:
      case EntityType::MPolygon: {
        const loader::HatchData& h = e.type == EntityType::Hatch
                                         ? e.as<loader::HatchData>()
                                         : e.as<loader::MPolygonData>().fill;
        const Affine m = withOcs(kIdentity, e.extrusion, h.elevation);
        r.shape = Shape::Loops;
        r.closed = true;
        for (const loader::HatchLoop& loop : h.loops) loopNumbers(loop, m, mirrored);
        break;
      }
      case EntityType::Solid:
      case EntityType::Trace:
      case EntityType::Face3d: {
        const auto& f = e.as<loader::FaceData>();
        const Affine m = e.type == EntityType::Face3d
                             ? kIdentity
                             : withOcs(kIdentity, e.extrusion, f.points[0].z);
        // Solids list their corners in a zigzag.
        const std::array<int, 4> order =
            e.type == EntityType::Face3d ? std::array{0, 1, 2, 3} : std::array{0, 1, 3, 2};
        // A repeated last corner means a triangle. The first three corners are then taken in their
        // given order, because the swap made for four corners would pick the duplicate.
        const bool triangle = f.points[2] == f.points[3];
        const int n = triangle ? 3 : 4;
        if (e.type == EntityType::Face3d) {
          r.shape = Shape::Polyline;
          r.closed = true;
        } else {
          r.shape = Shape::Loops;
          r.closed = true;
          // Solids and traces are filled, so they are stored as a loop with its leading vertex
          // count. A 3D face is an outline without that count, and a pick inside it finds only its
          // edges.
          push(n);
        }
        for (int k = 0; k < n; ++k) {
          // For a solid with corners (0, 0), (1, 0), (0, 1), (1, 1), the order 0, 1, 3, 2 walks
          // round the square instead of crossing it.
          const loader::Point3& p =
              f.points[static_cast<std::size_t>(triangle ? k : order[static_cast<std::size_t>(k)])];
          const Vec2 q = transformPoint(m, p.x, p.y);
          push(q.x);
          push(q.y);
          push(0);
        }
        break;
      }
      case EntityType::Leader: {
        const auto& l = e.as<loader::LeaderData>();
        r.shape = Shape::Polyline;
        for (const loader::Point3& p : l.vertices) {
          push(p.x);
          push(p.y);
          push(0);
        }
        break;
      }
      case EntityType::MultiLeader: {
        const auto& ml = e.as<loader::MultiLeaderData>();
        if (!ml.text.empty()) r.text = nameId(stripMtext(ml.text));
        r.shape = Shape::Segments;
        for (const auto& leader : ml.leaders) {
          // Each leader line becomes separate segments, so two leaders are not joined by an edge
          // between them. A line with a single point adds nothing.
          for (std::size_t i = 1; i < leader.size(); ++i) {
            for (const double v : {leader[i - 1].x, leader[i - 1].y, leader[i].x, leader[i].y}) {
              push(v);
            }
          }
        }
        break;
      }
      case EntityType::Viewport: {
        const auto& v = e.as<loader::ViewportData>();
        // The sheet's own viewport frames nothing that is drawn.
        if (v.id == 1 || v.status == 0) return;
        r.shape = Shape::Polyline;
        r.closed = true;
        const double hw = v.width / 2;
        const double hh = v.height / 2;
        for (const auto& [x, y] :
             {std::pair{-hw, -hh}, std::pair{hw, -hh}, std::pair{hw, hh}, std::pair{-hw, hh}}) {
          push(v.center.x + x);
          push(v.center.y + y);
          push(0);
        }
        break;
      }
      case EntityType::MLine: {
        // Its reference line: what the lines of its style are drawn along.
        const auto& ml = e.as<loader::MLineData>();
        const Affine m = withOcs(kIdentity, e.extrusion, 0);
        r.shape = Shape::Polyline;
        r.closed = (ml.flags & 2) != 0;
        for (const loader::MLineVertex& v : ml.vertices) {
          const Vec2 p = transformPoint(m, v.position.x, v.position.y);
          for (const double n : {p.x, p.y, 0.0}) push(n);
        }
        break;
      }
      case EntityType::Underlay: {
        // Its frame, placed as the scene places it.
        const auto& u = e.as<loader::UnderlayData>();
        const double sx = u.scale.x == 0 ? 1 : u.scale.x;
        const double sy = u.scale.y == 0 ? 1 : u.scale.y;
        const Affine m =
            compose(withOcs(kIdentity, e.extrusion, u.position.z),
                    compose(translation(u.position.x, u.position.y),
                            compose(rotation(u.rotation * kDegToRad), scaling(sx, sy))));
        std::vector<loader::Point2> ring = u.boundary;
        // Two points are opposite corners of a rectangle: (0, 0) and (4, 3) become (0, 0), (4, 0),
        // (4, 3), (0, 3). This happens before the transform, so a rotated underlay gets a rotated
        // frame.
        if (ring.size() == 2) {
          ring = {ring[0], {ring[1].x, ring[0].y}, ring[1], {ring[0].x, ring[1].y}};
        }
        if (ring.size() < 3) return;
        r.shape = Shape::Polyline;
        r.closed = true;
        for (const loader::Point2& v : ring) {
          const Vec2 p = transformPoint(m, v.x, v.y);
          for (const double n : {p.x, p.y, 0.0}) push(n);
        }
        break;
      }
      case EntityType::Wipeout: {
        // The area it hides, which is what one clicks on.
        const auto& w = e.as<loader::WipeoutData>();
        if (w.polygon.size() < 3) return;
        const Affine m = withOcs(kIdentity, e.extrusion, w.elevation);
        r.shape = Shape::Polyline;
        r.closed = true;
        for (const loader::Point2& v : w.polygon) {
          const Vec2 p = transformPoint(m, v.x, v.y);
          for (const double n : {p.x, p.y, 0.0}) push(n);
        }
        break;
      }
      case EntityType::Proxy: {
        // The edges its graphics draw, arcs as chords of a hundredth of their radius.
        r.shape = Shape::Segments;
        const ProxyGraphics g = decodeProxyGraphics(e.as<loader::ProxyData>().graphics);
        Points pts;
        for (const ProxyPrimitive& prim : g.primitives) {
          pts.clear();
          if (prim.kind == ProxyPrimitiveKind::Path) {
            pts = prim.points;
            // Segments have no closing flag, so a closed path repeats its first point to get its
            // last edge.
            if (prim.closed && pts.size() >= 4) pts.insert(pts.end(), {pts[0], pts[1]});
          } else if (prim.kind == ProxyPrimitiveKind::Arc) {
            appendArc(pts, prim.x, prim.y, prim.radius, prim.start, prim.sweep, prim.radius / 100);
          } else if (r.text == kNoName) {
            // The first text found names the record. Text adds no segments, so a proxy that draws
            // nothing but text gets no box and is dropped by finish().
            r.text = nameId(prim.text);
          }
          for (std::size_t i = 2; i + 1 < pts.size(); i += 2) {
            for (const double v : {pts[i - 2], pts[i - 1], pts[i], pts[i + 1]}) push(v);
          }
        }
        break;
      }
      case EntityType::Tolerance: {
        // The frame's height comes from a dimension style the record does not carry: the
        // box is the default text height's, a rough stand-in to click on.
        const auto& t = e.as<loader::ToleranceData>();
        const std::string plain = stripMtext(t.text);
        if (!plain.empty()) r.text = nameId(plain);
        const double scale = m_drawing.header.dimScale.value_or(1);
        const double h = 2.5 * (finite(scale) && scale > 0 ? scale : 1);
        // An empty text still gets the width of one character, so the frame keeps something to
        // click on. With a dimension scale of 2 the height is 5 and that width is 3.
        const double w =
            0.6 * h * static_cast<double>(std::max<std::int64_t>(1, codePoints(plain)));
        const double angle = std::atan2(t.direction.y, t.direction.x);
        const Affine m = compose(
            withOcs(kIdentity, e.extrusion, t.position.z),
            compose(translation(t.position.x, t.position.y), rotation(finite(angle) ? angle : 0)));
        textBox(r, m, 0, -h / 2, w, h / 2);
        break;
      }
      case EntityType::XLine:
      case EntityType::Ray: {
        const auto& l = e.as<loader::InfiniteLineData>();
        const double len = std::hypot(l.direction.x, l.direction.y);
        // Checked here because this branch does not go through finish(), which is what weeds out
        // coordinates that are not finite for other shapes.
        if (!(len > 0) || !finite(len) || !finite(l.base.x) || !finite(l.base.y)) return;
        r.shape = Shape::Endless;
        // For this shape, closed means that the line has a starting end: distanceTo() reads it to
        // tell a ray from a line that runs both ways.
        r.closed = e.type == EntityType::Ray;
        for (const double v : {l.base.x, l.base.y, l.direction.x / len, l.direction.y / len})
          push(v);
        // An infinite box passes the box test of any query and puts the record on its space's
        // large list, while extend() keeps it out of the space's own extent.
        r.bounds = {-kInf, -kInf, kInf, kInf};
        r.count = 4;
        out.push_back(r);
        return;
      }
    }
    finish(r, out);
  }

  void loopNumbers(const loader::HatchLoop& loop, const Affine& m, bool mirrored) {
    // The loop's vertex count is not known yet, so its slot is reserved now and filled in at the
    // end.
    const std::size_t countAt = m_index.m_pool.size();
    push(0);
    if (loop.polyline) {
      vertices(*loop.polyline, m, mirrored);
    } else if (loop.edges) {
      for (const loader::HatchEdge& edge : *loop.edges) {
        if (const auto* l = std::get_if<loader::HatchLineEdge>(&edge)) {
          const Vec2 p = transformPoint(m, l->x1, l->y1);
          for (const double v : {p.x, p.y, 0.0}) push(v);
        } else if (const auto* a = std::get_if<loader::HatchArcEdge>(&edge)) {
          // A clockwise edge gives its angles as seen from below.
          const double start = (a->ccw ? a->start : -a->start) * kDegToRad;
          double sweep = arcSweep(a->start, a->end);
          if (!a->ccw) sweep = -sweep;
          // Only the start of an edge is stored. Its end is the start of the next edge, and the
          // last one closes back to the first, which is how pieces() reads a loop.
          const Vec2 p =
              transformPoint(m, a->cx + a->r * std::cos(start), a->cy + a->r * std::sin(start));
          // The bulge of an arc is the tangent of a quarter of its sweep: a half turn gives 1, a
          // quarter turn about 0.414, and a clockwise sweep is negative.
          const double bulge = std::tan(sweep / 4);
          for (const double v : {p.x, p.y, mirrored ? -bulge : bulge}) push(v);
        } else if (const auto* el = std::get_if<loader::HatchEllipseEdge>(&edge)) {
          double s = el->start * kDegToRad;
          double t = el->end * kDegToRad;
          if (!el->ccw) {
            s = -s;
            t = -t;
          }
          Points pts = ellipsePoints(el->cx, el->cy, el->mx, el->my, el->ratio, s, t,
                                     1e-3 * std::hypot(el->mx, el->my));
          // The last sample is dropped because the next edge begins there; keeping it would add an
          // edge of zero length. The size check keeps the subtraction from wrapping.
          if (!pts.empty()) pts.resize(pts.size() - 2);
          for (std::size_t i = 0; i + 1 < pts.size(); i += 2) {
            const Vec2 p = transformPoint(m, pts[i], pts[i + 1]);
            for (const double v : {p.x, p.y, 0.0}) push(v);
          }
        } else if (const auto* sp = std::get_if<loader::HatchSplineEdge>(&edge)) {
          std::vector<double> cps;
          for (const loader::Point2& p : sp->controlPoints) {
            cps.push_back(p.x);
            cps.push_back(p.y);
          }
          const std::vector<double> none;
          std::optional<Points> pts =
              nurbsPoints(sp->degree, sp->knots, cps, sp->weights ? *sp->weights : none, 64);
          if (pts && pts->size() >= 2) {
            pts->resize(pts->size() - 2);
            for (std::size_t i = 0; i + 1 < pts->size(); i += 2) {
              const Vec2 p = transformPoint(m, (*pts)[i], (*pts)[i + 1]);
              for (const double v : {p.x, p.y, 0.0}) push(v);
            }
          }
        }
      }
    }
    // The slot for the count is left out and the rest are triples: 13 numbers since countAt make
    // (13 - 1) / 3 = 4 vertices. A loop without vertices gives its slot back, as pieces() stops at
    // a count of 0.
    const std::size_t n = (m_index.m_pool.size() - countAt - 1) / 3;
    if (n == 0) {
      m_index.m_pool.resize(countAt);
      return;
    }
    m_index.m_pool[countAt] = static_cast<double>(n);
  }

  const loader::Drawing& m_drawing;
  EntityIndex& m_index;
  std::size_t m_maxRecords;
  // Records made so far, in every space.
  std::size_t m_total = 0;
  std::unordered_map<std::string, std::uint32_t> m_names;
  std::unordered_map<std::string, std::uint32_t> m_blocks;
  std::vector<Vec2> m_blockBase;
};

EntityIndex EntityIndex::build(const loader::Drawing& drawing, std::size_t maxRecords) {
  EntityIndex index;
  EntityIndexBuilder(drawing, index, maxRecords).build();
  return index;
}

// Decodes a record into chains of lines and arcs in the coordinates of its own space. It appends
// to out, so callers that reuse a vector clear it first. Points, instances and endless lines yield
// nothing and are handled by their callers.
void EntityIndex::pieces(const IndexedEntity& e, std::vector<std::vector<Piece>>& out) const {
  const double* d = m_pool.data() + e.data;
  // A stored measurement is the last number of the record and not part of its geometry, so it is
  // left out of the count.
  std::size_t n = e.count - (e.hasMeasurement ? 1 : 0);
  auto polyline = [&](const double* v, std::size_t vertices, bool closed) {
    std::vector<Piece> path;
    // A lone vertex becomes a piece of zero length, so the entity still has a box and can be
    // picked.
    if (vertices == 1) path.push_back({{v[0], v[1]}, {v[0], v[1]}, false, {}});
    const std::size_t segments = closed ? vertices : (vertices == 0 ? 0 : vertices - 1);
    for (std::size_t i = 0; i < segments; ++i) {
      const double* a = v + 3 * i;
      const double* b = v + 3 * ((i + 1) % vertices);
      // A vertex's bulge belongs to the segment that starts there. The index wraps, so the closing
      // segment of a closed chain ends at the first vertex.
      path.push_back(measure::bulgePiece({a[0], a[1]}, {b[0], b[1]}, a[2]));
    }
    out.push_back(std::move(path));
  };
  switch (e.shape) {
    case Shape::Polyline: polyline(d, n / 3, e.closed && n / 3 > 2); break;
    case Shape::Conic: {
      if (n < 8) break;
      const measure::ConicArc a{{d[0], d[1]}, {d[2], d[3]}, {d[4], d[5]}, d[6], d[7]};
      out.push_back({Piece{measure::arcPoint(a, a.t0), measure::arcPoint(a, a.t1), true, a}});
      break;
    }
    case Shape::Segments: {
      std::vector<Piece> path;
      for (std::size_t i = 0; i + 3 < n; i += 4)
        path.push_back({{d[i], d[i + 1]}, {d[i + 2], d[i + 3]}, false, {}});
      out.push_back(std::move(path));
      break;
    }
    case Shape::Loops: {
      std::size_t i = 0;
      while (i < n) {
        const auto count = static_cast<std::size_t>(d[i]);
        // A count of zero, or one whose vertices would run past the record, ends the walk before
        // anything beyond the record is read.
        if (count == 0 || i + 1 + 3 * count > n) break;
        polyline(d + i + 1, count, true);
        i += 1 + 3 * count;
      }
      break;
    }
    case Shape::None:
    case Shape::Point:
    case Shape::Instance:
    case Shape::Endless: break;
  }
}

std::string_view EntityIndex::name(std::uint32_t id) const {
  // An id outside the table, as for a record without a tag, yields an empty view.
  return id < m_names.size() ? std::string_view(m_names[id]) : std::string_view();
}

std::string_view EntityIndex::effectiveLayer(const IndexedEntity& e, std::string_view outer) const {
  // Content on layer "0" takes the layer of the insertion that holds it. outer is already an
  // effective layer, so the rule carries through several levels; at layout level it is empty and
  // "0" stays "0".
  return (e.layer == m_zero && !outer.empty()) ? outer : name(e.layer);
}

// Walks one space, and through its instances the blocks below it, and hands found() the records
// whose box lies within reach of p. p and radius stay in layout coordinates; toLayout maps this
// space to them. chain and layers are shared stacks, and each level must leave them as it found
// them. found() has to make the exact distance test itself.
void EntityIndex::visit(const IndexedSpace& space, const Affine& toLayout, Vec2 p, double radius,
                        std::vector<InstanceStep>& chain, std::vector<std::string_view>& layers,
                        const ChainVisible& visible, int depth,
                        const std::function<void(const IndexedEntity&, const Affine&,
                                                 const std::vector<InstanceStep>&)>& found) const {
  const std::optional<Affine> back = inverse(toLayout);
  const double shrink = minimumScale(toLayout);
  if (!back || !(shrink > 0)) return;
  const Vec2 q = transformPoint(*back, p.x, p.y);
  // Distances in the block shrink by at least this factor on the way to the layout, so the search
  // there is widened by the worst case. Under a scaling by 2 and 3, a radius of 6 becomes 3, which
  // misses nothing and lets some extra candidates through.
  const double r = radius / shrink;
  // Records that are in no cell must be looked at wherever the point is, and for a space without a
  // grid they are the only candidates.
  std::vector<std::uint32_t> ids(space.grid.large);
  const SpatialGrid& g = space.grid;
  if (g.columns > 0 && q.x + r >= g.bounds.minX && q.x - r <= g.bounds.maxX &&
      q.y + r >= g.bounds.minY && q.y - r <= g.bounds.maxY) {
    auto cellOf = [&](double v, double lo, std::uint32_t count) {
      return cellIndex(v, lo, g.cell, count);
    };
    const std::uint32_t c0 = cellOf(q.x - r, g.bounds.minX, g.columns);
    const std::uint32_t c1 = cellOf(q.x + r, g.bounds.minX, g.columns);
    const std::uint32_t r0 = cellOf(q.y - r, g.bounds.minY, g.rows);
    const std::uint32_t r1 = cellOf(q.y + r, g.bounds.minY, g.rows);
    // A huge radius would touch every cell: then every record is a candidate anyway.
    if ((std::uint64_t{c1 - c0} + 1) * (r1 - r0 + 1) > space.count) {
      ids.clear();
      for (std::uint32_t i = 0; i < space.count; ++i) ids.push_back(space.first + i);
    } else {
      for (std::uint32_t row = r0; row <= r1; ++row) {
        for (std::uint32_t col = c0; col <= c1; ++col) {
          const std::size_t cell = std::size_t{row} * g.columns + col;
          ids.insert(ids.end(), g.ids.begin() + g.offsets[cell],
                     g.ids.begin() + g.offsets[cell + 1]);
        }
      }
    }
  }
  // Record ids rise in drawing order, and pick() depends on receiving them that way. A record that
  // spans several cells was gathered more than once, so duplicates are removed after sorting.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const std::string_view outer = layers.empty() ? std::string_view() : layers.back();
  for (const std::uint32_t id : ids) {
    const IndexedEntity& e = m_entities[id];
    if (q.x < e.bounds.minX - r || q.x > e.bounds.maxX + r || q.y < e.bounds.minY - r ||
        q.y > e.bounds.maxY + r) {
      continue;
    }
    // Pushed before the visibility test, so that visible() sees the effective layers from the
    // outermost insertion down to this record. The matching pop is at the end of the loop body.
    layers.push_back(effectiveLayer(e, outer));
    if (e.shape == Shape::Instance) {
      if (e.block < m_blocks.size() && depth < kMaxDepth) {
        const double* d = m_pool.data() + e.data;
        const Affine m = compose(toLayout, Affine{d[0], d[1], d[2], d[3], d[4], d[5]});
        // The step keeps the transform of the space that the instance stands in, not the one of
        // the block it opens. The pointer stays valid because queries do not alter m_entities.
        chain.push_back({&e, toLayout});
        if (e.type == EntityType::Dimension) {
          // A dimension is one thing to the user, however many lines its block holds.
          bool any = false;
          visit(m_blocks[e.block], m, p, radius, chain, layers, visible, depth + 1,
                [&](const IndexedEntity&, const Affine&, const std::vector<InstanceStep>&) {
                  any = true;
                });
          chain.pop_back();
          if (any) found(e, toLayout, chain);
        } else {
          visit(m_blocks[e.block], m, p, radius, chain, layers, visible, depth + 1, found);
          chain.pop_back();
        }
      }
    } else if (!visible || visible(layers)) {
      found(e, toLayout, chain);
    }
    layers.pop_back();
  }
}

namespace {

// The distance from `p` (layout coordinates) to the entity's geometry under `m`, and the
// nearest point; 0 inside a filled area.
std::pair<double, Vec2> distanceTo(const std::vector<std::vector<Piece>>& loops,
                                   const IndexedEntity& e, const double* d, const Affine& m,
                                   Vec2 p) {
  double best = kInf;
  Vec2 nearest = p;
  if (e.shape == Shape::Point) {
    nearest = transformPoint(m, d[0], d[1]);
    return {measure::distance(nearest, p), nearest};
  }
  if (e.shape == Shape::Endless) {
    const Vec2 base = transformPoint(m, d[0], d[1]);
    // A direction takes only the linear part of the transform, without the shift. Scaling may
    // change its length, which is why the projection below divides by the squared length.
    const Vec2 dir{m.a * d[2] + m.c * d[3], m.b * d[2] + m.d * d[3]};
    const double len2 = dir.x * dir.x + dir.y * dir.y;
    if (!(len2 > 0)) return {kInf, p};
    double t = ((p.x - base.x) * dir.x + (p.y - base.y) * dir.y) / len2;
    // A ray does not reach behind its base. From (0, 0) along x, the point (-3, 4) is at distance
    // 5 from a ray but 4 from an endless line.
    if (e.closed) t = std::max(t, 0.0);
    nearest = {base.x + dir.x * t, base.y + dir.y * t};
    return {measure::distance(nearest, p), nearest};
  }
  std::vector<std::vector<Piece>> world;
  world.reserve(loops.size());
  for (const auto& loop : loops) {
    auto& out = world.emplace_back();
    for (const Piece& piece : loop) {
      // Pieces are moved to the layout before measuring, since under uneven scaling the nearest
      // point in the block need not be the nearest one on the sheet.
      out.push_back(measure::transformed(piece, m));
      const Vec2 n = measure::nearestPoint(out.back(), p);
      const double dist = measure::distance(n, p);
      if (dist < best) {
        best = dist;
        nearest = n;
      }
    }
  }
  // Loops of one record are tested together by the even-odd rule, so a point in a hole is not
  // inside and keeps its distance to the nearest edge.
  if (e.shape == Shape::Loops && inside(world, p)) return {0, p};
  return {best, nearest};
}

}  // namespace

std::optional<Hit> EntityIndex::pick(std::size_t layout, double x, double y, double radius,
                                     const ChainVisible& visible) const {
  // The last test is negated so that a NaN radius is refused along with negative ones. A radius of
  // 0 is allowed and finds what the point lies on or in.
  if (layout >= m_layouts.size() || !finite(x) || !finite(y) || !(radius >= 0)) return std::nullopt;
  std::optional<Hit> best;
  std::vector<InstanceStep> chain;
  std::vector<std::string_view> layers;
  const Vec2 p{x, y};
  std::vector<std::vector<Piece>> loops;
  auto test = [&](const IndexedEntity& e, const Affine& m, const std::vector<InstanceStep>& c) {
    std::pair<double, Vec2> d;
    if (e.shape == Shape::Instance) {
      // A dimension's block: near enough, as the walk found a line of it within reach.
      d = {0, p};
    } else {
      loops.clear();
      pieces(e, loops);
      d = distanceTo(loops, e, m_pool.data() + e.data, m, p);
    }
    // The walk selects by box, so a record can arrive here and still be out of reach; a NaN
    // distance fails this test too.
    if (!(d.first <= radius)) return;
    // Walked in drawing order: a later find lies above an earlier one.
    best = Hit{&e, c, m, d.second, d.first};
  };
  visit(m_layouts[layout], kIdentity, p, radius, chain, layers, visible, 0, test);
  return best;
}

std::optional<Snap> EntityIndex::snap(std::size_t layout, double x, double y, double radius,
                                      const ChainVisible& visible) const {
  if (layout >= m_layouts.size() || !finite(x) || !finite(y) || !(radius >= 0)) return std::nullopt;
  // Two slots are kept because an end, middle or centre within reach is preferred to a merely
  // nearest point, even one that is closer.
  std::optional<Snap> feature;
  std::optional<Snap> nearest;
  std::vector<InstanceStep> chain;
  std::vector<std::string_view> layers;
  const Vec2 p{x, y};
  std::vector<std::vector<Piece>> loops;
  auto offer = [&](std::optional<Snap>& slot, Vec2 point, SnapKind kind) {
    const double d = measure::distance(point, p);
    // The strict comparison leaves the first offer in place on a tie, so for equal distances the
    // order of the offers below decides the kind.
    if (d <= radius && (!slot || d < slot->distance)) slot = Snap{point, kind, d};
  };
  auto test = [&](const IndexedEntity& e, const Affine& m, const std::vector<InstanceStep>&) {
    const double* d = m_pool.data() + e.data;
    if (e.shape == Shape::Instance) return;
    if (e.shape == Shape::Point) {
      offer(feature, transformPoint(m, d[0], d[1]), SnapKind::End);
      return;
    }
    loops.clear();
    pieces(e, loops);
    // Loops that are the estimated box of a text or tolerance are left out: their corners are not
    // points of the drawing to snap to.
    if (e.shape != Shape::Loops || e.type == EntityType::Hatch || e.type == EntityType::Solid ||
        e.type == EntityType::MPolygon || e.type == EntityType::Trace) {
      for (const auto& loop : loops) {
        for (const Piece& piece : loop) {
          const Piece w = measure::transformed(piece, m);
          if (w.isArc) {
            offer(feature, w.arc.centre, SnapKind::Centre);
            // A full circle or ellipse has no real ends, and its stored start is an arbitrary
            // point on it, so it offers its centre and nearest point only.
            if (!(e.shape == Shape::Conic && e.closed)) {
              offer(feature, w.a, SnapKind::End);
              offer(feature, w.b, SnapKind::End);
            }
          } else {
            offer(feature, w.a, SnapKind::End);
            offer(feature, w.b, SnapKind::End);
          }
          if (!(e.shape == Shape::Conic && e.closed))
            offer(feature, measure::midpoint(w), SnapKind::Middle);
          offer(nearest, measure::nearestPoint(w, p), SnapKind::Nearest);
        }
      }
    }
    if (e.shape == Shape::Endless) {
      const auto [dist, point] = distanceTo(loops, e, d, m, p);
      if (dist <= radius) offer(nearest, point, SnapKind::Nearest);
    }
  };
  visit(m_layouts[layout], kIdentity, p, radius, chain, layers, visible, 0, test);
  return feature ? feature : nearest;
}

// Gives the hit's geometry in layout coordinates. A hit without an entity, or one on a dimension's
// block instance, gives no pieces.
std::vector<std::vector<Piece>> EntityIndex::geometry(const Hit& hit) const {
  std::vector<std::vector<Piece>> loops;
  if (!hit.entity) return loops;
  pieces(*hit.entity, loops);
  for (auto& loop : loops) {
    for (Piece& p : loop) p = measure::transformed(p, hit.toLayout);
  }
  return loops;
}

std::vector<std::string> EntityIndex::layerChain(const Hit& hit) const {
  std::vector<std::string> out;
  std::string_view outer;
  // Runs from the outermost insertion inward, passing on each resolved layer, so an insertion on
  // "0" inside one on "Walls" is listed as "Walls".
  for (const InstanceStep& s : hit.chain) {
    outer = effectiveLayer(*s.instance, outer);
    out.emplace_back(outer);
  }
  if (hit.entity) out.emplace_back(effectiveLayer(*hit.entity, outer));
  return out;
}

std::vector<std::string> EntityIndex::blockChain(const Hit& hit) const {
  std::vector<std::string> out;
  for (const InstanceStep& s : hit.chain) {
    // Dimensions open blocks as well, but only insertions count as block levels here.
    if (s.instance->type == EntityType::Insert && s.instance->block < m_blocks.size()) {
      out.push_back(m_blocks[s.instance->block].name);
    }
  }
  return out;
}

ResolvedEntityStyle EntityIndex::style(const Hit& hit) const {
  // As the scene resolves styles: by layer from the effective layer, by block from the
  // insertion's resolved style, the outermost level's "block" the foreground, continuous,
  // the default weight.
  std::int32_t blockColor = -1;
  std::int32_t blockAci = -1;
  std::string blockLinetype = "CONTINUOUS";
  std::int32_t blockWeight = -3;
  std::uint32_t outer = kNoName;
  ResolvedEntityStyle s;
  auto resolve = [&](const IndexedEntity& e) {
    // The same rule for layer "0" as in effectiveLayer(), done on ids because the layer's style
    // has to be looked up too.
    const std::uint32_t layer = (e.layer == m_zero && outer != kNoName) ? outer : e.layer;
    const LayerStyle* layerId = layer < m_layerStyles.size() ? &m_layerStyles[layer] : nullptr;
    ResolvedEntityStyle r;
    r.layer = std::string(name(layer));
    if (e.trueColor >= 0) {
      // In a resolved colour, -1 stands for the foreground, so pure white is reported as that, and
      // so is colour index 7 below.
      r.color = e.trueColor == 0xFFFFFF ? -1 : e.trueColor;
    } else if (e.color == 256 || e.color < 0 || e.color > 256) {
      r.color = layerId ? layerId->color : -1;
      // A layer's colour number can be negative, which in DXF marks the layer as switched off; the
      // sign is removed to report the colour itself.
      r.aci = layerId ? std::abs(layerId->aci) : 7;
    } else if (e.color == 0) {
      r.color = blockColor;
      r.aci = blockAci;
    } else {
      r.color = e.color == 7 ? -1 : aciColor(e.color);
      r.aci = e.color;
    }
    const std::string_view lt = name(e.linetype);
    if (lt == "BYLAYER" || lt.empty()) {
      r.linetype = layerId ? std::string(name(layerId->linetype)) : "CONTINUOUS";
    } else if (lt == "BYBLOCK") {
      r.linetype = blockLinetype;
    } else {
      r.linetype = std::string(lt);
    }
    // -1 takes the layer's weight, -2 the weight resolved for the enclosing insertion, and other
    // values stand as they are.
    r.lineweight = e.lineweight == -1   ? (layerId ? layerId->lineweight : -3)
                   : e.lineweight == -2 ? blockWeight
                                        : e.lineweight;
    return r;
  };
  for (const InstanceStep& step : hit.chain) {
    // Each level is resolved before the block values are replaced, since its own "by block" refers
    // to the level outside it. A colour 0 line in an insertion of colour 0, inside one of colour
    // 1, thus ends up with colour 1.
    const ResolvedEntityStyle r = resolve(*step.instance);
    blockColor = r.color;
    blockAci = r.aci;
    blockLinetype = r.linetype;
    blockWeight = r.lineweight;
    outer = (step.instance->layer == m_zero && outer != kNoName) ? outer : step.instance->layer;
  }
  if (hit.entity) s = resolve(*hit.entity);
  return s;
}

std::vector<std::pair<std::string, std::string>> EntityIndex::attributes(const Hit& hit) const {
  std::vector<std::pair<std::string, std::string>> out;
  const IndexedEntity* instance = nullptr;
  if (hit.entity && hit.entity->shape == Shape::Instance &&
      hit.entity->type == EntityType::Insert) {
    instance = hit.entity;
  } else {
    // The loop runs to the end on purpose: the chain goes from outside in, so the last insertion
    // met is the innermost.
    for (const InstanceStep& s : hit.chain) {
      if (s.instance->type == EntityType::Insert) instance = s.instance;
    }
  }
  if (!instance || instance->count < 7) return out;
  const auto n = static_cast<std::size_t>(m_pool[instance->data + 6]);
  // The insertion's position in m_entities comes from its address, so the pointer must belong to
  // this index. Its attributes are the n records right after it, in the order that add() gave
  // them.
  const std::size_t first = static_cast<std::size_t>(instance - m_entities.data()) + 1;
  for (std::size_t i = first; i < first + n && i < m_entities.size(); ++i) {
    out.emplace_back(std::string(name(m_entities[i].tag)), std::string(name(m_entities[i].text)));
  }
  return out;
}

std::optional<double> EntityIndex::measurement(const IndexedEntity& e) const {
  // Relies on the measurement having been pushed last, the same convention by which pieces()
  // leaves it out.
  if (!e.hasMeasurement || e.count == 0) return std::nullopt;
  return m_pool[e.data + e.count - 1];
}

EntityMeasures EntityIndex::measures(const Hit& hit) const {
  EntityMeasures out;
  if (!hit.entity) return out;
  const IndexedEntity& e = *hit.entity;
  out.measurement = measurement(e);
  // Measured after the transform, so the values are those on the sheet: a line of length 2 in a
  // block inserted at scale 3 reports 6.
  const auto loops = geometry(hit);
  switch (e.shape) {
    case Shape::Polyline:
    case Shape::Segments:
    case Shape::Conic: {
      double total = 0;
      for (const auto& loop : loops) total += measure::length(loop);
      out.length = total;
      if (e.closed && !loops.empty() && !loops[0].empty()) out.area = measure::area(loops[0]);
      if (e.shape == Shape::Conic && !loops.empty() && loops[0].size() == 1) {
        const measure::ConicArc& a = loops[0][0].arc;
        // An uneven scale turns a circle into an ellipse, so the shape is judged after the
        // transform: radius 1 at scales 2 and 1 gives semi-axes 2 and 1.
        if (const auto r = measure::circularRadius(a)) {
          out.radius = r;
        } else {
          const measure::SemiAxes axes = measure::semiAxes(a);
          out.majorRadius = axes.major;
          out.minorRadius = axes.minor;
        }
      }
      break;
    }
    case Shape::Loops:
      // A text's box is no shape of the drawing's.
      if (e.type == EntityType::Text || e.type == EntityType::MText ||
          e.type == EntityType::Attrib || e.type == EntityType::Attdef ||
          e.type == EntityType::Tolerance) {
        break;
      }
      // With several loops, some may be holes in others, and a plain sum would count their area
      // instead of taking it away, so length and area are left unset.
      if (loops.size() == 1) {
        out.length = measure::length(loops[0]);
        out.area = measure::area(loops[0]);
      }
      break;
    case Shape::None:
    case Shape::Point:
    case Shape::Instance:
    case Shape::Endless: break;
  }
  return out;
}

std::string_view EntityIndex::blockName(const IndexedEntity& e) const {
  return e.block < m_blocks.size() ? std::string_view(m_blocks[e.block].name) : std::string_view();
}

// An estimate that goes by reserved capacity, not by use. The names of the spaces and the spare
// room of the outer vectors are not counted.
std::size_t EntityIndex::memoryBytes() const noexcept {
  std::size_t bytes = m_entities.capacity() * sizeof(IndexedEntity) +
                      m_pool.capacity() * sizeof(double) +
                      m_layerStyles.capacity() * sizeof(LayerStyle);
  for (const std::string& n : m_names) bytes += sizeof(std::string) + n.capacity();
  for (const auto* spaces : {&m_layouts, &m_blocks}) {
    for (const IndexedSpace& s : *spaces) {
      bytes += sizeof(IndexedSpace) +
               (s.grid.offsets.capacity() + s.grid.ids.capacity() + s.grid.large.capacity()) *
                   sizeof(std::uint32_t);
    }
  }
  return bytes;
}

}  // namespace tavrin::scene
