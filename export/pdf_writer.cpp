#include "export/pdf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "export/deflate_sink.h"
#include "scene/affine.h"
#include "scene/infinite_lines.h"
#include "scene/palette.h"

namespace tavrin::exporting {

namespace {

using scene::Affine;
using scene::Batch;
using scene::SceneLayout;

// Width of every thin line and the lower limit for wide ones, about 0.51 points.
constexpr double kThinMm = 0.18;
// Triangles are stroked in their own colour as well as filled; this thin outline covers the
// hairline seams that antialiasing shows between neighbours.
constexpr double kFillOutlinePt = 0.1;
// A segment of zero length prints as a round dot of at least this diameter.
constexpr double kMinDotMm = 0.5;
// Limits on one path, so that a large area or a long polyline is painted in several pieces instead
// of one huge path.
constexpr int kMaxRunTriangles = 400;
constexpr int kMaxPathSegments = 1000;
// Elements between looks at the pending text and at cancellation: often enough to bound
// memory and to stop quickly, rare enough to cost nothing.
constexpr std::size_t kCheckEvery = 8192;
// Measured on the 56 MiB content stream of a generated 10 MB drawing: level 1 deflates it
// to 3.8 MiB in 0.16 s, level 4 to 2.65 MiB in 0.25 s, the default level 6 to 2.15 MiB in
// 0.5 s and level 9 to 2.1 MiB in 2.8 s. Export time is what the user waits for; a larger
// file costs nothing until it is mailed, so the fastest level wins.
constexpr int kDeflateLevel = 1;

// Thrown by report() to leave the nested drawing loops at once; buildPdf turns it into the
// "cancelled" error.
struct Cancelled {};

// A rectangle in page points, with x0 <= x1 and y0 <= y1 wherever it is used for drawing.
struct ClipBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct P {
  double x, y;
};

inline P apply(const Affine& m, double x, double y) {
  return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

// Also culls what is not a number, so that a damaged coordinate never reaches the file.
template <std::size_t N>
bool culled(const std::array<P, N>& p, const ClipBox& b) {
  // An element goes only when all its points lie beyond the same edge. A diagonal passing outside
  // a corner is kept, and the clip path hides it. A point exactly on an edge counts as inside.
  bool left = true, right = true, below = true, above = true;
  for (const P& q : p) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return true;
    left = left && q.x < b.x0;
    right = right && q.x > b.x1;
    below = below && q.y < b.y0;
    above = above && q.y > b.y1;
  }
  return left || right || below || above;
}

// Beyond this many points from the page's corner a number would print as an integer too
// large for PDF readers (qpdf refuses it, Acrobat's limit is 2^31). Elements reaching that
// far are cut to the clip box grown by kFarMarginPt, which changes nothing visible: the
// clip path hides what lies outside anyway, caps and widths included.
constexpr double kFar = 1e7;
// Keeps the cut ends about 35 mm outside the visible box, so their round caps do not show.
constexpr double kFarMarginPt = 100;

bool far(const P& p) {
  return std::fabs(p.x) > kFar || std::fabs(p.y) > kFar;
}

ClipBox grown(const ClipBox& b) {
  return {b.x0 - kFarMarginPt, b.y0 - kFarMarginPt, b.x1 + kFarMarginPt, b.y1 + kFarMarginPt};
}

// Liang-Barsky, measured from the nearer end so that the far end's magnitude costs no
// precision where the segment meets the box; the coordinate of the edge it meets is set
// exactly, as the other one cannot be better than the far end's precision allows. False
// when nothing of it is left.
bool clipSegment(P& a, P& b, const ClipBox& box) {
  const bool swap =
      std::max(std::fabs(a.x), std::fabs(a.y)) > std::max(std::fabs(b.x), std::fabs(b.y));
  const P p0 = swap ? b : a;
  const P p1 = swap ? a : b;
  const double dx = p1.x - p0.x;
  const double dy = p1.y - p0.y;
  double t0 = 0, t1 = 1;
  int enter = -1, leave = -1;
  // Edges are numbered 0 left, 1 right, 2 bottom, 3 top. A negative p means the segment enters
  // across the edge and may raise t0, a positive one that it leaves and may lower t1; at zero it
  // runs parallel and only its side counts. With x from -50 to 150 in a box 0 to 100, the left
  // edge gives t0 = 50 / 200 = 0.25 and the right one t1 = 150 / 200 = 0.75.
  const auto edge = [&](int which, double p, double q) {
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      if (r > t0) {
        t0 = r;
        enter = which;
      }
    } else {
      if (r < t0) return false;
      if (r < t1) {
        t1 = r;
        leave = which;
      }
    }
    return true;
  };
  if (!edge(0, -dx, p0.x - box.x0) || !edge(1, dx, box.x1 - p0.x) || !edge(2, -dy, p0.y - box.y0) ||
      !edge(3, dy, box.y1 - p0.y)) {
    return false;
  }
  // With -1 no edge was met, and the point stays as computed from t.
  const auto at = [&](double t, int which) {
    P q{p0.x + t * dx, p0.y + t * dy};
    if (which == 0) q.x = box.x0;
    if (which == 1) q.x = box.x1;
    if (which == 2) q.y = box.y0;
    if (which == 3) q.y = box.y1;
    return q;
  };
  const P q0 = at(t0, enter);
  const P q1 = at(t1, leave);
  // Undoes the swap, so the segment keeps its direction.
  a = swap ? q1 : q0;
  b = swap ? q0 : q1;
  return true;
}

// Sutherland-Hodgman against the box; at most 7 corners remain of a triangle.
std::vector<P> clipPolygon(std::vector<P> poly, const ClipBox& box) {
  // Points on an edge count as inside, so a polygon touching the box loses no corner.
  const auto side = [&](int which, const P& p) {
    switch (which) {
      case 0: return p.x >= box.x0;
      case 1: return p.x <= box.x1;
      case 2: return p.y >= box.y0;
      default: return p.y <= box.y1;
    }
  };
  // Where a-b meets the edge, measured from the nearer end as above.
  const auto cross = [&](int which, P a, P b) {
    if (std::max(std::fabs(a.x), std::fabs(a.y)) > std::max(std::fabs(b.x), std::fabs(b.y))) {
      std::swap(a, b);
    }
    // The callers pass points on opposite sides of the edge, so the divisor below is never zero.
    const double at = which == 0 ? box.x0 : which == 1 ? box.x1 : which == 2 ? box.y0 : box.y1;
    if (which < 2) return P{at, a.y + (at - a.x) / (b.x - a.x) * (b.y - a.y)};
    return P{a.x + (at - a.y) / (b.y - a.y) * (b.x - a.x), at};
  };
  // Each pass cuts against one edge and feeds the next. The crossing is added before the current
  // corner, which keeps the corners in order around the polygon; the first corner's predecessor is
  // the last one.
  for (int which = 0; which < 4 && !poly.empty(); ++which) {
    std::vector<P> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const P& cur = poly[i];
      const P& prev = poly[(i + poly.size() - 1) % poly.size()];
      const bool curIn = side(which, cur);
      if (curIn != side(which, prev)) out.push_back(cross(which, prev, cur));
      if (curIn) out.push_back(cur);
    }
    poly = std::move(out);
  }
  return poly;
}

