// The sword-fighting boss in a running stage: its counters to the player's slashes, the id chosen
// early that follows a weighted attack, height classes, ranges by distance, the calls of switch 2,
// guard windows, the come-back flight after a fall, the side-step run, the sword chain, quick
// knock-backs, wall-side avoids, the taunt, the voice that holds its choices, the win pose, the
// weight tables missing or cut short, and the boss gauge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "game/enemies/ec450.h"
#include "game/enemies/enemy_factory.h"
#include "game/enemies/enemy_shared.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"

namespace {

constexpr int kAnimIdle2 = 1, kAnimRun2 = 5, kAnimJump2 = 8;
constexpr int kAnimAttack00 = ANIM_ID_ATTACK00, kAnimAttack03 = ANIM_ID_ATTACK00 + 3, kAnimWin = 107;
constexpr s32 kNever = 1 << 30;  // a 1 in n + 1 chance that never comes up in a test
constexpr u32 kVoice30 = 1008900;
// This id is left out of the voices that Spec() lists, which is what makes its file a missing one.
constexpr u32 kMissingVoice = 1008901;
// Four units ahead of the player at the origin. That is inside the first range distance of 5, so a
// boss spawned here without another position starts in range 1.
const KdPoint kBossAt{0, 0, 4, 1};

// Words of the class part of the record, by byte offset.
enum : u32 {
  kAvoidJustSlash = 80,
  kSwingGuardBreak = 88,
  kAttackNowSlash = 100,
  kKnockAvoid = 128,
  kCrowdLimit = 136,
  kTauntDelay = 140,
  kCallInterval = 144,
  kIdleRunMiddle = 172,
  kIdleRunFar = 176,
  kStepBackNear = 180,
  kStepSideNear = 184,
  kStepForwardMiddle = 188,
  kStepSideMiddle = 192,
  kStepForwardFar = 196,
  kIdleLeapFar = 168,
  kArena = 200,
  kRecordSize = 280,
};

// Copies each value's four bytes as they lie in memory, so the payload has the byte order of the
// machine that runs the test.
fixture::ByteVec Words(std::initializer_list<s32> ints) {
  fixture::ByteVec b;
  for (s32 v : ints) {
    const auto* p = reinterpret_cast<const u8*>(&v);
    b.insert(b.end(), p, p + 4);
  }
  return b;
}

fixture::ByteVec Floats(std::initializer_list<f32> fs) {
  fixture::ByteVec b;
  for (f32 v : fs) {
    const auto* p = reinterpret_cast<const u8*>(&v);
    b.insert(b.end(), p, p + 4);
  }
  return b;
}

// A weight table of every difficulty and height class with the same row.
fixture::ByteVec Weights(std::initializer_list<s32> row) {
  fixture::ByteVec b;
  // Four difficulties times five height classes gives 20 rows. A row of four words makes the table
  // 320 bytes, and the row of a level and class starts at byte 16 * (5 * level + class).
  for (int i = 0; i < 4 * 5; ++i) {
    const fixture::ByteVec r = Words(row);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

// Scene shared by the tests. A test edits the package from Quiet() and spawns it with Boss(). It
// then waits in Idle() for a settled start and drives the boss through its own fields or through
// frames. Package edits must come before Boss(), while Word() changes the record of a boss that
// already stands.
class Duellist : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_at = {0, 0, 0, 1};
    s.player_yaw = 0;  // facing the boss at +z
    s.voices = {{kVoice30, 30}};
    s.packages = {{"ec100.tld", fixture::EnemyPackage{}}};
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  void TearDown() override {
    // A failed ASSERT leaves the test body before its own reset of the level, so the level is put
    // back here as well, or the next test would inherit it.
    SetPlayingGameLevel(0);
    EnemyScene::TearDown();
  }

  // A boss that decides nothing by itself: no taunt, no crowd, every idle move at 1 in 2^30.
  static fixture::EnemyPackage Quiet() {
    fixture::EnemyPackage p;
    // Five more motions of 30 frames for ids 36 to 40. They need the matching rows added to each
    // difficulty's group below.
    for (s16 id = 36; id <= 40; ++id) p.motion_data.push_back(fixture::BuildVmot(fixture::PlayerBodyPose(30)));
    const fixture::ColRecord trunk = fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f);
    p.extra_at = {{4, fixture::EnemyAttackShape()},
                  {5, fixture::EnemyAttackShape()},
                  {6, fixture::EnemyAttackShape()},
                  {7, fixture::EnemyAttackShape()},
                  {8, fixture::ColImage(fixture::ColfChunk({{"KHIT", {trunk}}}), {})},
                  {9, fixture::ColImage(fixture::ColfChunk({{"KBOD", {trunk}}}), {})},
                  {10, fixture::EnemyAttackShape()}};
    // The same edits go into every difficulty, so a test that changes the playing level does not
    // change the boss's life, chances or motions with it.
    for (auto& d : p.difficulty) {
      fixture::EnemyGroup& g = d[0];
      g.object.life = 1000;
      // New words are zero, which means two things here. A percent chance of 0 never comes up, but
      // a 1 in n + 1 chance with n = 0 comes up each time. The idle moves must therefore be set to
      // kNever explicitly.
      g.performance.bytes.resize(kRecordSize, 0);
      for (u32 w : {kIdleRunMiddle, kIdleRunFar, kStepBackNear, kStepSideNear, kStepForwardMiddle, kStepSideMiddle,
                    kStepForwardFar, kIdleLeapFar, kTauntDelay})
        g.performance.Int(w, kNever);
      // HighCheck() answers the crowd class from this count of live enemies on: 99 still gives the
      // class by height, 100 gives class 4.
      g.performance.Int(kCrowdLimit, 100);
      for (s16 id = 36; id <= 40; ++id) {
        fixture::EnemyMotionRow r;
        r.id = id;
        g.motions.push_back(r);
      }
      // Indexing by id holds only while the default group already has the rows 0 to 35 in order,
      // so that the five pushed above land at 36 to 40.
      g.motions[40].loop = 1;
      g.powers.resize(9);
      // No air resistance: velocities move the boss by exactly their length a frame.
      g.object.air_resist = 0.0f;
    }
    return p;
  }
  // Adds a TABL chunk at a fixed place in the package. The tests use place 11 for the attack
  // weights and 13 for the guard windows.
  static void Table(fixture::EnemyPackage& p, s16 chunk, const fixture::ByteVec& payload) {
    p.extra_at.emplace_back(chunk, fixture::Chunk("TABL", payload));
  }
  CEc450* Boss(const fixture::EnemyPackage& p, KdPoint at = kBossAt) {
    // A yaw of 0x8000 is half of the 65536 units of a full turn, so the boss looks toward -z, at
    // the player.
    TlTask* t = Spawn(450, Package(p), at, 0x8000);
    auto* e = dynamic_cast<CEc450*>(t);
    // The exact type is compared because the cast alone would also accept a class derived from
    // CEc450. A failure here does not stop the test, so callers check the result for null
    // themselves.
    EXPECT_TRUE(e && typeid(*e) == typeid(CEc450));
    return e;
  }
  static int AnimId(CEnemyBase* e) { return e->GetAnimation()->GetAnimationId(); }
  bool Idle(CEc450* e) {
    // Waits for the end of the motion link too. The idle id alone can already show while the boss
    // is still blending out of the motion before.
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && !e->CheckNowMotionLink(); }, 300);
  }
  // The offset counts bytes, as in the enum above. Values that the boss took over when it spawned,
  // such as callTimer, do not follow a later write.
  static void Word(CEc450* e, u32 offset, s32 v) { std::memcpy(e->GetPerformance() + offset, &v, 4); }
  static void WordF(CEc450* e, u32 offset, f32 v) { std::memcpy(e->GetPerformance() + offset, &v, 4); }
  // A blow of 10 from a point 2 units ahead of the boss (front) or behind it (back).
  static int Blow(CEc450* e, bool front = true) {
    SPowerData power;
    power.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
    const f32 yaw = static_cast<f32>(e->GetRotation()->y) * 6.2831853f / 65536.0f;
    const f32 s = front ? 2.0f : -2.0f;
    // Takes the point along the boss's own facing, so it also holds after a turn. At z = 4 with
    // yaw 0x8000 the cosine is -1: a front blow comes from z = 2, a back blow from z = 6.
    KdPoint at{e->GetPosition()->x + s * std::sin(yaw), 3.0f, e->GetPosition()->z + s * std::cos(yaw), 1};
    return e->Damage(&at, &power);
  }
};

