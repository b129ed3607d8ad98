// The patrolling boss in a running stage: it guards and strikes only at a player on the ground,
// chooses idle enemies near the ground (never one of its kind) as targets, strikes when it bumps
// into something after a quiet spell, cuts its barrage by the schedule, and its sonic waves pass
// through what they hit, end at their life's end, at the map or with their boss, and leave a
// ground effect only when rolled.
#include "game/enemies/ec460.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/enemies/ec100.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/objects/power_data.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"

namespace {

constexpr s32 kObjectId = 1460000;
// Shifts an id written against a base of 1000000 into the boss's own range: Real(1000301) is
// 1000301 - 1000000 + 1460000 = 1460301.
constexpr u32 Real(u32 n) { return n - 1000000 + kObjectId; }
constexpr s32 kLife = 900;
constexpr s32 kBlowLife = 10, kWaveLife = 7;
constexpr u32 kDeadVoice = 1009210, kDeadVoiceFrames = 60;
constexpr u32 kWinVoice = 1009410, kWinVoiceFrames = 45;
constexpr int kAnimAttack = 27, kAnimBarrage = 28;

// The words of a boss's record the cases vary.
struct Record {
  // With the defaults a boss neither guards against a shot nor answers a jump, and its waves stand
  // still where they are made, so a case has to raise the words it depends on.
  s32 guard_shot = 0;
  s32 attack_move = 0;
  s32 barrage_steps = 4;
  s32 wave_life = 200;
  f32 wave_speed = 0.0f;
  f32 barrage_rate = 1.0f;
};

// Builds the boss's package from one record. The same values go into every difficulty, so a case
// does not depend on which difficulty the scene runs.
fixture::EnemyPackage Boss(const Record& r = {}) {
  fixture::EnemyPackage p;
  // Attack shapes in chunks 6 (the blows), 7 (the waves: a ball of radius 6 round the wave) and 8.
  p.extra_at = {{7, fixture::EnemyAttackShape({0, 0, 0}, 6.0f)}, {8, fixture::EnemyAttackShape()}};
  while (p.motion_data.size() < 40) p.motion_data.push_back(p.motion_data[0]);
  // The length has to exceed the last mark, at 40, and the longest cut, at 53 frames; otherwise
  // the motion's own end would finish the barrage before the schedule does.
  p.motion_data[15] = fixture::BuildVmot(fixture::PlayerBodyPose(80));  // the barrage runs 80 frames
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = kObjectId;
    g.object.life = kLife;
    // Rows 0 to 4 must exist before rows 1 and 4 are written below.
    g.powers.resize(5);
    g.powers[1].life = kBlowLife;
    g.powers[4].life = kWaveLife;
    for (fixture::EnemyMotionRow& row : g.motions) {
      // Only motions 14 to 17 get a power row and marks; the other rows keep the fixture's values.
      if (row.id < 14 || row.id > 17) continue;
      row.power = 1;
      row.mark = {5, 15, 20, 22, 24, 26};
      if (row.id == 15) {
        // The barrage replaces the marks set just above. Its entries 2 to 5, at 10, 20, 30 and 40,
        // are the moments its waves leave, and the wave counts in the schedule case rest on them.
        row.mark = {1, 2, 10, 20, 30, 40};
        row.rate = r.barrage_rate;
      }
    }
    // The stock rows are extended with 36 to 39, whose motion data comes from the padding to 40
    // entries above. Of the four only 39 loops; 36 is the win pose and plays once.
    for (s16 id = 36; id <= 39; ++id) {
      fixture::EnemyMotionRow row;
      row.id = id;
      row.loop = id == 39 ? 1 : 0;
      g.motions.push_back(row);
    }
    auto& rec = g.performance;
    // The record is sized before any word is written, and the bytes this adds are zero, so a word
    // not set below reads as 0 there.
    rec.bytes.resize(EC460_PERFORMANCE_SIZE, 0);
    rec.Int(EC460_GUARD_SHOT, r.guard_shot);
    rec.Int(EC460_ATTACK_MOVE, r.attack_move);
    rec.Int(EC460_BARRAGE_STEPS, r.barrage_steps);
    rec.Int(EC460_CALL_INTERVAL, 1000);
    rec.Int(EC460_TAUNT_INTERVAL, 1000);
    rec.Int(EC460_WAVE_LIFE, r.wave_life);
    rec.Int(EC460_IDLE_PERIOD, 100000);
    // The cases that wait for the guard to run out allow 40 frames, so this has to stay below
    // that.
    rec.Int(EC460_GUARD_TIME, 30);
    // The patrol area is 40 wide in x, with line A at z -30 and line B at z 30. The patrol point
    // case works out its quarter and half distances from the 60 between the lines.
    rec.Float(EC460_PATROL_MIN_X, -20);
    rec.Float(EC460_PATROL_A_Z, -30);
    rec.Float(EC460_PATROL_MAX_X, 20);
    rec.Float(EC460_PATROL_B_Z, 30);
    rec.Float(EC460_WAVE_SPEED, r.wave_speed);
  }
  return p;
}

