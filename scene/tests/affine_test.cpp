/*
 * Pins down the 2D affine helpers by moving points whose images can be worked out by hand, then
 * the matrix that turns an extrusion direction and an elevation into a projection onto world XY.
 * Most tests loop over a table of cases, and SCOPED_TRACE puts the case's name or values into the
 * failure message. Results are compared within 1e-12, or 1e-9 where rounding adds up over several
 * steps; exact equality is asked for where a transform has to come back unchanged. The tests share
 * constants and helpers but no state, so their order is free.
 */
#include "scene/affine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>

namespace tavrin::scene {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEps = 1e-12;

std::string describe(const Affine& m) {
  std::ostringstream s;
  s << "(" << m.a << ", " << m.b << ", " << m.c << ", " << m.d << ", " << m.e << ", " << m.f << ")";
  return s.str();
}

// An absent extrusion prints as "none". A plain Point3 converts to the optional, so callers may
// pass either.
std::string describe(const std::optional<loader::Point3>& p) {
  if (!p) return "none";
  std::ostringstream s;
  s << "(" << p->x << ", " << p->y << ", " << p->z << ")";
  return s.str();
}

// Uses EXPECT rather than ASSERT, so one run reports every coefficient that is off. The tolerance
// is absolute, and a NaN on either side fails.
void expectNear(const Affine& got, const Affine& want) {
  SCOPED_TRACE("got " + describe(got) + " want " + describe(want));
  EXPECT_NEAR(got.a, want.a, kEps);
  EXPECT_NEAR(got.b, want.b, kEps);
  EXPECT_NEAR(got.c, want.c, kEps);
  EXPECT_NEAR(got.d, want.d, kEps);
  EXPECT_NEAR(got.e, want.e, kEps);
  EXPECT_NEAR(got.f, want.f, kEps);
}

bool allFinite(const Affine& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

TEST(Affine, ConstructorsMoveKnownPoints) {
  struct Case {
    const char* name;
    Affine m;
    Vec2 in;
    Vec2 out;
  };
  // Shearing by pi/4 moves x by y * tan(pi/4), so (0, 2) goes to (2, 2), while (7, 0) has y = 0
  // and stays put.
  const Case cases[] = {
      {"identity", kIdentity, {3, -4}, {3, -4}},
      {"translation", translation(5, -2), {1, 1}, {6, -1}},
      {"rotation is counter-clockwise", rotation(kPi / 2), {1, 0}, {0, 1}},
      {"rotation by pi", rotation(kPi), {2, 3}, {-2, -3}},
      {"scaling", scaling(2, -3), {1, 1}, {2, -3}},
      {"shearing leans x by y", shearing(kPi / 4), {0, 2}, {2, 2}},
      {"shearing keeps the base line", shearing(0.3), {7, 0}, {7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 p = transformPoint(c.m, c.in.x, c.in.y);
    EXPECT_NEAR(p.x, c.out.x, kEps);
    EXPECT_NEAR(p.y, c.out.y, kEps);
  }
}

TEST(Affine, ComposeAppliesSecondFirst) {
  // The second argument acts first: (1, 0) turns to (0, 1) and then shifts to (5, 1). Swapped, it
  // shifts to (6, 0) and then turns to (0, 6), so a reversed product cannot pass.
  const Vec2 p = transformPoint(compose(translation(5, 0), rotation(kPi / 2)), 1, 0);
  EXPECT_NEAR(p.x, 5, kEps);
  EXPECT_NEAR(p.y, 1, kEps);
  const Vec2 q = transformPoint(compose(rotation(kPi / 2), translation(5, 0)), 1, 0);
  EXPECT_NEAR(q.x, 0, kEps);
  EXPECT_NEAR(q.y, 6, kEps);

  // Composition must agree with applying the two transforms one after the other, for
  // transforms that use every coefficient.
  const Affine general[] = {
      {1.5, -0.25, 0.75, 2, 3, -7},
      compose(translation(-4, 9), compose(rotation(0.7), scaling(3, -0.5))),
      compose(shearing(0.4), rotation(-2.1)),
      kIdentity,
  };
  // All 16 ordered pairs run, a transform with itself included, since the product depends on the
  // order.
  for (const Affine& first : general) {
    for (const Affine& second : general) {
      SCOPED_TRACE(describe(first) + " after " + describe(second));
      const Affine both = compose(first, second);
      // The origin shows the offset alone, the two unit points add one axis each, and the last
      // point mixes both axes.
      for (const Vec2 in : {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{-3.5, 8.25}}) {
        const Vec2 once = transformPoint(second, in.x, in.y);
        const Vec2 want = transformPoint(first, once.x, once.y);
        const Vec2 got = transformPoint(both, in.x, in.y);
        EXPECT_NEAR(got.x, want.x, 1e-9);
        EXPECT_NEAR(got.y, want.y, 1e-9);
      }
    }
  }
  // Multiplying by 1 and adding 0 loses nothing, so the identity on either side can be compared
  // exactly.
  EXPECT_EQ(compose(kIdentity, general[0]), general[0]);
  EXPECT_EQ(compose(general[0], kIdentity), general[0]);
}

TEST(Affine, MeanScaleIsAreaScaleWithSafeFallback) {
  struct Case {
    const char* name;
    Affine m;
    double scale;
  };
  // The expected scale is the square root of the absolute determinant: scaling(-2, 8) has -16,
  // hence 4. A zero or NaN determinant falls back to 1, as for {1, 2, 2, 4, 0, 0}, where 1 * 4 - 2
  // * 2 = 0.
  const Case cases[] = {
      {"anisotropic", scaling(2, 8), 4},
      {"mirrored", scaling(-2, 8), 4},
      {"rotation and translation keep size", compose(translation(9, 9), rotation(1.1)), 1},
      {"uniform with rotation", compose(rotation(0.3), scaling(3, 3)), 3},
      {"shear keeps area", shearing(1.2), 1},
      {"collapsed x", scaling(0, 5), 1},
      {"collapsed onto a line", {1, 2, 2, 4, 0, 0}, 1},
      {"NaN", {kNaN, 0, 0, 1, 0, 0}, 1},
      {"infinity times zero", {kInf, 0, 0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(meanScale(c.m), c.scale, kEps);
  }
}

TEST(Affine, OcsMatrixFollowsArbitraryAxisRule) {
  struct Case {
    const char* name;
    std::optional<loader::Point3> extrusion;
    double elevation;
    std::optional<Affine> want;
  };
  // None means the object system already projects onto world XY unchanged, which holds for +Z at
  // elevation 5 too, as the height is lost in the projection. For +X the elevation of 3 becomes a
  // shift along world x.
  const Case cases[] = {
      {"absent", std::nullopt, 5, std::nullopt},
      {"+Z", loader::Point3{0, 0, 1}, 5, std::nullopt},
      {"+Z unnormalised", loader::Point3{0, 0, 7}, 5, std::nullopt},
      {"+Z within 1e-12", loader::Point3{1e-13, -1e-13, 1}, 5, std::nullopt},
      {"-Z mirrors x whatever the elevation", loader::Point3{0, 0, -1}, 12,
       Affine{-1, 0, 0, 1, 0, 0}},
      {"-Z unnormalised", loader::Point3{0, 0, -0.5}, 0, Affine{-1, 0, 0, 1, 0, 0}},
      {"+X flattens OCS y", loader::Point3{1, 0, 0}, 3, Affine{0, 1, 0, 0, 3, 0}},
      {"+X tiny components", loader::Point3{1e-300, 0, 0}, 3, Affine{0, 1, 0, 0, 3, 0}},
      {"+Y", loader::Point3{0, 2, 0}, -2, Affine{-1, 0, 0, 0, 0, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + describe(c.extrusion));
    const std::optional<Affine> got = ocsMatrix(c.extrusion, c.elevation);
    // Stops before the dereference below when just one side is empty.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) expectNear(*got, *c.want);
  }
}

TEST(Affine, OcsMatrixSwitchesAxisRuleAtOneSixtyFourth) {
  // Just below the limit the OCS X axis comes from world Y and has no world-y part; just
  // above it comes from world Z and lies in world XY.
  const double z = std::sqrt(1 - 0.015 * 0.015);
  // 1/64 is 0.015625, so 0.015 and 0.016 lie on either side of it. World Y crossed with (0.015, 0,
  // z) gives (z, 0, -0.015), whose x is about 0.9999.
  const std::optional<Affine> near = ocsMatrix(loader::Point3{0.015, 0, z}, 0);
  ASSERT_TRUE(near);
  EXPECT_NEAR(near->b, 0, kEps);
  EXPECT_GT(near->a, 0.99);

  const double z2 = std::sqrt(1 - 0.016 * 0.016);
  // World Z crossed with (0.016, 0, z2) gives (0, 0.016, 0), which is (0, 1, 0) once normalised.
  const std::optional<Affine> far = ocsMatrix(loader::Point3{0.016, 0, z2}, 0);
  ASSERT_TRUE(far);
  EXPECT_NEAR(far->a, 0, kEps);
  EXPECT_NEAR(far->b, 1, kEps);
}

TEST(Affine, OcsMatrixProjectsAPlaneOntoWorldXY) {
  // The OCS axes and the extrusion form a right-handed frame, so the projected X and Y axes
  // span an area equal to the extrusion's z, and the OCS origin at the elevation lands on
  // elevation times the extrusion's xy.
  const loader::Point3 extrusions[] = {
      {0.3, -0.4, 0.866}, {-1, 2, 3}, {0.01, 0.002, -1}, {5, 5, 0}, {0, -1, -1}, {0.2, 0.1, 0.1},
  };
  for (const loader::Point3& n : extrusions) {
    SCOPED_TRACE(describe(n));
    // The extrusions are not unit vectors, so the expectations divide by the length: (-1, 2, 3)
    // has length sqrt(14) and an area of about 0.80. A negative z gives a negative, mirrored area,
    // and (5, 5, 0) an area of 0.
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const std::optional<Affine> m = ocsMatrix(n, 2.5);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->a * m->d - m->b * m->c, n.z / len, 1e-9);
    EXPECT_NEAR(m->e, 2.5 * n.x / len, 1e-9);
    EXPECT_NEAR(m->f, 2.5 * n.y / len, 1e-9);
  }
}

TEST(Affine, OcsMatrixSurvivesHostileInput) {
  struct Case {
    loader::Point3 extrusion;
    double elevation;
  };
  const Case cases[] = {
      {{kNaN, 0, 1}, 0},  {{0, kInf, 0}, 0},      {{0, 0, -kInf}, 0},
      {{0, 0, 0}, 4},     {{1e300, 1e300, 0}, 1}, {{1e308, 0, -1e308}, 1e300},
      {{0, 0, -1}, kInf}, {{1, 0, 0}, kNaN},      {{-1e-310, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.extrusion) + " elevation " + std::to_string(c.elevation));
    const std::optional<Affine> m = ocsMatrix(c.extrusion, c.elevation);
    // No matrix and a finite matrix are both accepted; an infinite or NaN coefficient is not.
    if (m) {
      EXPECT_TRUE(allFinite(*m)) << describe(*m);
    }
  }
  // Huge components describe the same direction as small ones.
  const std::optional<Affine> huge = ocsMatrix(loader::Point3{1e300, 1e300, 0}, 1);
  // Squaring 1e300 overflows a double to infinity, so a length taken from the raw components would
  // lose the direction.
  const std::optional<Affine> unit = ocsMatrix(loader::Point3{1, 1, 0}, 1);
  ASSERT_TRUE(huge && unit);
  expectNear(*huge, *unit);
}

TEST(Affine, WithOcsAppliesTheObjectSystemFirst) {
  const std::optional<loader::Point3> down = loader::Point3{0, 0, -1};
  // A circle centred at OCS (5, 0) seen from below is drawn around world (-5, 0).
  const Vec2 world = transformPoint(withOcs(kIdentity, down, 0), 5, 0);
  EXPECT_NEAR(world.x, -5, kEps);
  EXPECT_NEAR(world.y, 0, kEps);
  // The mirror takes (5, 0) to (-5, 0) and the insertion then shifts it to (5, 1). The other order
  // would end at (-15, 1).
  const Vec2 inserted = transformPoint(withOcs(translation(10, 1), down, 0), 5, 0);
  EXPECT_NEAR(inserted.x, 5, kEps);
  EXPECT_NEAR(inserted.y, 1, kEps);

  const Affine m = compose(translation(3, 4), rotation(0.5));
  // With no extrusion or with +Z the transform comes back exactly, and the elevation of 9 has no
  // effect.
  EXPECT_EQ(withOcs(m, std::nullopt, 9), m);
  EXPECT_EQ(withOcs(m, loader::Point3{0, 0, 1}, 9), m);
}

}  // namespace
}  // namespace tavrin::scene