// ---- counters ----

TEST_F(Duellist, AJustStartedSlashAtNearRangeIsAvoidedUnlessThePlayerIsParalysedOrLooksAway) {
  struct Case {
    const char* name;
    bool paralysed;
    s32 playerYaw;
    int id;
    EnemyActionStep step;
  };
  const Case cases[] = {
      {"faced", false, 0, 10, ENEMY_STEP_AVOID},
      {"paralysed", true, 0, 0, ENEMY_STEP_ATTACK00},
      {"looking away", false, 0x8000, -1, ENEMY_STEP_NORMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEc450* e = Boss(Quiet());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    Word(e, kAvoidJustSlash, 100);
    hook().Place({0, 0, 0, 1}, c.playerYaw);
    // Lets the boss take in the player's new place and facing before the slash starts.
    Frames(2);
    // Marks that nothing is chosen yet. Id 0 is a real answer in these cases, so only -1 can show
    // that the boss made no choice.
    e->SetActionId(-1);
    *player()->GetParalysisCounter() = c.paralysed ? 1000 : 0;
    hook().Just(&CPlayer::SetJustSlash);
    Frames(1);
    EXPECT_EQ(e->GetActionId(), c.id);
    EXPECT_EQ(e->GetActionStep(), c.step);
    *player()->GetParalysisCounter() = 0;
    // The boss must be gone before the next case spawns its own, and the extra frame lets the task
    // end.
    e->Kill();
    Frames(1);
  }
}

TEST_F(Duellist, AnIdChosenEarlyInTheCheckFollowsTheWeightedAttack) {
  struct Case {
    bool guardBroken;
    int id;
    EnemyActionStep step;
  };
  // The near weights always pick ATTACK03 (action id 5).
  const Case cases[] = {{false, 5, EnemyActionStep{17}}, {true, 0, ENEMY_STEP_ATTACK00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guardBroken);
    fixture::EnemyPackage p = Quiet();
    // The three values after the first act as limits tried in order. A limit of -1 cannot be met,
    // so the first two attacks drop out and the third, with 100, takes each roll.
    Table(p, 11, Weights({10, -1, -1, 100}));
    CEc450* e = Boss(p);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    ASSERT_TRUE(e->CheckRangeState(1));
    // Both chances are certain, so the cases differ only in the guard break. Without it the
    // weighted attack leaves id 5. With it the guard-break swing's id 0 stands, although the
    // weights would still pick 5.
    Word(e, kSwingGuardBreak, 100);
    Word(e, kAttackNowSlash, 100);
    player()->SetNowSlash(1);
    player()->SetNowGuardBreak(c.guardBroken ? 1 : 0);
    e->playerInFront = 1;
    e->facedByPlayer = 1;
    // Called directly, with no frame since the flags were set by hand, so no update of the boss
    // can overwrite them first.
    e->CounterActionCheck();
    EXPECT_EQ(e->GetActionId(), c.id);
    EXPECT_EQ(e->GetActionStep(), c.step);
    // The player lives on through both cases, so its flags are cleared or they would reach the
    // next boss.
    player()->SetNowSlash(0);
    player()->SetNowGuardBreak(0);
    e->Kill();
    Frames(1);
  }
}

TEST_F(Duellist, HeightClassesByDifferenceAndTheCrowdRow) {
  CEc450* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  struct Case {
    f32 below;
    s32 live;
    int cls;
  };
  // The first column is how far the boss stands below the player. A difference of 1 is still class
  // 0, 8 is the last of class 1 and 12 the last of class 2. A full crowd overrides height: 10
  // below is class 2 alone but class 4 with 100 enemies.
  const Case cases[] = {{0, 0, 0},    {1.0f, 0, 0}, {1.5f, 0, 1}, {8.0f, 0, 1},  {8.5f, 0, 2},
                        {10, 0, 2},   {12, 0, 2},   {12.5f, 0, 3}, {10, 100, 4}, {0, 100, 4}, {0, 99, 0}};
  const f32 y = e->GetPosition()->y;
  for (const Case& c : cases) {
    e->GetPosition()->y = player()->GetPosition()->y - c.below;
    e->liveEnemyCount = c.live;
    EXPECT_EQ(e->HighCheck(), c.cls) << c.below << " " << c.live;
  }
  e->GetPosition()->y = y;
}

TEST_F(Duellist, RangeByDistanceAloneEndsBeyondTheThirdDistance) {
  CEc450* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  // Distances 5, 10 and 20.
  const std::pair<f32, int> cases[] = {{3.0f, 1}, {8.0f, 2}, {18.0f, 3}, {26.0f, 0}, {40.0f, 0}};
  for (const auto& [d, range] : cases) {
    // The boss stays at z = 4 and the player moves back along the line between them. For a
    // distance of 26 the player goes to z = -22.
    hook().Place({0, 0, kBossAt.z - d, 1}, 0);
    Frames(3);
    EXPECT_EQ(e->GetRange(), range) << d;
  }
}

TEST_F(Duellist, SwitchTwoIsTriedEveryFrameUntilAGeneratorAcceptsIt) {
  fixture::EnemyPackage p = Quiet();
  // Must be set in the package, since the boss loads callTimer from it when it spawns.
  for (auto& d : p.difficulty) d[0].performance.Int(kCallInterval, 30);
  CEc450* e = Boss(p);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->callTimer, 30);
  Frames(40);
  // Forty frames are more than the interval of 30. The timer stops at 0 rather than going below,
  // and stays there while no generator takes the call.
  EXPECT_EQ(e->callTimer, 0);
  Frames(20);
  EXPECT_EQ(e->callTimer, 0);
  ASSERT_NE(StartEnemySets(SwitchSets(10000, {0, 0, 60})), nullptr);
  Frames(1);
  // The first frame with a generator present accepts the call and reloads the timer, so the
  // waiting time does not count toward the next interval.
  EXPECT_EQ(e->callTimer, 30);
  EXPECT_EQ(GetActiveEnemyAtEneset(2), 1);
  Frames(10);
  EXPECT_EQ(e->callTimer, 20);
}