// Colour identity: the foreground (also every colour in mono) or 0xRRGGBB.
constexpr std::uint32_t kForegroundKey = 0xFF000000u;
// Start value of the drawing loops. key() never returns it, so the first element drawn always sets
// its colour.
constexpr std::uint32_t kNoColour = 0xFFFFFFFFu;
constexpr std::int32_t kPaperWhite = 0xFFFFFF;

// The optional content groups of a file, numbered in the order of their first use.
struct LayerTable {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> index;
  std::size_t of(const std::string& name) {
    const auto [it, added] = index.try_emplace(name, names.size());
    if (added) names.push_back(name);
    return it->second;
  }
};

// The layer a batch is switched by in a reader: its own, or for geometry on layer "0"
// inside an insertion the innermost insertion's layer, which is what it shows on.
const std::string& groupLayer(const Batch& b) {
  static const std::string kZero = "0";
  for (auto it = b.layers.rbegin(); it != b.layers.rend(); ++it) {
    if (*it != "0") return *it;
  }
  return kZero;
}

class PdfContentWriter {
 public:
  PdfContentWriter(DeflateSink& sink, const PdfInput& input, const PdfProgress& progress,
                   std::size_t totalTicks, LayerTable* layers)
      : m_sink(sink),
        m_layers(layers),
        m_out(sink.pending()),
        m_mono(input.mono),
        m_lineweights(input.lineweights),
        m_progress(progress),
        m_total(static_cast<double>(std::max<std::size_t>(totalTicks, 1))) {
    for (int i = 0; i < 3; ++i) {
      if (i) m_foreground += ' ';
      appendNumber(m_foreground, input.foreground[static_cast<std::size_t>(i)] / 255.0);
    }
  }

  void text(std::string_view t) { m_out.append(t); }

