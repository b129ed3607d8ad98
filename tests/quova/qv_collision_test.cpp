// Collision and distance primitives: touching and just-separated cases for each pair.
#include <gtest/gtest.h>

#include <cmath>

#include "quova/qvCollision.h"

namespace {

// Checks the collision tests and distance functions on shapes whose answers can be worked out by
// hand. Contact counts as a hit, so most collision tables pair an exact touch with a slightly
// larger gap or smaller radius that must miss. Boxes are a corner plus three edge vectors, which
// need not be unit length or axis-aligned. The distance tests also cover the optional output
// pointers, the angle limits for treating lines or planes as parallel, and the small distances
// that are returned as zero.
QVS_PARAHEXA Cube(f32 x, f32 y, f32 z, f32 size = 1) {
  return {{x, y, z}, {{size, 0, 0}, {0, size, 0}, {0, 0, size}}};
}

f32 Rad(f32 deg) { return deg * static_cast<f32>(M_PI) / 180.0f; }

TEST(QvCollision, SpheresAndCapsules) {
  struct SS {
    f32 dx;
    int hit;
  } ss[] = {{2.0f, 1}, {2.001f, 0}, {0.0f, 1}};
  for (const SS& c : ss) {
    const QVS_SPHERE a = {{1, 1, 1}, 1}, b = {{1 + c.dx, 1, 1}, 1};
    EXPECT_EQ(qvCollisionCheckSS(&a, &b), c.hit) << c.dx;
  }
  const QVS_CAPSULE cap = {{0, 0, 0}, {10, 0, 0}, 1};
  // The radii add up to 2, measured from the segment and not from the infinite line: beside the
  // middle the limit is y = 2, and past the ends it is x = 12 and x = -2.
  struct SC {
    QVS_POINT3 c;
    int hit;
  } sc[] = {{{5, 2, 0}, 1}, {{5, 2.001f, 0}, 0}, {{12, 0, 0}, 1}, {{12.001f, 0, 0}, 0},
            {{-2, 0, 0}, 1}, {{-2.001f, 0, 0}, 0}};
  for (const SC& c : sc) {
    const QVS_SPHERE s = {c.c, 1};
    EXPECT_EQ(qvCollisionCheckSC(&s, &cap), c.hit) << c.c.x << "," << c.c.y;
  }
  // A zero-length axis is measured from c2.
  const QVS_CAPSULE dot = {{0, 0, 0}, {0, 0, 0}, 1};
  const QVS_SPHERE near = {{2, 0, 0}, 1}, far = {{0, 2.01f, 0}, 1};
  EXPECT_EQ(qvCollisionCheckSC(&near, &dot), 1);
  EXPECT_EQ(qvCollisionCheckSC(&far, &dot), 0);
}

TEST(QvCollision, CapsulePairs) {
  const QVS_CAPSULE a = {{0, 0, 0}, {10, 0, 0}, 0.5f};
  // The radii add up to 1. The parallel case that starts 0.1 beyond the end misses because its gap
  // is diagonal: sqrt(0.1 * 0.1 + 1 * 1) is about 1.005.
  struct CC {
    const char* what;
    QVS_CAPSULE b;
    int hit;
  } cases[] = {
      {"parallel, 1.0 apart, overlapping", {{2, 1, 0}, {8, 1, 0}, 0.5f}, 1},
      {"parallel, reversed", {{8, 1, 0}, {2, 1, 0}, 0.5f}, 1},
      {"parallel, end 0.1 beyond", {{10.1f, 1, 0}, {15, 1, 0}, 0.5f}, 0},
      {"parallel, 1.001 apart", {{2, 1.001f, 0}, {8, 1.001f, 0}, 0.5f}, 0},
      {"crossing, 1.0 apart", {{5, -3, 1}, {5, 3, 1}, 0.5f}, 1},
      {"crossing, 1.002 apart", {{5, -3, 1.002f}, {5, 3, 1.002f}, 0.5f}, 0},
      {"end to side, touching", {{11, -1, 0}, {11, 1, 0}, 0.5f}, 1},
      {"end to side, separated", {{11.002f, -1, 0}, {11.002f, 1, 0}, 0.5f}, 0},
      {"end to end, touching", {{11, 0, 0}, {20, 5, 5}, 0.5f}, 1},
      {"end to end, separated", {{11.002f, 0, 0}, {20, 5, 5}, 0.5f}, 0},
  };
  for (const CC& c : cases) {
    EXPECT_EQ(qvCollisionCheckCC(&a, &c.b), c.hit) << c.what;
    // The result must not depend on argument order, although the two axes can take different roles
    // in the calculation.
    EXPECT_EQ(qvCollisionCheckCC(&c.b, &a), c.hit) << c.what << " (swapped)";
  }
}

TEST(QvCollision, BoxAndSphere) {
  const QVS_PARAHEXA box = Cube(0, 0, 0);
  // The last pair is nearest to the box edge at x = 1, y = 1, at a distance of sqrt(2), about
  // 1.414. A radius of 1.5 therefore hits and 1.4 misses.
  struct BS {
    QVS_POINT3 c;
    f32 r;
    int hit;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, 0.0f, 1},  // centre inside: any radius
      {{2, 0.5f, 0.5f}, 1.0f, 1},     {{2, 0.5f, 0.5f}, 0.999f, 0},
      {{-1, 0.5f, 0.5f}, 1.0f, 1},    {{-1, 0.5f, 0.5f}, 0.999f, 0},
      {{2, 2, 0.5f}, 1.5f, 1},        {{2, 2, 0.5f}, 1.4f, 0},
  };
  for (const BS& c : cases) {
    const QVS_SPHERE s = {c.c, c.r};
    EXPECT_EQ(qvCollisionCheckB2S(&box, &s), c.hit) << c.c.x << "," << c.c.y << " r " << c.r;
  }
  // A box with non-unit edges, turned: the sphere is measured in its own coordinates.
  const QVS_PARAHEXA turned = {{0, 0, 0}, {{0, 2, 0}, {-3, 0, 0}, {0, 0, 4}}};
  // The box spans x from -3 to 0, so the gap to the second sphere is 1.5. Left in units of the
  // edge of length 3 it would read 0.5 and wrongly count as a hit with radius 1.
  const QVS_SPHERE in = {{-1, 1, 1}, 0.1f}, out = {{1.5f, 1, 1}, 1.0f}, touch = {{1.0f, 1, 1}, 1.0f};
  EXPECT_EQ(qvCollisionCheckB2S(&turned, &in), 1);
  EXPECT_EQ(qvCollisionCheckB2S(&turned, &out), 0);
  EXPECT_EQ(qvCollisionCheckB2S(&turned, &touch), 1);
}

