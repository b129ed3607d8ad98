// The knife duellist boss in a running stage: its answers to the player's moves, its attack choice
// by range, knives and live enemies, warp places around the player, the thrusts with warps, fading
// and growing power, the knife rain, jumps held until landing, dodges after knock-backs, the unseen
// dashes, the after-image that keeps the player's lock, the gauge and the win pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "ee/rand.h"
#include "game/enemies/ec470.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_math.h"
#include "game/stage/stage_chara.h"
#include "iop/input_source.h"
#include "support/formats/collision_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"

namespace {

using R = fixture::EnemyPerformanceRecord;
// Byte offset of a peculiarity word in the performance record: the 4-byte words start at byte 80,
// so word 25 lies at 80 + 4 * 25 = 180.
constexpr u32 Pec(int index) { return 80 + 4 * static_cast<u32>(index); }
constexpr u32 kChara = 10100;
// Moves an effect number from the 1000000 base to the kChara base: 1000030 becomes 10130.
constexpr u32 Real(u32 n) { return n - 1000000 + kChara; }

constexpr int kAnimRun2 = 5;
constexpr int kAnimJump = 7;
constexpr int kAnimAvoid = ANIM_ID_AVOID;
constexpr int kAnimThrust = ANIM_ID_ATTACK00 + 1;
constexpr int kAnimRain = ANIM_ID_ATTACK00 + 3;
constexpr int kAnimCounterDash = ANIM_ID_ATTACK00 + 5;
constexpr int kAnimWinPose = 107;
constexpr int kMotionThrust = 42;
// Half of a 65536-unit turn, so a boss at z 10 looks along -z at a player standing at the origin.
constexpr s32 kFacingPlayer = 0x8000;
const KdPoint kBossAt{0, 0, 10, 1};

// A standing capsule with centres at heights 1.5 and 4.5 and radius 1.5, so it covers heights 0 to
// 6.
fixture::ByteVec Shape(const char* tag) {
  return fixture::ColImage(fixture::ColfChunk({{tag, {fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f)}}}), {});
}

