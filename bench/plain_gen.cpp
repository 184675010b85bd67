/*
 * Writes a DXF drawing as tagged text through one TagStream into the caller's sink and returns how
 * much came out. The single entry point builds a short-lived PlainGenerator and calls run() once:
 * header, tables and block definitions go first, because the entities refer to layers and blocks
 * by name, and random entities follow until the byte count nears the target. The generator, its
 * stream, its random state and its handle counter are shared by these steps, so an added or
 * removed random draw changes what is drawn after it.
 */
#include "bench/plain_gen.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>

namespace tavrin::bench {

namespace {

// splitmix64: enough for a benchmark drawing, and the same on every standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t next() noexcept {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits of next(), as many as a double holds exactly, and multiplies by 2^-53 to
  // get a fraction from 0 up to but not including 1, which is then stretched over a to b.
  double uniform(double a, double b) noexcept {
    return a + (b - a) * static_cast<double>(next() >> 11) * 0x1.0p-53;
  }
  // Both ends are included: between(0, 3) takes the remainder by 4 and gives 0, 1, 2 or 3. b must
  // not be below a, since b = a - 1 would divide by zero.
  int between(int a, int b) noexcept {
    return a + static_cast<int>(next() % static_cast<std::uint64_t>(b - a + 1));
  }

 private:
  std::uint64_t m_state;
};

constexpr double kArea = 1'000'000;  // 1 km in millimetres
constexpr std::array<std::string_view, 6> kLayers{"WALLS",     "DOORS", "AXES",
                                                  "FURNITURE", "TEXT",  "PIPES"};
// Matched to kLayers by index in tables(), so a layer added there needs its colour at the same
// place here.
constexpr std::array<std::int32_t, 6> kLayerColors{7, 1, 3, 30, 2, 5};
constexpr std::array<std::string_view, 3> kBlocks{"DOOR", "WINDOW", "COLUMN"};
constexpr std::array<std::string_view, 8> kTexts{"ROOM 101", "CORRIDOR",     "STAIRS UP",
                                                 "WC",       "STORAGE 12.5", "OFFICE 3.04 m2",
                                                 "KITCHEN",  "LEVEL +3.200"};

class PlainGenerator {
 public:
  PlainGenerator(const PlainOptions& options, ByteSink& out)
      : m_options(options), m_out(out, nullptr, TextEncoding::utf8), m_rng(options.seed) {}

  PlainStats run() {
    header();
    tables();
    blocks();
    str(0, "SECTION");
    str(2, "ENTITIES");
    // The closing tags take a few dozen bytes; the last entity may overshoot a little.
    while (m_out.textBytes() + 64 < m_options.targetBytes) entity();
    str(0, "ENDSEC");
    str(0, "EOF");
    // The entity count grows in entity() alone, so the lines and circles inside the block
    // definitions are part of the bytes and tags but not of this number.
    return {m_out.textBytes(), m_out.tagCount(), m_entities};
  }

 private:
  void str(std::int32_t code, std::string_view value) { m_out.str(code, value); }
  // DXF keeps x, y and z of one point ten codes apart: point(11, x, y) writes groups 11, 21 and
  // 31, with z fixed at zero.
  void point(std::int32_t code, double x, double y) {
    m_out.real(code, x, 3);
    m_out.real(code + 10, y, 3);
    m_out.str(code + 20, "0.0");
  }
  void common(std::string_view type, std::string_view layer) {
    str(0, type);
    m_out.handle(5, m_handle++);
    str(100, "AcDbEntity");
    str(8, layer);
  }
  std::string_view layer() {
    return kLayers[static_cast<std::size_t>(m_rng.between(0, kLayers.size() - 1))];
  }

  void header() {
    str(0, "SECTION");
    str(2, "HEADER");
    str(9, "$ACADVER");
    str(1, "AC1015");
    str(9, "$INSUNITS");
    m_out.integer(70, 4);
    str(9, "$EXTMIN");
    point(10, 0, 0);
    str(9, "$EXTMAX");
    point(10, kArea, kArea);
    str(0, "ENDSEC");
  }

  void tables() {
    str(0, "SECTION");
    str(2, "TABLES");
    str(0, "TABLE");
    str(2, "LTYPE");
    str(0, "LTYPE");
    str(2, "CONTINUOUS");
    m_out.integer(70, 0);
    str(3, "Solid line");
    m_out.integer(72, 65);
    m_out.integer(73, 0);
    m_out.real(40, 0.0);
    str(0, "ENDTAB");
    str(0, "TABLE");
    str(2, "LAYER");
    for (std::size_t i = 0; i < kLayers.size(); ++i) {
      str(0, "LAYER");
      str(2, kLayers[i]);
      m_out.integer(70, 0);
      m_out.integer(62, kLayerColors[i]);
      str(6, "CONTINUOUS");
    }
    str(0, "ENDTAB");
    str(0, "TABLE");
    str(2, "STYLE");
    str(0, "STYLE");
    str(2, "STANDARD");
    m_out.integer(70, 0);
    m_out.real(40, 0.0);
    m_out.real(41, 1.0);
    str(3, "txt");
    str(0, "ENDTAB");
    str(0, "ENDSEC");
  }

