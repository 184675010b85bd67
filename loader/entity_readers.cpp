#include "loader/entity_readers.h"

#include "loader/text_case.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loader/text_decoding.h"

namespace tavrin::loader {

namespace {

constexpr std::size_t kNpos = TagRecord::npos;

double degrees(double radians) noexcept {
  return radians * 180.0 / std::numbers::pi;
}

// Integers are read as 64 bits; the records hold 32. Absurd values saturate instead of
// wrapping, so a hostile colour or count cannot turn into a plausible one.
std::int32_t toInt32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool bit(std::int64_t flags, std::int64_t mask) noexcept {
  return (flags & mask) != 0;
}

PolylineVertex vertexAt(double x, double y) noexcept {
  PolylineVertex v;
  v.x = x;
  v.y = y;
  return v;
}

// Where each group code of interest first stands in a record, found in one pass. The
// common fields and the small readers look up a dozen codes per record; rescanning the
// record for each would cost more than the reading itself on files with millions of
// LINEs. Codes outside the table fall back to a scan. Lookups read the first tag of a
// code, exactly as TagRecord's do.
class FirstTags {
 public:
  explicit FirstTags(const TagRecord& rec, NamePool* names = nullptr) noexcept
      : m_rec(rec), m_names(names) {
    m_first.fill(kNone);
    const std::size_t n = rec.size();
    m_indexed = n < kNone;
    if (!m_indexed) return;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t code = rec.codeAt(i);
      if (code == 10) ++m_count10;
      const int slot = slotOf(code);
      if (slot >= 0 && m_first[static_cast<std::size_t>(slot)] == kNone) {
        m_first[static_cast<std::size_t>(slot)] = static_cast<std::uint32_t>(i);
      }
    }
  }

  [[nodiscard]] const TagRecord& record() const noexcept { return m_rec; }
  // The drawing's pool of names, or null.
  [[nodiscard]] NamePool* names() const noexcept { return m_names; }
  // How many code-10 tags the record holds: the number of vertices of the readers that
  // start a vertex at each 10, known before they are read.
  [[nodiscard]] std::size_t count10() const noexcept { return m_count10; }

  [[nodiscard]] std::size_t index(std::int32_t code) const noexcept {
    const int slot = slotOf(code);
    if (slot < 0 || !m_indexed) return m_rec.find(code);
    const std::uint32_t i = m_first[static_cast<std::size_t>(slot)];
    return i == kNone ? kNpos : i;
  }
  [[nodiscard]] bool has(std::int32_t code) const noexcept { return index(code) != kNpos; }
  [[nodiscard]] std::string_view str(std::int32_t code,
                                     std::string_view fallback = {}) const noexcept {
    const std::size_t i = index(code);
    return i == kNpos ? fallback : m_rec.valueAt(i);
  }
  [[nodiscard]] double num(std::int32_t code, double fallback = 0) const noexcept {
    const std::size_t i = index(code);
    return i == kNpos ? fallback : parseNumber(m_rec.valueAt(i), fallback);
  }
  [[nodiscard]] std::int64_t integer(std::int32_t code, std::int64_t fallback = 0) const noexcept {
    const std::size_t i = index(code);
    return i == kNpos ? fallback : parseInteger(m_rec.valueAt(i), fallback);
  }
  [[nodiscard]] Point3 vec(std::int32_t code, Point3 fallback = {}) const noexcept {
    if (!has(code)) return fallback;
    return {num(code), num(code + 10), num(code + 20)};
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  static constexpr int kLowCodes = 100;

  static int slotOf(std::int32_t code) noexcept {
    if (code >= 0 && code < kLowCodes) return code;
    switch (code) {
      case 210: return kLowCodes;
      case 220: return kLowCodes + 1;
      case 230: return kLowCodes + 2;
      case 370: return kLowCodes + 3;
      case 420: return kLowCodes + 4;
      default: return -1;
    }
  }

  const TagRecord& m_rec;
  NamePool* m_names = nullptr;
  std::array<std::uint32_t, kLowCodes + 5> m_first{};
  std::size_t m_count10 = 0;
  bool m_indexed = true;
};

// The first tag of a code at or after a position, read as a number (0 when none): how a
// repeated code 10 is paired with the 20 and 30 that follow it. Walks only move forward,
// so each search resumes where the previous one ended; a record whose partner codes are
// missing is still walked in linear time rather than rescanned per vertex.
class NextOf {
 public:
  NextOf(const TagRecord& rec, std::int32_t code) noexcept : m_rec(rec), m_code(code) {}

  double num(std::size_t from) noexcept {
    if (!m_searched || (m_at != kNpos && m_at < from)) {
      m_at = m_rec.find(m_code, from);
      m_searched = true;
    }
    return m_at == kNpos ? 0 : parseNumber(m_rec.valueAt(m_at));
  }

 private:
  const TagRecord& m_rec;
  std::int32_t m_code;
  std::size_t m_at = kNpos;
  bool m_searched = false;
};

// The fields every entity shares. `keepExtrusion` is false for the records that never
// carry one, whatever the file holds.
Entity makeEntity(EntityType type, const FirstTags& tags, bool keepExtrusion = true) {
  Entity e;
  e.type = type;
  NamePool* names = tags.names();
  if (const std::string_view layer = tags.str(8); !layer.empty()) {
    e.layer = names ? names->get(layer) : SharedName(layer);
  }
  e.color = toInt32(tags.integer(62, 256));
  if (const std::string_view linetype = tags.str(6); !linetype.empty()) {
    e.linetype = names ? names->upper(linetype) : SharedName(toUpper(linetype));
  }
  e.lineweight = toInt32(tags.integer(370, -1));
  const double ltscale = tags.num(48, 1);
  e.ltscale = ltscale == 0 ? 1 : ltscale;
  if (tags.has(420)) e.trueColor = static_cast<std::int32_t>(tags.integer(420) & 0xFFFFFF);
  e.paperSpace = tags.integer(67) == 1;
  e.invisible = tags.integer(60) == 1;
  if (keepExtrusion && (tags.has(210) || tags.has(230))) {
    const Point3 n{tags.num(210), tags.num(220), tags.num(230, 1)};
    // Writers emit +Z with rounding noise; only a real tilt or a flipped plane matters.
    constexpr double kTolerance = 1e-12;
    if (std::abs(n.x) > kTolerance || std::abs(n.y) > kTolerance || n.z < 0) e.extrusion = n;
  }
  return e;
}

Entity readLine(const FirstTags& tags) {
  Entity e = makeEntity(EntityType::Line, tags);
  e.data = LineData{tags.vec(10), tags.vec(11)};
  return e;
}

Entity readPoint(const FirstTags& tags) {
  Entity e = makeEntity(EntityType::Point, tags);
  e.data = PointData{tags.vec(10)};
  return e;
}

Entity readCircle(const FirstTags& tags) {
  Entity e = makeEntity(EntityType::Circle, tags);
  e.data = CircleData{tags.vec(10), tags.num(40)};
  return e;
}

Entity readArc(const FirstTags& tags) {
  Entity e = makeEntity(EntityType::Arc, tags);
  e.data = ArcData{tags.vec(10), tags.num(40), tags.num(50), tags.num(51, 360)};
  return e;
}

Entity readEllipse(const FirstTags& tags) {
  Entity e = makeEntity(EntityType::Ellipse, tags);
  e.data = EllipseData{tags.vec(10), tags.vec(11), tags.num(40, 1), tags.num(41),
                       tags.num(42, 2 * std::numbers::pi)};
  return e;
}

Entity readLwPolyline(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::Polyline, tags);
  PolylineData p;
  p.vertices.reserve(tags.count10());
  const std::size_t n = rec.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t code = rec.codeAt(i);
    if (code == 10) {
      p.vertices.push_back(vertexAt(parseNumber(rec.valueAt(i)), 0));
      continue;
    }
    // Per-vertex codes before the first 10 belong to no vertex.
    if (p.vertices.empty()) continue;
    PolylineVertex& v = p.vertices.back();
    const std::size_t at = p.vertices.size() - 1;
    switch (code) {
      case 20: v.y = parseNumber(rec.valueAt(i)); break;
      case 42: v.bulge = parseNumber(rec.valueAt(i)); break;
      case 40: p.widthsOf(at).start = parseNumber(rec.valueAt(i)); break;
      case 41: p.widthsOf(at).end = parseNumber(rec.valueAt(i)); break;
      default: break;
    }
  }
  // Only bit 1 means closed; 128 (linetype generation) and others do not.
  p.closed = bit(tags.integer(70), 1);
  if (const double width = tags.num(43); width != 0) p.constantWidth = width;
  p.elevation = tags.num(38);
  e.data = std::move(p);
  return e;
}

