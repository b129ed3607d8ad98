// Magic barriers in a running stage: the 300-unit near range and its fades, seals broken by
// linked destructibles, the enemy list checked only in sight, appearance by trigger box or
// approach, and blows that only flick.
#include <gtest/gtest.h>

#include <vector>

#include "game/gimmicks/gm_destroy.h"
#include "game/gimmicks/gm_kekkai.h"
#include "gimmick_breakable_fixture.h"

namespace {

using namespace gimmicktest;

// Each element needs its own id, since Make and ElementOf pick it out by that number. kSeal1 also
// goes into the breaker's parameters as a value, which is how the two get linked.
constexpr u16 kSeal0 = kFirstTestElement;
constexpr u16 kSeal1 = kFirstTestElement + 1;
constexpr u16 kEnemies0 = kFirstTestElement + 2;
constexpr u16 kPermanent = kFirstTestElement + 3;
constexpr u16 kAppearBox = kFirstTestElement + 4;
constexpr u16 kAppearFar = kFirstTestElement + 5;
constexpr u16 kAppearNoBox = kFirstTestElement + 6;
constexpr u16 kBreaker = kFirstTestElement + 7;
constexpr u16 kHugeList = kFirstTestElement + 8;

// Type, seal count, enemy count, clip mode (6: out of sight past 200), then p18 on.
std::vector<u32> Barrier(f32 type, f32 seal, f32 m, f32 clip, std::vector<f32> from18 = {}) {
  // These ten values fill p8 to p17, so whatever the caller passes in from18 lands at p18. Adding
  // or dropping one here would shift the box and enemy list of every element below.
  std::vector<f32> v = {type, seal, m, 0, 0, 0, 0, 0, 0, clip};
  v.insert(v.end(), from18.begin(), from18.end());
  return Params(kShapesPackage, v);
}

class BarrierTest : public BreakableStage {
 protected:
  void SetUp() override {
    // What p18 on means depends on the type: for type 2 a leading 1 announces a trigger box in the
    // six values after it, for type 1 the enemy ids start there directly. Clip mode 6 is given
    // only to the two barriers whose test needs them out of sight.
    StartBreakables({Element(kSeal0, Barrier(0, 0, 0, 6)), Element(kSeal1, Barrier(0, 1, 0, 0)),
                     Element(kEnemies0, Barrier(1, 0, 0, 6)), Element(kPermanent, Barrier(3, 0, 0, 0)),
                     Element(kAppearBox, Barrier(2, 0, 0, 0, {1, -5, -5, -5, 10, 10, 10})),
                     Element(kAppearFar, Barrier(2, 0, 0, 0, {1, 995, -5, -5, 10, 10, 10})),
                     Element(kAppearNoBox, Barrier(2, 0, 0, 0)),
                     // Every piece flies, fade 2, counting in the seal of kSeal1.
                     Element(kBreaker, ParamsAt(kPiecesPackage, 37,
                                                {{8, 3}, {9, 3}, {14, 2}, {20, 1}, {32, 1}, {33, kSeal1}})),
                     // An enemy list of a thousand million entries: two listed enemies are all there are.
                     Element(kHugeList, Barrier(1, 0, 1.0e9f, 0, {4, 5}))});
    player_ = MakePlayer();
  }
  static bool HasBody(const PutKekkaiObject2* b) { return b->GetSlot(CStageObject::SLOT_BODY).link != nullptr; }
  // Calls the barrier's own Main, one call a frame, so nothing else in the stage moves on between
  // steps.
  static void Steps(PutKekkaiObject2* b, int n) {
    for (int i = 0; i < n; ++i) b->Main();
  }
  CPlayer* player_ = nullptr;
};

TEST_F(BarrierTest, BeyondThreeHundredItFadesOutButKeepsItsCollision) {
  struct Case {
    f32 x;
    s32 near;
    f32 alpha;  // after one frame from opaque
  };
  // 299 and 301 straddle the near limit. Past it one frame takes 0.01 from an opaque barrier,
  // giving 0.99.
  for (const Case& c : std::vector<Case>{{0, 1, 1.0f}, {299, 1, 1.0f}, {301, 0, 0.99f}, {1000, 0, 0.99f}}) {
    SCOPED_TRACE(c.x);
    Place(player_, {c.x, 0, 0, 1});
    auto* b = Make<PutKekkaiObject2>(kPermanent);
    EXPECT_EQ(b->GetState(), GM_KEKKAI_STANDING);
    b->Main();
    EXPECT_EQ(b->GetNear(), c.near);
    EXPECT_FLOAT_EQ(b->GetAlpha(), c.alpha);
    ASSERT_TRUE(HasBody(b));
    EXPECT_FALSE(Disabled(b->GetSlot(CStageObject::SLOT_BODY)));
    // A full fade takes about 100 frames at 0.01 each, so 200 also shows that alpha stops exactly
    // at 0 or 1 instead of running past.
    Steps(b, 200);
    EXPECT_EQ(b->GetAlpha(), c.near ? 1.0f : 0.0f);
    EXPECT_TRUE(HasBody(b));
    EXPECT_EQ(b->GetState(), GM_KEKKAI_STANDING);
    delete b;
  }
}

// Both conditions are already met when the barrier is made, so only being out of sight at 1000
// holds it back. Breaking then takes two frames: the first changes the state with the body still
// in place, the second lets the body go and starts the fade.
TEST_F(BarrierTest, ASealOfZeroAndAnEmptyEnemyListBreakOnTheFirstFrameInSight) {
  for (u16 id : {kSeal0, kEnemies0}) {
    SCOPED_TRACE(id);
    Place(player_, {1000, 0, 0, 1});
    auto* b = Make<PutKekkaiObject2>(id);
    Steps(b, 5);
    EXPECT_EQ(b->GetState(), GM_KEKKAI_STANDING);
    Place(player_, {0, 0, 0, 1});
    Steps(b, 1);
    EXPECT_EQ(b->GetState(), GM_KEKKAI_BREAKING);
    EXPECT_TRUE(HasBody(b));
    Steps(b, 1);
    EXPECT_EQ(b->GetState(), GM_KEKKAI_FADING);
    EXPECT_FALSE(HasBody(b));
    // The bound keeps a barrier that never finishes from hanging the test. A killed one is still
    // deleted here.
    for (int i = 0; i < 200 && !Killed(b); ++i) b->Main();
    EXPECT_TRUE(Killed(b));
    delete b;
  }
}

TEST_F(BarrierTest, ASealBreaksWhenItsLinkedDestructiblesHaveCountedUpToIt) {
  auto* b = Make<PutKekkaiObject2>(kSeal1);
  auto* d = Make<PutDestroyObject>(kBreaker);
  ASSERT_EQ(d->GetLinked(), ElementOf(kSeal1));
  Blow(d, 5);
  // The destructible must step before the barrier: its count then reaches 1, the seal's target, in
  // time for the barrier to break in that same frame. The other way round the barrier would lag by
  // a frame and the check inside the loop would fail.
  for (int i = 0; i < 20 && !Killed(d); ++i) {
    d->Main();
    b->Main();
    EXPECT_EQ(b->GetState(), Killed(d) ? GM_KEKKAI_BREAKING : GM_KEKKAI_STANDING);
  }
  EXPECT_TRUE(Killed(d));
  EXPECT_EQ(ElementOf(kSeal1)->link, 1u);
  delete d;
  delete b;
}

TEST_F(BarrierTest, AHiddenBarrierAppearsTheFrameAfterThePlayerEntersItsBoxThenFadesIn) {
  auto* b = Make<PutKekkaiObject2>(kAppearBox);
  auto* far = Make<PutKekkaiObject2>(kAppearFar);
  for (auto* x : {b, far}) {
    EXPECT_EQ(x->GetState(), GM_KEKKAI_HIDDEN);
    EXPECT_EQ(x->GetAlpha(), 0.0f);
    EXPECT_FALSE(HasBody(x));
    ASSERT_NE(x->GetBoxLink(), nullptr);
  }
  Steps(far, 3);
  EXPECT_EQ(far->GetState(), GM_KEKKAI_HIDDEN);
  // The first frame only notices the player; body and weak point are both attached on the second.
  b->Main();
  EXPECT_EQ(b->GetState(), GM_KEKKAI_APPEARING);
  EXPECT_FALSE(HasBody(b));
  b->Main();
  EXPECT_EQ(b->GetState(), GM_KEKKAI_STANDING);
  EXPECT_TRUE(HasBody(b));
  EXPECT_NE(b->GetSlot(CStageObject::SLOT_WEAK).link, nullptr);
  // Fading in starts with the first standing frame, 0.01 a frame.
  EXPECT_EQ(b->GetAlpha(), 0.0f);
  // Ten further frames at 0.01 make 0.1, compared with a tolerance because the sum is built up in
  // floats.
  Steps(b, 10);
  EXPECT_NEAR(b->GetAlpha(), 0.1f, 1e-5f);
  delete far;
  delete b;
}

TEST_F(BarrierTest, WithoutABoxItAppearsByItsApproachShape) {
  auto* b = Make<PutKekkaiObject2>(kAppearNoBox);
  EXPECT_EQ(b->GetBoxFlag(), 0);
  EXPECT_EQ(b->GetBoxLink(), nullptr);
  EXPECT_NE(b->GetSlot(CStageObject::SLOT_AREA).link, nullptr);
  Steps(b, 3);
  EXPECT_EQ(b->GetState(), GM_KEKKAI_HIDDEN);
  // With no box, stepping alone never reveals the barrier. The approach call does, and the next
  // frame drops the area shape and attaches the body.
  EXPECT_EQ(b->CallApproach(nullptr), 1);
  EXPECT_EQ(b->GetState(), GM_KEKKAI_APPEARING);
  b->Main();
  EXPECT_EQ(b->GetSlot(CStageObject::SLOT_AREA).link, nullptr);
  EXPECT_TRUE(HasBody(b));
  delete b;
}

TEST_F(BarrierTest, ABlowOnlyFlicksAndAnswersZero) {
  // The permanent type has no seal or enemy list to break it, so any change of state would come
  // from the blow.
  auto* b = Make<PutKekkaiObject2>(kPermanent);
  SPowerData power{};
  power.Set(100, ATTACK_ATTRI_BLOW1, 127, 0);
  KdPoint at{0, 0, 0, 1};
  SCollisionData c{};
  c.Init(nullptr, &at, &power);
  EXPECT_EQ(b->CallDamage(&c), 0);
  EXPECT_EQ(c.hit, HIT_STATE_FLICK);
  b->Main();
  EXPECT_EQ(b->GetState(), GM_KEKKAI_STANDING);
  EXPECT_TRUE(HasBody(b));
  delete b;
}

TEST_F(BarrierTest, AnEnemyCountBeyondTheParametersIsHeldToThem) {
  auto* b = Make<PutKekkaiObject2>(kHugeList);
  // The count of 1.0e9 is cut to the 20 places from p18 on, which keeps the last index, 19, inside
  // the parameters; places not filled in read as 0.
  ASSERT_EQ(b->GetEnemyCount(), 20);  // the parameters the element holds
  EXPECT_EQ(b->GetEnemy(0), 4);
  EXPECT_EQ(b->GetEnemy(1), 5);
  EXPECT_EQ(b->GetEnemy(19), 0);
  // No listed enemy has been killed.
  Steps(b, 3);
  EXPECT_EQ(b->GetState(), GM_KEKKAI_STANDING);
  delete b;
}

}  // namespace