  void blocks() {
    str(0, "SECTION");
    str(2, "BLOCKS");
    for (const std::string_view name : kBlocks) {
      str(0, "BLOCK");
      str(8, "0");
      str(2, name);
      m_out.integer(70, 0);
      point(10, 0, 0);
      str(3, name);
      // The last branch takes whatever name is neither DOOR nor WINDOW, so a fourth name in
      // kBlocks would get the column's picture until it has a branch of its own.
      if (name == "DOOR") {
        line("0", 0, 0, 900, 0);
        arc("0", 0, 0, 900, 0, 90);
      } else if (name == "WINDOW") {
        for (double y : {0.0, 50.0, 100.0}) line("0", 0, y, 1200, y);
        line("0", 0, 0, 0, 100);
        line("0", 1200, 0, 1200, 100);
      } else {
        circle("0", 0, 0, 200);
        line("0", -200, -200, 200, 200);
        line("0", -200, 200, 200, -200);
      }
      str(0, "ENDBLK");
      str(8, "0");
    }
    str(0, "ENDSEC");
  }

  void line(std::string_view l, double x1, double y1, double x2, double y2) {
    common("LINE", l);
    str(100, "AcDbLine");
    point(10, x1, y1);
    point(11, x2, y2);
  }
  void circle(std::string_view l, double x, double y, double r) {
    common("CIRCLE", l);
    str(100, "AcDbCircle");
    point(10, x, y);
    m_out.real(40, r, 3);
  }
  void arc(std::string_view l, double x, double y, double r, double start, double end) {
    circle(l, x, y, r);
    str(100, "AcDbArc");
    m_out.real(50, start, 3);
    m_out.real(51, end, 3);
  }

  // Mostly short straight walls near the previous one, as drawings are drawn.
  void entity() {
    ++m_entities;
    // About one entity in 200 moves the anchor to a new place. The others scatter up to 20 m
    // either side of it in x and y, so the drawing forms clusters; the anchor does not follow the
    // entities.
    if (m_rng.between(0, 199) == 0) {
      m_x = m_rng.uniform(0, kArea);
      m_y = m_rng.uniform(0, kArea);
    }
    const double x = m_x + m_rng.uniform(-20'000, 20'000);
    const double y = m_y + m_rng.uniform(-20'000, 20'000);
    // The thresholds below are cumulative percentages: rolls 0 to 39 give lines, 55 to 64 circles,
    // 65 to 84 polylines, 85 to 94 texts and 95 to 99 insertions.
    const int roll = m_rng.between(0, 99);
    if (roll < 40) {
      // One of the four axis directions, turned a further 45 degrees in one case out of five. With
      // 90 + 45 = 135 degrees and a length of 1000 the line ends about 707 to the left and 707
      // above its start.
      const double a = m_rng.between(0, 3) * 90.0 + (m_rng.between(0, 4) == 0 ? 45.0 : 0.0);
      const double length = m_rng.uniform(200, 8000);
      const double rad = a * std::numbers::pi / 180;
      line(layer(), x, y, x + length * std::cos(rad), y + length * std::sin(rad));
    } else if (roll < 55) {
      const double start = m_rng.uniform(0, 360);
      arc(layer(), x, y, m_rng.uniform(100, 3000), start, start + m_rng.uniform(20, 270));
    } else if (roll < 65) {
      circle(layer(), x, y, m_rng.uniform(50, 2000));
    } else if (roll < 85) {
      polyline(x, y);
    } else if (roll < 95) {
      common("TEXT", "TEXT");
      str(100, "AcDbText");
      point(10, x, y);
      m_out.real(40, m_rng.uniform(150, 500), 1);
      str(1, kTexts[static_cast<std::size_t>(m_rng.between(0, kTexts.size() - 1))]);
      if (m_rng.between(0, 3) == 0) m_out.real(50, 90.0, 1);
      str(100, "AcDbText");
    } else {
      common("INSERT", layer());
      str(100, "AcDbBlockReference");
      str(2, kBlocks[static_cast<std::size_t>(m_rng.between(0, kBlocks.size() - 1))]);
      point(10, x, y);
      m_out.real(50, m_rng.between(0, 3) * 90.0, 1);
    }
  }

  void polyline(double x, double y) {
    common("LWPOLYLINE", layer());
    str(100, "AcDbPolyline");
    // The count goes out before the vertices and must equal the number of 10/20 pairs that follow.
    // Each step changes x or y but not both, so the straight segments run parallel to the axes.
    const int n = m_rng.between(3, 24);
    m_out.integer(90, n);
    m_out.integer(70, m_rng.between(0, 1));
    for (int i = 0; i < n; ++i) {
      m_out.real(10, x, 3);
      m_out.real(20, y, 3);
      if (m_rng.between(0, 9) == 0) m_out.real(42, 0.4142, 4);
      (m_rng.between(0, 1) == 0 ? x : y) += m_rng.uniform(-3000, 3000);
    }
  }

  // A reference, so the options must outlive the generator.
  const PlainOptions& m_options;
  TagStream m_out;
  Rng m_rng;
  std::uint64_t m_handle = 0x100;
  std::uint64_t m_entities = 0;
  double m_x = kArea / 2;
  double m_y = kArea / 2;
};

}  // namespace

PlainStats generatePlainDrawing(const PlainOptions& options, ByteSink& out) {
  return PlainGenerator(options, out).run();
}

}  // namespace tavrin::bench