void appendEdge(std::vector<double>& edges, const Point3& a, const Point3& b) {
  edges.insert(edges.end(), {a.x, a.y, b.x, b.y});
}

Entity readPolyfaceMesh(const FirstTags& tags, const std::vector<TagRecord>& vertices) {
  Entity e = makeEntity(EntityType::Mesh, tags, false);
  std::vector<Point3> positions;
  std::vector<PolyfaceFace> faces;
  for (const TagRecord& v : vertices) {
    const std::int64_t flags = v.integer(70);
    if (bit(flags, 64)) {
      positions.push_back(v.vec(10));
    } else if (bit(flags, 128)) {
      faces.push_back({v.integer(71), v.integer(72), v.integer(73), v.integer(74)});
    }
  }
  e.data = polyfaceMesh(positions, faces);
  return e;
}

Entity readPolygonMesh(const FirstTags& tags, const std::vector<TagRecord>& vertices) {
  Entity e = makeEntity(EntityType::Mesh, tags, false);
  const std::int64_t flags = tags.integer(70);
  std::vector<Point3> points;
  points.reserve(vertices.size());
  for (const TagRecord& v : vertices) points.push_back(v.vec(10));
  e.data = polygonMesh(points, tags.integer(71), tags.integer(72), bit(flags, 1), bit(flags, 32));
  return e;
}

Entity readPolyline(const FirstTags& tags, const std::vector<TagRecord>& vertices) {
  const std::int64_t flags = tags.integer(70);
  if (bit(flags, 64)) return readPolyfaceMesh(tags, vertices);
  if (bit(flags, 16)) return readPolygonMesh(tags, vertices);

  const bool is3d = bit(flags, 8);
  Entity e = makeEntity(EntityType::Polyline, tags, !is3d);
  PolylineData p;
  p.vertices.reserve(vertices.size());
  // The POLYLINE's own widths are the defaults of vertices that give none.
  const double defaultStart = tags.num(40);
  const double defaultEnd = tags.num(41);
  const bool defaults = defaultStart != 0 || defaultEnd != 0;
  bool ownWidths = false;
  for (const TagRecord& v : vertices) {
    // Spline frame control points are construction geometry, not part of the outline.
    if (bit(v.integer(70), 16)) continue;
    PolylineVertex pv;
    if (v.has(10)) {
      pv.x = v.num(10);
      pv.y = v.num(20);
    }
    pv.bulge = v.num(42);
    const std::size_t at = p.vertices.size();
    ownWidths = ownWidths || v.has(40) || v.has(41);
    if (v.has(40)) {
      p.widthsOf(at).start = v.num(40);
    } else if (defaults) {
      p.widthsOf(at).start = defaultStart;
    }
    if (v.has(41)) {
      p.widthsOf(at).end = v.num(41);
    } else if (defaults) {
      p.widthsOf(at).end = defaultEnd;
    }
    p.vertices.push_back(pv);
  }
  p.closed = bit(flags, 1);
  // One width everywhere is kept as the constant width, without a list.
  if (defaultStart != 0 && defaultStart == defaultEnd && !ownWidths) {
    p.constantWidth = defaultStart;
    p.widths = {};
  }
  p.elevation = tags.has(10) ? tags.num(30) : 0;
  p.is3d = is3d;
  e.data = std::move(p);
  return e;
}

// The index of the subclass marker `name`, or npos.
std::size_t subclassMarker(const TagRecord& rec, std::string_view name) noexcept {
  for (std::size_t i = rec.find(100); i != kNpos; i = rec.find(100, i + 1)) {
    if (rec.valueAt(i) == name) return i;
  }
  return kNpos;
}

// A spline from the record's tags before `end`: a HELIX carries its curve as a spline
// followed by helix data that reuses the spline's codes.
Entity readSpline(const FirstTags& tags, std::size_t end = kNpos) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::Spline, tags, false);
  SplineData s;
  std::vector<double> weights;
  s.controlPoints.reserve(tags.count10());
  NextOf y10(rec, 20), z10(rec, 30), y11(rec, 21), z11(rec, 31);
  const std::size_t n = std::min(rec.size(), end);
  for (std::size_t i = 0; i < n; ++i) {
    switch (rec.codeAt(i)) {
      case 40: s.knots.push_back(parseNumber(rec.valueAt(i))); break;
      case 41: weights.push_back(parseNumber(rec.valueAt(i))); break;
      case 10:
        s.controlPoints.push_back({parseNumber(rec.valueAt(i)), y10.num(i), z10.num(i)});
        break;
      case 11: s.fitPoints.push_back({parseNumber(rec.valueAt(i)), y11.num(i), z11.num(i)}); break;
      default: break;
    }
  }
  s.degree = toInt32(tags.integer(71, 3));
  s.closed = bit(tags.integer(70), 1);
  if (weights.size() == s.controlPoints.size()) s.weights = std::move(weights);
  e.data = std::move(s);
  return e;
}

// TEXT, ATTDEF, and ATTRIB inside an INSERT.
Entity readText(const FirstTags& tags, std::string_view fileType) {
  const bool isAttrib = fileType == "ATTRIB";
  const bool isAttdef = fileType == "ATTDEF";
  const bool isAttribute = isAttrib || isAttdef;
  Entity e = makeEntity(
      isAttrib ? EntityType::Attrib : (isAttdef ? EntityType::Attdef : EntityType::Text), tags);
  TextData t;
  t.text = decodePercentCodes(decodeCaretCodes(tags.str(1)));
  t.position = tags.vec(10);
  if (tags.has(11)) t.alignPoint = tags.vec(11);
  t.height = tags.num(40, 1);
  t.rotation = tags.num(50);
  const double widthFactor = tags.num(41, 1);
  t.widthFactor = widthFactor == 0 ? 1 : widthFactor;
  t.oblique = tags.num(51);
  // An empty style name present in the file stays empty; only a missing one defaults.
  if (const std::size_t i = tags.index(7); i != kNpos) t.style.assign(tags.record().valueAt(i));
  const std::int64_t hAlign = tags.integer(72);
  t.hAlign = hAlign >= 0 && hAlign <= 5 ? static_cast<std::int32_t>(hAlign) : 0;
  // In attributes code 73 is the field length; their vertical justification moved to 74.
  const std::int64_t vAlign = tags.integer(isAttribute ? 74 : 73);
  t.vAlign = vAlign >= 0 && vAlign <= 3 ? static_cast<std::int32_t>(vAlign) : 0;
  t.generation = toInt32(tags.integer(71));
  if (isAttribute) {
    if (tags.has(2)) t.tag.emplace(tags.str(2));
    if (bit(tags.integer(70), 1)) e.invisible = true;
  }
  e.data = std::move(t);
  return e;
}