// ---- guard windows ----

TEST_F(Duellist, AFrontBlowInsideAGuardWindowIsFlickedAndNotOneFrameAfterIt) {
  fixture::EnemyPackage p = Quiet();
  // Motion 0: a first row without guard bits, then a front guard from frame 10 to 20.
  Table(p, 13, Floats({0, 0, 100, 1, 10, 20}));
  CEc450* e = Boss(p);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  struct Case {
    int motion;
    f32 frame;
    bool front;
    bool flicked;
  };
  const Case cases[] = {
      {0, 10, true, true},  {0, 15, true, true},  {0, 20, true, true}, {0, 21, true, false},
      {0, 9, true, false},  {0, 15, false, false},  // bits 1 guard the front only
      {1, 15, true, false},                        // motion 1's rows lie past the chunk
  };
  const f32 speed = e->GetMotionBaseSpeed();
  for (const Case& c : cases) {
    e->motionId = c.motion;
    // The boss keeps its motion frame scaled by the base speed, while the table's windows are in
    // plain frames. The product puts it exactly on the edge under test.
    e->motionFrame = c.frame * speed;
    // Read anew for each case, because a blow that is not flicked takes 10 life from the same
    // boss.
    const s32 life = e->GetLife();
    const int answer = Blow(e, c.front);
    EXPECT_EQ(answer == HIT_STATE_FLICK, c.flicked) << c.motion << " " << c.frame << " " << c.front;
    EXPECT_EQ(e->GetLife() == life, c.flicked) << c.frame;
    // The guard holds for the blow it answers and must not stay raised for the next one.
    EXPECT_EQ(e->GetDefend(), 0);
  }
}

