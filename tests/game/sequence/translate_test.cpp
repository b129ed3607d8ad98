// Easing curves at worked points.
#include <gtest/gtest.h>

#include "game/sequence/translate.h"

namespace {

struct EaseCase {
  int curve;
  f32 t;
  f32 ease;  // expected share of the way from start to end
};

// The sine curve runs through the system's table sine; a few thousandths of slack.
constexpr f32 kTolerance = 2e-3f;

TEST(Easing, CurvesAtWorkedPoints) {
  const EaseCase cases[] = {
      {0, 0.25f, 0.25f},  {0, 1.0f, 1.0f},     {1, 0.5f, 0.25f},   {1, 1.5f, 2.25f},
      {2, 0.25f, 0.5f},   {2, 1.0f, 1.0f},     {3, 0.5f, 0.5f},    {3, 0.0f, 0.0f},
      {3, 1.0f, 1.0f},    {3, 0.25f, 0.14645f}, {3, 0.75f, 0.85355f},
      {7, 0.3f, 0.3f},    {-1, 0.6f, 0.6f},    {0, 1.5f, 1.5f},  // t is not clamped
  };
  for (const EaseCase& c : cases) {
    EXPECT_NEAR(CalculateTranslateRate(c.curve, 0.0f, 1.0f, c.t), c.ease, kTolerance)
        << "curve " << c.curve << " t " << c.t;
    EXPECT_NEAR(CalculateTranslateRate(c.curve, 10.0f, -10.0f, c.t), 10.0f - 20.0f * c.ease,
                20 * kTolerance)
        << "curve " << c.curve << " t " << c.t;
  }
}

TEST(Easing, AdvanceMovesThreeAxesAndKeepsW) {
  const KdPoint from{0.0f, 10.0f, -4.0f, 1.0f};
  const KdPoint to{8.0f, 20.0f, 4.0f, 1.0f};
  KdPoint out{99.0f, 99.0f, 99.0f, 7.0f};
  CalculateTranslateAdvance(&out, &from, &to, 1, 0.5f);
  EXPECT_FLOAT_EQ(out.x, 2.0f);
  EXPECT_FLOAT_EQ(out.y, 12.5f);
  EXPECT_FLOAT_EQ(out.z, -2.0f);
  EXPECT_FLOAT_EQ(out.w, 7.0f);
}

}  // namespace