// Newer writers append an embedded object to a paragraph text (after a 101 marker) that
// repeats code numbers of the main record with other meanings: its 44 is the column width,
// not the line spacing. Main fields are read only before the marker; the columns come from
// the marker's section, or, in files that have none, from the main record's own column
// codes (75 type, 76 count, 79 automatic height, 48 width, 49 gutter, 50 heights after 75).
MTextColumns readMTextColumns(const TagRecord& rec, std::size_t embedded) {
  MTextColumns c;
  const auto type = [](std::int64_t v) {
    return v == 1   ? MTextColumns::Type::Static
           : v == 2 ? MTextColumns::Type::Dynamic
                    : MTextColumns::Type::None;
  };
  const std::size_t n = rec.size();
  const auto number = [&rec](std::size_t i) { return parseNumber(rec.valueAt(i), 0); };
  const auto integer = [&rec](std::size_t i) { return parseInteger(rec.valueAt(i), 0); };
  if (embedded != kNpos) {
    for (std::size_t i = embedded + 1; i < n; ++i) {
      switch (rec.codeAt(i)) {
        case 41: c.height = number(i); break;
        case 71: c.type = type(integer(i)); break;
        case 72: c.count = toInt32(integer(i)); break;
        case 44: c.width = number(i); break;
        case 45: c.gutter = number(i); break;
        case 73: c.autoHeight = integer(i) != 0; break;
        case 46: c.heights.push_back(number(i)); break;
        default: break;
      }
    }
    // The main record's defined height stands in when the embedded object gives none.
    if (c.height == 0) {
      if (const std::size_t i = rec.find(46); i < embedded) c.height = number(i);
    }
    return c;
  }
  bool afterType = false;
  for (std::size_t i = 0; i < n; ++i) {
    switch (rec.codeAt(i)) {
      case 75:
        c.type = type(integer(i));
        afterType = true;
        break;
      case 76: c.count = toInt32(integer(i)); break;
      case 79: c.autoHeight = integer(i) != 0; break;
      case 48: c.width = number(i); break;
      case 49: c.gutter = number(i); break;
      case 46: c.height = number(i); break;
      case 50:
        if (afterType) c.heights.push_back(number(i));
        break;
      default: break;
    }
  }
  return c;
}

Entity readMText(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::MText, tags);
  MTextData m;
  const std::size_t embedded = rec.find(101);
  const std::size_t n = embedded == kNpos ? rec.size() : embedded;
  // A code of the main record: only its first occurrence before the embedded object.
  const auto mainIndex = [&](std::int32_t code) {
    const std::size_t i = tags.index(code);
    return i < n ? i : kNpos;
  };
  const auto mainNum = [&](std::int32_t code, double fallback) {
    const std::size_t i = mainIndex(code);
    return i == kNpos ? fallback : parseNumber(rec.valueAt(i), fallback);
  };
  // Long texts come in 250-character chunks under code 3, the last chunk under code 1.
  const std::size_t lastAt = mainIndex(1);
  const std::string_view last = lastAt == kNpos ? std::string_view() : rec.valueAt(lastAt);
  std::size_t length = last.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (rec.codeAt(i) == 3) length += rec.valueAt(i).size();
  }
  m.text.reserve(length);
  for (std::size_t i = 0; i < n; ++i) {
    if (rec.codeAt(i) == 3) m.text.append(rec.valueAt(i));
  }
  m.text.append(last);
  if (m.text.find('^') != std::string::npos) m.text = decodeCaretCodes(m.text);
  if (const std::size_t i = mainIndex(10); i != kNpos) {
    m.position = {mainNum(10, 0), mainNum(20, 0), mainNum(30, 0)};
  }
  m.height = mainNum(40, 1);
  m.width = mainNum(41, 0);
  // After the column type, code 50 lists column heights; only a 50 before it is the angle.
  const std::size_t columnType = rec.find(75);
  if (const std::size_t i = mainIndex(50); i != kNpos && (columnType == kNpos || i < columnType)) {
    m.rotation = degrees(parseNumber(rec.valueAt(i), 0));
  }
  // A direction vector, when given, overrides the angle (writers emit both).
  if (mainIndex(11) != kNpos) {
    const double dx = mainNum(11, 0);
    const double dy = mainNum(21, 0);
    if (dx != 0 || dy != 0) {
      m.rotation = degrees(std::atan2(dy, dx));
      m.worldDirection = true;
    }
  }
  if (const std::size_t i = mainIndex(71); i != kNpos) {
    m.attachment = toInt32(parseInteger(rec.valueAt(i), 1));
  }
  const double lineSpacing = mainNum(44, 1);
  m.lineSpacing = lineSpacing == 0 ? 1 : lineSpacing;
  if (const std::size_t i = mainIndex(7); i != kNpos) m.style.assign(rec.valueAt(i));
  m.columns = readMTextColumns(rec, embedded);
  e.data = std::move(m);
  return e;
}

Entity readInsert(const FirstTags& tags) {
  Entity e = makeEntity(EntityType::Insert, tags);
  InsertData ins;
  ins.block.assign(tags.str(2));
  ins.position = tags.vec(10);
  ins.scale = {tags.num(41, 1), tags.num(42, 1), tags.num(43, 1)};
  ins.rotation = tags.num(50);
  ins.columns = std::max(1, toInt32(tags.integer(70, 1)));
  ins.rows = std::max(1, toInt32(tags.integer(71, 1)));
  ins.columnSpacing = tags.num(44);
  ins.rowSpacing = tags.num(45);
  e.data = std::move(ins);
  return e;
}

// ACAD_TABLE is drawn through its anonymous block, which holds the grid lines and cell
// texts; without a block there is nothing to show.
std::optional<Entity> readTable(const FirstTags& tags) {
  const std::string_view block = tags.str(2);
  if (block.empty()) return std::nullopt;
  Entity e = makeEntity(EntityType::Insert, tags);
  InsertData ins;
  ins.block.assign(block);
  ins.position = tags.vec(10);
  const Point3 direction = tags.vec(11, {1, 0, 0});
  ins.rotation = degrees(std::atan2(direction.y, direction.x));
  e.data = std::move(ins);
  return e;
}

Entity readDimension(const FirstTags& tags) {
  Entity e = makeEntity(EntityType::Dimension, tags);
  DimensionData d;
  d.block.assign(tags.str(2));
  d.text = decodePercentCodes(tags.str(1));
  if (tags.has(42)) d.measurement = tags.num(42);
  if (tags.has(11)) d.textPosition = tags.vec(11);
  for (const std::int32_t code : {10, 13, 14, 15, 16}) {
    if (tags.has(code)) d.defPoints.push_back(tags.vec(code));
  }
  e.data = std::move(d);
  return e;
}

Entity readFace(const FirstTags& tags, EntityType type) {
  const bool is3dFace = type == EntityType::Face3d;
  Entity e = makeEntity(type, tags, !is3dFace);
  FaceData f;
  // Triangles are stored with the fourth corner omitted or repeated; a missing corner
  // repeats the one before so the outline stays closed.
  f.points[0] = tags.vec(10);
  f.points[1] = tags.vec(11, f.points[0]);
  f.points[2] = tags.vec(12, f.points[1]);
  f.points[3] = tags.vec(13, f.points[2]);
  if (is3dFace) f.edgeFlags = toInt32(tags.integer(70));
  e.data = f;
  return e;
}

Entity readLeader(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::Leader, tags, false);
  LeaderData l;
  l.vertices.reserve(tags.count10());
  NextOf y(rec, 20), z(rec, 30);
  const std::size_t n = rec.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (rec.codeAt(i) == 10)
      l.vertices.push_back({parseNumber(rec.valueAt(i)), y.num(i), z.num(i)});
  }
  l.arrow = tags.integer(71, 1) == 1;
  l.spline = tags.integer(72, 0) == 1;
  e.data = std::move(l);
  return e;
}