class PatrollingBoss : public gametest::EnemyScene {
 protected:
  // The player starts at z 90, beyond the wall at z 40 and 120 from a boss at the default place,
  // so a case that needs him near moves him with Place.
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.effects = {Real(1000301), Real(1000302)};
    s.voices = {{kDeadVoice, kDeadVoiceFrames}, {kWinVoice, kWinVoiceFrames}};
    s.walls = {{{-40, 40}, {40, 40}}};  // across the arena at z 40, facing -z
    s.player_at = {0, 0, 90, 1};
    s.player_package.object.object_id = 1000000;  // the first player character
    return s;
  }
  // A boss idling at the place (facing +z) once its appearance is over.
  CEc460* Ready(const Record& r = {}, KdPoint at = {0, 0, -30, 1}) {
    auto* e = dynamic_cast<CEc460*>(Spawn(460, Package(Boss(r)), at));
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and null is returned.
    EXPECT_NE(e, nullptr);
    if (!e) return nullptr;
    // The start of the appearance is awaited before its end: a new boss may not be in that
    // animation yet, and the second wait alone would then pass at once.
    EXPECT_TRUE(RunUntil([e] { return e->GetAnimation()->GetAnimationId() == ANIM_ID_APPEAR; }, 20));
    EXPECT_TRUE(RunUntil([e] { return e->GetAnimation()->GetAnimationId() != ANIM_ID_APPEAR; }, 60));
    e->SetActionStep(ENEMY_STEP_NORMAL);
    Frames(2);
    // The boss may have turned or moved during the frames above. Facing and place are put back
    // last, because the cases measure reach, turning and patrol distance from them.
    e->GetRotation()->y = 0;
    *e->GetPosition() = at;
    EXPECT_EQ(e->GetAnimation()->GetAnimationId(), ANIM_ID_IDLE);
    return e;
  }
  CEc100* Soldier(KdPoint at) {
    auto* s = dynamic_cast<CEc100*>(Spawn(100, Package(fixture::EnemyPackage{}), at));
    EXPECT_NE(s, nullptr);
    // The wait covers the soldier's first steps, during which it may leave the given place; cases
    // that need an exact position write it again afterwards.
    EXPECT_TRUE(RunUntil([s] { return s->GetActionStep() < ENEMY_STEP_DYING && s->GetActionStep() != 2; }, 80));
    return s;
  }
  static int AnimId(CEc460* e) { return e->GetAnimation()->GetAnimationId(); }
  // Makes a wave directly, without an attack by the boss, so the case picks its speed and life.
  // The roll is in whole degrees and is passed twice: as it is, and in the rotation at 65536 units
  // a turn, where -60 becomes -10922 after the cut toward zero.
  static CEc460SonicWave* Wave(CEc460* boss, KdPoint at, s32 yaw, int roll, f32 speed, int life) {
    const KdRotation rot{0, yaw, static_cast<s32>(static_cast<f32>(roll) * 182.04445f)};
    return new CEc460SonicWave(boss, &at, &rot, speed, life, roll);
  }
};

