/*
 * Turns the byte stream of a proxy entity into a flat list of paths, arcs and texts.
 * decodeProxyGraphics walks the commands by their declared sizes and gives each known one a Reader
 * limited to its own bytes. One Decoder serves the whole stream, because colour, lineweight and
 * transform commands change the state in which later primitives are made. Each primitive is stored
 * with its points already transformed and with a copy of the current pen, so the order of the
 * commands matters and the result needs no further state.
 */
#include "scene/proxy_graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

namespace tavrin::scene {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Nested model transforms deeper than any real add-on draws; the rest are taken as
// identity pushes so that their pops still match.
constexpr std::size_t kMaxDepth = 64;

// The values are the type numbers in the stream. A stream may hold others, which drawn() filters
// out before a command reaches the Decoder.
enum class Command : std::int32_t {
  Extents = 1,
  Circle = 2,
  Circle3 = 3,
  Arc = 4,
  Arc3 = 5,
  Polyline = 6,
  Polygon = 7,
  Shell = 9,
  Text = 10,
  Text2 = 11,
  Color = 14,
  Layer = 16,
  Linetype = 18,
  TrueColor = 22,
  Lineweight = 23,
  PushTransform = 31,
  PushTransform2 = 32,
  PopTransform = 33,
};

// The 2D part of a model transform: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // Example: a shift by 10 in x, then() a scaling by 2, takes x = 1 to 2 and then to 12.
  [[nodiscard]] Matrix then(const Matrix& o) const noexcept {
    // `o` is applied inside this one.
    return {a * o.a + c * o.b, b * o.a + d * o.b,     a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  // The square root of the area factor. Unequal axes give their geometric mean, so scales of 4 and
  // 1 count as 2 and a circle stays a circle.
  [[nodiscard]] double scale() const noexcept { return std::sqrt(std::abs(a * d - b * c)); }
  [[nodiscard]] double rotation() const noexcept { return std::atan2(b, a); }
  [[nodiscard]] bool mirrored() const noexcept { return a * d - b * c < 0; }
};

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

// Little-endian reads within one command; a read past its end fails the command.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) noexcept : m_bytes(bytes) {}
  [[nodiscard]] std::size_t left() const noexcept { return m_bytes.size() - m_pos; }
  [[nodiscard]] bool ok() const noexcept { return m_ok; }
  // take() has already moved m_pos, so the value starts at m_pos - 4. The highest byte goes in
  // first: 01 02 00 00 reads as 513 on any host.
  std::int32_t i32() noexcept {
    std::uint32_t v = 0;
    if (!take(4)) return 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | m_bytes[m_pos - 4 + static_cast<std::size_t>(k)];
    return static_cast<std::int32_t>(v);
  }
  double f64() noexcept {
    std::uint64_t v = 0;
    if (!take(8)) return 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | m_bytes[m_pos - 8 + static_cast<std::size_t>(k)];
    double out = 0;
    std::memcpy(&out, &v, sizeof out);
    // NaN and infinity become 0 without failing the command, which keeps them out of the
    // coordinates read here.
    return std::isfinite(out) ? out : 0;
  }
  Vec3 vec() noexcept {
    const double x = f64();
    const double y = f64();
    return {x, y, f64()};
  }
  // A zero-terminated string padded to a multiple of four bytes.
  std::string str() {
    std::string out;
    const std::size_t start = m_pos;
    while (m_pos < m_bytes.size() && m_bytes[m_pos] != 0) ++m_pos;
    // Without a terminator in the data the read fails and the text stays empty.
    if (m_pos == m_bytes.size()) {
      m_ok = false;
      return out;
    }
    out.assign(reinterpret_cast<const char*>(m_bytes.data() + start), m_pos - start);
    const std::size_t used = m_pos - start + 1;
    // The terminator counts towards the padding: "abc" takes 4 bytes, "abcd" takes 8. The minimum
    // covers a last string whose padding is cut off.
    m_pos = std::min(m_bytes.size(), start + (used + 3) / 4 * 4);
    // Bytes outside ASCII are in a code page the stream does not name.
    for (char& ch : out) {
      if (static_cast<unsigned char>(ch) >= 0x80 || static_cast<unsigned char>(ch) < 0x20) {
        ch = '?';
      }
    }
    return out;
  }
  // A count of items of `itemBytes` each, no more than what is left could hold.
  std::size_t count(std::size_t itemBytes) noexcept {
    const std::int32_t n = i32();
    // Dividing what is left, instead of multiplying n, cannot overflow. With 50 bytes left and
    // items of 24, at most 2 pass, so callers can reserve memory by the result.
    if (n < 0 || static_cast<std::size_t>(n) > left() / itemBytes) {
      m_ok = false;
      return 0;
    }
    return static_cast<std::size_t>(n);
  }

 private:
  // A failure is lasting: after one short read every later take() fails too, so callers may read
  // all fields and check ok() once at the end.
  bool take(std::size_t n) noexcept {
    if (!m_ok || left() < n) {
      m_ok = false;
      return false;
    }
    m_pos += n;
    return true;
  }
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_pos = 0;
  bool m_ok = true;
};

// Holds the pen and the transform stack between commands, so one instance must read a stream from
// its start, in order. It writes into `out`, which must outlive it.
class Decoder {
 public:
  explicit Decoder(ProxyGraphics& out) : m_out(out) {}

