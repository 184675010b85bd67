#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "loader/ordered_map.h"
#include "loader/shared_name.h"

// The read drawing: plain records built by the DXF reader and consumed by the scene
// builder. It lives only in the load worker. Lengths and coordinates are drawing units;
// angles are degrees except ellipse parameters (radians); lineweights are hundredths of a
// millimetre (-1 BYLAYER, -2 BYBLOCK, -3 default).
namespace tavrin::loader {

struct Point2 {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point2&, const Point2&) = default;
};

struct Point3 {
  double x = 0;
  double y = 0;
  double z = 0;
  friend bool operator==(const Point3&, const Point3&) = default;
};

struct DrawingHeader {
  std::string version;
  std::int32_t insUnits = 0;
  double ltscale = 1;
  std::int32_t pdmode = 0;
  double pdsize = 0;
  std::optional<double> dimScale;
  // Both present or both absent.
  std::optional<Point3> extMin;
  std::optional<Point3> extMax;
  friend bool operator==(const DrawingHeader&, const DrawingHeader&) = default;
};

struct Layer {
  std::string name;
  std::optional<std::string> handle;
  std::int32_t color = 7;
  std::optional<std::int32_t> trueColor;
  std::string linetype = "CONTINUOUS";
  std::int32_t lineweight = -3;
  bool off = false;
  bool frozen = false;
  bool locked = false;
  friend bool operator==(const Layer&, const Layer&) = default;
};

struct Linetype {
  std::string name;
  std::vector<double> pattern;
  // Some element draws a shape from a shape file (code 74 bit 4), which this program has
  // not got.
  bool hasShapes = false;
  friend bool operator==(const Linetype&, const Linetype&) = default;
};