// Counts the thrusts begun: the thrust motion started, or restarted from its first frame.
class ThrustCounter {
 public:
  // Must be called once per frame. A thrust repeated without another motion between shows only as
  // the frame number running backwards: frames 0, 8, 16, 0 count as two. As motion_ starts at -1,
  // a thrust already playing at the first call is counted too.
  void See(const CAnimationBase* a) {
    if (a->GetMotionId() == kMotionThrust && (motion_ != kMotionThrust || a->GetFrameMotion() < frame_)) ++count_;
    motion_ = a->GetMotionId();
    frame_ = a->GetFrameMotion();
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
  int motion_ = -1;
  f32 frame_ = 0.0f;
};

class KnifeDuellist : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.effects = {Real(1000030), Real(1000031), Real(1000032), Real(1000033)};
    s.player_at = {0, 0, 0, 1};
    // With no undamageable frames after a hit, blows in quick succession can each cost life; the
    // case of seven thrusts relies on this.
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    s.player_package.performance.Int(PPF_LOCK_ANGLE, 0x8000);
    s.player_package.performance.Float(PPF_LOCK_RANGE, 100.0f);
    return s;
  }
  // Every chance 0 and no knives: the boss only does what the case makes it do. Motions 36 to 44
  // are added; the thrust (42) hits between frames 5 and 12 and fades from 20.
  static fixture::EnemyPackage Quiet(const std::function<void(fixture::EnemyGroup&)>& edit = {}) {
    fixture::EnemyPackage p;
    p.extra_at = {{4, fixture::EnemyAttackShape()},           {5, fixture::EnemyAttackShape({0, 3, 2}, 3.0f)},
                  {6, fixture::EnemyAttackShape()},           {7, fixture::EnemyAttackShape({0, 3, 0}, 4.0f)},
                  {8, Shape("KHIT")},                         {9, Shape("KBOD")}};
    // Nine motions, appended in the same order as their rows below, so that motion data and rows
    // stay in step.
    for (s16 id = 36; id <= 44; ++id) p.motion_data.push_back(fixture::BuildVmot(fixture::PlayerBodyPose(30)));
    // Each difficulty gets the same group, so the cases do not depend on the difficulty the stage
    // runs at.
    for (auto& d : p.difficulty) {
      fixture::EnemyGroup& g = d[0];
      // Rows are appended in id order because the lines below, and the edits of the cases, use the
      // motion id as the index into the rows.
      for (s16 id = 36; id <= 44; ++id) {
        fixture::EnemyMotionRow r;
        r.id = id;
        g.motions.push_back(r);
      }
      g.motions[41].rate = 3.0f;
      g.motions[42].mark = {5, 12, 20};
      // Makes room for words 0 to 39, the last at bytes 236 to 239. The zero fill touches only
      // bytes added here, and an edit writing word 40 or beyond would need a larger record.
      g.performance.bytes.resize(Pec(40), 0);
      g.object.gravity = 100.0f;
      g.object.air_resist = 0.0f;
      g.performance.Float(Pec(32), 1.0f);  // jump
      g.performance.Float(Pec(33), 1.0f);  // second jump of the knife rain
      // Rows 0 to 12: the knife's power is read from row 6 and the growing thrust powers from rows
      // 8 to 12.
      g.powers.resize(13);
      // The edit runs last, so a case can override any value set above.
      if (edit) edit(g);
    }
    return p;
  }
  CEc470* Boss(const fixture::EnemyPackage& p, KdPoint at = kBossAt) {
    TlTask* t = Spawn(470, Package(p), at, kFacingPlayer);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. On a failed spawn the cast of null gives the caller null.
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc470*>(t);
  }
  static int AnimId(CEnemyBase* e) { return e->GetAnimation()->GetAnimationId(); }
  static CEc470Animation* Anim(CEc470* e) { return static_cast<CEc470Animation*>(e->GetAnimation()); }
  // Past its start wait and appearance.
  bool Appeared(CEc470* e) {
    return RunUntil([e] { return e->GetActionStep() < ENEMY_STEP_DYING && AnimId(e) != ANIM_ID_APPEAR; }, 200);
  }
  // Stricter than Appeared: the boss must be in its idle animation with no blend between motions
  // left, so the step a case sets next starts from a settled state.
  bool Ready(CEc470* e) {
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && !e->CheckNowMotionLink(); }, 200);
  }
  // Restarts the random source where the next draws pass the tests in order.
  static void SkipToDraws(const std::vector<std::function<bool(s32)>>& want) {
    std::vector<s32> d;
    ee::ResetRand();
    for (int i = 0; i < 4000; ++i) d.push_back(ee::Rand());
    for (size_t k = 0; k + want.size() < d.size(); ++k) {
      bool fits = true;
      for (size_t i = 0; i < want.size() && fits; ++i) fits = want[i](d[k + i]);
      if (!fits) continue;
      ee::ResetRand();
      for (size_t i = 0; i < k; ++i) ee::Rand();
      return;
    }
    // Not fatal: the case goes on with the source standing after the 4000 recorded draws.
    ADD_FAILURE() << "no such draws";
  }
  // The player stands `distance` ahead of the boss, facing it.
  void PlayerAhead(CEc470* e, f32 distance) {
    const KdPoint* p = e->GetPosition();
    // Angles count 65536 to the turn, so 32768 units are pi radians. With yaw 0x8000 the sine is 0
    // and the cosine -1: a boss at z 10 and a distance of 2 put the player at z 8.
    const f32 yaw = static_cast<f32>(e->GetRotation()->y) * 3.14159265f / 32768.0f;
    const KdPoint at{p->x + distance * std::sin(yaw), 0, p->z + distance * std::cos(yaw), 1};
    // Adding half a turn makes the two face each other; for a boss at 0x8000 the sum is 0x10000, a
    // whole turn, which is the direction +z.
    hook().Place(at, e->GetRotation()->y + 0x8000);
  }
};