  // A batch's marked content opens lazily, at its first element on the page, so that only
  // layers with something to show become groups.
  void beginBatch(const Batch& b) {
    if (!m_layers) return;
    m_group = &groupLayer(b);
    m_inGroup = false;
  }
  void endBatch() {
    if (m_inGroup) m_out += "EMC\n";
    m_inGroup = false;
    m_group = nullptr;
  }
  void enter() {
    if (!m_group || m_inGroup) return;
    m_out += "/OC /L";
    appendIndex(m_layers->of(*m_group));
    m_out += " BDC\n";
    m_inGroup = true;
  }
  void appendIndex(std::size_t i) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, i).ptr;
    m_out.append(buf, end);
  }
  void num(double x) { appendNumber(m_out, x); }
  void point(P p) {
    num(p.x);
    m_out += ' ';
    num(p.y);
    m_out += ' ';
  }

  [[nodiscard]] std::uint32_t key(const std::uint8_t* rgba) const {
    if (m_mono || rgba[3] < 128) return kForegroundKey;
    const std::uint32_t rgb = static_cast<std::uint32_t>(rgba[0]) << 16 |
                              static_cast<std::uint32_t>(rgba[1]) << 8 | rgba[2];
    // The page is white paper: a colour that would practically vanish on it (white,
    // yellow, cyan) prints darker in its own hue, by the same rule the screen follows.
    return static_cast<std::uint32_t>(
        scene::legibleColor(static_cast<std::int32_t>(rgb), kPaperWhite));
  }

  // Gives the three operands of RG or rg in the range 0 to 1: 255, 0, 128 becomes "1 0 0.5".
  [[nodiscard]] std::string color(std::uint32_t key) const {
    if (key == kForegroundKey) return m_foreground;
    std::string t;
    appendNumber(t, static_cast<double>(key >> 16 & 0xFF) / 255.0);
    t += ' ';
    appendNumber(t, static_cast<double>(key >> 8 & 0xFF) / 255.0);
    t += ' ';
    appendNumber(t, static_cast<double>(key & 0xFF) / 255.0);
    return t;
  }

  void setStroke(const std::string& c) {
    // Compares the printed text, so two colours that round to the same operands cause no new
    // operator.
    if (c == m_stroke) return;
    m_stroke = c;
    m_out += c;
    m_out += " RG\n";
  }
  void setFill(const std::string& c) {
    if (c == m_fill) return;
    m_fill = c;
    m_out += c;
    m_out += " rg\n";
  }
  void setWidth(double w) {
    // Rounds as appendNumber does, so widths that would print alike count as equal.
    const double rounded = std::floor(w * 100 + 0.5) / 100;
    if (rounded == m_width) return;
    m_width = rounded;
    num(rounded);
    m_out += " w\n";
  }
  // Q brings back older values in the file that the writer does not track. Forgetting everything
  // makes the next element write its colour and width again.
  void resetState() {
    m_stroke.clear();
    m_fill.clear();
    m_width = -1;
  }

  void fills(const Batch& b, const Affine& t, const ClipBox& box) {
    const std::size_t n = std::min(b.fills.size() / 6, b.fillColors.size() / 12);
    int count = 0;
    std::uint32_t current = kNoColour;
    for (std::size_t i = 0; i < n; ++i) {
      checkpoint(i);
      const float* v = &b.fills[i * 6];
      const std::array<P, 3> p{apply(t, v[0], v[1]), apply(t, v[2], v[3]), apply(t, v[4], v[5])};
      if (culled(p, box)) continue;
      enter();
      const std::uint32_t k = key(&b.fillColors[i * 12]);
      if (k != current || count == kMaxRunTriangles) {
        if (count > 0) {
          m_out += "B\n";
          count = 0;
        }
        if (k != current) {
          const std::string c = color(k);
          setFill(c);
          setStroke(c);
          current = k;
        }
        setWidth(kFillOutlinePt);
      }
      if (far(p[0]) || far(p[1]) || far(p[2])) {
        const std::vector<P> poly = clipPolygon({p[0], p[1], p[2]}, grown(box));
        for (std::size_t c = 0; c < poly.size(); ++c) {
          point(poly[c]);
          m_out += c == 0 ? "m " : "l ";
        }
        m_out += poly.empty() ? "\n" : "h\n";
      } else {
        point(p[0]);
        m_out += "m ";
        point(p[1]);
        m_out += "l ";
        point(p[2]);
        m_out += "l h\n";
      }
      ++count;
    }
    if (count > 0) m_out += "B\n";
  }

  // Thin segments at their own lineweights (the finest as PDF's thinnest line, width 0),
  // or all at kThinMm without lineweights.
  void lines(const Batch& b, const Affine& t, const ClipBox& box) {
    const auto thinWidth = [this](std::int32_t weight) {
      return m_lineweights ? std::max(0, weight) / 100.0 : kThinMm;
    };
    setWidth(thinWidth(scene::kDefaultThinWeight) * kPointsPerMm);
    const std::size_t n = std::min(b.lines.size() / 4, b.lineColors.size() / 8);
    bool open = false;
    float px = 0, py = 0;
    std::uint32_t current = kNoColour;
    int segments = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i < n; ++i) {
      checkpoint(i);
      if (run < b.lineWeights.size() && b.lineWeights[run].first <= i) {
        while (run + 1 < b.lineWeights.size() && b.lineWeights[run + 1].first <= i) ++run;
        if (open) m_out += "S\n";
        open = false;
        setWidth(thinWidth(b.lineWeights[run].weight) * kPointsPerMm);
        ++run;
      }
      const float* v = &b.lines[i * 4];
      std::array<P, 2> p{apply(t, v[0], v[1]), apply(t, v[2], v[3])};
      bool cut = false;
      if (culled(p, box) || !cutFar(p, box, cut)) {
        if (open) m_out += "S\n";
        open = false;
        continue;
      }
      enter();
      const std::uint32_t k = key(&b.lineColors[i * 8]);
      if (open && k == current && v[0] == px && v[1] == py && segments < kMaxPathSegments && !cut) {
        point(p[1]);
        m_out += "l\n";
      } else {
        if (open) m_out += "S\n";
        if (k != current) {
          setStroke(color(k));
          current = k;
        }
        point(p[0]);
        m_out += "m ";
        point(p[1]);
        m_out += "l\n";
        open = true;
        segments = 0;
      }
      ++segments;
      px = v[2];
      py = v[3];
      // The next segment must not continue from an end that was moved.
      if (cut) {
        m_out += "S\n";
        open = false;
      }
    }
    if (open) m_out += "S\n";
  }

  // Endless lines, cut to the clip box on the page: their base and a point ahead are mapped
  // onto the page, and the line through them is clipped there.
  void infinite(const Batch& b, const Affine& t, const ClipBox& box) {
    setWidth(kThinMm * kPointsPerMm);
    const scene::Bounds page{box.x0, box.y0, box.x1, box.y1};
    for (const scene::InfiniteLine& line : b.infinite) {
      const P base = apply(t, line.x, line.y);
      const P ahead = apply(t, line.x + line.dx, line.y + line.dy);
      const auto seg =
          scene::clipLine(base.x, base.y, ahead.x - base.x, ahead.y - base.y, line.ray, page);
      if (!seg) continue;
      enter();
      setStroke(color(key(line.color.data())));
      point({(*seg)[0], (*seg)[1]});
      m_out += "m ";
      point({(*seg)[2], (*seg)[3]});
      m_out += "l\nS\n";
    }
  }

  void wide(const Batch& b, const Affine& t, const ClipBox& box) {
    const std::size_t n =
        std::min({b.wide.size() / 4, b.wideColors.size() / 4, b.wideWidths.size()});
    bool open = false;
    float px = 0, py = 0;
    std::uint32_t current = kNoColour;
    double currentWidth = -1;
    for (std::size_t i = 0; i < n; ++i) {
      checkpoint(i);
      const float* v = &b.wide[i * 4];
      std::array<P, 2> p{apply(t, v[0], v[1]), apply(t, v[2], v[3])};
      bool cut = false;
      if (culled(p, box) || !cutFar(p, box, cut)) {
        if (open) m_out += "S\n";
        open = false;
        continue;
      }
      enter();
      const bool dot = v[0] == v[2] && v[1] == v[3];
      const double w = b.wideWidths[i];
      double e = m_lineweights && std::isfinite(w) ? std::max(0.0, w) : kThinMm;
      if (dot) e = std::max(e, kMinDotMm);
      const std::uint32_t k = key(&b.wideColors[i * 4]);
      if (!open || k != current || e != currentWidth || v[0] != px || v[1] != py || dot || cut) {
        if (open) m_out += "S\n";
        if (k != current) {
          setStroke(color(k));
          current = k;
        }
        if (e != currentWidth) {
          setWidth(e * kPointsPerMm);
          currentWidth = e;
        }
        point(p[0]);
        m_out += "m ";
        open = true;
      }
      point(p[1]);
      m_out += "l\n";
      px = v[2];
      py = v[3];
      if (cut) {
        m_out += "S\n";
        open = false;
      }
    }
    if (open) m_out += "S\n";
  }

  void passes(const std::vector<Batch>& batches, const std::unordered_set<std::string>& hidden,
              const Affine& t, const ClipBox& box) {
    std::vector<const Batch*> kept;
    for (const Batch& b : batches) {
      const bool shown = std::none_of(b.layers.begin(), b.layers.end(),
                                      [&](const std::string& l) { return hidden.contains(l); });
      if (shown) kept.push_back(&b);
    }
    for (const Batch* b : kept) {
      if (b->fills.empty()) continue;
      beginBatch(*b);
      fills(*b, t, box);
      endBatch();
      m_sink.maybeFlush();
    }
    for (const Batch* b : kept) {
      if (b->lines.empty()) continue;
      beginBatch(*b);
      lines(*b, t, box);
      endBatch();
      m_sink.maybeFlush();
      ++m_ticks;
      report();
    }
    for (const Batch* b : kept) {
      if (b->infinite.empty()) continue;
      beginBatch(*b);
      infinite(*b, t, box);
      endBatch();
    }
    for (const Batch* b : kept) {
      if (b->wide.empty()) continue;
      beginBatch(*b);
      wide(*b, t, box);
      endBatch();
      m_sink.maybeFlush();
    }
  }

  // The layout's texts as invisible characters in reading order (top to bottom, then left
  // to right), each stretched over its box: one character is half an em wide in the text
  // font, so the run's width and the box's width agree. True when any was written.
  bool texts(const std::vector<scene::TextEntry>& entries, int layoutIndex, double originX,
             double originY, const std::unordered_set<std::string>& hidden, const Affine& t,
             const ClipBox& box) {
    struct Placed {
      double top, left;
      std::array<P, 4> corners;
      const scene::TextEntry* entry;
    };
    std::vector<Placed> placed;
    for (const scene::TextEntry& e : entries) {
      if (e.layoutIndex != layoutIndex || e.kind == "BLOCK") continue;
      if (std::any_of(e.layers.begin(), e.layers.end(),
                      [&](const std::string& l) { return hidden.contains(l); })) {
        continue;
      }
      std::array<P, 4> c{};
      for (std::size_t i = 0; i < 4; ++i) {
        c[i] = apply(t, e.quad[2 * i] - originX, e.quad[2 * i + 1] - originY);
      }
      const P mid{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
      if (!std::isfinite(mid.x) || !std::isfinite(mid.y) || mid.x < box.x0 || mid.x > box.x1 ||
          mid.y < box.y0 || mid.y > box.y1 || far(c[0]) || far(c[1]) || far(c[3])) {
        continue;
      }
      placed.push_back({std::max({c[0].y, c[1].y, c[2].y, c[3].y}),
                        std::min({c[0].x, c[1].x, c[2].x, c[3].x}), c, &e});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
      return a.top != b.top ? a.top > b.top : a.left < b.left;
    });
    bool any = false;
    std::size_t at = 0;
    std::vector<std::string> lines;
    for (const Placed& p : placed) {
      checkpoint(at++);
      // A paragraph text's lines share its box from the top down; each character is as
      // wide as the longest line allows, so the lines keep a text's proportions and a
      // reader sees words and lines rather than one stretched run.
      lines.clear();
      std::size_t longest = 0;
      for (const std::string& line : textLines(p.entry->text, p.corners)) {
        lines.push_back(textCodes(line));
        longest = std::max(longest, (lines.back().size() - 2) / 4);
      }
      if (longest == 0) continue;
      const double k = static_cast<double>(lines.size());
      const double advance = 0.5 * static_cast<double>(longest);
      const double a = (p.corners[1].x - p.corners[0].x) / advance;
      const double b = (p.corners[1].y - p.corners[0].y) / advance;
      const double c = (p.corners[3].x - p.corners[0].x) / k;
      const double d = (p.corners[3].y - p.corners[0].y) / k;
      // A box without width or height gives a matrix no reader can invert.
      if (!(std::fabs(a * d - b * c) > 1e-12)) continue;
      for (std::size_t j = 0; j < lines.size(); ++j) {
        if (lines[j].size() <= 2) continue;
        if (!any) m_out += "BT 3 Tr /T 1 Tf\n";
        any = true;
        for (const double v : {a, b, c, d}) {
          appendPrecise(v);
          m_out += ' ';
        }
        const double down = k - 1 - static_cast<double>(j);
        point({p.corners[0].x + c * down, p.corners[0].y + d * down});
        m_out += "Tm ";
        m_out += lines[j];
        m_out += " Tj\n";
      }
    }
    if (any) m_out += "ET\n";
    return any;
  }

  // The lines of a text: its own line breaks, or for a paragraph that the index keeps as
  // one run, as many lines as its box holds at a usual character shape (half as wide as
  // its line is high), wrapped at spaces.
  static std::vector<std::string> textLines(std::string_view text, const std::array<P, 4>& c) {
    std::vector<std::string> out;
    if (text.find('\n') != std::string_view::npos) {
      while (true) {
        const std::size_t nl = text.find('\n');
        out.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) return out;
        text.remove_prefix(nl + 1);
      }
    }
    const auto chars = [](std::string_view t) {
      return static_cast<std::size_t>(
          std::count_if(t.begin(), t.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
    };
    const double width = std::hypot(c[1].x - c[0].x, c[1].y - c[0].y);
    const double height = std::hypot(c[3].x - c[0].x, c[3].y - c[0].y);
    const double n = static_cast<double>(chars(text));
    const double k = width > 0 ? std::round(std::sqrt(n * height / (2 * width))) : 1;
    if (!(k >= 2) || text.find(' ') == std::string_view::npos) {
      out.emplace_back(text);
      return out;
    }
    const std::size_t target = static_cast<std::size_t>(std::ceil(n / k));
    std::string line;
    std::size_t lineChars = 0;
    while (!text.empty()) {
      const std::size_t sp = text.find(' ');
      const std::string_view word = text.substr(0, sp);
      const std::size_t w = chars(word);
      if (lineChars > 0 && lineChars + 1 + w > target) {
        out.push_back(std::move(line));
        line.clear();
        lineChars = 0;
      }
      if (lineChars > 0) {
        line += ' ';
        ++lineChars;
      }
      line.append(word);
      lineChars += w;
      if (sp == std::string_view::npos) break;
      text.remove_prefix(sp + 1);
    }
    if (!line.empty()) out.push_back(std::move(line));
    return out;
  }

  // Text matrix entries carry the scale of one em, which may be far below a hundredth.
  void appendPrecise(double v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    // Callers keep the entries within the page's reach; anything else prints as nothing.
    if (res.ec != std::errc() || !std::isfinite(v)) {
      m_out += '0';
      return;
    }
    std::string_view t(buf, static_cast<std::size_t>(res.ptr - buf));
    while (t.ends_with('0')) t.remove_suffix(1);
    if (t.ends_with('.')) t.remove_suffix(1);
    if (t == "-0" || t.empty()) t = "0";
    m_out.append(t);
  }

  // "<...>": the UTF-16 code units, which the text font maps to themselves; characters
  // beyond the first plane become U+FFFD and control characters spaces.
  static std::string textCodes(std::string_view text) {
    std::string hex = pdfHexText(text);
    // pdfHexText starts with the byte order mark, which is no character here.
    std::string out = "<";
    for (std::size_t i = 5; i + 4 <= hex.size() - 1; i += 4) {
      std::string_view unit(hex.data() + i, 4);
      const unsigned value = static_cast<unsigned>(std::stoul(std::string(unit), nullptr, 16));
      if (value >= 0xD800 && value <= 0xDBFF) {
        out += "FFFD";
        i += 4;
        continue;
      }
      if (value < 0x20 || (value >= 0xDC00 && value <= 0xDFFF)) {
        out += value < 0x20 ? "0020" : "FFFD";
        continue;
      }
      out.append(unit);
    }
    out += '>';
    return out;
  }

  // Cuts a segment that reaches very far to the grown clip box; false when nothing of it
  // is left. `cut` says whether an end moved.
  static bool cutFar(std::array<P, 2>& p, const ClipBox& box, bool& cut) {
    // The usual case: nothing is changed and `cut` stays false, so the segment can still join its
    // neighbours.
    if (!far(p[0]) && !far(p[1])) return true;
    cut = true;
    return clipSegment(p[0], p[1], grown(box));
  }

  void report() {
    // An empty progress function means that nobody can cancel.
    if (m_progress && !m_progress(std::min(1.0, static_cast<double>(m_ticks) / m_total))) {
      throw Cancelled{};
    }
  }

 private:
  // Bounds the pending text within a batch and answers cancellation promptly; the
  // reported share stays where it is.
  void checkpoint(std::size_t i) {
    if (i % kCheckEvery != 0 || i == 0) return;
    m_sink.maybeFlush();
    report();
  }

  DeflateSink& m_sink;
  LayerTable* m_layers;
  const std::string* m_group = nullptr;
  bool m_inGroup = false;
  std::string& m_out;
  bool m_mono;
  bool m_lineweights;
  // Held by reference, as is the sink, so both must outlive the writer.
  const PdfProgress& m_progress;
  double m_total;
  std::size_t m_ticks = 0;
  std::string m_foreground;
  std::string m_stroke;
  std::string m_fill;
  double m_width = -1;
};

