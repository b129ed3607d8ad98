// The texture scroll and the flicker and effect-time scales run through the kernel: offsets that
// wrap one unit per frame, scales drawn from known KdRandom draws, and what stays after the window.
#include <gtest/gtest.h>

#include <vector>

#include "momentum_scene.h"
#include "veldra/vd_object3d.h"

namespace {

using fixture::MomentumRow;
using tltest::F;
using tltest::I;

// Adds nothing to MomentumScene but a suite name. Each test starts on a fresh kernel with the
// KdRandom stream reset in SetUp, which the exact comparisons with draws below rely on.
class ScaleScrollMomentum : public tltest::MomentumScene {};

TEST_F(ScaleScrollMomentum, UvOffsetStepsAndLosesOneUnitPerFrame) {
  struct Case {
    const char* name;
    f32 speed, change;
    s32 stop;
    std::vector<f32> u;
  };
  // At most one unit comes off per frame: 0.9 + 0.3 = 1.2 becomes 0.2, -0.8 - 0.4 = -1.2 becomes
  // -0.2, but 2.5 only drops to 1.5.
  const std::vector<Case> cases = {
      {"upward", 0.3f, 0.0f, 0, {0.3f, 0.6f, 0.9f, 0.2f, 0.5f}},
      {"downward", -0.4f, 0.0f, 0, {-0.4f, -0.8f, -0.2f, -0.6f}},
      {"one unit off only", 2.5f, 0.0f, 0, {1.5f}},
      // Factor 1 - 0.5c: 1, 0.5, 0, -0.5 (held at 0 with the stop word).
      {"slowing, turning back", 0.2f, -0.5f, 0, {0.2f, 0.3f, 0.3f, 0.2f}},
      {"slowing, stopping", 0.2f, -0.5f, 1, {0.2f, 0.3f, 0.3f, 0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Small() reads the first effect alive, so the previous case's effect has to go before the
    // next one is put.
    system_->EffectEraseAll();
    // v gets the opposite speed, so each case also checks the other direction of wrapping.
    ASSERT_NE(Put(Rows({{.id = 506, .params = {F(c.speed), F(-c.speed), F(c.change), I(c.stop)}}})), 0u);
    for (f32 want : c.u) {
      Run(1);
      ASSERT_NE(Small()->pVdObj, nullptr);
      f32 u, v;
      Small()->pVdObj->GetUvOffset(&u, &v);
      EXPECT_NEAR(u, want, 1e-5f);
      EXPECT_NEAR(v, -want, 1e-5f);
    }
  }
}

// The window holds frame 0 only: the first Run scrolls to 0.25, the second falls outside and puts
// both offsets back to 0.
TEST_F(ScaleScrollMomentum, UvScrollOutsideItsWindowResetsAndLeavesAnObjectlessSmallEffectAlone) {
  ASSERT_NE(Put(Rows({{.id = 506, .start = 0, .end = 0, .flags = 1, .params = {F(0.25f), F(0.5f), 0, 0}}})), 0u);
  Run(1);
  f32 u, v;
  Small()->pVdObj->GetUvOffset(&u, &v);
  EXPECT_EQ(u, 0.25f);
  Run(1);
  Small()->pVdObj->GetUvOffset(&u, &v);
  EXPECT_EQ(u, 0.0f);
  EXPECT_EQ(v, 0.0f);
  VdObject3D* obj = Small()->pVdObj;
  // With no object to scroll, the frame must still return 1, which Run asserts. The pointer is put
  // back afterwards so the small effect ends with the object it had.
  Small()->pVdObj = nullptr;
  Run(1);
  Small()->pVdObj = obj;
}

TEST_F(ScaleScrollMomentum, FlickerScalesFollowTheirDrawsAndSignModes) {
  struct Case {
    const char* name;
    MomentumRow row;
    int draws;
    // The expected scales from the draws d.
    std::vector<f32> (*want)(const std::vector<f32>& d);
  };
  const std::vector<Case> cases = {
      {"equal, adding", {.id = 507, .params = {F(2), 1}}, 1,
       [](const std::vector<f32>& d) { return std::vector<f32>{2 * d[0], 2 * d[0], 2 * d[0]}; }},
      {"equal, a coin per axis after the one draw", {.id = 507, .params = {F(2), 0}}, 4,
       [](const std::vector<f32>& d) {
         std::vector<f32> s;
         // d[0] is the shared size and d[1] to d[3] are the coins: with d[0] = 0.4 an axis gets
         // -0.8 for a coin up to 0.5, else 0.8.
         for (int a = 1; a <= 3; ++a) s.push_back(d[a] <= 0.5f ? -(d[0] * 2) : d[0] * 2);
         return s;
       }},
      {"around one per axis, subtracting", {.id = 508, .params = {F(1), F(2), F(3), I(-1)}}, 3,
       [](const std::vector<f32>& d) { return std::vector<f32>{1 - d[0], 1 - 2 * d[1], 1 - 3 * d[2]}; }},
      {"around one per axis, coin before each draw", {.id = 508, .params = {F(1), F(2), F(3), 0}}, 6,
       [](const std::vector<f32>& d) {
         std::vector<f32> s;
         for (int a = 0; a < 3; ++a) {
           // Axis a uses the pair d[2a], d[2a + 1], coin first; for z that is coin d[4] and size 3
           // * d[5].
           const f32 x = (a + 1) * d[2 * a + 1];
           s.push_back(d[2 * a] <= 0.5f ? 1 - x : 1 + x);
         }
         return s;
       }},
      {"around one, equal, one coin", {.id = 509, .params = {F(4), 0}}, 2,
       [](const std::vector<f32>& d) {
         // Here the size is drawn before the coin, the reverse of the per-axis form above.
         const f32 s = d[1] <= 0.5f ? 1 - d[0] * 4 : 1 + d[0] * 4;
         return std::vector<f32>{s, s, s};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_->EffectEraseAll();
    // Must come before Put: RowDraws runs and erases an effect of its own, then resets the stream
    // so that this row sees the same draws.
    const std::vector<f32> d = RowDraws(c.draws);
    ASSERT_NE(Put(Rows({c.row})), 0u);
    Run(1);
    const std::vector<f32> want = c.want(d);
    EXPECT_EQ((std::vector<f32>{Mm().SclX, Mm().SclY, Mm().SclZ}), want);
    // Elements 0 and 5 are the x and y diagonal of the matrix, so the scales must also reach the
    // small effect and not just the row.
    EXPECT_EQ(Inner()[0], want[0]);
    EXPECT_EQ(Inner()[5], want[1]);
  }
}

TEST_F(ScaleScrollMomentum, ConstantEqualityDrawsAlsoOutsideItsWindow) {
  // Row 1 shows which draw it gets: the flicker row takes one in every frame.
  ASSERT_NE(Put(Rows({{.id = 509, .start = 0, .end = 0, .flags = 1, .params = {F(1), 1}},
                      {.id = 26, .params = {F(1), 0, 0, 1}}})),
            0u);
  Run(1);
  std::vector<f32> d;
  ee::ResetRand();
  for (int i = 0; i < 64; ++i) d.push_back(KdRandom());
  // Find where the stream stands by the translation the second row took on the first frame.
  size_t at = 0;
  while (at < d.size() && d[at] != Mm(1).TraX) ++at;
  // Fails both when the translation matched no draw (at is 64) and when d[at + 2] would lie past
  // the list.
  ASSERT_LT(at + 2, d.size());
  ee::ResetRand();
  // Listing 64 draws moved the stream, so it is replayed to just after d[at]. With at = 3, the
  // flicker row then takes d[4] and row 1 takes d[5]; without the flicker's draw, row 1 would get
  // d[4].
  for (size_t i = 0; i <= at; ++i) KdRandom();
  Run(1);
  EXPECT_EQ(Mm(0).SclX, 1.0f);   // outside the window: reset
  EXPECT_EQ(Mm(1).TraX, d[at + 2]);  // one draw taken by the flicker row first
}

TEST_F(ScaleScrollMomentum, GrowingScaleCountsEffectTime) {
  ASSERT_NE(Put(Rows({{.id = 510, .params = {F(0.1f), F(-0.1f), 0}}})), 0u);
  // The first frame counts as 0, so the eleventh counts 10: 1 + 10 * 0.1 = 2 and 1 - 10 * 0.1 = 0.
  Run(11);
  EXPECT_NEAR(Mm().SclX, 2.0f, 1e-6f);
  EXPECT_NEAR(Mm().SclY, 0.0f, 1e-6f);
  EXPECT_EQ(Mm().SclZ, 1.0f);
}

TEST_F(ScaleScrollMomentum, LastRandomScaleStaysAfterTheWindowOnlyWithBitOne) {
  for (u32 flags : {1u, 3u}) {
    SCOPED_TRACE(flags);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({{.id = 508, .start = 0, .end = 2, .flags = flags, .params = {F(1), F(1), F(1), 1}}})), 0u);
    Run(3);
    const f32 last = Mm().SclX;
    // A scale of exactly 1 would look the same kept or reset, so the check below needs a last
    // scale above 1.
    ASSERT_GT(last, 1.0f);
    Run(2);
    EXPECT_EQ(Mm().SclX, flags == 3 ? last : 1.0f);
    EXPECT_EQ(Inner()[0], flags == 3 ? last : 1.0f);
  }
}

}  // namespace
