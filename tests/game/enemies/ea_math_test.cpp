// Enemy-action maths: vector angles, the random stream and its table, the pendulum follower,
// movement and homing, and the boundary volumes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/enemies/actionscript/ea_follow.h"
#include "game/enemies/actionscript/ea_math.h"

namespace {

struct AngleCase {
  GStXyz vector;
  f32 pitch;
  f32 yaw;
};

TEST(EaMaths, AnglesOfAVector) {
  const AngleCase cases[] = {
      {{0, 0, 1}, 0, 0},          {{1, 0, 0}, 0, 16384},  {{0, -1, 0}, 16384, 0}, {{0, 0, 0}, 0, 0},
      {{0, 0, -1}, 0, -32768},    {{-1, 0, 0}, 0, -16384}, {{0, 1, 0}, -16384, 0}, {{1, 0, 1}, 0, 8192},
  };
  for (const AngleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vector.x << "," << c.vector.y << "," << c.vector.z);
    GStXyz out{7, 7, 7};
    EaAu0Mc_Vector2FAng(&c.vector, &out);
    EXPECT_EQ(out.x, c.pitch);
    EXPECT_EQ(out.y, c.yaw);
    EXPECT_EQ(out.z, 0.0f);
  }
}

TEST(EaMaths, VectorAndLength) {
  const GStXyz a{4, 5, 6};
  const GStXyz b{1, 1, 6};
  GStXyz d;
  EaAu0Mc_VectorGet(&a, &b, &d);
  EXPECT_EQ(d.x, 3.0f);
  EXPECT_EQ(d.y, 4.0f);
  EXPECT_EQ(d.z, 0.0f);
  EXPECT_FLOAT_EQ(EaAu0Mc_LengthGet(&a, &b), 5.0f);
}

TEST(EaMaths, ASpeedAlongTheAnglesOfAVectorPointsAlongIt) {
  const GStXyz vectors[] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {3, 0, 4}, {0, -1, 1}, {0, 1, 1}};
  for (const GStXyz& v : vectors) {
    SCOPED_TRACE(testing::Message() << v.x << "," << v.y << "," << v.z);
    GStXyz angles;
    EaAu0Mc_Vector2FAng(&v, &angles);
    GStXyz out;
    EaAu0Mc_SpeedFangToVec(2.0f, &angles, &out);
    const f32 len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    EXPECT_NEAR(out.x, 2.0f * v.x / len, 1e-3f);
    EXPECT_NEAR(out.y, 2.0f * v.y / len, 1e-3f);
    EXPECT_NEAR(out.z, 2.0f * v.z / len, 1e-3f);
  }
}

TEST(EaRandom, TheTableStartsWithTheGivenValuesAndMatchesItsGenerator) {
  const u32 first[16] = {1657, 1672, 1355, 467, 1456, 1147, 1301, 1126, 947, 1318, 1134, 1358, 1764, 1087, 76, 2033};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rand_tb[i], first[i]) << "entry " << i;
  // The rest: 3 + x mod 2045 over the states of a 32-bit xorshift from 2463534242.
  u32 x = 2463534242u;
  for (u32 i = 16; i < EA_RAND_TB_SIZE; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    ASSERT_EQ(rand_tb[i], 3 + x % 2045) << "entry " << i;
  }
  // Its checksum as recorded when it was written: the sum and FNV-1a over little-endian words.
  u64 sum = 0;
  u32 hash = 2166136261u;
  for (u32 v : rand_tb) {
    sum += v;
    for (int b = 0; b < 4; ++b) {
      hash ^= (v >> (8 * b)) & 0xFF;
      hash *= 16777619u;
    }
  }
  EXPECT_EQ(sum, 2110683u);
  EXPECT_EQ(hash, 0x8f794b94u);
}

TEST(EaRandom, TheStreamReadsTheTableCyclically) {
  EaAu1Random_SeedCrntSet(2049);
  EXPECT_EQ(EaAu1Random_Get(), 1672u);
  EXPECT_EQ(rand_sys.last_index, 1);
  EXPECT_EQ(rand_sys.next_index, 2);
  EXPECT_EQ(rand_sys.last_value, 1672);
  EaAu1Random_SeedCrntSet(-1);  // 2047
  EXPECT_EQ(EaAu1Random_Get(), rand_tb[2047]);
  EXPECT_EQ(EaAu1Random_Get(), 1657u);
  // Drawing in 0 to n-1: 1 and 0 always give 0; 2048 gives the value itself.
  EaAu1Random_SeedCrntSet(0);
  for (u32 i = 0; i < EA_RAND_TB_SIZE; ++i) ASSERT_EQ(EaAu1Random_MaxGet(1), 0u);
  for (u32 i = 0; i < 64; ++i) ASSERT_EQ(EaAu1Random_MaxGet(0), 0u);
  EaAu1Random_SeedCrntSet(3);
  EXPECT_EQ(EaAu1Random_MaxGet(2048), 467u);
  EXPECT_EQ(EaAu1Random_MaxGet(10), 1456u * 10 / 2048);
  // The product is taken in 32 bits: 2^22 x 1147 wraps.
  EXPECT_EQ(EaAu1Random_MaxGet(1u << 22), ((1u << 22) * 1147u) >> 11);
}

