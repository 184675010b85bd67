/*
 * Feeds small hand-written records through readEntities and checks the entities, counts and
 * stopping place that come back. A test states its input as code and value pairs; readAll renders
 * them as DXF text and parses that into a tag list, readFromList runs the reader over it, and the
 * outcome is gathered in a ReadResult. readOne and dataOf then narrow this to a single entity and
 * a copy of its typed data. Table-driven tests loop over rows of input and expectation and name
 * the row in a trace. The tests share only constant input, so they can run in any order.
 */
#include "loader/entity_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "loader/tag_cursor.h"
#include "loader/tag_reader.h"
#include "loader/tests/test_support.h"

namespace tavrin::loader {
namespace {

using test::Tag;
using Tags = std::vector<Tag>;

// ---------------------------------------------------------------------------------------
// Helpers

struct ReadResult {
  // Starts out as the drawing makeDrawing() builds; the reader adds its counts of unsupported
  // types and its warnings here, apart from the entities.
  Drawing drawing = makeDrawing();
  EntityList entities;
  // Where the cursor stood when the reader returned. Equal to tagCount when the tags ran out, less
  // than it when a marker stopped the reading.
  std::size_t stopPos = 0;
  std::size_t tagCount = 0;
  int progressCalls = 0;
};

// The list stays with the caller and only its size is copied into the result. A test that wants to
// look at the tag under stopPos must therefore keep its own list and call this directly, because
// the list readAll builds is gone when it returns.
ReadResult readFromList(const TagList& list, std::string_view endName) {
  ReadResult r;
  TagCursor cursor(list);
  // The hook captures r by reference, which is sound because it is only needed during this call.
  // The entities go to a list of their own, separate from whatever makeDrawing() put in the
  // drawing.
  readEntities(cursor, r.entities, r.drawing, endName, [&r] { ++r.progressCalls; });
  r.stopPos = cursor.pos;
  r.tagCount = list.size();
  return r;
}

// Reads the tags as a text DXF delivers them.
ReadResult readAll(const Tags& tags, std::string_view endName = "ENDSEC") {
  // Going through text means that numbers reach the readers by way of the real tag parser, so a
  // value such as "red" or "1e999" tests the parser and the reader together.
  const TagList list = test::tagsOf(test::dxfText(tags));
  return readFromList(list, endName);
}

// The one entity the tags make; fails the test when there is not exactly one.
Entity readOne(const Tags& tags) {
  // Not const, so that the entity can be moved out at the end instead of copied.
  ReadResult r = readAll(tags);
  if (r.entities.size() != 1) {
    // The ASSERT macros of GoogleTest return without a value and so can't be used in a function
    // that returns an Entity. The failure is recorded here and a default entity goes back; the
    // test carries on and may report further failures that follow from this one.
    ADD_FAILURE() << "expected one entity, got " << r.entities.size();
    return Entity{};
  }
  // Each record read this way is thereby also checked for staying silent: fallbacks such as a
  // non-numeric colour or an alignment out of range must not add a warning.
  EXPECT_TRUE(r.drawing.warnings.empty());
  return std::move(r.entities.front());
}

// A copy, so that it may be taken from a temporary entity.
template <typename T>
T dataOf(const Entity& e) {
  // asIf gives a null pointer when the entity holds another kind of data, so a wrong type becomes
  // a recorded failure and a default T rather than a bad access.
  if (const T* d = e.asIf<T>()) return *d;
  ADD_FAILURE() << "entity " << entityTypeName(e.type) << " holds other data";
  return T{};
}

// Takes whole tag lists, so a literal part needs its own pair of braces: in concat({{{0, "LINE"}},
// c.tags}) the first part is a list holding the single tag (0, LINE). The parts are joined in the
// order given, which matters because many readers depend on tag order.
Tags concat(std::initializer_list<Tags> parts) {
  Tags out;
  for (const Tags& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives a row of tags as "8=Walls; 62=1; " for the failure traces, so that a failing case can be
// recognised without counting rows in its table.
std::string describe(const Tags& tags) {
  std::ostringstream out;
  for (const auto& [code, value] : tags) out << code << '=' << value << "; ";
  return out.str();
}

// Uses the default stream precision of six digits, so two points that differ by less can look
// alike in a failure message although near() told them apart.
std::string describe(const Point3& p) {
  std::ostringstream out;
  out << '(' << p.x << ", " << p.y << ", " << p.z << ')';
  return out.str();
}

// Lets a missing point be printed too; the stream operand of an expectation must be valid whether
// or not the optional holds a value.
std::string describe(const std::optional<Point3>& p) {
  return p ? describe(*p) : "none";
}

::testing::AssertionResult near(const Point3& actual, const Point3& expected,
                                double tolerance = 1e-9) {
  // The tolerance is absolute, applies to each axis by itself and includes its limit. A NaN
  // coordinate makes its comparison false and so ends in the failure below.
  if (std::abs(actual.x - expected.x) <= tolerance &&
      std::abs(actual.y - expected.y) <= tolerance &&
      std::abs(actual.z - expected.z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got " << describe(actual) << ", expected " << describe(expected);
}

// Compares x, y and bulge of each vertex (the bulge in the z of the expected point).
::testing::AssertionResult sameVertices(const std::vector<PolylineVertex>& actual,
                                        const std::vector<Point3>& expected) {
  // The lengths are compared first because the loop indexes both vectors by the size of the first.
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure()
           << actual.size() << " vertices, expected " << expected.size();
  }
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Widths take no part in this comparison; tests that care about them ask widthsAt()
    // separately.
    const Point3 got{actual[i].x, actual[i].y, actual[i].bulge};
    if (!near(got, expected[i])) {
      return ::testing::AssertionFailure()
             << "vertex " << i << " (x, y, bulge) is " << describe(got) << ", expected "
             << describe(expected[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

// A sentinel record put behind the input under test. Finding an entity on layer "after" shows that
// the reader got past the record before it and picked up again at the right tag. It gives no z
// codes, so it also stays a plain two-dimensional line.
const Tags kLineAfter = {{0, "LINE"}, {8, "after"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}};

// ---------------------------------------------------------------------------------------
// Common fields

struct CommonExpect {
  // The rows of the table below fill these members by position, so a change of their order must be
  // carried through each row. An empty optional means that the entity must leave the field unset,
  // which is different from holding 0.
  std::string layer;
  std::int32_t color;
  std::string linetype;
  std::int32_t lineweight;
  double ltscale;
  std::optional<std::int32_t> trueColor;
  bool paperSpace;
  bool invisible;
  std::optional<Point3> extrusion;
};

// The tags are only the fields under test; the loop puts the LINE type tag in front of them.
struct CommonCase {
  std::string_view what;
  Tags tags;
  CommonExpect expect;
};

// Each row gives common fields on a LINE. The true colour 17970262 is 0x1123456, and keeping the
// low 24 bits leaves 0x123456; -1 has all bits set and leaves 0xFFFFFF. For the extrusion, code
// 210 or 230 has to be present: 210 alone gives (0.6, 0, 1) with the missing z as 1, while 220
// alone gives none. A result within 1e-12 of +Z is the usual direction and is not stored, hence
// the row with 1e-13.
TEST(EntityReadersCommon, FieldsFollowTheirRules) {
  const auto none = std::nullopt;
  // What a record without any common field must give. Rows whose input has to be ignored or
  // replaced by a fallback name this same value, so the defaults are stated once.
  const CommonExpect defaults{"0", 256, "BYLAYER", -1, 1, none, false, false, none};
  // clang-format off
  const CommonCase cases[] = {
      {"nothing given", {}, defaults},
      {"empty layer and linetype fall back", {{8, ""}, {6, ""}}, defaults},
      {"values as given, linetype upper-cased",
       {{8, "Walls"}, {62, "1"}, {6, "Dashed"}, {370, "50"}, {48, "2.5"}},
       {"Walls", 1, "DASHED", 50, 2.5, none, false, false, none}},
      {"layer keeps its letter case", {{8, "wAlLs"}},
       {"wAlLs", 256, "BYLAYER", -1, 1, none, false, false, none}},
      {"BYBLOCK colour 0", {{62, "0"}, {6, "byblock"}},
       {"0", 0, "BYBLOCK", -1, 1, none, false, false, none}},
      {"colour beyond the ACI range is kept", {{62, "300"}},
       {"0", 300, "BYLAYER", -1, 1, none, false, false, none}},
      {"ltscale 0 becomes 1", {{48, "0"}}, defaults},
      {"non-numeric values use the defaults",
       {{62, "red"}, {370, "thick"}, {48, "x"}, {67, "yes"}, {60, "no"}}, defaults},
      {"colour beyond 32 bits saturates", {{62, "99999999999"}},
       {"0", 2147483647, "BYLAYER", -1, 1, none, false, false, none}},
      {"true colour keeps its low 24 bits", {{420, "17970262"}},
       {"0", 256, "BYLAYER", -1, 1, 0x123456, false, false, none}},
      {"negative true colour keeps its low 24 bits", {{420, "-1"}},
       {"0", 256, "BYLAYER", -1, 1, 0xFFFFFF, false, false, none}},
      {"paper space and invisible for 1", {{67, "1"}, {60, "1"}},
       {"0", 256, "BYLAYER", -1, 1, none, true, true, none}},
      {"paper space and invisible ignore other values", {{67, "2"}, {60, "3"}}, defaults},
      {"first tag of a code wins", {{8, "first"}, {8, "second"}, {62, "3"}, {62, "4"}},
       {"first", 3, "BYLAYER", -1, 1, none, false, false, none}},
      {"extrusion +Z is dropped", {{210, "0"}, {220, "0"}, {230, "1"}}, defaults},
      {"extrusion -Z is kept", {{210, "0"}, {220, "0"}, {230, "-1"}},
       {"0", 256, "BYLAYER", -1, 1, none, false, false, Point3{0, 0, -1}}},
      {"extrusion from 230 alone", {{230, "-1"}},
       {"0", 256, "BYLAYER", -1, 1, none, false, false, Point3{0, 0, -1}}},
      {"extrusion z defaults to 1", {{210, "0.6"}},
       {"0", 256, "BYLAYER", -1, 1, none, false, false, Point3{0.6, 0, 1}}},
      {"noise below 1e-12 is +Z", {{210, "1e-13"}, {220, "-1e-13"}, {230, "1"}}, defaults},
      {"tilted extrusion is kept", {{210, "0"}, {220, "0.6"}, {230, "0.8"}},
       {"0", 256, "BYLAYER", -1, 1, none, false, false, Point3{0, 0.6, 0.8}}},
      {"220 alone is no extrusion", {{220, "0.6"}}, defaults},
  };
  // clang-format on
  for (const CommonCase& c : cases) {
    // The trace holds for this turn of the loop only and is added to each failure reported within
    // it.
    SCOPED_TRACE(std::string(c.what) + ": " + describe(c.tags));
    // A LINE serves as the carrier because it keeps an extrusion, which the table needs for its
    // last rows.
    const Entity e = readOne(concat({{{0, "LINE"}}, c.tags}));
    EXPECT_EQ(e.layer, c.expect.layer);
    EXPECT_EQ(e.color, c.expect.color);
    EXPECT_EQ(e.linetype, c.expect.linetype);
    EXPECT_EQ(e.lineweight, c.expect.lineweight);
    // Exact comparison is fine: the expected values 1 and 2.5 have exact binary forms and no
    // arithmetic is involved.
    EXPECT_EQ(e.ltscale, c.expect.ltscale);
    EXPECT_EQ(e.trueColor, c.expect.trueColor);
    EXPECT_EQ(e.paperSpace, c.expect.paperSpace);
    EXPECT_EQ(e.invisible, c.expect.invisible);
    // Presence is compared on its own, so a missing or a surplus extrusion is reported here; the
    // block below then runs only when both sides have one to compare.
    EXPECT_EQ(e.extrusion.has_value(), c.expect.extrusion.has_value())
        << "got " << describe(e.extrusion);
    if (e.extrusion && c.expect.extrusion) {
      EXPECT_TRUE(near(*e.extrusion, *c.expect.extrusion));
    }
  }
}

// Some entity types give their points in world coordinates and have no use for an extrusion, so
// the value must be dropped even when the file has one. The table also shows that POLYLINE is
// decided by its flags: with code 70 as 0 the extrusion stays, with 8 or 16 it goes.
TEST(EntityReadersCommon, ExtrusionIsDroppedOnlyByTypesThatNeverCarryOne) {
  // The -Z direction is used because +Z would be dropped for any type and could not tell the two
  // groups apart.
  const Tags flipped = {{210, "0"}, {220, "0"}, {230, "-1"}};
  const Tags vertex = {{0, "VERTEX"}, {10, "1"}, {20, "1"}};
  // An image makes a frame only when its size in codes 13 and 23 is positive. Without these tags
  // there would be no entity to look at and the check for exactly one would fail.
  const Tags imageSize = {{11, "1"}, {12, "0"}, {22, "1"}, {13, "2"}, {23, "2"}};
  struct Case {
    std::string_view type;
    Tags tags;
    bool kept;
  };
  // clang-format off
  const Case cases[] = {
      {"LINE", concat({{{0, "LINE"}}, flipped}), true},
      {"CIRCLE", concat({{{0, "CIRCLE"}}, flipped}), true},
      {"LWPOLYLINE", concat({{{0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}}, flipped}), true},
      {"2D POLYLINE", concat({{{0, "POLYLINE"}, {70, "0"}}, flipped, vertex}), true},
      {"3D POLYLINE", concat({{{0, "POLYLINE"}, {70, "8"}}, flipped, vertex}), false},
      {"polygon mesh", concat({{{0, "POLYLINE"}, {70, "16"}}, flipped, vertex}), false},
      {"SPLINE", concat({{{0, "SPLINE"}}, flipped}), false},
      {"SOLID", concat({{{0, "SOLID"}}, flipped}), true},
      {"3DFACE", concat({{{0, "3DFACE"}}, flipped}), false},
      {"LEADER", concat({{{0, "LEADER"}}, flipped}), false},
      {"MULTILEADER", concat({{{0, "MULTILEADER"}}, flipped}), false},
      {"HATCH", concat({{{0, "HATCH"}}, flipped}), true},
      {"TEXT", concat({{{0, "TEXT"}}, flipped}), true},
      {"image frame", concat({{{0, "IMAGE"}}, imageSize, flipped}), false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + ": " + describe(c.tags));
    const ReadResult r = readAll(c.tags);
    // Ends the whole test, not just this row, since the next line indexes the list.
    ASSERT_EQ(r.entities.size(), 1u);
    EXPECT_EQ(r.entities[0].extrusion.has_value(), c.kept);
  }
}

// ---------------------------------------------------------------------------------------
// The reading loop

TEST(EntityReadersLoop, StopsAtTheEndNameEndsecOrEofAndLeavesTheCursorThere) {
  // The marker is the record that stands in the file, endName the one the caller asked for. Rows
  // where they differ show that ENDSEC and EOF end a block as well, so a block that lacks its
  // ENDBLK can't swallow the section after it.
  struct Case {
    std::string_view endName;
    std::string_view marker;
  };
  const Case cases[] = {{"ENDBLK", "ENDBLK"},
                        {"ENDBLK", "ENDSEC"},
                        {"ENDBLK", "EOF"},
                        {"ENDSEC", "ENDSEC"},
                        {"ENDSEC", "EOF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.endName) + " / " + std::string(c.marker));
    // The line behind the marker would turn up as a second entity if the reader went past the
    // marker.
    const Tags tags =
        concat({{{0, "CIRCLE"}, {40, "1"}}, {{0, std::string(c.marker)}}, kLineAfter});
    // The list is kept here instead of going through readAll, because the tag under the cursor is
    // looked up in it afterwards.
    const TagList list = test::tagsOf(test::dxfText(tags));
    const ReadResult r = readFromList(list, c.endName);
    ASSERT_EQ(r.entities.size(), 1u);
    EXPECT_EQ(r.entities[0].type, EntityType::Circle);
    // Guards the two lookups below, which need an index inside the list.
    ASSERT_LT(r.stopPos, list.size());
    EXPECT_EQ(list.code(r.stopPos), 0);
    // The cursor rests on the marker itself and not behind it, so the caller can see which of the
    // names ended the reading and has to step over it on its own.
    EXPECT_EQ(list.value(r.stopPos), c.marker);
  }
}

// Tags ahead of the first code 0 belong to no record. The layer "after" shows that the stray code
// 8 was not carried over to the line, and the stop position equal to the tag count shows that
// running out of tags is a normal end.
TEST(EntityReadersLoop, StepsOverLeadingTagsAndReadsToTheEndWithoutAMarker) {
  const ReadResult r = readAll(concat({{{5, "stray"}, {8, "stray"}}, kLineAfter}));
  ASSERT_EQ(r.entities.size(), 1u);
  EXPECT_EQ(r.entities[0].layer, "after");
  EXPECT_EQ(r.stopPos, r.tagCount);
}

// The count is kept under the type name exactly as written, so "REGION" and "Region" are two
// entries. The second 3DSOLID raises the first entry to 2 and does not move it.
TEST(EntityReadersLoop, CountsUnsupportedTypesByTheirFileNameInOrderOfFirstOccurrence) {
  // clang-format off
  const ReadResult r = readAll(concat({
      {{0, "3DSOLID"}, {1, "ACIS data"}},
      {{0, "REGION"}},
      {{0, "3DSOLID"}},
      {{0, "SURFACE"}, {10, "0"}},
      {{0, "Region"}},
      kLineAfter,
  }));
  // clang-format on
  ASSERT_EQ(r.entities.size(), 1u);
  EXPECT_EQ(r.entities[0].type, EntityType::Line);
  // Copied to a vector of pairs so that the comparison covers the order of the entries as well as
  // their counts.
  const std::vector<std::pair<std::string, std::int64_t>> counted(r.drawing.unsupported.begin(),
                                                                  r.drawing.unsupported.end());
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"3DSOLID", 2}, {"REGION", 1}, {"SURFACE", 1}, {"Region", 1}};
  EXPECT_EQ(counted, expected);
  EXPECT_TRUE(r.drawing.warnings.empty());
}

// These records have a meaning only behind a POLYLINE or an INSERT. Met on their own they are
// skipped, and they must not show up as unsupported either, as that would tell the user of
// entities that were never there to draw.
TEST(EntityReadersLoop, DropsStrayVertexSeqendAndAttribWithoutCountingThem) {
  // clang-format off
  const ReadResult r = readAll(concat({
      {{0, "VERTEX"}, {10, "1"}},
      {{0, "ATTRIB"}, {1, "orphan"}, {2, "TAG"}},
      {{0, "SEQEND"}},
      kLineAfter,
  }));
  // clang-format on
  ASSERT_EQ(r.entities.size(), 1u);
  EXPECT_EQ(r.entities[0].type, EntityType::Line);
  EXPECT_TRUE(r.drawing.unsupported.empty());
}

// The four calls come from POLYLINE, INSERT, 3DSOLID and LINE. The VERTEX, ATTRIB and SEQEND
// records are read by the entity that owns them and so don't pass through the main loop. The
// entities number only three because 3DSOLID is counted and not read.
TEST(EntityReadersLoop, CallsTheProgressHookOncePerRecordButNotForConsumedRecords) {
  // clang-format off
  const ReadResult r = readAll(concat({
      {{0, "POLYLINE"}, {66, "1"}},
      {{0, "VERTEX"}, {10, "0"}, {20, "0"}},
      {{0, "VERTEX"}, {10, "1"}, {20, "0"}},
      {{0, "SEQEND"}},
      {{0, "INSERT"}, {66, "1"}, {2, "B"}},
      {{0, "ATTRIB"}, {2, "T"}},
      {{0, "SEQEND"}},
      {{0, "3DSOLID"}},
      kLineAfter,
  }));
  // clang-format on
  EXPECT_EQ(r.entities.size(), 3u);
  EXPECT_EQ(r.progressCalls, 4);
}

// The sample mixes strings, integers and reals, a negative exponent and a percent code, so that a
// code whose binary value type is handled differently from its text form would show up as a
// difference.
TEST(EntityReadersLoop, BinaryAndTextTwinsReadTheSame) {
  // clang-format off
  const Tags tags = concat({
      {{0, "LWPOLYLINE"}, {8, "P"}, {62, "3"}, {420, "16711680"}, {70, "1"}, {43, "0.25"},
       {10, "1.5"}, {20, "2.25"}, {42, "0.414213562373095"}, {10, "4"}, {20, "-1e-3"}},
      {{0, "TEXT"}, {10, "1"}, {20, "2"}, {40, "2.5"}, {1, "%%c20"}, {72, "1"}, {73, "2"}},
      {{0, "HATCH"}, {100, "AcDbHatch"}, {70, "1"}, {91, "1"}, {92, "2"}, {72, "0"}, {93, "2"},
       {10, "0"}, {20, "0"}, {10, "3"}, {20, "0.1"}, {97, "0"}},
      kLineAfter,
  });
  // clang-format on
  const ReadResult text = readAll(tags);
  auto binary = readTags(test::binaryDxf(tags));
  // Must come before the dereference below.
  ASSERT_TRUE(binary.has_value());
  const ReadResult fromBinary = readFromList(*binary, "ENDSEC");
  // Without this, two empty lists would compare equal and the test would pass on nothing.
  ASSERT_EQ(text.entities.size(), 4u);
  // Compares whole entities exactly, with no tolerance: both forms have to arrive at the very same
  // doubles.
  EXPECT_TRUE(text.entities == fromBinary.entities);
}

// ---------------------------------------------------------------------------------------
// Simple readers

TEST(EntityReadersSimple, LineAndPointTakeTheirPoints) {
  // Code 31 is left out on purpose, so the second point shows that a missing z is 0 and is not
  // taken from the first point.
  const Tags lineTags = {{0, "LINE"}, {10, "1"}, {20, "2"}, {30, "3"}, {11, "4"}, {21, "5"}};
  const auto line = dataOf<LineData>(readOne(lineTags));
  EXPECT_TRUE(near(line.p1, {1, 2, 3}));
  EXPECT_TRUE(near(line.p2, {4, 5, 0}));
  // Without code 10 the point is the default, even though code 20 is there.
  EXPECT_TRUE(near(dataOf<PointData>(readOne({{0, "POINT"}, {20, "7"}})).p, {0, 0, 0}));
}

TEST(EntityReadersSimple, ArcWithoutEndAngleSpansToThreeSixty) {
  // Code 51 is missing. The default end is 360 and not 0, so the arc runs from 30 degrees on to
  // the full turn instead of back to the start.
  const auto arc =
      dataOf<ArcData>(readOne({{0, "ARC"}, {10, "1"}, {20, "1"}, {40, "2"}, {50, "30"}}));
  EXPECT_EQ(arc.radius, 2);
  EXPECT_EQ(arc.startAngle, 30);
  EXPECT_EQ(arc.endAngle, 360);
}

TEST(EntityReadersSimple, EllipseWithoutEndParamIsAFullTurn) {
  // Only the major axis is given. The ellipse parameters are in radians, unlike the arc's angles,
  // so the full turn is two pi.
  const auto full = dataOf<EllipseData>(readOne({{0, "ELLIPSE"}, {11, "2"}, {21, "0"}}));
  EXPECT_TRUE(near(full.majorAxis, {2, 0, 0}));
  EXPECT_EQ(full.ratio, 1);
  EXPECT_EQ(full.startParam, 0);
  EXPECT_DOUBLE_EQ(full.endParam, 2 * std::numbers::pi);
  const auto part =
      dataOf<EllipseData>(readOne({{0, "ELLIPSE"}, {40, "0.5"}, {41, "1"}, {42, "2"}}));
  EXPECT_EQ(part.ratio, 0.5);
  EXPECT_EQ(part.startParam, 1);
  EXPECT_EQ(part.endParam, 2);
}

// Each missing corner takes the one before it. The triangle gives corners 0 to 2, so corner 3
// repeats (0, 1, 0). The 3DFACE gives corner 0 alone, and the rule passes (1, 1, 1) on from corner
// to corner until all four are set.
TEST(EntityReadersSimple, FaceCornersRepeatTheOneBeforeWhenMissing) {
  const Tags triangle = {{0, "SOLID"}, {10, "0"}, {20, "0"}, {11, "1"},
                         {21, "0"},    {12, "0"}, {22, "1"}};
  const auto solid = dataOf<FaceData>(readOne(triangle));
  EXPECT_TRUE(near(solid.points[2], {0, 1, 0}));
  EXPECT_TRUE(near(solid.points[3], {0, 1, 0}));

  const Entity face = readOne({{0, "3DFACE"}, {10, "1"}, {20, "1"}, {30, "1"}, {70, "5"}});
  EXPECT_EQ(face.type, EntityType::Face3d);
  const auto f = dataOf<FaceData>(face);
  for (const Point3& corner : f.points) EXPECT_TRUE(near(corner, {1, 1, 1}));
  EXPECT_EQ(f.edgeFlags, 5);

  // Edge flags belong to 3DFACE only.
  const Entity trace = readOne({{0, "TRACE"}, {70, "5"}});
  EXPECT_EQ(trace.type, EntityType::Trace);
  // The TRACE has the same tag 70 as the face above, but its value must not reach the edge flags.
  EXPECT_EQ(dataOf<FaceData>(trace).edgeFlags, 0);
}

// A code 10 opens a vertex and the 20 and 30 after it complete it. What is missing is 0 and is not
// carried over: the second vertex has no 30 and gets z 0 instead of 3, the third has only its x.
// The arrow is on unless code 71 says 0.
TEST(EntityReadersSimple, LeaderPairsEachVertexWithTheCoordinatesAfterIt) {
  const Tags tags = {{0, "LEADER"}, {71, "0"}, {10, "1"}, {20, "2"},
                     {30, "3"},     {10, "4"}, {20, "5"}, {10, "6"}};
  const auto leader = dataOf<LeaderData>(readOne(tags));
  ASSERT_EQ(leader.vertices.size(), 3u);
  EXPECT_TRUE(near(leader.vertices[0], {1, 2, 3}));
  EXPECT_TRUE(near(leader.vertices[1], {4, 5, 0}));
  EXPECT_TRUE(near(leader.vertices[2], {6, 0, 0}));
  EXPECT_FALSE(leader.arrow);
  EXPECT_TRUE(dataOf<LeaderData>(readOne({{0, "LEADER"}})).arrow);
}

// The handles are brought to upper case so that "1a" in a viewport can match a handle spelled "1A"
// elsewhere. Their order in the file is kept.
TEST(EntityReadersSimple, ViewportReadsItsViewAndUpperCasesFrozenLayerHandles) {
  // clang-format off
  const Tags tags = {
      {0, "VIEWPORT"}, {10, "100"}, {20, "50"}, {40, "200"}, {41, "100"}, {69, "3"},
      {12, "5"}, {22, "6"}, {17, "1"}, {27, "2"}, {37, "3"}, {45, "80"}, {51, "15"},
      {331, "1a"}, {331, "2F"},
  };
  // clang-format on
  const auto v = dataOf<ViewportData>(readOne(tags));
  EXPECT_TRUE(near(v.center, {100, 50, 0}));
  EXPECT_EQ(v.width, 200);
  EXPECT_EQ(v.height, 100);
  EXPECT_EQ(v.id, 3);
  // The record has no code 68, so this is the default and not a value that was read.
  EXPECT_EQ(v.status, 1);
  EXPECT_EQ(v.viewCenter, (Point2{5, 6}));
  EXPECT_TRUE(near(v.viewTarget, {1, 2, 3}));
  EXPECT_EQ(v.viewHeight, 80);
  EXPECT_EQ(v.twist, 15);
  EXPECT_EQ(v.frozenLayerHandles, (std::vector<std::string>{"1A", "2F"}));

  // An empty record must still give usable numbers: in particular the view height is 1 and not 0,
  // which matters to anything that divides by it to find the viewport's scale.
  const auto bare = dataOf<ViewportData>(readOne({{0, "VIEWPORT"}}));
  EXPECT_EQ(bare.id, 2);
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(bare.viewHeight, 1);
}

// The tags have 14 ahead of 13, yet the result is in the order 10, 13, 14, so the order in the
// file doesn't matter. Code 11 is the text position and is kept apart from the definition points.
TEST(EntityReadersSimple, DimensionKeepsDefinitionPointsInCodeOrder) {
  // clang-format off
  const Tags tags = {
      {0, "DIMENSION"}, {2, "*D12"}, {1, "<> %%d"}, {10, "1"}, {20, "1"},
      {14, "4"}, {24, "4"}, {13, "3"}, {23, "3"}, {11, "2"}, {21, "2"}, {42, "12.5"},
  };
  // clang-format on
  const auto d = dataOf<DimensionData>(readOne(tags));
  EXPECT_EQ(d.block, "*D12");
  // The percent code is replaced by the degree sign while "<>", which stands for the measured
  // value, is left for later.
  EXPECT_EQ(d.text, "<> \u00B0");
  EXPECT_EQ(d.measurement, 12.5);
  ASSERT_TRUE(d.textPosition.has_value());
  EXPECT_TRUE(near(*d.textPosition, {2, 2, 0}));
  ASSERT_EQ(d.defPoints.size(), 3u);
  EXPECT_TRUE(near(d.defPoints[0], {1, 1, 0}));
  EXPECT_TRUE(near(d.defPoints[1], {3, 3, 0}));
  EXPECT_TRUE(near(d.defPoints[2], {4, 4, 0}));

  // Missing points are left out of the list instead of being filled with zeros, so an index into
  // defPoints doesn't tell which code a point came from.
  const auto bare = dataOf<DimensionData>(readOne({{0, "DIMENSION"}}));
  EXPECT_FALSE(bare.measurement.has_value());
  EXPECT_FALSE(bare.textPosition.has_value());
  EXPECT_TRUE(bare.defPoints.empty());
}

// ---------------------------------------------------------------------------------------
// Texts

TEST(EntityReadersText, ReadsFieldsWithDefaultsAndReplacesPercentCodes) {
  // The defaults of a TEXT with nothing but its type. The alignment point stays unset, since a
  // text without one is placed by its position alone.
  const auto bare = dataOf<TextData>(readOne({{0, "TEXT"}}));
  EXPECT_EQ(bare.text, "");
  EXPECT_EQ(bare.height, 1);
  EXPECT_EQ(bare.widthFactor, 1);
  EXPECT_EQ(bare.style, "STANDARD");
  EXPECT_FALSE(bare.alignPoint.has_value());

  // clang-format off
  const Tags tags = {
      {0, "TEXT"}, {1, "%%c20"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}, {40, "2.5"},
      {50, "45"}, {41, "0"}, {51, "15"}, {7, "Romans"}, {71, "2"},
  };
  // clang-format on
  const Entity text = readOne(tags);
  EXPECT_EQ(text.type, EntityType::Text);
  const auto t = dataOf<TextData>(text);
  // The percent code for the diameter sign is replaced and the digits behind it stay as they are.
  EXPECT_EQ(t.text, "\u00D820");
  EXPECT_TRUE(near(t.position, {1, 2, 0}));
  ASSERT_TRUE(t.alignPoint.has_value());
  EXPECT_TRUE(near(*t.alignPoint, {3, 4, 0}));
  EXPECT_EQ(t.height, 2.5);
  EXPECT_EQ(t.rotation, 45);
  // The file gives a width factor of 0, which would make the text vanish; it is read as 1, the
  // same as a missing one.
  EXPECT_EQ(t.widthFactor, 1);
  EXPECT_EQ(t.oblique, 15);
  EXPECT_EQ(t.style, "Romans");
  EXPECT_EQ(t.generation, 2);

  // An empty style name in the file is not a missing one.
  EXPECT_EQ(dataOf<TextData>(readOne({{0, "TEXT"}, {7, ""}})).style, "");
}

// The horizontal value must lie in 0 to 5 and the vertical one in 0 to 3; anything else becomes 0
// and is not clamped to the nearest limit, so 7 gives 0 and not 5. The vertical code depends on
// the type: a TEXT uses 73 and ignores 74, an ATTDEF does the reverse. The row with twenty nines
// shows that a number too large for the integer type also ends up as 0.
TEST(EntityReadersText, AlignmentOutsideItsRangeBecomesZero) {
  struct Case {
    std::string_view type;
    Tags tags;
    std::int32_t hAlign;
    std::int32_t vAlign;
  };
  const Case cases[] = {
      {"TEXT", {{72, "7"}}, 0, 0},
      {"TEXT", {{72, "5"}, {73, "3"}}, 5, 3},
      {"TEXT", {{72, "-1"}, {73, "4"}}, 0, 0},
      {"TEXT", {{72, "4"}, {74, "3"}}, 4, 0},
      {"TEXT", {{72, "99999999999999999999"}, {73, "-2147483649"}}, 0, 0},
      {"ATTDEF", {{73, "2"}, {74, "3"}}, 0, 3},
      {"ATTDEF", {{72, "2"}, {74, "9"}}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + ": " + describe(c.tags));
    // The type tag is built from the row, since the same codes are read differently for TEXT and
    // ATTDEF.
    const auto t = dataOf<TextData>(readOne(concat({{{0, std::string(c.type)}}, c.tags})));
    EXPECT_EQ(t.hAlign, c.hAlign);
    EXPECT_EQ(t.vAlign, c.vAlign);
  }
}

// Code 70 is a set of bits and only bit 1 hides the attribute: 9 is 8 + 1 and hides it, 8 alone
// doesn't.
TEST(EntityReadersText, AttdefTakesItsTagAndInvisibleFlag) {
  const Entity hidden = readOne({{0, "ATTDEF"}, {2, "PART_NO"}, {1, "x"}, {70, "9"}});
  EXPECT_EQ(hidden.type, EntityType::Attdef);
  EXPECT_EQ(dataOf<TextData>(hidden).tag, "PART_NO");
  EXPECT_TRUE(hidden.invisible);
  EXPECT_FALSE(readOne({{0, "ATTDEF"}, {70, "8"}}).invisible);
  // A missing tag and an empty one draw differently, so the record keeps them apart.
  EXPECT_EQ(dataOf<TextData>(readOne({{0, "ATTDEF"}, {1, "x"}})).tag, std::nullopt);
  // Code 2 is there but empty, so the tag is an empty string and not unset.
  EXPECT_EQ(dataOf<TextData>(readOne({{0, "ATTDEF"}, {2, ""}})).tag, "");
  // Codes 70 and 2 mean something else on a TEXT.
  EXPECT_FALSE(readOne({{0, "TEXT"}, {70, "1"}}).invisible);
  // The tag stays unset although the record has a code 2, because the type is TEXT.
  EXPECT_EQ(dataOf<TextData>(readOne({{0, "TEXT"}, {2, "X"}})).tag, std::nullopt);
}

// The pieces under code 3 are joined in file order and the piece under code 1 goes last, even
// though here it stands between the two others. Percent codes are not replaced as they are in a
// TEXT: "%%c20" comes through unchanged.
TEST(EntityReadersText, MTextJoinsItsChunksAndKeepsFormattingCodes) {
  const auto m =
      dataOf<MTextData>(readOne({{0, "MTEXT"}, {3, "first "}, {1, "%%c20"}, {3, " second"}}));
  EXPECT_EQ(m.text, "first  second%%c20");
  EXPECT_EQ(m.height, 1);
  EXPECT_EQ(m.attachment, 1);
  EXPECT_EQ(m.lineSpacing, 1);
  EXPECT_EQ(m.style, "STANDARD");

  const Tags tags = {{0, "MTEXT"}, {40, "3"},    {41, "50"}, {71, "5"},
                     {44, "0"},    {7, "Arial"}, {1, "x"}};
  const auto full = dataOf<MTextData>(readOne(tags));
  EXPECT_EQ(full.height, 3);
  EXPECT_EQ(full.width, 50);
  EXPECT_EQ(full.attachment, 5);
  // The line spacing of 0 in the file is read as 1, since 0 would put all lines on top of one
  // another.
  EXPECT_EQ(full.lineSpacing, 1);
  EXPECT_EQ(full.style, "Arial");
}

// The tags behind code 101 reuse codes of the MTEXT itself with other meanings. They must feed the
// columns only and leave text, position, rotation and spacing alone, whether or not the main
// record gave these.
TEST(EntityReadersText, MTextEmbeddedObjectNeverOverridesTheMainRecord) {
  using Type = MTextColumns::Type;
  // Chosen so that a leak shows: code 44 would set the line spacing to 30, 10 would move the
  // position to x = 1, and the pair (5, 6) under 11 and 21 would turn the text by about 50
  // degrees.
  const Tags embedded = {{101, "Embedded Object"},
                         {70, "1"},
                         {10, "1"},
                         {20, "0"},
                         {11, "5"},
                         {21, "6"},
                         {40, "30"},
                         {41, "80"},
                         {42, "95"},
                         {43, "80"},
                         {71, "1"},
                         {72, "3"},
                         {44, "30"},
                         {45, "2.5"},
                         {73, "0"},
                         {74, "0"}};
  // The expected columns are given by position. In the first row the tags 71, 72, 44 and 45 of the
  // embedded object give static columns, a count of 3, a width of 30 and a gap of 2.5. In the
  // dynamic rows the list in braces holds a height for each column, in file order.
  struct Case {
    std::string_view what;
    Tags tags;
    double lineSpacing;
    double rotation;
    MTextColumns columns;
  };
  const Case cases[] = {
      {"embedded 44 is the column width",
       concat({{{40, "2.5"}, {41, "30"}, {1, "x"}}, embedded}),
       1,
       0,
       {Type::Static, 3, 30, 2.5, 80, {}, false}},
      {"the main record's own spacing stays",
       concat({{{44, "1.5"}, {1, "x"}}, embedded}),
       1.5,
       0,
       {Type::Static, 3, 30, 2.5, 80, {}, false}},
      {"dynamic columns with their own heights",
       {{1, "x"},
        {101, "Embedded Object"},
        {71, "2"},
        {72, "2"},
        {44, "10"},
        {45, "1"},
        {73, "0"},
        {46, "20"},
        {46, "35"}},
       1,
       0,
       {Type::Dynamic, 2, 10, 1, 0, {20, 35}, false}},
      {"older column codes; 50 after the type is a height, not the angle",
       {{1, "x"},
        {46, "40"},
        {75, "2"},
        {76, "2"},
        {79, "0"},
        {48, "10"},
        {49, "1"},
        {50, "22"},
        {50, "33"}},
       1,
       0,
       {Type::Dynamic, 2, 10, 1, 40, {22, 33}, false}},
      {"no columns", {{1, "x"}, {44, "2"}, {50, "3.14159265358979"}}, 2, 180, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + describe(c.tags));
    const auto m = dataOf<MTextData>(readOne(concat({{{0, "MTEXT"}}, c.tags})));
    EXPECT_EQ(m.text, "x");
    EXPECT_EQ(m.lineSpacing, c.lineSpacing);
    // Only the last row has an angle: pi under code 50, with no column type ahead of it, is the
    // rotation in radians and gives 180 degrees.
    EXPECT_NEAR(m.rotation, c.rotation, 1e-9);
    EXPECT_EQ(m.position.x, 0);  // the embedded 11 is not the direction either
    EXPECT_EQ(m.columns, c.columns);
  }
}

// The direction vector under 11 and 21 wins over code 50 wherever it stands and is turned to
// degrees with its quadrant kept: (-1, -1) gives -135 and not 45. A vector of zero length has no
// direction, so the angle is used as if the vector were absent.
TEST(EntityReadersText, MTextRotationComesFromTheDirectionVectorOrTheAngleInRadians) {
  struct Case {
    std::string_view what;
    Tags tags;
    double rotation;
  };
  const Case cases[] = {
      {"angle in radians", {{50, "1.5707963"}}, 90},
      {"direction overrides angle", {{50, "0"}, {11, "0"}, {21, "1"}}, 90},
      {"direction (-1, -1)", {{50, "1"}, {11, "-1"}, {21, "-1"}}, -135},
      {"zero direction leaves the angle", {{50, "3.14159265358979"}, {11, "0"}, {21, "0"}}, 180},
      {"nothing given", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + describe(c.tags));
    const auto m = dataOf<MTextData>(readOne(concat({{{0, "MTEXT"}}, c.tags})));
    // The tolerance is wider than elsewhere because the first row rounds pi / 2 to 1.5707963,
    // which is off by about 0.0000015 degrees.
    EXPECT_NEAR(m.rotation, c.rotation, 1e-5);
  }
}

// ---------------------------------------------------------------------------------------
// Inserts and tables

TEST(EntityReadersInsert, ReadsPlacementAndArrayWithDefaults) {
  // A missing scale is 1 on each axis and the array is one by one, so a plain insert draws its
  // block once at its own size.
  const auto bare = dataOf<InsertData>(readOne({{0, "INSERT"}, {2, "Door"}}));
  EXPECT_EQ(bare.block, "Door");
  EXPECT_TRUE(near(bare.scale, {1, 1, 1}));
  EXPECT_EQ(bare.columns, 1);
  EXPECT_EQ(bare.rows, 1);

  // clang-format off
  const Tags tags = {
      {0, "INSERT"}, {2, "B"}, {10, "5"}, {20, "6"}, {41, "2"}, {42, "0"}, {50, "90"},
      {70, "3"}, {71, "-2"}, {44, "10"}, {45, "20"},
  };
  // clang-format on
  const auto i = dataOf<InsertData>(readOne(tags));
  EXPECT_TRUE(near(i.position, {5, 6, 0}));
  EXPECT_TRUE(near(i.scale, {2, 0, 1}));  // a scale of 0 is kept
  EXPECT_EQ(i.rotation, 90);
  EXPECT_EQ(i.columns, 3);
  // The file says -2 rows. A count below 1 becomes 1, so the block is still drawn.
  EXPECT_EQ(i.rows, 1);
  EXPECT_EQ(i.columnSpacing, 10);
  EXPECT_EQ(i.rowSpacing, 20);
}

// With code 66 set, the records behind the INSERT are read into it until SEQEND. ATTDEF is
// accepted there as well as ATTRIB and keeps its own type. The list therefore has two entities,
// the insert and the line after SEQEND, and the attributes appear only inside the insert.
TEST(EntityReadersInsert, AttributesFollowingAnInsertBecomeItsAttribs) {
  // clang-format off
  const ReadResult r = readAll(concat({
      {{0, "INSERT"}, {2, "Title"}, {66, "1"}},
      {{0, "ATTRIB"}, {8, "Notes"}, {2, "NAME"}, {1, "%%uA%%u"}, {73, "2"}, {74, "3"}},
      {{0, "ATTDEF"}, {2, "DATE"}, {1, "2024"}, {70, "1"}},
      {{0, "SEQEND"}},
      kLineAfter,
  }));
  // clang-format on
  ASSERT_EQ(r.entities.size(), 2u);
  EXPECT_EQ(r.entities[1].type, EntityType::Line);
  const auto insert = dataOf<InsertData>(r.entities[0]);
  ASSERT_EQ(insert.attribs.size(), 2u);
  const Entity& attrib = insert.attribs[0];
  EXPECT_EQ(attrib.type, EntityType::Attrib);
  EXPECT_EQ(attrib.layer, "Notes");
  const auto text = dataOf<TextData>(attrib);
  EXPECT_EQ(text.tag, "NAME");
  // The underline codes around the letter are taken out and leave no mark in the text.
  EXPECT_EQ(text.text, "A");
  // Like ATTDEF, an ATTRIB takes its vertical alignment from code 74, so the 2 under code 73 is
  // not used.
  EXPECT_EQ(text.vAlign, 3);
  EXPECT_EQ(insert.attribs[1].type, EntityType::Attdef);
  EXPECT_TRUE(insert.attribs[1].invisible);
}

// With code 66 as 0 the insert reads nothing beyond its own tags. The ATTRIB then comes to the
// main loop as a stray record and is dropped there together with its SEQEND.
TEST(EntityReadersInsert, AttributesAreNotConsumedWithoutTheFollowFlag) {
  // clang-format off
  const ReadResult r = readAll(concat({
      {{0, "INSERT"}, {2, "B"}, {66, "0"}},
      {{0, "ATTRIB"}, {2, "T"}},
      {{0, "SEQEND"}},
      kLineAfter,
  }));
  // clang-format on
  ASSERT_EQ(r.entities.size(), 2u);
  EXPECT_TRUE(dataOf<InsertData>(r.entities[0]).attribs.empty());
  EXPECT_EQ(r.entities[1].type, EntityType::Line);
}

// A missing SEQEND must not cost the next entity: the LINE ends the attributes and is then read as
// an entity of its own.
TEST(EntityReadersInsert, AttributesWithoutSeqendEndAtTheNextOtherRecord) {
  // clang-format off
  const ReadResult r = readAll(concat({
      {{0, "INSERT"}, {2, "B"}, {66, "1"}},
      {{0, "ATTRIB"}, {2, "T"}},
      kLineAfter,
  }));
  // clang-format on
  ASSERT_EQ(r.entities.size(), 2u);
  EXPECT_EQ(dataOf<InsertData>(r.entities[0]).attribs.size(), 1u);
  EXPECT_EQ(r.entities[1].layer, "after");
}

// A table that names a block is drawn by inserting that block. The rotation comes from the
// direction (0, 1), which is 90 degrees. Codes 41 and 70 mean a scale and a column count on an
// INSERT but not here, so the 7 and the 9 must not get into the result.
TEST(EntityReadersInsert, TableWithABlockBecomesARotatedInsert) {
  // clang-format off
  const Tags tags = {
      {0, "ACAD_TABLE"}, {8, "Tables"}, {2, "*T5"}, {10, "3"}, {20, "4"}, {11, "0"}, {21, "1"},
      {41, "7"}, {70, "9"},
  };
  // clang-format on
  const Entity table = readOne(tags);
  EXPECT_EQ(table.type, EntityType::Insert);
  EXPECT_EQ(table.layer, "Tables");
  const auto i = dataOf<InsertData>(table);
  EXPECT_EQ(i.block, "*T5");
  EXPECT_TRUE(near(i.position, {3, 4, 0}));
  EXPECT_NEAR(i.rotation, 90, 1e-12);
  EXPECT_TRUE(near(i.scale, {1, 1, 1}));
  EXPECT_EQ(i.columns, 1);
  EXPECT_EQ(i.rows, 1);

  // Without a direction the table is not turned.
  EXPECT_EQ(dataOf<InsertData>(readOne({{0, "ACAD_TABLE"}, {2, "*T6"}})).rotation, 0);
}

// A missing block name and an empty one are treated alike: there is nothing to insert, so no
// entity is made and the table is reported as unsupported instead.
TEST(EntityReadersInsert, TableWithoutABlockIsOnlyCounted) {
  for (const Tags& tags : {Tags{{0, "ACAD_TABLE"}, {10, "1"}}, Tags{{0, "ACAD_TABLE"}, {2, ""}}}) {
    SCOPED_TRACE(describe(tags));
    const ReadResult r = readAll(tags);
    EXPECT_TRUE(r.entities.empty());
    const std::int64_t* count = r.drawing.unsupported.find("ACAD_TABLE");
    // find() gives a null pointer for a name that was not counted, so this has to stop the test
    // before the dereference.
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*count, 1);
  }
}

// ---------------------------------------------------------------------------------------
// Polylines

TEST(EntityReadersPolyline, LwPolylineVerticesTakeTheCodesUpToTheNextVertex) {
  // clang-format off
  const Tags tags = {
      {0, "LWPOLYLINE"}, {70, "129"}, {42, "9"}, {20, "9"},
      {10, "1"}, {20, "2"}, {42, "0.5"}, {40, "0.1"},
      {10, "3"}, {20, "4"}, {41, "0.2"},
  };
  // clang-format on
  const Entity e = readOne(tags);
  // LWPOLYLINE and POLYLINE share one entity type. The tags used here also hold a 42 and a 20
  // ahead of the first code 10; they belong to no vertex and must not end up in the first one.
  EXPECT_EQ(e.type, EntityType::Polyline);
  const auto p = dataOf<PolylineData>(e);
  ASSERT_TRUE(sameVertices(p.vertices, {{1, 2, 0.5}, {3, 4, 0}}));
  // Each width stays with the vertex it follows, and a side that was not given remains unset: the
  // first vertex has only a start, the second only an end.
  EXPECT_EQ(p.widthsAt(0).start, 0.1);
  EXPECT_FALSE(p.widthsAt(0).end.has_value());
  EXPECT_FALSE(p.widthsAt(1).start.has_value());
  EXPECT_EQ(p.widthsAt(1).end, 0.2);
  // The flags are 129, which is 128 + 1, and bit 1 closes the polyline.
  EXPECT_TRUE(p.closed);
  EXPECT_FALSE(p.constantWidth.has_value());
  // Unset, not false: the distinction between 2D and 3D is only made for the old-style POLYLINE.
  EXPECT_FALSE(p.is3d.has_value());
}

// Bit 1 decides alone: 129 contains it and 128 doesn't. A value that is no number counts as no
// flags. The record has no vertices at all and still gives an entity, with its constant width and
// elevation read.
TEST(EntityReadersPolyline, LwPolylineClosedFollowsBitOneOnly) {
  struct Case {
    std::string_view flags;
    bool closed;
  };
  const Case cases[] = {{"0", false}, {"1", true}, {"128", false}, {"129", true}, {"x", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const Tags tags = {{0, "LWPOLYLINE"}, {70, std::string(c.flags)}, {43, "0.5"}, {38, "7"}};
    const auto p = dataOf<PolylineData>(readOne(tags));
    EXPECT_EQ(p.closed, c.closed);
    EXPECT_EQ(p.constantWidth, 0.5);
    EXPECT_EQ(p.elevation, 7);
  }
}

// The flags 9 are 8 + 1, that is 3D and closed. The z values 3 and 6 are dropped and the points
// flattened to x and y; the zeros in the expected points are bulges. The -Z extrusion goes as
// well, since points of a 3D polyline are not in a plane's own coordinates.
TEST(EntityReadersPolyline, ThreeDPolylineKeepsXYOnlyAndNoExtrusion) {
  // clang-format off
  const ReadResult r = readAll(concat({
      {{0, "POLYLINE"}, {66, "1"}, {70, "9"}, {10, "0"}, {20, "0"}, {30, "0"}, {210, "0"},
       {220, "0"}, {230, "-1"}},
      {{0, "VERTEX"}, {10, "1"}, {20, "2"}, {30, "3"}, {70, "32"}},
      {{0, "VERTEX"}, {10, "4"}, {20, "5"}, {30, "6"}, {70, "32"}},
      {{0, "SEQEND"}},
  }));
  // clang-format on
  ASSERT_EQ(r.entities.size(), 1u);
  const Entity& e = r.entities[0];
  EXPECT_EQ(e.type, EntityType::Polyline);
  EXPECT_FALSE(e.extrusion.has_value());
  const auto p = dataOf<PolylineData>(e);
  EXPECT_EQ(p.is3d, true);
  EXPECT_TRUE(p.closed);
  EXPECT_TRUE(sameVertices(p.vertices, {{1, 2, 0}, {4, 5, 0}}));
}

// A vertex with flag 16 is a control point of the spline frame and not on the curve, so (9, 9)
// must not appear. Flag 8 marks a point of the fitted curve, which stays. The elevation comes from
// code 30 of the POLYLINE itself.
TEST(EntityReadersPolyline, TwoDPolylineReadsVertexWidthsAndSkipsSplineFrame) {
  // clang-format off
  const ReadResult r = readAll(concat({
      {{0, "POLYLINE"}, {70, "4"}, {10, "0"}, {20, "0"}, {30, "2.5"}, {40, "0.3"}, {41, "0.3"}},
      {{0, "VERTEX"}, {10, "9"}, {20, "9"}, {70, "16"}},
      {{0, "VERTEX"}, {10, "1"}, {20, "1"}, {42, "1"}, {40, "0.1"}},
      {{0, "VERTEX"}, {10, "2"}, {20, "1"}, {41, "0.2"}, {70, "8"}},
      {{0, "SEQEND"}},
      kLineAfter,
  }));
  // clang-format on
  ASSERT_EQ(r.entities.size(), 2u);
  const auto p = dataOf<PolylineData>(r.entities[0]);
  EXPECT_EQ(p.is3d, false);
  EXPECT_FALSE(p.closed);
  EXPECT_EQ(p.elevation, 2.5);
  // Vertices with widths of their own: the POLYLINE's are the defaults of the rest.
  EXPECT_FALSE(p.constantWidth.has_value());
  ASSERT_TRUE(sameVertices(p.vertices, {{1, 1, 1}, {2, 1, 0}}));
  // The first vertex gives a start width only: 0.1 is its own and 0.3 comes from the POLYLINE. The
  // second is the reverse.
  EXPECT_EQ(p.widthsAt(0).start, 0.1);
  EXPECT_EQ(p.widthsAt(0).end, 0.3);
  EXPECT_EQ(p.widthsAt(1).start, 0.3);
  EXPECT_EQ(p.widthsAt(1).end, 0.2);
  EXPECT_EQ(r.entities[1].type, EntityType::Line);
}

// A constant width is set only when both codes are given, equal and not 0. With one of them
// missing or different the line tapers, and two zeros are the same as no width.
TEST(EntityReadersPolyline, ConstantWidthNeedsEqualNonZeroStartAndEndWidth) {
  struct Case {
    Tags widths;
    std::optional<double> constantWidth;
  };
  const Case cases[] = {
      {{{40, "0.5"}, {41, "0.5"}}, 0.5},
      {{{40, "0.5"}, {41, "0.6"}}, std::nullopt},
      {{{40, "0.5"}}, std::nullopt},
      {{{40, "0"}, {41, "0"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.widths));
    const auto p = dataOf<PolylineData>(readOne(concat({{{0, "POLYLINE"}}, c.widths})));
    EXPECT_EQ(p.constantWidth, c.constantWidth);
  }
}

// Old-style polylines give default widths on the POLYLINE record (40 start, 41 end) for the
// vertices that give none.
TEST(EntityReadersPolyline, DefaultWidthsHoldForVerticesWithoutTheirOwn) {
  // The first vertex never gives widths, so start0 and end0 show the defaults alone; secondVertex
  // adds to the other one. When the defaults make a constant width and no vertex has its own, the
  // vertices stay without widths. With an end default alone the missing start counts as 0.
  struct Case {
    const char* name;
    Tags defaults;
    Tags secondVertex;
    std::optional<double> constantWidth;
    std::optional<double> start0, end0, start1, end1;
  };
  const Case cases[] = {
      {"equal defaults, no own widths: constant", {{40, "2"}, {41, "2"}}, {}, 2, {}, {}, {}, {}},
      {"tapering defaults", {{40, "2"}, {41, "0"}}, {}, std::nullopt, 2, 0, 2, 0},
      {"end default alone", {{41, "1"}}, {}, std::nullopt, 0, 1, 0, 1},
      {"own widths win, defaults fill in",
       {{40, "2"}, {41, "2"}},
       {{40, "0"}, {41, "0"}},
       std::nullopt,
       2,
       2,
       0,
       0},
      {"no defaults, no widths", {}, {}, std::nullopt, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's widths are put on the second vertex, behind its coordinates. In the fourth row
    // they are 0, which has to win over the default of 2, so an own width of 0 is not the same as
    // a missing one.
    Tags second = {{0, "VERTEX"}, {10, "5"}, {20, "0"}};
    second.insert(second.end(), c.secondVertex.begin(), c.secondVertex.end());
    const ReadResult r = readAll(concat({concat({{{0, "POLYLINE"}, {66, "1"}}, c.defaults}),
                                         {{0, "VERTEX"}, {10, "0"}, {20, "0"}},
                                         second,
                                         {{0, "SEQEND"}}}));
    ASSERT_EQ(r.entities.size(), 1u);
    const auto p = dataOf<PolylineData>(r.entities[0]);
    EXPECT_EQ(p.constantWidth, c.constantWidth);
    EXPECT_EQ(p.widthsAt(0).start, c.start0);
    EXPECT_EQ(p.widthsAt(0).end, c.end0);
    EXPECT_EQ(p.widthsAt(1).start, c.start1);
    EXPECT_EQ(p.widthsAt(1).end, c.end1);
  }
}

// The LINE ends the vertex list and must still be read as the next entity, with no vertex lost
// before it.
TEST(EntityReadersPolyline, PolylineWithoutSeqendEndsAtTheFirstOtherRecord) {
  const ReadResult r =
      readAll(concat({{{0, "POLYLINE"}}, {{0, "VERTEX"}, {10, "1"}, {20, "1"}}, kLineAfter}));
  ASSERT_EQ(r.entities.size(), 2u);
  EXPECT_EQ(dataOf<PolylineData>(r.entities[0]).vertices.size(), 1u);
  EXPECT_EQ(r.entities[1].layer, "after");
}

// Four positions of a unit square, then one face record whose indexes are `face`.
Tags polyfaceMesh(const std::string& face) {
  // The type flag 64 makes this a polyface mesh. The 230 of -1 is there so that the test can see
  // the extrusion being dropped.
  Tags tags = {{0, "POLYLINE"}, {70, "64"}, {71, "4"}, {72, "1"}, {230, "-1"}};
  const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    // Flags 192, which is 128 + 64, mark a vertex that gives a position. The order of the four
    // corners sets their indexes, which count from 1.
    tags.insert(
        tags.end(),
        {{0, "VERTEX"}, {10, std::to_string(c[0])}, {20, std::to_string(c[1])}, {70, "192"}});
  }
  // Flag 128 without 64 marks a face. The record is left open here so that the index tags added
  // below belong to it.
  tags.insert(tags.end(), {{0, "VERTEX"}, {70, "128"}});
  // Splits the face at its spaces. An empty string gives no index at all, which makes a face
  // record without corners.
  std::istringstream in(face);
  std::string index;
  // The indexes take the codes 71, 72, 73 and 74 in turn, so "1 2 -3 4" becomes (71, 1), (72, 2),
  // (73, -3), (74, 4).
  for (std::int32_t code = 71; in >> index; ++code) tags.emplace_back(code, index);
  tags.emplace_back(0, "SEQEND");
  return tags;
}

// Edges are stored flat, four numbers each. A negative index hides the edge that starts at it: in
// "1 2 -3 4" the edge from 3 to 4 is left out, and 1 to 2, 2 to 3 and 4 back to 1 remain. An index
// of 0 is skipped, so "1 0 2 0" runs from 1 to 2 and back. In "1 2 9" there is no position 9, and
// both edges that touch it go.
TEST(EntityReadersPolyline, PolyfaceMeshSkipsInvisibleAndDanglingEdges) {
  struct Case {
    std::string face;
    std::vector<double> edges;
  };
  const Case cases[] = {
      {"1 2 -3 4", {0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0}},
      {"1 2 3", {0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 0}},
      {"1 0 2 0", {0, 0, 1, 0, 1, 0, 0, 0}},
      {"1 2 9", {0, 0, 1, 0}},
      {"-1 -2 -3", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("face " + c.face);
    const Entity e = readOne(polyfaceMesh(c.face));
    EXPECT_EQ(e.type, EntityType::Mesh);
    EXPECT_FALSE(e.extrusion.has_value());
    EXPECT_EQ(dataOf<MeshData>(e).edges, c.edges);
  }
}

// A polygon mesh whose vertex k lies at (k mod 4, k div 4): a grid of rows when N is 4.
Tags polygonMesh(const std::string& flags, const std::string& m, const std::string& n, int points) {
  // M and N are taken as strings so that a test can claim sizes that fit no integer type,
  // independent of how many points really follow.
  Tags tags = {{0, "POLYLINE"}, {70, flags}, {71, m}, {72, n}};
  for (int k = 0; k < points; ++k) {
    tags.insert(
        tags.end(),
        {{0, "VERTEX"}, {10, std::to_string(k % 4)}, {20, std::to_string(k / 4)}, {70, "64"}});
  }
  tags.emplace_back(0, "SEQEND");
  return tags;
}

// Looks for the edge in the direction a to b only; the callers have to name the ends in the order
// the reader writes them. The comparison is exact, which works because the mesh helper uses small
// whole coordinates. The bound i + 3 keeps the loop off an incomplete group at the end.
bool hasEdge(const std::vector<double>& edges, Point2 a, Point2 b) {
  for (std::size_t i = 0; i + 3 < edges.size(); i += 4) {
    if (edges[i] == a.x && edges[i + 1] == a.y && edges[i + 2] == b.x && edges[i + 3] == b.y) {
      return true;
    }
  }
  return false;
}

// Flag 16 makes the polygon mesh, 1 closes it in M and 32 closes it in N. M x N must be at least 1
// and no more than the points given. The row with 4294967296 twice is there for the
// multiplication: the product is 2^64, which wraps to 0 in 64 bits and would look as if 12 points
// were enough.
TEST(EntityReadersPolyline, PolygonMeshEdgeCountsFollowItsClosedFlags) {
  struct Case {
    std::string flags, m, n;
    int points;
    std::size_t edgeCount;
  };
  const Case cases[] = {
      {"16", "3", "4", 12, 17},  // 3 x 3 along rows + 2 x 4 along columns
      {"49", "3", "4", 12, 24},  // closed both ways: 12 + 12
      {"48", "3", "4", 12, 20},  // closed in N only: 12 + 8
      {"17", "3", "4", 12, 21},  // closed in M only: 9 + 12
      {"16", "3", "4", 11, 0},   // fewer points than M x N
      {"16", "3", "4", 13, 17},  // extra points are unused
      {"16", "0", "4", 12, 0},
      {"16", "-3", "-4", 12, 0},
      {"16", "4294967296", "4294967296", 12, 0},
      {"16", "9223372036854775807", "2", 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flags " + c.flags + ", M " + c.m + ", N " + c.n + ", points " +
                 std::to_string(c.points));
    const Entity e = readOne(polygonMesh(c.flags, c.m, c.n, c.points));
    EXPECT_EQ(e.type, EntityType::Mesh);
    // Four numbers per edge: the x and y of both ends.
    EXPECT_EQ(dataOf<MeshData>(e).edges.size(), c.edgeCount * 4);
  }
  // The counts alone would not notice edges between the wrong points, so some edges are looked up
  // by their ends. Row 1 ends at (3, 1) and wraps to (0, 1); column 2 ends at (2, 2) and wraps to
  // (2, 0).
  const auto closed = dataOf<MeshData>(readOne(polygonMesh("49", "3", "4", 12)));
  EXPECT_TRUE(hasEdge(closed.edges, {3, 1}, {0, 1}));  // wraps in N
  EXPECT_TRUE(hasEdge(closed.edges, {2, 2}, {2, 0}));  // wraps in M
  const auto open = dataOf<MeshData>(readOne(polygonMesh("16", "3", "4", 12)));
  EXPECT_FALSE(hasEdge(open.edges, {3, 1}, {0, 1}));
  EXPECT_TRUE(hasEdge(open.edges, {2, 1}, {2, 2}));
}

// ---------------------------------------------------------------------------------------
// Splines

TEST(EntityReadersSpline, ReadsKnotsPointsAndMatchingWeights) {
  // clang-format off
  const Tags tags = {
      {0, "SPLINE"}, {210, "0"}, {220, "0"}, {230, "-1"}, {70, "11"}, {71, "2"},
      {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"},
      {10, "0"}, {20, "0"}, {30, "1"}, {41, "1"},
      {10, "5"}, {20, "5"}, {41, "0.5"},
      {11, "2"}, {21, "3"}, {31, "4"},
  };
  // clang-format on
  const Entity e = readOne(tags);
  // The record does have an extrusion of -Z, but a spline's points are in world coordinates.
  EXPECT_FALSE(e.extrusion.has_value());
  const auto s = dataOf<SplineData>(e);
  EXPECT_EQ(s.degree, 2);
  // The flags are 11, which is 8 + 2 + 1; bit 1 closes the spline.
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(s.knots, (std::vector<double>{0, 0, 1, 1}));
  ASSERT_EQ(s.controlPoints.size(), 2u);
  EXPECT_TRUE(near(s.controlPoints[0], {0, 0, 1}));
  // No 30 follows the second point: its z is 0, not the first point's z.
  EXPECT_TRUE(near(s.controlPoints[1], {5, 5, 0}));
  // Each control point is followed by a weight under code 41, so the two lists have equal length
  // and the weights are kept.
  EXPECT_EQ(s.weights, (std::vector<double>{1, 0.5}));
  ASSERT_EQ(s.fitPoints.size(), 1u);
  EXPECT_TRUE(near(s.fitPoints[0], {2, 3, 4}));
}

// One weight for two control points can't be matched up, since the record doesn't have to say
// which point it was meant for. All weights are dropped and the spline is treated as one without
// them. The degree is 3 when code 71 is missing.
TEST(EntityReadersSpline, WeightsAreDroppedUnlessOnePerControlPoint) {
  const Tags tags = {{0, "SPLINE"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}, {41, "2"}};
  const auto s = dataOf<SplineData>(readOne(tags));
  EXPECT_FALSE(s.weights.has_value());
  EXPECT_EQ(s.degree, 3);
  EXPECT_FALSE(s.closed);
  EXPECT_TRUE(s.fitPoints.empty());
}

// ---------------------------------------------------------------------------------------
// Hatches

TEST(EntityReadersHatch, SolidFillFollowsCode70AndGradients) {
  // The fill is solid only for a code 70 of exactly 1; 2 is not read as a set bit. A gradient,
  // code 450 as 1, is solid too, even when code 70 says 0.
  struct Case {
    Tags tags;
    bool solid;
  };
  const Case cases[] = {
      {{{70, "1"}}, true},
      {{{70, "0"}}, false},
      {{{70, "2"}}, false},
      {{{70, "0"}, {450, "1"}}, true},
      {{{70, "0"}, {450, "0"}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.tags));
    const Tags tags = concat({{{0, "HATCH"}, {100, "AcDbEntity"}, {100, "AcDbHatch"}}, c.tags});
    EXPECT_EQ(dataOf<HatchData>(readOne(tags)).solid, c.solid);
  }
}

// The first 100 opens the part common to all entities, so the 450 and the 30 that follow must be
// skipped. Were they read, the gradient would make the hatch solid and the elevation would be 9.
TEST(EntityReadersHatch, TagsBeforeTheHatchMarkerAreNotHatchFields) {
  const Tags tags = {{0, "HATCH"}, {100, "AcDbEntity"}, {450, "1"},
                     {30, "9"},    {100, "AcDbHatch"},  {70, "0"}};
  const auto h = dataOf<HatchData>(readOne(tags));
  EXPECT_FALSE(h.solid);
  EXPECT_EQ(h.elevation, 0);
  // Without a marker the walk starts at the first tag.
  EXPECT_TRUE(dataOf<HatchData>(readOne({{0, "HATCH"}, {450, "1"}})).solid);
}

// An edge loop with one edge of each type, a polyline loop with bulges, one pattern line
// and a seed point, laid out as AutoCAD writes them.
Tags fullHatch() {
  // clang-format off
  return {
      {0, "HATCH"}, {8, "Fill"}, {100, "AcDbEntity"}, {100, "AcDbHatch"},
      {10, "0"}, {20, "0"}, {30, "5"}, {210, "0"}, {220, "0"}, {230, "1"},
      {2, "ANSI31"}, {70, "0"}, {71, "0"},
      {91, "2"},
      {92, "1"}, {93, "4"},
      {72, "1"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"},
      {72, "2"}, {10, "5"}, {20, "5"}, {40, "2"}, {50, "0"}, {51, "90"}, {73, "0"},
      {72, "3"}, {10, "1"}, {20, "1"}, {11, "3"}, {21, "0"}, {40, "0.5"}, {50, "0"}, {51, "180"},
      {73, "1"},
      {72, "4"}, {94, "3"}, {73, "1"}, {74, "0"}, {95, "8"}, {96, "4"},
      {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"},
      {10, "0"}, {20, "0"}, {42, "1"}, {10, "1"}, {20, "2"}, {42, "0.5"},
      {10, "3"}, {20, "2"}, {42, "0.5"}, {10, "4"}, {20, "0"}, {42, "1"},
      {97, "2"}, {11, "0"}, {21, "0"}, {11, "4"}, {21, "0"},
      {12, "1"}, {22, "0"}, {13, "1"}, {23, "0"},
      {97, "1"}, {330, "1F"},
      {92, "7"}, {72, "1"}, {73, "1"}, {93, "3"},
      {10, "0"}, {20, "0"}, {42, "0.5"}, {10, "1"}, {20, "0"}, {42, "0"},
      {10, "1"}, {20, "1"}, {42, "0"},
      {97, "0"},
      {75, "1"}, {76, "1"}, {52, "45"}, {41, "2"}, {77, "0"},
      {78, "1"}, {53, "45"}, {43, "0"}, {44, "0"}, {45, "-0.7"}, {46, "0.7"},
      {79, "2"}, {49, "0.5"}, {49, "-0.25"},
      {47, "0.1"}, {98, "1"}, {10, "0"}, {20, "0"},
  };
  // clang-format on
}

TEST(EntityReadersHatch, ReadsEdgeAndPolylineLoopsAndPatternLines) {
  // Codes are reused throughout this record, so each value checked below also shows that the walk
  // was at the right place: 10 is in turn the elevation point, an edge's start, a centre, a
  // control point, a loop vertex and the seed point.
  const Entity e = readOne(fullHatch());
  EXPECT_EQ(e.layer, "Fill");
  const auto h = dataOf<HatchData>(e);
  EXPECT_FALSE(h.solid);
  // From the 30 ahead of the loops, where the 10 and 20 beside it are 0 and carry nothing.
  EXPECT_EQ(h.elevation, 5);
  EXPECT_EQ(h.patternAngle, 45);
  EXPECT_EQ(h.patternScale, 2);
  EXPECT_EQ(h.style, 1);  // outer
  ASSERT_EQ(h.loops.size(), 2u);
  EXPECT_EQ(h.loops[0].flags, 1);
  // The flags 7 are 4 + 2 + 1. Bit 2 says that the loop is a polyline and not a list of edges, and
  // so decides how the tags behind it are read.
  EXPECT_EQ(h.loops[1].flags, 7);

  // A loop holds either edges or a polyline; the other one stays unset.
  ASSERT_TRUE(h.loops[0].edges.has_value());
  EXPECT_FALSE(h.loops[0].polyline.has_value());
  const auto& edges = *h.loops[0].edges;
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_EQ(std::get<HatchLineEdge>(edges[0]), (HatchLineEdge{0, 0, 10, 0}));
  // Centre (5, 5), radius 2, from 0 to 90 degrees. The last value comes from code 73, which is 0
  // here, so the arc runs clockwise.
  EXPECT_EQ(std::get<HatchArcEdge>(edges[1]), (HatchArcEdge{5, 5, 2, 0, 90, false}));
  // Centre (1, 1), the end of the major axis (3, 0) relative to it, the ratio of the axes, then
  // the start and end angle and the direction.
  EXPECT_EQ(std::get<HatchEllipseEdge>(edges[2]),
            (HatchEllipseEdge{1, 1, 3, 0, 0.5, 0, 180, true}));
  const auto& spline = std::get<HatchSplineEdge>(edges[3]);
  EXPECT_EQ(spline.degree, 3);
  // Eight knots, as code 95 announced. That is the number a cubic curve with four control points
  // needs: 4 + 3 + 1.
  EXPECT_EQ(spline.knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(spline.controlPoints, (std::vector<Point2>{{0, 0}, {1, 2}, {3, 2}, {4, 0}}));
  EXPECT_EQ(spline.weights, (std::vector<double>{1, 0.5, 0.5, 1}));
  // Code 97 appears twice here. Inside the spline edge its 2 counts the fit points; the one after
  // the edges counts the source handles and has to be stepped over with them. The tangents under
  // 12 and 13 are not fit points.
  EXPECT_EQ(spline.fitPoints, (std::vector<Point2>{{0, 0}, {4, 0}}));

  ASSERT_TRUE(h.loops[1].polyline.has_value());
  EXPECT_FALSE(h.loops[1].edges.has_value());
  // The 72 in a polyline loop says that bulges are present, whereas in an edge loop it gives the
  // type of an edge.
  EXPECT_TRUE(sameVertices(*h.loops[1].polyline, {{0, 0, 0.5}, {1, 0, 0}, {1, 1, 0}}));

  ASSERT_EQ(h.patternLines.size(), 1u);
  const HatchPatternLine& line = h.patternLines[0];
  EXPECT_EQ(line.angle, 45);
  EXPECT_EQ(line.base, (Point2{0, 0}));
  // The offset to the next parallel line, as the file has it in codes 45 and 46. It is not turned
  // by the pattern angle again.
  EXPECT_EQ(line.offset, (Point2{-0.7, 0.7}));
  // Signs are kept: a positive length is a dash and a negative one a gap.
  EXPECT_EQ(line.dashes, (std::vector<double>{0.5, -0.25}));
}

// One edge loop holding `edges`, followed by hatch-level tags that must still be read.
Tags hatchWithEdges(const Tags& edges, const std::string& edgeCount = "1") {
  // The pattern angle of 30 at the end is a probe. Reading it right shows that the walk used up
  // the edges and nothing more, and came back to the level of the hatch.
  return concat(
      {{{0, "HATCH"}, {100, "AcDbHatch"}, {70, "0"}, {91, "1"}, {92, "1"}, {93, edgeCount}},
       edges,
       {{97, "0"}, {75, "1"}, {52, "30"}}});
}

// The weights are kept when their number equals that of the control points, whatever code 73 says
// about the spline being rational. With no control points both lists are empty and so match, which
// gives an empty list and not an unset one.
TEST(EntityReadersHatch, SplineEdgeWeightsExistOnlyOnePerControlPoint) {
  struct Case {
    std::string_view what;
    Tags edge;
    std::optional<std::vector<double>> weights;
    std::size_t controlPoints;
  };
  // clang-format off
  const Case cases[] = {
      {"non-rational without 42",
       {{72, "4"}, {94, "3"}, {73, "0"}, {74, "0"}, {95, "0"}, {96, "2"},
        {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}},
       std::nullopt, 2},
      {"rational with a weight each",
       {{72, "4"}, {94, "2"}, {73, "1"}, {74, "0"}, {95, "0"}, {96, "2"},
        {10, "0"}, {20, "0"}, {42, "2"}, {10, "1"}, {20, "1"}, {42, "3"}},
       std::vector<double>{2, 3}, 2},
      {"rational missing one weight",
       {{72, "4"}, {94, "2"}, {73, "1"}, {74, "0"}, {95, "0"}, {96, "2"},
        {10, "0"}, {20, "0"}, {42, "2"}, {10, "1"}, {20, "1"}},
       std::nullopt, 2},
      {"no control points: the empty lists match",
       {{72, "4"}, {94, "3"}, {73, "0"}, {74, "0"}, {95, "0"}, {96, "0"}},
       std::vector<double>{}, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + describe(c.edge));
    const auto h = dataOf<HatchData>(readOne(hatchWithEdges(c.edge)));
    ASSERT_EQ(h.loops.size(), 1u);
    ASSERT_TRUE(h.loops[0].edges.has_value());
    ASSERT_EQ(h.loops[0].edges->size(), 1u);
    const auto& s = std::get<HatchSplineEdge>(h.loops[0].edges->front());
    EXPECT_EQ(s.controlPoints.size(), c.controlPoints);
    EXPECT_EQ(s.weights, c.weights);
    // None of the rows has a fit point, and the field is then unset, not an empty list.
    EXPECT_FALSE(s.fitPoints.has_value());
    EXPECT_EQ(h.patternAngle, 30);
  }
}

// Three edges are announced: an arc with only its centre, an ellipse with only an x, and one of an
// unknown type. Numbers fall back to 0 except the ellipse's ratio, which is 1, and the direction
// is counter-clockwise.
TEST(EntityReadersHatch, EdgeFieldsUseTheirDefaultsWhenTheirCodesAreMissing) {
  // clang-format off
  const Tags edges = {
      {72, "2"}, {10, "1"}, {20, "2"},
      {72, "3"}, {10, "1"},
      {72, "9"}, {10, "5"},
  };
  // clang-format on
  const auto h = dataOf<HatchData>(readOne(hatchWithEdges(edges, "3")));
  ASSERT_EQ(h.loops.size(), 1u);
  const auto& read = *h.loops[0].edges;
  ASSERT_EQ(read.size(), 2u);  // edge type 9 adds nothing
  EXPECT_EQ(std::get<HatchArcEdge>(read[0]), (HatchArcEdge{1, 2, 0, 0, 0, true}));
  EXPECT_EQ(std::get<HatchEllipseEdge>(read[1]), (HatchEllipseEdge{1, 0, 0, 0, 1, 0, 0, true}));
  // The tags of the unknown edge were passed over too, so the fields behind the loop are still
  // found.
  EXPECT_EQ(h.patternAngle, 30);
}

// ---------------------------------------------------------------------------------------
// Multileaders

TEST(EntityReadersMultiLeader, ReadsContextTextAndLeaderLinesEndingAtTheLanding) {
  // clang-format off
  const Tags tags = {
      {0, "MULTILEADER"}, {8, "Notes"}, {100, "AcDbMLeader"}, {270, "2"},
      {300, "CONTEXT_DATA{"}, {40, "1"}, {10, "99"}, {20, "99"}, {30, "0"},
      {41, "3.5"}, {140, "0.18"}, {145, "0.09"}, {290, "1"},
      {304, "Hello\\Pworld"}, {11, "0"}, {21, "0"}, {31, "1"},
      {12, "20"}, {22, "10"}, {32, "0"}, {42, "0.5235987755982988"}, {43, "12"},
      {171, "5"},
      {302, "LEADER{"}, {290, "1"}, {10, "15"}, {20, "10"}, {30, "0"}, {41, "7"},
      {11, "-1"}, {21, "0"}, {31, "0"}, {40, "2.5"},
      {304, "LEADER_LINE{"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "10"}, {20, "5"}, {30, "0"},
      {91, "0"}, {305, "}"},
      {304, "LEADER_LINE{"}, {10, "3"}, {20, "3"}, {30, "0"}, {305, "}"},
      {271, "0"}, {303, "}"},
      {301, "}"},
      {291, "0"}, {41, "8"}, {42, "4"}, {140, "9"}, {304, "outside"}, {171, "3"},
  };
  // clang-format on
  const Entity e = readOne(tags);
  // From here on the checks depend on nesting. The same codes occur in the context, in the leader,
  // in the leader lines and in the entity around them, and the values differ at each level so that
  // a mix-up shows: code 41 is 3.5, 7 and 8.
  EXPECT_EQ(e.type, EntityType::MultiLeader);
  EXPECT_EQ(e.layer, "Notes");
  const auto ml = dataOf<MultiLeaderData>(e);
  // Three kinds of code 304 have to be told apart: the text in the context, the opening
  // "LEADER_LINE{" and the "outside" behind the context. Only the first is the text, and its
  // formatting codes are left in.
  EXPECT_EQ(ml.text, "Hello\\Pworld");
  EXPECT_EQ(ml.textHeight, 3.5);
  // The first 140, inside the context, counts; the 9 under the same code at the entity's level
  // must not replace it.
  EXPECT_EQ(ml.arrowSize, 0.18);
  ASSERT_TRUE(ml.textPosition.has_value());
  // Taken from code 12. The point (99, 99) under code 10 of the context is another one and is not
  // used for the text.
  EXPECT_TRUE(near(*ml.textPosition, {20, 10, 0}));
  EXPECT_EQ(ml.textWidth, 12);
  // The file has 0.5235987755982988 radians, which is pi / 6.
  EXPECT_NEAR(ml.textRotation, 30, 1e-9);
  // One LEADER section with two lines gives two leaders. Each gets the landing point (15, 10) of
  // the section added at its end, so a line of two vertices has three points and a line of one
  // vertex has two.
  ASSERT_EQ(ml.leaders.size(), 2u);
  ASSERT_EQ(ml.leaders[0].size(), 3u);
  EXPECT_TRUE(near(ml.leaders[0][0], {0, 0, 0}));
  EXPECT_TRUE(near(ml.leaders[0][1], {10, 5, 0}));
  EXPECT_TRUE(near(ml.leaders[0][2], {15, 10, 0}));
  ASSERT_EQ(ml.leaders[1].size(), 2u);
  EXPECT_TRUE(near(ml.leaders[1][0], {3, 3, 0}));
  EXPECT_TRUE(near(ml.leaders[1][1], {15, 10, 0}));
  // The context's attachment, not the entity's lineweight under the same code.
  EXPECT_EQ(ml.attachment, 5);
  // There is one landing for the section, not one for each line. Its direction and length come
  // from codes 11 and 40 inside the section.
  ASSERT_EQ(ml.landings.size(), 1u);
  EXPECT_TRUE(near(ml.landings[0].start, {15, 10, 0}));
  EXPECT_TRUE(near(ml.landings[0].direction, {-1, 0, 0}));
  EXPECT_EQ(ml.landings[0].length, 2.5);
  EXPECT_FALSE(ml.doglegs);
  // This 41 stands after the context has been closed, so it is the dogleg's length and not the
  // text height.
  EXPECT_EQ(ml.doglegLength, 8);
}

// A single point can't be drawn as a line. As the section gives no landing point to add, the
// leader is dropped, while the entity itself remains with its defaults. MLEADER is accepted as
// another name of the type.
TEST(EntityReadersMultiLeader, LeaderLineWithOneVertexAndNoLandingIsNoLeader) {
  // clang-format off
  const Tags tags = {
      {0, "MLEADER"}, {300, "CONTEXT_DATA{"}, {302, "LEADER{"},
      {304, "LEADER_LINE{"}, {10, "1"}, {20, "1"}, {305, "}"},
      {303, "}"}, {301, "}"},
  };
  // clang-format on
  const Entity e = readOne(tags);
  EXPECT_EQ(e.type, EntityType::MultiLeader);
  const auto ml = dataOf<MultiLeaderData>(e);
  EXPECT_TRUE(ml.leaders.empty());
  EXPECT_EQ(ml.textHeight, 2.5);
  EXPECT_EQ(ml.text, "");
  EXPECT_FALSE(ml.textPosition.has_value());
}

// The first section has a landing point but no line, the second a line of one vertex but no
// landing. If (5, 5) were carried over, the second line would have two points and become a leader
// from (1, 1) to (5, 5).
TEST(EntityReadersMultiLeader, LandingPointIsClearedForEachLeader) {
  // clang-format off
  const Tags tags = {
      {0, "MULTILEADER"}, {300, "CONTEXT_DATA{"},
      {302, "LEADER{"}, {10, "5"}, {20, "5"}, {303, "}"},
      {302, "LEADER{"}, {304, "LEADER_LINE{"}, {10, "1"}, {20, "1"}, {305, "}"}, {303, "}"},
      {301, "}"},
  };
  // clang-format on
  EXPECT_TRUE(dataOf<MultiLeaderData>(readOne(tags)).leaders.empty());
}

// ---------------------------------------------------------------------------------------
// Images

TEST(EntityReadersImage, ImageBecomesItsFrameAndIsCounted) {
  // clang-format off
  const Tags tags = {
      {0, "IMAGE"}, {8, "Raster"}, {10, "10"}, {20, "20"}, {30, "3"},
      {11, "0.01"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "0.01"}, {32, "0"},
      {13, "640"}, {23, "480"},
  };
  // clang-format on
  const ReadResult r = readAll(tags);
  // The picture isn't drawn, but its outline is, as a closed polyline on the image's layer. The
  // elevation is taken from the z of the insertion point.
  ASSERT_EQ(r.entities.size(), 1u);
  const Entity& e = r.entities[0];
  EXPECT_EQ(e.type, EntityType::Polyline);
  EXPECT_EQ(e.layer, "Raster");
  const auto p = dataOf<PolylineData>(e);
  EXPECT_TRUE(p.closed);
  EXPECT_EQ(p.elevation, 3);
  EXPECT_FALSE(p.is3d.has_value());
  // Codes 11 and 12 give the size of one pixel and 13 and 23 the number of pixels: 640 x 0.01 =
  // 6.4 and 480 x 0.01 = 4.8. From (10, 20) this puts the opposite corner at (16.4, 24.8).
  EXPECT_TRUE(
      sameVertices(p.vertices, {{10, 20, 0}, {16.4, 20, 0}, {16.4, 24.8, 0}, {10, 24.8, 0}}));
  // The image is counted as unsupported in spite of the frame, since its content is missing from
  // the drawing.
  const std::int64_t* count = r.drawing.unsupported.find("IMAGE");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count, 1);
}

// The pixel vectors are valid, so the size alone prevents the frame. Besides 0 and negative sizes
// the rows cover values that are not finite and a size that is missing altogether. The record
// still has to be counted once.
TEST(EntityReadersImage, ImageWithoutAPositiveSizeIsOnlyCounted) {
  const Tags sizes[] = {
      {{13, "0"}, {23, "480"}}, {{13, "640"}, {23, "-1"}}, {{13, "nan"}, {23, "inf"}}, {}};
  for (const Tags& size : sizes) {
    SCOPED_TRACE(describe(size));
    const ReadResult r = readAll(concat({{{0, "IMAGE"}, {11, "1"}, {12, "0"}, {22, "1"}}, size}));
    EXPECT_TRUE(r.entities.empty());
    const std::int64_t* count = r.drawing.unsupported.find("IMAGE");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*count, 1);
  }
}

// The image is one pixel, whose centre is (0, 0) and whose edges lie at -0.5 and 0.5. Clip point
// (0, -0.5) is half way across and at the top: x = 10 + 4 x 0.5 = 12, y = 20 + 2 = 22. Code 71 is
// 1 for a rectangle by two corners and 2 for a polygon. If code 280 switches clipping off, or
// fewer than three vertices are given, the whole image is the area. In the last row 1e308 doubles
// beyond the range of a double, and the polygon is left empty.
TEST(EntityReadersWipeout, ClipBoundaryInPixelsBecomesAPolygonInDrawingUnits) {
  struct Case {
    const char* name;
    Tags tags;
    std::vector<Point2> polygon;
  };
  // A 4 × 2 wipeout at (10, 20); pixel coordinates run down from its top left corner.
  const Tags place = {{10, "10"}, {20, "20"}, {30, "3"}, {11, "4"}, {21, "0"},
                      {12, "0"},  {22, "2"},  {13, "1"}, {23, "1"}};
  // clang-format off
  const Case cases[] = {
      {"rectangle by two corners",
       concat({place, {{70, "7"}, {71, "1"}, {91, "2"}, {14, "-0.5"}, {24, "-0.5"},
                       {14, "0.5"}, {24, "0.5"}}}),
       {{10, 22}, {14, 22}, {14, 20}, {10, 20}}},
      {"polygon without its closing vertex",
       concat({place, {{70, "7"}, {71, "2"}, {91, "4"}, {14, "-0.5"}, {24, "0.5"}, {14, "0.5"},
                       {24, "0.5"}, {14, "0"}, {24, "-0.5"}, {14, "-0.5"}, {24, "0.5"}}}),
       {{10, 20}, {14, 20}, {12, 22}}},
      {"turned by a quarter",
       {{10, "0"}, {20, "0"}, {30, "3"}, {11, "0"}, {21, "2"}, {12, "-2"}, {22, "0"},
        {70, "7"}, {71, "1"}, {14, "-0.5"}, {24, "-0.5"}, {14, "0.5"}, {24, "0.5"}},
       {{-2, 0}, {-2, 2}, {0, 2}, {0, 0}}},
      {"clipping off hides the whole image",
       concat({place, {{70, "7"}, {280, "0"}, {71, "2"}, {14, "0"}, {24, "0"}, {14, "0.5"},
                       {24, "0"}, {14, "0"}, {24, "0.5"}}}),
       {{10, 20}, {14, 20}, {14, 22}, {10, 22}}},
      {"a polygon of two vertices hides the whole image",
       concat({place, {{70, "7"}, {71, "2"}, {14, "0"}, {24, "0"}, {14, "0.5"}, {24, "0"}}}),
       {{10, 20}, {14, 20}, {14, 22}, {10, 22}}},
      {"corners beyond the range of numbers",
       {{10, "0"}, {20, "0"}, {30, "3"}, {11, "1e308"}, {21, "0"}, {12, "0"}, {22, "1"},
        {70, "7"}, {71, "1"}, {14, "-0.5"}, {24, "-0.5"}, {14, "1.5"}, {24, "0.5"}},
       {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Codes 8 and 0 are put in front here, so each row holds only the placement and the clipping.
    const ReadResult r = readAll(concat({{{0, "WIPEOUT"}, {8, "Mask"}}, c.tags}));
    ASSERT_EQ(r.entities.size(), 1u);
    EXPECT_EQ(r.entities[0].type, EntityType::Wipeout);
    EXPECT_EQ(r.entities[0].layer, "Mask");
    const auto w = dataOf<WipeoutData>(r.entities[0]);
    EXPECT_EQ(w.display, 7);
    EXPECT_EQ(w.elevation, 3);
    // Has to stop the test, because the loop below indexes the expected polygon by the size of the
    // one read.
    ASSERT_EQ(w.polygon.size(), c.polygon.size());
    for (std::size_t i = 0; i < w.polygon.size(); ++i) {
      EXPECT_NEAR(w.polygon[i].x, c.polygon[i].x, 1e-9) << i;
      EXPECT_NEAR(w.polygon[i].y, c.polygon[i].y, 1e-9) << i;
    }
    // Read, but not yet painted as a mask: still reported.
    const std::int64_t* count = r.drawing.unsupported.find("WIPEOUT");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*count, 1);
  }
}

// ---------------------------------------------------------------------------------------
// Damaged records

TEST(EntityReadersDamaged, BadRecordsNeitherCrashNorStopTheReading) {
  // The largest 32-bit and 64-bit signed values. A count of this size must not be used to reserve
  // memory or to run a loop to its end, and adding 1 to it or negating its counterpart must not
  // overflow on the way to an index.
  const std::string huge = "2147483647";
  const std::string huger = "9223372036854775807";
  // The tags of a row may hold several records, since some damage is only visible between a
  // POLYLINE or INSERT and the records that should follow it.
  struct Case {
    std::string_view what;
    Tags tags;
  };
  // clang-format off
  const Case cases[] = {
      {"hatch promising 2^31 loops and edges",
       {{0, "HATCH"}, {91, huge}, {92, "1"}, {93, huge}, {72, "1"}, {10, "1"}}},
      {"hatch promising 2^31 polyline vertices",
       {{0, "HATCH"}, {91, "1"}, {92, "2"}, {93, huge}, {10, "1"}, {20, "1"}, {97, "0"}}},
      {"hatch promising 2^63 pattern lines", {{0, "HATCH"}, {78, huger}, {47, "1"}}},
      {"hatch spline promising 2^31 knots, points and fit points",
       {{0, "HATCH"}, {91, "1"}, {92, "0"}, {93, "1"}, {72, "4"}, {95, huge}, {96, huge},
        {40, "0"}, {97, huge}, {11, "0"}}},
      {"hatch promising 2^31 dashes and source handles",
       {{0, "HATCH"}, {91, "1"}, {92, "0"}, {93, "0"}, {97, huge}, {330, "1"},
        {78, "1"}, {79, huge}, {49, "1"}}},
      {"hatch with negative counts",
       {{0, "HATCH"}, {91, "-5"}, {92, "2"}, {93, "-1"}, {78, "-3"}}},
      {"hatch cut off after the loop count", {{0, "HATCH"}, {91, "3"}}},
      {"hatch cut off inside an edge",
       {{0, "HATCH"}, {91, "1"}, {92, "1"}, {93, "2"}, {72, "3"}}},
      {"polygon mesh with absurd size",
       {{0, "POLYLINE"}, {70, "16"}, {71, huge}, {72, huge}, {0, "VERTEX"}, {10, "1"}}},
      {"polyface with absurd indexes",
       {{0, "POLYLINE"}, {70, "64"}, {0, "VERTEX"}, {70, "192"}, {0, "VERTEX"}, {70, "128"},
        {71, huger}, {72, "-" + huger}, {73, "-99999999999999999999"}}},
      {"vertex list cut off", {{0, "POLYLINE"}, {70, "1"}, {0, "VERTEX"}, {10, "1"}}},
      {"insert whose attributes are cut off", {{0, "INSERT"}, {66, "1"}, {0, "ATTRIB"}}},
      {"lwpolyline without coordinates",
       {{0, "LWPOLYLINE"}, {90, huge}, {20, "1"}, {42, "x"}}},
      {"non-numeric numbers",
       {{0, "CIRCLE"}, {10, "abc"}, {20, "1e999"}, {40, "--1"}, {62, "+"}, {210, "nan"}}},
      {"spline with orphan coordinates",
       {{0, "SPLINE"}, {20, "1"}, {30, "2"}, {10, "x"}, {71, huger}}},
      {"leader without coordinates", {{0, "LEADER"}, {10, ""}, {10, ""}}},
      {"multileader with unbalanced sections",
       {{0, "MULTILEADER"}, {305, "}"}, {303, "}"}, {304, "LEADER_LINE{"}, {10, "1"},
        {304, "LEADER_LINE{"}, {302, "LEADER{"}, {302, "LEADER{"}, {301, "}"}, {10, "2"}}},
      {"text with a bare percent code", {{0, "TEXT"}, {1, "%%"}, {72, huger}}},
      {"dimension with truncated percent codes", {{0, "DIMENSION"}, {1, "50%%1"}}},
      {"table with huge direction",
       {{0, "ACAD_TABLE"}, {2, "*T"}, {11, "1e308"}, {21, "1e308"}}},
      {"image with huge size",
       {{0, "IMAGE"}, {11, "1e308"}, {13, "1e308"}, {23, "1e308"}}},
      {"empty type name", {{0, ""}, {8, "x"}}},
      {"insert with absurd array", {{0, "INSERT"}, {70, huger}, {71, "-" + huger}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + describe(c.tags));
    // The line behind the damage has to be read in full. This catches a reader that takes too many
    // tags as well as one that stops early.
    const ReadResult r = readAll(concat({c.tags, kLineAfter}));
    // Needed before back(), which is undefined on an empty list.
    ASSERT_FALSE(r.entities.empty());
    // Only the last entity is looked at: what a damaged record itself leaves, if anything, is open
    // here.
    EXPECT_EQ(r.entities.back().layer, "after");
    EXPECT_TRUE(r.drawing.warnings.empty());
  }
}

// A count from the file is an upper limit and not a promise. Each part announces 2147483647 items
// and supplies one, and the result has to stay in proportion to the tags that are there.
TEST(EntityReadersDamaged, CountsFromTheFileDoNotOutgrowTheData) {
  const Tags oneEdge = {{72, "1"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}};
  const auto edges = dataOf<HatchData>(readOne(hatchWithEdges(oneEdge, "2147483647")));
  ASSERT_EQ(edges.loops.size(), 1u);
  // The 97 behind the edge is no edge type, so it ends the list after one edge.
  EXPECT_EQ(edges.loops[0].edges->size(), 1u);

  // Without the data the lines are defaults, but never more than the tags that follow.
  const Tags patternTags = {{0, "HATCH"}, {78, "2147483647"}, {53, "45"}, {43, "1"}, {47, "1"}};
  const auto lines = dataOf<HatchData>(readOne(patternTags));
  ASSERT_FALSE(lines.patternLines.empty());
  // Three tags follow the count, 53, 43 and 47, and they set the limit.
  EXPECT_LE(lines.patternLines.size(), 3u);
  EXPECT_EQ(lines.patternLines[0].angle, 45);

  const Tags vertexTags = {{0, "HATCH"},       {91, "1"}, {92, "2"},
                           {93, "2147483647"}, {10, "1"}, {20, "2"}};
  const auto vertices = dataOf<HatchData>(readOne(vertexTags));
  ASSERT_EQ(vertices.loops.size(), 1u);
  ASSERT_TRUE(vertices.loops[0].polyline.has_value());
  // Here the tags simply run out after the first vertex. No default vertices are added up to the
  // announced number.
  EXPECT_TRUE(sameVertices(*vertices.loops[0].polyline, {{1, 2, 0}}));
}

TEST(EntityReadersDamaged, ShortVertexCountsAddDefaultVertices) {
  // The loop says four vertices but holds three: the fourth is (0, 0) and the walk goes
  // on at the hatch level with the tag that stopped it.
  // clang-format off
  const Tags tags = {
      {0, "HATCH"}, {91, "1"}, {92, "2"}, {93, "4"},
      {10, "1"}, {20, "1"}, {10, "2"}, {20, "1"}, {10, "2"}, {20, "2"},
      {52, "15"},
  };
  // clang-format on
  const auto h = dataOf<HatchData>(readOne(tags));
  ASSERT_EQ(h.loops.size(), 1u);
  EXPECT_TRUE(sameVertices(*h.loops[0].polyline, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {0, 0, 0}}));
  // The tag 52 that ended the vertex list was not used up by it and is still read as the pattern
  // angle.
  EXPECT_EQ(h.patternAngle, 15);
}

// ---------------------------------------------------------------------------------------
// Areas, construction lines and helices

TEST(EntityReadersMPolygon, ReadsLoopsFillAndFillColourApartFromTheGradient) {
  // A polyline loop, as flag 2 in code 92 says, put between the head and the row's own tags.
  const Tags square = {{92, "2"},  {72, "0"}, {73, "1"},  {93, "4"},  {10, "0"}, {20, "0"},
                       {10, "10"}, {20, "0"}, {10, "10"}, {20, "10"}, {10, "0"}, {20, "10"}};
  const Tags pattern = {{78, "1"}, {53, "45"}, {43, "0"}, {44, "0"}, {45, "-1"}, {46, "1"}};
  // Each colour stop is a 463 followed by its 63 and 421. These codes also give the fill colour of
  // the area itself, so a 63 that comes after a 463 must not be taken for it.
  const Tags gradient = {{450, "1"},   {453, "2"}, {463, "0"}, {63, "5"},
                         {421, "255"}, {463, "1"}, {63, "1"},  {421, "65280"}};
  // fillColor is the area's own colour and stays unset when only the gradient has colours. A
  // filled area with a gradient takes the first stop's true colour, 255 or 0xFF, as its fill; an
  // unfilled one takes nothing from the gradient.
  struct Case {
    const char* name;
    Tags tags;
    bool solid;
    std::optional<std::int32_t> fillColor;
    std::optional<std::int32_t> fillTrueColor;
    std::size_t patternLines;
  };
  const Case cases[] = {
      // Code 70 is the version, not the fill: only 71 fills.
      {"version only", {{70, "1"}, {71, "0"}}, false, std::nullopt, std::nullopt, 0},
      {"solid in ACI", {{70, "1"}, {71, "1"}, {63, "3"}}, true, 3, std::nullopt, 0},
      {"own true colour", {{71, "1"}, {63, "3"}, {421, "16711680"}}, true, 3, 0xFF0000, 0},
      {"solid from the gradient", concat({{{71, "1"}}, gradient}), true, std::nullopt, 0xFF, 0},
      {"gradient of an unfilled area", concat({{{71, "0"}}, gradient}), false, std::nullopt,
       std::nullopt, 0},
      {"pattern", concat({{{71, "0"}, {63, "4"}}, pattern}), false, 4, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tags head = {
        {0, "MPOLYGON"}, {8, "Parcels"}, {100, "AcDbEntity"}, {100, "AcDbMPolygon"}, {2, "ANSI31"}};
    const Entity e = readOne(concat({head, {{91, "1"}}, square, c.tags}));
    ASSERT_EQ(e.type, EntityType::MPolygon);
    // A reference into e, which is a named local and so lives as long as the reference. Calling
    // as() on the result of readOne directly would leave it dangling.
    const auto& mp = e.as<MPolygonData>();
    EXPECT_EQ(mp.fill.solid, c.solid);
    EXPECT_EQ(mp.fillColor, c.fillColor);
    EXPECT_EQ(mp.fillTrueColor, c.fillTrueColor);
    EXPECT_EQ(mp.fill.patternLines.size(), c.patternLines);
    ASSERT_EQ(mp.fill.loops.size(), 1u);
    ASSERT_TRUE(mp.fill.loops[0].polyline);
    EXPECT_EQ(mp.fill.loops[0].polyline->size(), 4u);
  }
}

// The second code 0 ends the XLINE, so the points of the two records must not mix. The RAY has no
// z codes and gets 0 for both.
TEST(EntityReadersConstruction, XlineAndRayTakeBaseAndDirectionAndAreNotCounted) {
  const ReadResult r = readAll({{0, "XLINE"},
                                {100, "AcDbXline"},
                                {10, "1"},
                                {20, "2"},
                                {30, "0"},
                                {11, "0.6"},
                                {21, "0.8"},
                                {31, "0"},
                                {0, "RAY"},
                                {10, "-1"},
                                {20, "0"},
                                {11, "0"},
                                {21, "-1"}});
  ASSERT_EQ(r.entities.size(), 2u);
  EXPECT_EQ(r.entities[0].type, EntityType::XLine);
  // The values are compared exactly because they are read and stored without any arithmetic, the
  // direction included: it is not normalised again.
  EXPECT_EQ(r.entities[0].as<InfiniteLineData>().base, (Point3{1, 2, 0}));
  EXPECT_EQ(r.entities[0].as<InfiniteLineData>().direction, (Point3{0.6, 0.8, 0}));
  EXPECT_EQ(r.entities[1].type, EntityType::Ray);
  EXPECT_EQ(r.entities[1].as<InfiniteLineData>().direction, (Point3{0, -1, 0}));
  EXPECT_TRUE(r.drawing.unsupported.empty());
}

TEST(EntityReadersHelix, IsTheSplineBeforeItsHelixDataWhoseCodesItReuses) {
  // clang-format off
  const Entity e = readOne({
      {0, "HELIX"}, {100, "AcDbEntity"}, {100, "AcDbSpline"}, {70, "0"}, {71, "3"},
      {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"},
      {10, "1"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "1"}, {30, "0"},
      {10, "-1"}, {20, "1"}, {30, "0"}, {10, "-1"}, {20, "0"}, {30, "0"},
      {100, "AcDbHelix"}, {90, "29"}, {91, "63"}, {10, "0"}, {20, "0"}, {30, "0"},
      {11, "1"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "0"}, {32, "1"},
      {40, "1"}, {41, "3"}, {42, "0"}, {290, "1"}, {280, "1"},
  });
  // clang-format on
  ASSERT_EQ(e.type, EntityType::Spline);
  // The part behind the AcDbHelix marker must be left out. Read as spline fields, its 40 would be
  // a ninth knot, its 10 a fifth control point, its 11 a fit point and its 41 a weight.
  const auto& s = e.as<SplineData>();
  EXPECT_EQ(s.knots.size(), 8u);
  EXPECT_EQ(s.controlPoints.size(), 4u);
  EXPECT_TRUE(s.fitPoints.empty());
  EXPECT_FALSE(s.weights);
}

TEST(EntityReadersSubDMesh, EdgesComeFromTheEdgeListOrOnceFromTheFaces) {
  // The fixture is a square of side 2 with its centre as fifth vertex, index 4; indexes count from
  // 0 here. When the record has an edge list it is used alone, and otherwise the edges are
  // gathered from the faces, where a side shared by two faces is taken once.
  Tags square = {{0, "MESH"}, {100, "AcDbEntity"}, {100, "AcDbSubDMesh"},
                 {71, "2"},   {72, "0"},           {91, "0"},
                 {92, "5"}};
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}) {
    square.push_back({10, std::to_string(x)});
    square.push_back({20, std::to_string(y)});
    square.push_back({30, "0"});
  }
  // Builds a counted list of code 90 values. Behind 93 the count is that of all numbers, the
  // corner counts of the faces included; behind 94 it is that of the edges, which take two numbers
  // each, hence the division by 2.
  auto list = [](std::int32_t countCode, std::vector<int> items) {
    Tags t = {{countCode, std::to_string(items.size() / (countCode == 94 ? 2 : 1))}};
    for (const int i : items) t.push_back({90, std::to_string(i)});
    return t;
  };
  struct Case {
    const char* name;
    Tags tags;
    std::size_t edges;
  };
  // The four triangles have 12 sides, and the 4 inner ones are met twice, which leaves 8. In the
  // face 0, 1, 7, 3 vertex 7 doesn't exist, so 1 to 7 and 7 to 3 go and two edges remain. A face
  // that announces 9 corners with two numbers left is dropped whole. In the last row the 90 after
  // code 95 is no longer part of the edge list.
  const Case cases[] = {
      // Four triangles around the centre: four outer and four inner edges, each once.
      {"faces", list(93, {3, 0, 1, 4, 3, 1, 2, 4, 3, 2, 3, 4, 3, 3, 0, 4}), 8},
      {"edge list first", concat({list(93, {4, 0, 1, 2, 3}), list(94, {0, 1, 1, 2})}), 2},
      {"indexes past the vertices", list(93, {4, 0, 1, 7, 3}), 2},
      {"a face longer than the list", list(93, {9, 0, 1}), 0},
      {"crease data after the edges",
       concat({list(94, {0, 2}), {{95, "1"}, {140, "0"}, {90, "3"}}}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entity e = readOne(concat({square, c.tags}));
    ASSERT_EQ(e.type, EntityType::Mesh);
    EXPECT_EQ(e.as<MeshData>().edges.size(), 4 * c.edges);
  }
}

// Both types are read as an ordinary DIMENSION, with the block that holds their drawn form and the
// measured value. They therefore count as supported and leave no entry in the list of unsupported
// types.
TEST(EntityReadersDimension, ArcAndLargeRadialDimensionsAreDimensionsOfTheirBlocks) {
  for (const char* type : {"ARC_DIMENSION", "LARGE_RADIAL_DIMENSION"}) {
    SCOPED_TRACE(type);
    const ReadResult r = readAll({{0, type},
                                  {100, "AcDbEntity"},
                                  {100, "AcDbDimension"},
                                  {2, "*D7"},
                                  {10, "1"},
                                  {20, "2"},
                                  {30, "0"},
                                  {42, "12.5"}});
    ASSERT_EQ(r.entities.size(), 1u);
    EXPECT_EQ(r.entities[0].type, EntityType::Dimension);
    EXPECT_EQ(r.entities[0].as<DimensionData>().block, "*D7");
    EXPECT_EQ(r.entities[0].as<DimensionData>().measurement, 12.5);
    EXPECT_TRUE(r.drawing.unsupported.empty());
  }
}

}  // namespace
}  // namespace tavrin::loader
