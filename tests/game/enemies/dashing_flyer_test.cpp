// The dashing flyer and its kin in a running stage: the light shot and the body strike refused off
// the hovering height while the heavy shot and the dash still start, the dash's length, direction
// draw and kept direction, the pitch that levels after a strike, the bullets' ends (the heavy one
// shakes the camera wherever it lands), the start height kept without a hovering height, the hit
// positions of the kin and the factory's seven classes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <typeinfo>
#include <vector>

#include "ee/rand.h"
#include "game/enemies/ec218.h"
#include "game/enemies/enemy_factory.h"
#include "flyer_scene.h"

namespace {

using namespace flyertest;

constexpr int kAnimDash = 6;

class DashingFlyers : public FlyerScene {
 protected:
  CEc218* Spawn218(const fixture::EnemyPackage& p, KdPoint at = kFlyerAt, s16 type = 218) {
    return SpawnAs<CEc218>(type, p, at);
  }
  static CEc218Animation* Anim(CEc218* e) { return static_cast<CEc218Animation*>(e->GetAnimation()); }
  // Power-on draws skipped until the next Rd(0, 5) answers `want`.
  static void NextDashDraw(int want) {
    // Rd(0, 5) is taken as the draw mod 6, so the search below tests the raw draws for that
    // remainder.
    std::vector<s32> d;
    ee::ResetRand();
    for (int i = 0; i < 200; ++i) d.push_back(ee::Rand());
    int skip = 0;
    while (d[skip] % 6 != want) ++skip;
    // Recording used up 200 draws, so the generator goes back to the start and drops just the ones
    // before the match. With the match at index 4, four are dropped and the fifth is what the dash
    // gets.
    ee::ResetRand();
    for (int i = 0; i < skip; ++i) ee::Rand();
  }
};

TEST_F(DashingFlyers, OffItsHeightItNeverShootsLightlyOrStrikesYetShootsHeavilyAndDashes) {
  struct Case {
    const char* why;
    f32 height;  // p[15]
    // Action steps expected over the run, idle left out. Off the height 14 and 15 must be missing
    // while 11 and 16 still come.
    std::set<int> want;
  };
  const Case cases[] = {
      {"hovering 20 above the player at the floor: outside the band", 20.0f, {11, 16}},
      {"holding the start height: inside the band", 0.0f, {11, 14, 15, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CEc218* e = Spawn218(Flyer([&](R& r) {
      r.Float(Pec(15), c.height);
      // These words and the dash length are the same in both cases, so the height alone accounts
      // for a step that is missing.
      for (int w : {8, 9, 11, 12}) r.Int(Pec(w), 3);
      r.Float(Pec(22), 3.0f);
    }));
    ASSERT_TRUE(Started(e));
    // A set is enough because the steps come in random order. The 800 frames give each expected
    // step time to turn up.
    std::set<int> seen;
    for (int f = 0; f < 800; ++f) {
      Frames(1);
      seen.insert(e->GetActionStep());
      // Leaving range 1 would change what may start, and a missing step would then say nothing
      // about the height.
      EXPECT_EQ(e->GetRangeState(), 1);
    }
    seen.erase(ENEMY_STEP_NORMAL);
    EXPECT_EQ(seen, c.want);
    Remove(e);
  }
}

// Calls the DASH handler by hand instead of running frames, so nothing else moves the flyer and
// the velocity is the plain sum of the pushes.
TEST_F(DashingFlyers, ADashLastsItsFramesAndPushesEveryOneOfThemInTheDrawnDirection) {
  struct Case {
    const char* why;
    // The fraction is dropped: 1.9 still gives a single push.
    f32 frames;  // p[22]
    int draw;
    // The ENTER call counts as the first answer, so a dash of three frames is one ENTER and two
    // FRAME messages.
    int answers;  // handler answers before the step returns to 0
    KdVector push;  // per frame, in the world (the flyer faces +z)
  };
  const Case cases[] = {
      {"one frame: back to step 0 in the frame it starts, after one push", 1.9f, 0, 1, {0, 0, 2, 0}},
      {"three frames forward", 3.0f, 2, 3, {0, 0, 2, 0}},
      {"draw 3 goes right", 2.0f, 3, 2, {2, 0, 0, 0}},
      {"draw 4 goes left", 2.0f, 4, 2, {-2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CEc218* e = Spawn218(Flyer([&](R& r) {
      r.Float(Pec(21), 2.0f);
      r.Float(Pec(22), c.frames);
    }));
    ASSERT_TRUE(Idle(e));
    // The step is set to the dash first, so that finding it back at normal afterwards shows the
    // handler itself reset it.
    e->SetActionStep(ENEMY_STEP_DASH);
    *e->GetVelocity() = KdVector{0, 0, 0, 0};
    // Placed right before ENTER, where the direction is drawn; another draw in between would use
    // up the chosen one.
    NextDashDraw(c.draw);
    std::vector<int> answers{Anim(e)->DASH(ANIM_MSG_ENTER, 0)};
    while (answers.back() != ANIM_RET_END && answers.size() < 10) answers.push_back(Anim(e)->DASH(ANIM_MSG_FRAME, 0));
    EXPECT_EQ(static_cast<int>(answers.size()), c.answers);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    const KdVector* v = e->GetVelocity();
    // The velocity was zeroed before the dash and adds up over the answers: draw 3 pushes 2 along
    // x twice and ends at 4, three frames forward end at z 6.
    EXPECT_NEAR(v->x, c.push.x * static_cast<f32>(c.answers), 1e-4f);
    EXPECT_NEAR(v->y, 0.0f, 1e-4f);
    EXPECT_NEAR(v->z, c.push.z * static_cast<f32>(c.answers), 1e-4f);
    Remove(e);
  }
}

// One flyer makes all the dashes, because the direction has to survive from one dash to the next.
TEST_F(DashingFlyers, ADrawOfFiveRepeatsThePreviousDashAndTheFirstSuchDashStaysPut) {
  CEc218* e = Spawn218(Flyer([](R& r) {
    r.Float(Pec(21), 2.0f);
    // With a length of one frame, ENTER both pushes and ends the dash, so one call per row is
    // enough.
    r.Float(Pec(22), 1.0f);
  }));
  ASSERT_TRUE(Idle(e));
  // The order of the rows matters. A 5 takes its expected x from the row before it: 3 gives 2 and
  // the next 5 gives 2 again, 4 gives -2 and so does the last 5. The opening 5 has no earlier
  // direction and gives 0.
  const struct {
    int draw;
    f32 x;
  } dashes[] = {{5, 0.0f}, {3, 2.0f}, {5, 2.0f}, {4, -2.0f}, {5, -2.0f}};
  for (const auto& d : dashes) {
    SCOPED_TRACE(d.draw);
    *e->GetVelocity() = KdVector{0, 0, 0, 0};
    e->SetActionStep(ENEMY_STEP_DASH);
    NextDashDraw(d.draw);
    EXPECT_EQ(Anim(e)->DASH(ANIM_MSG_ENTER, 0), ANIM_RET_END);
    EXPECT_NEAR(e->GetVelocity()->x, d.x, 1e-4f);
    EXPECT_NEAR(e->GetVelocity()->z, 0.0f, 1e-4f);
  }
}

TEST_F(DashingFlyers, DashesStartInTheFrameLoopAndEndBackInIdle) {
  CEc218* e = Spawn218(Flyer([](R& r) {
    r.Float(Pec(21), 0.5f);
    r.Float(Pec(22), 4.0f);
  }));
  ASSERT_TRUE(Idle(e));
  e->SetActionStep(ENEMY_STEP_DASH);
  // Waiting for the dash animation first keeps the next wait from being met by the idle the flyer
  // was in already.
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimDash; }, 5));
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE; }, 10));
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
}