struct TextStyle {
  std::string name;
  double fixedHeight = 0;
  double widthFactor = 1;
  double oblique = 0;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct PolylineVertex {
  double x = 0;
  double y = 0;
  double bulge = 0;
  friend bool operator==(const PolylineVertex&, const PolylineVertex&) = default;
};

// The widths at the start and the end of the segment from one vertex to the next; either
// may be absent.
struct VertexWidths {
  std::optional<double> start;
  std::optional<double> end;
  friend bool operator==(const VertexWidths&, const VertexWidths&) = default;
};

struct HatchLineEdge {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  friend bool operator==(const HatchLineEdge&, const HatchLineEdge&) = default;
};
struct HatchArcEdge {
  double cx = 0, cy = 0, r = 0, start = 0, end = 0;
  bool ccw = true;
  friend bool operator==(const HatchArcEdge&, const HatchArcEdge&) = default;
};
struct HatchEllipseEdge {
  double cx = 0, cy = 0, mx = 0, my = 0, ratio = 1, start = 0, end = 0;
  bool ccw = true;
  friend bool operator==(const HatchEllipseEdge&, const HatchEllipseEdge&) = default;
};
struct HatchSplineEdge {
  std::int32_t degree = 3;
  std::vector<double> knots;
  std::vector<Point2> controlPoints;
  std::optional<std::vector<double>> weights;
  std::optional<std::vector<Point2>> fitPoints;
  friend bool operator==(const HatchSplineEdge&, const HatchSplineEdge&) = default;
};
// The edge's type ("line", "arc", "ellipse", "spline") is the alternative held.
using HatchEdge = std::variant<HatchLineEdge, HatchArcEdge, HatchEllipseEdge, HatchSplineEdge>;

// Exactly one of `polyline` (a closed polyline boundary) and `edges` is present.
struct HatchLoop {
  std::optional<std::vector<PolylineVertex>> polyline;
  std::optional<std::vector<HatchEdge>> edges;
  // Boundary path flags (code 92): 1 external, 2 polyline, 4 derived, 8 text box,
  // 16 outermost.
  std::int32_t flags = 0;
  friend bool operator==(const HatchLoop&, const HatchLoop&) = default;
};

struct HatchPatternLine {
  double angle = 0;
  Point2 base;
  Point2 offset;
  std::vector<double> dashes;
  friend bool operator==(const HatchPatternLine&, const HatchPatternLine&) = default;
};

enum class EntityType : std::uint8_t {
  Line,
  Point,
  Circle,
  Arc,
  Ellipse,
  Polyline,
  Mesh,
  Spline,
  Text,
  Attdef,
  Attrib,
  MText,
  Insert,
  Dimension,
  Hatch,
  Solid,
  Trace,
  Face3d,
  Leader,
  MultiLeader,
  Viewport,
  MPolygon,
  XLine,
  Ray,
  MLine,
  Underlay,
  Tolerance,
  Proxy,
  Wipeout,
};

// The record's type name: "LINE", "3DFACE", "MULTILEADER", …
std::string_view entityTypeName(EntityType type) noexcept;

struct LineData {
  Point3 p1, p2;
  friend bool operator==(const LineData&, const LineData&) = default;
};
struct PointData {
  Point3 p;
  friend bool operator==(const PointData&, const PointData&) = default;
};
struct CircleData {
  Point3 center;
  double radius = 0;
  friend bool operator==(const CircleData&, const CircleData&) = default;
};
struct ArcData {
  Point3 center;
  double radius = 0;
  double startAngle = 0;
  double endAngle = 360;
  friend bool operator==(const ArcData&, const ArcData&) = default;
};
struct EllipseData {
  Point3 center;
  Point3 majorAxis;
  double ratio = 1;
  double startParam = 0;
  double endParam = 2 * std::numbers::pi;
  friend bool operator==(const EllipseData&, const EllipseData&) = default;
};
// An owning pointer whose copies copy what it points to (null stays null): what records
// keep out of line still copy and compare as values.
template <typename T>
class CopiedPtr {
 public:
  CopiedPtr() = default;
  explicit CopiedPtr(std::unique_ptr<T> p) noexcept : m_p(std::move(p)) {}
  CopiedPtr(const CopiedPtr& other) : m_p(other.m_p ? std::make_unique<T>(*other.m_p) : nullptr) {}
  CopiedPtr(CopiedPtr&&) noexcept = default;
  CopiedPtr& operator=(const CopiedPtr& other) {
    if (this != &other) *this = CopiedPtr(other);
    return *this;
  }
  CopiedPtr& operator=(CopiedPtr&&) noexcept = default;
  ~CopiedPtr() = default;

  [[nodiscard]] T* get() const noexcept { return m_p.get(); }
  explicit operator bool() const noexcept { return m_p != nullptr; }
  T& operator*() const noexcept { return *m_p; }
  T* operator->() const noexcept { return m_p.get(); }
  // Equal when both are null or both point to equal values.
  friend bool operator==(const CopiedPtr& a, const CopiedPtr& b) {
    if (!a.m_p || !b.m_p) return !a.m_p && !b.m_p;
    return *a.m_p == *b.m_p;
  }

 private:
  std::unique_ptr<T> m_p;
};

// A list that most records leave empty, in the space of one pointer: empty, it costs 8
// bytes and no allocation where a std::vector costs 24, which keeps the record it is in
// small enough to stand inline in an entity. Copies are deep.
template <typename T>
class RareList {
 public:
  RareList() = default;
  RareList(std::vector<T> items)  // NOLINT: implicit, as the vector it stands for
      : m_items(items.empty() ? nullptr : std::make_unique<std::vector<T>>(std::move(items))) {}

