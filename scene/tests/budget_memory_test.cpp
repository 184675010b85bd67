// What a build allocates, counted: every allocation of this test program goes through the
// counting operators below, so a bound on the peak holds on all platforms and machines
// alike, unlike a measured resident size. The address sanitizer has operators of its own,
// so under it nothing is counted and the test is skipped (the release build runs it).
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "loader/dxf_reader.h"
#include "scene/scene_builder.h"

#if defined(__SANITIZE_ADDRESS__)
#define TAVRIN_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVRIN_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef TAVRIN_COUNTS_ALLOCATIONS
#define TAVRIN_COUNTS_ALLOCATIONS 1
#endif

namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

#if TAVRIN_COUNTS_ALLOCATIONS

void* counted(void* p) {
  if (!p) throw std::bad_alloc();
  const std::int64_t live = g_live.fetch_add(static_cast<std::int64_t>(::malloc_usable_size(p))) +
                            static_cast<std::int64_t>(::malloc_usable_size(p));
  std::int64_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void released(void* p) noexcept {
  if (!p) return;
  g_live.fetch_sub(static_cast<std::int64_t>(::malloc_usable_size(p)));
  std::free(p);
}

#endif

}  // namespace

#if TAVRIN_COUNTS_ALLOCATIONS
void* operator new(std::size_t n) {
  return counted(std::malloc(n ? n : 1));
}
void* operator new[](std::size_t n) {
  return counted(std::malloc(n ? n : 1));
}
void* operator new(std::size_t n, std::align_val_t a) {
  const auto align = static_cast<std::size_t>(a);
  return counted(std::aligned_alloc(align, (n + align - 1) / align * align));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return operator new(n, a);
}
void operator delete(void* p) noexcept {
  released(p);
}
void operator delete[](void* p) noexcept {
  released(p);
}
void operator delete(void* p, std::size_t) noexcept {
  released(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  released(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  released(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  released(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  released(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  released(p);
}
#endif

namespace tavrin::scene {
namespace {

// Vertices that swing between two points a kilometre apart with a bulge of 1: every
// segment is a half circle flattened into dozens of points.
std::string bulges(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += i % 2 == 0 ? "10\n0\n20\n0\n42\n1\n" : "10\n1000\n20\n0\n42\n1\n";
  }
  return out;
}

// Flattened and triangulated before anything was charged, a boundary or polyline of
// bulges took many times the memory the budget stands for; now the build stays within
// a small multiple of it (a unit stands for about 24 bytes of scene).
TEST(BudgetMemory, BulgesAreFlattenedOnlyAsFarAsTheBudgetPays) {
  if (!TAVRIN_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator is not counted";
  constexpr int kVertices = 200'000;
  constexpr std::int64_t kBudget = 2'000'000;
  struct Case {
    const char* name;
    std::string entity;
  };
  const Case cases[] = {
      {"solid hatch",
       "0\nHATCH\n8\n0\n100\nAcDbHatch\n2\nSOLID\n70\n1\n91\n1\n92\n2\n72\n1\n73\n1\n93\n" +
           std::to_string(kVertices) + "\n" + bulges(kVertices) + "97\n0\n"},
      {"polyline",
       "0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(kVertices) + "\n70\n0\n" + bulges(kVertices)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "0\nSECTION\n2\nENTITIES\n" + c.entity + "0\nENDSEC\n0\nEOF\n";
    const auto drawing = loader::readDxf(loader::Bytes(text.begin(), text.end()));
    ASSERT_TRUE(drawing.has_value());
    SceneOptions options;
    options.workBudget = kBudget;
    options.threads = 1;
    const std::int64_t before = g_live.load();
    g_peak.store(before);
    const Scene scene = buildScene(*drawing, options, 0);
    const std::int64_t peak = g_peak.load() - before;
    EXPECT_LE(peak, 2 * 24 * kBudget) << "peak " << peak << " bytes";
    EXPECT_GT(scene.stats.segments + scene.stats.triangles, 0) << "what fits is drawn";
    EXPECT_FALSE(scene.warnings.empty()) << "and the cut is said";
  }
}

}  // namespace
}  // namespace tavrin::scene
