// The heavy brute in a running stage: no damage through its smash, the smash's two strikes with
// their shakes, the appearance striking at most twice, the counter after a guarded blow in near
// range only, a refused attack, and the factory's two classes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <typeinfo>
#include <vector>

#include "ee/rand.h"
#include "game/enemies/ec208.h"
#include "game/enemies/enemy_factory.h"
#include "game/objects/object_effect.h"
#include "game/objects/power_data.h"
#include "support/game/enemy_scene.h"

namespace {

using gametest::PlayerHook;
using R = fixture::EnemyPerformanceRecord;

constexpr u32 kChara = 10100;
// 1000310 becomes 1000310 - 1000000 + 10100 = 10410, so the tests can name effects by their
// numbers on the 1000000 base.
constexpr u32 Real(u32 n) { return n - 1000000 + kChara; }
// Byte offset of a four-byte word in the performance record: Pec(9) is kPeculiarity + 36. React
// does the same for the reaction words.
constexpr u32 Pec(int word) { return R::kPeculiarity + 4 * static_cast<u32>(word); }
constexpr u32 React(int word) { return R::kReaction + 4 * static_cast<u32>(word); }

constexpr int kAnimSmash = ANIM_ID_ATTACK00 + 1;  // ATTACK01
constexpr s32 kRowPower = 20;
constexpr s32 kSecondPower = 50;
// Brutes spawn at z 10, so this is 2.5 in front of one that faces +z.
const KdPoint kInReach{0, 0, 12.5f, 1};
constexpr s32 kOne = 1, kZero = 0;

class Brutes : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.effects = {Real(1000300), Real(1000310), Real(1000320)};
    // 30 in front of the spawn place and outside the near, middle and far ranges, so a test has to
    // place the player itself when it wants a strike or a reaction.
    s.player_at = {0, 0, 40, 1};
    // Every strike lands, however close to the one before.
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  void SetUp() override {
    EnemyScene::SetUp();
    ForgetSounds(_Ec208SoundData.data(), EC208_SOUND_NUM);
  }
  // Every chance 0; power rows 1 (the rows' own) and 2 (the smash's second strike) hurt.
  static fixture::EnemyPackage Quiet(const std::function<void(fixture::EnemyGroup&)>& edit = {}) {
    // Fills group 0 of each difficulty alike, so a test doesn't depend on the level in force. With
    // the chances at 0 the brute starts nothing by chance, and a test raises just the words it is
    // about.
    fixture::EnemyPackage p;
    p.extra_at = {{7, fixture::EnemyAttackShape()}, {8, fixture::EnemyAttackShape()}};
    for (auto& d : p.difficulty) {
      fixture::EnemyGroup& g = d[0];
      g.performance.bytes.resize(Pec(15), 0);  // every word the brute reads, all 0
      g.powers.resize(3);
      g.powers[1].life = kRowPower;
      g.powers[2].life = kSecondPower;
      // Row 2 is the appearance and row 15 the smash. They point at power row 1, so a first strike
      // costs kRowPower.
      for (int row : {2, 14, 15, 16}) g.motions[row].power = 1;
      // Runs last, so a test's edit overrides the defaults above. It is called once for each
      // difficulty.
      if (edit) edit(g);
    }
    return p;
  }
  // Gives null when nothing was spawned or the task is of another class. Type 209 would pass too,
  // as CEc209 derives from CEc208.
  CEc208* Brute(const fixture::EnemyPackage& p, s16 type = 208) {
    TlTask* t = Spawn(type, Package(p), {0, 0, 10, 1});
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc208*>(t);
  }
  static int AnimId(CEc208* e) { return e->GetAnimation()->GetAnimationId(); }
  // A new brute plays its appearance first. Waiting for the motion link to end as well keeps a
  // test from starting while the idle motion is still being blended in.
  bool Idle(CEc208* e) {
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && !e->CheckNowMotionLink(); }, 300);
  }
  // The player's first sword shape laid over the brute: the life it lost.
  s32 Blow(CEc208* e) {
    const s32 before = e->GetLife();
    SPowerData power;
    power.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
    // The shape is laid at the brute's own position, so the blow reaches it wherever the player
    // stands.
    KdPoint at = *e->GetPosition();
    KdRotation r{0, 0, 0};
    RequestCheckHitToEnemy(&at, &r, &power, player()->GetCollisionLink(COL_DATA_ATTACK0), &at, player(),
                           player()->GetObject());
    return before - e->GetLife();
  }
};