  // Returns false when the command's data is shorter than its type needs.
  bool command(Command type, Reader& r) {
    switch (type) {
      case Command::Circle: {
        const Vec3 c = r.vec();
        const double radius = r.f64();
        // Read only so that a command too short to hold it is reported; the value is not used.
        r.vec();
        arc(c, radius, 0, kTwoPi);
        break;
      }
      case Command::Circle3: {
        const Vec3 p = r.vec();
        const Vec3 q = r.vec();
        const Vec3 s = r.vec();
        throughThree(p, q, s, true);
        break;
      }
      case Command::Arc: {
        const Vec3 c = r.vec();
        const double radius = r.f64();
        const Vec3 normal = r.vec();
        const Vec3 from = r.vec();
        double sweep = r.f64();
        r.i32();
        double start = std::atan2(from.y, from.x);
        // Seen from below, the arc runs clockwise in plan.
        if (normal.z < 0) {
          start = -start;
          sweep = -sweep;
        }
        arc(c, radius, start, sweep);
        break;
      }
      case Command::Arc3: {
        const Vec3 p = r.vec();
        const Vec3 q = r.vec();
        const Vec3 s = r.vec();
        r.i32();
        throughThree(p, q, s, false);
        break;
      }
      case Command::Polyline:
      case Command::Polygon: {
        const std::size_t n = r.count(24);
        ProxyPrimitive p = primitive(ProxyPrimitiveKind::Path);
        p.points.reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i) push(p.points, r.vec());
        p.closed = type == Command::Polygon;
        // A point list that broke off is dropped whole, and a single point gives no line.
        if (r.ok() && n >= 2) m_out.primitives.push_back(std::move(p));
        break;
      }
      case Command::Shell: shell(r); break;
      case Command::Text:
      case Command::Text2: {
        const Vec3 at = r.vec();
        r.vec();
        const Vec3 dir = r.vec();
        ProxyPrimitive p = primitive(ProxyPrimitiveKind::Text);
        // The two text commands order their fields differently: the height comes before the string
        // in the first and after it, behind two integers, in the second.
        if (type == Command::Text) {
          p.height = r.f64();
          r.f64();
          r.f64();
          p.text = r.str();
        } else {
          p.text = r.str();
          r.i32();
          r.i32();
          p.height = r.f64();
        }
        // The angle is taken between two transformed points, so rotation, mirroring and shear all
        // enter it. Under a quarter turn, direction (1, 0) gives π/2.
        const Vec3 tip{at.x + dir.x, at.y + dir.y, 0};
        place(at, p.x, p.y);
        double tx = 0, ty = 0;
        place(tip, tx, ty);
        p.angle = std::atan2(ty - p.y, tx - p.x);
        // Without a direction there is nothing to measure, and the transform's own rotation
        // serves.
        if (!std::isfinite(p.angle) || (dir.x == 0 && dir.y == 0)) p.angle = top().rotation();
        p.height *= top().scale();
        if (r.ok() && !p.text.empty() && p.height > 0) m_out.primitives.push_back(std::move(p));
        break;
      }
      case Command::Color:
        m_pen.color = r.i32();
        // The later command wins: a true colour left in the pen would hide the new index.
        m_pen.trueColor.reset();
        break;
      case Command::TrueColor: {
        const auto v = static_cast<std::uint32_t>(r.i32());
        // The top byte says how to read the rest: 0xC2FF0000 is the true colour 0xFF0000,
        // 0xC3000005 is index 5. 0xC0 and 0xC1 stand for ByLayer (256) and ByBlock (0). Other
        // values leave the pen as it was.
        const std::uint32_t method = v >> 24;
        if (method == 0xC2) {
          m_pen.trueColor = static_cast<std::int32_t>(v & 0xFFFFFF);
        } else if (method == 0xC3) {
          m_pen.color = static_cast<std::int32_t>(v & 0xFF);
          m_pen.trueColor.reset();
        } else if (method == 0xC0 || method == 0xC1) {
          m_pen.color = method == 0xC0 ? 256 : 0;
          m_pen.trueColor.reset();
        }
        break;
      }
      case Command::Lineweight: {
        const std::int32_t lw = r.i32();
        // A value outside the range, negative ones included, returns to the entity's own
        // lineweight.
        if (lw >= 0 && lw <= 211) {
          m_pen.lineweight = lw;
        } else {
          m_pen.lineweight.reset();
        }
        break;
      }
      // Indices into tables the stream does not carry: the entity's own are kept.
      case Command::Layer:
      case Command::Linetype:
      case Command::Extents: break;
      case Command::PushTransform:
      case Command::PushTransform2: {
        std::array<double, 16> m{};
        for (double& v : m) v = r.f64();
        // Checked before the stack changes, so a matrix that broke off is never pushed.
        if (!r.ok()) return false;
        // The matrix comes row by row with the shift in its fourth column, m[3] and m[7]. The
        // terms of Z are left out.
        const Matrix inner{m[0], m[4], m[1], m[5], m[3], m[7]};
        // The base entry counts as one, so 63 nested transforms take effect; a deeper push repeats
        // the top.
        m_stack.push_back(m_stack.size() < kMaxDepth ? top().then(inner) : top());
        break;
      }
      case Command::PopTransform:
        // The base identity is never popped, as top() needs an entry. A pop without its push marks
        // damage, and reading goes on.
        if (m_stack.size() > 1) {
          m_stack.pop_back();
        } else {
          m_out.damaged = true;
        }
        break;
    }
    return r.ok();
  }

