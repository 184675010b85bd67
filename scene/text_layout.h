#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/drawing.h"
#include "scene/affine.h"
#include "scene/scene.h"

// Layout of single-line and paragraph texts, free of any drawing: where each line goes,
// how wide it is and which box it is indexed with. Font units throughout (capital height
// 9); the scene builder scales them by height / 9 and draws the glyphs. Texts are UTF-8.
namespace tavrin::scene {

class StrokeFont;

// Measures with the stroke font, or, when there is none, 9 font units per UTF-16 code
// unit so that texts still get a box to be found by. Does not own the font.
class TextMetrics {
 public:
  explicit TextMetrics(const StrokeFont* font) noexcept : m_font(font) {}

  [[nodiscard]] double advance(char32_t cp) const;
  // What `measure` takes off after a line whose last character is `last`: the font's
  // letter spacing, except after a space, a no-break space or a tab.
  [[nodiscard]] double trailing(char32_t last) const noexcept;
  [[nodiscard]] double measure(std::string_view text) const;
  [[nodiscard]] const StrokeFont* font() const noexcept { return m_font; }

 private:
  const StrokeFont* m_font;
};

// White space as text search and paragraph text see it: ASCII blanks and line breaks,
// the no-break spaces, the Unicode space separators and U+FEFF.
bool isWhiteSpace(char32_t cp) noexcept;

// Plain text of paragraph-text content: formatting codes removed, paragraph breaks as
// line feeds, "%%" codes replaced. Never fails: an unknown code loses its backslash, an
// argument code without its ";" swallows the rest.
std::string stripMtext(std::string_view content);

// A dimension's measurement rounded to two decimals (halves up, on the decimal the value
// prints as), shortest form, decimal comma: 12.5 → "12,5", 0.125 → "0,13",
// -2.345 → "-2,34". Empty when absent or not finite.
std::string formatMeasurement(std::optional<double> value);

// Where a single-line text goes: glyph point p (font units) lands at
// anchor + rotation · mirror · oblique · scale(sx, sy) · (p + (dx, dy)), in the entity's
// object coordinate system.
struct LinePlacement {
  loader::Point3 anchor;
  double rotation = 0;  // radians
  double sx = 1;
  double sy = 1;
  double dx = 0;
  double dy = 0;
};

// Places a single-line text of measured width `width` (font units) by its height, width
// factor, rotation and alignment; `style` is its text style, null when the drawing has
// none of that name.
LinePlacement placeLine(const loader::TextData& text, const loader::TextStyle* style, double width);

// The text's transform from font units to the coordinates of `parent`: placement,
// oblique angle (entity, else style, degrees) and mirroring by `generation` (2 backwards,
// 4 upside down).
Affine lineTransform(const Affine& parent, const std::optional<loader::Point3>& extrusion,
                     const loader::TextData& text, const loader::TextStyle* style,
                     const LinePlacement& placement);

// Cuts one paragraph into lines no wider than `wrapWidth` font units (infinite: no
// wrapping), breaking only at white space other than no-break spaces; a word wider than
// the width keeps a line of its own.
std::vector<std::string> wrapParagraph(std::string_view paragraph, double wrapWidth,
                                       const TextMetrics& metrics);

struct ParagraphLine {
  std::string text;
  // Start of the baseline relative to the insertion point, and the line's width.
  double x = 0;
  double y = 0;
  double width = 0;
};

struct ParagraphLayout {
  std::vector<ParagraphLine> lines;
  // The box indexed for search.
  Bounds box;
  // The lines joined by single spaces, white space collapsed, ends trimmed.
  std::string indexText;
};

// Columns of a paragraph text, in font units: lines fill a column until the next one would
// reach below its height, then go on at the top of the next column.
struct ColumnFlow {
  // The height of each column; columns past the list take the last one. A height that is
  // not positive holds any number of lines.
  std::vector<double> heights;
  // From one column's start to the next one's: column width plus gutter.
  double advance = 0;
  // How many columns there are, the last taking whatever does not fit in the others; 0 for
  // as many as the text needs.
  std::size_t count = 0;
};

// Lays out the plain text of a paragraph text: line feeds split paragraphs, each wrapped
// to `wrapWidth`, lines `lineSpacing` × 15 apart, the block placed by `attachment` (1–9,
// top left to bottom right; other values count as 1), flowing through `columns` when
// given. None when the text is empty or only white space.
std::optional<ParagraphLayout> layoutParagraph(std::string_view plain, double wrapWidth,
                                               double lineSpacing, int attachment,
                                               const TextMetrics& metrics,
                                               const ColumnFlow* columns = nullptr);

}  // namespace tavrin::scene
