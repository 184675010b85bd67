/*
 * Holds constexpr tables of commands, operands and options, and derives from them the argument
 * parser, the Czech help, the roff sections of the manual and a bash completion script. The
 * commands refer to the option and operand arrays through spans, so those arrays stand above them
 * and live as long as the program. Parsing turns the raw words into operands and option values
 * that point back into the table, with numbers and choices already checked. The accessors of the
 * parsed result then look options up by their long name. The text generators walk the same rows in
 * table order, so the order of rows is visible to users.
 */
#include "host/cli/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tavrin::cli {

namespace {

using Kind = ValueKind;

// A bash extended glob of file extensions. It is written between single quotes into the completion
// script, so it must not contain a single quote itself.
constexpr std::string_view kDrawingFiles = "@(dxf|DXF|dwg|DWG)";

// These spellings are what the parser hands back, whatever letter case was typed. The value names
// in the option rows that use the lists are written out by hand, so a new entry must be added
// there as well.
constexpr std::array<std::string_view, 6> kPapers{"A4", "A3", "A2", "A1", "A0", "layout"};
constexpr std::array<std::string_view, 3> kOrientations{"auto", "portrait", "landscape"};
// A list with one entry still has an effect: the parser rejects any other word with "--range:
// extents".
constexpr std::array<std::string_view, 1> kRanges{"extents"};
constexpr std::array<std::string_view, 4> kFormats{"pdf", "png", "jpg", "gif"};

// Copied into the option arrays of info, view and export, so a change here reaches all three. The
// kind is Text because a name and an index share the option; the parser passes either on
// unchecked.
constexpr OptionSpec kLayout{
    .name = "--layout",
    .kind = Kind::Text,
    .valueName = "NÁZEV|ČÍSLO",
    .manualValue = "NAME|INDEX",
    .help = "rozvržení podle názvu nebo pořadí (0 je modelový prostor)",
    .manual =
        "The layout of that name or index; 0 is model space, the default. An unknown "
        "layout lists the drawing's layouts and exits with status 1.",
};

// Both bounds are inclusive and are tested when the value is parsed. The GIF limit appears only in
// the texts: the parser knows no format and lets 5000 through for each of them. The view command
// has a row of its own under the same name, whose bounds have to be changed separately.
constexpr OptionSpec kLongSide{
    .name = "--long-side",
    .kind = Kind::Integer,
    .valueName = "N",
    .manualValue = "N",
    .minimum = 16,
    .maximum = 8192,
    .help = "delší strana obrázku v pixelech, 16 až 8192 (GIF nejvýše 4000)",
    .manual =
        "Images only: the longer side of the image in pixels, 16 to 8192 (GIF at most "
        "4000).",
};

// A row without a kind is a switch, as Flag is the default. The array's size is deduced, so a row
// can be added without touching a count. Links between options, such as --exact needing --search,
// are stated in the help texts only; the parser accepts each option alone. Points and radii are
// Text and leave the parser as typed.
constexpr std::array kInfoOptions{
    OptionSpec{
        .name = "--texts",
        .help = "přidá rejstřík textů výkresu",
        .manual = "Adds the drawing's text index to the output.",
    },
    OptionSpec{
        .name = "--search",
        .kind = Kind::Text,
        .valueName = "DOTAZ",
        .manualValue = "QUERY",
        .help = "přidá texty, které obsahují DOTAZ, v pořadí zobrazení",
        .manual = "Adds the texts that contain QUERY, in reading order, with a snippet around "
                  "each hit (at most 5000). Case and diacritics are ignored unless --exact is "
                  "given.",
    },
    OptionSpec{
        .name = "--exact",
        .help = "s --search: velikost písmen a diakritika se musí shodovat",
        .manual = "With --search: case and diacritics must match.",
    },
    OptionSpec{
        .name = "--whole-word",
        .help = "s --search: jen celá slova",
        .manual = "With --search: the query must stand as a whole word.",
    },
    kLayout,
    OptionSpec{
        .name = "--pick",
        .kind = Kind::Text,
        .valueName = "X,Y",
        .manualValue = "X,Y",
        .help = "přidá vlastnosti nejvrchnějšího objektu v bodě X,Y (jednotky výkresu)",
        .manual = "Adds the properties of the topmost shown entity at X,Y (drawing units) of "
                  "the layout: type, layer and block chain, colour, linetype, lineweight, text, "
                  "attributes, length, area, radius, the dimension's measurement. It is looked "
                  "for within --snap R, or without it within half a percent of the layout's "
                  "extent.",
    },
    OptionSpec{
        .name = "--measure",
        .kind = Kind::Text,
        .valueName = "X1,Y1,X2,Y2[,…]",
        .manualValue = "X1,Y1,X2,Y2[,...]",
        .help = "přidá vzdálenost a délku lomené čáry body (jednotky výkresu)",
        .manual = "Adds the distance between two points, or the length of the broken line "
                  "through more, in drawing units.",
    },
    OptionSpec{
        .name = "--area",
        .help = "s --measure: také plocha uzavřeného mnohoúhelníku body",
        .manual = "With --measure: also the area of the closed polygon through the points.",
    },
    OptionSpec{
        .name = "--snap",
        .kind = Kind::Text,
        .valueName = "R",
        .manualValue = "R",
        .help = "s --measure: přichytí body ke koncovým, středovým a nejbližším bodům do "
                "vzdálenosti R",
        .manual = "With --measure: snaps each point to the nearest end point, middle or centre "
                  "within R drawing units, else to the nearest point of any entity (0, the "
                  "default: no snapping). With --pick: the search radius.",
    },
};

// The last row is hidden: the parser accepts it like the others, but the help, the manual and the
// offered completions skip it, which is why it carries no help or manual text.
constexpr std::array kViewOptions{
    kLayout,
    OptionSpec{
        .name = "--screenshot",
        .kind = Kind::File,
        .valueName = "SOUBOR.png",
        .manualValue = "OUT.png",
        .files = "png",
        .help = "uloží první snímek okna jako PNG a skončí",
        .manual = "Saves the first frame as a PNG image and exits.",
    },
    OptionSpec{
        .name = "--image",
        .kind = Kind::File,
        .valueName = "SOUBOR.png",
        .manualValue = "OUT.png",
        .files = "png",
        .help = "uloží obraz rozvržení vykreslený oknem mimo obrazovku a skončí",
        .manual = "Saves the window's offscreen picture of the layout's extents, planned as "
                  "export plans a PNG, and exits.",
    },
    OptionSpec{
        .name = "--long-side",
        .kind = Kind::Integer,
        .valueName = "N",
        .manualValue = "N",
        .minimum = 16,
        .maximum = 8192,
        .help = "s --image: delší strana obrázku v pixelech, 16 až 8192 (výchozí 4000)",
        .manual = "With --image: the longer side of the picture in pixels, 16 to 8192 (4000 by "
                  "default).",
    },
    OptionSpec{
        .name = "--zoom-window",
        .kind = Kind::Text,
        .valueName = "X1,Y1,X2,Y2",
        .hidden = true,
    },
};

// The extension pattern of --output knows jpeg, while --format does not: "--format jpeg" is
// refused with "--format: pdf, png, jpg nebo gif". Rules that join several options, such as a
// format agreeing with the file's extension, are not tested during parsing.
constexpr std::array kExportOptions{
    OptionSpec{
        .name = "--output",
        .shortName = "-o",
        .kind = Kind::File,
        .valueName = "VÝSTUP",
        .manualValue = "OUT",
        .files = "@(pdf|png|jpg|jpeg|gif)",
        .help = "soubor .pdf, .png, .jpg nebo .gif, složka pro navržené názvy, - pro stdout",
        .manual = "The file to write; its extension chooses the format. A folder takes the "
                  "names the program proposes (and is required for several drawings or "
                  "--all-layouts); - writes to standard output and needs --format.",
    },
    OptionSpec{
        .name = "--format",
        .kind = Kind::Choice,
        .valueName = "pdf|png|jpg|gif",
        .manualValue = "pdf|png|jpg|gif",
        .choices = kFormats,
        .help = "formát pro složku (výchozí pdf) nebo pro -o -",
        .manual = "The format when the output is a folder (PDF by default) or standard output; "
                  "with a file it must agree with the file's extension.",
    },
    kLayout,
    OptionSpec{
        .name = "--all-layouts",
        .help = "každé neprázdné rozvržení papíru do vlastního souboru, nebo do jednoho PDF "
                "po stránkách (jinak model)",
        .manual = "Exports every paper layout that has something on it, in tab order, each "
                  "into a file of its own in the output folder, or, with one drawing and a "
                  ".pdf file (or - and --format pdf), as the pages of one PDF, each page the "
                  "size of its sheet; a drawing without one exports model space.",
    },
    OptionSpec{
        .name = "--paper",
        .kind = Kind::Choice,
        .valueName = "A4..A0|layout",
        .manualValue = "A4|A3|A2|A1|A0|layout",
        .choices = kPapers,
        .help = "PDF: velikost papíru (výchozí A3); layout = rozsah výkresu 1 mm na jednotku",
        .manual = "PDF only: the paper size, in any letter case; A3 by default. layout makes the "
                  "page the drawing's extents at 1 mm per drawing unit.",
    },
    OptionSpec{
        .name = "--orientation",
        .kind = Kind::Choice,
        .valueName = "auto|portrait|landscape",
        .manualValue = "auto|portrait|landscape",
        .choices = kOrientations,
        .help = "PDF: orientace stránky (auto podle tvaru výkresu)",
        .manual = "PDF only: the page orientation; auto (the default) follows the shape of the "
                  "drawing.",
    },
    kLongSide,
    OptionSpec{
        .name = "--dark",
        .help = "obrázky: tmavé pozadí jako na obrazovce",
        .manual = "Images only: the dark theme (light lines on a dark background) instead of the "
                  "light one.",
    },
    OptionSpec{
        .name = "--mono",
        .help = "vše černě (na tmavém pozadí bíle)",
        .manual = "Draws every line and fill black (white on the dark theme).",
    },
    OptionSpec{
        .name = "--no-lineweights",
        .help = "všechny čáry tenké, bez tlouštěk",
        .manual = "Draws every line as a thin line, ignoring lineweights.",
    },
    OptionSpec{
        .name = "--range",
        .kind = Kind::Choice,
        .valueName = "extents",
        .manualValue = "extents",
        .choices = kRanges,
        .help = "rozsah exportu: celé rozvržení (jediný rozsah bez okna)",
        .manual = "Exports the extents of the layout (the default, and the only range without a "
                  "window).",
    },
    OptionSpec{
        .name = "--window",
        .kind = Kind::Text,
        .valueName = "X1,Y1,X2,Y2",
        .manualValue = "X1,Y1,X2,Y2",
        .help = "rozsah exportu: obdélník v souřadnicích výkresu (místo --range)",
        .manual = "Exports exactly this rectangle of the layout, two opposite corners in the "
                  "drawing's coordinates, instead of its extents.",
    },
    OptionSpec{
        .name = "--scale",
        .kind = Kind::Text,
        .valueName = "fit|1:N|N:1",
        .manualValue = "fit|1:N|N:1",
        .help = "PDF: měřítko papír:výkres (výchozí fit = na stránku); 1:1 u listu = skutečná "
                "velikost",
        .manual = "PDF only: the scale of paper to drawing, in the drawing's unit ($INSUNITS, "
                  "millimetres when unset; a sheet's own unit, so 1:1 prints a sheet at its "
                  "real size). fit, the default, fills the page. What does not fit on the page "
                  "is cut around the middle of the range.",
    },
    OptionSpec{
        .name = "--no-pdf-layers",
        .help = "PDF: bez hladin k zapínání v prohlížeči (PDF 1.4)",
        .manual = "PDF only: leaves out the optional content groups that let a PDF reader switch "
                  "the drawing's layers (the file is then PDF 1.4).",
    },
    OptionSpec{
        .name = "--no-pdf-text",
        .help = "PDF: bez neviditelného textu k hledání",
        .manual = "PDF only: leaves out the invisible copy of the texts that makes them "
                  "searchable.",
    },
};

// The default of 256 is text only. When --size is absent the parser stores nothing and
// number("--size") returns an empty optional, so the caller has to supply the default.
constexpr std::array kThumbnailOptions{
    OptionSpec{
        .name = "--size",
        .kind = Kind::Integer,
        .valueName = "N",
        .manualValue = "N",
        .minimum = 16,
        .maximum = 8192,
        .help = "delší strana náhledu v pixelech, 16 až 8192 (výchozí 256)",
        .manual = "The longer side of the preview in pixels, 16 to 8192; 256 by default.",
    },
    OptionSpec{
        .name = "--render",
        .help = "vždy vykreslí výkres, i když nese vlastní náhled",
        .manual = "Always draws the drawing, even when it carries a preview of its own.",
    },
};

// Named arrays rather than inline lists, because the commands keep only spans to them and a
// temporary would be gone once its initializer ended.
constexpr std::array kOneDrawing{OperandSpec{"VÝKRES", "DRAWING", kDrawingFiles}};
constexpr std::array kThumbnailOperands{
    OperandSpec{"VÝKRES", "DRAWING", kDrawingFiles},
    OperandSpec{"VÝSTUP.png|.jpg", "OUT.png", "@(png|jpg|jpeg)"},
};

// The order of the rows is the order in the help, the manual and the completion. With repeatLast
// the operand list has no upper limit, but at least one operand is still required. The manual
// texts must stay free of line breaks, since the roff escaping looks only at the very first
// character for a control character.
constexpr std::array kCommands{
    CommandSpec{
        .name = "info",
        .operands = kOneDrawing,
        .repeatLast = true,
        .options = kInfoOptions,
        .help = "vypíše souhrn výkresu jako JSON (bez displeje)",
        .manual = "Reads the drawing through the same pipeline as the window and prints one JSON "
                  "object describing it (several drawings: one object per line, JSON Lines; "
                  "- reads standard input): format, version, header values, layers, layouts with "
                  "their entity counts, bounds and scene sizes, blocks, warnings and what was not "
                  "drawn. Progress goes to standard error when it is a terminal. Needs no "
                  "display.",
    },
    CommandSpec{
        .name = "view",
        .operands = kOneDrawing,
        .options = kViewOptions,
        .help = "otevře výkres v prostém okně, případně uloží jeho obraz",
        .manual = "Opens a plain window with just the drawing, zoomed to its extents. Needs a "
                  "display.",
    },
    CommandSpec{
        .name = "export",
        .operands = kOneDrawing,
        .repeatLast = true,
        .options = kExportOptions,
        .help = "uloží rozvržení jako vektorové PDF nebo jako obrázek (bez displeje)",
        .manual = "Exports a layout of each drawing without a display (- reads standard input), "
                  "one after the other, continuing past failures; the exit status is the "
                  "highest of theirs. The format follows the extension of the output: .pdf writes "
                  "a vector PDF, .png, .jpg (or .jpeg) and .gif an "
                  "image. Layers that are off or frozen in the drawing are left out, as the "
                  "window does on opening. The file is written under a temporary name and "
                  "renamed over the output when complete, so a failed export never leaves a "
                  "partial file or harms an earlier one. The written path is printed.",
    },
    CommandSpec{
        .name = "thumbnail",
        .operands = kThumbnailOperands,
        .options = kThumbnailOptions,
        .help = "uloží náhled modelového prostoru pro správce souborů (bez displeje)",
        .manual = "Writes a small preview of the drawing's model space, for file managers; see "
                  "THUMBNAILER. A preview the drawing carries (a DWG's header picture, a DXF's "
                  "THUMBNAILIMAGE section) at least as large as asked is scaled down and used "
                  "instead of drawing, which then costs only the read. The picture is written into "
                  "the output file itself, which a "
                  "thumbnail cache may hold open. Needs no display.",
    },
};

// Concatenation without `"literal" + std::string`, about which GCC 12 at -O3 warns falsely
// (-Wrestrict).
std::string cat(std::initializer_list<std::string_view> parts) {
  // The parts are views and are copied here. Temporaries such as the result of std::to_string in a
  // call's list live until the end of the full expression, so they are still valid at this point.
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

bool isHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

char lowerAscii(char c) {
  // Changes only A to Z, independent of the locale. The bytes of multi-byte UTF-8 letters pass
  // through untouched.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // Ranges of different length compare unequal, so a mere prefix of a choice does not match.
  return std::ranges::equal(a, b, [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string quoted(std::string_view text) {
  std::string q = "„";
  q += text;
  q += "“";
  return q;
}

// "a, b nebo c"
std::string alternatives(std::span<const std::string_view> choices) {
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // The last separator differs: three choices give "auto, portrait nebo landscape", and a single
    // one gets no separator at all.
    if (i > 0) text += i + 1 == choices.size() ? " nebo " : ", ";
    text += choices[i];
  }
  return text;
}

// Matches the whole name exactly and in its letter case, so abbreviations are not recognised. The
// short name is compared only when there is one; otherwise an empty name would match the first
// option without a short form. Returns null for an unknown name.
const OptionSpec* findOption(const CommandSpec& command, std::string_view name) {
  for (const OptionSpec& o : command.options) {
    if (o.name == name || (!o.shortName.empty() && o.shortName == name)) return &o;
  }
  return nullptr;
}

// Returns the value to store, or a Czech message that starts with the option's long name even if
// the short one was typed. Text and file values pass through unchanged, including empty ones.
std::expected<std::string, std::string> checkedValue(const OptionSpec& option,
                                                     std::string_view value) {
  switch (option.kind) {
    case Kind::Integer: {
      std::int64_t n = 0;
      const char* end = value.data() + value.size();
      const auto [ptr, ec] = std::from_chars(value.data(), end, n);
      // from_chars stops at the first character that is not part of the number, so comparing ptr
      // with end is what rejects "100px". A leading plus sign or space fails as well, and a number
      // too large for 64 bits sets ec. For --size, 16 and 8192 pass while 15 and 8193 do not.
      if (value.empty() || ec != std::errc() || ptr != end || n < option.minimum ||
          n > option.maximum) {
        return std::unexpected(cat({option.name, ": celé číslo ", std::to_string(option.minimum),
                                    " až ", std::to_string(option.maximum)}));
      }
      // The text is stored as typed, so "0256" keeps its zero; number() converts it again when
      // asked.
      return std::string(value);
    }
    case Kind::Choice:
      for (const std::string_view choice : option.choices) {
        // Returns the table's spelling, not the user's: "a4" becomes "A4" and "PDF" becomes "pdf".
        // Callers can therefore compare the stored value exactly.
        if (equalIgnoringCase(choice, value)) return std::string(choice);
      }
      return std::unexpected(cat({option.name, ": ", alternatives(option.choices)}));
    case Kind::Flag:
    case Kind::Text:
    case Kind::File: break;
  }
  return std::string(value);
}

std::string operandsText(const CommandSpec& command) {
  std::string text;
  for (const OperandSpec& operand : command.operands) {
    text += ' ';
    text += operand.name;
  }
  // The ellipsis is joined to the last operand without a space, giving " VÝKRES…". The leading
  // space lets callers append the result directly to the command's name.
  if (command.repeatLast) text += "…";
  return text;
}

// Builds the left column of a command's help, for example "-o, --output VÝSTUP", or just "--dark"
// for a switch.
std::string optionLabel(const OptionSpec& o) {
  std::string label = o.shortName.empty() ? std::string() : cat({o.shortName, ", "});
  label += o.name;
  if (o.kind != Kind::Flag) {
    label += ' ';
    label += o.valueName;
  }
  return label;
}

// Roff: a leading dot or quote would start a request, a backslash an escape and a hyphen
// may be drawn as a dash.
std::string roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '-') {
      out += "\\-";
    } else if (c == '\\') {
      out += "\\e";
    } else {
      out += c;
    }
  }
  // The guard is needed only at the start, because a dot or quote is a control character just at
  // the beginning of a line. The \& prints nothing but makes the line ordinary text. It is tested
  // after the loop, on the escaped text. Double quotes are not escaped, so names and value names
  // placed inside quoted macro arguments must contain none.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// Writes one block for each command, separated by line breaks, with each visible option in
// brackets. An option with a short name is shown by that alone. The adjustment and hyphenation
// switched off at the start are turned on again at the end, otherwise the rest of the page would
// keep them off.
std::string manualSynopsis() {
  // Left-aligned and unhyphenated: the lines are lists of options, not prose.
  std::string s = ".ad l\n.nh\n.B tavrin\n.RI [ DRAWING ...]\n";
  for (const CommandSpec& c : kCommands) {
    // The .I macro is left open here and gets the operands as its arguments from the loop below.
    // Without arguments it would apply to the next input line, so this relies on each command
    // having an operand.
    s += cat({".br\n.B tavrin ", c.name, "\n.I"});
    for (const OperandSpec& operand : c.operands) s += cat({" ", operand.manualName});
    if (c.repeatLast) s += " ...";
    s += '\n';
    for (const OptionSpec& o : c.options) {
      if (o.hidden) continue;
      // .RB alternates roman and bold: the brackets are roman, the option bold. The quotes keep
      // the option and its value one argument, and \fP returns to bold after the italic value.
      s += cat({".RB [ \"", roff(o.shortName.empty() ? o.name : o.shortName)});
      if (o.kind != Kind::Flag) s += cat({" \\fI", roff(o.manualValue), "\\fP"});
      s += "\" ]\n";
    }
  }
  s += ".br\n.B tavrin\n.BR \\-\\-help | \\-h\n.br\n.B tavrin\n.BR \\-\\-version | \\-V\n.hy\n.ad "
       "b\n";
  return s;
}

// Writes each command as a tagged paragraph, with its options in an indented block below it. The
// general --help and --version entries follow outside those blocks.
std::string manualCommands() {
  std::string s;
  for (const CommandSpec& c : kCommands) {
    s += cat({".TP\n.BI \"", c.name, " \" \""});
    for (std::size_t k = 0; k < c.operands.size(); ++k) {
      s += cat({k ? " " : "", c.operands[k].manualName});
    }
    // .RS opens the indented block, which the .RE at the end of the -h entry closes. The two must
    // stay paired for each command, or the following commands would be indented ever deeper.
    s += cat({"\"\n", roff(c.manual), "\n.RS\n"});
    for (const OptionSpec& o : c.options) {
      if (o.hidden) continue;
      s += ".TP\n.B ";
      if (!o.shortName.empty()) s += cat({roff(o.shortName), ", "});
      s += roff(o.name);
      if (o.kind != Kind::Flag) s += cat({" \\fI", roff(o.manualValue), "\\fR"});
      s += cat({"\n", roff(o.manual), "\n"});
    }
    s +=
        cat({".TP\n.BR \\-h \", \" \\-\\-help\nPrints the help of ", c.name, " and exits.\n.RE\n"});
  }
  s += ".TP\n.BR \\-\\-help \", \" \\-h\nPrints a short usage summary.\n";
  s += ".TP\n.BR \\-\\-version \", \" \\-V\n"
       "Prints the program's version and those of the libraries it uses, and exits. Needs no "
       "display.\n";
  return s;
}

// The search goes on behind the inserted text, so a marker inside the replacement is not expanded
// again and the loop ends. The marker must not be empty, as an empty one is found at every
// position.
void replaceAll(std::string& text, std::string_view marker, const std::string& with) {
  for (auto at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + with.size())) {
    text.replace(at, marker.size(), with);
  }
}

}  // namespace