  [[nodiscard]] std::size_t size() const noexcept { return m_items ? m_items->size() : 0; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] const T* begin() const noexcept { return m_items ? m_items->data() : nullptr; }
  [[nodiscard]] const T* end() const noexcept { return begin() + size(); }
  [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return (*m_items)[i]; }
  // Item `i`, the list grown to hold it.
  T& grownTo(std::size_t i) {
    if (!m_items) m_items = CopiedPtr<std::vector<T>>(std::make_unique<std::vector<T>>());
    if (m_items->size() <= i) m_items->resize(i + 1);
    return (*m_items)[i];
  }
  friend bool operator==(const RareList& a, const RareList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  CopiedPtr<std::vector<T>> m_items;
};

// An optional value that most records lack, behind a pointer, so that it costs a pointer
// where it is absent: an extrusion other than +Z, say. Reads like the optional it stands
// for.
template <typename T>
class RareValue {
 public:
  RareValue() = default;
  RareValue(std::nullopt_t) noexcept {}                               // NOLINT
  RareValue(const T& value) : m_value(std::make_unique<T>(value)) {}  // NOLINT
  RareValue(const std::optional<T>& value)                            // NOLINT
      : m_value(value ? std::make_unique<T>(*value) : nullptr) {}

  [[nodiscard]] bool has_value() const noexcept { return static_cast<bool>(m_value); }
  explicit operator bool() const noexcept { return has_value(); }
  [[nodiscard]] const T& operator*() const noexcept { return *m_value; }
  const T* operator->() const noexcept { return m_value.get(); }
  [[nodiscard]] T value_or(T otherwise) const { return m_value ? *m_value : otherwise; }
  operator std::optional<T>() const {  // NOLINT
    return m_value ? std::optional<T>(*m_value) : std::nullopt;
  }
  friend bool operator==(const RareValue&, const RareValue&) = default;
  // As the optional it stands for: without this, the optional's own comparison with any
  // value would take the whole RareValue as the value to compare with.
  friend bool operator==(const RareValue& a, const std::optional<T>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  friend bool operator==(const RareValue& a, const T& b) { return a && *a == b; }

 private:
  CopiedPtr<T> m_value;
};

// Members in falling order of size: with the widths, the record still stands inline in an
// entity, and is no bigger than a line or an arc but for the flags (56 bytes).
struct PolylineData {
  std::vector<PolylineVertex> vertices;
  // The widths of the first vertices; a vertex past the end has none. Empty for the
  // polylines that give no vertex a width, most of them: kept with the vertices, widths
  // would take as much memory as the rest of every vertex.
  RareList<VertexWidths> widths;
  // Absent for most: an optional would take 16 bytes of every polyline.
  RareValue<double> constantWidth;
  double elevation = 0;
  bool closed = false;
  // Present only for a POLYLINE of the file (absent for LWPOLYLINE and image frames).
  std::optional<bool> is3d;