// MLEADER data is a nest of brace-delimited sections (CONTEXT_DATA{ … LEADER{ …
// LEADER_LINE{ … } } }) in which the same group codes mean different things at each
// level, so the tags are read through the nesting state.
Entity readMultiLeader(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::MultiLeader, tags, false);
  MultiLeaderData ml;
  ml.textHeight = 0;
  bool inContext = false;
  bool inLeader = false;
  bool inLine = false;
  bool heightSeen = false;
  std::optional<Point3> landing;
  std::optional<Point3> doglegDirection;
  double doglegLength = 0;
  std::vector<Point3> line;
  NextOf y10(rec, 20), y11(rec, 21), y12(rec, 22);
  // A leader's landing is complete only at the end of its section, where its point, its
  // direction and its length have all been seen in whatever order they came.
  auto closeLeader = [&] {
    if (landing) {
      MultiLeaderData::Landing l;
      l.start = *landing;
      if (doglegDirection) l.direction = *doglegDirection;
      l.length = doglegLength;
      ml.landings.push_back(l);
    }
  };
  const std::size_t n = rec.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t code = rec.codeAt(i);
    const std::string_view v = rec.valueAt(i);
    if (code == 300 && v == "CONTEXT_DATA{") {
      inContext = true;
    } else if (code == 302 && v == "LEADER{") {
      inLeader = true;
      landing.reset();
      doglegDirection.reset();
      doglegLength = 0;
    } else if (code == 304 && v == "LEADER_LINE{") {
      inLine = true;
      line.clear();
    } else if (code == 305 && inLine) {
      inLine = false;
      // The line's vertices stop short of the landing; the leader's own point joins it.
      if (landing) line.push_back(*landing);
      if (line.size() >= 2) ml.leaders.push_back(std::move(line));
      line.clear();
    } else if (code == 303 && inLeader) {
      inLeader = false;
      closeLeader();
    } else if (code == 301) {
      inContext = false;
    } else if (code == 10 && inLine) {
      line.push_back({parseNumber(v), y10.num(i), 0});
    } else if (code == 10 && inLeader) {
      landing = Point3{parseNumber(v), y10.num(i), 0};
    } else if (code == 11 && inLeader && !inLine) {
      doglegDirection = Point3{parseNumber(v), y11.num(i), 0};
    } else if (code == 40 && inLeader && !inLine) {
      doglegLength = parseNumber(v);
    } else if (!inContext) {
      // The multileader's own overrides follow its context data.
      if (code == 291) ml.doglegs = parseInteger(v, 1) != 0;
      if (code == 41) ml.doglegLength = parseNumber(v);
      if (code == 342) ml.arrowBlockHandle = toUpper(v);
    } else if (inContext && !inLeader) {
      switch (code) {
        case 41:
          if (!heightSeen) ml.textHeight = parseNumber(v);
          heightSeen = true;
          break;
        case 140: ml.arrowSize = parseNumber(v); break;
        case 304: ml.text.assign(v); break;
        case 12: ml.textPosition = Point3{parseNumber(v), y12.num(i), 0}; break;
        case 43: ml.textWidth = parseNumber(v); break;
        case 42: ml.textRotation = degrees(parseNumber(v)); break;
        case 171: ml.attachment = toInt32(parseInteger(v, 1)); break;
        default: break;
      }
    }
  }
  if (ml.textHeight == 0) ml.textHeight = 2.5;
  e.data = std::move(ml);
  return e;
}

Entity readViewport(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::Viewport, tags);
  ViewportData vp;
  vp.center = tags.vec(10);
  vp.width = tags.num(40);
  vp.height = tags.num(41);
  vp.id = toInt32(tags.integer(69, 2));
  vp.status = toInt32(tags.integer(68, 1));
  vp.viewCenter = {tags.num(12), tags.num(22)};
  vp.viewTarget = tags.vec(17);
  vp.viewHeight = tags.num(45, 1);
  vp.twist = tags.num(51);
  for (std::size_t i = rec.find(331); i != kNpos; i = rec.find(331, i + 1)) {
    vp.frozenLayerHandles.push_back(toUpper(rec.valueAt(i)));
  }
  e.data = std::move(vp);
  return e;
}

// The raster itself is never shown; its frame tells the user where it lies.
std::optional<Entity> readImage(const FirstTags& tags) {
  auto frame = imageFrame(tags.vec(10), tags.vec(11), tags.vec(12), tags.num(13), tags.num(23));
  if (!frame) return std::nullopt;
  Entity e = makeEntity(EntityType::Polyline, tags, false);
  e.data = std::move(*frame);
  return e;
}

// HATCH boundary data is a stream of counted groups whose codes repeat with different
// meanings (73 is "closed" in a polyline loop, "counter-clockwise" in an arc edge,
// "rational" in a spline edge), so it is read positionally: each field is taken only if
// the tag at the current position has the expected code.
class HatchWalk {
 public:
  HatchWalk(const TagRecord& rec, std::size_t start) noexcept
      : m_rec(rec), m_i(start), m_n(rec.size()) {}

  [[nodiscard]] bool more() const noexcept { return m_i < m_n; }
  [[nodiscard]] std::int32_t code() const noexcept { return m_rec.codeAt(m_i); }
  [[nodiscard]] bool at(std::int32_t code) const noexcept {
    return m_i < m_n && m_rec.codeAt(m_i) == code;
  }
  void skip() noexcept { ++m_i; }
  // Moves to the next tag of the code; false (at the end) when there is none.
  bool advanceTo(std::int32_t code) noexcept {
    while (m_i < m_n && m_rec.codeAt(m_i) != code) ++m_i;
    return m_i < m_n;
  }
  double takeNum(std::int32_t code, double fallback = 0) noexcept {
    return at(code) ? parseNumber(m_rec.valueAt(m_i++)) : fallback;
  }
  std::int64_t takeInt(std::int32_t code, std::int64_t fallback = 0) noexcept {
    return at(code) ? parseInteger(m_rec.valueAt(m_i++)) : fallback;
  }
  // A count from the file, limited to the tags left. A group whose fields are all
  // missing takes no tag, so a count of 2^31 would otherwise add 2^31 empty items; no
  // real group is smaller than one tag, so honest counts are never cut.
  [[nodiscard]] std::int64_t bounded(std::int64_t count) const noexcept {
    return std::min(count, static_cast<std::int64_t>(m_n - m_i));
  }

 private:
  const TagRecord& m_rec;
  std::size_t m_i;
  std::size_t m_n;
};

std::vector<PolylineVertex> readHatchPolylineLoop(HatchWalk& w) {
  bool hasBulges = false;
  std::int64_t count = 0;
  while (w.more() && w.code() != 10) {
    if (w.code() == 72) {
      hasBulges = w.takeInt(72) != 0;
    } else if (w.code() == 93) {
      count = w.takeInt(93);
    } else {
      w.skip();
    }
  }
  std::vector<PolylineVertex> vertices;
  count = w.bounded(count);
  for (std::int64_t k = 0; k < count && w.more(); ++k) {
    PolylineVertex v;
    v.x = w.takeNum(10);
    v.y = w.takeNum(20);
    if (hasBulges) v.bulge = w.takeNum(42);
    vertices.push_back(v);
  }
  return vertices;
}

HatchSplineEdge readHatchSplineEdge(HatchWalk& w) {
  HatchSplineEdge s;
  s.degree = toInt32(w.takeInt(94, 3));
  const bool rational = w.takeInt(73) != 0;
  (void)w.takeInt(74);  // periodic: the knots already describe it
  const std::int64_t knotCount = w.takeInt(95);
  const std::int64_t controlCount = w.takeInt(96);
  for (std::int64_t k = 0; k < knotCount && w.at(40); ++k) s.knots.push_back(w.takeNum(40));
  std::vector<double> weights;
  for (std::int64_t k = 0; k < controlCount && w.at(10); ++k) {
    const double x = w.takeNum(10);
    const double y = w.takeNum(20);
    s.controlPoints.push_back({x, y});
    if (rational && w.at(42)) weights.push_back(w.takeNum(42));
  }
  if (weights.size() == s.controlPoints.size()) s.weights = std::move(weights);
  // Fit data exists only from AutoCAD 2010 on, announced by code 97.
  if (w.at(97)) {
    const std::int64_t fitCount = w.takeInt(97);
    std::vector<Point2> fit;
    for (std::int64_t k = 0; k < fitCount && w.at(11); ++k) {
      const double x = w.takeNum(11);
      const double y = w.takeNum(21);
      fit.push_back({x, y});
    }
    for (const std::int32_t tangent : {12, 22, 13, 23}) (void)w.takeNum(tangent);
    if (!fit.empty()) s.fitPoints = std::move(fit);
  }
  return s;
}