TEST_F(Brutes, ABlowDuringTheSmashDoesNoDamage) {
  // The smash lasts 60 frames at rate 0.5, so 120 at 0.25: long enough for a blow 20 frames in to
  // fall inside it.
  CEc208* e = Brute(Quiet([](fixture::EnemyGroup& g) { g.motions[15].rate = 0.25f; }));
  ASSERT_TRUE(Idle(e));
  // Without this shape a later loss of 0 would prove nothing.
  ASSERT_NE(player()->GetCollisionLink(COL_DATA_ATTACK0), nullptr);
  // The control: outside the smash the same blow costs its full 10.
  EXPECT_EQ(Blow(e), 10);
  // The control blow knocks the brute back, and that motion has to be over before the smash is
  // asked for.
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_KNOCK_BACK && !e->CheckNowMotionLink(); }, 100));
  e->SetActionStep(EnemyActionStep{15});
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimSmash; }, 5));
  EXPECT_EQ(e->GetHitOk(), 0);
  EXPECT_EQ(Blow(e), 0);
  Frames(20);
  EXPECT_EQ(Blow(e), 0);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != kAnimSmash; }, 200));
  // The protection ends with the smash animation.
  EXPECT_EQ(e->GetHitOk(), 1);
}

TEST_F(Brutes, TheSmashStrikesTwiceWithALightThenAHeavyShake) {
  CEc208* e = Brute(Quiet([](fixture::EnemyGroup& g) {
    g.motions[15].rate = 0.5f;  // 60 frames: the strikes at frames 10 and 50, the wind-up at 54
    g.motions[15].mark = {5, 25};
  }));
  ASSERT_TRUE(Idle(e));
  // The player is put in reach and the scene given two frames before the records are cleared and
  // the life is read, so nothing from the appearance is counted.
  hook().Place(kInReach, 0x8000);
  Frames(2);
  Forget();
  const s32 life = player()->GetLife();
  e->SetActionStep(EnemyActionStep{15});
  std::vector<s32> lost;
  ASSERT_TRUE(RunUntil(
      [&] {
        // Holds running totals, not single losses: 20 after the first strike, then 20 + 50 = 70. A
        // new entry is added when the life differs from what the last total implies.
        if (player()->GetLife() != (lost.empty() ? life : life - lost.back())) lost.push_back(life - player()->GetLife());
        // Put back each frame, since a strike that moved the player out of reach would make the
        // second one miss.
        hook().Place(kInReach, 0x8000);
        // The step is tested too because the smash animation may not have begun on the first
        // frame, and the animation test alone would end the run at once.
        return AnimId(e) != kAnimSmash && e->GetActionStep() != 15;
      },
      200));
  EXPECT_EQ(lost, (std::vector<s32>{kRowPower, kRowPower + kSecondPower}));
  ASSERT_EQ(swings().size(), 2u);
  EXPECT_EQ(swings()[0].kind, 1);
  EXPECT_EQ(swings()[0].frames, 30);
  EXPECT_FLOAT_EQ(swings()[0].amplitude, 0.5f);
  EXPECT_FLOAT_EQ(swings()[1].amplitude, 2.0f);
  EXPECT_TRUE(EffectStarted(Real(1000310)));
  for (int record : {1, 3, 4}) EXPECT_TRUE(Played(_Ec208SoundData[record])) << record;
  EXPECT_FALSE(Played(_Ec208SoundData[2]));
}

TEST_F(Brutes, TheAppearanceStrikesAtMostTwice) {
  Brute(Quiet([](fixture::EnemyGroup& g) {
    // Marks 1 and 4 at this rate fall on frames 4 and 16. A strike repeated on each frame past its
    // mark would show as far more than two swings.
    g.motions[2].rate = 0.25f;  // 120 frames, most of them past both marks
    g.motions[2].mark = {1, 4, 8};
  }));
  // No wait for idling here: the appearance itself is under test, and 130 frames cover its 120.
  hook().Place(kInReach, 0x8000);
  Frames(130);
  ASSERT_EQ(swings().size(), 2u);
  EXPECT_FLOAT_EQ(swings()[0].amplitude, 0.5f);
  EXPECT_FLOAT_EQ(swings()[1].amplitude, 2.0f);
  EXPECT_TRUE(Played(_Ec208SoundData[1]));
}

