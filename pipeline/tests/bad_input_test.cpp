// Damaged and hostile inputs through the whole reading pipeline. Each must end in its
// LoadError or a Drawing, never a crash; the test command runs this under AddressSanitizer
// and UndefinedBehaviorSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "loader/read_drawing.h"
#include "loader/tests/test_support.h"
#include "scene/scene_builder.h"
#include "testing/prerequisites.h"

namespace tavrin::pipeline {
namespace {

namespace test = loader::test;
using loader::Bytes;
using loader::readDrawing;
using test::bytesOf;

// One input and its expected outcome. `error` is compared with the whole error message: a code
// alone, or a code, a colon and a detail.
struct Case {
  const char* name;
  Bytes content;
  const char* fileName;
  // Empty: reading succeeds.
  std::string error;
};

// The C++ standard fixes the output of mt19937 for a given seed, so the same bytes, the low eight
// bits of each number, come out on every platform.
Bytes garbage(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

Bytes truncatedBinary() {
  Bytes b = test::binaryDxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {10, "1"}, {20, "2"}});
  // Drops the last four bytes, so the file stops short of its proper end. Like text cut short, it
  // is still expected to read.
  b.resize(b.size() - 4);
  return b;
}

std::vector<Case> cases() {
  std::vector<Case> c;
  c.push_back({"empty", {}, "a.dxf", "emptyFile"});
  c.push_back({"one byte", bytesOf("0"), "a.dxf", "unknownFormat"});
  c.push_back({"only whitespace", bytesOf(" \n\t\r\n  \n"), "a.dxf", "unknownFormat"});
  // The last value has no line end and breaks off after the decimal point.
  c.push_back(
      {"truncated mid-tag", bytesOf("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1."), "a.dxf", ""});
  c.push_back({"truncated after a code", bytesOf("0\nSECTION\n2\nENTI"), "a.dxf", ""});
  c.push_back({"binary garbage", garbage(4096, 1), "a.dxf", "unknownFormat"});
  c.push_back({"binary garbage, other name", garbage(4096, 2), "a.bin", "unknownFormat"});
  c.push_back(
      {"binary garbage as dwg", garbage(4096, 3), "a.dwg", "corrupted: neplatná hlavička DWG"});
  c.push_back({"NUL bytes", Bytes(1000, 0), "a.dxf", "unknownFormat"});
  // The length is spelled out because a string made from a bare literal would stop at the NUL,
  // after 31 characters. It must be kept in step with the text.
  c.push_back({"NUL inside values",
               bytesOf(std::string("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nA\0B\n0\nENDSEC\n", 43)),
               "a.dxf", ""});
  // 100u << 20 is 104,857,600 bytes without a single line break.
  c.push_back({"100 MB single line", Bytes(100u << 20, 'x'), "a.dxf", "unknownFormat"});
  // C3 opens a two-byte sequence that 28 cannot continue, and FF and FE occur nowhere in UTF-8.
  // The file must read all the same.
  c.push_back({"invalid UTF-8",
               bytesOf("0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\n\xC3\x28\xFF\xFE\n0\nENDSEC\n"),
               "a.dxf", ""});
  c.push_back({"truncated binary", truncatedBinary(), "a.dxf", ""});
  c.push_back({"binary sentinel only", test::binaryDxf({}), "a.dxf",
               "corrupted: binární DXF nelze přečíst"});
  c.push_back({"non-numeric code line", bytesOf("0\nSECTION\nXX\nENTITIES\n"), "a.dxf",
               "corrupted: neplatný skupinový kód na řádku 3"});
  // The pairs are well formed, but without a SECTION the file does not count as a DXF.
  c.push_back({"no section", bytesOf("0\nLINE\n8\nA\n0\nEOF\n"), "a.dxf", "unknownFormat"});
  c.push_back({"old dwg", bytesOf("AC1009......"), "a.dwg", "unsupportedDwgVersion: R11/R12"});
  c.push_back(
      {"unknown dwg version", bytesOf("AC1040......"), "a.dwg", "unsupportedDwgVersion: AC1040"});
  c.push_back({"MC0 alone", bytesOf("MC0"), "a.dwg", "unsupportedDwgVersion: R1.0"});
  c.push_back(
      {"dwg without converter", bytesOf("AC1032......"), "a.dwg", "dwgNotAvailable: AutoCAD 2018"});
  // The code does not fit in 32 bits, yet the pair must not spoil the section after it.
  c.push_back({"huge code number", bytesOf("99999999999999\nx\n0\nSECTION\n"), "a.dxf", ""});
  // Ends inside the layer table, with no ENDTAB, ENDSEC or EOF.
  c.push_back({"endless section", bytesOf("0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n"),
               "a.dxf", ""});
  return c;
}

TEST(BadInput, EndsInTheSpecifiedErrorOrADrawing) {
  // Not const, so the content can be moved into the reader; this spares a copy of the 100 MB case.
  for (Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto d = readDrawing(std::move(c.content), c.fileName, {});
    if (c.error.empty()) {
      EXPECT_TRUE(d.has_value()) << d.error().message();
    } else {
      // An assertion and not an expectation: error() must not be called on a result that holds a
      // drawing.
      ASSERT_FALSE(d.has_value());
      EXPECT_EQ(d.error().message(), c.error);
    }
  }
}

// Small files that describe unbounded drawings. Each is read and built with the real work
// budget: the build stops where the budget is spent, says so once and keeps what it drew.
// (Their time and peak memory are checked on the whole program, `tavrin info`.)
std::string hostileBlock(const std::string& name, const std::string& body) {
  // `body` has to be whole code and value lines ending in a line break, since ENDBLK follows it
  // directly.
  return "0\nBLOCK\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n" + body + "0\nENDBLK\n";
}

std::string hostileInsert(const std::string& block, const std::string& extra) {
  return "0\nINSERT\n8\n0\n2\n" + block + "\n" + extra;
}

std::string hostileDrawing(const std::string& blocks, const std::string& entities) {
  return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities +
         "0\nENDSEC\n0\nEOF\n";
}

std::vector<std::pair<const char*, std::string>> hostileDrawings() {
  const std::string line = "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n0\n";
  // Codes 70 and 71 are the column and row counts, 44 and 45 the spacings, so one insertion stands
  // for 10,000 instances.
  const std::string array = "70\n100\n71\n100\n44\n2\n45\n2\n";
  std::vector<std::pair<const char*, std::string>> out;
  // 100 × 100 arrays four levels deep: 10^16 instances in about a kilobyte.
  out.emplace_back(
      "nested arrays",
      hostileDrawing(hostileBlock("L0", line) + hostileBlock("L1", hostileInsert("L0", array)) +
                         hostileBlock("L2", hostileInsert("L1", array)) +
                         hostileBlock("L3", hostileInsert("L2", array)),
                     hostileInsert("L3", array)));
  // Arrays of 2^31 - 1 rows, one inside the other.
  const std::string rows = "71\n2147483647\n45\n1\n";
  // The two levels multiply to about 4.6 × 10^18 instances, half of what a signed 64-bit count can
  // hold.
  out.emplace_back("2^31 rows", hostileDrawing(hostileBlock("L", line) +
                                                   hostileBlock("R", hostileInsert("L", rows)),
                                               hostileInsert("R", rows)));
  // A million plain insertions of a one-line block.
  std::string inserts;
  // An insertion takes at most 31 bytes here, so 40 MiB holds the million without the string
  // growing.
  inserts.reserve(40u << 20);
  for (int i = 0; i < 1'000'000; ++i) {
    // Spreads the insertions over a 1000 by 1000 grid: number 1234 lands at (234, 1), and no two
    // coincide.
    inserts += hostileInsert(
        "L", "10\n" + std::to_string(i % 1000) + "\n20\n" + std::to_string(i / 1000) + "\n");
  }
  out.emplace_back("10^6 inserts", hostileDrawing(hostileBlock("L", line), inserts));
  // Blocks of dots only, in arrays.
  std::string dots;
  for (int i = 0; i < 1000; ++i) {
    dots += "0\nPOINT\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n";
  }
  std::string dotArrays;
  // 100 arrays of 10,000 instances of 1000 dots make 10^9 dots.
  for (int i = 0; i < 100; ++i) dotArrays += hostileInsert("D", array);
  out.emplace_back("dots-only blocks", hostileDrawing(hostileBlock("D", dots), dotArrays));
  return out;
}

TEST(BadInput, HostileDrawingsEndWithTheBudgetWarning) {
  const std::string warning = "Výkres je příliš rozsáhlý – část výkresu nebyla vykreslena.";
  for (auto& [name, text] : hostileDrawings()) {
    SCOPED_TRACE(name);
    auto d = readDrawing(bytesOf(text), "hostile.dxf", {});
    ASSERT_TRUE(d.has_value()) << d.error().message();
    const scene::Scene s = scene::buildScene(*d, scene::SceneOptions{}, 0);
    // Compares the exact text, so `warning` has to change together with the builder's wording.
    EXPECT_EQ(std::count(s.warnings.begin(), s.warnings.end(), warning), 1);
    EXPECT_LE(s.stats.segments + s.stats.triangles, scene::kWorkBudget);
    // Texts are held to the budget by their number times a fixed cost each; the cast keeps the
    // product in 64 bits.
    EXPECT_LE(static_cast<std::int64_t>(s.texts.size()) * scene::kIndexEntryCost,
              scene::kWorkBudget);
    ASSERT_EQ(s.layouts.size(), 1u);
    // Running out of budget must leave a partial drawing, not an empty one.
    EXPECT_FALSE(s.layouts[0].batches.empty());
  }
}

// Checks no result: a round passes when reading returns without a crash or a sanitizer report. The
// fixed seed makes a failing round repeatable.
TEST(BadInput, RandomMutationsOfARealDrawingNeverCrash) {
  Bytes base = test::corpusFile("dxf/example_2000.dxf");
  // An empty base would make `rng() % b.size()` below divide by zero.
  TAVRIN_REQUIRE(!base.empty(), "the corpus drawing dxf/example_2000.dxf in " TAVRIN_CORPUS_DIR);
  std::mt19937 rng(20261213);
  for (int round = 0; round < 40; ++round) {
    Bytes b = base;
    // Between 1 and 50 edits, each overwriting a byte, removing one or cutting off the tail.
    const int edits = 1 + static_cast<int>(rng() % 50);
    for (int k = 0; k < edits; ++k) {
      const std::size_t at = rng() % b.size();
      switch (rng() % 3) {
        case 0: b[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at)); break;
        // Keeps bytes 0 to `at`, so at least one remains; of the three edits, just the removal can
        // empty the buffer.
        default: b.resize(at + 1); break;
      }
      // With no bytes left there is no position to pick; the empty file is still read below.
      if (b.empty()) break;
    }
    (void)readDrawing(std::move(b), "m.dxf", {});
  }
}

}  // namespace
}  // namespace tavrin::pipeline
