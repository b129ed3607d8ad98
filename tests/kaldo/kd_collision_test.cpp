// System-library collision wrappers: packing of four-float points, outputs that keep w.
#include <gtest/gtest.h>

#include "kaldo/kd_collision.h"

namespace {

TEST(KdCollision, OverlapTestsIgnoreW) {
  // Centres 2 apart with radii 1 + 1: touching counts as overlap.
  KdCollisionSphere a = {{0, 0, 0, 1}, 1}, b = {{2, 0, 0, 1}, 1};
  EXPECT_EQ(KdCollisionCheckSS(&a, &b), 1);
  // Were w part of the distance, this gap of 128 would separate the spheres.
  b.c.w = 123;
  a.c.w = -5;
  EXPECT_EQ(KdCollisionCheckSS(&a, &b), 1);
  b.c.x = 2.001f;
  EXPECT_EQ(KdCollisionCheckSS(&a, &b), 0);

  // The axes run 1 apart, exactly the sum of the two 0.5 radii.
  KdCollisionCapsule c1 = {{0, 0, 0, 1}, {10, 0, 0, 0}, 0.5f}, c2 = {{2, 1, 0, 7}, {8, 1, 0, 7}, 0.5f};
  EXPECT_EQ(KdCollisionCheckCC(&c1, &c2), 1);
  KdCollisionSphere s = {{5, 1.5f, 0, 9}, 1};
  EXPECT_EQ(KdCollisionCheckSC(&s, &c1), 1);
  KdCollisionParahexa box = {{0, 0, 0, 1}, {{1, 0, 0, 5}, {0, 1, 0, 5}, {0, 0, 1, 5}}};
  KdCollisionParahexa next = {{1, 0, 0, 1}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  EXPECT_EQ(KdCollisionCheckB2B2(&box, &next), 1);
  KdCollisionCapsule through = {{-1, 0.5f, 0.5f, 1}, {2, 0.5f, 0.5f, 1}, 0.1f};
  EXPECT_EQ(KdCollisionCheckB2C(&box, &through), 1);
  // The box reaches x = 1, so the centre is 1 away, just over the radius.
  KdCollisionSphere off = {{2, 0.5f, 0.5f, 0}, 0.999f};
  EXPECT_EQ(KdCollisionCheckB2S(&box, &off), 0);
  // Normals (0, 0, 1) and (0, 0.1, 1) differ by almost 6 degrees and must still count as parallel.
  KdCollisionLine p1 = {0, 0, 0, 0, 0, 1}, p2 = {0, 0, 4, 0, 0.1f, 1};
  EXPECT_EQ(KdCollisionIsParalellPL2PL(&p1, &p2), 1);
}

TEST(KdCollision, DistancesWriteXyzOnly) {
  KdPoint a = {0, 0, 0, 1}, b = {3, 4, 12, 1};
  EXPECT_EQ(KdCollisionDistanceP2P(&a, &b), 13.0f);
  KdPoint close = {0.1f, 0, 0, 1};
  EXPECT_FLOAT_EQ(KdCollisionDistanceP2P(&a, &close), 0.1f) << "computed here, no threshold";

  KdCollisionLine xAxis = {0, 0, 0, 1, 0, 0};
  // The 9s must be overwritten by the closest point (5, 0, 0), while 42 in w must survive.
  KdPoint p = {5, 3, 0, 1}, cp = {9, 9, 9, 42};
  EXPECT_FLOAT_EQ(KdCollisionDistanceP2L(&p, &xAxis, &cp), 3.0f);
  EXPECT_EQ(cp.x, 5);
  EXPECT_EQ(cp.y, 0);
  EXPECT_EQ(cp.w, 42);
  EXPECT_FLOAT_EQ(KdCollisionDistanceP2L(&p, &xAxis, nullptr), 3.0f);

  // The normal has length 2; the expected distance is 3, not the raw dot product 6.
  KdCollisionLine floor = {0, 0, 0, 0, 0, 2};
  KdPoint above = {1, 2, 3, 1};
  EXPECT_FLOAT_EQ(KdCollisionDistanceP2PL(&above, &floor, &cp), 3.0f);
  EXPECT_EQ(cp.z, 0);
  EXPECT_EQ(cp.w, 42);

  KdCollisionLine l2 = {3, 0, 2, 0, 1, 0};
  KdPoint q1 = {7, 7, 7, 7}, q2 = {8, 8, 8, 8};
  // With one output null, the other is left unwritten too, though the distance is still returned.
  EXPECT_NEAR(KdCollisionDistanceL2L(&xAxis, &l2, &q1, nullptr), 2.0f, 1e-5);
  EXPECT_EQ(q1.x, 7) << "an output the primitive does not set stays as it was";
  EXPECT_NEAR(KdCollisionDistanceL2L(&xAxis, &l2, &q1, &q2), 2.0f, 1e-5);
  EXPECT_NEAR(q1.x, 3, 1e-5);
  EXPECT_NEAR(q2.z, 2, 1e-5);
  EXPECT_EQ(q1.w, 7);
  EXPECT_EQ(q2.w, 8);

  KdVector n = {0, 0, 0, 77};
  KdPoint v0 = {0, 0, 0, 1}, v1 = {1, 0, 0, 1}, v2 = {0, 1, 0, 1};
  // Edges v0-v1 and v0-v2 give x cross y = +z, so swapping v1 and v2 would flip the sign.
  KdCollisionGetPlaneNormal2(&n, &v0, &v1, &v2);
  EXPECT_EQ(n.z, 1);
  EXPECT_EQ(n.w, 77);
}

}  // namespace