TEST_F(PatrollingBoss, OnlyALowPlayerIsGuardedAgainstOrStruckForMoving) {
  struct Case {
    const char* what;
    f32 player_y;
    bool low;
  } cases[] = {{"on the ground", 0.0f, true}, {"at 1.25 still low", 1.25f, true}, {"just above 1.25", 1.3f, false},
               {"high on a ledge", 6.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With both words at 100 the reaction must come on the very first frame after the player's
    // move whenever he is low. The cases at 1.25 and 1.3 fix the limit, which itself still counts
    // as low.
    CEc460* e = Ready({.guard_shot = 100, .attack_move = 100});
    hook().Place({0, c.player_y, 0, 1}, 0);
    hook().Just(&CPlayer::SetJustShot);
    Frames(1);
    EXPECT_EQ(e->GetActionStep() == ENEMY_STEP_DEFEND, c.low) << "a shot";
    // The step is reset before and after the 40 frames so that the jump is judged from the normal
    // step, not from what remains of the guard.
    e->SetActionStep(ENEMY_STEP_NORMAL);
    Frames(40);  // the guard runs out
    e->SetActionStep(ENEMY_STEP_NORMAL);
    Frames(2);
    hook().Place({0, c.player_y, 0, 1}, 0);
    hook().Just(&CPlayer::SetJustJump);
    Frames(1);
    EXPECT_EQ(e->GetActionStep() == ENEMY_STEP_ATTACK00, c.low) << "a jump";
    // The next turn makes a new boss at the same place, so this one has to be gone first.
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(PatrollingBoss, TheBossKeepsItsFacingDuringTheWaveWhenThePlayerIsHigh) {
  struct Case {
    f32 player_y;
    bool turns;
  } cases[] = {{0.0f, true}, {8.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player_y);
    CEc460* e = Ready();
    hook().Place({20, c.player_y, -30, 1}, 0);  // beside the boss, which faces +z
    Frames(1);
    // The attack is started by hand, so both turns of the loop test the same one; only the
    // player's height differs.
    e->SetActionStepAttack(0);
    bool turned = false, started = false;
    int waves = 0;
    // The condition also gathers what happens on the way. Without the started flag it would be
    // true on the first frame, before the attack animation has begun. The wave count is the
    // highest number seen flying at once.
    ASSERT_TRUE(RunUntil(
        [&] {
          turned = turned || e->GetRotation()->y != 0;
          waves = std::max(waves, BulletCount());
          started = started || AnimId(e) == kAnimAttack;
          return started && AnimId(e) != kAnimAttack;
        },
        80));
    EXPECT_EQ(turned, c.turns);
    // The wave is fired in both cases: a high player stops the turning, not the attack.
    EXPECT_EQ(waves, 1);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(3);
  }
}

TEST_F(PatrollingBoss, AnIdleLowEnemyBecomesTheTargetButNeverAnotherOfItsKind) {
  CEc460* e = Ready();
  CEc460* other = Ready({}, {30, 0, -30, 1});
  CEc100* s = Soldier({-30, 0, 0, 1});
  // Either sign of idleness is enough: speed 0 with motion 4, or motion 0 with speed 1. Height 3.2
  // is still accepted, while at 3.25 the soldier is refused although it shows both signs.
  struct Case {
    const char* what;
    f32 soldier_y;
    f32 soldier_speed;
    int soldier_motion;
    bool chosen;
  } cases[] = {
      {"standing still at 3.2", 3.2f, 0.0f, 4, true},
      {"on motion 0 while it plays", 0.0f, 1.0f, 0, true},
      {"higher than 3.2", 3.25f, 0.0f, 0, false},
      {"running", 0.0f, 1.0f, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A target left from the previous turn would block a new choice, as the check after the loop
    // shows.
    e->SetEnemyTargeted(0);
    s->GetPosition()->y = c.soldier_y;
    s->SetMotionSpeed(c.soldier_speed);
    s->SetMotion(c.soldier_motion);
    // Cleared first, so that a 1 afterwards can only come from the choice itself.
    s->SetDamageOk(0);
    other->SetMotionSpeed(0.0f);  // the other boss qualifies in every way but its id
    EXPECT_EQ(e->CheckEHigh(), c.chosen ? 1 : 0);
    EXPECT_EQ(e->GetEnemyTargeted(), c.chosen ? 1 : 0);
    EXPECT_EQ(s->GetDamageOk(), c.chosen ? 1 : 0);
    if (c.chosen) {
      // The soldier stands at x -30 and the other boss at x 30, so the sign tells which of them
      // was chosen.
      EXPECT_FLOAT_EQ(e->GetEnemyTargetPos()->x, -30.0f);
      EXPECT_FLOAT_EQ(e->GetEnemyTargetPos()->y, c.soldier_y);
    }
  }
  // A chosen target stays until the attack is over: no second choice meanwhile.
  s->GetPosition()->y = 0.0f;
  s->SetMotionSpeed(0.0f);
  // The soldier is low and idle again here, so only the flag can make the call return 0.
  e->SetEnemyTargeted(1);
  EXPECT_EQ(e->CheckEHigh(), 0);
}

TEST_F(PatrollingBoss, AChosenEnemyTakesTheBlowAndTheWave) {
  struct Case {
    const char* what;
    f32 soldier_z;  // the boss stands at z -30 facing +z; its blow reaches z -26 to -30
  } cases[] = {{"near: the blow", -27.5f}, {"further: the wave", -12.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The soldier at z -12 is 18 ahead, out of the blow's reach, so the wave needs a speed to get
    // to it.
    CEc460* e = Ready({.wave_speed = 1.0f});
    CEc100* s = Soldier({0, 0, c.soldier_z, 1});
    const s32 before = s->GetLife();
    *s->GetPosition() = KdPoint{0, 0, c.soldier_z, 1};
    // Speed 0 makes the soldier count as idle. The boss then chooses it and attacks by itself
    // within one frame; the case never starts the attack.
    s->SetMotionSpeed(0.0f);
    Frames(1);
    ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_ATTACK00);
    EXPECT_EQ(e->GetEnemyTargeted(), 1);
    EXPECT_TRUE(RunUntil([&] { return s->GetLife() < before; }, 60));
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    s->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(3);
  }
}

TEST_F(PatrollingBoss, AWavePassesThroughWhatItHitsAndEndsAtItsLifeOrTheMap) {
  CEc460* e = Ready();
  CEc460* other = Ready({}, {10, 0, 0, 1});
  CEc100* s = Soldier({-10, 0, 0, 1});
  struct Case {
    const char* what;
    f32 x;
    int life;
    int alive_after;  // frames after which it still flies
    int gone_by;
  } cases[] = {
      {"through the player", 0.0f, 60, 59, 61},
      {"through the other boss", 10.0f, 60, 59, 61},
      {"through the soldier", -10.0f, 60, 59, 61},
      {"into the wall at z 40", 0.0f, 200, 50, 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hook().Place({0, 0, 0, 1}, 0);
    *s->GetPosition() = KdPoint{-10, 0, 0, 1};
    s->SetDamageOk(1);
    *other->GetPosition() = KdPoint{10, 0, 0, 1};
    Frames(1);
    const s32 player0 = player()->GetLife(), soldier0 = s->GetLife(), other0 = other->GetLife();
    // From z -20 at a unit a frame: past z 0 after 20 frames.
    CEc460SonicWave* w = Wave(e, {c.x, 0, -20, 1}, 0, 0, 1.0f, c.life);
    // The three are put back after each frame, since a hit or their own movement could carry them
    // out of the wave's lane or into another one.
    for (int i = 0; i < c.alive_after; ++i) {
      Frames(1);
      hook().Place({0, 0, 0, 1}, 0);
      *s->GetPosition() = KdPoint{-10, 0, 0, 1};
      *other->GetPosition() = KdPoint{10, 0, 0, 1};
    }
    EXPECT_TRUE(Alive(w));
    Frames(c.gone_by - c.alive_after);
    EXPECT_FALSE(Alive(w));
    if (c.x == 0.0f && c.life == 60) {
      EXPECT_LT(player()->GetLife(), player0);
    }
    if (c.x == -10.0f) {
      EXPECT_LT(s->GetLife(), soldier0);
    }
    // Checked in every case, including the one whose wave flies straight through the other boss.
    EXPECT_EQ(other->GetLife(), other0) << "never another of its kind";
  }
}

TEST_F(PatrollingBoss, ARolledWaveLeavesAGroundEffectBesideItsStraightPath) {
  CEc460* e = Ready();
  struct Case {
    int roll;
    bool ground;
    // The sideways distance in x from the wave to its ground point, for a wave flying along +z.
    // Rolls of 0 and 30 give no ground point.
    f32 side;
  } cases[] = {{0, false, 0}, {-60, true, 2.5f}, {40, true, -3.25f}, {75, true, -0.85f}, {30, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roll);
    // Called before the wave is made, so the effect checks below speak of this wave and not of an
    // earlier turn's.
    Forget();
    CEc460SonicWave* w = Wave(e, {5, 4, -10, 1}, 0, c.roll, 0.5f, 100);
    Frames(1);
    EXPECT_EQ(EffectStarted(Real(1000302)), c.ground);
    EXPECT_TRUE(EffectStarted(Real(1000301)));
    EXPECT_EQ(w->GetHasGround(), c.ground ? 1 : 0);
    if (c.ground) {
      EXPECT_NEAR(w->GetGroundPosition()->x, 5.0f + c.side, 1e-4f);
      // The ground point lies at height 0 although the wave flies at 4.
      EXPECT_FLOAT_EQ(w->GetGroundPosition()->y, 0.0f);
    }
    Frames(9);
    // The roll tilts the wave but its path stays straight ahead.
    EXPECT_NEAR(w->GetPosition()->x, 5.0f, 1e-4f);
    EXPECT_NEAR(w->GetPosition()->y, 4.0f, 1e-4f);
    // Ten frames at 0.5 carry it from z -10 to -5.
    EXPECT_NEAR(w->GetPosition()->z, -5.0f, 1e-3f);
    if (c.ground) {
      EXPECT_NEAR(w->GetGroundPosition()->z, -5.0f, 1e-3f) << "the ground point follows";
    }
    // With a life of 100 it would still be flying in the next turn.
    w->Kill();
    Frames(1);
  }
}

TEST_F(PatrollingBoss, ABumpAfterAQuietSpellStrikesAndChoosesOnlyAnEnemy) {
  CEc460* e = Ready();
  struct Case {
    const char* what;
    bool with_player;
    int quiet;
    bool strikes;
    bool targets;
  } cases[] = {
      {"the player after 60 quiet frames", true, 60, true, false},
      {"the player after 59", true, 59, false, false},
      {"a soldier after 60", false, 60, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e->SetActionStepCompel(ENEMY_STEP_NORMAL);
    Frames(2);
    ASSERT_EQ(e->GetMotionId(), 0);
    // The quiet spell is counted from here: a bump after 60 frames strikes, one after 59 does not.
    e->SetAtInit();
    e->SetEnemyTargeted(0);
    Frames(c.quiet);
    // The boss must still be on motion 0, so that the bump is what starts the attack.
    ASSERT_EQ(e->GetMotionId(), 0);
    // A soldier just placed: it stands idle only from its appearance on, so it is not chosen before.
    CObjectBase* other = c.with_player ? static_cast<CObjectBase*>(player())
                                       : dynamic_cast<CObjectBase*>(Spawn(100, Package(fixture::EnemyPackage{}),
                                                                          {-30, 0, 0, 1}));
    ASSERT_NE(other, nullptr);
    // The call returns 1 whether or not the bump leads to a strike, so the action step has to be
    // read to tell them apart.
    EXPECT_EQ(e->CollisionCallHitObject(other, 2), 1);
    EXPECT_EQ(e->GetActionStep() == ENEMY_STEP_ATTACK00, c.strikes);
    if (c.strikes) {
      EXPECT_EQ(e->GetActionStepAttack(), 2);
      EXPECT_EQ(e->GetAttackTimer(), 0);
    }
    EXPECT_EQ(e->GetEnemyTargeted(), c.targets ? 1 : 0);
    if (c.targets) {
      EXPECT_FLOAT_EQ(e->GetEnemyTargetPos()->x, -30.0f);
    }
  }
}

TEST_F(PatrollingBoss, TheScheduleCutsTheBarrageAfterItsSteps) {
  struct Case {
    s32 steps;
    f32 rate;
    int frames;  // from the barrage's start to its end
    int waves;   // marks 2 to 5 at frames 10, 20, 30 and 40
  } cases[] = {{1, 1.0f, 25, 2}, {2, 1.0f, 33, 3}, {3, 1.0f, 53, 4}, {1, 0.75f, 34, 2}, {2, 0.75f, 44, 3}};
  // A lower rate stretches the schedule but not the number of waves: one step takes 25 frames at
  // rate 1 and 25 / 0.75, rounded up to 34, at 0.75. Both pass the marks at 10 and 20, which gives
  // two waves.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps << " at rate " << c.rate);
    CEc460* e = Ready({.barrage_steps = c.steps, .barrage_rate = c.rate});
    e->SetActionStep(EnemyActionStep{15});
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimBarrage; }, 5));
    int frames = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          ++frames;
          return AnimId(e) != kAnimBarrage;
        },
        200));
    EXPECT_EQ(frames, c.frames);
    // The count equals the waves fired because none has ended yet: they stand still and live 200
    // frames, longer than the longest barrage here.
    EXPECT_EQ(BulletCount(), c.waves);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(3);
    ASSERT_EQ(BulletCount(), 0) << "the waves end with their boss";
  }
}

