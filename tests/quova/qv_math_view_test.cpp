// Scalar maths, projection set-up and camera operations of the graphics library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dma/dma.h"
#include "gs/gs.h"
#include "quova/qvStoreBuffer.h"
#include "quova/qvView.h"

namespace {

// Angles run 65536 to a turn and table entries 1024 to a quarter, so one entry spans 16 angle
// units. Angle 8 falls halfway between entries 0 and 1 and yields t[1] / 2, while 0x4000 + 16
// reads the quarter backwards and yields t[1023].
TEST(QvMath, TableSine) {
  const f32* t = qvSinCosTbl;
  EXPECT_EQ(t[0], 0.0f);
  EXPECT_EQ(t[1024], 1.0f);
  EXPECT_FLOAT_EQ(t[512], 0.707107f);
  struct Case {
    int n;
    f32 want;
  } cases[] = {
      {0, 0.0f}, {0x4000, 1.0f}, {0xC000, -1.0f}, {0x10000, 0.0f}, {-0x4000, -1.0f},
      {16, t[1]}, {8, t[1] / 2}, {0x4000 + 16, t[1023]}, {0x8000 + 16, -t[1]}, {0x2000, t[512]},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(qvSin(c.n), c.want) << c.n;
  // -0.0f compares equal to 0.0f, so the sign bit needs a check of its own.
  EXPECT_TRUE(std::signbit(qvSin(0x8000))) << "half a turn is the negated entry 0";
  EXPECT_EQ(qvSin(0x8000), 0.0f);
  // The sweep passes one full turn each way, covering negative angles and wrap-around. Linear
  // interpolation between entries 2 pi / 4096 apart errs by about 3e-7, so 2e-6 leaves room for
  // float rounding.
  for (int n = -70000; n < 70000; n += 997) {
    EXPECT_EQ(qvCos(n), qvSin(n + 16384)) << n;
    EXPECT_NEAR(qvSin(n), std::sin(n * 2 * M_PI / 65536), 2e-6) << n;
  }
}

TEST(QvMath, RootsRoundingAndBezier) {
  EXPECT_FLOAT_EQ(qvSqrt(2.25f), 1.5f);
  EXPECT_FLOAT_EQ(qvInvertSqrt(4.0f), 0.5f);
  EXPECT_FALSE(std::isinf(qvInvertSqrt(0.0f)));
  struct Case {
    f32 n, off, up;
  } cases[] = {{2.7f, 2, 3}, {-2.7f, -2, -3}, {2.2f, 2, 3}, {-2.2f, -2, -3}, {0.0f, 0, 0}, {-0.5f, -0.0f, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(qvRoundOff(c.n), c.off) << c.n;
    EXPECT_EQ(qvRoundUp(c.n), c.up) << c.n;
  }
  EXPECT_TRUE(std::signbit(qvRoundOff(-0.5f)));
  EXPECT_FALSE(std::signbit(qvRoundUp(0.0f)));
  // Four control points of x, y, z. At 0.5 their weights are 1/8, 3/8, 3/8 and 1/8: x = 3/8 + 9/8
  // + 4/8 = 2, y = 6/8 + 6/8 = 1.5, z = 8/8 = 1.
  const f32 pts[12] = {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 8};
  f32 out[3];
  qvCubicBezierSpline(pts, out, 0.0f);
  EXPECT_FLOAT_EQ(out[0], 0);
  qvCubicBezierSpline(pts, out, 1.0f);
  EXPECT_FLOAT_EQ(out[0], 4);
  EXPECT_FLOAT_EQ(out[2], 8);
  qvCubicBezierSpline(pts, out, 0.5f);
  EXPECT_FLOAT_EQ(out[0], 2.0f);
  EXPECT_FLOAT_EQ(out[1], 1.5f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
}

// Puts the display globals into a known 640 x 480 state. The destructor zeroes the two mode
// globals and leaves the screen, clip and adjustment values behind, so a test relying on those
// needs its own DisplayState.
struct DisplayState {
  DisplayState(s32 display, s32 field) {
    _qv_display_mode_ = display;
    _qv_field_mode_ = field;
    _qv_ps2_adjx2_ = _qv_ps2_adjy2_ = 2048.0f;
    _qv_screen_ = {};
    _qv_screen_.w = 640;
    _qv_screen_.h = 480;
    _qv_screen_.ax = _qv_screen_.ay = 1.0f;
    _qv_clip_ = {};
    _qv_clip_.d[1] = {639, 479};
  }
  ~DisplayState() { _qv_display_mode_ = _qv_field_mode_ = 0; }
};

TEST(QvView, ProjectionAndConsoleScreen) {
  DisplayState d(4, 0);  // interlaced output rendered as frames
  qvSetAspect(1, 1);
  qvSetScreenDist(500);
  EXPECT_EQ(_qv_screen_.xad, 500);
  EXPECT_EQ(_qv_screen_.yad, -500);
  EXPECT_FLOAT_EQ(_qv_screen_.ooyad, -1.0f / 500);
  // Clip distances are the corner coordinates minus the centre: 639 - 320 = 319 and 0 - 320 =
  // -320.
  qvSetScreenCenter(320, 240);
  EXPECT_EQ(_qv_clip_.x1, 319);
  EXPECT_EQ(_qv_clip_.x0, -320);
  EXPECT_EQ(_qv_clip_.y1, 239);
  EXPECT_EQ(_qv_clip_.y0, -240);
  const QVS_SCREEN& ps = _qv_screen_ps2_;
  EXPECT_EQ(ps.ay, 0.5f);
  EXPECT_EQ(ps.yad, -250);
  EXPECT_EQ(ps.xad, 500);
  EXPECT_EQ(ps.aspect, 0.5f);
  EXPECT_EQ(ps.cx, 0);
  EXPECT_EQ(ps.cy, 0);
  qvSetScreenCenter(330, 250);
  EXPECT_EQ(ps.cx, 10);
  EXPECT_EQ(ps.cy, 5) << "vertical distances are halved in frame mode";
  _qv_ps2_adjx2_ = 2050;
  _qv_field_mode_ = 1;  // fields: nothing halved
  // Assigning the globals recomputes nothing by itself; this call does. cx becomes 330 - 320 +
  // (2050 - 2048) = 12, and cy returns from the halved 5 to 10.
  qvSetScreenPs2Auto();
  EXPECT_EQ(ps.cx, 12);
  EXPECT_EQ(ps.cy, 10);
  EXPECT_EQ(ps.ay, 1);
}

TEST(QvView, ClipZLimitsAndScissorWord) {
  DisplayState d(4, 0);
  // Limits are passed as negative z and kept as positive distances, held within 1 to 65535.
  qvClipZ(-0.5f, -100000.0f);
  EXPECT_EQ(_qv_clip_.n_clip, 1);
  EXPECT_EQ(_qv_clip_.f_clip, 65535);
  qvClipZ(-10, -5000);
  EXPECT_EQ(_qv_clip_.n_clip, 10);
  EXPECT_EQ(_qv_clip_.f_clip, 5000);
  const QVS_POINT2 corners[2] = {{0, 0}, {639, 447}};
  // Packed as left, right, top, bottom in 16-bit slots from bit 0 up. Frame mode halves the lines,
  // and 447 / 2 = 223.5 drops to 223.
  EXPECT_EQ(_qvClip2DScissor(corners), 0ull | 639ull << 16 | 0ull << 32 | 223ull << 48);
  _qv_display_mode_ = 0;
  EXPECT_EQ(_qvClip2DScissor(corners), 639ull << 16 | 447ull << 48);
  // Corners off the screen stay in their own fields: negative ones read 0, huge ones the
  // largest value of the 16-bit slot, and nothing spills into a neighbour.
  struct Off {
    QVS_POINT2 v[2];
    u64 want;
  } offs[] = {
      {{{-5.5f, -1}, {639, 447}}, 639ull << 16 | 447ull << 48},
      {{{3, 4}, {1e10f, 70000}}, 3ull | 0xFFFFull << 16 | 4ull << 32 | 0xFFFFull << 48},
      {{{NAN, 2}, {-1e10f, 5}}, 2ull << 32 | 5ull << 48},
  };
  for (const Off& o : offs) EXPECT_EQ(_qvClip2DScissor(o.v), o.want) << o.v[0].x << "," << o.v[1].x;
}

TEST(QvView, Clip2DStoresTheRectangleAndSetsTheScissor) {
  DisplayState d(4, 0);
  qvSetScreenCenter(320, 240);
  gs::Reset();
  dma::Reset();
  static QVS_STOREBUFFER rec[1];
  qvInitStoreBuffer(rec, 1);
  const QVS_POINT2 corners[2] = {{10, 20}, {629.9f, 447}};
  qvClip2D(corners);
  // The stored rectangle and the distances from the centre keep full-height lines, 447 - 240 =
  // 207. The halving appears in the register word below, where 629.9 is also cut to 629.
  EXPECT_EQ(_qv_clip_.d[0].x, 10);
  EXPECT_EQ(_qv_clip_.d[1].y, 447);
  EXPECT_EQ(_qv_clip_.x0, -310);
  EXPECT_FLOAT_EQ(_qv_clip_.x1, 309.9f);
  EXPECT_EQ(_qv_clip_.y0, -220);
  EXPECT_EQ(_qv_clip_.y1, 207);
  // No store buffer is open: the GS register is written at once, lines halved for frames.
  EXPECT_EQ(gs::ReadRegister(QV_GS_SCISSOR_1), 10ull | 629ull << 16 | 10ull << 32 | 223ull << 48);
  qvExitStoreBuffer();
}

// Holds 64 bytes per entry plus 31 spare for aligning the base to 32. The matrix calls work in
// this buffer, so the object must outlive them; constructing another one redirects them to the new
// buffer.
struct Stack {
  std::vector<u8> buf;
  explicit Stack(u32 n = 32) : buf(64 * n + 31) { qvInitMatrix(buf.data(), n); }
};

TEST(QvCamera, LookAt) {
  Stack s;
  const QVS_POINT3 eye = {0, 0, 10}, center = {0, 0, 0}, up = {0, 1, 0};
  ASSERT_EQ(qvCameraExLookAt(&eye, &center, &up), 1);
  const f32 want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(_qv_current_matrix_ptr_[k], want[k]) << k;

  // Looking down -x from (5, 0, 0): the centre lands on the view's -z axis at distance 5.
  qvUnitMatrix(nullptr);
  const QVS_POINT3 eye2 = {5, 0, 0}, tilted = {0.3f, 2, 0};
  // The up vector leans 0.3 along the viewing axis; that part is dropped, so a point one unit up
  // still comes out at y = 1.
  ASSERT_EQ(qvCameraExLookAt(&eye2, &center, &tilted), 1);
  QVS_POINT3 v;
  qvCalcPoint(nullptr, &center, &v);
  EXPECT_NEAR(v.x, 0, 1e-6);
  EXPECT_NEAR(v.y, 0, 1e-6);
  EXPECT_NEAR(v.z, -5, 1e-5);
  const QVS_POINT3 above = {0, 1, 0};
  qvCalcPoint(nullptr, &above, &v);
  EXPECT_NEAR(v.y, 1, 1e-6);
  EXPECT_NEAR(qvDetMatrix(nullptr), 1.0f, 1e-5);
}

TEST(QvCamera, DegenerateLookAtKeepsTheMatrix) {
  Stack s;
  // With a translated matrix, a failed call that reset the entry to unit would show up in the
  // comparison.
  qvTranslate(nullptr, 1, 2, 3);
  alignas(16) f32 before[16];
  qvGetMatrix(before);
  const QVS_POINT3 eye = {1, 1, 1}, up = {0, 1, 0}, below = {1, -4, 1}, zero = {0, 0, 0};
  EXPECT_EQ(qvCameraExLookAt(&eye, &eye, &up), 0) << "eye equals centre";
  EXPECT_EQ(qvCameraExLookAt(&eye, &below, &up), 0) << "up parallel to the view";
  EXPECT_EQ(qvCameraExLookAt(&eye, &below, &zero), 0) << "no up vector";
  EXPECT_EQ(std::memcmp(before, _qv_current_matrix_ptr_, 64), 0);
}

TEST(QvCamera, RollReplacesTheCurrentEntry) {
  Stack s;
  // The pop inside the roll needs a second entry to succeed; pop and push together then leave the
  // size at 2.
  ASSERT_EQ(qvPushMatrixEx(), 1);
  EXPECT_EQ(qvRotateZCameraEx(0x4000), 1);
  EXPECT_EQ(_qv_stack_size_, 2);
  // Columns 0 and 1 of every row: (a, b) -> (b, -a) at a quarter turn.
  EXPECT_FLOAT_EQ(_qv_current_matrix_ptr_[1], -1.0f);
  EXPECT_FLOAT_EQ(_qv_current_matrix_ptr_[4], 1.0f);
  // At the bottom entry the pop fails, so the rolled copy is pushed as a new entry.
  Stack bottom;
  EXPECT_EQ(qvRotateZCameraEx(0x4000), 1);
  EXPECT_EQ(_qv_stack_size_, 2);
  EXPECT_FLOAT_EQ(_qv_base_matrix_ptr_[1], 0.0f);
  // A one-entry stack can take no copy: refused and reported.
  Stack one(1);
  EXPECT_EQ(qvRotateZCameraEx(0x4000), 0);
  EXPECT_EQ(std::memcmp(_qv_current_matrix_ptr_, _qv_unit_matrix_, 64), 0);
}

}  // namespace