std::vector<HatchEdge> readHatchEdgeLoop(HatchWalk& w) {
  std::vector<HatchEdge> edges;
  if (!w.advanceTo(93)) return edges;
  const std::int64_t count = w.bounded(w.takeInt(93));
  for (std::int64_t k = 0; k < count && w.more(); ++k) {
    if (!w.advanceTo(72)) break;
    switch (w.takeInt(72)) {
      case 1: {
        HatchLineEdge l;
        l.x1 = w.takeNum(10);
        l.y1 = w.takeNum(20);
        l.x2 = w.takeNum(11);
        l.y2 = w.takeNum(21);
        edges.emplace_back(l);
        break;
      }
      case 2: {
        HatchArcEdge a;
        a.cx = w.takeNum(10);
        a.cy = w.takeNum(20);
        a.r = w.takeNum(40);
        a.start = w.takeNum(50);
        a.end = w.takeNum(51);
        a.ccw = w.takeInt(73, 1) != 0;
        edges.emplace_back(a);
        break;
      }
      case 3: {
        HatchEllipseEdge el;
        el.cx = w.takeNum(10);
        el.cy = w.takeNum(20);
        el.mx = w.takeNum(11);
        el.my = w.takeNum(21);
        el.ratio = w.takeNum(40, 1);
        el.start = w.takeNum(50);
        el.end = w.takeNum(51);
        el.ccw = w.takeInt(73, 1) != 0;
        edges.emplace_back(el);
        break;
      }
      case 4: edges.emplace_back(readHatchSplineEdge(w)); break;
      default: break;
    }
  }
  return edges;
}

void readHatchLoops(HatchWalk& w, std::int64_t count, std::vector<HatchLoop>& loops) {
  for (std::int64_t k = 0; k < count; ++k) {
    if (!w.advanceTo(92)) break;
    const std::int64_t flags = w.takeInt(92);
    HatchLoop loop;
    loop.flags = static_cast<std::int32_t>(flags & 0xFFFF);
    if (bit(flags, 2)) {
      loop.polyline = readHatchPolylineLoop(w);
    } else {
      loop.edges = readHatchEdgeLoop(w);
    }
    // Handles of the objects the boundary was picked from; nothing to draw.
    if (w.at(97)) {
      const std::int64_t sources = w.takeInt(97);
      for (std::int64_t s = 0; s < sources && w.at(330); ++s) w.skip();
    }
    loops.push_back(std::move(loop));
  }
}

void readHatchPatternLines(HatchWalk& w, std::int64_t count, std::vector<HatchPatternLine>& lines) {
  count = w.bounded(count);
  for (std::int64_t k = 0; k < count && w.more(); ++k) {
    HatchPatternLine line;
    line.angle = w.takeNum(53);
    line.base.x = w.takeNum(43);
    line.base.y = w.takeNum(44);
    line.offset.x = w.takeNum(45);
    line.offset.y = w.takeNum(46);
    if (w.at(79)) {
      const std::int64_t dashes = w.takeInt(79);
      for (std::int64_t d = 0; d < dashes && w.at(49); ++d) line.dashes.push_back(w.takeNum(49));
    }
    lines.push_back(std::move(line));
  }
}

// The hatch data from the tag at `start` on.
HatchData readHatchData(const TagRecord& rec, std::size_t start) {
  HatchData h;
  HatchWalk w(rec, start);
  while (w.more()) {
    switch (w.code()) {
      case 30: h.elevation = w.takeNum(30); break;
      case 70: h.solid = w.takeInt(70) == 1; break;
      case 75: {
        const std::int64_t style = w.takeInt(75);
        h.style = style >= 0 && style <= 2 ? static_cast<std::int32_t>(style) : 0;
        break;
      }
      case 52: h.patternAngle = w.takeNum(52); break;
      case 41: {
        const double scale = w.takeNum(41);
        h.patternScale = scale == 0 ? 1 : scale;
        break;
      }
      // A gradient fill is shown as a solid fill.
      case 450:
        if (w.takeInt(450) != 0) h.solid = true;
        break;
      case 91: {
        const std::int64_t count = w.takeInt(91);
        readHatchLoops(w, count, h.loops);
        break;
      }
      case 78: {
        const std::int64_t count = w.takeInt(78);
        readHatchPatternLines(w, count, h.patternLines);
        break;
      }
      default: w.skip(); break;
    }
  }
  return h;
}

Entity readHatch(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::Hatch, tags);
  // Tags before the subclass marker are the common entity data and extension data,
  // where the same codes mean something else.
  const std::size_t marker = subclassMarker(rec, "AcDbHatch");
  e.data = readHatchData(rec, marker == kNpos ? 0 : marker);
  return e;
}

// Laid out as a hatch, but code 70 is the record's version, 71 says whether the area is
// filled solid and 63 (with 421) gives the colour of the fill. A gradient's colours (63
// and 421 after a 463) are not the fill's own; a solid area without one takes the
// gradient's first true colour, which is how writers store a solid fill in true colour.
Entity readMPolygon(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::MPolygon, tags);
  MPolygonData mp;
  const std::size_t marker = subclassMarker(rec, "AcDbMPolygon");
  const std::size_t start = marker == kNpos ? 0 : marker;
  mp.fill = readHatchData(rec, start);
  mp.fill.solid = false;
  std::optional<std::int32_t> gradientColor;
  bool solidSeen = false;
  bool inGradientColor = false;
  bool afterOwnColor = false;
  const std::size_t n = rec.size();
  for (std::size_t i = start; i < n; ++i) {
    const std::int32_t code = rec.codeAt(i);
    const std::string_view value = rec.valueAt(i);
    const bool ownColor = afterOwnColor;
    afterOwnColor = false;
    switch (code) {
      case 71:
        if (!solidSeen) mp.fill.solid = parseInteger(value, 0) == 1;
        solidSeen = true;
        break;
      case 463: inGradientColor = true; break;
      case 63:
        if (!inGradientColor && !mp.fillColor) {
          mp.fillColor = toInt32(parseInteger(value, 256));
          afterOwnColor = true;
        }
        break;
      case 421: {
        const auto rgb = static_cast<std::int32_t>(parseInteger(value, 0) & 0xFFFFFF);
        if (ownColor) {
          mp.fillTrueColor = rgb;
        } else if (inGradientColor && !gradientColor) {
          gradientColor = rgb;
        }
        inGradientColor = false;
        break;
      }
      default: break;
    }
  }
  if (mp.fill.solid && !mp.fillTrueColor && gradientColor) mp.fillTrueColor = gradientColor;
  e.data = std::move(mp);
  return e;
}

// XLINE and RAY: a base point (10) and a direction (11).
Entity readInfiniteLine(const FirstTags& tags, EntityType type) {
  Entity e = makeEntity(type, tags, false);
  e.data = InfiniteLineData{tags.vec(10), tags.vec(11)};
  return e;
}