TEST_F(PatrollingBoss, AWaveEndsWhenItsBossIsRemoved) {
  CEc460* e = Ready();
  // Standing still with a life of 500, the wave can reach neither the wall nor its life's end
  // during the case, which leaves the boss's removal as the cause of its end.
  CEc460SonicWave* w = Wave(e, {0, 0, -20, 1}, 0, -60, 0.0f, 500);
  Frames(5);
  ASSERT_TRUE(Alive(w)) << "it flies on while the boss lives";
  e->SetActionStepCompel(ENEMY_STEP_REMOVE);
  EXPECT_TRUE(RunUntil([w] { return !Alive(w); }, 5));
  Frames(3);
}

// Three bosses are alive together in different steps. If they shared one turn speed, the runner's
// or the guard's value would show up in the idler.
TEST_F(PatrollingBoss, EachBossKeepsItsOwnTurnSpeed) {
  CEc460* runner = Ready();
  CEc460* guard = Ready({}, {20, 0, -30, 1});
  CEc460* idler = Ready({}, {-20, 0, -30, 1});
  const s32 base = idler->GetBAngle();
  ASSERT_EQ(base, 0x1000);
  runner->SetActionStep(ENEMY_STEP_RUN);
  guard->SetActionStep(ENEMY_STEP_DEFEND);
  Frames(1);
  EXPECT_EQ(runner->GetTurnSpeed(), EC460_TURN_RUN);
  EXPECT_EQ(guard->GetTurnSpeed(), EC460_TURN_GUARD);
  EXPECT_EQ(idler->GetTurnSpeed(), base);
  ASSERT_TRUE(RunUntil([guard] { return AnimId(guard) != ANIM_ID_DEFEND; }, 40)) << "the guard runs out";
  // The guard has to restore the speed when it ends, or the boss would go on turning at the
  // guard's rate.
  EXPECT_EQ(guard->GetTurnSpeed(), base) << "back to its own speed after the guard";
}