std::span<const CommandSpec> commands() {
  return kCommands;
}

// Takes the exact name in its letter case and returns null when there is no such command. The
// pointer leads into the static table and stays valid for the whole run.
const CommandSpec* findCommand(std::string_view name) {
  for (const CommandSpec& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Expects the long name with its dashes. An option typed as -o is found as "--output", because the
// stored entry points to the table row and not to the typed word.
bool ParsedArguments::has(std::string_view name) const {
  return std::ranges::any_of(options, [&](const OptionValue& o) { return o.option->name == name; });
}

std::optional<std::string> ParsedArguments::value(std::string_view name) const {
  // Searches from the back so that a repeated option overrides the earlier one: "--paper A4
  // --paper a3" gives "A3". A switch that was given yields an empty string, which differs from the
  // empty optional of an absent one.
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->option->name == name) return it->value;
  }
  return std::nullopt;
}

std::vector<std::string> ParsedArguments::values(std::string_view name) const {
  std::vector<std::string> all;
  for (const OptionValue& o : options) {
    if (o.option->name == name) all.push_back(o.value);
  }
  return all;
}

// Meant for options of kind Integer. The conversion's result is not looked at, so a text value
// that does not begin with a number would come back as 0. An absent option gives an empty
// optional.
std::optional<std::int64_t> ParsedArguments::number(std::string_view name) const {
  const std::optional<std::string> text = value(name);
  if (!text) return std::nullopt;
  std::int64_t n = 0;
  // Checked against the table when parsed.
  std::from_chars(text->data(), text->data() + text->size(), n);
  return n;
}