  [[nodiscard]] VertexWidths widthsAt(std::size_t i) const noexcept {
    return i < widths.size() ? widths[i] : VertexWidths{};
  }
  // The widths of vertex `i` to be set, with room made for them.
  VertexWidths& widthsOf(std::size_t i) { return widths.grownTo(i); }
  friend bool operator==(const PolylineData&, const PolylineData&) = default;
};
static_assert(sizeof(PolylineData) <= 56, "a polyline stands inline in an entity");

struct MeshData {
  // Four floats per edge: x1, y1, x2, y2.
  std::vector<double> edges;
  friend bool operator==(const MeshData&, const MeshData&) = default;
};
struct SplineData {
  std::int32_t degree = 3;
  bool closed = false;
  std::vector<double> knots;
  std::vector<Point3> controlPoints;
  std::optional<std::vector<double>> weights;
  std::vector<Point3> fitPoints;
  friend bool operator==(const SplineData&, const SplineData&) = default;
};
// TEXT, ATTDEF and ATTRIB.
struct TextData {
  std::string text;
  Point3 position;
  std::optional<Point3> alignPoint;
  double height = 1;
  double rotation = 0;
  double widthFactor = 1;
  double oblique = 0;
  std::string style = "STANDARD";
  std::int32_t hAlign = 0;
  std::int32_t vAlign = 0;
  std::int32_t generation = 0;
  // ATTDEF and ATTRIB only; absent when the record has no code 2 at all, which an ATTDEF
  // answers by showing its text instead, while an empty tag shows nothing.
  std::optional<std::string> tag;
  friend bool operator==(const TextData&, const TextData&) = default;
};
// The columns of a paragraph text, in drawing units.
struct MTextColumns {
  enum class Type : std::uint8_t { None = 0, Static = 1, Dynamic = 2 };
  Type type = Type::None;
  // As the file gives it; static columns keep exactly this many.
  std::int32_t count = 0;
  double width = 0;
  double gutter = 0;
  // The height of every column (static, and dynamic with automatic height); 0 when none is
  // given.
  double height = 0;
  // Dynamic columns with their own heights, first column first.
  std::vector<double> heights;
  bool autoHeight = false;
  friend bool operator==(const MTextColumns&, const MTextColumns&) = default;
};
struct MTextData {
  std::string text;
  Point3 position;
  double height = 1;
  double width = 0;
  double rotation = 0;
  // The rotation came from an x-axis direction in world coordinates (code 11), not from an
  // angle in the object coordinate system (code 50): it matters for a flipped plane.
  bool worldDirection = false;
  std::int32_t attachment = 1;
  double lineSpacing = 1;
  std::string style = "STANDARD";
  MTextColumns columns;
  friend bool operator==(const MTextData&, const MTextData&) = default;
};
struct Entity;
struct InsertData {
  std::string block;
  Point3 position;
  Point3 scale{1, 1, 1};
  double rotation = 0;
  std::int32_t columns = 1;
  std::int32_t rows = 1;
  double columnSpacing = 0;
  double rowSpacing = 0;
  // ATTRIB or ATTDEF records.
  std::vector<Entity> attribs;
  friend bool operator==(const InsertData&, const InsertData&);
};
struct DimensionData {
  std::string block;
  std::string text;
  std::optional<double> measurement;
  std::optional<Point3> textPosition;
  std::vector<Point3> defPoints;
  friend bool operator==(const DimensionData&, const DimensionData&) = default;
};
struct HatchData {
  bool solid = false;
  // Hatch style (code 75): 0 normal (nested loops alternate), 1 outer (only the outermost
  // area and its first islands), 2 ignore (the outermost loops alone).
  std::int32_t style = 0;
  std::vector<HatchLoop> loops;
  std::vector<HatchPatternLine> patternLines;
  double patternAngle = 0;
  double patternScale = 1;
  double elevation = 0;
  friend bool operator==(const HatchData&, const HatchData&) = default;
};
// SOLID, TRACE and 3DFACE.
struct FaceData {
  std::array<Point3, 4> points{};
  // 3DFACE only: bits 1, 2, 4, 8 hide edges 1 to 4.
  std::int32_t edgeFlags = 0;
  friend bool operator==(const FaceData&, const FaceData&) = default;
};
struct LeaderData {
  std::vector<Point3> vertices;
  bool arrow = true;
  // Path type 1 (code 72): a spline through the vertices, else straight segments.
  bool spline = false;
  friend bool operator==(const LeaderData&, const LeaderData&) = default;
};
struct MultiLeaderData {
  std::string text;
  std::optional<Point3> textPosition;
  double textHeight = 2.5;
  double textWidth = 0;
  double textRotation = 0;
  std::vector<std::vector<Point3>> leaders;
  double arrowSize = 0;
  // The text's paragraph attachment (1 top left to 9 bottom right), as on MTEXT.
  std::int32_t attachment = 1;
  // A leader's landing (dogleg): the short horizontal stroke from the leader's last point
  // towards the text. A length of 0 takes the multileader's own `doglegLength`.
  struct Landing {
    Point3 start;
    Point3 direction{1, 0, 0};
    double length = 0;
    friend bool operator==(const Landing&, const Landing&) = default;
  };
  std::vector<Landing> landings;
  bool doglegs = true;
  double doglegLength = 0;
  // The arrowhead's block by its record handle (upper case); a block named _NONE means
  // no arrowheads.
  std::string arrowBlockHandle;
  friend bool operator==(const MultiLeaderData&, const MultiLeaderData&) = default;
};
struct ViewportData {
  Point3 center;
  double width = 0;
  double height = 0;
  std::int32_t id = 2;
  std::int32_t status = 1;
  Point2 viewCenter;
  Point3 viewTarget;
  double viewHeight = 1;
  double twist = 0;
  std::vector<std::string> frozenLayerHandles;
  friend bool operator==(const ViewportData&, const ViewportData&) = default;
};

// A hatch-like area whose boundary loops are drawn as well as filled.
struct MPolygonData {
  // The loops and the pattern; `solid` holds when the area has a solid fill. Without a
  // solid fill and without pattern lines only the boundaries are drawn.
  HatchData fill;
  // The fill's own colour (ACI, as an entity's `color`) and true colour; the entity's
  // colour when both are absent.
  std::optional<std::int32_t> fillColor;
  std::optional<std::int32_t> fillTrueColor;
  friend bool operator==(const MPolygonData&, const MPolygonData&) = default;
};

// XLINE (endless both ways) and RAY (endless from `base` along `direction`).
struct InfiniteLineData {
  Point3 base;
  Point3 direction;
  friend bool operator==(const InfiniteLineData&, const InfiniteLineData&) = default;
};

// One vertex of a multiline: where it lies, the direction of the segment that starts at
// it, the unit miter vector the elements are offset along, and for each element of the
// style its parameters: the offset along the miter, then the start and the ends and
// starts of its pieces along the segment (none or one value when the element is whole).
struct MLineVertex {
  Point3 position;
  Point3 direction;
  Point3 miter;
  std::vector<std::vector<double>> elements;
  friend bool operator==(const MLineVertex&, const MLineVertex&) = default;
};

struct MLineData {
  // The style's name as the file gives it, and its handle in upper case.
  std::string style;
  std::string styleHandle;
  double scale = 1;
  // Bits: 2 closed, 4 no start caps, 8 no end caps.
  std::int32_t flags = 0;
  std::vector<MLineVertex> vertices;
  friend bool operator==(const MLineData&, const MLineData&) = default;
};

// A PDF, DWF or DGN underlay, or an OLE object, whose content is never shown: where it
// lies and what it shows, so that the user sees what is missing.
struct UnderlayData {
  // The handle (upper case) of the definition object that names the file; empty for an
  // OLE object.
  std::string definition;
  Point3 position;
  Point3 scale{1, 1, 1};
  // Degrees.
  double rotation = 0;
  // In the underlay's own units before scale and rotation: two corners of a rectangle, or
  // a polygon; none when the file does not say where the underlay ends. An OLE object's
  // frame is its rectangle in drawing units, with the identity placement.
  std::vector<Point2> boundary;
  friend bool operator==(const UnderlayData&, const UnderlayData&) = default;
};

// A feature control frame: its text as the file gives it (cells split by "%%v", rows by
// "^J", symbols of the GD&T font as "{\Fgdt;x}"), placed at the left middle of its first
// row along `direction`.
struct ToleranceData {
  std::string text;
  Point3 position;
  Point3 direction{1, 0, 0};
  friend bool operator==(const ToleranceData&, const ToleranceData&) = default;
};

// A polygon painted in the background colour: it hides what was drawn before it and is
// hidden by what comes after.
struct WipeoutData {
  // In drawing units, without the closing vertex; fewer than three means nothing to hide.
  std::vector<Point2> polygon;
  double elevation = 0;
  // The entity's display bits: 1 shown, 2 shown when not aligned with the screen, 4 clipped
  // to the boundary, 8 transparent.
  std::int32_t display = 0;
  friend bool operator==(const WipeoutData&, const WipeoutData&) = default;
};

// An entity this build has no reader for that carries the graphics a viewer without its
// add-on draws: the record's type name and the metafile's bytes.
struct ProxyData {
  std::string type;
  std::vector<std::uint8_t> graphics;
  friend bool operator==(const ProxyData&, const ProxyData&) = default;
};

// A record kept on the heap, so that the records most drawings are made of (lines, arcs,
// circles, polylines) do not each pay for the size of the largest one. Copies are deep;
// a moved-from box is empty and may only be assigned to or destroyed.
template <typename T>
class Boxed {
 public:
  Boxed() : m_value(std::make_unique<T>()) {}
  // Implicit, so that assigning a record to an entity's data boxes it.
  Boxed(T value) : m_value(std::make_unique<T>(std::move(value))) {}  // NOLINT