TEST_F(PatrollingBoss, TheNextPatrolPointGoesToTheLineByWhereTheBossStands) {
  CEc460* e = Ready();
  auto* a = static_cast<CEc460Animation*>(e->GetAnimation());
  // Line A at z -30, line B at z 30: a quarter of the distance is 15, half of it 30.
  struct Case {
    const char* what;
    bool half;  // ChengePoint2
    f32 boss_z;
    f32 point_z;
  } cases[] = {
      {"quarter rule, on line A", false, -30.0f, -30.0f},
      {"quarter rule, below three quarters (d 44)", false, 14.0f, -30.0f},
      {"quarter rule, past three quarters (d 46)", false, 16.0f, 30.0f},
      {"half rule, below the middle", true, -1.0f, -30.0f},
      {"half rule, past the middle", true, 1.0f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No frame runs inside this loop, so the boss stays where it is put and the point depends on
    // this z alone.
    e->GetPosition()->z = c.boss_z;
    if (c.half) {
      a->ChengePoint2(1);
    } else {
      a->ChengePoint(1);
    }
    EXPECT_FLOAT_EQ(a->GetPatrolPoint()->z, c.point_z);
    EXPECT_FLOAT_EQ(a->GetPatrolPoint()->y, 0.0f);
    EXPECT_GE(a->GetPatrolPoint()->x, -20.0f);
    // The upper edge is excluded: x lies from -20 up to, but not including, 20.
    EXPECT_LT(a->GetPatrolPoint()->x, 20.0f);
    EXPECT_EQ(a->GetNextLineB(), c.point_z < 0 ? 1 : 0) << "the line after it is the other";
    // This takes the line the flag names, so the point's z changes sign.
    a->ChengePointSub();
    EXPECT_FLOAT_EQ(a->GetPatrolPoint()->z, -c.point_z);
  }
}

TEST_F(PatrollingBoss, AKnockBackDuringTheGuardStaysAKnockBackThenRetorts) {
  CEc460* e = Ready();
  e->SetActionStep(ENEMY_STEP_DEFEND);
  Frames(2);
  ASSERT_EQ(AnimId(e), ANIM_ID_DEFEND);
  SPowerData blow;
  blow.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
  KdPoint at = *e->GetPosition();
  // The blow comes from 2 ahead of the boss, on the side it faces while guarding.
  at.z += 2.0f;
  e->Damage(&at, &blow);
  Frames(1);
  ASSERT_EQ(AnimId(e), ANIM_ID_KNOCK_BACK);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_KNOCK_BACK) << "the guard's end does not undo the knock-back";
  // The guard's turn speed must also be undone when a hit breaks the guard, not just when it runs
  // out.
  EXPECT_EQ(e->GetTurnSpeed(), e->GetBAngle());
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_KNOCK_BACK; }, 60));
  EXPECT_EQ(AnimId(e), kAnimAttack);
  EXPECT_EQ(e->GetActionStepAttack(), 2) << "a retort follows the knock-back";
  EXPECT_EQ(e->GetDamageOk(), 1);
}