 private:
  [[nodiscard]] const Matrix& top() const noexcept { return m_stack.back(); }
  void place(const Vec3& v, double& x, double& y) const noexcept {
    const Matrix& m = top();
    x = m.a * v.x + m.c * v.y + m.e;
    y = m.b * v.x + m.d * v.y + m.f;
  }
  void push(std::vector<double>& points, const Vec3& v) const {
    double x = 0, y = 0;
    place(v, x, y);
    points.push_back(x);
    points.push_back(y);
  }
  [[nodiscard]] ProxyPrimitive primitive(ProxyPrimitiveKind kind) const {
    ProxyPrimitive p;
    p.kind = kind;
    p.pen = m_pen;
    return p;
  }
  void arc(const Vec3& c, double radius, double start, double sweep) {
    // Written as a negation so that a NaN radius is refused as well.
    if (!(radius > 0) || sweep == 0) return;
    ProxyPrimitive p = primitive(ProxyPrimitiveKind::Arc);
    place(c, p.x, p.y);
    const Matrix& m = top();
    p.radius = radius * m.scale();
    const double rot = m.rotation();
    // Mirroring reverses the direction of angles. Under x' = -x (rotation π) an arc from 0
    // sweeping π/2 becomes start π, sweep -π/2, and is then stored as start π/2, sweep π/2.
    p.start = (m.mirrored() ? -start : start) + rot;
    p.sweep = std::clamp(m.mirrored() ? -sweep : sweep, -kTwoPi, kTwoPi);
    if (sweep < 0 || (m.mirrored() && sweep > 0)) {
      // Kept counterclockwise from its start.
      p.start += p.sweep;
      p.sweep = -p.sweep;
    }
    m_out.primitives.push_back(std::move(p));
  }
  void throughThree(const Vec3& p, const Vec3& q, const Vec3& s, bool full) {
    // Four times the signed area of the triangle in plan: 0 when the points lie on one line or two
    // of them coincide, where the division below would have no centre to give.
    const double d = 2 * (p.x * (q.y - s.y) + q.x * (s.y - p.y) + s.x * (p.y - q.y));
    if (d == 0 || !std::isfinite(d)) {
      // Collinear: the chord is what there is to draw.
      ProxyPrimitive line = primitive(ProxyPrimitiveKind::Path);
      push(line.points, p);
      push(line.points, s);
      m_out.primitives.push_back(std::move(line));
      return;
    }
    const double pp = p.x * p.x + p.y * p.y;
    const double qq = q.x * q.x + q.y * q.y;
    const double ss = s.x * s.x + s.y * s.y;
    // The centre of the circle through the three points: (1, 0), (0, 1) and (-1, 0) give d = 4 and
    // the centre (0, 0).
    const Vec3 c{(pp * (q.y - s.y) + qq * (s.y - p.y) + ss * (p.y - q.y)) / d,
                 (pp * (s.x - q.x) + qq * (p.x - s.x) + ss * (q.x - p.x)) / d, 0};
    const double radius = std::hypot(p.x - c.x, p.y - c.y);
    if (full) {
      arc(c, radius, 0, kTwoPi);
      return;
    }
    auto angleOf = [&c](const Vec3& v) { return std::atan2(v.y - c.y, v.x - c.x); };
    // The counterclockwise turn between two angles, brought from atan2's range to 0 up to 2π: from
    // π/2 to -π/2 it is π.
    auto ccw = [](double from, double to) {
      double a = std::fmod(to - from, kTwoPi);
      return a < 0 ? a + kTwoPi : a;
    };
    const double a0 = angleOf(p);
    const double sweep = ccw(a0, angleOf(s));
    // The middle point decides the direction.
    if (ccw(a0, angleOf(q)) <= sweep) {
      arc(c, radius, a0, sweep);
    } else {
      arc(c, radius, a0, sweep - kTwoPi);
    }
  }
  // The edges of each face; a negative count is a hole, drawn the same.
  void shell(Reader& r) {
    const std::size_t n = r.count(24);
    std::vector<double> vertices;
    vertices.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) push(vertices, r.vec());
    // A flat list in which each face is its vertex count followed by that many indices: 3 0 1 2 3
    // 0 2 3 is eight entries and two triangles.
    const std::size_t entries = r.count(4);
    for (std::size_t i = 0; i < entries && r.ok();) {
      const std::int32_t c = r.i32();
      ++i;
      // Widened before the sign changes, because the lowest 32-bit value has no positive
      // counterpart.
      const std::size_t k = c < 0 ? static_cast<std::size_t>(-static_cast<std::int64_t>(c))
                                  : static_cast<std::size_t>(c);
      if (k > entries - i) return;  // an entry count the list does not hold
      ProxyPrimitive face = primitive(ProxyPrimitiveKind::Path);
      face.closed = true;
      face.points.reserve(2 * k);
      for (std::size_t j = 0; j < k; ++j, ++i) {
        const std::int32_t v = r.i32();
        // An index outside the vertices is left out, and the face closes over the ones that
        // remain.
        if (v < 0 || static_cast<std::size_t>(v) >= n) continue;
        face.points.push_back(vertices[2 * static_cast<std::size_t>(v)]);
        face.points.push_back(vertices[2 * static_cast<std::size_t>(v) + 1]);
      }
      if (face.points.size() >= 4) m_out.primitives.push_back(std::move(face));
    }
    // Edge, face and vertex data follow; the command's size skips them.
  }

  ProxyGraphics& m_out;
  ProxyPen m_pen;
  // Starts with the identity, so primitives before the first push keep the entity's coordinates.
  std::vector<Matrix> m_stack{Matrix{}};
};