// Moves the range's lower-left corner to the page offset and scales to points. With k = 0.5, minX
// = 100 and offX = 10, x = 300 lands at 10 + 200 * 0.5 = 110 mm, or 311.81 points. No flip is
// needed, since y grows upwards in PDF too.
Affine pageTransform(const PagePlacement& page, const scene::Bounds& range) {
  const double s = page.k * kPointsPerMm;
  return {s,
          0,
          0,
          s,
          (page.offX - range.minX * page.k) * kPointsPerMm,
          (page.offY - range.minY * page.k) * kPointsPerMm};
}

// Maps the model's local coordinates to the sheet: the view centre lands on the viewport's centre,
// turned by minus the twist. A viewport 200 high showing 1000 units gives n = 0.2. A view height
// of zero gives values that are not finite, which the caller checks for.
Affine viewportTransform(const scene::SceneViewport& vp, const SceneLayout& model) {
  const double n = vp.height / vp.viewHeight;
  // The view centre is brought into the model's local coordinates, the ones its batches use.
  const double ax = vp.viewX - model.originX;
  const double ay = vp.viewY - model.originY;
  const double cs = std::cos(vp.twist);
  const double sn = std::sin(vp.twist);
  return {n * cs,
          -n * sn,
          n * sn,
          n * cs,
          vp.cx - n * (cs * ax + sn * ay),
          vp.cy - n * (-sn * ax + cs * ay)};
}