  [[nodiscard]] T& operator*() noexcept { return *m_value; }
  [[nodiscard]] const T& operator*() const noexcept { return *m_value; }
  T* operator->() noexcept { return m_value.get(); }
  const T* operator->() const noexcept { return m_value.get(); }
  friend bool operator==(const Boxed&, const Boxed&) = default;

 private:
  CopiedPtr<T> m_value;
};

// Records of up to 64 bytes stand inline, larger ones are boxed. Read and write the data
// through Entity::as and Entity::asIf, which hide which is which; assigning a record
// (`e.data = TextData{...}`) works either way.
using EntityData =
    std::variant<LineData, PointData, CircleData, ArcData, Boxed<EllipseData>, PolylineData,
                 MeshData, Boxed<SplineData>, Boxed<TextData>, Boxed<MTextData>, Boxed<InsertData>,
                 Boxed<DimensionData>, Boxed<HatchData>, Boxed<FaceData>, LeaderData,
                 Boxed<MultiLeaderData>, Boxed<ViewportData>, Boxed<MPolygonData>, InfiniteLineData,
                 Boxed<MLineData>, Boxed<UnderlayData>, Boxed<ToleranceData>, Boxed<ProxyData>,
                 Boxed<WipeoutData>>;

namespace detail {
template <typename T>
inline constexpr bool kBoxedInEntity =
    std::is_constructible_v<EntityData, std::in_place_type_t<Boxed<T>>>;
template <typename T>
using EntityStorage = std::conditional_t<kBoxedInEntity<T>, Boxed<T>, T>;
}  // namespace detail

// The small members first, so that they share words instead of each padding one: a big
// drawing holds millions of entities.
struct Entity {
  EntityType type = EntityType::Line;
  // Used only while layouts are assembled.
  bool paperSpace = false;
  bool invisible = false;
  std::int32_t color = 256;
  std::optional<std::int32_t> trueColor;
  std::int32_t lineweight = -1;
  SharedName layer = "0";
  SharedName linetype = "BYLAYER";
  double ltscale = 1;
  // Present only when it differs from +Z.
  RareValue<Point3> extrusion;
  EntityData data;