// Works in two passes: the first looks only for a help request, the second reads the words from
// left to right and stops at the first fault. Too few operands are noticed only at the end. The
// result keeps pointers to the command and its options, so the command must outlive it; those from
// the static table do.
std::expected<ParsedArguments, std::string> parseArguments(const CommandSpec& command,
                                                           std::span<const std::string_view> args) {
  ParsedArguments parsed;
  parsed.command = &command;
  for (const std::string_view arg : args) {
    // A word after "--" is an operand, so "info -- --help" names a file called --help and does not
    // ask for help.
    if (arg == "--") break;
    if (isHelp(arg)) {
      parsed.help = true;
      // Returns before any operand or option has been stored, so only the command and the help
      // flag are set.
      return parsed;
    }
  }
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" has to be tested before the dash check, or it would be looked up as an option. An
    // empty word counts as an operand too. The limit is the number of declared operands: a third
    // one for thumbnail is refused, while info and export take any number.
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      const std::size_t most = command.repeatLast ? SIZE_MAX : command.operands.size();
      if (parsed.operands.size() >= most) {
        return std::unexpected(cat({"přebývající argument ", quoted(arg)}));
      }
      parsed.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string_view> inlineValue;
    // Only long options are split at "=", so "-o=x.pdf" is looked up whole and is unknown. The
    // first "=" decides, and the value may hold more: "--search=a=b" searches for "a=b".
    if (arg.starts_with("--")) {
      if (const auto eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
    }
    const OptionSpec* option = findOption(command, name);
    if (!option) return std::unexpected(cat({"neznámá volba ", quoted(name)}));
    OptionValue given{option, {}};
    if (option->kind == Kind::Flag) {
      // Tests whether a value is present, not whether it has content, so "--dark=" is refused as
      // well.
      if (inlineValue) return std::unexpected(cat({"volba ", quoted(name), " nemá hodnotu"}));
    } else {
      std::string_view value;
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        // Takes the next word whatever it looks like and steps over it. This is how "--pick -5,3"
        // gets its negative coordinate and "-o -" its dash, neither being read as an option.
        value = args[++i];
      } else {
        return std::unexpected(cat({"volba ", quoted(name), " chce hodnotu ", option->valueName}));
      }
      auto checked = checkedValue(*option, value);
      if (!checked) return std::unexpected(checked.error());
      given.value = std::move(*checked);
    }
    // Repeated options are all kept in the order typed; value() and values() rely on that order.
    parsed.options.push_back(std::move(given));
  }
  if (parsed.operands.size() < command.operands.size()) {
    // The number of operands found is also the index of the first missing one. After one operand,
    // thumbnail reports "chybí VÝSTUP.png|.jpg".
    return std::unexpected(cat({"chybí ", command.operands[parsed.operands.size()].name}));
  }
  return parsed;
}