TEST_F(PatrollingBoss, TheGaugeShowsTheLifeEveryFrame) {
  CEc460* e = Ready();
  ASSERT_NE(e->GetBossGauge(), nullptr);
  // The life is written directly, without a blow, so the gauge must read it anew on each frame
  // rather than follow damage.
  for (s32 life : {kLife, 640, 1}) {
    e->SetLife(life);
    Frames(1);
    EXPECT_EQ(e->GetBossGauge()->GetBar()->GetGaugeHP(), life);
  }
}

TEST_F(PatrollingBoss, TheWinPoseFreezesAndEndsItsActionOnceTheVoiceHasEnded) {
  CEc460* e = Ready();
  // This sends the boss into its win pose: step LOST on motion 36.
  hook().dead_start = 1;
  Frames(2);
  ASSERT_EQ(e->GetActionStep(), ENEMY_STEP_LOST);
  ASSERT_EQ(e->GetMotionId(), 36);
  EXPECT_EQ(e->CheckEndWinAction(), 0);
  int frames = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        ++frames;
        return e->CheckEndWinAction() == 1;
      },
      200));
  // The pose lasts 30 frames, the voice 45.
  EXPECT_GE(frames, static_cast<int>(kWinVoiceFrames) - 2);
  EXPECT_FLOAT_EQ(e->GetMotionSpeed(), 0.0f);
  Frames(30);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_LOST) << "the pose never ends";
  EXPECT_EQ(e->GetMotionId(), 36);
}

TEST_F(PatrollingBoss, TheDeathHoldsWhileItsVoicePlays) {
  CEc460* e = Ready();
  e->SetActionStepCompel(ENEMY_STEP_DEAD);
  int frames = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        ++frames;
        return e->GetActionStep() != ENEMY_STEP_DEAD;
      },
      300));
  // Counting starts as soon as the step is set, so the full 60 frames of the voice are required
  // here, with no allowance.
  EXPECT_GE(frames, static_cast<int>(kDeadVoiceFrames));
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_DEAD_WAIT);
}

TEST_F(PatrollingBoss, TheFactoryBuildsItForType460) {
  // The cast gives null for any other class, so this fails if type 460 builds something else;
  // Ready depends on the same mapping.
  EXPECT_NE(dynamic_cast<CEc460*>(Spawn(460, Package(Boss()), {0, 0, -30, 1})), nullptr);
}

}  // namespace
