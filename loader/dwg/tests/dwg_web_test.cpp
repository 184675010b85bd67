// What LibreDWG reads from the shared corpus: the Drawing read from a DWG matches the one
// read from its DXF twin, texts survive, and damaged files end in errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "loader/dwg/dwg_web_reader.h"
#include "loader/dwg/tests/damaged_files.h"
#include "loader/dwg/tests/load_error_printer.h"
#include "loader/dxf_reader.h"
#include "loader/text_case.h"
#include "scene/scene_builder.h"
#include "testing/prerequisites.h"

namespace tavrin::loader::dwg {
namespace {

const std::string kCorpus = TAVRIN_CORPUS_DIR;

// The path includes the subdirectory, dwg/ or dxf/. A file that cannot be opened comes back empty,
// and the reader's own error then fails the test.
Bytes corpusFile(const std::string& path) {
  std::ifstream in(kCorpus + "/" + path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool corpusPresent() {
  return std::filesystem::exists(kCorpus + "/dwg/example_2000.dwg");
}

// Counts what stands directly in the layouts; the contents of blocks are not included.
std::size_t entityCount(const Drawing& d) {
  std::size_t n = 0;
  for (const auto& layout : d.layouts) n += layout.entities->size();
  return n;
}

// Entities per type name in one list, attributes of insertions counted as ATTRIB.
std::map<std::string, int> countsOf(const EntityList& list) {
  std::map<std::string, int> counts;
  for (const Entity& e : list) {
    ++counts[std::string(entityTypeName(e.type))];
    if (const auto* insert = e.asIf<InsertData>()) {
      // An insertion without attributes still creates the ATTRIB key, with 0. Count differences
      // drop zeros later, but the text form of the counts then contains "ATTRIB=0", the same for
      // both drawings if both hold insertions.
      counts["ATTRIB"] += static_cast<int>(insert->attribs.size());
    }
  }
  return counts;
}

TEST(DwgWeb, TextsOfNewerVersionsArriveAsUtf8) {
  TAVRIN_REQUIRE(corpusPresent(), "the drawing corpus");
  // UTF-16 in the file since R2007.
  for (const char* file : {"text_2010.dwg", "text_2018.dwg"}) {
    SCOPED_TRACE(file);
    const auto drawing = readDwgWeb(corpusFile(std::string("dwg/") + file));
    ASSERT_TRUE(drawing.has_value()) << drawing.error().message();
    // Collects the multiline texts of all layouts in order. The comparison below is with a list of
    // exactly one, so a duplicated or an additional text fails as well as a garbled one.
    std::vector<std::string> texts;
    for (const Layout& l : drawing->layouts) {
      for (const Entity& e : *l.entities) {
        if (const auto* m = e.asIf<MTextData>()) texts.push_back(m->text);
      }
    }
    EXPECT_EQ(texts, std::vector<std::string>{"This a multiline text to check if libredwg is able "
                                              "to read this in the current file format version"});
  }
  // A code-page file with a \U+ escape for what its code page lacks.
  const auto r14 = readDwgWeb(corpusFile("dwg/example_r14.dwg"));
  ASSERT_TRUE(r14.has_value()) << r14.error().message();
  // The text may stand in a block or directly in a layout, so both are searched and one hit
  // anywhere is enough.
  bool degrees = false;
  for (const auto& [key, block] : r14->blocks) {
    for (const Entity& e : *block.entities) {
      // C2 B0 is the UTF-8 form of U+00B0, the degree sign; an escape left undecoded would not
      // compare equal.
      if (const auto* m = e.asIf<MTextData>()) degrees |= m->text == "108\xC2\xB0";
    }
  }
  for (const Layout& l : r14->layouts) {
    for (const Entity& e : *l.entities) {
      if (const auto* m = e.asIf<MTextData>()) degrees |= m->text == "108\xC2\xB0";
    }
  }
  EXPECT_TRUE(degrees) << "108\\U+00B0 read as 108°";
}

TEST(DwgWeb, ImagesAndMultileadersShowAsTheDxfReaderShowsThem) {
  TAVRIN_REQUIRE(corpusPresent(), "the drawing corpus");
  const auto drawing = readDwgWeb(corpusFile("dwg/leader_2013.dwg"));
  ASSERT_TRUE(drawing.has_value()) << drawing.error().message();
  // Rasters are counted as not shown, and their frames drawn.
  const auto* images = drawing->unsupported.find("IMAGE");
  // The pointer is dereferenced next, so a missing count has to end the test here.
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(*images, 5);
  int frames = 0;
  // Points into the drawing, which outlives it. If the layout held several multileaders, the last
  // one would be kept.
  const MultiLeaderData* leader = nullptr;
  for (const Entity& e : *drawing->layouts.front().entities) {
    // A frame is recognised by its shape alone: a closed polyline of four vertices in the first
    // layout. Five images and five such outlines therefore have to agree exactly.
    if (const auto* p = e.asIf<PolylineData>(); p && p->closed && p->vertices.size() == 4) {
      ++frames;
    }
    if (const auto* m = e.asIf<MultiLeaderData>()) leader = m;
  }
  EXPECT_EQ(frames, 5);
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(leader->text, "LEADER");
  // Asserted before front() is called, which needs a leader to exist. A leader needs two points to
  // draw a line at all.
  ASSERT_EQ(leader->leaders.size(), 1u);
  EXPECT_GE(leader->leaders.front().size(), 2u);
}

// What the DWG and its DXF twin legitimately disagree on: the twins were written by other
// programs than the one that saved the DWG.
struct Twin {
  // File names within dwg/ and dxf/ of the corpus. One DXF may serve as the twin of several DWGs.
  const char* dwg;
  const char* dxf;
  // Entity type -> (count from the DWG) - (count from the DXF), model space and layouts.
  std::map<std::string, int> countDifferences;
  // Layers, blocks or layouts only one of the two has.
  std::set<std::string> onlyInDwg;
  std::set<std::string> onlyInDxf;
  // Why, for the cases that differ.
  const char* why;
  // Saved for R13 or R14, whose names are upper case and without spaces: the twin's names
  // are compared in that form.
  bool oldNames = false;
  // What differs in the records both have and in the built scenes, with its reason above.
  std::set<std::string> fieldDifferences = {};
};

// A name as R13 and R14 keep it.
std::string oldName(std::string name) {
  // "Tavolo 2" becomes "TAVOLO_2". Names already in that form come out unchanged, so folding twice
  // does no harm.
  name = toUpper(name);
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// The prefix keeps the kinds apart, so a layer and a block of the same name do not cover for each
// other. Blocks go by their key in the table, not by their name field.
std::set<std::string> namesOf(const Drawing& d) {
  std::set<std::string> names;
  for (const auto& [name, layer] : d.layers) names.insert("layer " + name);
  for (const auto& [key, block] : d.blocks) names.insert("block " + key);
  for (const Layout& l : d.layouts) names.insert("layout " + l.name);
  return names;
}

// Keys look like "model INSERT" or "Layout1 LINE": model space gets a fixed label, so its name in
// the file does not matter. Entities inside blocks are not counted here; tableDifferences compares
// those.
std::map<std::string, int> allCounts(const Drawing& d) {
  std::map<std::string, int> counts;
  for (const Layout& l : d.layouts) {
    for (const auto& [type, n] : countsOf(*l.entities)) {
      counts[(l.isModel ? "model " : l.name + " ") + type] += n;
    }
  }
  return counts;
}

// The bounds come from the built scene, not from the entities, so the comparison also covers how
// insertions and curves are laid out. None is returned when the scene has no model layout.
std::optional<scene::Bounds> modelBounds(const Drawing& d) {
  const scene::Scene built = scene::buildScene(d, {}, 0);
  for (const auto& layout : built.layouts) {
    if (layout.isModel) return layout.bounds;
  }
  return std::nullopt;
}

// "name: field dwg-value / dxf-value" for every field of the table records both drawings
// have, and for the blocks' bases and contents.
template <typename T, typename Fields>
void recordDifferences(const std::string& kind, const T& fromDwg, const T& fromDxf, Fields fields,
                       const Twin& twin, std::set<std::string>& out) {
  // Walks the DXF's records and looks each one up in the DWG under the folded name if the twin has
  // old names: "Tavolo 2" is sought as "TAVOLO_2". A record without a counterpart is passed over,
  // because a layer or block that only one side has is already reported through namesOf.
  for (const auto& [dxfName, b] : fromDxf) {
    const std::string name = twin.oldNames ? oldName(dxfName) : dxfName;
    const auto* a = fromDwg.find(name);
    if (a == nullptr) continue;
    // The fields arrive as text from the caller's function, so one loop serves every kind of
    // record, and a differing pair is already in the form the expected rows use.
    for (const auto& [field, va, vb] : fields(*a, b)) {
      if (va != vb) out.insert(kind + " " + name + ": " + field + " " + va + " / " + vb);
    }
  }
}

// Six significant digits also set the tolerance of the comparisons: 2237.1312 and 2237.1314 both
// become "2237.13" and count as equal. The expected rows in the twin table are written with this
// rounding, so changing the format means rewriting them.
std::string str(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}
// An absent value becomes a word that no number can produce, so none and 0 remain different.
std::string str(const std::optional<std::int32_t>& v) {
  return v ? std::to_string(*v) : "none";
}
std::string str(const std::optional<std::string>& v) {
  return v ? *v : "none";
}
std::string str(const std::vector<double>& v) {
  std::string s;
  for (const double d : v) {
    if (!s.empty()) s += ',';
    s += str(d);
  }
  return s;
}
// The map is ordered by type name, so equal counts give equal text, for example
// "LINE=2,MTEXT=1,SOLID=1", whatever the order of the entities.
std::string str(const std::map<std::string, int>& counts) {
  std::string s;
  for (const auto& [type, n] : counts) {
    if (!s.empty()) s += ',';
    s += type + "=" + std::to_string(n);
  }
  return s;
}

using FieldRow = std::tuple<std::string, std::string, std::string>;

// Anonymous blocks ("*D12", "*U3") by their letter and contents: the two writers number
// them each in their own way, and what refers to them follows each file's numbering.
bool isAnonymous(const std::string& key) {
  // The length is tested first because the next conditions read the first two characters. "*D12"
  // qualifies; "*MODEL_SPACE" does not, as "O" is no digit. The letter must be upper case, which
  // is why callers that start from a block's name convert it first.
  return key.size() >= 3 && key[0] == '*' && key[1] >= 'A' && key[1] <= 'Z' &&
         std::all_of(key.begin() + 2, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// A multiset, because several anonymous blocks may share a letter and contents: two dimensions of
// the same make-up must be matched by two on the other side. The number is cut off by taking only
// the first two characters of the key.
std::multiset<std::string> anonymousBlocks(const Drawing& d) {
  std::multiset<std::string> blocks;
  for (const auto& [key, block] : d.blocks) {
    if (isAnonymous(key)) blocks.insert(key.substr(0, 2) + " " + str(countsOf(*block.entities)));
  }
  return blocks;
}

std::string str(const Point3& p) {
  return str(p.x) + "," + str(p.y) + "," + str(p.z);
}

// Leaders and multileaders wherever they are, by what the readers take from them.
std::multiset<std::string> annotationRows(const Drawing& d) {
  // Keeps duplicates, so two identical leaders in one drawing are not satisfied by a single one in
  // the other.
  std::multiset<std::string> rows;
  auto visit = [&](const EntityList& list) {
    for (const Entity& e : list) {
      if (const auto* m = e.asIf<MultiLeaderData>()) {
        // Everything compared goes into one line of text, so a multileader that differs in one
        // value shows as two rows, one only in the DWG and one only in the DXF.
        std::string row = "multileader \"" + m->text + "\" height " + str(m->textHeight) +
                          " width " + str(m->textWidth) + " rotation " + str(m->textRotation) +
                          " arrow " + str(m->arrowSize) + " at " +
                          (m->textPosition ? str(*m->textPosition) : "none");
        for (const auto& leader : m->leaders) {
          row += " [";
          for (const Point3& p : leader) row += " " + str(p);
          row += "]";
        }
        rows.insert(row);
      } else if (const auto* l = e.asIf<LeaderData>()) {
        std::string row = "leader arrow " + std::to_string(l->arrow);
        for (const Point3& p : l->vertices) row += " " + str(p);
        rows.insert(row);
      }
    }
  };
  // Layouts and blocks are both visited, since a leader may be part of a block's contents. The row
  // does not say where it was found.
  for (const Layout& l : d.layouts) visit(*l.entities);
  for (const auto& [key, block] : d.blocks) visit(*block.entities);
  return rows;
}

// Gathers each disagreement as a line of text for comparison with the twin's fieldDifferences.
// Only the DXF's names are folded for an old file: those of the DWG already come in that form.
std::set<std::string> tableDifferences(const Drawing& dwg, const Drawing& dxf, const Twin& twin) {
  auto name = [&](const std::string& n) { return twin.oldNames ? oldName(n) : n; };
  std::set<std::string> out;
  std::set<std::string> unsupported;
  for (const auto& [type, n] : dwg.unsupported) unsupported.insert(type);
  for (const auto& [type, n] : dxf.unsupported) unsupported.insert(type);
  // Runs over the union of the types from both sides, with a missing count taken as 0, so that a
  // type only one reader reports appears too, as in "unsupported ACAD_TABLE: 1 / 0".
  for (const std::string& type : unsupported) {
    const auto* a = dwg.unsupported.find(type);
    const auto* b = dxf.unsupported.find(type);
    const std::int64_t na = a != nullptr ? *a : 0;
    const std::int64_t nb = b != nullptr ? *b : 0;
    if (na != nb) {
      out.insert("unsupported " + type + ": " + std::to_string(na) + " / " + std::to_string(nb));
    }
  }
  std::multiset<std::string> dwgRows = annotationRows(dwg);
  std::multiset<std::string> dxfRows = annotationRows(dxf);
  std::vector<std::string> onlyDwgRows, onlyDxfRows;
  // set_difference needs sorted ranges, which multisets provide, and it respects multiplicity: a
  // row found three times here and once there leaves two. The output set then keeps equal rows
  // once, so the report tells that they differ, not how often.
  std::set_difference(dwgRows.begin(), dwgRows.end(), dxfRows.begin(), dxfRows.end(),
                      std::back_inserter(onlyDwgRows));
  std::set_difference(dxfRows.begin(), dxfRows.end(), dwgRows.begin(), dwgRows.end(),
                      std::back_inserter(onlyDxfRows));
  for (const auto& row : onlyDwgRows) out.insert("only in the DWG: " + row);
  for (const auto& row : onlyDxfRows) out.insert("only in the DXF: " + row);
  const auto dwgBlocks = anonymousBlocks(dwg);
  const auto dxfBlocks = anonymousBlocks(dxf);
  std::vector<std::string> onlyA, onlyB;
  std::set_difference(dwgBlocks.begin(), dwgBlocks.end(), dxfBlocks.begin(), dxfBlocks.end(),
                      std::back_inserter(onlyA));
  std::set_difference(dxfBlocks.begin(), dxfBlocks.end(), dwgBlocks.begin(), dwgBlocks.end(),
                      std::back_inserter(onlyB));
  for (const auto& block : onlyA) out.insert("anonymous block only in the DWG: " + block);
  for (const auto& block : onlyB) out.insert("anonymous block only in the DXF: " + block);
  recordDifferences(
      "layer", dwg.layers, dxf.layers,
      [&](const Layer& a, const Layer& b) {
        // The order within a row is field, DWG value, DXF value. The linetype is a name as well
        // and is folded along with the layer's own, or every layer of an R14 file would differ.
        return std::vector<FieldRow>{
            {"name", a.name, name(b.name)},
            {"handle", str(a.handle), str(b.handle)},
            {"color", std::to_string(a.color), std::to_string(b.color)},
            {"trueColor", str(a.trueColor), str(b.trueColor)},
            {"linetype", a.linetype, name(b.linetype)},
            {"lineweight", std::to_string(a.lineweight), std::to_string(b.lineweight)},
            {"off", std::to_string(a.off), std::to_string(b.off)},
            {"frozen", std::to_string(a.frozen), std::to_string(b.frozen)},
            {"locked", std::to_string(a.locked), std::to_string(b.locked)}};
      },
      twin, out);
  recordDifferences(
      "linetype", dwg.linetypes, dxf.linetypes,
      [&](const Linetype& a, const Linetype& b) {
        return std::vector<FieldRow>{{"name", a.name, name(b.name)},
                                     {"pattern", str(a.pattern), str(b.pattern)}};
      },
      twin, out);
  recordDifferences(
      "style", dwg.styles, dxf.styles,
      [&](const TextStyle& a, const TextStyle& b) {
        return std::vector<FieldRow>{{"name", a.name, name(b.name)},
                                     {"fixedHeight", str(a.fixedHeight), str(b.fixedHeight)},
                                     {"widthFactor", str(a.widthFactor), str(b.widthFactor)},
                                     {"oblique", str(a.oblique), str(b.oblique)}};
      },
      twin, out);
  recordDifferences(
      "block", dwg.blocks, dxf.blocks,
      [&](const Block& a, const Block& b) {
        // An anonymous block's contents are left blank on its side, because the same number may
        // mean different blocks in the two files. They are compared by letter and contents in
        // anonymousBlocks instead.
        return std::vector<FieldRow>{
            {"name", a.name, name(b.name)},
            {"base", str(a.base.x) + "," + str(a.base.y) + "," + str(a.base.z),
             str(b.base.x) + "," + str(b.base.y) + "," + str(b.base.z)},
            {"xref", std::to_string(a.isXref), std::to_string(b.isXref)},
            {"entities", isAnonymous(toUpper(a.name)) ? "" : str(countsOf(*a.entities)),
             isAnonymous(toUpper(b.name)) ? "" : str(countsOf(*b.entities))}};
      },
      twin, out);
  return out;
}

// What the built scenes show: per layout and batch the colours (and the widths of wide
// segments) the batch draws in, and the text index without positions.
std::set<std::string> sceneDifferences(const Drawing& dwg, const Drawing& dxf, const Twin& twin) {
  // Turns one drawing into rows that do not depend on the order of batches or vertices. The flag
  // folds names to the R13 and R14 form and is set only for the DXF side, so both sides speak of
  // "TAVOLO_3".
  auto summary = [&](const Drawing& d, bool fold) {
    auto name = [&](const std::string& n) { return fold ? oldName(n) : n; };
    const scene::Scene built = scene::buildScene(d, {}, 0);
    std::multiset<std::string> rows;
    for (const scene::SceneLayout& layout : built.layouts) {
      for (const scene::Batch& batch : layout.batches) {
        std::set<std::string> colours;
        // Reads the colours four bytes at a time into eight hex digits. Being a set, it records
        // which colours occur, not how many vertices have them. The test adds 3 to the index
        // instead of subtracting it from the size, which would wrap around for an empty array.
        auto add = [&](const auto& bytes) {
          for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", bytes[i], bytes[i + 1], bytes[i + 2],
                          bytes[i + 3]);
            colours.insert(buf);
          }
        };
        add(batch.lineColors);
        add(batch.wideColors);
        add(batch.fillColors);
        std::set<std::string> widths;
        for (const float w : batch.wideWidths) widths.insert(str(w));
        std::string row = "batch " + layout.name + " [";
        // The batch's layers are joined in their own order with ">", so the same layers in another
        // order give another row.
        for (const std::string& layer : batch.layers) row += name(layer) + ">";
        row += "] colours";
        for (const auto& c : colours) row += " " + c;
        if (!widths.empty()) row += " widths";
        for (const auto& w : widths) row += " " + w;
        rows.insert(row);
      }
    }
    for (const scene::TextEntry& t : built.texts) {
      // The corner coordinates are part of the row, at six significant digits: a text that moved
      // or changed its size shows as a difference on both sides.
      std::string quad;
      for (const double v : t.quad) quad += " " + str(v);
      // The text of a BLOCK entry is a block name and has to be folded like the layer. Other texts
      // are contents and are compared as they stand, case and spaces included.
      rows.insert("text " + std::to_string(t.layoutIndex) + " " + t.kind + " " + name(t.layer) +
                  " \"" + (t.kind == "BLOCK" ? name(t.text) : t.text) + "\"" + quad);
    }
    return rows;
  };
  const auto a = summary(dwg, false);
  const auto b = summary(dxf, twin.oldNames);
  std::vector<std::string> onlyA, onlyB;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
  std::set<std::string> out;
  for (const auto& row : onlyA) out.insert("only in the DWG: " + row);
  for (const auto& row : onlyB) out.insert("only in the DXF: " + row);
  return out;
}

// Reads each DWG and its twin and compares them in four steps: names, entity counts, fields with
// built scenes, and model bounds. The expectations are exact, so a listed difference that
// disappears fails the test just as a new one does.
TEST(DwgWeb, DrawingsMatchTheirDxfTwins) {
  TAVRIN_REQUIRE(corpusPresent(), "the drawing corpus");
  constexpr const char* kFromR2010 =
      "the twin numbers its anonymous blocks from 4, the DWG's own order from 3; and from "
      "R2010 on LibreDWG reads a table as its content alone, without where it stands, so the "
      "table (an insertion of its block) is counted as not shown and its cell texts are "
      "missing";
  // Shared by the three DWGs from R2010 on. The table counts as one unsupported entity in the DWG,
  // and the seven cell texts the DXF reader shows have no counterpart there.
  const std::set<std::string> kTableFromR2010 = {
      "unsupported ACAD_TABLE: 1 / 0",
      "only in the DXF: text 0 MTEXT Tavolo 3 \"test\" 3321.54 820.863 3339.54 820.863 3339.54 "
      "826.863 3321.54 826.863",
      "only in the DXF: text 0 MTEXT Tavolo 3 \"test\" 3572.54 829.78 3596.54 829.78 3596.54 "
      "837.78 3572.54 837.78",
      "only in the DXF: text 0 MTEXT Tavolo 3 \"xx\" 3326.04 776.613 3335.04 776.613 3335.04 "
      "782.613 3326.04 782.613",
      "only in the DXF: text 0 MTEXT Tavolo 3 \"xx\" 3326.04 785.613 3335.04 785.613 3335.04 "
      "791.613 3326.04 791.613",
      "only in the DXF: text 0 MTEXT Tavolo 3 \"xx\" 3326.04 794.613 3335.04 794.613 3335.04 "
      "800.613 3326.04 800.613",
      "only in the DXF: text 0 MTEXT Tavolo 3 \"xx\" 3326.04 803.613 3335.04 803.613 3335.04 "
      "809.613 3326.04 809.613",
      "only in the DXF: text 0 MTEXT Tavolo 3 \"xx\" 3326.04 812.613 3335.04 812.613 3335.04 "
      "818.613 3326.04 818.613"};
  // A count difference is the DWG's number minus the DXF's: in R13 the hatch and the multileader
  // are each one short, and two more insertions stand in their place. Members left out at the end
  // of an entry take their defaults, so no old names and no field differences.
  const std::vector<Twin> twins = {
      {"example_2000.dwg", "example_2000.dxf", {}, {}, {}, ""},
      {"example_2004.dwg", "example_2000.dxf", {}, {}, {}, ""},
      {"example_r14.dwg",
       "example_2000.dxf",
       {},
       {"layer DEFPOINTS", "layer TAVOLO_2", "layer TAVOLO_3"},
       {"layer Defpoints", "layer Tavolo 2", "layer Tavolo 3"},
       "saved for R14, whose layer names are upper case and without spaces",
       true},
      {"example_r13.dwg",
       "example_2000.dxf",
       {{"model HATCH", -1}, {"model MULTILEADER", -1}, {"model INSERT", 2}},
       {"block *X14", "block *X15", "layer DEFPOINTS", "layer TAVOLO_2", "layer TAVOLO_3"},
       {"layer Defpoints", "layer Tavolo 2", "layer Tavolo 3"},
       "saved for R13, which knows neither hatches nor multileaders: it holds them as "
       "insertions of anonymous blocks, and its layer names are those of R14",
       true,
       {"anonymous block only in the DWG: *X LINE=1297",
        "only in the DXF: multileader \"xx\\P\\pxt1;xx\" height 4 width 9.30314 rotation 0 "
        "arrow 4 at -2237.13,609.218,0 [ -2577.7,142.429,0 -2239.49,607.218,0]",
        "anonymous block only in the DWG: *X LINE=2,MTEXT=1,SOLID=1",
        "only in the DWG: text 0 MTEXT TAVOLO_3 \"xx xx\" -2237.13 597.663 -2229.13 597.663 "
        "-2229.13 609.663 -2237.13 609.663",
        "only in the DXF: text 0 MLEADER TAVOLO_3 \"xx xx\" -2237.13 597.663 -2229.13 597.663 "
        "-2229.13 609.663 -2237.13 609.663"}},
      {"example_2018.dwg",
       "example_2018.dxf",
       {{"model INSERT", -1}},
       {"block *D3", "block *T13"},
       {"block *D13", "block *T14"},
       kFromR2010,
       false,
       kTableFromR2010},
      {"example_2007.dwg",
       "example_2018.dxf",
       {},
       {"block *D3", "block *T13"},
       {"block *D13", "block *T14"},
       "the twin numbers its anonymous blocks from 4, the DWG's own order from 3"},
      {"example_2010.dwg",
       "example_2018.dxf",
       {{"model INSERT", -1}},
       {"block *D3", "block *T13"},
       {"block *D13", "block *T14"},
       kFromR2010,
       false,
       kTableFromR2010},
      {"example_2013.dwg",
       "example_2018.dxf",
       {{"model INSERT", -1}},
       {"block *D3", "block *T13"},
       {"block *D13", "block *T14"},
       kFromR2010,
       false,
       kTableFromR2010},
  };
  for (const Twin& twin : twins) {
    SCOPED_TRACE(twin.dwg);
    // A read that fails ends the whole test, so the twins after it are not compared in that run.
    const auto fromDwg = readDwgWeb(corpusFile(std::string("dwg/") + twin.dwg));
    ASSERT_TRUE(fromDwg.has_value()) << fromDwg.error().message();
    const auto fromDxf = readDxf(corpusFile(std::string("dxf/") + twin.dxf), {});
    ASSERT_TRUE(fromDxf.has_value()) << fromDxf.error().message();

    const auto dwgNames = namesOf(*fromDwg);
    const auto dxfNames = namesOf(*fromDxf);
    std::set<std::string> onlyDwg, onlyDxf;
    std::set_difference(dwgNames.begin(), dwgNames.end(), dxfNames.begin(), dxfNames.end(),
                        std::inserter(onlyDwg, onlyDwg.end()));
    std::set_difference(dxfNames.begin(), dxfNames.end(), dwgNames.begin(), dwgNames.end(),
                        std::inserter(onlyDxf, onlyDxf.end()));
    // Names are compared here without folding. That is why the R14 entry lists "DEFPOINTS" on one
    // side and "Defpoints" on the other although they are the same layer.
    EXPECT_EQ(onlyDwg, twin.onlyInDwg);
    EXPECT_EQ(onlyDxf, twin.onlyInDxf);

    std::map<std::string, int> differences;
    const auto dwgCounts = allCounts(*fromDwg);
    const auto dxfCounts = allCounts(*fromDxf);
    // Adding one side and subtracting the other covers types that only one drawing has, since a
    // new key starts at 0: three insertions against four leave -1. Zeros are erased afterwards
    // because the expected map lists only real differences.
    for (const auto& [type, n] : dwgCounts) differences[type] += n;
    for (const auto& [type, n] : dxfCounts) differences[type] -= n;
    std::erase_if(differences, [](const auto& entry) { return entry.second == 0; });
    EXPECT_EQ(differences, twin.countDifferences);

    std::set<std::string> fields = tableDifferences(*fromDwg, *fromDxf, twin);
    // Merges the scene's rows into those of the tables. Both use the prefix "only in the DWG" or
    // "only in the DXF", so an expected row does not tell which comparison it came from.
    fields.merge(sceneDifferences(*fromDwg, *fromDxf, twin));
    EXPECT_EQ(fields, twin.fieldDifferences);

    const auto a = modelBounds(*fromDwg);
    const auto b = modelBounds(*fromDxf);
    // Either both have bounds or neither has. When both lack them there is nothing left to compare
    // for this twin.
    ASSERT_EQ(a.has_value(), b.has_value());
    if (a && b) {
      // The tolerance is relative to the larger side of the DXF's extent: a model 2000 units wide
      // may differ by 0.002. The tiny third value keeps it above zero for a model that is a single
      // point.
      const double size = std::max({b->maxX - b->minX, b->maxY - b->minY, 1e-300});
      for (const auto& [x, y] : {std::pair{a->minX, b->minX}, std::pair{a->minY, b->minY},
                                 std::pair{a->maxX, b->maxX}, std::pair{a->maxY, b->maxY}}) {
        EXPECT_NEAR(x, y, 1e-6 * size);
      }
    }
  }
}

// Either outcome is accepted for a damaged file, since some damage leaves a readable drawing. What
// must not happen is a crash, a hang or an error of another kind.
TEST(DwgWeb, DamagedFilesEndInAnErrorOrADrawing) {
  TAVRIN_REQUIRE(corpusPresent(), "the drawing corpus");
  // A short bound keeps files that send LibreDWG into a loop quick; undamaged ones take
  // far less.
  ModuleLimits limits;
  // With no share per MiB, the bound is three seconds whatever the size of the file. A file that
  // runs into it ends as corrupted, which is one of the accepted codes.
  limits.timeBase = std::chrono::seconds(3);
  limits.timePerMiB = std::chrono::seconds(0);
  for (const auto& [name, bytes] :
       damagedFiles({"example_2000.dwg", "example_2007.dwg", "example_2018.dwg", "text_2010.dwg",
                     "leader_2013.dwg", "example_r14.dwg"})) {
    SCOPED_TRACE(name);
    const auto drawing = readDwgWeb(bytes, limits);
    if (drawing) {
      EXPECT_EQ(drawing->format, "DWG");
    } else {
      const LoadErrorCode code = drawing.error().code;
      // A run that exhausts the module's memory is reported as tooLarge, other damage as
      // corrupted; any further code fails the test.
      EXPECT_TRUE(code == LoadErrorCode::corrupted || code == LoadErrorCode::tooLarge)
          << drawing.error().message();
    }
  }
  // After all the failed runs, an undamaged file under the default limits must still open with
  // entities in it, so no earlier failure may linger in the module's state.
  const auto after = readDwgWeb(corpusFile("dwg/example_2000.dwg"));
  ASSERT_TRUE(after.has_value()) << after.error().message();
  EXPECT_GT(entityCount(*after), 0u);
}

}  // namespace
}  // namespace tavrin::loader::dwg