// ---- falls and the come-back flight ----

TEST_F(Duellist, ABlowWithoutAPowerRowHasNoEffect) {
  CEc450* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  KdPoint at = *e->GetPosition();
  EXPECT_EQ(e->Damage(&at, nullptr), HIT_STATE_NO_EFFECT);
  EXPECT_EQ(e->GetLife(), 1000);
  EXPECT_TRUE(e->CheckLive());
}

TEST_F(Duellist, DeadlyGroundStartsTheComeBackWithLifeUnchanged) {
  CEc450* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  SPowerData fall;
  fall.MakeDeathFall();
  KdPoint at = *e->GetPosition();
  EXPECT_EQ(e->Damage(&at, &fall), 0);
  EXPECT_EQ(e->GetLife(), 1000);
  EXPECT_EQ(e->GetActionId(), 14);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_JUMP2);
  EXPECT_TRUE(RunUntil([e] { return AnimId(e) == kAnimJump2; }, 5));
  EXPECT_TRUE(e->CheckLive());
}

TEST_F(Duellist, AFallBelowFiftyFliesBackToTheArenaAndGlidesOneFramePerTwoUnits) {
  fixture::EnemyPackage p = Quiet();
  for (auto& d : p.difficulty) {
    // The arena's centre: x in the first word, z eight bytes further on, so the boss should come
    // back around (30, -20).
    d[0].performance.Float(kArena, 30.0f);
    d[0].performance.Float(kArena + 8, -20.0f);
  }
  CEc450* e = Boss(p);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  e->GetPosition()->y = -60.0f;
  // With the fall speed cleared, the height alone, -60 against the limit of -50, has to start the
  // flight.
  e->GetVelocity()->Set(0, 0, 0, 0);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimJump2; }, 5));
  EXPECT_EQ(e->GetLife(), 1000);
  EXPECT_EQ(e->GetGravity(), 0);
  EXPECT_EQ(e->GetHitOk(), 0);
  auto* a = static_cast<CEc450Animation*>(e->GetAnimation());
  const KdVector target = a->GetJumpVector();
  // Distance of the landing point from the arena's centre. It is a whole number from 10 to 20, and
  // the bounds leave a little room for float rounding.
  const f32 r = std::hypot(target.x - 30.0f, target.z + 20.0f);
  EXPECT_GE(r, 9.999f);
  EXPECT_LE(r, 20.001f);
  EXPECT_NEAR(r, std::round(r), 1e-3f);

  ASSERT_TRUE(RunUntil([e] { return e->phase == 1; }, 400));
  EXPECT_EQ(a->GetComeBackStage(), 2);
  const f32 d = std::hypot(target.x - e->GetPosition()->x, target.z - e->GetPosition()->z);
  // One frame for each two units plus one, cut to a whole number: a distance of 25 gives 1 + 12.5,
  // so 13 frames.
  const s32 expected = static_cast<s32>(1.0f + d / 2.0f);
  // The frame that set the course already counted nothing; each glide frame counts one.
  EXPECT_EQ(e->travelFrames, expected);
  int glide = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        ++glide;
        return a->GetComeBackStage() == 3;
      },
      400));
  EXPECT_EQ(glide, expected);
  // The frame count is cut to whole frames, so the glide may stop a little short of its target.
  EXPECT_LE(std::hypot(target.x - e->GetPosition()->x, target.z - e->GetPosition()->z), 2.5f);
  ASSERT_TRUE(Idle(e));
  // Gravity and hits were switched off for the flight. If one stayed off, the boss would float or
  // could not be struck afterwards.
  EXPECT_EQ(e->GetGravity(), 1);
  EXPECT_EQ(e->GetHitOk(), 1);
  EXPECT_EQ(e->GetCollision(), 1);
  EXPECT_EQ(e->GetLife(), 1000);
}

