// Cameras and screens: the cached look-at matrix, local moves along the line of sight, the
// perspective from a view angle, and one screen application reaching both back ends with its
// scissor clamped to the display. Also the vector functions the camera uses.
#include <gtest/gtest.h>

#include <cmath>

#include "env_fixture.h"
#include "gravenor/gv_system.h"
#include "quova/qvMatrix.h"
#include "quova/qvView.h"

namespace {

using veldratest::EnvTest;

class CameraScreen : public EnvTest {};

TEST_F(CameraScreen, PerspectiveSixtyDegreesOnSixHundredFortyPixels) {
  VdScreen s;
  s.SetPerspective(10922);
  EXPECT_NEAR(s.GetDistance(), 554.26f, 0.05f);  // 640 / (2 tan 30 degrees)
  EXPECT_NEAR(s.GetPerspective(), 10922, 2);
}

TEST_F(CameraScreen, OddAnglesLoseTheirLastUnitToTheHalfAngle) {
  struct Case {
    int odd, even;
  };
  for (const Case c : {Case{10923, 10922}, Case{-10923, -10922}, Case{8193, 8192}}) {
    VdScreen a, b;
    a.SetPerspective(c.odd);
    b.SetPerspective(c.even);
    EXPECT_EQ(a.GetDistance(), b.GetDistance()) << c.odd;
  }
}

TEST_F(CameraScreen, AScissorPastTheDisplayIsClampedOnlyWhenApplied) {
  VdScreen s;
  s.SetRect(-10, -10, 10000, 10000);
  s._settingToEnvironment();
  EXPECT_FLOAT_EQ(_gvSystemContext.display_scissor_x1, 0.0f);
  EXPECT_FLOAT_EQ(_gvSystemContext.display_scissor_y1, 0.0f);
  EXPECT_FLOAT_EQ(_gvSystemContext.display_scissor_x2, 639.0f);
  EXPECT_FLOAT_EQ(_gvSystemContext.display_scissor_y2, 447.0f);
  EXPECT_FLOAT_EQ(_qv_clip_.d[0].x, 0.0f);
  EXPECT_FLOAT_EQ(_qv_clip_.d[1].x, 639.0f);
  EXPECT_FLOAT_EQ(_qv_clip_.d[1].y, 447.0f);
  EXPECT_FLOAT_EQ(s._vd_rect[0].x, -10.0f);
  EXPECT_FLOAT_EQ(s._vd_rect[1].y, 10000.0f);
}

TEST_F(CameraScreen, OneApplicationGivesBothBackEndsTheSameProjection) {
  VdScreen s;
  s.SetPerspective(8192);
  s.SetCenter(300, 200);
  s.SetAspect(1.0f, 0.5f);
  s.SetClipping(2.0f, 5000.0f);
  s._settingToEnvironment();
  EXPECT_FLOAT_EQ(_qv_screen_.dist, s.GetDistance());
  EXPECT_FLOAT_EQ(_gvSystemContext.screen3d_distance, s.GetDistance());
  EXPECT_FLOAT_EQ(_qv_screen_.cx, 300.0f);
  EXPECT_FLOAT_EQ(_gvSystemContext.screen3d_center_x, 300.0f);
  EXPECT_FLOAT_EQ(_qv_screen_.cy, 200.0f);
  EXPECT_FLOAT_EQ(_gvSystemContext.screen3d_center_y, 200.0f);
  EXPECT_FLOAT_EQ(_qv_screen_.ay, 0.5f);
  EXPECT_FLOAT_EQ(_gvSystemContext.screen3d_aspect_y, 0.5f);
  // Depths in front of the camera are negative: both get -near and -far.
  EXPECT_FLOAT_EQ(_qv_clip_.n_clip, 2.0f);
  EXPECT_FLOAT_EQ(_qv_clip_.f_clip, 5000.0f);
  EXPECT_FLOAT_EQ(_gvSystemContext.screen3d_near_z, -2.0f);
  EXPECT_FLOAT_EQ(_gvSystemContext.screen3d_far_z, -5000.0f);
}

TEST_F(CameraScreen, TheMatrixIsRebuiltOnlyAfterASetter) {
  VdCamera cam;
  const f32* m = cam.GetMatrix();
  // Default: at the origin looking at (0, 0, -1): the unit view.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
  cam.SetPosition(0, 0, 5);
  m = cam.GetMatrix();
  EXPECT_NEAR(m[14], -5.0f, 1e-5f);
  // A change of the current matrix alone does not rebuild a valid matrix.
  VdMatrixTranslateZ(100.0f);
  EXPECT_NEAR(cam.GetMatrix()[14], -5.0f, 1e-5f);
  cam.SetRoll(16384);
  m = cam.GetMatrix();
  EXPECT_NEAR(std::abs(m[1]), 1.0f, 1e-5f);  // rolled a quarter turn
}

TEST_F(CameraScreen, ARebuildOnAFullGraphicsStackLeavesItsEntriesInPlace) {
  VdCamera reference;
  reference.SetPosition(3, -2, 5);
  f32 expected[16];
  reference.GetMatrix(expected);
  const veldratest::FullGraphicsStack stack;
  VdCamera cam;
  cam.SetPosition(3, -2, 5);
  const f32* view = cam.GetMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(view[i], expected[i], 1e-5f) << i;
  EXPECT_EQ(_qv_stack_size_, stack.Depth());
  // Every entry, the current one included, still holds its matrix.
  stack.Check();
}

TEST_F(CameraScreen, LocalMovesFollowTheLineOfSight) {
  VdCamera cam;
  const KdPoint eye{0, 0, 0, 1}, at{10, 0, 0, 1};
  cam.SetLookAt(&eye, &at);
  cam.TranslateLocalTarget(0, 0, 5);
  cam.TranslateLocalPosition(0, 0, 2);
  KdPoint p, t;
  cam.GetPosition(&p);
  cam.GetTarget(&t);
  EXPECT_NEAR(p.x, 2.0f, 1e-4f);
  EXPECT_NEAR(p.z, 0.0f, 1e-4f);
  EXPECT_NEAR(t.x, 15.0f, 1e-4f);
  EXPECT_NEAR(t.z, 0.0f, 1e-4f);
  // Eye (2, 0, 0) looking along +x: the world origin lies 2 behind it, at view z +2.
  EXPECT_NEAR(cam.GetMatrix()[14], 2.0f, 1e-4f);
  EXPECT_NEAR(cam.GetMatrix()[12], 0.0f, 1e-4f);
}

TEST(VectorFunctions, RotationsTowardTheAxes) {
  struct Case {
    f32 x, y, z;
    int rx, ry;
  };
  const Case cases[] = {{0, 0, 1, 0, 0}, {1, 0, 0, 0, 16384}, {0, 1, 0, -16384, 0}, {0, 0, -1, 0, 32768}};
  for (const Case& c : cases) {
    KdRotation r;
    _VdVectorToRotation(&r, c.x, c.y, c.z);
    EXPECT_EQ(r.x, c.rx);
    EXPECT_EQ(std::abs(r.y), c.ry);
    EXPECT_EQ(r.z, 0);
  }
}

TEST(VectorFunctions, PointAtALengthAlongALine) {
  const KdPoint p0{0, 0, 0, 1}, p1{10, 0, 0, 1};
  KdPoint out;
  _VdVectorCalcPoint2Length(&out, &p0, &p1, 3.0f);
  EXPECT_FLOAT_EQ(out.x, 3.0f);
  EXPECT_FLOAT_EQ(out.y, 0.0f);
  EXPECT_FLOAT_EQ(out.w, 1.0f);
  EXPECT_FLOAT_EQ(_VdVectorToLength(&p0, &p1), 10.0f);
  KdVector d;
  _VdPointToVector(&d, &p1, &p0);
  EXPECT_FLOAT_EQ(d.x, 10.0f);
  EXPECT_FLOAT_EQ(d.w, 0.0f);
}

}  // namespace
