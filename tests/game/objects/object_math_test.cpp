// Object maths: the console's random sequence and what each draw gives, angle differences and
// sides, rotations of vectors, distances and the inside test.
#include <gtest/gtest.h>

#include "ee/rand.h"
#include "game/objects/object_math.h"

namespace {

// The first values after a reset. The tests also use them to count draws: if the next value is
// kFirstDraws[1], exactly one was used.
constexpr s32 kFirstDraws[3] = {1481765933, 1085377743, 1270216262};

// The random state is shared by the whole program, so it is reset before each test for known
// values and after it so that later tests don't inherit a position in the sequence.
class ObjectMathTest : public ::testing::Test {
 protected:
  void SetUp() override { ee::ResetRand(); }
  void TearDown() override { ee::ResetRand(); }
};

TEST_F(ObjectMathTest, ConsoleRandomSequenceFromPowerOn) {
  for (s32 expected : kFirstDraws) EXPECT_EQ(ee::Rand(), expected);
  ee::ResetRand();
  EXPECT_EQ(ee::Rand(), kFirstDraws[0]);
}

// Checks answers and the number of draws together, since an extra or missing draw would shift all
// random results that follow.
TEST_F(ObjectMathTest, RandomHelpersDrawOnlyWhenTheyMust) {
  struct Case {
    const char* what;
    int (*call)();
    int answer;
    int draws;  // how many of the sequence it used
  } cases[] = {
      {"Rd(5, 5) is 5 without a draw", [] { return Rd(5, 5); }, 5, 0},
      // 1481765933 mod 5 = 3 -> 3 + 3
      {"Rd(7, 3) orders its bounds", [] { return Rd(7, 3); }, 6, 1},
      {"Rd(3, 7) the same", [] { return Rd(3, 7); }, 6, 1},
      {"Rd(-2, -2) is -2", [] { return Rd(-2, -2); }, -2, 0},
      {"Rd2(0) no draw", [] { return Rd2(0); }, 0, 0},
      {"Rd2(-3) no draw", [] { return Rd2(-3); }, 0, 0},
      {"Rd2(100) draws though certain", [] { return Rd2(100); }, 1, 1},
      // Rd(1, 100) = 1481765933 mod 100 + 1 = 34
      {"Rd2(34) true at 34", [] { return Rd2(34); }, 1, 1},
      {"Rd2(33) false at 34", [] { return Rd2(33); }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ee::ResetRand();
    EXPECT_EQ(c.call(), c.answer);
    // The next value shows how far the sequence moved: after 0 draws it is the first, after 1 the
    // second.
    EXPECT_EQ(ee::Rand(), kFirstDraws[c.draws]);
  }
  for (int i = 0; i < 200; ++i) {
    // Both bounds can be returned, and giving them in the wrong order makes no difference.
    const int r = Rd(7, 3);
    ASSERT_GE(r, 3);
    ASSERT_LE(r, 7);
  }
}

TEST_F(ObjectMathTest, RandomFloatsStayInTheirRange) {
  EXPECT_EQ(Rdf(2.5f, 2.5f), 2.5f);
  // Equal bounds used no draw, so the sequence is still at its start. This check takes a value
  // itself, hence the reset after it.
  EXPECT_EQ(ee::Rand(), kFirstDraws[0]);
  ee::ResetRand();
  // 1481765933 / 2^31 = 0.69000; 4 + (2 - 4)... lo 2, hi 4: 2 + 2 x 0.69
  EXPECT_NEAR(Rdf(4.0f, 2.0f), 3.38f, 1e-3f);
  for (int i = 0; i < 200; ++i) {
    const f32 f = Rdf(-1.0f, 1.0f);
    // The draw is scaled to a fraction below 1, so the lower bound is included and the upper one
    // is not.
    ASSERT_GE(f, -1.0f);
    ASSERT_LT(f, 1.0f);
  }
}

// Both angles are cut to 16 bits and subtracted, and a result beyond half a turn is brought back
// by a full one: 0 - 0xC000 = -49152, plus 65536 is 16384. Exactly half a turn keeps its sign. The
// limit then clamps either way; 0x10000 is too large to have an effect.
TEST_F(ObjectMathTest, AngleDifferencesWorkOnTheLowSixteenBits) {
  struct Case {
    int a, b, limit, expected;
  } cases[] = {
      {0, 0xC000, 0x10000, 16384},
      {0x8000, 0, 0x10000, 32768},
      {0, 0x8000, 0x10000, -32768},
      {0x30000, 0x10000, 0x10000, 0},     // whole turns apart
      {0x1000, -0x1000, 0x10000, 0x2000},  // across zero
      {0x4000, 0, 0x1000, 0x1000},         // clamped
      {0, 0x4000, 0x1000, -0x1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AngleCalculateDifference(c.a, c.b, c.limit), c.expected) << c.a << " " << c.b << " " << c.limit;
  }
  EXPECT_EQ(AngleCalculateDifferenceF(0x1000, 0, 0.5f), 0x800);
  EXPECT_EQ(AngleCalculateDifferenceF(0, 3, 0.5f), -1);  // -1.5 truncated toward zero
  KdRotation a{0x100, 0x9000, 0}, b{0, 0, 0x100};
  KdRotation out;
  // A null limit means no clamping. On y, 0x9000 is more than half a turn, so it comes out as
  // 36864 - 65536 = -28672.
  RotationCalculateDifference(&out, &a, &b, nullptr);
  EXPECT_EQ(out.x, 0x100);
  EXPECT_EQ(out.y, 0x9000 - 0x10000);
  EXPECT_EQ(out.z, -0x100);
  KdRotation limit{0x80, 0x10000, 0x10000};
  RotationCalculateDifference(&out, &a, &b, &limit);
  // Each axis has its own limit: x is cut from 0x100 to 0x80.
  EXPECT_EQ(out.x, 0x80);
}

// Front reaches an eighth of a turn, 8192, to both sides with the bound included. The positive
// side runs from 8193 to 24575, and -24576 already counts as back.
TEST_F(ObjectMathTest, SideOfARelativeAngle) {
  struct Case {
    int angle;
    AngleCross side;
  } cases[] = {
      {8192, ANGLE_CROSS_FRONT},   {-8192, ANGLE_CROSS_FRONT},    {8193, ANGLE_CROSS_POSITIVE},
      {-8193, ANGLE_CROSS_NEGATIVE}, {-24576, ANGLE_CROSS_BACK}, {24575, ANGLE_CROSS_POSITIVE},
      {32768, ANGLE_CROSS_BACK},
  };
  for (const Case& c : cases) EXPECT_EQ(AngleToCross(c.angle), c.side) << c.angle;
  // Pins the numeric values too, so reordering the enum shows up here.
  EXPECT_EQ(static_cast<int>(AngleToCross(8193)), 3);
  EXPECT_EQ(static_cast<int>(AngleToCross(-24576)), 1);
}

TEST_F(ObjectMathTest, RotatingVectorsAndPoints) {
  // A quarter turn about y takes +z to +x (the rotation that VectorToRotation gives for +x).
  const KdRotation yaw{0, 16384, 0};
  const KdVector z{0.0f, 0.0f, 1.0f, 0.0f};
  KdVector v;
  MatrixApplyVector(&v, &yaw, &z);
  EXPECT_NEAR(v.x, 1.0f, 1e-5f);
  EXPECT_NEAR(v.z, 0.0f, 1e-5f);
  KdRotation back;
  // Turns the rotated vector back into angles, which must give the yaw it was rotated by.
  VectorToRotation(&back, &v);
  EXPECT_EQ(back.y, 16384);
  EXPECT_EQ(back.x, 0);
  EXPECT_EQ(back.z, 0);
  const KdPoint pz{0.0f, 0.0f, 2.0f, 1.0f};
  KdPoint p;
  MatrixApplyPoint(&p, &yaw, &pz);
  EXPECT_NEAR(p.x, 2.0f, 1e-5f);
  EXPECT_EQ(p.w, 1.0f);
  // Pitch then yaw against yaw then pitch: the two orders differ for a combined rotation.
  const KdRotation both{8192, 16384, 0};
  KdVector xyz, zxy;
  const KdVector y{0.0f, 1.0f, 0.0f, 0.0f};
  MatrixApplyVector(&xyz, &both, &y);
  MatrixApplyVectorZXY(&zxy, &both, &y);
  // A yaw leaves y unchanged whether it comes before or after the pitch, so both orders give cos
  // 45 degrees = 0.7071.
  EXPECT_NEAR(xyz.y, 0.70710678f, 1e-5f);
  EXPECT_NEAR(zxy.y, 0.70710678f, 1e-5f);
  KdPoint pxyz, pzxy;
  const KdPoint py{0.0f, 1.0f, 0.0f, 1.0f};
  MatrixApplyPoint(&pxyz, &both, &py);
  MatrixApplyPointZXY(&pzxy, &both, &py);
  // Without a translation a point must land where the vector of the same coordinates does, in both
  // orders.
  EXPECT_NEAR(pzxy.x, zxy.x, 1e-6f);
  EXPECT_NEAR(pzxy.z, zxy.z, 1e-6f);
  EXPECT_NEAR(pxyz.x, xyz.x, 1e-6f);
}

TEST_F(ObjectMathTest, DistancesDirectionsAndTheInsideTest) {
  const KdPoint a{4.0f, 5.0f, 3.0f, 1.0f}, b{1.0f, 1.0f, 3.0f, 1.0f};
  KdVector d;
  // First minus second: (4 - 1, 5 - 1, 3 - 3) = (3, 4, 0), length 5. The w of 0 makes it a
  // direction, not a point.
  PointToVector(&d, &a, &b);
  EXPECT_EQ(d.x, 3.0f);
  EXPECT_EQ(d.y, 4.0f);
  EXPECT_EQ(d.w, 0.0f);
  EXPECT_FLOAT_EQ(VectorToLength(&d), 5.0f);
  EXPECT_FLOAT_EQ(VectorToLength(&a, &b), 5.0f);
  const KdPoint p{0.0f, 3.0f, 4.0f, 1.0f};
  // The length of a point is its distance from the origin; w = 1 isn't counted, or this would
  // exceed 5.
  EXPECT_FLOAT_EQ(VectorToLength(&p), 5.0f);
  // From b toward a: a lies along +x and +y from b.
  const KdPoint east{10.0f, 0.0f, 0.0f, 1.0f}, origin{0.0f, 0.0f, 0.0f, 1.0f};
  KdRotation r;
  // The direction runs from the last argument to the one before it, here from the origin to +x.
  VectorToRotation(&r, &east, &origin);
  EXPECT_EQ(r.y, 16384);
  VectorToRotation(&r, &origin, &east);
  // A yaw of -16384 and one of 49152 are the same direction, so only the low 16 bits are compared.
  EXPECT_EQ(r.y & 0xFFFF, 49152);
  struct Case {
    KdPoint q;
    f32 r;
    int inside;
  } cases[] = {
      {{1.0f, 1.0f, 3.0f, 1.0f}, 0.0f, 0},   // equal points, r 0
      {{1.0f, 1.0f, 5.0f, 1.0f}, 2.0f, 0},   // exactly at r is outside
      {{1.0f, 1.0f, 4.9f, 1.0f}, 2.0f, 1},
      {{1.0f, 1.0f, 3.0f, 1.0f}, 0.1f, 1},
  };
  // Inside means strictly nearer than r: 4.9 - 3 = 1.9 passes with r = 2, while a distance of 2
  // doesn't. With r = 0 not even equal points are inside.
  for (const Case& c : cases) EXPECT_EQ(CheckInner(&b, &c.q, c.r), c.inside) << c.q.z << " " << c.r;
}

}  // namespace