// ---- runs, swings, knock-backs, avoids ----

TEST_F(Duellist, TheSideStepRunLastsAtLeastNineteenFramesAndEndsAtOnceWithAWinPending) {
  for (bool win : {false, true}) {
    SCOPED_TRACE(win);
    CEc450* e = Boss(Quiet());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    e->SetActStep(8, 0);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimRun2; }, 3));
    if (win) e->winState = 1;
    // Starts at 1 because the wait above already saw the first frame of the run.
    int frames = 1;
    ASSERT_TRUE(RunUntil(
        [&] {
          if (AnimId(e) == kAnimRun2) ++frames;
          return AnimId(e) != kAnimRun2;
        },
        100));
    if (win) {
      // A pending win ends the run on the very next frame, so only the frame already counted
      // remains, and winState moves on from 1 to 2.
      EXPECT_EQ(frames, 1);
      EXPECT_EQ(e->winState, 2);
    } else {
      EXPECT_GE(frames, 19);
      EXPECT_LE(frames, 35);
    }
    e->Kill();
    Frames(1);
  }
}

TEST_F(Duellist, ASingleSwingNeverChainsAndAChainingSwingFollowsUpOnce) {
  for (int id : {0, 1}) {
    SCOPED_TRACE(id);
    fixture::EnemyPackage p = Quiet();
    for (auto& d : p.difficulty) {
      d[0].motions[14].mark = {2, 6, 10};
      d[0].motions[15].mark = {2, 6, 10};
    }
    CEc450* e = Boss(p);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    e->SetActStep(id, 0);
    int starts = 0;
    int lastMotion = -1;
    f32 lastFrame = 1e9f;
    ASSERT_TRUE(RunUntil(
        [&] {
          CAnimationBase* a = e->GetAnimation();
          // Before the first swing the answer is false and the wait goes on. Once a swing was
          // seen, leaving the attack animation ends it.
          if (a->GetAnimationId() != kAnimAttack00) return starts > 0;
          // A swing starts when the motion changes or when the same motion jumps back to an
          // earlier frame. The starting value of -1 for the last motion makes the first frame seen
          // count as a start.
          if (a->GetMotionId() != lastMotion || a->GetFrameMotion() < lastFrame) ++starts;
          lastMotion = a->GetMotionId();
          lastFrame = a->GetFrameMotion();
          return false;
        },
        300));
    EXPECT_EQ(starts, id == 0 ? 1 : 2);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    e->Kill();
    Frames(1);
  }
}