// Must list every type that command() handles, as one absent here is skipped unread. Extents,
// Layer and Linetype are listed although they draw nothing, so that they do not count as skipped.
bool drawn(std::int32_t type) noexcept {
  switch (static_cast<Command>(type)) {
    case Command::Extents:
    case Command::Circle:
    case Command::Circle3:
    case Command::Arc:
    case Command::Arc3:
    case Command::Polyline:
    case Command::Polygon:
    case Command::Shell:
    case Command::Text:
    case Command::Text2:
    case Command::Color:
    case Command::Layer:
    case Command::Linetype:
    case Command::TrueColor:
    case Command::Lineweight:
    case Command::PushTransform:
    case Command::PushTransform2:
    case Command::PopTransform: return true;
  }
  return false;
}

}  // namespace

ProxyGraphics decodeProxyGraphics(std::span<const std::uint8_t> bytes) {
  ProxyGraphics out;
  Reader header(bytes);
  const std::int32_t total = header.i32();
  const std::int32_t declared = header.i32();
  // Rejecting totals below 8 also rejects negative ones before the cast to an unsigned size, and
  // keeps `end` at 8 or more, where the commands begin.
  if (!header.ok() || total < 8 || declared < 0) {
    out.damaged = true;
    return out;
  }
  // A size beyond the data is damage; the commands that are there are still read.
  if (static_cast<std::size_t>(total) > bytes.size()) out.damaged = true;
  const std::size_t end = std::min(bytes.size(), static_cast<std::size_t>(total));
  Decoder decoder(out);
  std::size_t pos = 8;
  // Every command takes at least its eight bytes, so `declared` cannot make this spin.
  for (std::int32_t i = 0; i < declared; ++i) {
    if (end - pos < 8) {
      out.damaged = true;
      break;
    }
    Reader head(bytes.subspan(pos, 8));
    const std::int32_t size = head.i32();
    const std::int32_t type = head.i32();
    // The lower limit is tested first, so a negative size is never cast, and pos cannot pass
    // `end`. With end 40 and pos 8, a size of 32 fits and 33 is damage.
    if (size < 8 || static_cast<std::size_t>(size) > end - pos) {
      out.damaged = true;
      break;
    }
    const auto body = bytes.subspan(pos + 8, static_cast<std::size_t>(size) - 8);
    // Moved on by the declared size before decoding, so a body read short or only in part does not
    // shift the next command.
    pos += static_cast<std::size_t>(size);
    ++out.commands;
    if (!drawn(type)) {
      ++out.skipped;
      continue;
    }
    Reader r(body);
    // Damage inside one command does not stop the loop, since the next one's place is already
    // known.
    if (!decoder.command(static_cast<Command>(type), r)) out.damaged = true;
  }
  return out;
}

}  // namespace tavrin::scene
