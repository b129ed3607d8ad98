// Camera adjustment over small scenes: a wall between target and camera, a camera wall behind
// it, a ceiling over the target and body spheres. Straight-up offsets skip the map, walls pull
// the camera in front of the contact, close pulls raise it, camera walls stand in for walls and
// bodies push the camera sphere out.
#include <cmath>

#include "col_fixture.h"
#include "game/collision/scol.h"

namespace {

using fixture::ColObjectSpec;
using fixture::Vec3;

ColObjectSpec Quad(const std::vector<Vec3>& strip) {
  ColObjectSpec o;
  o.model = fixture::ColStripModel({strip}, 0);
  return o;
}
// A wall facing +z at z over x in [-30, 30], y in [-10, 30].
ColObjectSpec WallFacingPlusZ(f32 z) { return Quad({{-30, -10, z}, {30, -10, z}, {-30, 30, z}, {30, 30, z}}); }
// A ceiling at y over x, z in [-10, 10].
ColObjectSpec Ceiling(f32 y) { return Quad({{-10, y, -10}, {10, y, -10}, {-10, y, 10}, {10, y, 10}}); }

class CameraAdjustTest : public CollisionTest {
 public:
  void Mesh(const char (&tag)[5], const ColObjectSpec& object, u32 kind) {
    ASSERT_NE(MeshAtOrigin(tag, object, kind), nullptr);
  }
  void Body(Vec3 centre, f32 radius) {
    ColData* d = Chain({fixture::ColSphere(centre, radius)});
    ASSERT_NE(d, nullptr);
    ColLinkData* link = colLinkCreateData(COL_KIND_BODY, 3, d);
    ASSERT_NE(link, nullptr);
    link->scale.Init();
    const KdPoint origin{0, 0, 0, 1};
    const KdRotation none{0, 0, 0};
    scolInitColPosition(link, nullptr, &origin, &none);
  }
  int Adjust(KdPoint* out, Vec3 target, Vec3 offset, SColCameraParam param = {0, 0, 0, 0}) {
    const KdPoint t{target[0], target[1], target[2], 1};
    const KdVector v{offset[0], offset[1], offset[2], 0};
    return scolAdjustCamera(out, &v, &t, &param);
  }
};

void ExpectPoint(const KdPoint& p, Vec3 e, f32 tolerance = 1e-3f) {
  EXPECT_NEAR(p.x, e[0], tolerance);
  EXPECT_NEAR(p.y, e[1], tolerance);
  EXPECT_NEAR(p.z, e[2], tolerance);
}

TEST(CameraRaiseRule, RaisesWithinTheNearDistanceAndNeverLowers) {
  struct Case {
    const char* what;
    KdVector v;
    f32 nearD, lift, base;
    f32 y;  // expected height
    f32 h;  // expected answer
  } cases[] = {
      // h = 8: 0 + 10 x (20 - 8) / 20 = 6.
      {"raised to the line", {0, 0, -8, 0}, 20, 10, 0, 6, 8},
      {"already higher kept", {0, 9, -8, 0}, 20, 10, 0, 9, 8},
      // h = 5 (3-4-5): -2 + 4 x (10 - 5) / 10 = 0.
      {"from a base below", {3, -1, 4, 0}, 10, 4, -2, 0, 5},
      {"at the near distance untouched", {0, -3, -20, 0}, 20, 10, 0, -3, 20},
      {"no near distance", {0, -3, 0, 0}, 0, 10, 0, -3, 0},
  };
  for (const Case& c : cases) {
    KdVector v = c.v;
    EXPECT_FLOAT_EQ(_scolJackupVector(&v, c.nearD, c.lift, c.base), c.h) << c.what;
    EXPECT_FLOAT_EQ(v.y, c.y) << c.what;
    EXPECT_EQ(v.x, c.v.x) << c.what;
    EXPECT_EQ(v.z, c.v.z) << c.what;
  }
}

TEST_F(CameraAdjustTest, OffsetStraightUpSkipsTheMapAndOnlyAvoidsBodies) {
  Mesh("CGCE", Ceiling(10), COL_KIND_CEILING);
  KdPoint out;
  EXPECT_EQ(Adjust(&out, {0, 0, 0}, {0, 20, 0}), 0);
  ExpectPoint(out, {0, 20, 0});
  // A body just above the camera: the sphere (radius 2) goes below it, 0.1 clear.
  Body({0, 22, 0}, 1);
  EXPECT_EQ(Adjust(&out, {0, 0, 0}, {0, 20, 0}), 1);
  ExpectPoint(out, {0, 18.9f, 0}, 1e-2f);
}

TEST_F(CameraAdjustTest, NothingInTheWayLeavesTheCamera) {
  Mesh("CGWA", WallFacingPlusZ(-30), COL_KIND_WALL);
  KdPoint out;
  EXPECT_EQ(Adjust(&out, {0, 5, 0}, {0, 0, -20}), 0);
  ExpectPoint(out, {0, 5, -20});
}

TEST_F(CameraAdjustTest, AWallBetweenPullsTheCameraTwoUnitsInFrontOfTheContact) {
  Mesh("CGWA", WallFacingPlusZ(-10), COL_KIND_WALL);
  KdPoint out;
  EXPECT_EQ(Adjust(&out, {0, 5, 0}, {0, 0, -20}), 1);
  ExpectPoint(out, {0, 5, -8});
}

TEST_F(CameraAdjustTest, APullIntoTheNearDistanceRaisesTheCamera) {
  Mesh("CGWA", WallFacingPlusZ(-10), COL_KIND_WALL);
  KdPoint plain, raised;
  ASSERT_EQ(Adjust(&plain, {0, 5, 0}, {0, 0, -20}), 1);
  // Near distance 20, lift 10: the pull to 8 units calls for 6 above the target.
  ASSERT_EQ(Adjust(&raised, {0, 5, 0}, {0, 0, -20}, {20, 10, 0, 0}), 1);
  EXPECT_GT(raised.y, plain.y + 1.0f);
  EXPECT_GT(raised.z, -10.0f);  // still on the target's side of the wall
  // An offset already above the raise is not lowered by it.
  KdPoint high;
  ASSERT_EQ(Adjust(&high, {0, 5, 0}, {0, 25, -20}, {20, 10, 0, 0}), 1);
  EXPECT_GE(high.y, 5.0f + 6.0f);
}

TEST_F(CameraAdjustTest, CameraWallsReplaceWalls) {
  Mesh("CGWA", WallFacingPlusZ(-10), COL_KIND_WALL);
  Mesh("CGCW", WallFacingPlusZ(-15), COL_KIND_CAMERA_WALL);
  KdPoint out;
  EXPECT_EQ(Adjust(&out, {0, 5, 0}, {0, 0, -20}), 1);
  ExpectPoint(out, {0, 5, -13});
}

TEST_F(CameraAdjustTest, ABodyPushesTheCameraSphereOutTowardTheTarget) {
  // Camera sphere (radius 2) at z = -20 inside a body of radius 1.5 at z = -21: out to 3.5 + 0.1.
  Body({0, 5, -21}, 1.5f);
  KdPoint out;
  EXPECT_EQ(Adjust(&out, {0, 5, 0}, {0, 0, -20}), 1);
  ExpectPoint(out, {0, 5, -17.4f}, 1e-2f);
}

}  // namespace
