#include "loader/shared_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loader/dxf_reader.h"
#include "loader/tests/test_support.h"

namespace tavrin::loader {
namespace {

TEST(SharedName, ReadsAndComparesAsItsText) {
  const SharedName pooled = NamePool().get("Stěny");
  const SharedName own("Stěny");
  EXPECT_EQ(pooled, own);
  EXPECT_EQ(pooled, "Stěny");
  EXPECT_EQ(pooled, std::string("Stěny"));
  EXPECT_NE(pooled, SharedName("Okna"));
  EXPECT_EQ(SharedName(), "");
  EXPECT_TRUE(SharedName().empty());

  // Copies share the text; a moved-from name is empty and still usable.
  SharedName a("Osa");
  const SharedName b = a;
  EXPECT_EQ(&a.str(), &b.str());
  const SharedName c = std::move(a);
  EXPECT_EQ(c, "Osa");
  EXPECT_EQ(a, "");  // NOLINT: the moved-from state is specified
  a = c;
  EXPECT_EQ(a, "Osa");
}

TEST(SharedName, APoolKeepsEachNameOnceAndUpperCasesOnRequest) {
  NamePool pool;
  const SharedName a = pool.get("Stěny");
  const SharedName b = pool.get(std::string("Stěny"));
  EXPECT_EQ(&a.str(), &b.str());
  const SharedName dashed = pool.upper("dashed");
  EXPECT_EQ(dashed, "DASHED");
  EXPECT_EQ(&dashed.str(), &pool.upper("Dashed").str());
  EXPECT_EQ(&dashed.str(), &pool.get("DASHED").str());
  EXPECT_EQ(pool.upper("čárkovaná"), "ČÁRKOVANÁ");
  // The names every drawing uses are built in, the same wherever they come from.
  EXPECT_EQ(&pool.get("0").str(), &SharedName("0").str());
  EXPECT_EQ(&pool.upper("bylayer").str(), &SharedName("BYLAYER").str());
}

TEST(SharedName, NamesOutliveTheirPoolAndCrossThreads) {
  std::vector<SharedName> names;
  {
    NamePool pool;
    for (int i = 0; i < 1000; ++i) names.push_back(pool.get("L" + std::to_string(i % 10)));
  }
  // Copied and dropped on two threads at once: the count of shared copies stays right.
  std::vector<SharedName> other = names;
  std::thread t([&other] { other.clear(); });
  std::vector<SharedName> mine = names;
  mine.clear();
  t.join();
  EXPECT_EQ(names[7], "L7");
  names.clear();
}

TEST(SharedName, ReadRecordsShareTheirLayersAndLinetypes) {
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 4; ++i) {
    text += "0\nLINE\n8\nStěny nosné\n6\ndashed\n10\n0\n20\n0\n11\n1\n21\n1\n";
  }
  text += "0\nENDSEC\n0\nEOF\n";
  const auto drawing = readDxf(test::bytesOf(text));
  ASSERT_TRUE(drawing.has_value());
  const EntityList& entities = *drawing->layouts[0].entities;
  ASSERT_EQ(entities.size(), 4u);
  for (const Entity& e : entities) {
    EXPECT_EQ(e.layer, "Stěny nosné");
    EXPECT_EQ(e.linetype, "DASHED");
    EXPECT_EQ(&e.layer.str(), &entities[0].layer.str());
    EXPECT_EQ(&e.linetype.str(), &entities[0].linetype.str());
  }
}

}  // namespace
}  // namespace tavrin::loader
