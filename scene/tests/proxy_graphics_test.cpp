// The graphics of add-on entities: the metafile decoder on hand-built streams, and a
// drawing whose ACAD_PROXY_ENTITY draws a line, a circle and a polyline.
#include "scene/proxy_graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "scene/scene_builder.h"
#include "scene/tests/scene_test_support.h"

namespace tavrin::scene {
namespace {

// A metafile built command by command; `bytes()` writes the header.
class Stream {
 public:
  // The size written first counts its own four bytes and the type's four as well as the body, so a
  // circle of seven doubles (56 bytes) is announced as 64. Returning the stream lets commands be
  // chained in drawing order.
  Stream& command(std::int32_t type, const std::vector<std::uint8_t>& body) {
    put(m_body, static_cast<std::int32_t>(body.size() + 8));
    put(m_body, type);
    m_body.insert(m_body.end(), body.begin(), body.end());
    ++m_count;
    return *this;
  }
  // The total size in the header includes the header's own 8 bytes, followed by the number of
  // commands. Cases that need a broken stream patch or cut the returned copy.
  [[nodiscard]] std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out;
    put(out, static_cast<std::int32_t>(m_body.size() + 8));
    put(out, m_count);
    out.insert(out.end(), m_body.begin(), m_body.end());
    return out;
  }
  // Writes the low byte first whatever the host's byte order; going through unsigned keeps the
  // shift well defined in meaning for negative values such as 0xC2FF0000. A size_t argument would
  // be ambiguous between the two overloads, which is why callers cast sizes.
  static void put(std::vector<std::uint8_t>& to, std::int32_t v) {
    for (int k = 0; k < 4; ++k)
      to.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
  }
  // Copies the bit pattern into an integer so the eight bytes can be shifted out low byte first,
  // like the integers.
  static void put(std::vector<std::uint8_t>& to, double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    for (int k = 0; k < 8; ++k) to.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
  }