TEST_F(DashingFlyers, ThePitchIsFreeInTheStrikeAndLevelsByAFifthAFrameAfterIt) {
  CEc218* e = Spawn218(Flyer());
  ASSERT_TRUE(Idle(e));
  e->SetActionStep(kStepStrike);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimStrike; }, 5));
  EXPECT_TRUE(EffectStarted(Real(1000310)));
  // Each value is four fifths of the one before: 6400 less 1280 is 5120, and 5120 less 1024 is
  // 4096.
  EXPECT_EQ(PitchAfter(e, kAnimStrike), (std::vector<s32>{6400, 5120, 4096}));
}

TEST_F(DashingFlyers, TheShotsFireTheirOwnBulletsAndOnlyTheHeavyOneShakesWhereverItLands) {
  struct Case {
    const char* why;
    EnemyActionStep step;
    // Used as a flag: a nonzero value picks the branch that makes the bullet by hand, and then the
    // step of the case is not used.
    s32 pitchDown;  // 0: at the player; else down into the floor
    bool heavy;
  };
  const Case cases[] = {
      {"light bullet on the player", ENEMY_STEP_ATTACK00, 0, false},
      {"heavy bullet on the player", kStepAttack2, 0, true},
      {"heavy bullet on the floor", kStepAttack2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CEc218* e = Spawn218(Flyer(), c.pitchDown ? KdPoint{30, 6, -30, 1} : KdPoint{0, 3, 0, 1});
    ASSERT_TRUE(Idle(e));
    ClearShake();
    const s32 life = player()->GetLife();
    // The sounds, like the shake above, are cleared per case, or the light shot of the first case
    // would still count as played in the heavy ones.
    ForgetSounds(_SoundData.data(), static_cast<int>(_SoundData.size()));
    if (c.pitchDown) {
      // A bullet of its own made 6 above the floor, far from the player, sent straight down.
      KdRotation r{0, 0, 0};
      KdPoint at = *e->GetPosition();
      CEc220Bullet* b = new CEc220Bullet(e, &at, &r, 1.0f, 60);
      *b->GetVelocity() = KdVector{0, -1, 0, 0};
      // Falling 1 a frame from a height of 6, the bullet is gone well within the 30 frames.
      ASSERT_TRUE(RunUntil([] { return Bullets<CEc220Bullet>().empty(); }, 30));
      EXPECT_EQ(player()->GetLife(), life);
    } else {
      e->SetActionStep(c.step);
      // The flyer has to be seen leaving idle first. Before the shot it is idle with no bullet in
      // the air, so the next wait would end at once.
      ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_IDLE; }, 5));
      ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && Bullets<CEnemyBulletBase>().empty(); }, 100));
      EXPECT_EQ(player()->GetLife(), life - 10);
    }
    const u32 effect = c.heavy ? 1000320 : 1000300;
    EXPECT_TRUE(EffectStarted(Real(effect, 2)));
    EXPECT_EQ(Played(_SoundData[152]), !c.heavy);
    EXPECT_EQ(Played(_SoundData[149]), !c.heavy);
    if (c.heavy) {
      // Exactly one swing: a heavy bullet that shook twice would fail here as well.
      ASSERT_EQ(swings().size(), 1u);
      EXPECT_EQ(swings()[0].kind, 1);
      EXPECT_EQ(swings()[0].frames, 30);
      EXPECT_EQ(swings()[0].amplitude, 1.0f);
    } else {
      EXPECT_TRUE(swings().empty());
    }
    Remove(e);
  }
}

