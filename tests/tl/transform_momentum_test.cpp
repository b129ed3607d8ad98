// The rotate, scale and translate momentum functions run through the kernel: their state in the
// row's momentum matrix and the inner matrix they build, frame by frame, inside and outside their
// window, with known KdRandom draws.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kaldo/kd_matrix.h"
#include "momentum_scene.h"

namespace {

using fixture::MomentumRow;
using tltest::F;
using tltest::I;

class TransformMomentum : public tltest::MomentumScene {
 protected:
  // The three state words of row 0 from word `first` on, after each of `frames` frames.
  std::vector<std::vector<f32>> Trace(const MomentumRow& row, int first, int frames) {
    std::vector<std::vector<f32>> out;
    system_->EffectEraseAll();
    if (Put(Rows({row})) == 0) return out;
    for (int i = 0; i < frames; ++i) {
      Run(1);
      const TlMomentumMatrix& m = Mm();
      out.push_back({m.f32_[first], m.f32_[first + 1], m.f32_[first + 2]});
    }
    return out;
  }
  static constexpr int kTra = 0, kAng = 3, kScl = 6;
};

TEST_F(TransformMomentum, RotateTurnsDegreesIntoTruncatedAngleUnits) {
  struct Case {
    const char* name;
    MomentumRow row;
    std::vector<f32> ang;  // AngX, AngY, AngZ after the first frame
  };
  const std::vector<Case> cases = {
      {"a quarter turn", {.id = 2, .params = {90, 0, 0}}, {16384, 0, 0}},
      {"one degree", {.id = 2, .params = {1, I(-1), 360}}, {182, -182, 65536}},
      {"float degrees keep their whole part", {.id = 57, .params = {F(1.9f), F(-1.9f), F(0.5f)}}, {182, -182, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Trace(c.row, kAng, 1).at(0), c.ang);
  }
  // The inner matrix turns by the angle: 90 degrees about X takes Y onto Z.
  Trace({.id = 2, .params = {90, 0, 0}}, kAng, 1);
  EXPECT_NEAR(Inner()[5], 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(Inner()[6]), 1.0f, 1e-5f);
}

TEST_F(TransformMomentum, SingleDegreesAddUpShortOfAFullTurn) {
  const auto t = Trace({.id = 4, .params = {1, 0, 2}}, kAng, 360);
  EXPECT_EQ(t.back(), (std::vector<f32>{65520, 0, 131040}));
  const auto f = Trace({.id = 58, .params = {F(1.5f), 0, 0}}, kAng, 2);
  EXPECT_EQ(f.back()[0], 364.0f);
}

TEST_F(TransformMomentum, EffectTimeFormsScaleTheirRateByTheEffectFrame) {
  struct Case {
    const char* name;
    MomentumRow row;
    int first;
    std::vector<f32> at_third;  // state after the third frame (effect time 2)
  };
  const std::vector<Case> cases = {
      {"rotate in integers", {.id = 6, .params = {45, 0, 0}}, kAng, {16384, 0, 0}},
      {"rotate from floats, whole degrees of the product", {.id = 59, .params = {F(0.75f), 0, 0}}, kAng, {182, 0, 0}},
      {"scale", {.id = 15, .params = {F(0.5f), F(1.0f), F(2.0f)}}, kScl, {1.0f, 2.0f, 4.0f}},
      {"translate", {.id = 25, .params = {F(3.0f), 0, F(-1.0f)}}, kTra, {6.0f, 0.0f, -2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Trace(c.row, c.first, 3).at(2), c.at_third);
  }
}

TEST_F(TransformMomentum, AcceleratedFormsRaiseTheBaseToTheFrameNumber) {
  struct Case {
    const char* name;
    MomentumRow row;
    int first;
    std::vector<std::vector<f32>> frames;
  };
  const std::vector<Case> cases = {
      {"rotate doubles, degrees 2, 4, 8", {.id = 3, .params = {F(2), 0, F(-2), 0, 0, 0}}, kAng,
       {{364, -364, 0}, {728, -728, 0}, {1456, -1456, 0}}},
      {"rotate with an offset", {.id = 3, .params = {F(1), F(9), F(-1), F(10), 0, 0}}, kAng,
       {{1820, -182 + 1820, 0}, {1820, -182 + 1820, 0}}},
      {"scale negates only the negative base's result", {.id = 13, .params = {F(2), 0, F(-2), 0, F(0.5f), F(1)}}, kScl,
       {{2, -2, 1.5f}, {4, -4, 1.25f}}},
      {"translate takes the size of a negative base's power off", {.id = 23, .params = {F(2), F(1), F(-2), F(1), 0, 0}},
       kTra, {{3, -1, 0}, {5, -3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Trace(c.row, c.first, static_cast<int>(c.frames.size())), c.frames);
  }
}

TEST_F(TransformMomentum, RandomFormsDrawAxisByAxisWithTheirSignMode) {
  struct Case {
    const char* name;
    s32 mode;
    int draws;
  };
  const std::vector<Case> cases = {{"positive", 1, 3}, {"negative", -1, 3}, {"sign drawn first", 0, 6}};
  const f32 p[3] = {10.0f, 20.0f, 30.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_->EffectEraseAll();
    const std::vector<f32> d = RowDraws(c.draws);
    ASSERT_NE(Put(Rows({{.id = 26, .params = {F(p[0]), F(p[1]), F(p[2]), I(c.mode)}}})), 0u);
    Run(1);
    for (int a = 0; a < 3; ++a) {
      f32 want;
      if (c.mode == 0) want = (d[2 * a] <= 0.5f ? -1.0f : 1.0f) * (p[a] * d[2 * a + 1]);
      else want = (c.mode > 0 ? 1.0f : -1.0f) * (p[a] * d[a]);
      EXPECT_EQ(Mm().f32_[kTra + a], want) << "axis " << a;
    }
  }
  // The rotate form takes whole degrees of the draw.
  system_->EffectEraseAll();
  const std::vector<f32> d = RowDraws(3);
  ASSERT_NE(Put(Rows({{.id = 7, .params = {F(100), F(100), F(100), 1}}})), 0u);
  Run(1);
  EXPECT_EQ(Mm().AngX, std::trunc(std::trunc(100.0f * d[0]) * 182.04445f));
}

TEST_F(TransformMomentum, RandomAccelAddsTheOffsetAlsoToANegativePickedBase) {
  struct Case {
    const char* name;
    MomentumRow row;
    int state, base;
    std::vector<f32> first, second;  // X state at frames 1 and 2
  };
  // max = min pins the pick to one value whatever the draw.
  const std::vector<Case> cases = {
      {"rotate", {.id = 8, .params = {F(-2), F(-2), F(10), 0, 0, 0, 0, 0, 0}}, kAng, kTra, {-364 + 1820}, {-728 + 1820}},
      {"scale, a result above 0 negated", {.id = 17, .params = {F(-2), F(-2), F(10), 0, 0, 0, 0, 0, 0}}, kScl, kTra, {-8}, {-14}},
      {"translate", {.id = 27, .params = {F(-2), F(-2), F(10), 0, 0, 0, 0, 0, 0}}, kTra, kScl, {8}, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({c.row})), 0u);
    Run(1);
    EXPECT_EQ(Mm().f32_[c.state], c.first[0]);
    EXPECT_EQ(Mm().f32_[c.base], -2.0f);  // the base kept in the other group's words
    Run(1);
    EXPECT_EQ(Mm().f32_[c.state], c.second[0]);
  }
}

TEST_F(TransformMomentum, AddOnceSpeedIsPickedOnTheFirstFrameOnly) {
  const std::vector<f32> d = RowDraws(3);
  ASSERT_NE(Put(Rows({{.id = 29, .params = {F(4), F(2), F(1), F(1), F(0), F(0)}}})), 0u);
  Run(3);
  const f32 speed = 2.0f + 2.0f * d[0];
  EXPECT_FLOAT_EQ(Mm().TraX, 3.0f * speed);
  EXPECT_EQ(Mm().SclX, speed);
  EXPECT_EQ(Mm().TraY, 3.0f);
}

TEST_F(TransformMomentum, AxisDigitsSelectTheSineAxes) {
  struct Case {
    s32 digits;
    std::vector<f32> tra;
  };
  // Cycle 4, start 90 degrees, amplitude 2, offset 1: 3 on the first frame.
  const std::vector<Case> cases = {{111, {3, 3, 3}}, {110, {3, 3, 0}}, {101, {3, 0, 3}}, {10, {0, 3, 0}}, {1, {0, 0, 3}}, {200, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    const auto t = Trace({.id = 30, .params = {I(c.digits), 4, 90, F(2), F(1)}}, kTra, 3);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(t[0][a], c.tra[a], 1e-3f);
    // Half a cycle on: 1 - 2 on the selected axes.
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(t[2][a], c.tra[a] == 0 ? 0.0f : -1.0f, 1e-3f);
  }
  // The rotate form turns the sine's degrees into angle units.
  const auto r = Trace({.id = 11, .params = {100, 4, 90, F(2), F(1)}}, kAng, 1);
  EXPECT_EQ(r[0][0], 546.0f);
}

TEST_F(TransformMomentum, OutsideTheWindowTheFlagsDecideWhatStays) {
  struct Case {
    u32 flags;
    f32 tra;    // row state at frame 12
    f32 inner;  // translation applied at frame 12
  };
  // Window 0-10: frame 12 is the first of the small effect's frames past it.
  const std::vector<Case> cases = {{0, 2.0f, 0.0f}, {1, 0.0f, 0.0f}, {3, 2.0f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({{.id = 22, .start = 0, .end = 10, .flags = c.flags, .params = {F(2), 0, 0}}})), 0u);
    Run(11);
    EXPECT_EQ(Inner()[12], 2.0f);
    Run(1);
    EXPECT_EQ(Mm().TraX, c.tra);
    EXPECT_EQ(Inner()[12], c.inner);
  }
  // The scale family rests at 1.
  system_->EffectEraseAll();
  ASSERT_NE(Put(Rows({{.id = 12, .start = 0, .end = 0, .flags = 1, .params = {F(2), F(2), F(2)}}})), 0u);
  Run(2);
  EXPECT_EQ(Mm().SclX, 1.0f);
  EXPECT_EQ(Inner()[0], 1.0f);
}

TEST_F(TransformMomentum, BreakSlowsFromTheFullDistanceToRest) {
  const auto t = Trace({.id = 35, .params = {100, 10, F(5), 10, F(7), 0, 0}}, kTra, 12);
  const std::vector<f32> want = {5.0f, 4.05f, 3.2f, 2.45f, 1.8f, 1.25f, 0.8f, 0.45f, 0.2f, 0.05f, 0.0f, 0.0f};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(t[i][0], want[i], 1e-5f) << "frame " << i + 1;
    EXPECT_EQ(t[i][1], 0.0f);  // Y not selected
  }
  // The effect-time form counts from the small effect's start.
  const auto g = Trace({.id = 54, .params = {111, 2, F(8), 0, 0, 0, 0}}, kTra, 3);
  EXPECT_EQ(g[0][0], 8.0f);
  EXPECT_EQ(g[1][0], 2.0f);
  EXPECT_EQ(g[2][0], 0.0f);
}

TEST_F(TransformMomentum, EffectTimeRowDoesNothingBeforeItsStart) {
  ASSERT_NE(Put(Rows({{.id = 25, .start = 20, .end = -1, .flags = 3, .params = {F(1), 0, 0}}})), 0u);
  Run(1);
  Mm().TraX = 7.0f;  // a state that a reset or an apply would show
  for (int frame = 2; frame <= 20; ++frame) {
    Run(1);
    ASSERT_EQ(Inner()[12], 0.0f) << frame;
    ASSERT_EQ(Mm().TraX, 7.0f) << frame;
  }
  Run(1);  // Counter - 1 reaches 20
  EXPECT_EQ(Mm().TraX, 20.0f);
  EXPECT_EQ(Inner()[12], 20.0f);
  // The accelerated form counts n from the small effect's start time.
  system_->EffectEraseAll();
  ASSERT_NE(Put(Rows({{.id = 53, .params = {F(2), F(1), 0, 0, 0, 0}}})), 0u);
  Run(2);
  EXPECT_EQ(Mm().TraX, 5.0f);
}

TEST_F(TransformMomentum, GoalIsClosedInOnFromTheMasterMatrix) {
  const u32 h = Put(Rows({{.id = 1504, .params = {F(10), F(-4), F(2), F(1), F(0.5f)}}}));
  ASSERT_NE(h, 0u);
  alignas(16) f32 master[16];
  KdMatrixUnit(master);
  master[12] = 3.0f;
  ASSERT_EQ(system_->EffectSetMasterMatrix(h, master), 1);
  Run(1);
  EXPECT_EQ(Mm().TraX, 0.0f);  // the fraction starts at 0
  Run(1);
  EXPECT_FLOAT_EQ(Mm().TraX, 3.5f);  // half of 10 - 3
  Run(40);
  alignas(16) f32 world[16];
  KdMatrixMul(world, Small()->CopiedMatrix, Inner());
  EXPECT_NEAR(world[12], 10.0f, 1e-4f);
  EXPECT_NEAR(world[13], -4.0f, 1e-4f);
  EXPECT_NEAR(world[14], 2.0f, 1e-4f);
}

TEST_F(TransformMomentum, RotateEraseClearsTheRotationBuiltSoFar) {
  ASSERT_NE(Put(Rows({{.id = 2, .params = {90, 0, 0}}, {.id = 22, .params = {F(4), 0, 0}}, {.id = 49, .params = {1}}})), 0u);
  Run(1);
  for (int i : {0, 5, 10}) EXPECT_NEAR(Inner()[i], 1.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(Inner()[12]) + std::fabs(Inner()[13]) + std::fabs(Inner()[14]), 4.0f, 1e-5f);
}

}  // namespace