 private:
  // Finished commands with their sizes and types, but without the stream's header.
  std::vector<std::uint8_t> m_body;
  std::int32_t m_count = 0;
};

std::vector<std::uint8_t> doubles(std::initializer_list<double> values) {
  std::vector<std::uint8_t> out;
  for (const double v : values) Stream::put(out, v);
  return out;
}
std::vector<std::uint8_t> ints(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> out;
  for (const std::int32_t v : values) Stream::put(out, v);
  return out;
}
std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The terminating zero is added before the padding, so "ABC" takes 4 bytes while a four-letter
// string would take 8.
std::vector<std::uint8_t> padded(const std::string& s) {
  std::vector<std::uint8_t> out(s.begin(), s.end());
  out.push_back(0);
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

// A point list is its count followed by x, y and a zero z for each point: 4 + 24 * n bytes, so two
// points take 52.
std::vector<std::uint8_t> points(std::initializer_list<std::pair<double, double>> pts) {
  std::vector<std::uint8_t> body = ints({static_cast<std::int32_t>(pts.size())});
  for (const auto& [x, y] : pts) body = cat({body, doubles({x, y, 0})});
  return body;
}

// Each case pairs a stream with the kinds it must yield, in order, and whether it counts as
// damaged. Damage and results are independent: a damaged stream still has to deliver what was
// readable.
TEST(ProxyGraphics, DecodesEachCommandAndSurvivesDamage) {
  // Centre (5, 6, 0), radius 2 and normal (0, 0, 1): 56 bytes, a length the size and offset
  // arithmetic of later cases depends on.
  const std::vector<std::uint8_t> circle = doubles({5, 6, 0, 2, 0, 0, 1});
  const std::vector<std::uint8_t> square = points({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<ProxyPrimitiveKind> kinds;
    bool damaged;
    // The first primitive's first x, y (a path's first point, an arc's or a text's centre).
    double x = 0, y = 0;
  };
  using K = ProxyPrimitiveKind;
  std::vector<Case> cases;
  cases.push_back({"extents draw nothing",
                   Stream().command(1, doubles({0, 0, 0, 9, 9, 0})).bytes(),
                   {},
                   false});
  cases.push_back({"circle", Stream().command(2, circle).bytes(), {K::Arc}, false, 5, 6});
  // All three points lie at distance 1 from the origin, so the computed centre must be (0, 0).
  cases.push_back({"circle by three points",
                   Stream().command(3, doubles({1, 0, 0, 0, 1, 0, -1, 0, 0})).bytes(),
                   {K::Arc},
                   false,
                   0,
                   0});
  cases.push_back(
      {"arc",
       Stream().command(4, cat({doubles({1, 1, 0, 3, 0, 0, 1, 1, 0, 0, 1.5}), ints({0})})).bytes(),
       {K::Arc},
       false,
       1,
       1});
  cases.push_back(
      {"arc by three points",
       Stream().command(5, cat({doubles({2, 0, 0, 0, 2, 0, -2, 0, 0}), ints({0})})).bytes(),
       {K::Arc},
       false});
  cases.push_back({"polyline and polygon",
                   Stream().command(6, points({{3, 4}, {5, 6}})).command(7, square).bytes(),
                   {K::Path, K::Path},
                   false,
                   3,
                   4});
  // Eight integers of face list follow the four vertices: a face of 0, 1, 2, then one with count
  // -3 and indices 0, 2, 77. Index 77 is outside the vertices, yet both faces still give a path
  // and the stream is not reported as damaged.
  cases.push_back({"shell edges: two faces and one bad index",
                   Stream()
                       .command(9, cat({points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                                        ints({8, 3, 0, 1, 2, -3, 0, 2, 77})}))
                       .bytes(),
                   {K::Path, K::Path},
                   false});
  cases.push_back(
      {"text and text2",
       Stream()
           .command(10, cat({doubles({7, 8, 0, 0, 0, 1, 1, 0, 0, 2.5, 1, 0}), padded("ABC")}))
           .command(11, cat({doubles({0, 0, 0, 0, 0, 1, 1, 0, 0}), padded("D"), ints({1, 0}),
                             doubles({2, 1, 0, 0})}))
           .bytes(),
       {K::Text, K::Text},
       false,
       7,
       8});
  cases.push_back({"colour, layer, linetype, lineweight only change state",
                   Stream()
                       .command(14, ints({1}))
                       .command(16, ints({3}))
                       .command(18, ints({2}))
                       .command(22, ints({static_cast<std::int32_t>(0xC2FF0000u)}))
                       .command(23, ints({50}))
                       .command(2, circle)
                       .bytes(),
                   {K::Arc},
                   false,
                   5,
                   6});
  // The matrix is given row by row with the shift in each row's fourth value, so the first
  // circle's centre becomes 5 + 100 = 105 and 6 + 200 = 206.
  cases.push_back({"push moves what follows, pop restores",
                   Stream()
                       .command(31, doubles({1, 0, 0, 100, 0, 1, 0, 200, 0, 0, 1, 0, 0, 0, 0, 1}))
                       .command(2, circle)
                       .command(33, {})
                       .command(2, circle)
                       .bytes(),
                   {K::Arc, K::Arc},
                   false,
                   105,
                   206});
  // The matrix doubles x and y, taking the first point from (1, 1) to (2, 2). Reaching the end
  // with a transform still active is accepted.
  cases.push_back({"a push without pop is no damage",
                   Stream()
                       .command(31, doubles({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}))
                       .command(6, points({{1, 1}, {2, 2}}))
                       .bytes(),
                   {K::Path},
                   false,
                   2,
                   2});
  // The stray pop sets the flag but must not stop decoding or move the circle after it.
  cases.push_back({"a pop without push is damage",
                   Stream().command(33, {}).command(2, circle).bytes(),
                   {K::Arc},
                   true,
                   5,
                   6});
  cases.push_back({"unknown types are skipped by their size",
                   Stream().command(99, ints({1, 2, 3})).command(2, circle).bytes(),
                   {K::Arc},
                   false,
                   5,
                   6});
  {
    std::vector<std::uint8_t> b =
        Stream().command(2, circle).command(6, points({{0, 0}, {1, 1}})).bytes();
    // The path's command ends with a double, so losing five bytes leaves its last coordinate
    // incomplete. The whole path is dropped, and the circle before it is kept.
    b.resize(b.size() - 5);
    cases.push_back({"truncated inside the last command", b, {K::Arc}, true, 5, 6});
  }
  {
    // The header takes 8 bytes and the first circle 64, so byte 72 starts the second command's
    // size. Setting its two low bytes turns 64 into 65535.
    std::vector<std::uint8_t> b = Stream().command(2, circle).command(2, circle).bytes();
    // The second command claims more bytes than there are.
    b[8 + 64] = 0xFF;
    b[8 + 65] = 0xFF;
    cases.push_back({"oversized command", b, {K::Arc}, true, 5, 6});
  }
  {
    // The count becomes 0x7FFFFFFF and the total size 65535 for 72 bytes of data. Decoding has to
    // be bounded by the bytes actually present, not by either header field.
    std::vector<std::uint8_t> b = Stream().command(2, circle).bytes();
    // Command count and total size beyond the data.
    b[4] = 0xFF;
    b[5] = 0xFF;
    b[6] = 0xFF;
    b[7] = 0x7F;
    b[0] = 0xFF;
    b[1] = 0xFF;
    cases.push_back({"absurd command count and total size", b, {K::Arc}, true, 5, 6});
  }
  // The count promises over two billion points but only one follows, so it must be checked against
  // the remaining bytes before it drives a loop or an allocation.
  cases.push_back({"absurd point count",
                   Stream().command(6, cat({ints({0x7FFFFFFF}), doubles({1, 2, 3})})).bytes(),
                   {},
                   true});
  // Here the face list's length, 2, is plausible, but the count inside it is far larger than the
  // single index after it. No face comes out, and unlike the absurd point count this is not
  // reported as damage.
  cases.push_back(
      {"absurd shell face count",
       Stream()
           .command(9, cat({points({{0, 0}, {1, 0}, {1, 1}}), ints({2, 0x7FFFFFF0, 0})}))
           .bytes(),
       {},
       false});
  // The first body holds 16 of the 56 bytes a circle needs. Its size field is still correct, so
  // the decoder can step over it and read the next circle.
  cases.push_back({"a command too short for its type",
                   Stream().command(2, doubles({1, 2})).command(2, circle).bytes(),
                   {K::Arc},
                   true,
                   5,
                   6});
  // Four bytes are only half a header; like the empty input below, this is damage with nothing
  // drawn.
  cases.push_back({"header only", ints({4}), {}, true});
  cases.push_back({"empty", {}, {}, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProxyGraphics g = decodeProxyGraphics(c.bytes);
    EXPECT_EQ(g.damaged, c.damaged);
    std::vector<ProxyPrimitiveKind> kinds;
    for (const ProxyPrimitive& p : g.primitives) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, c.kinds);
    // The checks above do not abort the test, so this guard protects the access to the first
    // element. Cases that draw nothing have no position to compare.
    if (g.primitives.empty()) continue;
    const ProxyPrimitive& p = g.primitives[0];
    // A path keeps its coordinates in one flat array, x then y; the other kinds carry a single
    // position.
    const double x = p.kind == K::Path ? p.points[0] : p.x;
    const double y = p.kind == K::Path ? p.points[1] : p.y;
    EXPECT_NEAR(x, c.x, 1e-9);
    EXPECT_NEAR(y, c.y, 1e-9);
  }
}

// The order of the commands matters: the pen commands affect only what follows, so the circle and
// arc keep the default pen, the polygon gets colour and weight, and the text also gets the true
// colour and the quarter turn.
TEST(ProxyGraphics, ShapesAndPensComeOutAsTheStreamSays) {
  const ProxyGraphics g = decodeProxyGraphics(
      Stream()
          .command(3, doubles({1, 0, 0, 0, 1, 0, -1, 0, 0}))
          .command(5, cat({doubles({2, 0, 0, 0, 2, 0, -2, 0, 0}), ints({0})}))
          .command(14, ints({1}))
          .command(23, ints({50}))
          .command(7, points({{0, 0}, {1, 0}, {1, 1}}))
          .command(22, ints({static_cast<std::int32_t>(0xC2123456u)}))
          .command(31, doubles({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}))
          .command(10, cat({doubles({1, 0, 0, 0, 0, 1, 1, 0, 0, 2.5, 1, 0}), padded("Hi")}))
          .bytes());
  // Four of the eight commands only change state. The check is fatal because the lines below index
  // the primitives.
  ASSERT_EQ(g.primitives.size(), 4u);
  EXPECT_NEAR(g.primitives[0].radius, 1, 1e-9);
  EXPECT_NEAR(g.primitives[0].sweep, 2 * std::numbers::pi, 1e-9);
  // Counterclockwise from (2, 0) through (0, 2) to (-2, 0): the upper half.
  EXPECT_NEAR(g.primitives[1].radius, 2, 1e-9);
  EXPECT_NEAR(g.primitives[1].start, 0, 1e-9);
  EXPECT_NEAR(g.primitives[1].sweep, std::numbers::pi, 1e-9);
  EXPECT_EQ(g.primitives[1].pen, ProxyPen{});
  EXPECT_TRUE(g.primitives[2].closed);
  // The true colour is set only after the polygon, so its pen has none yet.
  EXPECT_EQ(g.primitives[2].pen, (ProxyPen{1, std::nullopt, 50}));
  // The quarter turn moves the text from (1, 0) to (0, 1) and turns it with its frame.
  const ProxyPrimitive& t = g.primitives[3];
  EXPECT_EQ(t.text, "Hi");
  EXPECT_NEAR(t.x, 0, 1e-9);
  EXPECT_NEAR(t.y, 1, 1e-9);
  // The text's direction (1, 0, 0) becomes (0, 1, 0) under the same matrix, hence an angle of a
  // quarter turn.
  EXPECT_NEAR(t.angle, std::numbers::pi / 2, 1e-9);
  // Of 0xC2123456 only the lower three bytes end up as the colour; the earlier colour 1 stays in
  // the pen beside it.
  EXPECT_EQ(t.pen, (ProxyPen{1, 0x123456, 50}));
}

// The metafile as DXF chunks of code 310, after its byte count under `countCode`.
std::string chunks(const std::vector<std::uint8_t>& bytes, int countCode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = std::to_string(countCode) + "\n" + std::to_string(bytes.size()) + "\n";
  // Each chunk holds up to 64 bytes, written as 128 hex digits with the high half first; the last
  // may be shorter. Empty input gives the count line alone.
  for (std::size_t i = 0; i < bytes.size(); i += 64) {
    out += "310\n";
    for (std::size_t k = i; k < bytes.size() && k < i + 64; ++k) {
      out += kHex[bytes[k] >> 4];
      out += kHex[bytes[k] & 15];
    }
    out += "\n";
  }
  return out;
}

// The line reaches y = 0 and the polyline x = 30 and y = 20, so these two alone fix the bounds of
// 30 by 20; the circle spans 15 to 25 by 5 to 15 inside them. They also give 1 + 3 = 4 straight
// segments. With the circle last, cutting the end of the stream damages only the circle.
std::vector<std::uint8_t> lineCirclePolyline() {
  // The colour change comes last, so the entity's own colour draws the line and the
  // polyline.
  return Stream()
      .command(1, doubles({0, 0, 0, 30, 20, 0}))
      .command(6, points({{0, 0}, {10, 0}}))
      .command(6, points({{0, 20}, {10, 15}, {20, 20}, {30, 20}}))
      .command(14, ints({1}))
      .command(2, doubles({20, 10, 0, 5, 0, 0, 1}))
      .bytes();
}

TEST(ProxyGraphics, AProxyEntityIsDrawnOnItsLayerAndNoLongerCounted) {
  struct Case {
    const char* name;
    std::string record;
    std::size_t straightSegments;
    bool drawn;
  };
  const std::vector<std::uint8_t> g = lineCirclePolyline();
  // Shared by all cases: layer Walls and colour 3, the green that the straight segments must show.
  const std::string common = "5\n2A\n100\nAcDbEntity\n8\nWalls\n62\n3\n";
  // In the first record another 310 chunk follows under code 93; it lies beyond the byte count of
  // code 92 and must not be read as graphics. The second record has the same graphics under code
  // 160 and an entity name of its own.
  const Case cases[] = {
      {"ACAD_PROXY_ENTITY",
       "0\nACAD_PROXY_ENTITY\n" + common + "100\nAcDbProxyEntity\n90\n498\n91\n500\n95\n0\n" +
           chunks(g, 92) + "93\n32\n310\n00000000\n",
       4, true},
      {"an add-on's entity", "0\nACME_BEAM\n" + common + chunks(g, 160), 4, true},
      {"no graphics stays counted", "0\nACME_BEAM\n" + common, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const loader::Drawing d = test::readText(test::sectionsText("", "", "", c.record));
    const Scene s = buildScene(d, SceneOptions{}, 0);
    if (!c.drawn) {
      EXPECT_FALSE(s.unsupported.empty());
      continue;
    }
    EXPECT_TRUE(s.unsupported.empty());
    EXPECT_TRUE(s.notDrawn.empty());
    EXPECT_TRUE(s.warnings.empty());
    // Fatal, because the bounds are dereferenced next.
    ASSERT_TRUE(s.layouts[0].bounds);
    const Bounds b = *s.layouts[0].bounds;
    EXPECT_NEAR(b.minX, 0, 1e-6);
    EXPECT_NEAR(b.minY, 0, 1e-6);
    EXPECT_NEAR(b.maxX, 30, 1e-6);
    EXPECT_NEAR(b.maxY, 20, 1e-6);
    // The line and the polyline's three segments, in the entity's green; the circle's
    // many in red.
    std::size_t green = 0, red = 0;
    for (const Batch& batch : s.layouts[0].batches) {
      for (std::size_t i = 0; i + 3 < batch.lines.size(); i += 4) {
        // A segment takes four floats, two per end, so i / 2 is the index of its first vertex, and
        // each vertex has four colour bytes. The second segment, i = 4, starts at vertex 2 and
        // colour byte 8.
        const std::size_t v = 4 * (i / 2);
        const std::int32_t rgb =
            (batch.lineColors[v] << 16) | (batch.lineColors[v + 1] << 8) | batch.lineColors[v + 2];
        (rgb == 0x00FF00 ? green : red) += 1;
      }
    }
    EXPECT_EQ(green, c.straightSegments);
    // How finely the circle is divided is left open, so only a lower limit is checked, while the
    // straight segments are counted exactly.
    EXPECT_GE(red, 16u);
  }
}

TEST(ProxyGraphics, DamagedGraphicsWarnAndKeepWhatCameBefore) {
  std::vector<std::uint8_t> g = lineCirclePolyline();
  // Ten bytes fall within the 56-byte body of the final circle. The byte count written by chunks()
  // is that of the shortened data, so the DXF record is consistent and only the metafile inside it
  // is cut.
  g.resize(g.size() - 10);
  const std::string record = "0\nACME_BEAM\n8\n0\n" + chunks(g, 160);
  const Scene s =
      buildScene(test::readText(test::sectionsText("", "", "", record)), SceneOptions{}, 0);
  // One damaged entity gives exactly one warning, however many of its commands survive.
  EXPECT_EQ(s.warnings.size(), 1u);
  // The cut circle is dropped; the line and the polyline before it stay.
  std::size_t segments = 0;
  for (const Batch& batch : s.layouts[0].batches) segments += batch.lines.size() / 4;
  EXPECT_EQ(segments, 4u);
}

}  // namespace
}  // namespace tavrin::scene