TEST_F(Duellist, TheThirdQuickKnockBackKeepsTheBossUnhurtUntilTheStateEnds) {
  CEc450* e = Boss(Quiet());  // knock-back rows of 30 frames
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  // Longer than the sixty frames after which the count starts over, so the first blow below counts
  // from 0.
  Frames(70);
  // Each knock-back, struck as soon as the one before ended: the count it makes, and whether
  // damage comes back after 15 frames in the state.
  const std::pair<int, bool> expected[] = {{0, true}, {1, true}, {2, false}};
  for (const auto& [count, back] : expected) {
    SCOPED_TRACE(count);
    ASSERT_EQ(Blow(e), HIT_STATE_DAMAGE);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_KNOCK_BACK; }, 3));
    EXPECT_EQ(e->knockCount, count);
    EXPECT_EQ(e->GetDamageOk(), 0);
    // Past the 15 frames without damage but still inside the 30 frames of the knock-back, so only
    // the third in a row is still unhurt here.
    Frames(20);
    ASSERT_EQ(AnimId(e), ANIM_ID_KNOCK_BACK);
    EXPECT_EQ(e->GetDamageOk(), back ? 1 : 0);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_KNOCK_BACK; }, 60));
    EXPECT_EQ(e->GetDamageOk(), 1);
  }
  // Sixty frames after the last one the count starts over.
  Frames(60);
  ASSERT_EQ(Blow(e), HIT_STATE_DAMAGE);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_KNOCK_BACK; }, 3));
  EXPECT_EQ(e->knockCount, 0);
}

TEST_F(Duellist, AnAvoidTowardAWalledSideSwitchesSides) {
  CEc450* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  auto* a = static_cast<CEc450Animation*>(e->GetAnimation());
  struct Case {
    int dir;
    bool wallA, wallB;
    int row;
  };
  // Direction 2 gives row 20 and 3 gives row 21. A wall on side A turns 2 into 3, and a wall on
  // side B turns 3 into 2. The wall on the other side changes nothing, and directions 0 and 1 keep
  // rows 19 and 22 even between two walls.
  const Case cases[] = {
      {2, false, false, 20}, {2, true, false, 21}, {3, false, false, 21}, {3, false, true, 20},
      {2, false, true, 20},  {3, true, false, 21}, {0, true, true, 19},   {1, true, true, 22},
  };
  for (const Case& c : cases) {
    SColGroundState* g = e->GetGroundState();
    // Written just before the state is entered, with no frame between, so the boss's own ground
    // check cannot replace it.
    g->ground[SColGroundState::SIDE_A].found = c.wallA;
    g->ground[SColGroundState::SIDE_B].found = c.wallB;
    e->avoidDir = c.dir;
    a->AVOID(ANIM_MSG_ENTER, 0);
    EXPECT_EQ(a->GetMotionId(), c.row) << c.dir << c.wallA << c.wallB;
    // Entering uses the direction up and leaves 4, so a later avoid does not repeat an old choice.
    EXPECT_EQ(e->avoidDir, 4);
    a->AVOID(ANIM_MSG_LEAVE, 0);
  }
}