TEST_F(DashingFlyers, WithoutAHoveringHeightTheStartHeightIsKept) {
  struct Case {
    const char* why;
    f32 height;
    // Limits for the height at the end, half a unit wider than the band on both sides: 9 to 11
    // becomes 8.5 to 11.5.
    f32 lo, hi;
  };
  const Case cases[] = {
      {"no hovering height: the band 9 to 11 around the start", 0.0f, 8.5f, 11.5f},
      {"hovering 3 above the player at the floor", 3.0f, 1.5f, 4.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CEc218* e = Spawn218(Flyer([&](R& r) {
      r.Float(Pec(15), c.height);
      r.Float(Pec(18), 0.02f);
    }), {0, 10, -20, 1});
    ASSERT_TRUE(Idle(e));
    // Both flyers start at height 10, so the one hovering at 3 has to come down at least 5.5 in
    // these frames to pass.
    Frames(400);
    EXPECT_GE(e->GetPosition()->y, c.lo);
    EXPECT_LE(e->GetPosition()->y, c.hi);
    Remove(e);
  }
}

TEST_F(DashingFlyers, TheKinAnswerTheirOwnHitPositions) {
  struct Case {
    s16 type;
    s32 yaw;
    // Half the height of 6 gives y 3 and a quarter of the radius of 1.5 gives z 0.375. A yaw of
    // 0x8000 is half a turn and flips the sign of x or z.
    KdVector offset;  // from the hit node, by hand: height 6, radius 1.5, scale 1
  };
  const Case cases[] = {
      {218, 0, {0, 3, 0.375f, 0}},      {218, 0x8000, {0, 3, -0.375f, 0}}, {216, 0, {0, 3, 0.375f, 0}},
      {219, 0, {0, 3, 0.375f, 0}},      {220, 0, {0, 3, 0.375f, 0}},       {221, 0, {0, 0, 0, 0}},
      {223, 0x8000, {0, 0, 0, 0}},      {222, 0, {2, 0, 0, 0}},            {222, 0x8000, {-2, 0, 0, 0}},
  };
  TlMultiModelData* data = Package(Flyer());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " yaw " << c.yaw);
    auto* e = dynamic_cast<CEc218*>(Spawn(c.type, data, {0, 5, 0, 1}, c.yaw));
    ASSERT_NE(e, nullptr);
    Frames(1);
    KdPoint node, hit;
    // The qualified call skips the overrides and gives the bare hit node; the plain call below
    // gets the answer of the type's own class.
    e->CObjectBase::GetHitPosition(&node);
    e->GetHitPosition(&hit);
    EXPECT_NEAR(hit.x - node.x, c.offset.x, 1e-3f);
    EXPECT_NEAR(hit.y - node.y, c.offset.y, 1e-3f);
    EXPECT_NEAR(hit.z - node.z, c.offset.z, 1e-3f);
    Remove(e);
  }
}

TEST_F(DashingFlyers, TheFactoryBuildsAClassForEachType) {
  TlMultiModelData* data = Package(Flyer());
  KdPoint at{0, 0, 10, 1};
  KdRotation r{0, 0, 0};
  const struct {
    s16 type;
    // A reference, since type_info objects cannot be copied.
    const std::type_info& cls;
  } cases[] = {{216, typeid(CEc216)}, {218, typeid(CEc218)}, {219, typeid(CEc219)}, {220, typeid(CEc220)},
               {221, typeid(CEc221)}, {222, typeid(CEc222)}, {223, typeid(CEc223)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    TlTask* t = CreateEnemyTask(c.type, 0, 0, 1, &at, &r, data);
    ASSERT_NE(t, nullptr);
    // typeid compares the exact class. A dynamic_cast to CEc218 would succeed for the kin too, as
    // they derive from it.
    EXPECT_TRUE(typeid(*t) == c.cls);
    EXPECT_NE(dynamic_cast<CEc218Animation*>(static_cast<CEc218*>(t)->GetAnimation()), nullptr);
  }
}

}  // namespace
