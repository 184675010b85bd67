/*
 * Generates the sample drawings, reads their bytes back through the loader and checks what comes
 * out, so a fault on either the writing or the reading side shows up here. Each drawing test goes
 * through the same path: parse the bytes, stop if that failed, then compare counts, texts and
 * names. The helpers reduce an entity list to its texts, its counts per type or its first
 * difference from another list. The last test leaves the loader out and checks the manifest
 * against the generated samples.
 */
#include "bench/sample_drawings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "loader/dxf_reader.h"

namespace tavrin::bench {
namespace {

using loader::Drawing;
using loader::Entity;
using loader::EntityList;

// Uses EXPECT because the ASSERT macros need a function that returns void. After a failure the
// caller gets an empty Drawing, so each test checks HasFailure() before it indexes layouts.
Drawing read(const std::string& bytes) {
  auto drawing = loader::readDxf(loader::Bytes(bytes.begin(), bytes.end()));
  EXPECT_TRUE(drawing.has_value()) << (drawing ? "" : drawing.error().message());
  return drawing ? std::move(*drawing) : Drawing{};
}

// Collects only from the entities in the list itself and the attributes attached to its inserts.
// Text inside a block is not followed from the insert; the block's own list has to be passed for
// that.
std::vector<std::string> textsOf(const EntityList& entities) {
  std::vector<std::string> texts;
  for (const Entity& e : entities) {
    if (const auto* t = e.asIf<loader::TextData>()) texts.push_back(t->text);
    if (const auto* m = e.asIf<loader::MTextData>()) texts.push_back(m->text);
    if (const auto* insert = e.asIf<loader::InsertData>()) {
      for (const Entity& a : insert->attribs) {
        texts.push_back(a.as<loader::TextData>().text);
      }
    }
  }
  return texts;
}

// The first entity where two lists part, so a failure names it instead of dumping both.
std::string firstDifference(const EntityList& a, const EntityList& b) {
  // Sizes come first because the loop indexes both lists by the length of the first.
  if (a.size() != b.size()) return "sizes differ";
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) {
      return "entity " + std::to_string(i) + " " + std::string(loader::entityTypeName(a[i].type)) +
             " on " + a[i].layer.str();
    }
  }
  return {};
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A type that does not occur has no entry. Tests that look it up with at() then fail through the
// exception instead of reading a zero.
std::map<std::string, std::size_t> typeCounts(const EntityList& entities) {
  std::map<std::string, std::size_t> counts;
  for (const Entity& e : entities) ++counts[std::string(loader::entityTypeName(e.type))];
  return counts;
}

// The two plan samples differ only in version and encoding, so they must read as the
// same drawing: a code-page slip shows up as a differing name or text.
TEST(SampleDrawings, ThePlanReadsTheSameInBothEncodings) {
  const Drawing r2000 = read(pumpingStationR2000());
  const Drawing r2018 = read(pumpingStation2018());
  // Without this stop, a failed read would leave an empty drawing and the layout lookups below
  // would run past its end.
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(r2000.header.version, "AC1015");
  EXPECT_EQ(r2018.header.version, "AC1032");
  for (const Drawing* d : {&r2000, &r2018}) {
    // Names the version in every failure of this pass, as both drawings go through the same
    // checks.
    SCOPED_TRACE(d->header.version);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(d->warnings.empty()) << d->warnings.front();
    EXPECT_TRUE(d->unsupported.empty());
    const loader::Layer* aux = d->layers.find("Pomocné čáry");
    const loader::Layer* old = d->layers.find("Původní stav");
    ASSERT_TRUE(aux && old);
    EXPECT_TRUE(aux->off);
    EXPECT_TRUE(old->frozen);
    // Fatal, since layouts 0 and 1 are indexed below and again in the comparison after the loop.
    ASSERT_EQ(d->layouts.size(), 2u);
    const auto model = typeCounts(*d->layouts[0].entities);
    // The loader keeps light-weight polylines under the one polyline type.
    for (const char* type : {"LINE", "POLYLINE", "CIRCLE", "ARC", "ELLIPSE", "POINT", "TEXT",
                             "MTEXT", "HATCH", "INSERT", "DIMENSION"}) {
      EXPECT_GT(model.count(type), 0u) << type;
    }
    EXPECT_TRUE(contains(textsOf(*d->layouts[0].entities), "Č1"));
    const loader::Layout& sheet = d->layouts[1];
    EXPECT_EQ(sheet.name, "Výkres A3");
    std::vector<const loader::ViewportData*> viewports;
    for (const Entity& e : *sheet.entities) {
      if (const auto* v = e.asIf<loader::ViewportData>()) viewports.push_back(v);
    }
    ASSERT_EQ(viewports.size(), 3u);
    // The viewport stores handles, not names, so the layer is looked up first. A layer without a
    // handle turns into "?", which makes the comparison fail instead of throwing.
    EXPECT_EQ(viewports[2]->frozenLayerHandles,
              std::vector<std::string>{d->layers.find("Kóty")->handle.value_or("?")});
    const loader::Block* title = d->blocks.find("RAZÍTKO A3");
    ASSERT_TRUE(title);
    EXPECT_TRUE(contains(textsOf(*title->entities), "Kreslil: Tavrin   Měřítko: 1:1   Formát: A3"));
  }
  // Comparing entity by entity catches slips in layers, coordinates or texts that the spot checks
  // above do not look at.
  for (std::size_t layout = 0; layout < 2; ++layout) {
    EXPECT_EQ(firstDifference(*r2000.layouts[layout].entities, *r2018.layouts[layout].entities),
              "");
  }
}

TEST(SampleDrawings, TheR12DrawingDecodesItsEscapesAndCodePage) {
  const Drawing d = read(simpleR12());
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(d.header.version, "AC1009");
  const EntityList& model = *d.layouts[0].entities;
  const std::vector<std::string> texts = textsOf(model);
  for (const char* expected :
       {"Jednoduchý výkres R12 – parcela č. 245/3", "České znaky přes escape: řžšů", "Šachta"}) {
    EXPECT_TRUE(contains(texts, expected)) << expected;
  }
  const auto counts = typeCounts(model);
  EXPECT_EQ(counts.at("POLYLINE"), 2u);
  EXPECT_EQ(counts.at("ARC"), 1u);
  EXPECT_EQ(counts.at("INSERT"), 3u);
}

TEST(SampleDrawings, TheLargeDrawingHoldsItsQuota) {
  const Drawing d = read(largeDrawing2018());
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(d.header.version, "AC1032");
  const auto counts = typeCounts(*d.layouts[0].entities);
  for (const char* type : {"LINE", "CIRCLE", "ARC", "INSERT"}) {
    EXPECT_EQ(counts.at(type), 8000u) << type;
  }
  // The loader keeps light-weight polylines under the one polyline type.
  EXPECT_EQ(counts.at("POLYLINE"), 8000u);
  // Only the sum is fixed here; how the texts divide between the two types is left open.
  EXPECT_EQ(counts.at("TEXT") + counts.at("MTEXT"), 9000u);
}

TEST(SampleDrawings, TheManifestListsEverySampleWithItsRealSize) {
  const std::vector<SampleDrawing> samples = sampleDrawings();
  const auto manifest = nlohmann::json::parse(sampleManifest(samples));
  // Checked before the loop, which takes manifest entry i, sample i and name i to be the same
  // drawing.
  ASSERT_EQ(manifest.size(), 4u);
  const std::vector<std::string> order{"ukazka-cz-r2000.dxf", "ukazka-cz-r2018-utf8.dxf",
                                       "jednoduchy-r12.dxf", "velky-vykres.dxf"};
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(manifest[i]["file"], order[i]);
    EXPECT_EQ(manifest[i]["size"], samples[i].bytes.size());
  }
  // Calls the generator a second time, so output that varied between calls would fail here.
  EXPECT_EQ(sampleDrawings()[3].bytes, samples[3].bytes) << "the same build writes the same bytes";
}

}  // namespace
}  // namespace tavrin::bench
