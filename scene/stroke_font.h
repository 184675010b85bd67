#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The single-line stroke font every text is drawn with, read from a LibreCAD font file
// (LFF, "LibreCAD Font 1"). Font units: capitals stand on the baseline y = 0 and reach
// y = 9; a text of height h is drawn at h / 9 drawing units per font unit.
namespace tavrin::scene {

struct Glyph {
  // Each stroke is a flat point list x0, y0, x1, y1, … of at least two points; a dot is
  // one point given twice.
  std::vector<std::vector<double>> strokes;
  // The largest x of any point of the glyph's lines (references included); 0 when none is
  // positive.
  double width = 0;
};

// The code point drawn in place of `cp` when the font lacks it (dashes as hyphen-minus,
// typographic quotes as straight ones, bullet as middle dot, ellipsis as one full stop,
// Ø and ⌀ as ∅), or none.
std::optional<char32_t> glyphSubstitute(char32_t cp) noexcept;

// A parsed font. Glyphs are built on first use and cached per code point, failures
// included, so each code point is built at most once for the font's life; parsing only
// splits the file into glyph blocks.
//
// Thread-safe: a scene build looks glyphs up from several threads at once. The cache
// fills on first use under a lock; a code point of the direct table, once built, is read
// without one.
class StrokeFont {
 public:
  // Reads the file's text. None when it holds no glyph header at all (not a font).
  static std::optional<StrokeFont> parse(std::string_view text);

  // Movable, not copyable: the lookup table points into the glyph cache.
  StrokeFont(StrokeFont&&) noexcept = default;
  StrokeFont& operator=(StrokeFont&&) noexcept = default;
  StrokeFont(const StrokeFont&) = delete;
  StrokeFont& operator=(const StrokeFont&) = delete;

  // A second font for the code points this one lacks (Greek, for one). Its glyphs are
  // moved onto this font's grid: the baseline and cap height of its "H" onto this font's,
  // scaled alike in x and y, and each glyph's left edge to x = 0, as this font draws
  // them. Set before the font is shared between threads.
  void setFallback(StrokeFont fallback);

  // Whether the font holds `cp` or its substitute, itself or through its fallback.
  [[nodiscard]] bool has(char32_t cp) const;
  // The glyph of `cp` (or of its substitute), null when the font has neither. The
  // pointer stays valid for the font's life.
  [[nodiscard]] const Glyph* glyph(char32_t cp) const;
  // Builds `cp` from its lines, following references at most four levels deep; none
  // when the font has no lines for it. Does not touch the cache.
  // `work`: the lines a glyph may still read, its references' lines included.
  [[nodiscard]] std::optional<Glyph> build(char32_t cp, int depth, std::size_t& work) const;
  // The pen advance of one character in font units: word spacing for a space or a
  // no-break space, four of them for a tab, else the glyph's width (or that of "?", or 6)
  // plus letter spacing.
  [[nodiscard]] double advance(char32_t cp) const;
  // The width of a line of UTF-8 text in font units: the advances without the letter
  // spacing of the last character, never below 0.
  [[nodiscard]] double measure(std::string_view text) const;

  [[nodiscard]] double letterSpacing() const noexcept { return m_letterSpacing; }
  [[nodiscard]] double wordSpacing() const noexcept { return m_wordSpacing; }
  [[nodiscard]] double lineSpacingFactor() const noexcept { return m_lineSpacingFactor; }
  // Code points with a glyph block in the file.
  [[nodiscard]] std::size_t size() const noexcept { return m_raw.size(); }

 private:
  StrokeFont() = default;

  // A glyph's block of command lines within `m_text`.
  struct Block {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };

  // Code points below this are looked up in `m_direct` first: the scripts most drawings
  // are written in, where a hash lookup per character would show in the build time.
  static constexpr char32_t kDirectLimit = 0x800;

  struct Cache {
    std::mutex mutex;
    // Guarded by `mutex`; nodes never move, so glyph pointers stay valid.
    std::unordered_map<char32_t, std::optional<Glyph>> glyphs;
    // Per code point below kDirectLimit: null until first looked up, then the glyph or
    // kMissing. Published after the glyph is in `glyphs`.
    std::array<std::atomic<const Glyph*>, kDirectLimit> direct{};
  };

  std::string m_text;
  std::unordered_map<char32_t, Block> m_raw;
  // Behind a pointer so the font stays movable.
  std::unique_ptr<Cache> m_cache = std::make_unique<Cache>();
  std::unique_ptr<StrokeFont> m_fallback;
  // Fallback font units to this font's: y' = (y - m_fallbackBase) * m_fallbackScale.
  double m_fallbackBase = 0;
  double m_fallbackScale = 1;
  double m_letterSpacing = 3;
  double m_wordSpacing = 6.75;
  double m_lineSpacingFactor = 1;
};

}  // namespace tavrin::scene