TEST_F(KnifeDuellist, ThePlayersMovesAreAnsweredAndTheLastSuccessfulRollWins) {
  struct Case {
    const char* what;
    gametest::PlayerHook::JustSetter just;
    f32 playerZ;  // the boss stands at z 10 facing the player: near up to 5, beyond all past 20
    // In these cases a dodge answers word 0 + kind and a counter-dash word 6 + kind: word 3 gives
    // dodge kind 3, word 12 gives counter-dash kind 6. With words 0 and 6 both certain, the
    // counter-dash replaces the dodge.
    std::vector<int> certain;  // peculiarity words at 100
    int wantStep;  // -1: neither a dodge nor a counter-dash
    int wantKind;
  } cases[] = {
      {"a slash in front at near range: the counter-dash wins", &CPlayer::SetJustSlash, 6, {0, 6}, 19, 0},
      {"a slash in front at near range: the dodge alone", &CPlayer::SetJustSlash, 6, {0}, 7, 0},
      {"a slash beyond every range", &CPlayer::SetJustSlash, -15, {0, 6}, -1, 0},
      {"a stab start beyond every range is still dodged", &CPlayer::SetJustStabStart, -15, {3}, 7, 3},
      {"a dash at near range", &CPlayer::SetJustDash, 6, {9}, 19, 3},
      {"a landing at near range", &CPlayer::SetJustLanding, 6, {12}, 19, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc470* e = Boss(Quiet([&c](fixture::EnemyGroup& g) {
      for (int w : c.certain) g.performance.Int(Pec(w), 100);
    }));
    // Yaw 0 looks along +z, towards the boss. Player z 6 is 4 units away and so near, z -15 is 25
    // units away and beyond the last range.
    hook().Place({0, 0, c.playerZ, 1}, c.playerZ < 10 ? 0 : 0x8000);
    ASSERT_TRUE(Ready(e));
    Frames(2);
    hook().Just(c.just);
    Frames(1);
    if (c.wantStep < 0) {
      EXPECT_NE(e->GetActionStep(), ENEMY_STEP_AVOID);
      EXPECT_NE(e->GetActionStep(), 19);
    } else {
      EXPECT_EQ(e->GetActionStep(), c.wantStep);
      EXPECT_EQ(e->GetCounterKind(), c.wantKind);
    }
    // The boss has to be gone before the next case spawns its own, or two would answer the same
    // move.
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// One live enemy reaches a row word of 1 but not one of 99, which selects the second row: the same
// draw 5 then gives attack 2 instead of 0. Knives decide within an entry: draw 10 at near range
// gives attack 7 with eight knives and falls back to attack 3 with seven.
TEST_F(KnifeDuellist, TheAttackFollowsTheTablesTheKnivesLeftAndTheLiveEnemies) {
  struct Case {
    const char* what;
    f32 distance;
    s32 liveRow;  // peculiarity word 21
    int knives;
    unsigned prefer;
    int draw0, draw1;  // the table draw (Rd(0, 10)) or the knife preference (Rd(0, 1)); -1 none
    int wantId;        // -1: no attack
    int wantStep;
  } cases[] = {
      {"near 0", 3, 99, 0, 0, 0, -1, 0, 14},          {"near 5", 3, 99, 0, 0, 5, -1, 0, 14},
      {"near 6", 3, 99, 0, 0, 6, -1, 2, 14},          {"near 7", 3, 99, 0, 0, 7, -1, 2, 14},
      {"near 8", 3, 99, 0, 0, 8, -1, 3, 15},          {"near 9", 3, 99, 0, 0, 9, -1, 3, 15},
      {"near 10, eight knives", 3, 99, 8, 0, 10, -1, 7, 17},
      {"near 10, seven knives", 3, 99, 7, 0, 10, -1, 3, 15},
      {"near 5 with the enemies of the second row", 3, 1, 0, 0, 5, -1, 2, 14},
      {"middle 9 without knives", 8, 99, 0, 0, 9, -1, 8, 18},
      {"middle 9 with a knife", 8, 99, 1, 0, 9, -1, 6, 17},
      {"far with a knife", 15, 99, 1, 0, -1, -1, 5, 16},
      {"far without knives: a forward dash", 15, 99, 0, 0, -1, -1, -1, 4},
      {"far preferring, the draw against the knife", 15, 99, 3, 1, 1, -1, -1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc470* e = Boss(Quiet([&c](fixture::EnemyGroup& g) {
      g.performance.Int(Pec(21), c.liveRow);
      g.performance.Int(Pec(25), c.knives);
    }));
    // The distances 3, 8 and 15 put the player at z 7, 2 and -5, one in each of the three ranges.
    hook().Place({0, 0, 10 - c.distance, 1}, 0);
    ASSERT_TRUE(Appeared(e));
    Frames(2);
    const int range = c.distance < 5 ? 1 : c.distance < 10 ? 2 : 3;
    ASSERT_EQ(e->GetRangeState(), range);
    // Also proves that the boss of the case before has left; a second live enemy could change the
    // row chosen.
    EXPECT_EQ(e->GetLiveEnemies(), 1);
    e->SetActionStepCompel(ENEMY_STEP_NORMAL);
    // Clears the attack and the direction, so that the values read below can only come from this
    // call of AttackBranch.
    e->SetAttackId(-1);
    e->SetMoveDirection(EC470_DIR_NONE);
    // Mirrors the range of the draw: Rd(0, 10) has 11 outcomes and Rd(0, 1) has 2. A draw of 13
    // therefore stands for 2 in the tables and for 1 in the knife preference.
    const int modulus = range == 3 ? 2 : 11;
    if (c.draw0 >= 0) SkipToDraws({[&](s32 d) { return d % modulus == c.draw0; }});
    EXPECT_EQ(e->AttackBranch(c.prefer), 1);
    EXPECT_EQ(e->GetActionStep(), c.wantStep);
    // A dash chooses no attack, so the id is left unchecked there and the direction is checked
    // instead.
    if (c.wantId >= 0) {
      EXPECT_EQ(e->GetAttackId(), c.wantId);
    }
    if (c.wantStep == ENEMY_STEP_RUN2) {
      EXPECT_EQ(e->GetMoveDirection(), EC470_DIR_FORWARD);
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

class DuellistLedge : public KnifeDuellist {
 protected:
  // Ground only ahead of the player at (0, 0, 0): 20 units along +z lies on the floor, every other
  // direction 45 degrees apart lies beyond its edges.
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = KnifeDuellist::Spec();
    // At 20 units, direction 0 reaches (0, 20), inside the floor. Direction 1 reaches about (14.1,
    // 14.1), past the edge at x 5.
    s.floor_min = {-5, -5};
    s.floor_max = {5, 25};
    return s;
  }
};

TEST_F(DuellistLedge, AWarpPlaceIsSoughtInAtMostSixDirections) {
  CEc470* e = Boss(Quiet());
  ASSERT_TRUE(Ready(e));
  struct Case {
    int start;  // Rd(0, 5): the first direction, in steps of 45 degrees
    int found;
  } cases[] = {{0, 1}, {5, 1}, {1, 0}, {2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const KdPoint from{3, 5, 4, 1};
    KdPoint pos = from;
    SkipToDraws({[&](s32 d) { return d % 6 == c.start; }});
    EXPECT_EQ(e->GetWarpPos(&pos, 20.0f), c.found);
    // The place is measured from the player, not from the position passed in, whose height of 5 is
    // kept. When nothing is found the position stays as it was.
    const KdPoint want = c.found ? KdPoint{0, 5, 20, 1} : from;
    EXPECT_NEAR(pos.x, want.x, 1e-3f);
    EXPECT_FLOAT_EQ(pos.y, want.y);
    EXPECT_NEAR(pos.z, want.z, 1e-3f);
  }
}

TEST_F(KnifeDuellist, TheOpeningTauntComesAfterItsDelayUnlessThatEndsInTheStartWait) {
  struct Case {
    s32 delay;
    bool taunts;
  } cases[] = {{45, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    CEc470* e = Boss(Quiet([&c](fixture::EnemyGroup& g) {
      g.performance.Int(Pec(15), c.delay);
      g.motions[0].loop = 0;  // the taunt follows once an idle motion has played out
    }));
    int first = -1;
    // Counts from the spawn rather than from Ready, since the case is about whether the delay runs
    // out before the start wait is over. The 90 frames are twice the longer delay.
    for (int i = 1; i <= 90 && first < 0; ++i) {
      Frames(1);
      if (AnimId(e) == 1) first = i;  // IDLE2
    }
    EXPECT_EQ(first >= 0, c.taunts);
    if (c.taunts) {
      EXPECT_GT(first, c.delay);
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(KnifeDuellist, TheRunTargetStartsWhereTheBossStands) {
  // Off the origin on both axes, so a target left at zero or set to the player's place would be
  // noticed.
  const KdPoint at{7, 0, 12, 1};
  CEc470* e = Boss(Quiet(), at);
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->GetTgtPos()->x, 7.0f);
  EXPECT_FLOAT_EQ(e->GetTgtPos()->z, 12.0f);
}

TEST_F(KnifeDuellist, TheMultiThrustMakesItsCountOfThrustsWarpingAndFadingBetweenThem) {
  struct Case {
    s32 thrusts;
    bool between;  // warps and fades happen
  } cases[] = {{1, false}, {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thrusts);
    CEc470* e = Boss(Quiet([&c](fixture::EnemyGroup& g) {
      // Words 16 and 17 are the lower and upper bound of the thrust count; equal bounds fix the
      // count whatever is drawn.
      g.performance.Int(Pec(16), c.thrusts);
      g.performance.Int(Pec(17), c.thrusts);
    }));
    ASSERT_TRUE(Ready(e));
    e->SetAttackStep(4);
    ThrustCounter thrusts;
    bool warped = false, faded = false;
    KdPoint last = *e->GetPosition();
    ASSERT_TRUE(RunUntil(
        [&] {
          thrusts.See(e->GetAnimation());
          const KdPoint* p = e->GetPosition();
          // More than 5 units across the ground in a single frame is taken as a warp, not as
          // movement.
          if (std::hypot(p->x - last.x, p->z - last.z) > 5.0f) warped = true;
          last = *p;
          if (e->GetConstantMaterial()) faded = true;
          // Both conditions are needed: the step can already be 15 while the animation is still
          // the old one, and a check of the animation alone could end the wait before the first
          // thrust.
          return AnimId(e) != kAnimThrust && e->GetActionStep() != 15;
        },
        400));
    EXPECT_EQ(thrusts.count(), c.thrusts);
    EXPECT_EQ(warped, c.between);
    EXPECT_EQ(faded, c.between);
    // The last fade must be undone by the end: the material back to normal and the boss open to
    // damage again.
    EXPECT_EQ(e->GetConstantMaterial(), 0);
    EXPECT_EQ(e->GetDamageOk(), 1);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(KnifeDuellist, TheFifthAndLaterLandedThrustsHitWithTheTopPower) {
  CEc470* e = Boss(Quiet([](fixture::EnemyGroup& g) {
    g.performance.Int(Pec(16), 7);
    g.performance.Int(Pec(17), 7);
    // Rows 8 to 12 take 1 to 5 life, so each loss tells which row was used. Seven thrusts then
    // read 1, 2, 3, 4, 5, 5, 5: the row stops rising at 12.
    for (int row = 8; row <= 12; ++row) g.powers[static_cast<size_t>(row)].life = row - 7;
  }));
  ASSERT_TRUE(Ready(e));
  PlayerAhead(e, 2.0f);
  Frames(1);
  e->SetAttackStep(4);
  std::vector<s32> lost;
  s32 life = player()->GetLife();
  ASSERT_TRUE(RunUntil(
      [&] {
        if (player()->GetLife() != life) lost.push_back(life - player()->GetLife());
        life = player()->GetLife();
        // The boss warps between thrusts, so the player is put back in front of it after each
        // frame; otherwise later thrusts could miss.
        PlayerAhead(e, 2.0f);
        return AnimId(e) != kAnimThrust && e->GetActionStep() != 15;
      },
      600));
  EXPECT_EQ(lost, (std::vector<s32>{1, 2, 3, 4, 5, 5, 5}));
}

TEST_F(KnifeDuellist, AWinPendingInTheWindUpLeavesOneThrustThenTheWinPose) {
  CEc470* e = Boss(Quiet([](fixture::EnemyGroup& g) {
    g.performance.Int(Pec(16), 5);
    g.performance.Int(Pec(17), 5);
  }));
  ASSERT_TRUE(Ready(e));
  e->SetAttackStep(4);
  Frames(1);
  ASSERT_EQ(AnimId(e), kAnimThrust);
  // The player's death begins after the thrust animation has been entered, with a count of five
  // already set. The thrust under way is still made and the other four are dropped.
  hook().dead_start = 1;
  ThrustCounter thrusts;
  ASSERT_TRUE(RunUntil(
      [&] {
        thrusts.See(e->GetAnimation());
        return AnimId(e) == kAnimWinPose;
      },
      300));
  EXPECT_EQ(thrusts.count(), 1);
  EXPECT_EQ(e->GetWinState(), 2);
  // The pose has only just begun here, so its end is not reported yet.
  EXPECT_EQ(e->CheckEndWinAction(), 0);
}

TEST_F(KnifeDuellist, ComboCountsComeFromTheThrustBoundsWithTheirDefaults) {
  CEc470* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  // Quiet leaves both bound words at 0, and the defaults 4 and 7 take their place.
  EXPECT_EQ(e->GetThrustMin(), 4);
  EXPECT_EQ(e->GetThrustMax(), 7);
  e->SetAttackId(4);
  for (int k = 0; k < 4; ++k) {
    SkipToDraws({[k](s32 d) { return d % 4 == k; }});
    // Entering the animation handler directly leaves no frame in which another draw could slip in
    // before the count is drawn. Four outcomes lie between 4 and 7, so remainder k gives 4 + k.
    Anim(e)->ATTACK01(ANIM_MSG_ENTER, 0);
    EXPECT_EQ(Anim(e)->GetComboMax(), 4 + k);
  }
}

TEST_F(KnifeDuellist, TheKnifeRainTakesEightKnivesOnceAtTheTopOfItsSecondJump) {
  CEc470* e = Boss(Quiet([](fixture::EnemyGroup& g) {
    g.performance.Int(Pec(25), 10);
    g.motions[10].mark = {2};
    g.motions[39].mark = {2};
    g.motions[44].mark = {0, 3, 6};
  }));
  ASSERT_TRUE(Ready(e));
  Forget();
  e->SetAttackStep(7);
  // Keeps each distinct knife count in order. Eight knives taken at once give 10, 2; taken singly
  // they would give 10, 9, 8 and so on.
  std::vector<int> knives{e->GetKnifeNum()};
  bool secondJumpSeen = false, rainAtDrop = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        const int motion = e->GetAnimation()->GetMotionId();
        if (motion == 39) secondJumpSeen = true;
        if (e->GetKnifeNum() != knives.back()) {
          knives.push_back(e->GetKnifeNum());
          // The count must change during motion 44, and after motion 39, the second jump, has been
          // seen.
          rainAtDrop = motion == 44 && secondJumpSeen;
        }
        return AnimId(e) != kAnimRain && e->GetActionStep() != 17;
      },
      400));
  EXPECT_EQ(knives, (std::vector<int>{10, 2}));
  EXPECT_TRUE(rainAtDrop);
  ASSERT_EQ(swings().size(), 1u);
  EXPECT_EQ(swings()[0].frames, 12);
}

TEST_F(KnifeDuellist, AThrownKnifeCostsOneKnifeAndCarriesItsOwnPower) {
  CEc470* e = Boss(Quiet([](fixture::EnemyGroup& g) {
    g.performance.Int(Pec(25), 2);
    g.performance.Float(Pec(30), 0.5f);   // units per frame
    g.performance.Float(Pec(31), 20.9f);  // frames, truncated
    g.motions[40].mark = {3};
    g.powers[6].life = 9;
  }));
  ASSERT_TRUE(Ready(e));
  e->SetAttackStep(5);
  int most = 0, frames = 0;
  s32 power = -1;
  f32 speed = -1.0f;
  KdPoint from{0, 0, 0, 0};
  ASSERT_TRUE(RunUntil(
      [&] {
        const int n = BulletCount();
        most = std::max(most, n);
        if (n == 1) {
          auto* knife = dynamic_cast<CEc470Bullet*>(GetStageCharaBase()->GetEnemyBulletRoot()->GetChild());
          if (knife) {
            // Only the first sighting sets the start position; later frames would give points
            // further along the flight.
            if (frames == 0) from = *knife->GetPosition();
            power = knife->GetPower()->life;
            speed = std::hypot(knife->GetVelocity()->x, knife->GetVelocity()->z);
          }
          ++frames;
        }
        // Ends once a single knife has come and gone. Were two ever out together, most would stay
        // at 2 and the wait would run into its limit and fail.
        return most == 1 && n == 0;
      },
      100));
  EXPECT_EQ(most, 1);
  EXPECT_EQ(e->GetKnifeNum(), 1);
  EXPECT_EQ(power, 9);
  EXPECT_NEAR(speed, 0.5f, 0.05f);
  // The life of 20.9 frames is cut to 20, not rounded to 21.
  EXPECT_LE(frames, 20);
  // The package's model has no hand node: the knife leaves from the boss, one step on its way.
  EXPECT_NEAR(from.x, kBossAt.x, 0.1f);
  // The boss faces -z, so one step of 0.5 takes the knife from z 10 to 9.5.
  EXPECT_NEAR(from.z, kBossAt.z - 0.5f, 0.1f);
}

TEST_F(KnifeDuellist, AJumpHoldsItsLastFrameUntilItLands) {
  CEc470* e = Boss(Quiet([](fixture::EnemyGroup& g) {
    for (int m : {10, 12}) {
      g.motions[static_cast<size_t>(m)].rate = 10.0f;  // ends on its third frame, high in the air
      g.motions[static_cast<size_t>(m)].mark = {1};
    }
  }));
  ASSERT_TRUE(Ready(e));
  e->SetAttackStep(9);
  int heldInAir = 0;
  f32 yAtEnd = -1;
  ASSERT_TRUE(RunUntil(
      [&] {
        if (AnimId(e) == kAnimJump) {
          CAnimationBase* a = e->GetAnimation();
          // Counts frames in which the motion has reached its last frame while the boss is still
          // more than 0.5 above the ground, which is the hold under test.
          if (a->GetFrameMotion() >= e->GetFrameMotionMax() - 1.0f && e->GetPosition()->y > 0.5f) ++heldInAir;
          return false;
        }
        // Before the jump animation starts there is nothing to judge, so the wait goes on until a
        // held frame has been seen.
        if (heldInAir == 0) return false;
        yAtEnd = e->GetPosition()->y;
        return true;
      },
      200));
  EXPECT_GT(heldInAir, 2);
  EXPECT_LT(yAtEnd, 0.5f);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_LANDING);
}

TEST_F(KnifeDuellist, AKnockBackEndsInADodgeWhenTheChanceWordIsOneOrLess) {
  for (s32 word : {1, 0}) {
    SCOPED_TRACE(word);
    CEc470* e = Boss(Quiet([word](fixture::EnemyGroup& g) { g.performance.Int(Pec(27), word); }));
    ASSERT_TRUE(Ready(e));
    // Repeated, as a single dodge could also come from a lucky draw.
    for (int i = 0; i < 3; ++i) {
      e->SetActionStep(ENEMY_STEP_KNOCK_BACK);
      ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_KNOCK_BACK; }, 5));
      ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_KNOCK_BACK; }, 100));
      // Step and animation need not change in the same frame, so either one counts as the dodge.
      EXPECT_TRUE(AnimId(e) == kAnimAvoid || e->GetActionStep() == ENEMY_STEP_AVOID);
      ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE; }, 100));
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(KnifeDuellist, AThirdKnockBackInQuickSuccessionStaysUndamageableThroughout) {
  // Quiet leaves word 27 at 0, with which a knock-back ends in a dodge. The large word makes that
  // dodge very unlikely, so the three knock-backs can follow each other closely.
  CEc470* e = Boss(Quiet([](fixture::EnemyGroup& g) { g.performance.Int(Pec(27), 100000); }));
  ASSERT_TRUE(Ready(e));
  Frames(70);  // the last knock-back lies long ago
  std::vector<bool> damageable;
  for (int i = 0; i < 3; ++i) {
    e->SetActionStepCompel(ENEMY_STEP_KNOCK_BACK);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_KNOCK_BACK; }, 5));
    bool on = false;
    ASSERT_TRUE(RunUntil(
        [&] {
          // Leaves before reading the flag, because damage may be on again in the first frame
          // after the knock-back and would spoil the third result.
          if (AnimId(e) != ANIM_ID_KNOCK_BACK) return true;
          on = on || e->GetDamageOk() != 0;
          return false;
        },
        100));
    damageable.push_back(on);
  }
  EXPECT_EQ(damageable, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(e->GetDamageOk(), 1);
}

