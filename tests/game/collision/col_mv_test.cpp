// Push-out between sphere, capsule and box records: clearances, the bent vector forms, box faces,
// edges and corners, the face a push reports, and the pairs that never push.
#include <cmath>

#include "col_fixture.h"
#include "game/collision/col_mv.h"

namespace {

using fixture::ColBox;
using fixture::ColCapsule;
using fixture::ColRecord;
using fixture::ColSphere;
using fixture::Vec3;

constexpr f32 kHalfRoot2 = 0.70710678f;
constexpr u32 kBoxFlags = 0x00000104;

// The 4 x 4 x 4 box at the origin, e1 pointing up, so its top is y = 4.
ColRecord Cube() {
  ColRecord r = ColBox({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4});
  r.flags = kBoxFlags;
  return r;
}

class PushOutTest : public CollisionTest {
 public:
  ColData* Placed(const ColRecord& r) {
    ColData* d = Chain({r});
    Place(d);
    return d;
  }
};

TEST_F(PushOutTest, PushesForEveryPairOfShapes) {
  const KdVector up{0.0f, 1.0f, 0.0f, 0.0f};
  struct Case {
    const char* what;
    ColRecord mover, other;
    const KdVector* direction;  // null: the plain form
    Vec3 push;
    int faceReported = 0;
    Vec3 facePoint{}, faceNormal{};
  } cases[] = {
      {"unit spheres 1.5 apart go to 2.1", ColSphere({1.5f, 0, 0}, 1), ColSphere({0, 0, 0}, 1), nullptr, {0.6f, 0, 0}},
      {"coincident spheres stay", ColSphere({1, 2, 3}, 1), ColSphere({1, 2, 3}, 1), nullptr, {0, 0, 0}},
      {"vector form with no direction is the plain push", ColSphere({1.5f, 0, 0}, 1), ColSphere({0, 0, 0}, 1),
       &KD_ZERO_VECTOR, {0.6f, 0, 0}},
      // (1.5, 0) bent by up x 1.5 gives (1.5, 1.5): the centre goes to 2.1 along the diagonal.
      {"vector form bends towards the direction", ColSphere({1.5f, 0, 0}, 1), ColSphere({0, 0, 0}, 1), &up,
       {2.1f * kHalfRoot2 - 1.5f, 2.1f * kHalfRoot2, 0}},
      // Foot on the axis (0, 0, 0); clearance 1 + 0.5 + 0.01.
      {"sphere above a capsule", ColSphere({0, 1.5f, 0}, 1), ColCapsule({-2, 0, 0}, {2, 0, 0}, 0.5f), nullptr,
       {0, 0.01f, 0}},
      {"sphere beyond a capsule's end uses the end", ColSphere({3, 1, 0}, 0.5f), ColCapsule({-2, 0, 0}, {2, 0, 0}, 0.5f),
       nullptr, {2 + 1.01f * kHalfRoot2 - 3, 1.01f * kHalfRoot2 - 1, 0}},
      {"capsule under a sphere gets the reversed push", ColCapsule({-2, 0, 0}, {2, 0, 0}, 0.5f), ColSphere({0, 1.5f, 0}, 1),
       nullptr, {0, -0.01f, 0}},
      // Crossing axes: closest points (0, 1, 0) and (0, 0, 0), clearance 1.01.
      {"crossing capsules part along the common normal", ColCapsule({0, 1, -2}, {0, 1, 2}, 0.5f),
       ColCapsule({-2, 0, 0}, {2, 0, 0}, 0.5f), nullptr, {0, 0.01f, 0}},
      // An end within reach of the other's axis: (2, 0.5, 0) over foot (2, 0, 0).
      {"capsule end resting on another capsule", ColCapsule({2, 0.5f, 0}, {5, 0.5f, 0}, 0.5f),
       ColCapsule({0, 0, 0}, {4, 0, 0}, 0.5f), nullptr, {0, 0.51f, 0}},
      {"sphere on a box top: face push up", ColSphere({2, 4.5f, 2}, 1), Cube(), &KD_ZERO_VECTOR, {0, 0.5f, 0}, 1,
       {2, 4, 2}, {0, 1, 0}},
      // Edge along z through (4, 4, z): foot (4, 4, 2), out along the diagonal.
      {"sphere at a box edge: diagonal, no face", ColSphere({4.5f, 4.5f, 2}, 1), Cube(), &KD_ZERO_VECTOR,
       {kHalfRoot2 - 0.5f, kHalfRoot2 - 0.5f, 0}},
      {"sphere at a box corner: out over the corner", ColSphere({4.5f, 4.5f, 4.5f}, 1), Cube(), &KD_ZERO_VECTOR,
       {0.57735027f - 0.5f, 0.57735027f - 0.5f, 0.57735027f - 0.5f}},
      // Inside, 0.5 below the top and 2 from the other faces: out through the top.
      {"sphere inside a box leaves by the nearest face", ColSphere({2, 3.5f, 2}, 1), Cube(), &KD_ZERO_VECTOR,
       {0, 1.5f, 0}, 1, {2, 4, 2}, {0, 1, 0}},
      // Second end (4.5, 3.5, 2) touches the side x = 4; the first end is clear of the box.
      {"capsule across the top: side face of its second end", ColCapsule({-2, 4.5f, 2}, {4.5f, 3.5f, 2}, 1), Cube(),
       &KD_ZERO_VECTOR, {0.5f, 0, 0}, 1, {4, 3.5f, 2}, {1, 0, 0}},
      // Neither end touches; the second end is beside the vertical edge x = 4, z = 0, above the top.
      {"capsule end beside a vertical edge", ColCapsule({-2, 5.2f, 4.5f}, {4.5f, 5.2f, -0.5f}, 1), Cube(), nullptr,
       {kHalfRoot2 - 0.5f, 0, 0.5f - kHalfRoot2}},
      {"capsule end clear of every edge", ColCapsule({-2, 5.2f, 2}, {6, 5.2f, 2}, 1), Cube(), nullptr, {0, 0, 0}},
      {"box from a sphere is the sphere's push reversed", Cube(), ColSphere({2, 4.5f, 2}, 1), nullptr, {0, -0.5f, 0}},
      {"box against box", Cube(), ColBox({1, 1, 1}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}), &KD_ZERO_VECTOR, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColData* mover = Placed(c.mover);
    ColData* other = Placed(c.other);
    ASSERT_TRUE(mover && other);
    KdVector push{9, 9, 9, 9};
    ColMvStatus status{};
    status.flags = 0xDEAD;
    int result = 0;
    if (c.direction) {
      result = colmvNearVectorOut(&push, mover, other, c.direction, &status);
    } else {
      colmvNearOut(&push, mover, other, nullptr);
    }
    EXPECT_NEAR(push.x, c.push[0], 1e-4f);
    EXPECT_NEAR(push.y, c.push[1], 1e-4f);
    EXPECT_NEAR(push.z, c.push[2], 1e-4f);
    if (!c.direction) continue;
    EXPECT_EQ(result != 0, c.faceReported != 0);
    if (c.faceReported) {
      EXPECT_NEAR(status.point.x, c.facePoint[0], 1e-4f);
      EXPECT_NEAR(status.point.y, c.facePoint[1], 1e-4f);
      EXPECT_NEAR(status.point.z, c.facePoint[2], 1e-4f);
      EXPECT_NEAR(status.normal.x, c.faceNormal[0], 1e-5f);
      EXPECT_NEAR(status.normal.y, c.faceNormal[1], 1e-5f);
      EXPECT_NEAR(status.normal.z, c.faceNormal[2], 1e-5f);
      EXPECT_EQ(status.flags, kBoxFlags);
      EXPECT_EQ(status.matrix, other->matrix);
      EXPECT_EQ(status.prevMatrix, other->prev);
    } else {
      EXPECT_EQ(status.flags, 0xDEADu);
    }
  }
}

TEST_F(PushOutTest, ReferencePointPlacesASphereOnTheFaceItLooksThrough) {
  ColData* cube = Placed(Cube());
  ColData* sphere = Placed(ColSphere({2, 3.5f, 2}, 1));
  // From (3, 10, 2) the line to the centre crosses the top face; the sphere goes to 1 above
  // the reference's foot (3, 4, 2).
  const KdPoint reference{3, 10, 2, 1};
  KdVector push;
  colmvNearOut(&push, sphere, cube, &reference);
  EXPECT_NEAR(push.x, 1.0f, 1e-4f);
  EXPECT_NEAR(push.y, 1.5f, 1e-4f);
  EXPECT_NEAR(push.z, 0.0f, 1e-4f);
  // Without a reference it is the plain push out through the top.
  colmvNearOut(&push, sphere, cube, nullptr);
  EXPECT_NEAR(push.x, 0.0f, 1e-4f);
  EXPECT_NEAR(push.y, 1.5f, 1e-4f);
  // A reference within the radius of the face keeps the plain push.
  const KdPoint close{3, 4.5f, 2, 1};
  colmvNearOut(&push, sphere, cube, &close);
  EXPECT_NEAR(push.x, 0.0f, 1e-4f);
  EXPECT_NEAR(push.y, 1.5f, 1e-4f);
}

TEST(PushOutGeometry, CornersFacesAndQuadTests) {
  const KdCollisionParahexa box{{1, 2, 3, 1}, {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}}};
  const Vec3 expected[8] = {{1, 2, 3}, {3, 2, 3}, {3, 5, 3}, {1, 5, 3}, {1, 2, 7}, {3, 2, 7}, {3, 5, 7}, {1, 5, 7}};
  KdPoint corner[8];
  for (int k = 0; k < 8; ++k) {
    colmvBoxCorner(&corner[k], &box, k);
    EXPECT_EQ(corner[k].x, expected[k][0]) << k;
    EXPECT_EQ(corner[k].y, expected[k][1]) << k;
    EXPECT_EQ(corner[k].z, expected[k][2]) << k;
  }
  // Every face's corners lie on its plane, and the box centre lies behind it.
  const KdPoint centre{2, 3.5f, 5, 1};
  for (const ColMvFace& f : kColMvBoxFaces) {
    KdVector n = box.v[f.axis];
    n.Mul(f.sign);
    const KdPoint& on = corner[f.corner];
    for (u8 k : f.corners) {
      EXPECT_FLOAT_EQ((corner[k].x - on.x) * n.x + (corner[k].y - on.y) * n.y + (corner[k].z - on.z) * n.z, 0.0f);
    }
    EXPECT_LT((centre.x - on.x) * n.x + (centre.y - on.y) * n.y + (centre.z - on.z) * n.z, 0.0f);
  }
  // Each corner belongs to each of its three faces.
  for (int k = 0; k < 8; ++k) {
    for (u8 f : kColMvCornerFaces[k]) {
      const u8* c = kColMvBoxFaces[f].corners;
      EXPECT_TRUE(c[0] == k || c[1] == k || c[2] == k || c[3] == k) << k << " " << int(f);
    }
  }
  // Sorted: top four first, running round the top, then the bottom four the same way.
  KdPoint sorted[8];
  for (int k = 0; k < 8; ++k) sorted[k] = corner[7 - k];
  _colmvSortVertexBox(sorted);
  const Vec3 ring[8] = {{1, 5, 7}, {1, 5, 3}, {3, 5, 3}, {3, 5, 7}, {1, 2, 7}, {1, 2, 3}, {3, 2, 3}, {3, 2, 7}};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(sorted[k].x, ring[k][0]) << k;
    EXPECT_EQ(sorted[k].y, ring[k][1]) << k;
    EXPECT_EQ(sorted[k].z, ring[k][2]) << k;
  }
  const int sideX[4] = {1, 0, 4, 5};
  EXPECT_EQ(_colmvCheckInP_SqYZ(3.0f, 5.0f, sideX, sorted), 1);
  EXPECT_EQ(_colmvCheckInP_SqYZ(6.0f, 5.0f, sideX, sorted), 0);
  const int sideZ[4] = {2, 1, 5, 6};
  EXPECT_EQ(_colmvCheckInP_SqXY(2.0f, 3.0f, sideZ, sorted), 1);
  EXPECT_EQ(_colmvCheckInP_SqXY(0.5f, 3.0f, sideZ, sorted), 0);
  const KdPoint a{0, 0, 0, 1}, b{2, 0, 0, 1}, c{2, 0, 2, 1}, d{0, 0, 2, 1};
  const KdPoint in{1, 5, 1, 1}, out{3, 0, 1, 1};
  EXPECT_EQ(_colmvInSquare(&in, &a, &b, &c, &d), 1);
  EXPECT_EQ(_colmvInSquare(&out, &a, &b, &c, &d), 0);
  const KdPoint between{1, 0, 1, 1}, beyond{1, 0, 3, 1};
  EXPECT_EQ(_colmvIsInP2P(&between, &a, &c), 1);
  EXPECT_EQ(_colmvIsInP2P(&beyond, &a, &c), 0);
}

}  // namespace
