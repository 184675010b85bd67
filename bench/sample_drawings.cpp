/*
 * Builds four sample DXF drawings as strings in memory, and a JSON list of their names and sizes.
 * Two of them are the same pumping station, drawn by PlanWriter for two file versions; the third
 * is a small R12 drawing written tag by tag, and the fourth comes from generateDrawing with fixed
 * settings. PlanWriter first reserves the handles that other parts refer to, then draws into two
 * Tags buffers, one for blocks and one for entities, and lastly sends the sections to a TagStream
 * in file order. The buffers, the list of block records and the handle counter tie its methods
 * together, so the order of calls in write() matters.
 */
#include "bench/sample_drawings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/dxf_gen.h"
#include "bench/dxf_writers.h"

namespace tavrin::bench {

namespace {

using namespace std::string_view_literals;

// A point or an offset in the plane, in drawing units. Tags::point adds the zero z when the format
// wants three coordinates.
struct P {
  double x = 0;
  double y = 0;
};

P operator+(P a, P b) {
  return {a.x + b.x, a.y + b.y};
}

// The bulge shapes the segment from this vertex to the next one: it is the tangent of a quarter of
// the arc's angle, positive for a counter-clockwise arc. Zero means straight, and a quarter circle
// has tan(22.5°) = 0.4142.
struct Vertex {
  P p;
  double bulge = 0;
};

enum class Version : std::uint8_t { r12, r2000, r2018 };

// Coordinates as CAD programs print them: fixed notation, trailing zeros dropped but one
// decimal kept, never "-0.0".
std::string number(double v) {
  // Fixed notation with six decimals takes seven characters after the whole part, so 64 leave room
  // for a sign and 56 digits, far beyond any coordinate drawn here.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  // Steps back over trailing zeros but stops when the character before the last one is the point:
  // 12.500000 becomes 12.5 and 900.000000 becomes 900.0. Six decimals guarantee that the point is
  // found before the start of the buffer.
  char* end = r.ptr;
  while (end[-1] == '0' && end[-2] != '.') --end;
  std::string text(buf, end);
  // A tiny negative value such as -0.0000001 rounds to -0.000000 and is cut to -0.0, which is why
  // the sign is dealt with after the rounding and trimming.
  return text == "-0.0" ? "0.0" : text;
}

// Handles are written as hexadecimal text with capital letters, so 47 gives 2F. to_chars produces
// small letters, hence the second pass. 64 bits need 16 digits at most, which the buffer holds.
std::string hex(std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string text(buf, r.ptr);
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// One section's tags, collected before they are written: blocks made while drawing (the
// dimensions' pictures) must reach the file before the entities that use them.
class Tags {
 public:
  // The value is copied into a string of its own, so callers may pass views of temporaries and
  // local buffers, as dimension() does with its formatted number.
  void str(std::int32_t code, std::string_view value) { m_tags.emplace_back(code, value); }
  void integer(std::int32_t code, std::int64_t value) {
    m_tags.emplace_back(code, std::to_string(value));
  }
  void real(std::int32_t code, double value) { m_tags.emplace_back(code, number(value)); }
  void handle(std::int32_t code, std::uint64_t value) { m_tags.emplace_back(code, hex(value)); }
  // The three coordinates of a point lie ten codes apart: point(11, p) writes x under 11, y under
  // 21 and zero under 31.
  void point(std::int32_t code, P p) {
    real(code, p.x);
    real(code + 10, p.y);
    real(code + 20, 0);
  }
  // For groups that have no z, such as the vertices of a lightweight polyline, where a third
  // coordinate would be a stray tag.
  void point2(std::int32_t code, P p) {
    real(code, p.x);
    real(code + 10, p.y);
  }
  // Numbers are text by now, so everything goes out as strings in the order it was added. The
  // encoding belongs to the stream, which lets the same drawing code serve both file versions.
  void writeTo(TagStream& out) const {
    for (const auto& [code, value] : m_tags) out.str(code, value);
  }

 private:
  std::vector<std::pair<std::int32_t, std::string>> m_tags;
};

// The colour is kept positive even for a layer that is off; tables() puts the sign on. The
// lineweight is in hundredths of a millimetre, so 50 means 0.5 mm, and -3 asks for the program's
// default. The linetype must be one of the names that tables() defines.
struct LayerSpec {
  std::string_view name;
  int color;
  std::string_view linetype;
  int lineweight;
  bool off = false;
  bool frozen = false;
};

// The pumping station's layers: a layer that is off (construction lines) and one that is
// frozen (the state before the rebuild) show how hidden layers open.
constexpr std::array kPlanLayers{
    LayerSpec{"0", 7, "CONTINUOUS", -3},
    LayerSpec{"Stěny nosné", 7, "CONTINUOUS", 50},
    LayerSpec{"Příčky", 8, "CONTINUOUS", 25},
    LayerSpec{"Osy", 1, "CENTER", 13},
    LayerSpec{"Kóty", 3, "CONTINUOUS", 18},
    LayerSpec{"Šrafy", 253, "CONTINUOUS", 9},
    LayerSpec{"Technologie", 4, "CONTINUOUS", 35},
    LayerSpec{"Potrubí – sání", 5, "CONTINUOUS", 50},
    LayerSpec{"Potrubí – výtlak", 140, "DASHED", 50},
    LayerSpec{"Elektro", 30, "DASHED", 18},
    LayerSpec{"Výškové body", 6, "CONTINUOUS", 13},
    LayerSpec{"Popisy místností", 2, "CONTINUOUS", 25},
    LayerSpec{"Texty", 7, "CONTINUOUS", 18},
    LayerSpec{"Pomocné čáry", 254, "DASHED", 9, true},
    LayerSpec{"Původní stav", 250, "CONTINUOUS", 18, false, true},
    LayerSpec{"Razítko", 7, "CONTINUOUS", 35},
    LayerSpec{"Rám výkresu", 7, "CONTINUOUS", 70},
    LayerSpec{"Výřezy", 8, "CONTINUOUS", 9},
};

// Serves both the definition inside a block and the value at an insertion. The position is
// relative to the block's base point before any rotation. The prompt is used by attdef() alone, so
// insertions leave it empty.
struct Attrib {
  std::string_view tag;
  std::string_view prompt;
  std::string value;
  P at;
  double height;
};

// Where an entity goes: the tags it is written to, the block record that owns it and
// whether it lies on paper.
struct Space {
  Tags* out;
  std::uint64_t owner;
  // Entities on paper share the ENTITIES section with the model and are told apart by group 67,
  // which head() writes from this flag.
  bool paper;
};

// Dimension sizes are given in millimetres on paper and multiplied by this to get model units, so
// a 2.5 mm arrow is 125 units long.
constexpr double kDimScale = 50;
constexpr double kArrow = 2.5 * kDimScale;
// Used both as the key in the layout dictionary and as the name inside the layout object; the two
// must agree.
constexpr std::string_view kPaperLayout = "Výkres A3";
constexpr std::string_view kTitleLine = "Kreslil: Tavrin   Měřítko: 1:1   Formát: A3";

// One instance writes one drawing. A second write() would append to the buffers and block records
// left by the first.
class PlanWriter {
 public:
  explicit PlanWriter(Version version) : m_version(version) {}

  std::string write() {
    // Layers get their handles before anything is drawn, because a viewport names its frozen
    // layers by handle while the layer table is written much later. With 18 layers and a first
    // handle of 20 hex they take 20 to 31, and the model space record gets 32.
    for (const LayerSpec& l : kPlanLayers) m_layerHandles[std::string(l.name)] = newHandle();
    m_modelRecord = blockRecord("*Model_Space");
    m_paperRecord = blockRecord("*Paper_Space");
    m_pumpRecord = blockRecord("Čerpadlo");
    m_doorRecord = blockRecord("Dveře 900");
    m_titleRecord = blockRecord("Razítko A3");
    // Reserved here because tables() and objects() point at each other: block records name their
    // layouts, and layouts name their block records and dictionary.
    m_modelLayout = newHandle();
    m_paperLayout = newHandle();
    m_layoutDict = newHandle();
    m_rootDict = newHandle();
    m_groupDict = newHandle();

    // These two blocks stay empty since the model's and the sheet's entities go to the ENTITIES
    // section; the blocks must still exist, as the layouts are bound to them.
    emptyBlock(m_modelRecord, "*Model_Space", false);
    emptyBlock(m_paperRecord, "*Paper_Space", true);
    pumpBlock();
    doorBlock();
    titleBlock();
    // Drawing the model also adds a block and a block record for each dimension, so it has to be
    // finished before the block record table and the BLOCKS section are written.
    model();
    paper();

    ByteSink sink;
    TagStream out(sink, nullptr,
                  m_version == Version::r2018 ? TextEncoding::utf8 : TextEncoding::windows1250);
    header().writeTo(out);
    classes().writeTo(out);
    tables().writeTo(out);
    section(out, "BLOCKS", m_blocks);
    section(out, "ENTITIES", m_entities);
    objects().writeTo(out);
    out.str(0, "EOF");
    return sink.memory();
  }

 private:
  // A single counter for the whole file keeps handles unique across entities, blocks, table
  // entries and objects.
  std::uint64_t newHandle() { return m_next++; }

  // Besides taking a handle it queues the block for the BLOCK_RECORD table. A block opened with
  // blockBegin needs such a record, because its start and end name the record as their owner.
  std::uint64_t blockRecord(std::string_view name) {
    const std::uint64_t h = newHandle();
    m_records.emplace_back(h, std::string(name));
    return h;
  }

  static void section(TagStream& out, std::string_view name, const Tags& body) {
    out.str(0, "SECTION");
    out.str(2, name);
    body.writeTo(out);
    out.str(0, "ENDSEC");
  }

  // --- entities --------------------------------------------------------------------

  void head(const Space& s, std::string_view type, std::string_view layer, int color = 0) {
    Tags& t = *s.out;
    t.str(0, type);
    // This is the one handle taken here. insert() reads the counter just before calling head() and
    // relies on the entity receiving exactly that number.
    t.handle(5, newHandle());
    t.handle(330, s.owner);
    t.str(100, "AcDbEntity");
    if (s.paper) t.integer(67, 1);
    t.str(8, layer);
    // Zero stands for no colour of its own: the tag is left out and the entity takes the colour of
    // its layer.
    if (color != 0) t.integer(62, color);
  }

  void line(const Space& s, std::string_view layer, P a, P b) {
    head(s, "LINE", layer);
    s.out->str(100, "AcDbLine");
    s.out->point(10, a);
    s.out->point(11, b);
  }

  void polyline(const Space& s, std::string_view layer, const std::vector<Vertex>& vertices,
                bool closed, double width = 0) {
    head(s, "LWPOLYLINE", layer);
    Tags& t = *s.out;
    t.str(100, "AcDbPolyline");
    // Readers expect as many vertices as this count says, so it comes from the same vector as the
    // loop below.
    t.integer(90, static_cast<std::int64_t>(vertices.size()));
    t.integer(70, closed ? 1 : 0);
    t.real(43, width);
    // A bulge applies to the vertex written just before it, so it must follow its own point and
    // precede the next one.
    for (const Vertex& v : vertices) {
      t.point2(10, v.p);
      if (v.bulge != 0) t.real(42, v.bulge);
    }
  }

  // The corners run from a along x, then along y: rect({0, 0}, {180, 40}) gives (0, 0), (180, 0),
  // (180, 40), (0, 40). The first corner is not repeated, so callers pass closed = true to get the
  // fourth side.
  static std::vector<Vertex> rect(P a, P b) { return {{a}, {{b.x, a.y}}, {b}, {{a.x, b.y}}}; }

  void circle(const Space& s, std::string_view layer, P c, double r) {
    head(s, "CIRCLE", layer);
    s.out->str(100, "AcDbCircle");
    s.out->point(10, c);
    s.out->real(40, r);
  }

  // Angles are in degrees, counter-clockwise from the x axis. Centre and radius belong to the
  // circle part of the entity and the angles to the arc part, so the two subclass markers keep
  // this order.
  void arc(const Space& s, std::string_view layer, P c, double r, double from, double to) {
    head(s, "ARC", layer);
    s.out->str(100, "AcDbCircle");
    s.out->point(10, c);
    s.out->real(40, r);
    s.out->str(100, "AcDbArc");
    s.out->real(50, from);
    s.out->real(51, to);
  }

  // The major axis is an offset from the centre, not a point in the drawing, and the ratio gives
  // the other half axis: {1700, 0} with 0.55 makes it 935. The end parameters are in radians,
  // unlike an arc's, and 0 to 2π closes the ellipse.
  void ellipse(const Space& s, std::string_view layer, P c, P major, double ratio) {
    head(s, "ELLIPSE", layer);
    Tags& t = *s.out;
    t.str(100, "AcDbEllipse");
    t.point(10, c);
    t.point(11, major);
    t.real(210, 0);
    t.real(220, 0);
    t.real(230, 1);
    t.real(40, ratio);
    t.real(41, 0);
    t.real(42, 2 * std::numbers::pi);
  }

  void point(const Space& s, std::string_view layer, P at) {
    head(s, "POINT", layer);
    s.out->str(100, "AcDbPoint");
    s.out->point(10, at);
  }

  // hAlign 0 left, 1 centre, 2 right; vAlign 0 baseline, 2 middle.
  void text(const Space& s, std::string_view layer, P at, double height, std::string_view value,
            int hAlign = 0, int vAlign = 0, double rotation = 0,
            std::string_view style = "Popisy") {
    head(s, "TEXT", layer);
    Tags& t = *s.out;
    t.str(100, "AcDbText");
    t.point(10, at);
    t.real(40, height);
    t.str(1, value);
    if (rotation != 0) t.real(50, rotation);
    t.str(7, style);
    // Once a text is aligned, readers place it by the second point, group 11, and not by group 10,
    // so that point has to be written even though it is the same here. A grid mark with hAlign 1
    // and vAlign 2 gets 72 = 1, the point, and 73 = 2 further down.
    if (hAlign != 0 || vAlign != 0) {
      t.integer(72, hAlign);
      t.point(11, at);
    }
    // The format repeats this marker, and the vertical alignment belongs after the second one
    // while the horizontal alignment belongs before it.
    t.str(100, "AcDbText");
    if (vAlign != 0) t.integer(73, vAlign);
  }

  // Attachment says which part of the text box sits at the point: 1 is the top left corner, 5 the
  // middle. The width is where lines wrap. The whole value goes into one group 1, which the format
  // limits to 250 characters; a longer text would first need pieces in group 3.
  void mtext(const Space& s, std::string_view layer, P at, double height, double width,
             std::string_view value, int attachment = 1) {
    head(s, "MTEXT", layer);
    Tags& t = *s.out;
    t.str(100, "AcDbMText");
    t.point(10, at);
    t.real(40, height);
    t.real(41, width);
    t.integer(71, attachment);
    t.integer(72, 1);
    t.str(1, value);
    t.str(7, "Popisy");
    t.integer(73, 1);
    t.real(44, 1.0);
  }

  // The entity has four corners; repeating the third one as the fourth makes it a filled triangle,
  // which is what the dimension arrows need.
  void solid(const Space& s, std::string_view layer, P a, P b, P c) {
    head(s, "SOLID", layer);
    Tags& t = *s.out;
    t.str(100, "AcDbTrace");
    t.point(10, a);
    t.point(11, b);
    t.point(12, c);
    t.point(13, c);
  }

  // Holds one of two shapes: hatch() looks at the radius first and uses the vertices if it is not
  // positive. Vertices go out without their bulges, so a polyline loop should have straight sides.
  struct Loop {
    std::vector<Vertex> polyline;
    // A full circle when the radius is positive.
    P center;
    double radius = 0;
  };

  void hatch(const Space& s, std::string_view layer, const std::vector<Loop>& loops,
             std::string_view pattern, double scale = 1, double angle = 0, int color = 0) {
    head(s, "HATCH", layer, color);
    Tags& t = *s.out;
    // The name decides more than group 2: a solid fill carries flag 70 and no pattern lines, while
    // other names get the line data at the end.
    const bool isSolid = pattern == "SOLID";
    t.str(100, "AcDbHatch");
    t.point(10, {0, 0});
    t.real(210, 0);
    t.real(220, 0);
    t.real(230, 1);
    t.str(2, pattern);
    t.integer(70, isSolid ? 1 : 0);
    t.integer(71, 0);
    t.integer(91, static_cast<std::int64_t>(loops.size()));
    bool first = true;
    for (const Loop& loop : loops) {
      if (loop.radius > 0) {
        // The flags add up: 1 for an external loop, 2 for a polyline and 4 for a derived one. A
        // first circle is therefore 1 + 4 = 5 and a later one 4.
        t.integer(92, first ? 5 : 4);
        t.integer(93, 1);
        // Edge type 2 is a circular arc, and running it from 0 to 360 degrees makes the full
        // circle, so this loop consists of one edge.
        t.integer(72, 2);
        t.point2(10, loop.center);
        t.real(40, loop.radius);
        t.real(50, 0);
        t.real(51, 360);
        t.integer(73, 1);
      } else {
        // A polyline loop adds 2 to the flags, giving 7 for the first and 6 for later ones. For
        // the walls the outer rectangle gets 7 and the inner one 6, and with hatch style 0 below
        // the fill alternates between nested loops, leaving the hall empty.
        t.integer(92, first ? 7 : 6);
        t.integer(72, 0);
        t.integer(73, 1);
        t.integer(93, static_cast<std::int64_t>(loop.polyline.size()));
        for (const Vertex& v : loop.polyline) t.point2(10, v.p);
      }
      t.integer(97, 0);
      first = false;
    }
    t.integer(75, 0);
    t.integer(76, 1);
    if (!isSolid) {
      // ANSI31: lines at 45° 3.175 apart, scaled and turned with the hatch.
      t.real(52, angle);
      t.real(41, scale);
      t.integer(77, 0);
      t.integer(78, 1);
      // The step from one line to the next is at right angles to the lines. With scale 30 and
      // angle 0 it points at 135 degrees and is 3.175 × 30 = 95.25 long, so about -67.35 in x and
      // 67.35 in y. These numbers fit ANSI31 and are written for any pattern that is not solid, so
      // another pattern needs its own line data.
      const double lineAngle = 45 + angle;
      const double r = (lineAngle + 90) * std::numbers::pi / 180;
      t.real(53, lineAngle);
      t.real(43, 0);
      t.real(44, 0);
      t.real(45, std::cos(r) * 3.175 * scale);
      t.real(46, std::sin(r) * 3.175 * scale);
      t.integer(79, 0);
    }
    t.integer(98, 0);
  }

  void insert(const Space& s, std::string_view layer, std::string_view block, P at, double rotation,
              const std::vector<Attrib>& attribs) {
    // Looks at the next handle without taking it: head() below gives it to the INSERT, and the
    // attributes and the closing SEQEND then name it as their owner. Nothing that takes a handle
    // may come between these two lines.
    const std::uint64_t handle = m_next;
    head(s, "INSERT", layer);
    Tags& t = *s.out;
    t.str(100, "AcDbBlockReference");
    // Promises that attributes follow, up to a SEQEND. Without attributes both the flag and the
    // SEQEND are left out, otherwise a reader would take the entities after it for attributes.
    if (!attribs.empty()) t.integer(66, 1);
    t.str(2, block);
    t.point(10, at);
    if (rotation != 0) t.real(50, rotation);
    if (attribs.empty()) return;
    const Space child{s.out, handle, s.paper};
    const double r = rotation * std::numbers::pi / 180;
    for (const Attrib& a : attribs) {
      head(child, "ATTRIB", layer);
      t.str(100, "AcDbText");
      // Attributes are stored in drawing coordinates, not in the block's, so the offset is turned
      // with the insertion and added to its point. At 90 degrees the offset (-300, -650) becomes
      // (650, -300).
      const P turned{a.at.x * std::cos(r) - a.at.y * std::sin(r),
                     a.at.x * std::sin(r) + a.at.y * std::cos(r)};
      t.point(10, at + turned);
      t.real(40, a.height);
      t.str(1, a.value);
      if (rotation != 0) t.real(50, rotation);
      t.str(7, "Popisy");
      t.str(100, "AcDbAttribute");
      t.str(2, a.tag);
      t.integer(70, 0);
    }
    head(child, "SEQEND", layer);
  }

  // The value here is what a program offers by default on a new insertion. Existing insertions
  // carry their own ATTRIB, matched by the tag.
  void attdef(const Space& s, const Attrib& a) {
    head(s, "ATTDEF", "0");
    Tags& t = *s.out;
    t.str(100, "AcDbText");
    t.point(10, a.at);
    t.real(40, a.height);
    t.str(1, a.value);
    t.str(7, "Popisy");
    t.str(100, "AcDbAttributeDefinition");
    t.str(3, a.prompt);
    t.str(2, a.tag);
    t.integer(70, 0);
  }

  // A rotated linear dimension between `a` and `b`, measured along x (vertical = false)
  // or y, with its dimension line through `through`. As CAD programs do, the picture goes
  // into an anonymous block that the DIMENSION names.
  void dimension(const Space& s, P a, P b, P through, bool vertical) {
    // Counting up first makes the names *D1, *D2 and so on. The same name goes to the block
    // record, the block and the DIMENSION, which finds its picture by it.
    const std::string name = "*D" + std::to_string(++m_dimensions);
    const std::uint64_t record = blockRecord(name);
    Tags& blk = m_blocks;
    // The block is written straight into the shared block buffer, so a dimension must not be drawn
    // while another block is still open there. Flag 1 marks the block as anonymous.
    blockBegin(record, name, 1, false);
    const Space in{&blk, record, false};
    const std::string_view layer = "Kóty";
    const double measured = vertical ? std::abs(b.y - a.y) : std::abs(b.x - a.x);
    // Tells on which side of a the dimension line lies, so that the extension lines leave the
    // object towards it. The same sign serves b, so both points should lie on the same side of the
    // line.
    const double sign = vertical ? (through.x < a.x ? -1 : 1) : (through.y < a.y ? -1 : 1);
    const double gap = 0.625 * kDimScale;
    const double beyond = 1.25 * kDimScale;
    // One coordinate of `through` is used, x for a vertical dimension and y for a horizontal one.
    // From (0, 0) to (14000, 0) through y = -1200 the ends are (0, -1200) and (14000, -1200), and
    // the first extension line runs from y = -31.25 to y = -1262.5.
    const P d1 = vertical ? P{through.x, a.y} : P{a.x, through.y};
    const P d2 = vertical ? P{through.x, b.y} : P{b.x, through.y};
    if (vertical) {
      line(in, "0", {a.x + sign * gap, a.y}, {through.x + sign * beyond, a.y});
      line(in, "0", {b.x + sign * gap, b.y}, {through.x + sign * beyond, b.y});
    } else {
      line(in, "0", {a.x, a.y + sign * gap}, {a.x, through.y + sign * beyond});
      line(in, "0", {b.x, b.y + sign * gap}, {b.x, through.y + sign * beyond});
    }
    line(in, "0", d1, d2);
    // A unit step from the first end towards the second, whichever of them is larger. The arrows
    // touch the ends with their tips and have their bodies between them.
    const P u = vertical ? P{0, d2.y > d1.y ? 1.0 : -1.0} : P{d2.x > d1.x ? 1.0 : -1.0, 0};
    // Half the arrow's width, at right angles to the line: a sixth of its length, so an arrow 125
    // long is about 41.7 wide at the base.
    const P n{-u.y * kArrow / 6, u.x * kArrow / 6};
    const P base1{d1.x + u.x * kArrow, d1.y + u.y * kArrow};
    const P base2{d2.x - u.x * kArrow, d2.y - u.y * kArrow};
    solid(in, "0", d1, base1 + n, {base1.x - n.x, base1.y - n.y});
    solid(in, "0", d2, base2 + n, {base2.x - n.x, base2.y - n.y});
    const P mid{(d1.x + d2.x) / 2, (d1.y + d2.y) / 2};
    const double lift = 0.625 * kDimScale;
    // Vertical dimensions have their text turned by 90 degrees, so the side above it is to the
    // left of the line and the lift goes against x. In the 14000 example the text stands at (7000,
    // -1168.75).
    const P textAt = vertical ? P{mid.x - lift, mid.y} : P{mid.x, mid.y + lift};
    char value[32];
    std::snprintf(value, sizeof value, "%.0f", measured);
    text(in, "0", textAt, 2.5 * kDimScale, value, 1, 0, vertical ? 90 : 0, "Kóty");
    blockEnd(record, false);

    head(s, "DIMENSION", layer);
    Tags& t = *s.out;
    t.str(100, "AcDbDimension");
    t.str(2, name);
    t.point(10, d2);
    t.point(11, textAt);
    // 0 for a rotated dimension plus 32, which says that the named block belongs to this dimension
    // alone.
    t.integer(70, 32);
    t.real(42, measured);
    t.str(3, "Standard");
    t.str(100, "AcDbAlignedDimension");
    // The measured points themselves are kept, so a program can rebuild the picture from them.
    // Group 50 then says which direction is measured, as the distance between the points alone
    // would not.
    t.point(13, a);
    t.point(14, b);
    t.real(50, vertical ? 90 : 0);
    t.str(100, "AcDbRotatedDimension");
  }

  // The scale comes from the two heights: a viewport 220 high that shows 16500 units is at 1:75,
  // and one 140 high that shows 3500 is at 1:25. The view is the model point in the middle of the
  // viewport. Frozen layers are hidden in this viewport alone.
  void viewport(const Space& s, P center, double width, double height, int id, P view,
                double viewHeight, const std::vector<std::string_view>& frozen = {}) {
    head(s, "VIEWPORT", "Výřezy");
    Tags& t = *s.out;
    t.str(100, "AcDbViewport");
    t.point(10, center);
    t.real(40, width);
    t.real(41, height);
    t.integer(68, id == 1 ? 1 : 2);
    t.integer(69, id);
    t.point2(12, view);
    t.point2(13, {0, 0});
    t.point2(14, {10, 10});
    t.point2(15, {10, 10});
    t.point(16, {0, 0});
    t.real(36, 1);
    t.point(17, {0, 0});
    t.real(42, 50);
    t.real(43, 0);
    t.real(44, 0);
    t.real(45, viewHeight);
    t.real(50, 0);
    t.real(51, 0);
    t.integer(72, 1000);
    for (const std::string_view layer : frozen) {
      // An unknown layer name makes at() throw, so a misspelt name stops the build of the samples
      // and does not just leave the layer visible.
      t.handle(331, m_layerHandles.at(std::string(layer)));
    }
    t.integer(90, 32864);
    t.str(1, "");
    t.integer(281, 0);
    t.integer(71, 1);
    t.integer(74, 0);
  }

  // --- blocks ----------------------------------------------------------------------

  void blockBegin(std::uint64_t record, std::string_view name, int flags, bool paper) {
    Tags& t = m_blocks;
    t.str(0, "BLOCK");
    t.handle(5, newHandle());
    t.handle(330, record);
    t.str(100, "AcDbEntity");
    if (paper) t.integer(67, 1);
    t.str(8, "0");
    t.str(100, "AcDbBlockBegin");
    t.str(2, name);
    // 0 is an ordinary block, 1 an anonymous one, and 2 a block with attribute definitions, which
    // lets programs ask for the values on insertion. A block that gains its first attdef() needs
    // 2.
    t.integer(70, flags);
    // The base point is the origin, so coordinates inside a block are offsets from the insertion
    // point, which is what insert() assumes when it places attributes.
    t.point(10, {0, 0});
    t.str(3, name);
    t.str(1, "");
  }

  // Must get the same record and paper flag as the blockBegin() it closes, since both ends of a
  // block name the same owner.
  void blockEnd(std::uint64_t record, bool paper) {
    Tags& t = m_blocks;
    t.str(0, "ENDBLK");
    t.handle(5, newHandle());
    t.handle(330, record);
    t.str(100, "AcDbEntity");
    if (paper) t.integer(67, 1);
    t.str(8, "0");
    t.str(100, "AcDbBlockEnd");
  }

  void emptyBlock(std::uint64_t record, std::string_view name, bool paper) {
    blockBegin(record, name, 0, paper);
    blockEnd(record, paper);
  }

  // A centrifugal pump seen from above: the volute, the motor and the flanges, with its
  // mark and power as attributes.
  void pumpBlock() {
    blockBegin(m_pumpRecord, "Čerpadlo", 2, false);
    const Space b{&m_blocks, m_pumpRecord, false};
    // Drawn on layer 0, as the other block parts are, so the picture takes the colour and linetype
    // of the layer it is inserted on.
    circle(b, "0", {0, 0}, 350);
    circle(b, "0", {0, 0}, 120);
    polyline(b, "0", rect({350, -220}, {1150, 220}), true);
    line(b, "0", {350, 0}, {1150, 0});
    polyline(b, "0", rect({-90, 350}, {90, 420}), true);
    polyline(b, "0", rect({-420, -90}, {-350, 90}), true);
    // The tags, offsets and heights of these two are repeated where model() inserts the pumps;
    // change them together, or old and newly inserted pumps will be labelled differently.
    attdef(b, {"OZNACENI", "Označení čerpadla", "Č1", {-300, -650}, 180});
    attdef(b, {"VYKON", "Výkon motoru", "7,5 kW", {-300, -880}, 120});
    blockEnd(m_pumpRecord, false);
  }

  // The hinge is at the origin, the leaf stands open along y and the opening runs 900 along x.
  // Inserted at (9075, 3600) and turned by 90 degrees, the opening reaches y = 4500, just the gap
  // between the two partitions there.
  void doorBlock() {
    blockBegin(m_doorRecord, "Dveře 900", 0, false);
    const Space b{&m_blocks, m_doorRecord, false};
    line(b, "0", {0, 0}, {0, 900});
    arc(b, "0", {0, 0}, 900, 0, 90);
    blockEnd(m_doorRecord, false);
  }

  void titleBlock() {
    blockBegin(m_titleRecord, "Razítko A3", 2, true);
    const Space b{&m_blocks, m_titleRecord, false};
    polyline(b, "0", rect({0, 0}, {180, 40}), true);
    line(b, "0", {0, 14}, {180, 14});
    line(b, "0", {0, 28}, {180, 28});
    line(b, "0", {120, 28}, {120, 40});
    text(b, "0", {3, 32}, 3.5, "Tavrin – ukázkový výkres");
    text(b, "0", {3, 4.5}, 2.5, kTitleLine);
    attdef(b, {"NAZEV", "Název výkresu", "Půdorys", {3, 18}, 5});
    attdef(b, {"CISLO", "Číslo výkresu", "D.1.1", {123, 32}, 3.5});
    blockEnd(m_titleRecord, true);
  }

  // --- the drawing -----------------------------------------------------------------

  void model() {
    const Space m{&m_entities, m_modelRecord, false};
    // The building: 300 mm load-bearing walls round a 14 × 9 m hall, hatched as cut.
    const std::vector<Vertex> outer = rect({0, 0}, {14000, 9000});
    const std::vector<Vertex> inner = rect({300, 300}, {13700, 8700});
    polyline(m, "Stěny nosné", outer, true);
    polyline(m, "Stěny nosné", inner, true);
    // The two rectangles 300 apart are both loops of one hatch, so the fill covers the wall
    // between them and not the room.
    hatch(m, "Šrafy", {Loop{outer, {}, 0}, Loop{inner, {}, 0}}, "ANSI31", 30);
    // Partitions of the switch room and the store, with door openings.
    polyline(m, "Příčky", rect({9000, 300}, {9150, 3600}), true);
    polyline(m, "Příčky", rect({9000, 4500}, {9150, 8700}), true);
    polyline(m, "Příčky", rect({9150, 5000}, {10800, 5150}), true);
    polyline(m, "Příčky", rect({11700, 5000}, {13700, 5150}), true);
    insert(m, "Příčky", "Dveře 900", {9075, 3600}, 90, {});
    insert(m, "Příčky", "Dveře 900", {10800, 5075}, 0, {});
    // Structural grid.
    for (const auto& [x, mark] : {std::pair{150.0, "1"sv}, {7000.0, "2"sv}, {13850.0, "3"sv}}) {
      // The line ends where the circle begins: the circle's centre is at 10700 and its radius 400,
      // so its lowest point is 10300. The axes at 150 and 13850 run through the middle of the 300
      // mm walls.
      line(m, "Osy", {x, -1800}, {x, 10300});
      circle(m, "Osy", {x, 10700}, 400);
      text(m, "Osy", {x, 10700}, 400, mark, 1, 2, 0, "Standard");
    }
    for (const auto& [y, mark] : {std::pair{150.0, "A"sv}, {8850.0, "B"sv}}) {
      // The same fit sideways: -2200 + 400 = -1800.
      line(m, "Osy", {-1800, y}, {15300, y});
      circle(m, "Osy", {-2200, y}, 400);
      text(m, "Osy", {-2200, y}, 400, mark, 1, 2, 0, "Standard");
    }
    // The wet well with its water level, and the accumulation tank.
    circle(m, "Technologie", {4500, 1900}, 1300);
    circle(m, "Technologie", {4500, 1900}, 1100);
    // The water takes colour 5 of its own, since its layer carries the grey of the wall hatching.
    hatch(m, "Šrafy", {Loop{{}, {4500, 1900}, 1100}}, "SOLID", 1, 0, 5);
    ellipse(m, "Technologie", {11350, 7000}, {1700, 0}, 0.55);
    text(m, "Popisy místností", {11350, 6930}, 180, "Nádrž 12 m³", 1, 2);
    // Two pumps working in turn, with their suction and discharge pipes.
    insert(m, "Technologie", "Čerpadlo", {3000, 4600}, 0,
           {{"OZNACENI", "", "Č1", {-300, -650}, 180}, {"VYKON", "", "7,5 kW", {-300, -880}, 120}});
    insert(m, "Technologie", "Čerpadlo", {6000, 4600}, 0,
           {{"OZNACENI", "", "Č2", {-300, -650}, 180}, {"VYKON", "", "7,5 kW", {-300, -880}, 120}});
    // The pipes meet the pump's 350 circle: with the pump at y = 4600 the suction ends at 4250 and
    // the discharge starts at 4950. Moving a pump means moving these ends as well.
    polyline(m, "Potrubí – sání", {{{4500, 2500}}, {{4500, 3500}}, {{3000, 3500}}, {{3000, 4250}}},
             false, 80);
    polyline(m, "Potrubí – sání", {{{4500, 3500}}, {{6000, 3500}}, {{6000, 4250}}}, false, 80);
    polyline(m, "Potrubí – výtlak",
             {{{3000, 4950}}, {{3000, 6200}, 0.4142135623730951}, {{3500, 6700}}, {{14300, 6700}}},
             false, 60);
    polyline(m, "Potrubí – výtlak", {{{6000, 4950}}, {{6000, 6700}}}, false, 60);
    // The discharge leaves through the wall in a bend.
    arc(m, "Potrubí – výtlak", {13700, 6200}, 500, 0, 90);
    // Cables from the switchboard.
    polyline(m, "Elektro", rect({12600, 1200}, {13400, 1700}), true);
    text(m, "Elektro", {13000, 1450}, 150, "RM1", 1, 2);
    polyline(m, "Elektro", {{{12600, 1450}}, {{7000, 1450}}, {{7000, 4100}}, {{4150, 4100}}},
             false);
    line(m, "Elektro", {7000, 4100}, {7150, 4100});
    // Room names, areas and notes.
    mtext(m, "Popisy místností", {4500, 7800}, 300, 3000,
          "{\\fArial|b1|i0|c238|p34;STROJOVNA}\\P{\\H0.6x;Plocha: 74,8 m²}", 5);
    // The codes in braces hold for the part inside them. The factor 0.6x is relative to the text
    // height, so the area line under a 300 high name is 180 high.
    mtext(m, "Popisy místností", {11350, 3000}, 300, 3000,
          "{\\fArial|b1|i0|c238|p34;ROZVODNA NN}\\P{\\H0.6x;Plocha: 21,6 m²}", 5);
    mtext(m, "Popisy místností", {11350, 8100}, 260, 3000, "{\\fArial|b1|i0|c238|p34;SKLAD}", 5);
    text(m, "Texty", {3200, 3650}, 150, "Sání DN 150 %%c159×4,5");
    text(m, "Texty", {7200, 6800}, 150, "Výtlak DN 100 %%c108×4 – do vodojemu");
    text(m, "Texty", {4500, 300 + 1900 - 1300 - 420}, 150, "Jímka %%c2600, dno −3,200", 1);
    mtext(m, "Texty", {-1500, -2600}, 200, 9000,
          "\\LPoznámky:\\l\\P1. Kóty jsou v milimetrech, výšky v systému Bpv.\\P"
          "2. Čerpadla Č1 a Č2 pracují střídavě, spíná je hladinový snímač v jímce.\\P"
          "3. Potrubí ocelové, po montáži tlaková zkouška 1,5× provozního tlaku.");
    // Spot heights, as a surveyor leaves them.
    for (const auto& [at, label] : {std::pair{P{-600, -600}, "−0,150"sv},
                                    {P{14600, -600}, "−0,120"sv},
                                    {P{14600, 9600}, "−0,180"sv},
                                    {P{-600, 9600}, "−0,160"sv},
                                    {P{1500, 1500}, "±0,000 = 312,45 m n. m."sv}}) {
      point(m, "Výškové body", at);
      text(m, "Výškové body", at + P{120, 80}, 150, label);
    }
    // Dimensions.
    dimension(m, {0, 0}, {14000, 0}, {0, -1200}, false);
    // This row stands nearer the building than the overall dimension at -1200. The partition's 150
    // is left out between its two parts: 9000 + 150 + 4850 = 14000.
    dimension(m, {0, 0}, {9000, 0}, {0, -700}, false);
    dimension(m, {9150, 0}, {14000, 0}, {0, -700}, false);
    dimension(m, {0, 0}, {0, 9000}, {-1200, 0}, true);
    // For a vertical dimension the x of the third point counts. 15000 lies to the right of the
    // wall at 14000, so the extension lines go right, while the one before goes left.
    dimension(m, {14000, 300}, {14000, 5000}, {15000, 0}, true);
    dimension(m, {14000, 5150}, {14000, 8700}, {15000, 0}, true);
    // Construction lines (layer off) and the pump removed in the rebuild (layer frozen).
    line(m, "Pomocné čáry", {0, 0}, {14000, 9000});
    line(m, "Pomocné čáry", {0, 9000}, {14000, 0});
    polyline(m, "Původní stav", rect({2000, 5600}, {3400, 6400}), true);
    text(m, "Původní stav", {2050, 6500}, 150, "Původní čerpadlo – demontováno");
  }

  void paper() {
    const Space p{&m_entities, m_paperRecord, true};
    // The viewport with number 1 is the sheet's own view and goes first. Its height equals its
    // view height, so paper is shown 1:1 round the middle of the 420 × 297 sheet.
    viewport(p, {210, 148.5}, 520, 371, 1, {210, 148.5}, 371);
    // The whole plan at about 1:75, and a detail of the pumps at 1:25 without dimensions.
    viewport(p, {150, 165}, 260, 220, 2, {6750, 4300}, 16500);
    // Dimensions are frozen here because their texts are sized for the whole plan and would be
    // three times as large at 1:25 as at 1:75.
    viewport(p, {345, 205}, 110, 140, 3, {4500, 4300}, 3500, {"Kóty"});
    polyline(p, "Rám výkresu", rect({0, 0}, {420, 297}), true);
    polyline(p, "Rám výkresu", rect({10, 10}, {410, 287}), true, 0.5);
    text(p, "Texty", {20, 277}, 6, "ČERPACÍ STANICE – PŮDORYS", 0, 0, 0, "Popisy");
    text(p, "Texty", {295, 277}, 3.5, "Detail čerpadel");
    // The block is 180 × 40, so from (225, 15) it reaches (405, 55) and stays inside the frame,
    // whose right edge is at 410.
    insert(p, "Razítko", "Razítko A3", {225, 15}, 0,
           {{"NAZEV", "", "Čerpací stanice – půdorys", {3, 18}, 5},
            {"CISLO", "", "D.1.1-01", {123, 32}, 3.5}});
  }

  // --- header, tables, objects -----------------------------------------------------

  Tags header() {
    Tags t;
    t.str(0, "SECTION");
    t.str(2, "HEADER");
    auto variable = [&t](std::string_view name) { t.str(9, name); };
    variable("$ACADVER");
    // The version has to match the encoding chosen in write(): readers take AC1032 files as UTF-8,
    // and for AC1015 they go by the code page named in the next variable.
    t.str(1, m_version == Version::r2018 ? "AC1032" : "AC1015");
    variable("$DWGCODEPAGE");
    t.str(3, "ANSI_1250");
    variable("$INSBASE");
    t.point(10, {0, 0});
    variable("$EXTMIN");
    // Fixed numbers, not measured from the entities. The left and upper edges come from the grid
    // marks, -2200 - 400 and 10700 + 400, and have to be changed by hand when the plan grows.
    t.point(10, {-2600, -2900});
    variable("$EXTMAX");
    t.point(10, {15300, 11100});
    variable("$LTSCALE");
    // Stretches the linetypes to the size of a building: the dash of 12 and gap of 6 in DASHED
    // become 240 and 120 units.
    t.real(40, 20);
    variable("$DIMSCALE");
    t.real(40, kDimScale);
    variable("$TEXTSTYLE");
    t.str(7, "Popisy");
    variable("$CLAYER");
    t.str(8, "0");
    variable("$PDMODE");
    // Shows points as a cross (3) in a circle (32). The plain default dot would hardly be seen;
    // the positive size below is in drawing units.
    t.integer(70, 35);
    variable("$PDSIZE");
    t.real(40, 150);
    variable("$INSUNITS");
    t.integer(70, 4);
    variable("$MEASUREMENT");
    t.integer(70, 1);
    variable("$PROJECTNAME");
    t.str(1, "Čerpací stanice Dolní Lhota");
    variable("$HANDSEED");
    t.handle(5, m_next);
    t.str(0, "ENDSEC");
    return t;
  }

  static Tags classes() {
    Tags t;
    t.str(0, "SECTION");
    t.str(2, "CLASSES");
    // The last number tells entities (1) from plain objects (0), which is why LAYOUT has 0.
    for (const auto& [dxf, cpp, entity] : {std::tuple{"LAYOUT"sv, "AcDbLayout"sv, 0},
                                           {"LWPOLYLINE"sv, "AcDbPolyline"sv, 1},
                                           {"HATCH"sv, "AcDbHatch"sv, 1}}) {
      t.str(0, "CLASS");
      t.str(1, dxf);
      t.str(2, cpp);
      t.str(3, "ObjectDBX Classes");
      t.integer(90, 0);
      t.integer(280, 0);
      t.integer(281, entity);
    }
    t.str(0, "ENDSEC");
    return t;
  }

  // Leaves the table open: the caller adds its entries and the ENDTAB. The count is passed in, so
  // it must be kept equal to the entries that follow.
  void tableBegin(Tags& t, std::string_view name, std::uint64_t handle, std::size_t count) {
    t.str(0, "TABLE");
    t.str(2, name);
    t.handle(5, handle);
    t.str(330, "0");
    t.str(100, "AcDbSymbolTable");
    t.integer(70, static_cast<std::int64_t>(count));
  }

  // The common start of a table entry, with the table as its owner. DIMSTYLE cannot use it, since
  // its handle goes under another code.
  void record(Tags& t, std::string_view type, std::uint64_t handle, std::uint64_t table,
              std::string_view subclass) {
    t.str(0, type);
    t.handle(5, handle);
    t.handle(330, table);
    t.str(100, "AcDbSymbolTableRecord");
    t.str(100, subclass);
  }

  Tags tables() {
    Tags t;
    t.str(0, "SECTION");
    t.str(2, "TABLES");

    const std::uint64_t vports = newHandle();
    tableBegin(t, "VPORT", vports, 1);
    record(t, "VPORT", newHandle(), vports, "AcDbViewportTableRecord");
    t.str(2, "*Active");
    t.integer(70, 0);
    t.point2(10, {0, 0});
    t.point2(11, {1, 1});
    // The opening view is centred on the header's extents: (-2600 + 15300) / 2 = 6350 and (-2900 +
    // 11100) / 2 = 4100.
    t.point2(12, {6350, 4100});
    t.real(40, 14500);
    t.real(41, 1.6);
    t.str(0, "ENDTAB");

    struct Ltype {
      std::string_view name, description;
      std::vector<double> dashes;
    };
    // Positive lengths are dashes and negative ones gaps. The layers refer to these names, so a
    // linetype used in kPlanLayers has to be listed here.
    const std::vector<Ltype> ltypes{{"ByBlock", "", {}},
                                    {"ByLayer", "", {}},
                                    {"CONTINUOUS", "Solid line", {}},
                                    {"DASHED", "__ __ __ __ __ __", {12, -6}},
                                    {"CENTER", "____ _ ____ _ ____", {32, -6, 6, -6}}};
    const std::uint64_t ltypeTable = newHandle();
    tableBegin(t, "LTYPE", ltypeTable, ltypes.size());
    for (const Ltype& lt : ltypes) {
      record(t, "LTYPE", newHandle(), ltypeTable, "AcDbLinetypeTableRecord");
      t.str(2, lt.name);
      t.integer(70, 0);
      t.str(3, lt.description);
      t.integer(72, 65);
      t.integer(73, static_cast<std::int64_t>(lt.dashes.size()));
      // The pattern length counts gaps as well, hence the absolute values: CENTER gives 32 + 6 + 6
      // + 6 = 50. Linetypes without dashes keep 0.
      double total = 0;
      for (const double d : lt.dashes) total += std::abs(d);
      t.real(40, total);
      for (const double d : lt.dashes) {
        t.real(49, d);
        t.integer(74, 0);
      }
    }
    t.str(0, "ENDTAB");

    const std::uint64_t layerTable = newHandle();
    tableBegin(t, "LAYER", layerTable, kPlanLayers.size());
    for (const LayerSpec& l : kPlanLayers) {
      // Uses the handle reserved in write() and not a new one, because the viewports have already
      // stored it for their frozen layers.
      record(t, "LAYER", m_layerHandles.at(std::string(l.name)), layerTable,
             "AcDbLayerTableRecord");
      t.str(2, l.name);
      t.integer(70, l.frozen ? 1 : 0);
      // A layer that is off keeps its colour negated.
      t.integer(62, l.off ? -l.color : l.color);
      t.str(6, l.linetype);
      // Zero keeps a layer from being plotted: construction lines and the frames of the viewports
      // are for the screen.
      if (l.name == "Pomocné čáry" || l.name == "Výřezy") t.integer(290, 0);
      t.integer(370, l.lineweight);
    }
    t.str(0, "ENDTAB");

    const std::uint64_t styleTable = newHandle();
    // The 3 is the number of rows in the list below and has to follow it.
    tableBegin(t, "STYLE", styleTable, 3);
    for (const auto& [name, font, width] : {std::tuple{"Standard"sv, "txt"sv, 1.0},
                                            {"Popisy"sv, "isocp.shx"sv, 1.0},
                                            {"Kóty"sv, "isocp.shx"sv, 0.9}}) {
      record(t, "STYLE", newHandle(), styleTable, "AcDbTextStyleTableRecord");
      t.str(2, name);
      t.integer(70, 0);
      // A style height of zero leaves the height to each text; a fixed one would take over when
      // new texts are made.
      t.real(40, 0);
      t.real(41, width);
      t.real(50, 0);
      t.integer(71, 0);
      t.real(42, 2.5);
      t.str(3, font);
      t.str(4, "");
    }
    t.str(0, "ENDTAB");

    for (const std::string_view empty : {"VIEW"sv, "UCS"sv}) {
      tableBegin(t, empty, newHandle(), 0);
      t.str(0, "ENDTAB");
    }

    const std::uint64_t appids = newHandle();
    tableBegin(t, "APPID", appids, 1);
    record(t, "APPID", newHandle(), appids, "AcDbRegAppTableRecord");
    t.str(2, "ACAD");
    t.integer(70, 0);
    t.str(0, "ENDTAB");

    const std::uint64_t dimstyles = newHandle();
    tableBegin(t, "DIMSTYLE", dimstyles, 1);
    t.str(100, "AcDbDimStyleTable");
    // Dimension styles carry their handle under 105, not 5.
    t.str(0, "DIMSTYLE");
    t.handle(105, newHandle());
    t.handle(330, dimstyles);
    t.str(100, "AcDbSymbolTableRecord");
    t.str(100, "AcDbDimStyleTableRecord");
    t.str(2, "Standard");
    t.integer(70, 0);
    // This scale multiplies the sizes below: arrow 2.5, gap 0.625, overhang 1.25 and text 2.5.
    // They repeat the factors used in dimension(), so a program that redraws a dimension from its
    // style gets the same sizes as the stored picture.
    t.real(40, kDimScale);
    t.real(41, 2.5);
    t.real(42, 0.625);
    t.real(44, 1.25);
    t.real(140, 2.5);
    t.integer(77, 1);
    t.str(0, "ENDTAB");

    const std::uint64_t recordTable = newHandle();
    // The list holds the five records made in write() and one for each of the six dimensions, so
    // the count is 11. It is taken from the list because dimensions add to it.
    tableBegin(t, "BLOCK_RECORD", recordTable, m_records.size());
    for (const auto& [handle, name] : m_records) {
      record(t, "BLOCK_RECORD", handle, recordTable, "AcDbBlockTableRecord");
      t.str(2, name);
      // Model and paper space are bound to their layouts; ordinary blocks have none and get a zero
      // handle.
      if (handle == m_modelRecord) {
        t.handle(340, m_modelLayout);
      } else if (handle == m_paperRecord) {
        t.handle(340, m_paperLayout);
      } else {
        t.str(340, "0");
      }
    }
    t.str(0, "ENDTAB");
    t.str(0, "ENDSEC");
    return t;
  }

  // Tab 0 is the model and higher numbers are sheets, which also decides the plot settings. The
  // limits are the upper right corner, used for both the limits and the extents.
  void layoutObject(Tags& t, std::uint64_t handle, std::string_view name, int tab,
                    std::uint64_t record, P limits) {
    t.str(0, "LAYOUT");
    t.handle(5, handle);
    t.handle(330, m_layoutDict);
    t.str(100, "AcDbPlotSettings");
    t.str(1, "");
    t.str(2, "DWG To PDF.pc3");
    t.str(4, "ISO_full_bleed_A3_(420.00_x_297.00_MM)");
    t.real(44, 420);
    t.real(45, 297);
    t.integer(70, tab == 0 ? 1712 : 688);
    t.integer(72, 1);
    t.integer(74, tab == 0 ? 0 : 5);
    t.str(100, "AcDbLayout");
    t.str(1, name);
    t.integer(70, 1);
    t.integer(71, tab);
    t.point2(10, {0, 0});
    t.point2(11, limits);
    t.point(12, {0, 0});
    t.point(14, {0, 0});
    t.point(15, limits);
    // A second 330, with another meaning than the first: above it named the dictionary that owns
    // the layout, here under AcDbLayout it names the block record whose entities the layout shows.
    // It answers the 340 written in tables().
    t.handle(330, record);
  }

  Tags objects() {
    Tags t;
    t.str(0, "SECTION");
    t.str(2, "OBJECTS");
    auto dictionary = [&t](std::uint64_t handle, std::uint64_t owner,
                           std::vector<std::pair<std::string_view, std::uint64_t>> entries) {
      t.str(0, "DICTIONARY");
      t.handle(5, handle);
      // The root dictionary has no owner, and callers say so with 0, a number that newHandle()
      // does not give out.
      if (owner != 0) {
        t.handle(330, owner);
      } else {
        t.str(330, "0");
      }
      t.str(100, "AcDbDictionary");
      t.integer(281, 1);
      for (const auto& [name, target] : entries) {
        t.str(3, name);
        t.handle(350, target);
      }
    };
    // Readers take the first object of the section for the root dictionary and find the layouts
    // from it, so this call stays first.
    dictionary(m_rootDict, 0, {{"ACAD_GROUP", m_groupDict}, {"ACAD_LAYOUT", m_layoutDict}});
    dictionary(m_groupDict, m_rootDict, {});
    dictionary(m_layoutDict, m_rootDict, {{"Model", m_modelLayout}, {kPaperLayout, m_paperLayout}});
    layoutObject(t, m_modelLayout, "Model", 0, m_modelRecord, {15300, 11100});
    layoutObject(t, m_paperLayout, kPaperLayout, 1, m_paperRecord, {420, 297});
    t.str(0, "ENDSEC");
    return t;
  }

  Version m_version;
  // The first handle given out; it only grows from here.
  std::uint64_t m_next = 0x20;
  std::map<std::string, std::uint64_t> m_layerHandles;
  // Filled by blockRecord() in order of creation and written out in that order as the BLOCK_RECORD
  // table.
  std::vector<std::pair<std::uint64_t, std::string>> m_records;
  std::uint64_t m_modelRecord = 0, m_paperRecord = 0, m_pumpRecord = 0, m_doorRecord = 0,
                m_titleRecord = 0, m_modelLayout = 0, m_paperLayout = 0, m_layoutDict = 0,
                m_rootDict = 0, m_groupDict = 0;
  int m_dimensions = 0;
  Tags m_blocks;
  Tags m_entities;
};

// R12 has no handles, no subclass markers and no objects; texts beyond the code page are
// written as "\U+" escapes, as programs of that time did.
std::string writeSimpleR12() {
  Tags t;
  auto section = [&t](std::string_view name) {
    t.str(0, "SECTION");
    t.str(2, name);
  };
  auto entity = [&t](std::string_view type, std::string_view layer) {
    t.str(0, type);
    t.str(8, layer);
  };
  section("HEADER");
  t.str(9, "$ACADVER");
  t.str(1, "AC1009");
  t.str(9, "$DWGCODEPAGE");
  t.str(3, "ANSI_1250");
  t.str(9, "$INSBASE");
  t.point(10, {0, 0});
  t.str(9, "$EXTMIN");
  t.point(10, {-10, -30});
  t.str(9, "$EXTMAX");
  t.point(10, {260, 150});
  t.str(0, "ENDSEC");

  section("TABLES");
  t.str(0, "TABLE");
  t.str(2, "LTYPE");
  // The number of entries that follow, as with the 4 for layers and the 1 for styles below; an
  // added entry needs its count raised.
  t.integer(70, 2);
  t.str(0, "LTYPE");
  t.str(2, "CONTINUOUS");
  t.integer(70, 0);
  t.str(3, "Solid line");
  t.integer(72, 65);
  t.integer(73, 0);
  t.real(40, 0);
  t.str(0, "LTYPE");
  t.str(2, "DASHED");
  t.integer(70, 0);
  t.str(3, "__ __ __ __");
  t.integer(72, 65);
  t.integer(73, 2);
  // The length of the whole pattern, a dash of 5 and a gap of 2.5.
  t.real(40, 7.5);
  t.real(49, 5);
  t.real(49, -2.5);
  t.str(0, "ENDTAB");
  t.str(0, "TABLE");
  t.str(2, "LAYER");
  t.integer(70, 4);
  for (const auto& [name, color, linetype] : {std::tuple{"0"sv, 7, "CONTINUOUS"sv},
                                              {"Obrys"sv, 7, "CONTINUOUS"sv},
                                              {"Osy"sv, 1, "DASHED"sv},
                                              {"Popis"sv, 3, "CONTINUOUS"sv}}) {
    t.str(0, "LAYER");
    t.str(2, name);
    t.integer(70, 0);
    t.integer(62, color);
    t.str(6, linetype);
  }
  t.str(0, "ENDTAB");
  t.str(0, "TABLE");
  t.str(2, "STYLE");
  t.integer(70, 1);
  t.str(0, "STYLE");
  t.str(2, "STANDARD");
  t.integer(70, 0);
  t.real(40, 0);
  t.real(41, 1);
  t.real(50, 0);
  t.integer(71, 0);
  t.real(42, 2.5);
  t.str(3, "txt");
  t.str(4, "");
  t.str(0, "ENDTAB");
  t.str(0, "ENDSEC");

  section("BLOCKS");
  t.str(0, "BLOCK");
  t.str(8, "0");
  t.str(2, "ZNACKA");
  t.integer(70, 2);
  t.point(10, {0, 0});
  t.str(3, "ZNACKA");
  entity("CIRCLE", "0");
  t.point(10, {0, 0});
  t.real(40, 4);
  entity("LINE", "0");
  t.point(10, {-6, 0});
  t.point(11, {6, 0});
  entity("LINE", "0");
  t.point(10, {0, -6});
  t.point(11, {0, 6});
  entity("ATTDEF", "0");
  // Each insertion further down puts its own attribute at the same offset of (6, 3) from the mark.
  t.point(10, {6, 3});
  t.real(40, 3.5);
  t.str(1, "B1");
  t.str(3, "\\U+010C\\U+00EDslo bodu");
  t.str(2, "CISLO");
  t.integer(70, 0);
  t.str(0, "ENDBLK");
  t.str(8, "0");
  t.str(0, "ENDSEC");

  section("ENTITIES");
  // A plot outline with one rounded corner, as old-style polyline vertices.
  entity("POLYLINE", "Obrys");
  // Says that VERTEX entities follow, up to a SEQEND. The point after it is a placeholder at zero,
  // as the outline's real points are in the vertices, and 70 = 1 closes it.
  t.integer(66, 1);
  t.point(10, {0, 0});
  t.integer(70, 1);
  // The bulge at (200, 90) bends the segment to (170, 120) into a quarter circle of radius 30
  // about (170, 90), which rounds the upper right corner.
  for (const Vertex& v : std::vector<Vertex>{
           {{0, 0}}, {{200, 0}}, {{200, 90}, 0.4142135623730951}, {{170, 120}}, {{0, 120}}}) {
    entity("VERTEX", "Obrys");
    t.point(10, v.p);
    if (v.bulge != 0) t.real(42, v.bulge);
  }
  entity("SEQEND", "Obrys");
  // An arrow drawn as a polyline that narrows to its tip.
  entity("POLYLINE", "Popis");
  t.integer(66, 1);
  t.point(10, {0, 0});
  t.integer(70, 0);
  entity("VERTEX", "Popis");
  t.point(10, {210, 60});
  t.real(40, 2);
  t.real(41, 2);
  entity("VERTEX", "Popis");
  // Widths belong to the segment that starts at the vertex: the shaft is 2 wide up to x = 235,
  // then the head narrows from 8 to 0 over the last 15 units. The last vertex of an open polyline
  // starts no segment and needs no widths.
  t.point(10, {235, 60});
  t.real(40, 8);
  t.real(41, 0);
  entity("VERTEX", "Popis");
  t.point(10, {250, 60});
  entity("SEQEND", "Popis");
  entity("ARC", "Obrys");
  t.point(10, {100, 60});
  t.real(40, 40);
  t.real(50, 0);
  t.real(51, 180);
  entity("LINE", "Osy");
  t.point(10, {100, -10});
  t.point(11, {100, 130});
  entity("LINE", "Osy");
  t.point(10, {-10, 60});
  t.point(11, {210, 60});
  entity("TEXT", "Popis");
  t.point(10, {5, 128});
  t.real(40, 6);
  t.str(1, "Jednoduchý výkres R12 – parcela č. 245/3");
  entity("TEXT", "Popis");
  t.point(10, {5, -12});
  t.real(40, 4);
  t.str(1, "\\U+010Cesk\\U+00E9 znaky p\\U+0159es escape: \\U+0159\\U+017E\\U+0161\\U+016F");
  entity("TEXT", "Popis");
  t.point(10, {5, -22});
  t.real(40, 3.5);
  t.str(1, "Výměra 23 400 m², oblouk R40, úhel 90%%d, %%c80");
  for (const auto& [at, mark] :
       {std::pair{P{30, 30}, "B1"sv}, {P{170, 30}, "B2"sv}, {P{100, 100}, "\\U+0160achta"sv}}) {
    entity("INSERT", "Obrys");
    t.integer(66, 1);
    t.str(2, "ZNACKA");
    t.point(10, at);
    entity("ATTRIB", "Popis");
    // Drawing coordinates again: the mark at (30, 30) has its label at (36, 33). The marks are not
    // rotated, so the offset is simply added.
    t.point(10, at + P{6, 3});
    t.real(40, 3.5);
    t.str(1, mark);
    t.str(2, "CISLO");
    t.integer(70, 0);
    entity("SEQEND", "Obrys");
  }
  t.str(0, "ENDSEC");
  t.str(0, "EOF");

  ByteSink sink;
  // The same code page as the one named in the header, by which readers decode the texts.
  TagStream out(sink, nullptr, TextEncoding::windows1250);
  t.writeTo(out);
  return sink.memory();
}

}  // namespace

// The same drawing as the 2018 one; the version changes the $ACADVER value and the text encoding.
std::string pumpingStationR2000() {
  return PlanWriter(Version::r2000).write();
}

std::string pumpingStation2018() {
  return PlanWriter(Version::r2018).write();
}

std::string simpleR12() {
  return writeSimpleR12();
}

std::string largeDrawing2018() {
  GenOptions options;
  // A fixed seed, so that the sample's content does not vary from build to build through the
  // settings given here. The quotas below add up to 49,200.
  options.seed = 2018;
  options.version = "AC1032";
  options.quota = {{"LINE", 8000},   {"LWPOLYLINE", 8000}, {"CIRCLE", 8000}, {"ARC", 8000},
                   {"INSERT", 8000}, {"TEXT", 8800},       {"MTEXT", 200},   {"HATCH", 200}};
  ByteSink sink;
  generateDrawing(options, sink, nullptr);
  return sink.memory();
}

// Each call builds the four drawings anew and holds them in memory together. The file names are
// used both for writing the files and in the manifest.
std::vector<SampleDrawing> sampleDrawings() {
  return {{"ukazka-cz-r2000.dxf", pumpingStationR2000()},
          {"ukazka-cz-r2018-utf8.dxf", pumpingStation2018()},
          {"jednoduchy-r12.dxf", simpleR12()},
          {"velky-vykres.dxf", largeDrawing2018()}};
}

// Sizes are lengths in bytes, not characters, so they match the files as long as the strings are
// written unchanged in binary mode. An empty list still gives a valid empty array.
std::string sampleManifest(const std::vector<SampleDrawing>& samples) {
  std::string json = "[\n";
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The names are the program's own plain ASCII, so they need no escaping.
    json += "  {\"file\": \"" + samples[i].file +
            "\", \"size\": " + std::to_string(samples[i].bytes.size()) + "}";
    // JSON allows no comma after the last element. Comparing i + 1 with the size avoids size() -
    // 1, which would wrap round for an empty list.
    json += i + 1 < samples.size() ? ",\n" : "\n";
  }
  json += "]\n";
  return json;
}

}  // namespace tavrin::bench