TEST(QvCollision, BoxAndCapsule) {
  const QVS_PARAHEXA box = Cube(0, 0, 0);
  // In the two cases past an edge, the axis follows x + y = 2.5 and passes the edge at (1, 1) at
  // 0.5 / sqrt(2), about 0.354, between the radii 0.35 and 0.36. Both ends are 1.5 away from the
  // box, so testing the ends alone would miss the contact.
  struct BC {
    const char* what;
    QVS_CAPSULE c;
    int hit;
  } cases[] = {
      {"through the box, no end inside", {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 0.1f}, 1},
      {"parallel to the top face, touching", {{-1, 0.5f, 1.5f}, {2, 0.5f, 1.5f}, 0.5f}, 1},
      {"parallel to the top face, separated", {{-1, 0.5f, 1.5f}, {2, 0.5f, 1.5f}, 0.499f}, 0},
      {"past an edge, middle nearest", {{0, 2.5f, 0.5f}, {2.5f, 0, 0.5f}, 0.36f}, 1},
      {"past an edge, just clear", {{0, 2.5f, 0.5f}, {2.5f, 0, 0.5f}, 0.35f}, 0},
      {"along an edge line, end nearest", {{1.5f, 1, 1}, {3, 1, 1}, 0.5f}, 1},
      {"along an edge line, end clear", {{1.5f, 1, 1}, {3, 1, 1}, 0.499f}, 0},
      {"zero length, as a sphere", {{2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 1.0f}, 1},
      {"zero length, clear", {{2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 0.999f}, 0},
  };
  for (const BC& c : cases) EXPECT_EQ(qvCollisionCheckB2C(&box, &c.c), c.hit) << c.what;
}

TEST(QvCollision, BoxPairs) {
  const QVS_PARAHEXA a = Cube(0, 0, 0);
  // The contained box touches no face of the outer one, so a test for crossing surfaces alone
  // would miss it.
  const QVS_PARAHEXA share = Cube(1, 0, 0), gap = Cube(1.001f, 0, 0), edge = Cube(1, 1, 0), inside = Cube(0.25f, 0.25f, 0.25f, 0.5f);
  EXPECT_EQ(qvCollisionCheckB2B2(&a, &share), 1);
  EXPECT_EQ(qvCollisionCheckB2B2(&a, &gap), 0);
  EXPECT_EQ(qvCollisionCheckB2B2(&a, &edge), 1);
  EXPECT_EQ(qvCollisionCheckB2B2(&a, &inside), 1);
  // A unit cube turned 45 degrees about Z: its half-width along X is sqrt(0.5).
  const f32 h = std::sqrt(0.5f);
  auto turned = [&](f32 cx) {
    // Corner chosen so that the centre is (cx, 0.5, 0.5).
    const QVS_POINT3 v0 = {h, h, 0}, v1 = {-h, h, 0}, v2 = {0, 0, 1};
    return QVS_PARAHEXA{{cx, 0.5f - h, 0}, {v0, v1, v2}};
  };
  // The nearest corner of the turned cube is at cx - h, which gives x = 0.99 and x = 1.01 against
  // the face at x = 1.
  const QVS_PARAHEXA closeBy = turned(1.0f + h - 0.01f), clear = turned(1.0f + h + 0.01f);
  EXPECT_EQ(qvCollisionCheckB2B2(&a, &closeBy), 1);
  EXPECT_EQ(qvCollisionCheckB2B2(&a, &clear), 0);
  EXPECT_EQ(qvCollisionCheckB2B2(&clear, &a), 0);
}

TEST(QvDistance, PointsLinesAndPlanes) {
  const QVS_POINT3 o = {0, 0, 0}, a = {0.15f, 0, 0}, b = {0, 0.2f, 0};
  // Point distances have a dead zone: 0.15 comes back as exactly 0, while 0.2 is returned
  // unchanged. The point-to-line check below shows the same for 0.1.
  EXPECT_EQ(qvDistanceP2P(&o, &a), 0.0f);
  EXPECT_FLOAT_EQ(qvDistanceP2P(&o, &b), 0.2f);

  // The direction has length 2 on purpose: without normalisation the distance or the foot would be
  // scaled. The floor normal below does the same for planes.
  const QVS_POINT_VECTOR xAxis = {0, 0, 0, 2, 0, 0};
  const QVS_POINT3 p = {5, 3, 0};
  QVS_POINT3 foot;
  EXPECT_FLOAT_EQ(qvDistanceP2L(&p, &xAxis, &foot), 3.0f);
  EXPECT_FLOAT_EQ(foot.x, 5);
  EXPECT_FLOAT_EQ(foot.y, 0);
  const QVS_POINT3 onLine = {7, 0.1f, 0};
  EXPECT_EQ(qvDistanceP2L(&onLine, &xAxis, nullptr), 0.0f);

  const QVS_POINT_VECTOR floor = {1, 1, 0, 0, 0, 2};
  const QVS_POINT3 above = {4, 5, 3};
  EXPECT_FLOAT_EQ(qvDistanceP2PL(&above, &floor, &foot), 3.0f);
  EXPECT_FLOAT_EQ(foot.x, 4);
  EXPECT_FLOAT_EQ(foot.z, 0);
  const QVS_POINT3 near = {0, 0, 0.01f};
  EXPECT_FLOAT_EQ(qvDistanceP2PL(&near, &floor, nullptr), 0.01f) << "no small-distance threshold";

  const QVS_POINT3 p0 = {0, 0, 0}, p1 = {2, 0, 0}, p2 = {0, 3, 0};
  QVS_POINT3 n;
  // The normal is the cross product of (2, 0, 0) and (0, 3, 0), which is (0, 0, 6). It is not
  // normalised, and swapping p1 and p2 would reverse it.
  qvGetPlaneNormal2(&p0, &p1, &p2, &n);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.z, 6);
}

TEST(QvDistance, ParallelThresholds) {
  auto line = [](f32 deg, f32 z) {
    return QVS_POINT_VECTOR{0, 1, z, std::cos(Rad(deg)), std::sin(Rad(deg)), 0};
  };
  const QVS_POINT_VECTOR base = {0, 0, 0, 1, 0, 0};
  // The parallel limit for lines lies between 8 and 10 degrees. Crossing it changes the formula,
  // so the distance drops from about 1.41 to 1.
  const QVS_POINT_VECTOR l8 = line(8, 1), l10 = line(10, 1);
  EXPECT_EQ(qvIsParalellL2L(&base, &l8), 1);
  EXPECT_EQ(qvIsParalellL2L(&base, &l10), 0);
  // Parallel: the distance of l1's point from l2.
  EXPECT_NEAR(qvDistanceL2L(&base, &l8, nullptr, nullptr), std::sqrt(1.0f + std::pow(std::cos(Rad(8)), 2.0f)), 1e-5);
  // Not parallel: the true distance between the skew lines (they lie in the planes z = 0 and 1).
  EXPECT_NEAR(qvDistanceL2L(&base, &l10, nullptr, nullptr), 1.0f, 1e-5);

  auto plane = [](f32 deg) { return QVS_POINT_VECTOR{0, 0, 5, 0, std::sin(Rad(deg)), std::cos(Rad(deg))}; };
  const QVS_POINT_VECTOR ground = {0, 0, 0, 0, 0, 3};
  const QVS_POINT_VECTOR pl12 = plane(12), pl13 = plane(13);
  EXPECT_EQ(qvIsParalellPL2PL(&ground, &pl12), 1);
  EXPECT_EQ(qvIsParalellPL2PL(&ground, &pl13), 0);
  QVS_POINT_VECTOR l = {9, 9, 9, 9, 9, 9};
  // The distance runs from the first plane's point to the second plane, 5 * cos(12), about 4.89.
  // Swapping the planes would give 5. The nines in l show that the parallel case overwrites it
  // with zeros.
  EXPECT_NEAR(qvDistancePL2PL(&ground, &pl12, &l), 5.0f * std::cos(Rad(12)), 1e-5);
  EXPECT_EQ(l.px, 0);
  EXPECT_EQ(l.vz, 0);
  // Planes that are not parallel meet, so the distance is 0. The line output may be null.
  EXPECT_EQ(qvDistancePL2PL(&ground, &pl13, nullptr), 0.0f);
}

TEST(QvDistance, PlaneIntersectionAndSkewLines) {
  const QVS_POINT_VECTOR ground = {0, 0, 0, 0, 0, 1}, wall = {2, 5, 7, 1, 0, 0};
  QVS_POINT_VECTOR l;
  EXPECT_EQ(qvDistancePL2PL(&ground, &wall, &l), 0.0f);
  EXPECT_NEAR(l.px, 2, 1e-6);
  EXPECT_NEAR(l.py, 5, 1e-6);
  EXPECT_NEAR(l.pz, 0, 1e-6);
  // The direction is the ground normal crossed with the wall normal, (0, 1, 0); the opposite order
  // would point along -Y.
  EXPECT_EQ(l.vy, 1);

  const QVS_POINT_VECTOR l1 = {0, 0, 0, 1, 0, 0}, l2 = {3, 0, 2, 0, 1, 0};
  // The starting values are markers: the closest points are written only when both pointers are
  // given.
  QVS_POINT3 p1 = {7, 7, 7}, p2 = {8, 8, 8};
  EXPECT_NEAR(qvDistanceL2L(&l1, &l2, &p1, nullptr), 2.0f, 1e-5);
  EXPECT_EQ(p1.x, 7) << "with only p1 given nothing is written";
  EXPECT_NEAR(qvDistanceL2L(&l1, &l2, &p1, &p2), 2.0f, 1e-5);
  EXPECT_NEAR(p1.x, 3, 1e-5);
  EXPECT_NEAR(p1.z, 0, 1e-5);
  EXPECT_NEAR(p2.x, 3, 1e-5);
  EXPECT_NEAR(p2.y, 0, 1e-5);
  EXPECT_NEAR(p2.z, 2, 1e-5);
  // A general skew pair, solved on other component pairs.
  const QVS_POINT_VECTOR m1 = {1, 2, 3, 0, 0, 1}, m2 = {4, -1, 0, 0, 1, 1};
  // Neither direction has an x component, so x only supplies the distance, 4 - 1 = 3. The closest
  // points follow from y and z: m2 reaches y = 2 at (4, 2, 3), opposite (1, 2, 3) on m1.
  EXPECT_NEAR(qvDistanceL2L(&m1, &m2, &p1, &p2), 3.0f, 1e-4);
  EXPECT_NEAR(p1.x, 1, 1e-5);
  EXPECT_NEAR(p2.x, 4, 1e-5);
}

}  // namespace