// ---- taunt, voices, win ----

TEST_F(Duellist, TheTauntComesOnceAfterItsDelay) {
  fixture::EnemyPackage p = Quiet();
  for (auto& d : p.difficulty) d[0].performance.Int(kTauntDelay, 90);
  CEc450* e = Boss(p);
  ASSERT_NE(e, nullptr);
  int entries = 0, first = -1, frame = 0, last = -1;
  // The condition answers false on each frame so that all 300 frames run. Running out of time is
  // the expected end, and the delay of 90 would fit into it more than once.
  ASSERT_FALSE(RunUntil(
      [&] {
        ++frame;
        const int id = AnimId(e);
        if (id == kAnimIdle2 && last != kAnimIdle2) {
          ++entries;
          if (first < 0) first = frame;
        }
        last = id;
        return false;
      },
      300));
  EXPECT_EQ(entries, 1);
  EXPECT_GE(first, 90);
  EXPECT_EQ(e->tauntState, 1);
}

TEST_F(Duellist, IdleDecidesNothingWhileAVoicePlaysAndAtOnceWhenTheFileIsMissing) {
  for (u32 voice : {kVoice30, kMissingVoice}) {
    SCOPED_TRACE(voice);
    CEc450* e = Boss(Quiet());
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    // A voice of an earlier case or of the spawn must have ended first, so that the hold measured
    // below comes from this request alone.
    ASSERT_TRUE(RunUntil([] { return obAdxEndCheckEnemy() == 1; }, 100));
    ASSERT_EQ(EnemyVoiceAdxRequest(voice, 0), 2);
    // Written only after the request. Set earlier, the boss could step back before the voice holds
    // it.
    Word(e, kStepBackNear, 0);  // a back step whenever it decides
    int idle = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          if (AnimId(e) != ANIM_ID_IDLE) return true;
          ++idle;
          return false;
        },
        100));
    EXPECT_EQ(AnimId(e), ANIM_ID_AVOID);
    if (voice == kVoice30) {
      EXPECT_GE(idle, 29);
    } else {
      EXPECT_LE(idle, 2);
    }
    e->Kill();
    Frames(1);
  }
}

TEST_F(Duellist, WhenThePlayerStartsDyingTheBossEndsItsStateThenPosesForTheWin) {
  fixture::EnemyPackage p = Quiet();
  // The slower attack is still running when the ten frames below are over, which shows that the
  // boss does not break it off for the win.
  for (auto& d : p.difficulty) d[0].motions[2].rate = 0.5f;  // ATTACK03 over 60 frames
  CEc450* e = Boss(p);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  e->SetActStep(5, 0);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimAttack03; }, 3));
  hook().dead_start = 1;
  Frames(10);
  EXPECT_EQ(AnimId(e), kAnimAttack03);
  EXPECT_EQ(e->winState, 1);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != kAnimAttack03; }, 100));
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimWin; }, 3));
  EXPECT_EQ(e->winState, 2);
  EXPECT_EQ(e->CheckEndWinAction(), 0);
  Frames(40);
  EXPECT_EQ(AnimId(e), kAnimWin);
  hook().dead_start.reset();
}

// ---- the weight tables ----