// The tags after the subclass marker walked once: each 11 starts a vertex, each 74 an
// element's parameters at the current vertex, each 41 adds to them. Area fill parameters
// (75, 42) are not used: the fill spans the outermost elements.
Entity readMLine(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::MLine, tags, false);
  MLineData ml;
  const std::size_t marker = subclassMarker(rec, "AcDbMline");
  const std::size_t n = rec.size();
  MLineVertex* v = nullptr;
  std::vector<double>* params = nullptr;
  for (std::size_t i = marker == kNpos ? 0 : marker; i < n; ++i) {
    const std::string_view value = rec.valueAt(i);
    const double number = parseNumber(value, 0);
    switch (rec.codeAt(i)) {
      case 2: ml.style.assign(value); break;
      case 340: ml.styleHandle = toUpper(value); break;
      case 40: ml.scale = number; break;
      case 71: ml.flags = toInt32(parseInteger(value, 0)); break;
      case 11:
        v = &ml.vertices.emplace_back();
        v->position.x = number;
        params = nullptr;
        break;
      case 21:
        if (v) v->position.y = number;
        break;
      case 31:
        if (v) v->position.z = number;
        break;
      case 12:
        if (v) v->direction.x = number;
        break;
      case 22:
        if (v) v->direction.y = number;
        break;
      case 32:
        if (v) v->direction.z = number;
        break;
      case 13:
        if (v) v->miter.x = number;
        break;
      case 23:
        if (v) v->miter.y = number;
        break;
      case 33:
        if (v) v->miter.z = number;
        break;
      case 74:
        if (v) params = &v->elements.emplace_back();
        break;
      case 41:
        if (params) params->push_back(number);
        break;
      default: break;
    }
  }
  e.data = std::move(ml);
  return e;
}

// MESH, the subdivision mesh: the edges of its level 0, from its edge list or, without
// one, from its faces (each shared edge once). Counts come from the file: only the tags
// that are there are read, and indexes that name no vertex give no edge.
Entity readSubDMesh(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::Mesh, tags, false);
  const std::size_t marker = subclassMarker(rec, "AcDbSubDMesh");
  const std::size_t n = rec.size();
  std::vector<Point3> vertices;
  std::vector<std::int64_t> faces;
  std::vector<std::int64_t> edgeList;
  enum class List : std::uint8_t { None, Vertices, Faces, Edges };
  List list = List::None;
  std::int64_t left = 0;
  for (std::size_t i = marker == kNpos ? 0 : marker; i < n; ++i) {
    const std::int32_t code = rec.codeAt(i);
    const std::string_view value = rec.valueAt(i);
    if (code == 92 && list == List::None && vertices.empty()) {
      list = List::Vertices;
    } else if (code == 93) {
      list = List::Faces;
      left = parseInteger(value, 0);
    } else if (code == 94) {
      list = List::Edges;
      left = 2 * std::max<std::int64_t>(0, std::min<std::int64_t>(parseInteger(value, 0), 1 << 30));
    } else if (code == 95) {
      break;
    } else if (list == List::Vertices && code == 10) {
      vertices.push_back({parseNumber(value, 0), 0, 0});
    } else if (list == List::Vertices && code == 20 && !vertices.empty()) {
      vertices.back().y = parseNumber(value, 0);
    } else if (code == 90 && left > 0 && (list == List::Faces || list == List::Edges)) {
      (list == List::Faces ? faces : edgeList).push_back(parseInteger(value, -1));
      --left;
    }
  }
  MeshData mesh;
  auto vertex = [&](std::int64_t k) -> const Point3* {
    return k >= 0 && static_cast<std::uint64_t>(k) < vertices.size()
               ? &vertices[static_cast<std::size_t>(k)]
               : nullptr;
  };
  auto add = [&](std::int64_t a, std::int64_t b) {
    const Point3* p = vertex(a);
    const Point3* q = vertex(b);
    if (p && q) appendEdge(mesh.edges, *p, *q);
  };
  if (!edgeList.empty()) {
    for (std::size_t k = 0; k + 1 < edgeList.size(); k += 2) add(edgeList[k], edgeList[k + 1]);
  } else {
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    for (std::size_t k = 0; k < faces.size();) {
      const std::int64_t count = faces[k++];
      if (count <= 0 || static_cast<std::uint64_t>(count) > faces.size() - k) break;
      const auto size = static_cast<std::size_t>(count);
      for (std::size_t j = 0; j < size; ++j) {
        const std::int64_t a = faces[k + j];
        const std::int64_t b = faces[k + (j + 1) % size];
        seen.emplace_back(std::min(a, b), std::max(a, b));
      }
      k += size;
    }
    std::ranges::sort(seen);
    const auto [first, last] = std::ranges::unique(seen);
    seen.erase(first, last);
    for (const auto& [a, b] : seen) add(a, b);
  }
  e.data = std::move(mesh);
  return e;
}

// PDFUNDERLAY, DWFUNDERLAY, DGNUNDERLAY: placement (10, 41-43, 50), the definition (340)
// and the clip boundary (each 11 a vertex).
Entity readUnderlay(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::Underlay, tags);
  UnderlayData u;
  u.definition = toUpper(tags.str(340));
  u.position = tags.vec(10);
  u.scale = {tags.num(41, 1), tags.num(42, 1), tags.num(43, 1)};
  u.rotation = tags.num(50);
  NextOf y11(rec, 21);
  const std::size_t n = rec.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (rec.codeAt(i) == 11) u.boundary.push_back({parseNumber(rec.valueAt(i)), y11.num(i)});
  }
  e.data = std::move(u);
  return e;
}

// OLE2FRAME: its upper-left (10) and lower-right (11) corners.
Entity readOleFrame(const FirstTags& tags) {
  Entity e = makeEntity(EntityType::Underlay, tags, false);
  UnderlayData u;
  const Point3 a = tags.vec(10);
  const Point3 b = tags.vec(11);
  u.boundary = {{a.x, a.y}, {b.x, b.y}};
  e.data = std::move(u);
  return e;
}

Entity readTolerance(const FirstTags& tags) {
  Entity e = makeEntity(EntityType::Tolerance, tags);
  ToleranceData t;
  t.text.assign(tags.str(1));
  t.position = tags.vec(10);
  t.direction = tags.vec(11, {1, 0, 0});
  e.data = std::move(t);
  return e;
}

// WIPEOUT: placed like a raster (10 its corner, 11 and 12 a pixel's two sides, 13 and 23
// its size in pixels), with its clip boundary in 71 (type), 14 (vertices) and 280
// (clipping on).
Entity readWipeout(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  Entity e = makeEntity(EntityType::Wipeout, tags);
  WipeoutData w;
  const Point3 origin = tags.vec(10);
  w.elevation = origin.z;
  w.display = toInt32(tags.integer(70, 0));
  std::vector<Point2> pixels;
  NextOf y14(rec, 24);
  for (std::size_t i = rec.find(14); i != kNpos; i = rec.find(14, i + 1)) {
    pixels.push_back({parseNumber(rec.valueAt(i)), y14.num(i)});
  }
  w.polygon = wipeoutPolygon(origin, tags.vec(11, {1, 0, 0}), tags.vec(12, {0, 1, 0}),
                             tags.num(13, 1), tags.num(23, 1), tags.integer(71, 1),
                             tags.integer(280, 1) != 0, std::move(pixels));
  e.data = std::move(w);
  return e;
}

// The graphics of an entity without a reader: the 310 chunks that follow its byte count
// (92 in ACAD_PROXY_ENTITY, 160 in the entities of add-ons), no more than that count.
// Built-in types whose graphics are no stand-in: lights and cameras are glyphs that never plot, and
// solids, regions and surfaces are left to readers of their own (a DWG of the same drawing does not
// hand their graphics over).
constexpr std::array<std::string_view, 14> kNotProxies{
    "LIGHT",           "SUN",          "CAMERA",       "3DSOLID",         "BODY",
    "REGION",          "SURFACE",      "PLANESURFACE", "EXTRUDEDSURFACE", "LOFTEDSURFACE",
    "REVOLVEDSURFACE", "SWEPTSURFACE", "NURBSURFACE",  "SECTIONOBJECT",
};

