// A jet vent in a running stage: its rhythm of pause, warning, growth, hold and shrink, the checks
// of its capsule in each state, the player's 90-check rest, its four directions and its sight.
#include <gtest/gtest.h>

#include <vector>

#include "game/gimmicks/gm_jet.h"
#include "gimmick_fixture.h"

namespace {

using namespace gimmicktest;

constexpr u16 kJet = kFirstTestElement;
constexpr u16 kTarget = kFirstTestElement + 1;

// Parameters 8 to 17: direction, radius, damage, hold, pause, length term, kind, growth, delay, clip.
std::vector<u32> JetParams(f32 direction, f32 growth = 4, f32 delay = 0, f32 clip = 0, f32 kind = 1) {
  return Params(0, {direction, 1, 30, 3, 5, 4, kind, growth, delay, clip});
}

// A stage object whose hit shape (a box of 2 around its point) counts the attacks it takes.
class Target : public GM_ObjectBase {
 public:
  Target(TlTask* parent, MapArrange* arrange, MapElement* element) : GM_ObjectBase(parent, arrange, element) {
    Gm_CreateCollision(0);
    _gm_skipCol = 0;
  }
  int CallDamage(SCollisionData*) override {
    ++hits;
    return 1;
  }
  int hits = 0;
};

class GimmickJet : public GimmickStage {
 protected:
  void StartWith(std::vector<u32> jet, std::array<f32, 3> target = {0, 0, 0}) {
    Start({Element(kJet, std::move(jet)), Element(kTarget, Params(kShapesPackage), target)});
  }
};

TEST_F(GimmickJet, TheCapsuleChecksWhileGrowingHeldAndShrinkingOnly) {
  StartWith(JetParams(0));
  auto* target = Make<Target>(kTarget);
  auto* jet = Make<PutJetDamage>(kJet);
  EXPECT_EQ(jet->GetFullLength(), 20.0f);
  EXPECT_EQ(jet->GetStep(), 5.0f);
  // Pause 5 frames, warning 35, growth 4 of 5, hold 3, shrink 4, then the pause again.
  struct Span {
    int frames;
    s32 state;  // during the span's frames (after each)
    bool checks;
  } spans[] = {{5, PutJetDamage::PAUSE, false},   {1, PutJetDamage::WARNING, false},
               {34, PutJetDamage::WARNING, false}, {1, PutJetDamage::GROWING, false},
               {3, PutJetDamage::GROWING, true},  {1, PutJetDamage::HELD, true},
               {2, PutJetDamage::HELD, true},     {1, PutJetDamage::SHRINKING, true},
               {3, PutJetDamage::SHRINKING, true}, {1, PutJetDamage::PAUSE, true},
               {4, PutJetDamage::PAUSE, false}};
  int frame = 0;
  for (const Span& s : spans) {
    for (int i = 0; i < s.frames; ++i, ++frame) {
      const int before = target->hits;
      jet->Main();
      ASSERT_EQ(jet->GetState(), s.state) << frame;
      ASSERT_EQ(target->hits - before, s.checks ? 1 : 0) << frame;
    }
  }
  EXPECT_EQ(jet->GetLength(), 0.0f);
  EXPECT_EQ(jet->GetTotalFrames(), static_cast<u32>(frame));
}

TEST_F(GimmickJet, ThePlayerIsHitAtMostOnceEvery90ChecksAndTheKindsSetThePower) {
  StartWith(JetParams(0), {0, 0, 500});
  CPlayer* player = MakePlayer();
  auto* jet = Make<PutJetDamage>(kJet);
  std::vector<int> hits;
  for (int check = 0; check < 200; ++check) {
    Place(player, {0, 0, 0, 1});
    const s32 before = jet->GetCooldown();
    jet->CheckToHit();
    if (jet->GetCooldown() > before) hits.push_back(check);
  }
  EXPECT_EQ(hits, (std::vector<int>{0, 90, 180}));
  EXPECT_EQ(jet->GetKind().loopSound, 113u);
  EXPECT_EQ(jet->GetPower().life, 30);
  EXPECT_EQ(jet->GetPower().rateClass, 2);
  EXPECT_EQ(jet->GetPower().statusFrames, 120);
  TearDown();
  StartWith(JetParams(0, 4, 0, 0, 0));
  jet = Make<PutJetDamage>(kJet);
  jet->CheckToHit();
  EXPECT_EQ(jet->GetKind().startEffect, 1699080u);
  EXPECT_EQ(jet->GetPower().life, 1000);
  EXPECT_EQ(jet->GetPower().attribute, 4);
  EXPECT_EQ(jet->GetPower().rateClass, 5);
  EXPECT_EQ(jet->GetPower().statusFrames, 0);
  EXPECT_EQ(jet->GetPower().damageOffStop, 1);
}

TEST_F(GimmickJet, TheCapsuleRunsAlongItsDirectionAndAnUnknownOneHasNoLength) {
  struct Case {
    f32 direction;
    KdPoint end;
  } cases[] = {{0, {20, 0, 0, 1}}, {1, {-20, 0, 0, 1}}, {2, {0, 0, -20, 1}}, {3, {0, 0, 20, 1}}, {4, {0, 0, 0, 1}},
               {-1, {0, 0, 0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    StartWith(JetParams(c.direction));
    auto* jet = Make<PutJetDamage>(kJet);
    for (int i = 0; i < 45 && jet->GetState() != PutJetDamage::HELD; ++i) jet->Main();
    ASSERT_EQ(jet->GetState(), PutJetDamage::HELD);
    const KdCollisionCapsule& cap = jet->GetCapsule();
    EXPECT_EQ(cap.c1.x, 0.0f);
    EXPECT_EQ(cap.c2.x, c.end.x);
    EXPECT_EQ(cap.c2.z, c.end.z);
    EXPECT_EQ(cap.r, 1.0f);
    TearDown();
  }
}

TEST_F(GimmickJet, GrowthOverNoFramesTakesOneFrame) {
  StartWith(JetParams(0, 0));
  auto* jet = Make<PutJetDamage>(kJet);
  EXPECT_EQ(jet->GetStep(), jet->GetFullLength());
}

TEST_F(GimmickJet, OutOfSightNoTimePassesAndComingBackRestartsFromTheDelay) {
  // Clip mode 6: out of sight beyond 200 from the player.
  StartWith(JetParams(0, 4, 3, 6));
  CPlayer* player = MakePlayer({0, 0, 0, 1});
  auto* jet = Make<PutJetDamage>(kJet);
  EXPECT_EQ(jet->GetState(), PutJetDamage::DELAY);
  for (int i = 0; i < 44; ++i) jet->Main();  // delay 3, pause 5, warning 35, one step of growth
  ASSERT_EQ(jet->GetState(), PutJetDamage::GROWING);
  const u32 total = jet->GetTotalFrames();
  Place(player, {0, 0, 1000, 1});
  for (int i = 0; i < 50; ++i) jet->Main();
  EXPECT_EQ(jet->GetTotalFrames(), total);
  EXPECT_EQ(jet->GetLength(), 0.0f);
  Place(player, {0, 0, 0, 1});
  jet->Main();
  EXPECT_EQ(jet->GetState(), PutJetDamage::DELAY);
  EXPECT_EQ(jet->GetFrames(), 1u);
}

}  // namespace