TEST_F(Duellist, WeightTablesMissingOrCutShortPickNothing) {
  struct Case {
    const char* name;
    bool chunk;
    size_t cut;
    int level;
    int answer;
  };
  const Case cases[] = {
      {"whole table", true, 0, 0, 1},
      {"no chunk 11", false, 0, 0, 0},
      {"last row cut", true, 4, 3, 0},          // level 3, class 4: the table's last row
      {"first rows whole", true, 4, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::EnemyPackage p = Quiet();
    if (c.chunk) {
      fixture::ByteVec t = Weights({10, 100, 100, 100});
      // Cuts the last four bytes, so row 19, level 3 and class 4, has only 12 of its 16 bytes and
      // is not used at all. Level 0 with the crowd reads row 4 at bytes 64 to 79, which is whole.
      t.resize(t.size() - c.cut);
      Table(p, 11, t);
    }
    CEc450* e = Boss(p);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    ASSERT_TRUE(e->CheckRangeState(1));
    SetPlayingGameLevel(static_cast<u8>(c.level));
    e->liveEnemyCount = 100;  // the crowd row, the last of its level
    EXPECT_EQ(e->AttackBranch(), c.answer);
    EXPECT_EQ(e->GetActionStep(), c.answer ? ENEMY_STEP_ATTACK00 : ENEMY_STEP_NORMAL);
    SetPlayingGameLevel(0);
    e->Kill();
    Frames(1);
  }
}

TEST_F(Duellist, ADifficultyOutsideTheFourLevelsReadsTheLastLevel) {
  // Levels 0 to 2 pick the single swing (ATTACK00), level 3 ATTACK03.
  fixture::ByteVec t;
  for (int level = 0; level < 4; ++level) {
    for (int h = 0; h < 5; ++h) {
      // In the first row the first attack already meets its limit of 100, so the later ones are
      // not reached. In the second only the third attack has a limit that can be met.
      const fixture::ByteVec row = level < 3 ? Words({10, 100, 100, 100}) : Words({10, -1, -1, 100});
      t.insert(t.end(), row.begin(), row.end());
    }
  }
  const std::pair<int, EnemyActionStep> cases[] = {
      {0, ENEMY_STEP_ATTACK00}, {2, ENEMY_STEP_ATTACK00}, {3, EnemyActionStep{17}},
      {4, EnemyActionStep{17}}, {0xFF, EnemyActionStep{17}},
  };
  for (const auto& [level, step] : cases) {
    SCOPED_TRACE(level);
    fixture::EnemyPackage p = Quiet();
    Table(p, 11, t);
    CEc450* e = Boss(p);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    // The level is one byte, so 0xFF arrives as 255. Like 4 it lies past the table's four levels
    // and must read level 3, not bytes behind the table.
    SetPlayingGameLevel(static_cast<u8>(level));
    EXPECT_EQ(e->AttackBranch(), 1);
    EXPECT_EQ(e->GetActionStep(), step);
    SetPlayingGameLevel(0);
    e->Kill();
    Frames(1);
  }
}

TEST_F(Duellist, TheLeapOfMarksWithinOneFrameIsSpreadOverOneFrame) {
  fixture::EnemyPackage p = Quiet();
  // Marks that fall on the same frame give the leap a length of 0 frames.
  for (auto& d : p.difficulty) d[0].motions[15].mark = {0, 0, 5, 5, 6, 0};
  CEc450* e = Boss(p);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  e->SetActStep(4, 0);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK00 + 1; }, 3));
  auto* a = static_cast<CEc450Animation*>(e->GetAnimation());
  EXPECT_EQ(e->jumpFrames, 0);
  const KdVector v = a->GetJumpVector(), c = a->GetJumpChange();
  // Dividing the speed by a leap of 0 frames would give values that are not finite. The leap is
  // taken as one frame instead, so the change per frame equals the whole speed with its sign
  // turned.
  ASSERT_TRUE(std::isfinite(c.y) && std::isfinite(c.z));
  // Near range, level ground: 0.32 up, a twelfth of the distance forward, all spent in one frame.
  EXPECT_FLOAT_EQ(v.y, 0.32f);
  EXPECT_NEAR(v.z, e->GetDistanceToPlayer() / 12.0f, 0.05f);
  EXPECT_FLOAT_EQ(c.y, -v.y);
  EXPECT_FLOAT_EQ(c.z, -v.z);
}

// ---- gauge and factory ----

TEST_F(Duellist, TheFactoryBuildsItAndItsGaugeShowsTheLifeEveryFrame) {
  EXPECT_NE(GetEnemyCreator(ENEMY_CLASS_EC450), nullptr);
  CEc450* e = Boss(Quiet());
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  ASSERT_NE(e->GetBossGauge(), nullptr);
  EXPECT_EQ(e->GetMaxHp(), 1000);
  for (int i = 0; i < 3; ++i) {
    // Damage is off for the first 15 frames of a knock-back, and the wait passes them. Only the
    // third quick one would keep it off longer, and no blow follows it, so all three land: 1000 -
    // 3 * 10 = 970.
    Frames(20);
    Blow(e);
    // The gauge takes the life over on the boss's next frame, not in the blow itself.
    Frames(1);
    EXPECT_EQ(e->GetBossGauge()->GetBar()->GetGaugeHP(), e->GetLife());
  }
  EXPECT_EQ(e->GetLife(), 970);
}

}  // namespace