std::optional<Entity> readProxy(const FirstTags& tags) {
  const TagRecord& rec = tags.record();
  for (const std::string_view name : kNotProxies) {
    if (rec.type() == name) return std::nullopt;
  }
  const bool proxy = rec.type() == "ACAD_PROXY_ENTITY";
  std::size_t i = tags.index(proxy ? 92 : 160);
  if (i == kNpos && proxy) i = tags.index(160);
  if (i == kNpos || i + 1 >= rec.size() || rec.codeAt(i + 1) != 310) return std::nullopt;
  const std::int64_t declared = parseInteger(rec.valueAt(i), 0);
  if (declared <= 0) return std::nullopt;
  ProxyData p;
  p.type.assign(rec.type());
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const auto limit = static_cast<std::uint64_t>(declared);
  for (std::size_t k = i + 1; k < rec.size() && rec.codeAt(k) == 310; ++k) {
    const std::string_view hex = rec.valueAt(k);
    for (std::size_t j = 0; j + 1 < hex.size() && p.graphics.size() < limit; j += 2) {
      const int hi = nibble(hex[j]);
      const int lo = nibble(hex[j + 1]);
      if (hi < 0 || lo < 0) break;
      p.graphics.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
  }
  if (p.graphics.empty()) return std::nullopt;
  Entity e = makeEntity(EntityType::Proxy, tags);
  e.data = std::move(p);
  return e;
}

Entity readHelix(const FirstTags& tags) {
  return readSpline(tags, subclassMarker(tags.record(), "AcDbHelix"));
}

enum class Kind : std::uint8_t {
  Line,
  Point,
  Circle,
  Arc,
  Ellipse,
  LwPolyline,
  Polyline,
  Spline,
  Text,
  MText,
  Insert,
  Table,
  Dimension,
  Hatch,
  Solid,
  Trace,
  Face3d,
  Leader,
  MultiLeader,
  Viewport,
  Image,
  MPolygon,
  XLine,
  Ray,
  Helix,
  MLine,
  SubDMesh,
  Underlay,
  OleFrame,
  Tolerance,
  Wipeout,
  Dropped,
  Unsupported,
};

struct KindRow {
  std::string_view name;
  Kind kind;
};

// Most frequent types first: the scan stops at the first match.
constexpr std::array kKinds{
    KindRow{"LINE", Kind::Line},
    KindRow{"LWPOLYLINE", Kind::LwPolyline},
    KindRow{"TEXT", Kind::Text},
    KindRow{"CIRCLE", Kind::Circle},
    KindRow{"ARC", Kind::Arc},
    KindRow{"INSERT", Kind::Insert},
    KindRow{"MTEXT", Kind::MText},
    KindRow{"POLYLINE", Kind::Polyline},
    KindRow{"VERTEX", Kind::Dropped},
    KindRow{"SEQEND", Kind::Dropped},
    KindRow{"POINT", Kind::Point},
    KindRow{"HATCH", Kind::Hatch},
    KindRow{"DIMENSION", Kind::Dimension},
    KindRow{"SOLID", Kind::Solid},
    KindRow{"SPLINE", Kind::Spline},
    KindRow{"ELLIPSE", Kind::Ellipse},
    KindRow{"ATTDEF", Kind::Text},
    KindRow{"ATTRIB", Kind::Dropped},
    KindRow{"3DFACE", Kind::Face3d},
    KindRow{"TRACE", Kind::Trace},
    KindRow{"LEADER", Kind::Leader},
    KindRow{"MULTILEADER", Kind::MultiLeader},
    KindRow{"MLEADER", Kind::MultiLeader},
    KindRow{"VIEWPORT", Kind::Viewport},
    KindRow{"ACAD_TABLE", Kind::Table},
    KindRow{"IMAGE", Kind::Image},
    KindRow{"MPOLYGON", Kind::MPolygon},
    KindRow{"XLINE", Kind::XLine},
    KindRow{"RAY", Kind::Ray},
    KindRow{"HELIX", Kind::Helix},
    KindRow{"MLINE", Kind::MLine},
    KindRow{"MESH", Kind::SubDMesh},
    KindRow{"PDFUNDERLAY", Kind::Underlay},
    KindRow{"DWFUNDERLAY", Kind::Underlay},
    KindRow{"DGNUNDERLAY", Kind::Underlay},
    KindRow{"OLE2FRAME", Kind::OleFrame},
    KindRow{"TOLERANCE", Kind::Tolerance},
    KindRow{"WIPEOUT", Kind::Wipeout},
    // Dimensions of their own subclass, with a block like the others.
    KindRow{"ARC_DIMENSION", Kind::Dimension},
    KindRow{"LARGE_RADIAL_DIMENSION", Kind::Dimension},
};

Kind kindOf(std::string_view type) noexcept {
  for (const KindRow& row : kKinds) {
    if (row.name == type) return row.kind;
  }
  return Kind::Unsupported;
}

}  // namespace

MLineStyle readMLineStyle(const TagRecord& rec) {
  MLineStyle style;
  const std::size_t marker = subclassMarker(rec, "AcDbMlineStyle");
  if (const std::size_t h = rec.find(5); h != kNpos && (marker == kNpos || h < marker)) {
    style.handle = toUpper(rec.valueAt(h));
  }
  const std::size_t n = rec.size();
  // Colours before the element count are the fill's, after it each element's.
  bool inElements = false;
  MLineStyleElement* element = nullptr;
  for (std::size_t i = marker == kNpos ? 0 : marker; i < n; ++i) {
    const std::string_view value = rec.valueAt(i);
    switch (rec.codeAt(i)) {
      case 2: style.name.assign(value); break;
      case 70:
        if (!inElements) style.flags = toInt32(parseInteger(value, 0));
        break;
      case 71: inElements = true; break;
      case 49:
        if (inElements) {
          element = &style.elements.emplace_back();
          element->offset = parseNumber(value, 0);
        }
        break;
      case 62: {
        const std::int32_t color = toInt32(parseInteger(value, 256));
        if (element) {
          element->color = color;
        } else if (!inElements) {
          style.fillColor = color;
        }
        break;
      }
      case 420: {
        const auto rgb = static_cast<std::int32_t>(parseInteger(value, 0) & 0xFFFFFF);
        if (element) {
          element->trueColor = rgb;
        } else if (!inElements) {
          style.fillTrueColor = rgb;
        }
        break;
      }
      case 6:
        if (element && !value.empty()) element->linetype = toUpper(value);
        break;
      default: break;
    }
  }
  return style;
}