bool finite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

void appendInt(std::string& out, std::uint64_t v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

}  // namespace

// Writes at most two decimals, halves rounded up, without trailing zeros or an exponent, which PDF
// does not allow. 0.125 gives "0.13", 3.1 gives "3.1", and -0.004 gives "0" rather than "-0".
void appendNumber(std::string& out, double x) {
  const double r = std::floor(x * 100 + 0.5);
  // Below this limit the hundredths are exact in a double and fit 64 bits. The negated test also
  // sends NaN into this branch, where it prints as 0.
  if (!(std::fabs(r) < 9e15)) {
    if (!std::isfinite(r)) {
      out += '0';
      return;
    }
    // Room for the largest double in fixed notation: 309 digits, a sign, the point and two
    // decimals.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, r / 100, std::chars_format::fixed, 2);
    std::string_view t(buf, static_cast<std::size_t>(res.ptr - buf));
    while (t.ends_with('0')) t.remove_suffix(1);
    if (t.ends_with('.')) t.remove_suffix(1);
    out.append(t);
    return;
  }
  auto v = static_cast<std::int64_t>(r);
  if (v == 0) {
    out += '0';
    return;
  }
  if (v < 0) {
    out += '-';
    v = -v;
  }
  appendInt(out, static_cast<std::uint64_t>(v / 100));
  // Five hundredths print as ".05" and fifty as ".5".
  const auto cents = static_cast<int>(v % 100);
  if (cents != 0) {
    out += '.';
    out += static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) out += static_cast<char>('0' + cents % 10);
  }
}

