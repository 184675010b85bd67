/*
 * Builds small drawings as strings of code and value lines, sends them through readDxf and
 * compares the Drawing that comes out with hand-written expectations. Later tests take the two
 * stages apart: readTags makes one TagList, which parseDxf then reads on one thread, on several
 * threads, or handed over by move, and the results must be equal. Generated tag lists supply the
 * bulk for those runs and are written out as text or as binary DXF. The tests share no state; what
 * they have in common is the helpers that build records and compare drawings.
 */
#include "loader/dxf_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "loader/cancellation.h"
#include "loader/tests/test_support.h"

namespace tavrin::loader {
namespace {

using test::bytesOf;
using test::dxfText;
using test::Tag;

// A failed read is recorded with EXPECT because ASSERT can only be used in functions that return
// void. The caller then goes on with a fresh drawing, so further failures in the same test may
// just follow from the first one.
Drawing parse(const std::string& text) {
  auto d = readDxf(bytesOf(text));
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().message());
  return d ? std::move(*d) : makeDrawing();
}

// The names are the map's keys in its iteration order, so comparing them with a vector checks the
// order in which layers were added as well as their presence.
std::vector<std::string> layerNames(const Drawing& d) {
  std::vector<std::string> out;
  for (const auto& [name, layer] : d.layers) out.push_back(name);
  return out;
}

// `extra` goes between the layer and the coordinates and must consist of whole pairs, each line
// ending in a line break. With "67\n1\n" the line lands in paper space; an odd number of lines
// would turn the codes after it into values.
std::string line(std::string_view layer, std::string_view extra = "") {
  return "0\nLINE\n8\n" + std::string(layer) + "\n" + std::string(extra) +
         "10\n0\n20\n0\n11\n1\n21\n1\n";
}

// The line on "Zdi" comes before the one on "0", yet "0" is listed first: the default layer is
// there before the entities add theirs.
TEST(DxfReader, EntitiesOnlyFileGetsDefaults) {
  const Drawing d =
      parse("0\nSECTION\n2\nENTITIES\n" + line("Zdi") + line("0") + "0\nENDSEC\n0\nEOF\n");
  EXPECT_EQ(d.format, "DXF");
  EXPECT_EQ(d.header, DrawingHeader{});
  EXPECT_EQ(layerNames(d), (std::vector<std::string>{"0", "Zdi"}));
  EXPECT_EQ(d.layers.find("Zdi")->color, 7);
  ASSERT_EQ(d.layouts.size(), 1u);
  EXPECT_EQ(d.layouts[0].name, "Model");
  EXPECT_TRUE(d.layouts[0].isModel);
  EXPECT_EQ(d.layouts[0].entities->size(), 2u);
}

// An empty section still makes a drawing, while records outside any section do not. The second
// text splits cleanly into three tags, so its unknownFormat comes from parsing them, not from
// reading the tags.
TEST(DxfReader, EmptyEntitiesSectionAndNoSection) {
  const Drawing d = parse("0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  EXPECT_EQ(d.layouts.size(), 1u);
  EXPECT_TRUE(d.layouts[0].entities->empty());
  EXPECT_EQ(layerNames(d), (std::vector<std::string>{"0"}));

  const auto none = readDxf(bytesOf("0\nLINE\n8\n0\n0\nEOF\n"));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().code, LoadErrorCode::unknownFormat);
}

TEST(DxfReader, HeaderVariables) {
  struct Case {
    const char* name;
    std::string header;
    DrawingHeader expected;
  };
  // Starts from a default header and changes only what the case names, so comparing whole headers
  // also catches a variable that spills into another field.
  auto h = [](auto&& f) {
    DrawingHeader x;
    f(x);
    return x;
  };
  const Case cases[] = {
      {"ltscale 0 is 1", "9\n$LTSCALE\n40\n0\n", h([](auto&) {})},
      {"insunits", "9\n$INSUNITS\n70\n4\n", h([](auto& x) { x.insUnits = 4; })},
      {"version only from code 1", "9\n$ACADVER\n1\nAC1027\n3\nignored\n",
       h([](auto& x) { x.version = "AC1027"; })},
      {"later occurrence wins", "9\n$PDMODE\n70\n3\n9\n$PDMODE\n70\n35\n9\n$PDSIZE\n40\n-2\n",
       h([](auto& x) {
         // The second $PDMODE, 35, replaces the 3 before it, and the negative $PDSIZE is kept with
         // its sign.
         x.pdmode = 35;
         x.pdsize = -2;
       })},
      {"dimscale 0 is 1", "9\n$DIMSCALE\n40\n0\n", h([](auto& x) { x.dimScale = 1; })},
      {"extmin without extmax", "9\n$EXTMIN\n10\n1\n20\n2\n30\n0\n", h([](auto&) {})},
      {"both extents", "9\n$EXTMIN\n10\n1\n20\n2\n9\n$EXTMAX\n10\n5\n20\n6\n30\n7\n",
       h([](auto& x) {
         // $EXTMIN is given without a code 30 here, so its z is 0, while $EXTMAX takes its 7 from
         // the file. The case before this one shows that a corner without its partner is dropped.
         x.extMin = Point3{1, 2, 0};
         x.extMax = Point3{5, 6, 7};
       })},
      {"unknown variables ignored", "9\n$CLAYER\n8\nZdi\n9\n$FOO\n70\n1\n", h([](auto&) {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawing d = parse("0\nSECTION\n2\nHEADER\n" + c.header + "0\nENDSEC\n0\nEOF\n");
    EXPECT_EQ(d.header, c.expected);
  }
}

// Each case adds its tags to an entry that has only the name "L", then compares the whole Layer,
// so fields the tags do not mention must keep their defaults.
TEST(DxfReader, LayerTableEntries) {
  struct Case {
    const char* name;
    std::string tags;
    Layer expected;
  };
  auto layer = [](auto&& f) {
    Layer l;
    l.name = "L";
    f(l);
    return l;
  };
  const Case cases[] = {
      {"defaults", "", layer([](auto&) {})},
      {"off frozen locked", "62\n-1\n70\n5\n", layer([](auto& l) {
         // The sign of code 62 switches the layer off and its magnitude is the colour: -1 gives
         // colour 1, off. Code 70 holds bits: 5 is 1 + 4, frozen and locked.
         l.color = 1;
         l.off = l.frozen = l.locked = true;
       })},
      {"negative colour is off", "62\n-5\n", layer([](auto& l) {
         l.color = 5;
         l.off = true;
       })},
      {"colour 0 is 7", "62\n0\n", layer([](auto&) {})},
      {"handle linetype lineweight truecolor", "5\n1a\n6\ndashed\n370\n50\n420\n33554687\n",
       layer([](auto& l) {
         // The linetype name is folded to upper case but the handle stays as written. 33554687 is
         // 0x020000FF, and only its low 24 bits remain as the true colour.
         l.handle = "1a";
         l.linetype = "DASHED";
         l.lineweight = 50;
         l.trueColor = 0x0000FF;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawing d = parse("0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nL\n" + c.tags +
                            "0\nENDTAB\n0\nENDSEC\n0\nEOF\n");
    ASSERT_NE(d.layers.find("L"), nullptr);
    EXPECT_EQ(*d.layers.find("L"), c.expected);
  }
}

// Covers what the tables give and what entities add to them afterwards. In the linetypes, code 74
// gives the kind of an element: 2 in "Gas" is text, 4 in "Zigzag" is a shape.
TEST(DxfReader, TablesAndLayerCompletion) {
  const std::string text =
      "0\nSECTION\n2\nTABLES\n"
      "0\nTABLE\n2\nLAYER\n0\nLAYER\n2\n0\n62\n3\n0\nLAYER\n2\nzdi\n0\nLAYER\n62\n1\n0\nENDTAB\n"
      "0\nTABLE\n2\nLTYPE\n0\nLTYPE\n2\ndashed\n49\n0.5\n49\n-0.25\n49\n0\n"
      "0\nLTYPE\n2\nGas\n49\n0.5\n74\n0\n49\n-0.2\n74\n2\n49\n-0.2\n74\n0\n"
      "0\nLTYPE\n2\nZigzag\n49\n0.0001\n74\n0\n49\n-0.2\n74\n4\n0\nENDTAB\n"
      "0\nTABLE\n2\nSTYLE\n0\nSTYLE\n2\nIso\n40\n2.5\n41\n0\n50\n15\n0\nENDTAB\n"
      "0\nTABLE\n2\nVPORT\n0\nVPORT\n2\n*ACTIVE\n0\nENDTAB\n"
      "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
      line("Zdi") + "0\nINSERT\n8\nzdi\n2\nB\n66\n1\n0\nATTRIB\n8\nAtributy\n1\nx\n0\nSEQEND\n" +
      "0\nENDSEC\n0\nEOF\n";
  // The third LAYER entry has no code 2 and adds nothing. The insertion on "zdi" finds the table's
  // layer, and "Atributy" exists only because an attribute, not a top-level entity, names it.
  const Drawing d = parse(text);
  // Layer names are compared exactly: "zdi" from the table and "Zdi" from a line are two.
  EXPECT_EQ(layerNames(d), (std::vector<std::string>{"0", "zdi", "Zdi", "Atributy"}));
  EXPECT_EQ(d.layers.find("0")->color, 3);  // the table's "0" replaces the default in place
  ASSERT_NE(d.linetypes.find("DASHED"), nullptr);
  EXPECT_EQ(d.linetypes.find("DASHED")->pattern, (std::vector<double>{0.5, -0.25, 0}));
  // Text elements keep their gaps; a shape element marks the linetype as one of shapes.
  EXPECT_FALSE(d.linetypes.find("DASHED")->hasShapes);
  EXPECT_FALSE(d.linetypes.find("GAS")->hasShapes);
  EXPECT_TRUE(d.linetypes.find("ZIGZAG")->hasShapes);
  // The key is in upper case while the style keeps its own spelling, "Iso". The 0 in code 41 is
  // read as 1.
  ASSERT_NE(d.styles.find("ISO"), nullptr);
  EXPECT_EQ(*d.styles.find("ISO"), (TextStyle{"Iso", 2.5, 1, 15}));
}

// Four BLOCK records leave two blocks: "Dvere" and "DVERE" share one key, an empty code 2 falls
// back to the name in code 3, and a block with neither is dropped.
TEST(DxfReader, BlocksAreStoredByUpperCaseName) {
  const std::string text =
      "0\nSECTION\n2\nBLOCKS\n"
      "0\nBLOCK\n2\nDvere\n70\n0\n10\n1\n20\n2\n" +
      line("InBlock") +
      "0\nENDBLK\n8\n0\n"
      "0\nBLOCK\n2\n\n3\nFromCode3\n70\n4\n0\nENDBLK\n"
      "0\nBLOCK\n70\n0\n" +
      line("Anonymous") +
      "0\nENDBLK\n"
      "0\nBLOCK\n2\nDVERE\n" +
      line("Later") + line("Later") +
      "0\nENDBLK\n"
      "0\nENDSEC\n0\nEOF\n";
  const Drawing d = parse(text);
  ASSERT_EQ(d.blocks.size(), 2u);
  const Block* dvere = d.blocks.find("DVERE");
  ASSERT_NE(dvere, nullptr);
  EXPECT_EQ(dvere->name, "DVERE");  // a later block of the same name replaces the earlier
  // Two entities, not three: the later block takes the place of the earlier one and is not merged
  // with it.
  EXPECT_EQ(dvere->entities->size(), 2u);
  const Block* code3 = d.blocks.find("FROMCODE3");
  ASSERT_NE(code3, nullptr);
  // Bit 4 of the block's code 70 marks an external reference.
  EXPECT_TRUE(code3->isXref);
  // Entities of a dropped nameless block still name their layers.
  EXPECT_TRUE(d.layers.contains("Later"));
}

// Code 1 appears twice: "PageSetup" belongs to the plot settings, and the layout's name is the one
// after the AcDbLayout marker. A reader that took the first code 1 would give all layouts the same
// name. Code 330 holds the handle of the block record whose entities the layout shows.
std::string layoutObject(std::string_view name, int tabOrder, std::string_view blockRecord) {
  return "0\nLAYOUT\n5\n99\n1\nPageSetup\n100\nAcDbPlotSettings\n100\nAcDbLayout\n1\n" +
         std::string(name) + "\n70\n1\n71\n" + std::to_string(tabOrder) +
         "\n10\n0\n20\n0\n11\n420\n21\n297\n330\n" + std::string(blockRecord) + "\n";
}

// Handles are written in different case on the two sides (1f and 1F, 1B and 1b, 2a and 2A) and
// must still match. The "Detail" object comes before "Výkres A3" in the file but sorts after it,
// as its tab order is 2 against 1.
TEST(DxfReader, LayoutsFollowTheirObjectsAndBlockRecords) {
  const std::string text =
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nBLOCK_RECORD\n"
      "0\nBLOCK_RECORD\n5\n1f\n2\n*Model_Space\n"
      "0\nBLOCK_RECORD\n5\n1B\n2\n*Paper_Space\n"
      "0\nBLOCK_RECORD\n5\n2a\n2\n*Paper_Space0\n0\nENDTAB\n0\nENDSEC\n"
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\n*Paper_Space0\n" +
      line("Detail") + line("Detail") +
      "0\nENDBLK\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n" +
      line("M") + line("P", "67\n1\n") +
      "0\nENDSEC\n"
      "0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n3\nx\n" +
      layoutObject("Model", 0, "1F") + layoutObject("Detail", 2, "2A") +
      layoutObject("Výkres A3", 1, "1b") + "0\nENDSEC\n0\nEOF\n";
  const Drawing d = parse(text);
  ASSERT_EQ(d.layouts.size(), 3u);
  EXPECT_EQ(d.layouts[0].entities->size(), 1u);
  EXPECT_EQ(d.layouts[1].name, "Výkres A3");
  EXPECT_EQ(d.layouts[1].tabOrder, 1);
  // This is the one line with code 67 set to 1: paper-space records of the ENTITIES section go to
  // the layout tied to *Paper_Space, and the model keeps the other line.
  EXPECT_EQ(d.layouts[1].entities->size(), 1u);
  EXPECT_EQ(d.layouts[1].entities->front().layer, "P");
  EXPECT_EQ(d.layouts[2].name, "Detail");
  // The layout shares the block's list rather than copying it.
  EXPECT_EQ(d.layouts[2].entities, d.blocks.find("*PAPER_SPACE0")->entities);
  ASSERT_TRUE(d.layouts[1].limMax.has_value());
  EXPECT_EQ(*d.layouts[1].limMax, (Point2{420, 297}));
}

// "C" has tab order 0 and takes 3, its position among the objects, so it sorts after 1 and 2
// instead of first. The fourth object has no name and is dropped, which leaves the model and three
// layouts.
TEST(DxfReader, TabOrdersSortStablyAndZeroTakesThePosition) {
  const std::string text = "0\nSECTION\n2\nOBJECTS\n" + layoutObject("B", 2, "") +
                           layoutObject("A", 1, "") + layoutObject("C", 0, "") +
                           layoutObject("", 1, "") + "0\nENDSEC\n0\nEOF\n";
  const Drawing d = parse(text);
  ASSERT_EQ(d.layouts.size(), 4u);
  EXPECT_EQ(d.layouts[1].name, "A");
  EXPECT_EQ(d.layouts[2].name, "B");
  EXPECT_EQ(d.layouts[3].name, "C");
  EXPECT_EQ(d.layouts[3].tabOrder, 3);
}

// Entities can come from the *Model_Space block or from the ENTITIES section. With an empty
// section the model shows the block's line; with a line in the section, that line is the first.
TEST(DxfReader, ModelSpaceBlockAndDefaultPaperLayout) {
  const std::string block = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\n*Model_Space\n" +
                            line("FromBlock") + "0\nENDBLK\n0\nENDSEC\n";
  Drawing d = parse(block + "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  ASSERT_EQ(d.layouts[0].entities->size(), 1u);
  EXPECT_EQ(d.layouts[0].entities->front().layer, "FromBlock");

  d = parse(block + "0\nSECTION\n2\nENTITIES\n" + line("Top") + line("Paper", "67\n1\n") +
            "0\nENDSEC\n0\nEOF\n");
  // No LAYOUT object describes the paper space here, so the record with code 67 brings about a
  // layout with a default name and order. Its limits stay unset because the header gives none.
  ASSERT_EQ(d.layouts.size(), 2u);
  EXPECT_EQ(d.layouts[0].entities->front().layer, "Top");
  EXPECT_EQ(d.layouts[1].name, "Layout1");
  EXPECT_EQ(d.layouts[1].tabOrder, 1);
  EXPECT_FALSE(d.layouts[1].limMin.has_value());

  // R12 keeps the sheet of its paper space in the header's paper limits.
  d = parse(
      "0\nSECTION\n2\nHEADER\n9\n$PLIMMIN\n10\n0\n20\n0\n9\n$PLIMMAX\n10\n420\n20\n297\n"
      "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
      line("Paper", "67\n1\n") + "0\nENDSEC\n0\nEOF\n");
  ASSERT_EQ(d.layouts.size(), 2u);
  ASSERT_TRUE(d.layouts[1].limMin && d.layouts[1].limMax);
  EXPECT_EQ(*d.layouts[1].limMin, (Point2{0, 0}));
  EXPECT_EQ(*d.layouts[1].limMax, (Point2{420, 297}));
}

// Layers serve as the probe, since an entity that is read adds its layer. "Hidden" must not appear
// because its section is skipped up to ENDSEC, nor "AfterEof", because the tag reader stops at the
// EOF pair.
TEST(DxfReader, UnknownSectionsAreSkippedWhole) {
  const Drawing d = parse(
      "0\nSECTION\n2\nCLASSES\n0\nLINE\n8\nHidden\n0\nCLASS\n1\nX\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n" +
      line("Shown") + "0\nENDSEC\n0\nEOF\n" + line("AfterEof"));
  EXPECT_EQ(layerNames(d), (std::vector<std::string>{"0", "Shown"}));
}

// The tag reader treats the end of the text like EOF and reports no error, so it falls to the
// parser to accept a section that is still open and keep its two lines.
TEST(DxfReader, SectionWithoutEndsecEndsTheParseNormally) {
  const Drawing d = parse("0\nSECTION\n2\nENTITIES\n" + line("A") + line("B"));
  EXPECT_EQ(d.layouts[0].entities->size(), 2u);
}

TEST(DxfReader, ParseProgressIsThrottled) {
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 3000; ++i) text += line("A");
  text += "0\nENDSEC\n0\nEOF\n";
  // This vector hides the helper of the same name, so the test calls readDxf directly, which it
  // needs anyway to pass a callback.
  std::vector<double> parse;
  int tokenize = 0;
  const auto d = readDxf(bytesOf(text), [&](double f, std::string_view stage) {
    if (stage == "parse") parse.push_back(f);
    if (stage == "tokenize") ++tokenize;
  });
  ASSERT_TRUE(d.has_value());
  EXPECT_GT(tokenize, 0);
  // The 3000 lines make 18004 tags, so a report for each record would far exceed the upper bound.
  // The lower bound makes sure that throttling does not swallow most of the steps.
  EXPECT_GE(parse.size(), 80u);
  EXPECT_LE(parse.size(), 101u);
  EXPECT_TRUE(std::is_sorted(parse.begin(), parse.end()));
}

// A drawing of every kind of record that reads tags beyond its first, big enough for the
// reader to give back the tags it has passed, with its escapes in the list's extra buffer.
std::vector<Tag> bigDrawingTags() {
  std::vector<Tag> tags = {
      {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"},  {2, "LAYER"},   {0, "LAYER"},
      {2, "Stěny"},   {62, "3"},     {0, "ENDTAB"}, {0, "ENDSEC"},  {0, "SECTION"},
      {2, "BLOCKS"},  {0, "BLOCK"},  {2, "Okno"},   {10, "1"},      {20, "2"},
      {0, "LINE"},    {8, "0"},      {10, "0"},     {20, "0"},      {11, "1"},
      {21, "1"},      {0, "ENDBLK"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"},
  };
  // A round adds 39 tags to the 25 above, so the loop ends after 41025 rounds at exactly
  // 1,600,000. The size is checked between rounds only, so no record is cut short.
  for (int i = 0; tags.size() < 1'600'000; ++i) {
    const std::string n = std::to_string(i);
    // The round number in names and coordinates makes the rounds differ, so a record that is lost,
    // repeated or out of order shows in the comparison. The escape U+0158 decodes to Ř, which is
    // why that value cannot stay in the file's own bytes.
    const std::vector<Tag> records = {
        {0, "LINE"},   {8, "Stěny"},  {10, n},
        {20, "0.5"},   {11, "1e3"},   {21, n},
        {0, "TEXT"},   {8, "T" + n},  {1, "\\U+0158ez " + n},
        {10, n},       {20, "1"},     {40, "2.5"},
        {0, "INSERT"}, {2, "Okno"},   {66, "1"},
        {10, n},       {20, "3"},     {0, "ATTRIB"},
        {2, "CISLO"},  {1, n},        {10, "0"},
        {20, "0"},     {0, "SEQEND"}, {0, "POLYLINE"},
        {66, "1"},     {70, "1"},     {0, "VERTEX"},
        {10, n},       {20, "0"},     {42, "0.5"},
        {0, "VERTEX"}, {10, "0"},     {20, n},
        {0, "SEQEND"}, {0, "CIRCLE"}, {67, "1"},
        {10, n},       {20, "4"},     {40, "2"},
    };
    tags.insert(tags.end(), records.begin(), records.end());
  }
  const std::vector<Tag> tail = {
      {0, "ENDSEC"}, {0, "SECTION"}, {2, "OBJECTS"}, {0, "LAYOUT"}, {100, "AcDbLayout"},
      {1, "Výkres"}, {71, "1"},      {0, "ENDSEC"},  {0, "EOF"},
  };
  tags.insert(tags.end(), tail.begin(), tail.end());
  return tags;
}

// An ASSERT that fails here leaves only this helper, not the test that called it. Since sizes are
// compared first, looking up the keys of `a` in `b` is enough to show that neither has extra ones.
// Entity lists are dereferenced because two drawings own separate lists with equal contents.
void expectEqualDrawings(const Drawing& a, const Drawing& b) {
  EXPECT_EQ(a.header, b.header);
  EXPECT_EQ(layerNames(a), layerNames(b));
  ASSERT_EQ(a.blocks.size(), b.blocks.size());
  for (const auto& [key, block] : a.blocks) {
    ASSERT_NE(b.blocks.find(key), nullptr) << key;
    EXPECT_EQ(*block.entities, *b.blocks.find(key)->entities) << key;
  }
  ASSERT_EQ(a.layouts.size(), b.layouts.size());
  for (std::size_t i = 0; i < a.layouts.size(); ++i) {
    EXPECT_EQ(a.layouts[i].name, b.layouts[i].name);
    EXPECT_EQ(*a.layouts[i].entities, *b.layouts[i].entities) << a.layouts[i].name;
  }
  EXPECT_EQ(a.warnings, b.warnings);
  ASSERT_EQ(a.unsupported.size(), b.unsupported.size());
  for (const auto& [type, count] : a.unsupported) {
    ASSERT_NE(b.unsupported.find(type), nullptr) << type;
    EXPECT_EQ(count, *b.unsupported.find(type)) << type;
  }
}

// The reference drawing is parsed from a list passed as an lvalue, which the parser has to leave
// intact; the others are parsed from lists it may use up. In the binary run the numbers sit in
// `extra` as decimal text, so both buffers get their share of the work.
TEST(DxfReader, GivingTheTagsBackAsTheyAreReadChangesNothingRead) {
  const std::vector<Tag> tags = bigDrawingTags();
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    const Bytes bytes = binary ? test::binaryDxf(tags) : bytesOf(dxfText(tags));
    auto kept = readTags(bytes);
    ASSERT_TRUE(kept.has_value());
    const auto a = parseDxf(*kept, {}, ReadOptions{.threads = 1});
    ASSERT_TRUE(a.has_value());
    ASSERT_EQ(a->layouts.size(), 2u);
    // Each of the 41025 rounds gives the model four entities (line, text, insertion, polyline),
    // 164100 in all, and the paper layout one circle.
    EXPECT_GT(a->layouts[0].entities->size(), 100'000u);
    EXPECT_GT(a->layouts[1].entities->size(), 30'000u);
    // On one thread, and in pieces whose helpers give back their own tags as they pass
    // them and read in many blocks.
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      // Read again for each thread count, because moving a list into parseDxf uses it up.
      auto spent = readTags(bytes);
      ASSERT_TRUE(spent.has_value());
      // Past the size below which the reader keeps the whole list.
      ASSERT_GT(spent->text.size() + spent->extra.size(), std::size_t{8} << 20);
      const auto b = parseDxf(std::move(*spent), {}, ReadOptions{.threads = threads});
      ASSERT_TRUE(b.has_value());
      expectEqualDrawings(*a, *b);
    }
  }
}

// A section of records that own the ones after them (polylines their vertices, insertions
// their attributes), strays that nothing owns, types that are only counted and paper-space
// records, twice over: wherever the pieces of a parallel read are cut, nothing may change.
std::vector<Tag> mixedSectionsTags(int rounds) {
  // One round is 43 tags. Of its records only the line, polyline, insertion and text become model
  // entities; the circle goes to paper space.
  std::vector<Tag> tags;
  for (const char* section : {"ENTITIES", "ENTITIES"}) {
    tags.insert(tags.end(), {{0, "SECTION"}, {2, section}});
    for (int i = 0; i < rounds; ++i) {
      const std::string n = std::to_string(i);
      const std::vector<Tag> records = {
          {0, "LINE"},
          {8, "A"},
          {10, n},
          {20, "0"},
          {11, "1"},
          {21, n},
          {0, "POLYLINE"},
          {66, "1"},
          {70, "1"},
          {0, "VERTEX"},
          {10, n},
          {20, "0"},
          {0, "VERTEX"},
          {10, "0"},
          {20, n},
          {0, "SEQEND"},
          {0, "INSERT"},
          {2, "B"},
          {66, "1"},
          {10, n},
          {0, "ATTRIB"},
          {2, "T"},
          {1, n},
          {0, "ATTDEF"},
          {2, "U"},
          {1, "x"},
          {0, "SEQEND"},
          {0, "ATTRIB"},
          {2, "STRAY"},
          {1, n},
          {0, "VERTEX"},
          {10, n},
          {0, "SEQEND"},
          {0, i % 3 ? "REGION" : "3DSOLID"},
          {0, "CIRCLE"},
          {67, "1"},
          {10, n},
          {40, "2"},
          {0, "TEXT"},
          {8, "T" + n},
          {1, "Popis " + n},
          {10, n},
          {40, "2.5"},
      };
      tags.insert(tags.end(), records.begin(), records.end());
    }
    tags.push_back({0, "ENDSEC"});
  }
  tags.push_back({0, "EOF"});
  return tags;
}

// All runs read the same const list, so a difference can only come from how the parse was divided.
TEST(DxfReader, ReadsTheSameDrawingInPiecesOnSeveralThreads) {
  const std::vector<Tag> tags = mixedSectionsTags(300);
  const auto list = readTags(bytesOf(dxfText(tags)));
  ASSERT_TRUE(list.has_value());
  const auto one = parseDxf(*list, {}, ReadOptions{.threads = 1});
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->layouts.size(), 2u);
  // Two sections of 300 rounds with four model entities each. A stray attribute or vertex taken
  // for an entity, or an owned one split from its owner, would change this count.
  EXPECT_EQ(one->layouts[0].entities->size(), 2u * 300 * 4);
  std::vector<std::string> unsupported;
  for (const auto& [type, count] : one->unsupported) unsupported.push_back(type);
  // Types stand in the order they were first met: round 0 has a 3DSOLID, as 0 % 3 is 0, and round
  // 1 the first REGION.
  EXPECT_EQ(unsupported, (std::vector<std::string>{"3DSOLID", "REGION"}));
  for (const unsigned threads : {2u, 3u, 4u, 7u, 11u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // The list has 25807 tags, far below the default threshold of 262144, so without lowering it
    // to 1 the sections would be read on one thread and the test would compare nothing new.
    const auto many = parseDxf(*list, {}, ReadOptions{.threads = threads, .parallelParseTags = 1});
    ASSERT_TRUE(many.has_value());
    expectEqualDrawings(*one, *many);
    // Compared here as well because expectEqualDrawings looks types up by name and does not see
    // their order.
    std::vector<std::string> order;
    for (const auto& [type, count] : many->unsupported) order.push_back(type);
    EXPECT_EQ(order, unsupported);
  }
}

// The tags are read before the scope opens, so the list is complete and the flag affects parseDxf
// alone. It is set from the start, so the outcome does not depend on timing. The flag is declared
// before the scope and thus outlives it.
TEST(DxfReader, ACancelledReadInPiecesGivesNoDrawing) {
  const auto list = readTags(bytesOf(dxfText(mixedSectionsTags(400))));
  ASSERT_TRUE(list.has_value());
  const std::atomic<bool> cancelled = true;
  const CancelScope scope(cancelled);
  const auto read = parseDxf(*list, {}, ReadOptions{.threads = 2, .parallelParseTags = 1});
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().code, LoadErrorCode::internal);
}

// The binary reader writes doubles with std::to_chars, whose shortest form reads back to the same
// value: the eight bytes of 0.1 become "0.1" again. That is why the entities of both files can be
// compared exactly, without a tolerance.
TEST(DxfReader, TextAndBinaryTwinsReadIntoEqualDrawings) {
  const std::vector<Tag> tags = {
      {0, "SECTION"},  {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"},  {9, "$INSUNITS"},
      {70, "4"},       {0, "ENDSEC"}, {0, "SECTION"},  {2, "TABLES"},  {0, "TABLE"},
      {2, "LAYER"},    {0, "LAYER"},  {2, "Osa"},      {62, "-1"},     {70, "4"},
      {6, "CENTER"},   {370, "25"},   {0, "ENDTAB"},   {0, "ENDSEC"},  {0, "SECTION"},
      {2, "ENTITIES"}, {0, "LINE"},   {8, "Osa"},      {10, "1.25"},   {20, "2"},
      {11, "3"},       {21, "4"},     {0, "CIRCLE"},   {8, "0"},       {10, "0.1"},
      {20, "0.2"},     {40, "5.5"},   {62, "1"},       {420, "255"},   {0, "LWPOLYLINE"},
      {90, "2"},       {70, "1"},     {10, "0"},       {20, "0"},      {42, "0.5"},
      {10, "1"},       {20, "1"},     {0, "TEXT"},     {1, "%%c20 Ø"}, {10, "1"},
      {20, "1"},       {40, "2.5"},   {0, "ENDSEC"},   {0, "EOF"},
  };
  const auto text = readDxf(bytesOf(dxfText(tags)));
  const auto binary = readDxf(test::binaryDxf(tags));
  ASSERT_TRUE(text.has_value());
  ASSERT_TRUE(binary.has_value());
  EXPECT_EQ(text->header, binary->header);
  EXPECT_EQ(*text->layers.find("Osa"), *binary->layers.find("Osa"));
  ASSERT_EQ(text->layouts[0].entities->size(), 4u);
  EXPECT_EQ(*text->layouts[0].entities, *binary->layouts[0].entities);
}

}  // namespace
}  // namespace tavrin::loader

namespace tavrin::loader {
namespace {

// In UTF-8 the accented letters take two bytes, so folding only a to z would give "čáRKOVANá" and
// miss the expected key. The line spells the name "Čárkovaná", unlike the table, and must still
// end up with the same folded name.
TEST(DxfReader, NamesFoldToUpperCaseBeyondAscii) {
  const Drawing d = parse(
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n0\nLTYPE\n2\nčárkovaná\n49\n1\n49\n-1\n"
      "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nDveře\n0\nENDBLK\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n6\nČárkovaná\n0\nENDSEC\n0\nEOF\n");
  EXPECT_NE(d.linetypes.find("ČÁRKOVANÁ"), nullptr);
  EXPECT_NE(d.blocks.find("DVEŘE"), nullptr);
  EXPECT_EQ(d.layouts[0].entities->front().linetype, "ČÁRKOVANÁ");
}

}  // namespace
}  // namespace tavrin::loader