std::vector<Point2> wipeoutPolygon(const Point3& origin, const Point3& u, const Point3& v,
                                   double width, double height, std::int64_t type, bool clipped,
                                   std::vector<Point2> pixels) {
  auto at = [&](double px, double py) {
    const double a = px + 0.5;
    const double b = height - (py + 0.5);
    return Point2{origin.x + a * u.x + b * v.x, origin.y + a * u.y + b * v.y};
  };
  std::vector<Point2> polygon;
  if (clipped && type == 1 && pixels.size() >= 2) {
    const Point2 p = pixels[0];
    const Point2 q = pixels[1];
    polygon = {at(p.x, p.y), at(q.x, p.y), at(q.x, q.y), at(p.x, q.y)};
  } else if (clipped && type == 2 && pixels.size() >= 3) {
    if (pixels.front() == pixels.back()) pixels.pop_back();
    for (const Point2& p : pixels) polygon.push_back(at(p.x, p.y));
  } else if (width > 0 && height > 0) {
    polygon = {at(-0.5, height - 0.5), at(width - 0.5, height - 0.5), at(width - 0.5, -0.5),
               at(-0.5, -0.5)};
  }
  const bool finite = std::ranges::all_of(
      polygon, [](const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
  if (!finite) polygon.clear();
  return polygon;
}

std::optional<PolylineData> imageFrame(const Point3& origin, const Point3& u, const Point3& v,
                                       double width, double height) {
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  PolylineData frame;
  frame.vertices = {
      vertexAt(origin.x, origin.y),
      vertexAt(origin.x + width * u.x, origin.y + width * u.y),
      vertexAt(origin.x + width * u.x + height * v.x, origin.y + width * u.y + height * v.y),
      vertexAt(origin.x + height * v.x, origin.y + height * v.y),
  };
  frame.closed = true;
  frame.elevation = origin.z;
  return frame;
}

MeshData polygonMesh(const std::vector<Point3>& points, std::int64_t rows, std::int64_t columns,
                     bool closedM, bool closedN) {
  MeshData mesh;
  const auto available = static_cast<std::int64_t>(points.size());
  // M and N come from the file: compare without forming M × N, which could overflow.
  if (rows <= 0 || columns <= 0 || rows > available || columns > available / rows) return mesh;
  mesh.edges.reserve(static_cast<std::size_t>(rows * columns) * 8);
  auto at = [&](std::int64_t k) -> const Point3& { return points[static_cast<std::size_t>(k)]; };
  for (std::int64_t m = 0; m < rows; ++m) {
    for (std::int64_t c = 0; c < columns; ++c) {
      const Point3& p = at(m * columns + c);
      if (c + 1 < columns || closedN) {
        appendEdge(mesh.edges, p, at(m * columns + (c + 1) % columns));
      }
      if (m + 1 < rows || closedM) {
        appendEdge(mesh.edges, p, at(((m + 1) % rows) * columns + c));
      }
    }
  }
  return mesh;
}

MeshData polyfaceMesh(const std::vector<Point3>& positions,
                      const std::vector<PolyfaceFace>& faces) {
  // Position `index` (1-based, either sign), or null when there is none.
  auto position = [&](std::int64_t index) -> const Point3* {
    const std::uint64_t magnitude =
        index < 0 ? 0 - static_cast<std::uint64_t>(index) : static_cast<std::uint64_t>(index);
    if (magnitude == 0 || magnitude > positions.size()) return nullptr;
    return &positions[static_cast<std::size_t>(magnitude - 1)];
  };
  MeshData mesh;
  for (const PolyfaceFace& face : faces) {
    std::array<std::int64_t, 4> corners{};
    std::size_t count = 0;
    for (const std::int64_t k : face) {
      if (k != 0) corners[count++] = k;
    }
    for (std::size_t j = 0; j < count; ++j) {
      const std::int64_t from = corners[j];
      const std::int64_t to = corners[(j + 1) % count];
      // A negative index hides the edge that starts at it.
      if (from < 0) continue;
      const Point3* a = position(from);
      const Point3* b = position(to);
      if (a && b) appendEdge(mesh.edges, *a, *b);
    }
  }
  return mesh;
}

bool isSubordinateRecord(std::string_view type) noexcept {
  return type == "VERTEX" || type == "SEQEND" || type == "ATTRIB" || type == "ATTDEF";
}

void readEntities(TagCursor& cursor, EntityList& out, Drawing& drawing, std::string_view endName,
                  const std::function<void()>& progressHook, EntityList* paperOut,
                  std::size_t stopAt, NamePool* names) {
  // The VERTEX records of the current POLYLINE; kept across records to reuse its storage.
  std::vector<TagRecord> vertices;
  while (!cursor.done() && cursor.pos < stopAt) {
    if (cursor.code() != 0) {
      ++cursor.pos;
      continue;
    }
    const std::string_view name = cursor.value();
    if (name == endName || name == "ENDSEC" || name == "EOF") return;
    if (progressHook) progressHook();
    const TagRecord rec = cursor.record();
    const Kind kind = kindOf(rec.type());
    if (kind == Kind::Dropped) continue;
    if (kind == Kind::Unsupported) {
      std::optional<Entity> proxy;
      try {
        proxy = readProxy(FirstTags(rec, names));
      } catch (const std::exception&) {
        proxy.reset();
      }
      if (!proxy) {
        drawing.unsupported[rec.type()] += 1;
        continue;
      }
      out.push_back(std::move(*proxy));
      if (paperOut && out.back().paperSpace) {
        paperOut->push_back(std::move(out.back()));
        out.pop_back();
      }
      continue;
    }
    // Only their frames are shown: still counted.
    if (kind == Kind::Image || kind == Kind::Underlay || kind == Kind::OleFrame ||
        kind == Kind::Wipeout) {
      drawing.unsupported[rec.type()] += 1;
    }

    // Nothing in the readers fails on bad data (it reads as defaults); what can still go
    // wrong is running out of memory on a huge record, which costs that record only.
    const std::size_t sizeBefore = out.size();
    try {
      const FirstTags tags(rec, names);
      switch (kind) {
        case Kind::Line: out.push_back(readLine(tags)); break;
        case Kind::Point: out.push_back(readPoint(tags)); break;
        case Kind::Circle: out.push_back(readCircle(tags)); break;
        case Kind::Arc: out.push_back(readArc(tags)); break;
        case Kind::Ellipse: out.push_back(readEllipse(tags)); break;
        case Kind::LwPolyline: out.push_back(readLwPolyline(tags)); break;
        case Kind::Polyline: {
          vertices.clear();
          while (cursor.atZero("VERTEX")) vertices.push_back(cursor.record());
          if (cursor.atZero("SEQEND")) cursor.skipToNext();
          out.push_back(readPolyline(tags, vertices));
          break;
        }
        case Kind::Spline: out.push_back(readSpline(tags)); break;
        case Kind::Text: out.push_back(readText(tags, rec.type())); break;
        case Kind::MText: out.push_back(readMText(tags)); break;
        case Kind::Insert: {
          Entity insert = readInsert(tags);
          // Without 66 = 1 the ATTRIBs that may follow are not this insert's; they are
          // dropped as strays by the main loop.
          if (tags.integer(66) == 1) {
            auto& attribs = insert.as<InsertData>().attribs;
            while (cursor.atZero("ATTRIB") || cursor.atZero("ATTDEF")) {
              const TagRecord attrib = cursor.record();
              attribs.push_back(readText(FirstTags(attrib, names), attrib.type()));
            }
            if (cursor.atZero("SEQEND")) cursor.skipToNext();
          }
          out.push_back(std::move(insert));
          break;
        }
        case Kind::Table:
          if (auto table = readTable(tags)) {
            out.push_back(std::move(*table));
          } else {
            drawing.unsupported[rec.type()] += 1;
          }
          break;
        case Kind::Dimension: out.push_back(readDimension(tags)); break;
        case Kind::Hatch: out.push_back(readHatch(tags)); break;
        case Kind::Solid: out.push_back(readFace(tags, EntityType::Solid)); break;
        case Kind::Trace: out.push_back(readFace(tags, EntityType::Trace)); break;
        case Kind::Face3d: out.push_back(readFace(tags, EntityType::Face3d)); break;
        case Kind::Leader: out.push_back(readLeader(tags)); break;
        case Kind::MultiLeader: out.push_back(readMultiLeader(tags)); break;
        case Kind::Viewport: out.push_back(readViewport(tags)); break;
        case Kind::Image:
          if (auto frame = readImage(tags)) out.push_back(std::move(*frame));
          break;
        case Kind::MPolygon: out.push_back(readMPolygon(tags)); break;
        case Kind::XLine: out.push_back(readInfiniteLine(tags, EntityType::XLine)); break;
        case Kind::Ray: out.push_back(readInfiniteLine(tags, EntityType::Ray)); break;
        case Kind::Helix: out.push_back(readHelix(tags)); break;
        case Kind::MLine: out.push_back(readMLine(tags)); break;
        case Kind::SubDMesh: out.push_back(readSubDMesh(tags)); break;
        case Kind::Underlay: out.push_back(readUnderlay(tags)); break;
        case Kind::OleFrame: out.push_back(readOleFrame(tags)); break;
        case Kind::Tolerance: out.push_back(readTolerance(tags)); break;
        case Kind::Wipeout: out.push_back(readWipeout(tags)); break;
        case Kind::Dropped:
        case Kind::Unsupported: break;
      }
      // Sorting paper-space records out as they arrive spares moving every record again
      // once the section is read.
      if (paperOut && !out.empty() && out.back().paperSpace && out.size() > sizeBefore) {
        paperOut->push_back(std::move(out.back()));
        out.pop_back();
      }
    } catch (const std::exception& ex) {
      drawing.warnings.push_back("Entitu " + std::string(rec.type()) +
                                 " se nepodařilo načíst: " + ex.what());
    }
  }
}

}  // namespace tavrin::loader