std::string formatNumber(double x) {
  std::string s;
  appendNumber(s, x);
  return s;
}

// Converts UTF-8 to a PDF hex string in big-endian UTF-16 with a byte order mark. In hex form,
// parentheses and backslashes need no escaping. The bytes C3 A9 become 00E9.
std::string pdfHexText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "<FEFF";
  const auto unit = [&](std::uint32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[u >> shift & 0xF];
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Used for whatever does not decode. Only one byte is then skipped, so reading picks up again
    // at the next valid character.
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else {
      // Sequence length from the lead byte; 0 for continuation bytes and for C0 and C1, which
      // could only start overlong forms.
      const std::size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
      if (need && c < 0xF5 && i + need <= text.size()) {
        // Keeps the lead byte's payload: five bits for two bytes, four for three, three for four.
        std::uint32_t v = c & (0x7F >> need);
        bool ok = true;
        for (std::size_t k = 1; k < need; ++k) {
          const auto cc = static_cast<unsigned char>(text[i + k]);
          if ((cc & 0xC0) != 0x80) ok = false;
          v = v << 6 | (cc & 0x3F);
        }
        // Smallest value that needs this length. Overlong forms, surrogates and values past
        // 0x10FFFF are refused.
        const std::uint32_t min = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
        if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          cp = v;
          len = need;
        }
      }
    }
    i += len;
    // Above 16 bits a surrogate pair is needed: 0x1F600 becomes D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 | cp >> 10);
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  out += '>';
  return out;
}

PdfInput pdfInput(const ExportPlan& plan, const ExportOptions& options, std::string_view fileName,
                  const std::vector<std::string>& hidden) {
  PdfInput in;
  std::string_view title = fileName;
  if (title.size() >= 4) {
    std::string tail(title.substr(title.size() - 4));
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (tail == ".pdf") title.remove_suffix(4);
  }
  in.title = std::string(title);
  const PlannedPage planned = planPage(plan, options);
  in.page = planned.page;
  in.range = planned.range;
  in.layout = std::shared_ptr<const SceneLayout>(plan.scene, plan.layout);
  if (plan.isPaper && !plan.layout->viewports.empty() && !plan.scene->layouts.empty()) {
    in.model = std::shared_ptr<const SceneLayout>(plan.scene, &plan.scene->layouts.front());
  }
  in.hidden = hidden;
  in.mono = options.mono;
  in.lineweights = options.lineweights;
  in.layers = options.pdfLayers;
  if (options.searchableText) {
    in.texts = std::shared_ptr<const std::vector<scene::TextEntry>>(plan.scene, &plan.scene->texts);
  }
  in.layoutIndex = plan.layoutIndex;
  return in;
}