TEST_F(Brutes, AGuardedBlowInNearRangeIsCounteredAndNowhereElse) {
  struct Case {
    const char* what;
    KdPoint player;
    EnemyActionStep want;
  } cases[] = {
      {"near", {0, 0, 13, 1}, ENEMY_STEP_ATTACK00},
      {"middle", {0, 0, 18, 1}, ENEMY_STEP_NORMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc208* e = Brute(Quiet([](fixture::EnemyGroup& g) {
      g.motions[0].guard = 0x0F;  // idling, it guards every side
      // With this chance at 100 the counter doesn't hang on a draw, so the range is the one thing
      // that differs between the cases.
      g.performance.Int(React(14), 100);
      g.performance.Int(Pec(9), 100);
    }));
    hook().Place(c.player, 0x8000);
    ASSERT_TRUE(Idle(e));
    SPowerData blow;
    blow.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
    KdPoint at = *e->GetPosition();
    // The blow is guarded in both ranges; just the answer to it differs.
    EXPECT_EQ(e->Damage(&at, &blow), HIT_STATE_FLICK);
    EXPECT_EQ(e->GetActionStep(), c.want);
    // Removes this brute before the next case spawns its own.
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Brutes, FromIdlingItAttacksWhenNearAndElseMayRun) {
  // Chance words 0 (near attack), 1 (middle attack) and 3 (run) at 1: each a draw of Rd(0, 1),
  // which succeeds on an even draw.
  struct Case {
    const char* what;
    f32 playerZ;
    std::vector<bool> draws;  // the outcomes of the draws the frame takes, in order
    EnemyActionStep want;
  } cases[] = {
      {"near: the attack and nothing more", 13, {true}, ENEMY_STEP_ATTACK00},
      {"near, not drawn", 13, {false}, ENEMY_STEP_NORMAL},
      {"middle: attack, then the run wins", 18, {true, true}, ENEMY_STEP_RUN},
      {"middle: the attack alone", 18, {true, false}, ENEMY_STEP_ATTACK00},
      {"far: the run", 25, {true}, ENEMY_STEP_RUN},
  };
  // The first 200 numbers after a reset, kept so that a place with the wanted outcomes can be
  // looked up.
  std::vector<s32> d;
  {
    ee::ResetRand();
    for (int i = 0; i < 200; ++i) d.push_back(ee::Rand());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc208* e = Brute(Quiet());
    hook().Place({0, 0, c.playerZ, 1}, 0x8000);
    ASSERT_TRUE(Idle(e));
    int skip = 0;
    // True when the draws from k on come out as the case wants, an even number being a success.
    // {true, false} needs d[k] even and d[k + 1] odd.
    auto fits = [&](int k) {
      for (size_t i = 0; i < c.draws.size(); ++i) {
        if ((d[k + i] % 2 == 0) != c.draws[i]) return false;
      }
      return true;
    };
    while (!fits(skip)) ++skip;
    // Reset after the wait for idling, which may have drawn numbers itself. With skip numbers
    // thrown away, the brute's first draw is d[skip].
    ee::ResetRand();
    for (int i = 0; i < skip; ++i) ee::Rand();
    // Written into the living brute for a single frame. Set in the package, the chances could have
    // started an attack or a run during the wait.
    for (int word : {0, 1, 3}) std::memcpy(e->GetPerformance() + Pec(word), &kOne, 4);
    Frames(1);
    for (int word : {0, 1, 3}) std::memcpy(e->GetPerformance() + Pec(word), &kZero, 4);
    // The next number tells how many the frame took. With skip 3 and two draws it must be d[5]; a
    // draw more or less gives another place in the row.
    EXPECT_EQ(ee::Rand(), d[skip + c.draws.size()]) << "draws taken";
    EXPECT_EQ(e->GetActionStep(), c.want);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Brutes, WithEveryAttackPercentZeroTheAttackIsRefused) {
  CEc208* e = Brute(Quiet());
  ASSERT_TRUE(Idle(e));
  Forget();
  e->SetActionStep(ENEMY_STEP_ATTACK00);
  Frames(10);
  EXPECT_EQ(AnimId(e), ANIM_ID_IDLE);
  // The refusal shows in the animation and the silent sound record; the step itself stays as it
  // was set.
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00);
  EXPECT_FALSE(Played(_Ec208SoundData[2]));
}

TEST_F(Brutes, ItReactsToThePlayerLikeTheAgileEnemies) {
  struct Case {
    const char* what;
    PlayerHook::JustSetter just;
    // The one reaction word raised to 100, so no other reaction can explain the step.
    int word;
    f32 playerZ;  // in front of the brute at z 10: near below 15, middle below 20, far below 30
    EnemyActionStep want;
  } cases[] = {
      {"a shot is dodged in the far range", &CPlayer::SetJustShot, 1, 25, ENEMY_STEP_AVOID},
      {"a shot is guarded in the far range", &CPlayer::SetJustShot, 4, 25, ENEMY_STEP_DEFEND},
      {"a slash is dodged in the middle range", &CPlayer::SetJustSlash, 0, 18, ENEMY_STEP_AVOID},
      {"but not in the far range", &CPlayer::SetJustSlash, 0, 25, ENEMY_STEP_NORMAL},
      {"a dash is answered by an attack when near", &CPlayer::SetJustDash, 9, 13, ENEMY_STEP_ATTACK00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc208* e = Brute(Quiet([&c](fixture::EnemyGroup& g) {
      g.performance.Int(React(c.word), 100);
      g.performance.Int(Pec(9), 100);  // an attack it starts is a swing
    }));
    hook().Place({0, 0, c.playerZ, 1}, 0x8000);
    ASSERT_TRUE(Idle(e));
    // Placed again so that the frame under test starts from the case's exact distance, whatever
    // happened during the wait.
    hook().Place({0, 0, c.playerZ, 1}, 0x8000);
    hook().Just(c.just);
    Frames(1);
    EXPECT_EQ(e->GetActionStep(), c.want);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

class LedgeBrutes : public Brutes {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = Brutes::Spec();
    s.floor_max = {100, 20};  // the floor ends at z 20
    // Behind the brute and 50 from its spawn place, so no range reaches the player.
    s.player_at = {0, 0, -40, 1};
    return s;
  }
};

TEST_F(LedgeBrutes, RunningAtTheEdgeItStopsWithoutSliding) {
  // The edge is at z 20: from 18.8 the probe reaches 20.2, past the floor, and from 18.4 it
  // reaches 19.8, still on it.
  struct Case {
    const char* what;
    f32 z;
    EnemyActionStep step, want;
  } cases[] = {
      // The probe reaches 1.4 ahead (radius 1.5 less 0.1) of the brute, which faces +z.
      {"running, the ground ends ahead", 18.8f, ENEMY_STEP_RUN, ENEMY_STEP_NORMAL},
      {"running, the ground goes on", 18.4f, ENEMY_STEP_RUN, ENEMY_STEP_RUN},
      {"idling at the edge", 18.8f, ENEMY_STEP_NORMAL, ENEMY_STEP_NORMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc208* e = Brute(Quiet());
    ASSERT_TRUE(Idle(e));
    e->GetPosition()->z = c.z;
    // Yaw 0 faces +z, toward the edge, even if the brute had turned while it waited.
    e->GetRotation()->y = 0;
    e->SetActionStep(c.step);
    Frames(1);
    EXPECT_EQ(e->GetActionStep(), c.want);
    EXPECT_NEAR(e->GetPosition()->z, c.z, 0.05f);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Brutes, TheFactoryBuildsBothBruteClasses) {
  TlMultiModelData* data = Package(Quiet());
  KdPoint at{0, 0, 10, 1};
  KdRotation r{0, 0, 0};
  TlTask* a = CreateEnemyTask(208, 0, 0, 1, &at, &r, data);
  TlTask* b = CreateEnemyTask(209, 0, 0, 1, &at, &r, data);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // typeid compares the exact class. A dynamic_cast to CEc208 would also accept a CEc209.
  EXPECT_TRUE(typeid(*a) == typeid(CEc208));
  EXPECT_TRUE(typeid(*b) == typeid(CEc209));
  EXPECT_NE(dynamic_cast<CEc208Animation*>(static_cast<CEc208*>(b)->GetAnimation()), nullptr);
}

}  // namespace