TEST(EaFollower, AtItsTargetItStaysOnceItsVelocityHasDecayed) {
  EaAu2TgtFuriko f;
  EXPECT_EQ(f.TaskProc(), 0.0f);  // a new follower does not move
  f.AllParaSet(0.25f, 0.0f, 0.25f, 0.35f, 0.45f);
  f.MoveStart();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(f.TaskProc(), 0.25f);
  f.AllParaSet(0.25f, 0.01f, 0.25f, 0.35f, 0.45f);
  for (int i = 0; i < 300; ++i) f.TaskProc();
  const f32 settled = f.current;
  EXPECT_NEAR(settled, 0.25f, 1e-3f);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(f.TaskProc(), settled);
}

TEST(EaFollower, OppositeItsTargetItStillMoves) {
  constexpr f32 kPi = 3.1415927f;
  constexpr f32 kPush = 1.0f / 180.0f;
  // Half a turn ahead: the sine is (almost) nothing, the push takes its sign.
  struct Case {
    f32 target;
    f32 first_step;
  } cases[] = {{0.5f, -kPush * 0.45f / (kPi * 2.0f * 0.35f)}, {-0.5f, kPush * 0.45f / (kPi * 2.0f * 0.35f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EaAu2TgtFuriko f;
    f.AllParaSet(0.0f, 0.0f, c.target, 0.35f, 0.45f);
    f.MoveStart();
    EXPECT_FLOAT_EQ(f.TaskProc(), c.first_step);
  }
  // A quarter turn ahead: the full force 0.0816667 x sin(pi / 2).
  EaAu2TgtFuriko f;
  f.AllParaSet(0.0f, 0.0f, 0.25f, 0.5f, 1.0f);
  f.MoveStart();
  EXPECT_FLOAT_EQ(f.TaskProc(), 0.08166666666666668f / kPi);
}

TEST(EaFollower, ASpreadAtOrBelowZeroIsRefused) {
  for (f32 a : {0.0f, -0.2f, std::numeric_limits<f32>::quiet_NaN()}) {
    SCOPED_TRACE(a);
    EaAu2TgtFuriko f;
    f.AllParaSet(0.1f, 0.2f, 0.3f, 0.35f, 0.45f);
    f.AllParaSet(0.5f, 0.5f, 0.5f, a, 0.9f);
    EXPECT_EQ(f.current, 0.1f);
    EXPECT_EQ(f.velocity, 0.2f);
    EXPECT_EQ(f.target, 0.3f);
    EXPECT_EQ(f.spread, 0.35f);
    EXPECT_EQ(f.damping, 0.45f);
    f.CtrlParaSet(a, 0.9f);
    EXPECT_EQ(f.spread, 0.35f);
    EXPECT_EQ(f.damping, 0.45f);

    EaAu2Movement m;
    m.DirFurikoSet(0.22f, 0.3f);
    m.DirFurikoSet(a, 0.9f);
    EXPECT_EQ(m.dir_a, 0.22f);
    EXPECT_EQ(m.dir_b, 0.3f);
    EXPECT_EQ(m.yaw_follower.spread, 0.22f);
    const GStXyz target{1, 0, 0};
    m.TgtDirTuibi(&target, 0);
    EXPECT_TRUE(std::isfinite(m.direction.y));
    EXPECT_GT(m.direction.y, 0.0f);
  }
}

TEST(EaMovement, ClearingGivesTheTurningDefaults) {
  EaAu2Movement m;
  m.position = {1, 2, 3};
  m.h_speed = 4;
  m.DirFurikoSet(0.22f, 0.3f);
  m.Clear();
  EXPECT_EQ(m.position.x, 0.0f);
  EXPECT_EQ(m.h_speed, 0.0f);
  EXPECT_EQ(m.dir_a, 0.35f);
  EXPECT_EQ(m.dir_b, 0.45f);
  EXPECT_EQ(m.yaw_follower.spread, 0.35f);
  EXPECT_EQ(m.yaw_follower.damping, 0.45f);
  EXPECT_EQ(m.yaw_follower.moving, 0);
}

TEST(EaMovement, HomingAQuarterTurnSettlesWithLittleOvershoot) {
  EaAu2Movement m;
  const GStXyz origin{0, 0, 0};
  m.AllPosSet(&origin, &origin, 0.0f);
  const GStXyz target{10, 0, 0};  // yaw 16384
  f32 highest = 0;
  int frames_to_settle = -1;
  for (int i = 0; i < 120; ++i) {
    m.TgtDirTuibi(&target, 0);
    highest = std::max(highest, m.direction.y);
    if (frames_to_settle < 0 && std::fabs(m.direction.y - 16384.0f) < 10.0f) frames_to_settle = i;
  }
  EXPECT_EQ(m.target_angles.y, 16384.0f);
  EXPECT_NEAR(m.direction.y, 16384.0f, 10.0f);
  EXPECT_LE(highest, 16384.0f * 1.02f);
  EXPECT_GE(frames_to_settle, 10);
  EXPECT_LT(frames_to_settle, 60);
  // Once settled the yaw holds.
  const f32 settled = m.direction.y;
  m.TgtDirTuibi(&target, 0);
  EXPECT_EQ(m.direction.y, settled);
  // Turning away aims at the opposite vector.
  m.TgtDirTuibi(&target, 1);
  EXPECT_EQ(m.target_vector.x, -10.0f);
  EXPECT_EQ(m.target_angles.y, -16384.0f);
  EXPECT_LT(m.direction.y, settled);
}

TEST(EaMovement, PlacingAimsTheVelocityAndSpeedsReaimIt) {
  EaAu2Movement m;
  const GStXyz p{1, 2, 3};
  const GStXyz r{0, 16384, 0};  // facing +x
  m.AllPosSet(&p, &r, 2.0f);
  EXPECT_EQ(m.served_position.z, 3.0f);
  EXPECT_NEAR(m.velocity.x, 2.0f, 1e-4f);
  EXPECT_NEAR(m.velocity.z, 0.0f, 1e-4f);
  EXPECT_EQ(m.homing_yaw, 16384.0f);
  EXPECT_EQ(m.target_angles.y, 16384.0f);
  EXPECT_FLOAT_EQ(m.yaw_follower.current, 0.25f);
  m.VSpeedSet(0.5f);
  m.extra_vertical = 0.25f;
  m.Serv();
  EXPECT_NEAR(m.position.x, 3.0f, 1e-4f);
  EXPECT_EQ(m.position.y, 2.75f);
  EXPECT_EQ(m.served_position.y, 2.75f);
  // A speed below 0.001 stops horizontal motion and keeps the vertical.
  m.HSpeedSet(0.0005f);
  EXPECT_EQ(m.h_speed, 0.0005f);
  EXPECT_EQ(m.velocity.x, 0.0f);
  EXPECT_EQ(m.velocity.z, 0.0f);
  EXPECT_EQ(m.velocity.y, 0.5f);
  m.HSpeedSet(-3.0f);
  EXPECT_NEAR(m.velocity.x, -3.0f, 1e-4f);
  EXPECT_EQ(m.velocity.y, 0.5f);
  // A pitched direction gives placement a vertical component.
  const GStXyz down{16384, 0, 0};
  m.AllPosSet(&p, &down, 1.0f);
  EXPECT_NEAR(m.velocity.y, -1.0f, 1e-4f);
  EXPECT_EQ(m.extra_vertical, 0.0f);
}

TEST(EaVolumes, TheSmallestVolumeHoldingThePointWins) {
  StEeAu2BndInf v[14];
  v[3].on = 1;  // cleared by Form
  EaAu2BndMng mng;
  mng.Form(v, 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(v[i].index, i);
    EXPECT_EQ(v[i].on, 0);
  }
  const GStXyz p{1, 0, 0};
  const GStXyz c{0, 0, 0};
  EXPECT_EQ(mng.BndCheck(&p), -1);
  // Radii 12 then 10, and 10 then 12: the radius 10 volume either way.
  mng.BndSet(2, &c, 12.0f);
  mng.BndSet(5, &c, 10.0f);
  EXPECT_EQ(mng.BndCheck(&p), 5);
  mng.Clear();
  mng.BndSet(2, &c, 10.0f);
  mng.BndSet(5, &c, 12.0f);
  EXPECT_EQ(mng.BndCheck(&p), 2);
  EXPECT_EQ(v[2].hit, 1);
  EXPECT_EQ(v[5].hit, 0);
  EXPECT_FLOAT_EQ(v[5].ratio, 1.0f / 12.0f);
  // Two of radius 10: the later index.
  mng.BndSet(5, &c, 10.0f);
  EXPECT_EQ(mng.BndCheck(&p), 5);
  EXPECT_EQ(v[2].hit, 0);
  // A volume switched off reads distance and ratio 0; one not reaching the point is passed over.
  mng.Clear();
  mng.BndSet(7, &c, 0.5f);
  EXPECT_EQ(mng.BndCheck(&p), -1);
  EXPECT_EQ(v[7].ratio, 2.0f);
  EXPECT_EQ(v[5].distance, 0.0f);
  EXPECT_EQ(v[5].ratio, 0.0f);
  // The edge of a volume holds the point.
  mng.BndSet(8, &c, 1.0f);
  EXPECT_EQ(mng.BndCheck(&p), 8);
  // Indices outside the array are ignored.
  mng.BndSet(14, &c, 100.0f);
  mng.BndSet(-1, &c, 100.0f);
  EXPECT_EQ(mng.BndCheck(&p), 8);
}

}  // namespace