namespace {

ExportResultOf<PdfPage> buildPage(const PdfInput& input, const PdfProgress& progress,
                                  LayerTable* layers, bool& usedText) {
  const PagePlacement& page = input.page;
  const scene::Bounds& range = input.range;
  const bool pageOk = std::isfinite(page.width) && std::isfinite(page.height) &&
                      std::isfinite(page.k) && page.k > 0 && std::isfinite(page.offX) &&
                      std::isfinite(page.offY) && std::isfinite(range.minX) &&
                      std::isfinite(range.minY) && std::isfinite(range.maxX) &&
                      std::isfinite(range.maxY);
  if (!pageOk) return exportFailure(ExportErrorCode::failed, "rozsah nebo stránka není číslo");
  const double widthPt = page.width * kPointsPerMm;
  const double heightPt = page.height * kPointsPerMm;
  // A page that prints as zero (or less than a point) is no page any reader can show.
  if (!(widthPt >= 1 && heightPt >= 1)) {
    return exportFailure(ExportErrorCode::failed, "stránka by byla menší než jeden bod");
  }
  // Readers refuse numbers this large; no real sheet comes near (A0 is 3370 points long).
  if (widthPt > kFar / 10 || heightPt > kFar / 10) {
    return exportFailure(ExportErrorCode::failed, "stránka by byla větší než 350 m");
  }
  if (!input.layout) return exportFailure(ExportErrorCode::empty);

  try {
    const SceneLayout& layout = *input.layout;
    const SceneLayout* model = !layout.isModel && input.model ? input.model.get() : nullptr;
    std::size_t total = layout.batches.size();
    if (model) total += layout.viewports.size() * model->batches.size();

    DeflateSink sink(kDeflateLevel);
    PdfContentWriter w(sink, input, progress, total, layers);
    const Affine m = pageTransform(page, range);
    const P lo = apply(m, range.minX, range.minY);
    const P hi = apply(m, range.maxX, range.maxY);
    const ClipBox pageBox{lo.x, lo.y, hi.x, hi.y};
    const std::unordered_set<std::string> hidden(input.hidden.begin(), input.hidden.end());

    w.text("1 J 1 j\nq ");
    w.point(lo);
    w.num(hi.x - lo.x);
    w.text(" ");
    w.num(hi.y - lo.y);
    w.text(" re W n\n");
    w.passes(layout.batches, hidden, m, pageBox);
    if (input.texts) {
      usedText = w.texts(*input.texts, input.layoutIndex, layout.originX, layout.originY, hidden, m,
                         pageBox) ||
                 usedText;
    }

    if (model) {
      for (const scene::SceneViewport& vp : layout.viewports) {
        const P a = apply(m, vp.cx - vp.width / 2, vp.cy - vp.height / 2);
        const P b = apply(m, vp.cx + vp.width / 2, vp.cy + vp.height / 2);
        const ClipBox box{
            std::max(std::min(a.x, b.x), pageBox.x0), std::max(std::min(a.y, b.y), pageBox.y0),
            std::min(std::max(a.x, b.x), pageBox.x1), std::min(std::max(a.y, b.y), pageBox.y1)};
        // Also skips a viewport whose size or view is not a number.
        if (!(box.x1 > box.x0 && box.y1 > box.y0)) continue;
        const Affine v = viewportTransform(vp, *model);
        if (!finite(v)) continue;
        w.text("q ");
        w.point(a);
        w.num(b.x - a.x);
        w.text(" ");
        w.num(b.y - a.y);
        w.text(" re W n\n");
        w.resetState();
        std::unordered_set<std::string> frozen = hidden;
        frozen.insert(vp.frozenLayers.begin(), vp.frozenLayers.end());
        w.passes(model->batches, frozen, scene::compose(m, v), box);
        if (input.texts) {
          usedText = w.texts(*input.texts, 0, model->originX, model->originY, frozen,
                             scene::compose(m, v), box) ||
                     usedText;
        }
        w.text("Q\n");
        w.resetState();
      }
    }
    w.text("Q\n");
    PdfPage out{sink.finish(), widthPt, heightPt};
    if (progress && !progress(1.0)) return exportFailure(ExportErrorCode::cancelled);
    return out;
  } catch (const Cancelled&) {
    return exportFailure(ExportErrorCode::cancelled);
  } catch (const std::bad_alloc&) {
    return exportFailure(ExportErrorCode::failed, "nedostatek paměti");
  } catch (const std::exception& e) {
    return exportFailure(ExportErrorCode::failed, e.what());
  }
}

}  // namespace

ExportResultOf<Bytes> buildPdf(const PdfInput& input, const PdfProgress& progress,
                               std::chrono::system_clock::time_point created) {
  return buildPdfPages(std::span<const PdfInput>(&input, 1), progress, created);
}

ExportResultOf<Bytes> buildPdfPages(std::span<const PdfInput> inputs, const PdfProgress& progress,
                                    std::chrono::system_clock::time_point created) {
  if (inputs.empty()) return exportFailure(ExportErrorCode::empty);
  try {
    LayerTable layers;
    PdfShared shared;
    std::vector<PdfPage> pages;
    const double n = static_cast<double>(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      // Each page has its share of the progress, in order.
      const PdfProgress share = progress ? PdfProgress([&progress, i, n](double f) {
        return progress((static_cast<double>(i) + f) / n);
      })
                                         : PdfProgress();
      auto page = buildPage(inputs[i], share, inputs[i].layers ? &layers : nullptr, shared.text);
      if (!page) return std::unexpected(page.error());
      pages.push_back(std::move(*page));
    }
    shared.layers = std::move(layers.names);
    return writePdfDocument(pages, shared, inputs.front().title, created);
  } catch (const std::bad_alloc&) {
    return exportFailure(ExportErrorCode::failed, "nedostatek paměti");
  }
}

namespace {

// Maps every two-byte code of the text font to the same UTF-16 unit, the surrogates aside.
std::string toUnicodeMap() {
  std::string rows;
  int count = 0;
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Tavrin-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  const auto flush = [&] {
    if (count == 0) return;
    out += std::to_string(count) + " beginbfrange\n" + rows + "endbfrange\n";
    rows.clear();
    count = 0;
  };
  char row[32];
  for (unsigned hi = 0; hi < 0x100; ++hi) {
    if (hi >= 0xD8 && hi <= 0xDF) continue;
    std::snprintf(row, sizeof row, "<%02X00> <%02XFF> <%02X00>\n", hi, hi, hi);
    rows += row;
    if (++count == 100) flush();
  }
  flush();
  out += "endcmap\nCMapName currentdict /CMapResource defineresource pop\nend\nend\n";
  return out;
}

}  // namespace