  // The record of type T; the entity must hold one (std::bad_variant_access otherwise).
  template <typename T>
  [[nodiscard]] const T& as() const {
    if constexpr (detail::kBoxedInEntity<T>) {
      return *std::get<Boxed<T>>(data);
    } else {
      return std::get<T>(data);
    }
  }
  template <typename T>
  [[nodiscard]] T& as() {
    return const_cast<T&>(std::as_const(*this).as<T>());
  }
  // The record of type T, or null when the entity holds another.
  template <typename T>
  [[nodiscard]] const T* asIf() const noexcept {
    const auto* stored = std::get_if<detail::EntityStorage<T>>(&data);
    if constexpr (detail::kBoxedInEntity<T>) {
      return stored ? &**stored : nullptr;
    } else {
      return stored;
    }
  }
  template <typename T>
  [[nodiscard]] T* asIf() noexcept {
    return const_cast<T*>(std::as_const(*this).asIf<T>());
  }
  friend bool operator==(const Entity&, const Entity&) = default;
};

// The type name the file gives the entity: an add-on's entity drawn from its graphics is
// named as in the file, every other by entityTypeName.
std::string_view entityTypeName(const Entity& e) noexcept;
// A big drawing holds millions of entities, most of them lines and arcs: every byte here
// is megabytes there.
static_assert(sizeof(Entity) <= 120, "an entity stays within 120 bytes");

inline bool operator==(const InsertData& a, const InsertData& b) {
  return a.block == b.block && a.position == b.position && a.scale == b.scale &&
         a.rotation == b.rotation && a.columns == b.columns && a.rows == b.rows &&
         a.columnSpacing == b.columnSpacing && a.rowSpacing == b.rowSpacing &&
         a.attribs == b.attribs;
}

// Entity lists are shared, not copied, between a paper-space layout and its block.
using EntityList = std::vector<Entity>;
using SharedEntityList = std::shared_ptr<EntityList>;

struct Block {
  std::string name;
  Point3 base;
  SharedEntityList entities = std::make_shared<EntityList>();
  bool isXref = false;
  // The handle of the block's table record (upper case), through which other objects
  // name the block; empty when the file gives none.
  std::string recordHandle;
};

struct Layout {
  std::string name;
  std::int32_t tabOrder = 0;
  bool isModel = false;
  SharedEntityList entities = std::make_shared<EntityList>();
  std::optional<Point2> limMin;
  std::optional<Point2> limMax;
  // The plot settings' paper units (code 72): 0 inches, 1 millimetres, 2 pixels; none
  // when the layout carries no plot settings.
  std::optional<std::int32_t> plotPaperUnits;
};

// An element of a multiline style: its offset (before the multiline's scale), colour
// (0 BYBLOCK takes the multiline's own) and linetype in upper case.
struct MLineStyleElement {
  double offset = 0;
  std::int32_t color = 0;
  std::optional<std::int32_t> trueColor;
  std::string linetype = "BYLAYER";
  friend bool operator==(const MLineStyleElement&, const MLineStyleElement&) = default;
};

struct MLineStyle {
  std::string name;
  // Upper case; empty when the record has none.
  std::string handle;
  // Bits: 1 filled, 2 miters shown, 16 / 256 square start / end caps, 32 / 512 inner arcs,
  // 64 / 1024 round (outer arc) caps.
  std::int32_t flags = 0;
  std::int32_t fillColor = 256;
  std::optional<std::int32_t> fillTrueColor;
  std::vector<MLineStyleElement> elements;
  friend bool operator==(const MLineStyle&, const MLineStyle&) = default;
};

struct Drawing {
  std::string format = "DXF";
  DrawingHeader header;
  // Keyed by exact name, in insertion order; always holds "0".
  OrderedMap<Layer> layers;
  // Keyed by upper-case name.
  OrderedMap<Linetype> linetypes;
  OrderedMap<TextStyle> styles;
  OrderedMap<Block> blocks;
  // Multiline styles of the objects section, keyed by upper-case name.
  OrderedMap<MLineStyle> mlineStyles;
  // The files of the underlay definitions of the objects section, keyed by the
  // definition's handle in upper case.
  OrderedMap<std::string> underlayFiles;
  // Whether wipeouts show their frames (the wipeout variables object); off when the file
  // does not say.
  bool wipeoutFrames = false;
  // Model space first, then paper space by ascending tab order.
  std::vector<Layout> layouts;
  std::vector<std::string> warnings;
  // Entity type name as in the file -> count, in order of first occurrence.
  OrderedMap<std::int64_t> unsupported;
};

// A drawing as it stands before reading: default header, layer "0", the empty model
// layout.
Drawing makeDrawing(std::string format = "DXF");

// The layer record for a layer that entities name but the table lacks.
Layer defaultLayer(std::string name);

// Appends a reader's paper layouts, in the file's order and with their entities already
// found, to the drawing's layouts: a layout without a tab order takes its place in that
// order, a drawing whose file lists none but has paper-space entities gets "Layout1" for
// them, and the layouts follow by ascending tab order (ties keep the file's order).
void addPaperLayouts(Drawing& drawing, std::vector<Layout> paperLayouts,
                     const SharedEntityList& paperSpace);

}  // namespace tavrin::loader