TEST_F(KnifeDuellist, ADashLeavesTheBossUndrawnAndUnhittableToItsEnd) {
  struct Case {
    const char* what;
    EnemyActionStep step;
    int anim;
  } cases[] = {
      {"a dash", ENEMY_STEP_RUN2, kAnimRun2},
      {"a dodge", ENEMY_STEP_AVOID, kAnimAvoid},
      {"a counter-dash", EnemyActionStep{19}, kAnimCounterDash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc470* e = Boss(Quiet());
    ASSERT_TRUE(Ready(e));
    e->SetMoveDirection(EC470_DIR_FORWARD);
    e->SetActionStep(c.step);
    int frames = 0;
    bool shown = false;
    ASSERT_TRUE(RunUntil(
        [&] {
          // Before the animation starts, frames is 0 and the wait goes on; afterwards the same
          // line ends it.
          if (AnimId(e) != c.anim) return frames > 0;
          ++frames;
          // A single frame drawn or open to hits is enough to fail the case.
          if (e->GetDraw() || e->GetHitOk()) shown = true;
          return false;
        },
        100));
    EXPECT_GT(frames, 20);
    EXPECT_FALSE(shown);
    // Both flags must come back when the move ends, or the boss would stay unseen and out of
    // reach.
    EXPECT_EQ(e->GetDraw(), 1);
    EXPECT_EQ(e->GetHitOk(), 1);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(KnifeDuellist, TheAfterImageHoldsTheLockOnlyWhenTheBossWasLockedAtTheDash) {
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked);
    CEc470* e = Boss(Quiet());
    ASSERT_TRUE(Ready(e));
    // The button stays down through the dash, so the player can lock again after losing the
    // target.
    pad().buttons = locked ? iop::kPadR1 : 0u;
    if (locked) {
      ASSERT_TRUE(RunUntil([e] { return e->CheckLockedFromPlayer() == 1; }, 20));
    }
    const KdPoint start = *e->GetPosition();
    e->SetMoveDirection(EC470_DIR_FORWARD);
    e->SetActionStep(ENEMY_STEP_RUN2);
    Frames(1);
    ASSERT_EQ(AnimId(e), kAnimRun2);
    EXPECT_EQ(e->GetLockState(), locked ? 1 : 0);
    if (locked) {
      KdPoint at;
      // The lock point stays 6 units above the place the dash began, although the boss itself is
      // moving away.
      e->GetLockOnPosition(&at);
      EXPECT_FLOAT_EQ(at.x, start.x);
      EXPECT_FLOAT_EQ(at.y, start.y + 6.0f);
      EXPECT_FLOAT_EQ(at.z, start.z);
    }
    int lockOff = 0, playerUnlocked = 0;
    for (int i = 0; i < 60; ++i) {
      Frames(1);
      // In the locked case the lock is refused for exactly one frame, which makes the player let
      // go once; the held button then takes the boss again. Without a lock at the dash no frame
      // may refuse it.
      if (!e->CheckLockOk()) ++lockOff;
      if (locked && !player()->CheckLocked()) ++playerUnlocked;
    }
    EXPECT_EQ(e->GetLockState(), 0);
    EXPECT_EQ(lockOff, locked ? 1 : 0);
    EXPECT_EQ(playerUnlocked, locked ? 1 : 0);
    // Released so that the unlocked case does not begin with the button held.
    pad().buttons = 0;
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(KnifeDuellist, TheGaugeFollowsTheLifeAndADyingPlayerBringsTheWinPoseAfterTheDash) {
  CEc470* e = Boss(Quiet());
  ASSERT_TRUE(Ready(e));
  ASSERT_NE(e->GetBossGauge(), nullptr);
  e->SetLife(37);
  Frames(1);
  EXPECT_EQ(e->GetBossGauge()->GetBar()->GetGaugeHP(), 37);
  e->SetMoveDirection(EC470_DIR_FORWARD);
  e->SetActionStep(ENEMY_STEP_RUN2);
  Frames(1);
  ASSERT_EQ(AnimId(e), kAnimRun2);
  hook().dead_start = 1;
  Frames(2);
  // State 1 means the win is waiting: the dash is not broken off. It turns to 2 when the dash
  // ends, and the pose follows within 3 frames.
  EXPECT_EQ(e->GetWinState(), 1);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != kAnimRun2; }, 60));
  EXPECT_EQ(e->GetWinState(), 2);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimWinPose; }, 3));
  EXPECT_EQ(e->CheckEndWinAction(), 0);
}

}  // namespace