Bytes writePdfDocument(std::span<const PdfPage> pages, const PdfShared& shared,
                       std::string_view title, std::chrono::system_clock::time_point created) {
  const bool layers = !shared.layers.empty();
  Bytes file;
  std::size_t total = 4096 + shared.layers.size() * 64;
  for (const PdfPage& p : pages) total += p.content.size() + 256;
  file.reserve(total);
  std::vector<std::size_t> offsets;
  const auto append = [&file](std::string_view t) { file.insert(file.end(), t.begin(), t.end()); };
  const auto object = [&](std::size_t number, std::string_view dict) {
    if (offsets.size() < number) offsets.resize(number);
    offsets[number - 1] = file.size();
    std::string head;
    appendInt(head, number);
    head += " 0 obj\n";
    append(head);
    append(dict);
    append("\nendobj\n");
  };
  const auto ref = [](std::size_t number) {
    std::string r;
    appendInt(r, number);
    r += " 0 R";
    return r;
  };
  const std::size_t n = pages.size();
  const std::size_t info = 3 + 2 * n;
  const std::size_t firstLayer = info + 1;
  const std::size_t font = firstLayer + shared.layers.size();

  append(layers ? "%PDF-1.5\n\x25\xE2\xE3\xCF\xD3\n" : "%PDF-1.4\n\x25\xE2\xE3\xCF\xD3\n");
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (layers) {
    std::string all;
    for (std::size_t i = 0; i < shared.layers.size(); ++i) {
      if (i) all += ' ';
      all += ref(firstLayer + i);
    }
    catalog +=
        " /OCProperties << /OCGs [" + all + "] /D << /Order [" + all + "] /ON [" + all + "] >> >>";
  }
  catalog += " >>";
  object(1, catalog);
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) kids += ' ';
    kids += ref(3 + 2 * i);
  }
  std::string pagesDict = "<< /Type /Pages /Kids [" + kids + "] /Count ";
  appendInt(pagesDict, n);
  pagesDict += " >>";
  object(2, pagesDict);
  std::string resources = "<<";
  if (layers) {
    resources += " /Properties <<";
    for (std::size_t i = 0; i < shared.layers.size(); ++i) {
      resources += " /L";
      appendInt(resources, i);
      resources += ' ' + ref(firstLayer + i);
    }
    resources += " >>";
  }
  if (shared.text) resources += " /Font << /T " + ref(font) + " >>";
  resources += " >>";
  for (std::size_t i = 0; i < n; ++i) {
    const PdfPage& p = pages[i];
    std::string pageDict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    appendNumber(pageDict, p.widthPt);
    pageDict += ' ';
    appendNumber(pageDict, p.heightPt);
    pageDict += "] /Contents " + ref(4 + 2 * i) + " /Resources " + resources + " >>";
    object(3 + 2 * i, pageDict);
    offsets.resize(std::max(offsets.size(), 4 + 2 * i));
    offsets[3 + 2 * i] = file.size();
    std::string head;
    appendInt(head, 4 + 2 * i);
    head += " 0 obj\n<< /Length ";
    appendInt(head, p.content.size());
    head += " /Filter /FlateDecode >>\nstream\n";
    append(head);
    file.insert(file.end(), p.content.begin(), p.content.end());
    append("\nendstream\nendobj\n");
  }

  const std::time_t t = std::chrono::system_clock::to_time_t(created);
  std::tm utc{};
  gmtime_r(&t, &utc);
  // Room for every field at its widest int, so that no date is ever cut short.
  char date[80];
  std::snprintf(date, sizeof date, "D:%04d%02d%02d%02d%02d%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  object(info, "<< /Title " + pdfHexText(title) + " /Producer " + pdfHexText("Tavrin") +
                   " /CreationDate (" + date + ") >>");
  for (std::size_t i = 0; i < shared.layers.size(); ++i) {
    object(firstLayer + i, "<< /Type /OCG /Name " + pdfHexText(shared.layers[i]) + " >>");
  }
  if (shared.text) {
    // A standard font, not embedded: the text is never painted (render mode 3), it only
    // carries the characters, so no reader needs the glyphs.
    object(font,
           "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
           "/DescendantFonts [" +
               ref(font + 1) + "] /ToUnicode " + ref(font + 3) + " >>");
    object(font + 1,
           "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo "
           "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
               ref(font + 2) + " /DW 500 /CIDToGIDMap /Identity >>");
    object(font + 2,
           "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-166 -225 1000 "
           "931] /ItalicAngle 0 /Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 >>");
    const std::string map = toUnicodeMap();
    std::string stream = "<< /Length ";
    appendInt(stream, map.size());
    stream += " >>\nstream\n" + map + "endstream";
    object(font + 3, stream);
  }

  const std::size_t xref = file.size();
  std::string tail = "xref\n0 ";
  appendInt(tail, offsets.size() + 1);
  tail += "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    tail += entry;
  }
  tail += "trailer\n<< /Size ";
  appendInt(tail, offsets.size() + 1);
  tail += " /Root 1 0 R /Info " + ref(info) + " >>\nstartxref\n";
  appendInt(tail, xref);
  tail += "\n%%EOF\n";
  append(tail);
  return file;
}

Bytes writePdfFile(std::span<const std::uint8_t> content, double widthPt, double heightPt,
                   std::string_view title, std::chrono::system_clock::time_point created) {
  const PdfPage page{Bytes(content.begin(), content.end()), widthPt, heightPt};
  return writePdfDocument(std::span<const PdfPage>(&page, 1), {}, title, created);
}

}  // namespace tavrin::exporting