// The result is two lines ending in a line break, so it can be printed as it stands. The message
// is inserted unchanged and should carry no line break of its own.
std::string usageError(const CommandSpec& command, std::string_view message) {
  std::string text = "tavrin ";
  text += command.name;
  text += ": ";
  text += message;
  text += "\nNápověda: tavrin ";
  text += command.name;
  text += " --help\n";
  return text;
}

std::string overviewHelp() {
  std::string text =
      "Použití:\n"
      "  tavrin [VÝKRES…]       otevře okno prohlížeče s posledním z výkresů\n";
  for (const CommandSpec& c : kCommands) {
    text += cat({"  tavrin ", c.name, operandsText(c), " [VOLBY]\n"});
    // The description gets a line of its own because the usage can run past its column: "  tavrin
    // info VÝKRES… [VOLBY]" takes 29 columns, while descriptions start after 25.
    text += cat({"                         ", c.help, "\n"});
  }
  text +=
      "  tavrin --version       vypíše verzi programu a knihoven\n"
      "\n"
      "Volby příkazu vypíše „tavrin PŘÍKAZ --help“.\n";
  return text;
}

std::string commandHelp(const CommandSpec& command) {
  std::string text = cat({"Použití: tavrin ", command.name, operandsText(command), " [VOLBY]\n\n",
                          command.help, "\n\nVolby:\n"});
  // The rows are collected first because the padding depends on the widest label. The help texts
  // are held as views into the option table, the labels as strings of their own since they are
  // built here.
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const OptionSpec& o : command.options) {
    if (!o.hidden) rows.emplace_back(optionLabel(o), o.help);
  }
  rows.emplace_back("-h, --help", "vypíše tuto nápovědu");
  const auto width = [](const std::string& s) {
    // Columns in characters, not bytes: the labels carry Czech letters.
    return static_cast<std::size_t>(std::ranges::count_if(
        s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  };
  std::size_t column = 0;
  for (const auto& [label, help] : rows) column = std::max(column, width(label));
  for (const auto& [label, help] : rows) {
    // The widest label is followed by two spaces and the others by more. For thumbnail the widest
    // is "-h, --help" with 10 columns, so "--size N" with 8 gets 4 spaces. The subtraction cannot
    // wrap around, as column is the maximum of the same widths.
    text += cat({"  ", label, std::string(column - width(label) + 2, ' '), help, "\n"});
  }
  return text;
}

std::string manualPage(std::string_view manualTemplate) {
  std::string page(manualTemplate);
  // The line break belongs to the marker, so a marker must end its line in the template or it
  // stays as it is. Both generated sections end with a line break of their own.
  replaceAll(page, "@SYNOPSIS@\n", manualSynopsis());
  replaceAll(page, "@COMMANDS@\n", manualCommands());
  return page;
}

// Assembles one bash function in the order it runs: find the command, complete the value of the
// preceding option, then options, then commands, then operands. Names, choices and patterns are
// pasted into the shell text without escaping, so the table must keep them free of quotes and
// other shell syntax.
std::string bashCompletion() {
  // The same names in two forms: joined by "|" as a case pattern, and by spaces as a word list for
  // compgen.
  std::string names;
  for (const CommandSpec& c : kCommands) names += cat({names.empty() ? "" : "|", c.name});
  std::string words;
  for (const CommandSpec& c : kCommands) words += cat({words.empty() ? "" : " ", c.name});

  std::string s =
      "# bash completion for tavrin, made from the program's option table\n"
      "_tavrin() {\n"
      "  local cur prev words cword split\n"
      "  _init_completion -s || return\n"
      "\n"
      "  local command=\"\" i\n"
      "  for ((i = 1; i < cword; i++)); do\n"
      "    case \"${words[i]}\" in\n";
  // The break leaves i at the command's position, from which the operand count further down
  // starts.
  s += cat({"      ", names, ") command=\"${words[i]}\"; break ;;\n"});
  s += "    esac\n"
       "  done\n"
       "\n"
       "  case \"$command $prev\" in\n";
  // Values of options: choices, files, or nothing to offer.
  for (const CommandSpec& c : kCommands) {
    for (const OptionSpec& o : c.options) {
      // Switches take no value, so they get no branch and the word after them is completed
      // normally. Text and integer options do get one, which only returns: nothing is offered,
      // instead of drawing files that would not fit.
      if (o.hidden || o.kind == Kind::Flag) continue;
      s += cat({"    \"", c.name, " ", o.name, "\""});
      if (!o.shortName.empty()) s += cat({"|\"", c.name, " ", o.shortName, "\""});
      s += ")";
      if (o.kind == Kind::Choice) {
        std::string choices;
        for (const std::string_view v : o.choices) choices += cat({choices.empty() ? "" : " ", v});
        s += cat({" COMPREPLY=($(compgen -W '", choices, "' -- \"$cur\"));"});
      } else if (o.kind == Kind::File) {
        s += cat({" _filedir '", o.files, "';"});
      }
      s += " return ;;\n";
    }
  }
  s += "  esac\n"
       "  $split && return\n"
       "\n"
       "  local options=\"\"\n"
       "  case \"$command\" in\n";
  // An empty command means that none has been typed yet, so the program's own options are offered,
  // with the version ones among them.
  s += cat({"    \"\") options='", words, " -h --help -V --version' ;;\n"});
  for (const CommandSpec& c : kCommands) {
    std::string list;
    for (const OptionSpec& o : c.options) {
      if (o.hidden) continue;
      if (!o.shortName.empty()) list += cat({o.shortName, " "});
      list += cat({o.name, " "});
    }
    list += "-h --help";
    s += cat({"    ", c.name, ") options='", list, "' ;;\n"});
  }
  s += "  esac\n"
       "  if [[ \"$cur\" == -* ]]; then\n"
       "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
       "    return\n"
       "  fi\n"
       "  if [[ -z \"$command\" ]]; then\n";
  s += cat({"    COMPREPLY=($(compgen -W '", words, "' -- \"$cur\"))\n"});
  s += cat({"    _filedir '", kDrawingFiles, "'\n"});
  s += "    return\n"
       "  fi\n"
       "\n"
       "  # Which operand this word is: options with a value take the next word.\n"
       "  local operand=0 j\n"
       "  for ((j = i + 1; j < cword; j++)); do\n"
       "    case \"$command ${words[j]}\" in\n";
  for (const CommandSpec& c : kCommands) {
    for (const OptionSpec& o : c.options) {
      // Hidden options are not skipped here, unlike above: they still take the next word, which
      // would otherwise be counted as an operand. Short names need their own pattern for the same
      // reason.
      if (o.kind == Kind::Flag) continue;
      s += cat({"      \"", c.name, " ", o.name, "\""});
      if (!o.shortName.empty()) s += cat({"|\"", c.name, " ", o.shortName, "\""});
      s += ") ((j++)) ;;\n";
    }
  }
  // These patterns must follow the value options, since case takes the first match. The first
  // passes over the remaining words with a dash, such as switches and "--name=value". It asks for
  // a character after the dash, so a lone "-" falls through and counts as an operand, just as in
  // the parser.
  s += "      *\" -\"?*) ;;\n"
       "      *) ((operand++)) ;;\n"
       "    esac\n"
       "  done\n"
       "  case \"$command $operand\" in\n";
  for (const CommandSpec& c : kCommands) {
    // Starts at 1 because the first operand is a drawing in each command and is served by the
    // fallback below. Only thumbnail has a second one, so its output gets the image pattern;
    // further drawings for info and export reach the fallback too.
    for (std::size_t k = 1; k < c.operands.size(); ++k) {
      s += cat({"    \"", c.name, " ", std::to_string(k), "\") _filedir '", c.operands[k].files,
                "'; return ;;\n"});
    }
  }
  s += "  esac\n";
  s += cat({"  _filedir '", kDrawingFiles, "'\n"});
  s += "} && complete -F _tavrin tavrin\n";
  return s;
}

}  // namespace tavrin::cli
