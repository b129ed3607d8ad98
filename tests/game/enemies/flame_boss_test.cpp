// The hovering flame boss in a running stage: the volley's shots per side, the attack choice, the
// flame blast that answers a wound, circling its arena, the small shot's burst beyond the arena,
// the large shot's fire and lingering blast, the yaw toward the arena centre, reinforcements and
// their withdrawal, the gauge and the win pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "game/enemies/ec330.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "support/formats/collision_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/model_package_builder.h"
#include "support/game/enemy_scene.h"
#include "tl/tl_model_data.h"

namespace {

constexpr u32 kChara = 10100;
// Maps an effect number written for character 1000000 onto kChara, so Real(1000302) is 302 + 10100
// = 10402. The shots are built with kChara too, so the effects they start carry these numbers.
constexpr u32 Real(u32 n) { return n - 1000000 + kChara; }
// The highest word the cases write sits at offset 284 and takes four bytes, so 288 is the smallest
// record that holds it.
constexpr u32 kRecordSize = 288;
constexpr int kAnimBlast = ANIM_ID_ATTACK00 + 2;
constexpr int kAnimWinPose = 107;

fixture::ByteVec Shape(const char* tag) {
  // The capsule's axis runs from 1.5 to 4.5 above the origin of its owner, so the point 3 up that
  // Blow strikes is the middle of the boss's body.
  return fixture::ColImage(fixture::ColfChunk({{tag, {fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f)}}}), {});
}

// A record of the words the shots read: speeds and the blast's length.
std::vector<u8> ShotRecord(f32 smallSpeed, f32 largeSpeed, s32 blastFrames) {
  // Words a case doesn't pass stay zero. The values go in by memcpy because the record is plain
  // bytes read by offset.
  std::vector<u8> r(kRecordSize, 0);
  std::memcpy(r.data() + 216, &smallSpeed, 4);
  std::memcpy(r.data() + 220, &largeSpeed, 4);
  std::memcpy(r.data() + 156, &blastFrames, 4);
  return r;
}

// Shared scene for the flame boss cases. A case edits the performance record through Quiet, spawns
// the boss with Boss, waits in Hovering until it is idle, then forces a step or calls a method and
// watches the result frame by frame. Cases about shots alone skip the boss and build the shot
// straight from a package and a ShotRecord. Loops over several setups remove the boss or shot and
// run some frames before the next round, so that nothing left over is counted twice.
class FlameBoss : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.effects = {Real(1000300), Real(1000302), Real(1000310), Real(1000312), Real(1000321)};
    s.player_at = {0, 0, 0, 1};
    // With no grace frames after a hit, two hits close together both cost life; the large shot's
    // case needs this to see the shot and its blast separately.
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    s.packages = {{"ec100.tld", fixture::EnemyPackage{}}};
    return s;
  }
  // Long periods and every chance 0: the boss hovers facing the player and only does what the case
  // makes it do. It never turns by itself (turn speed 0).
  static fixture::EnemyPackage Quiet(const std::function<void(fixture::EnemyPerformanceRecord&)>& edit = {}) {
    fixture::EnemyPackage p;
    p.extra_at = {{4, fixture::EnemyAttackShape()}, {6, Shape("KBOD")},
                  {7, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)},
                  {8, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)},
                  {9, fixture::EnemyAttackShape({0, 0, 0}, 2.0f)},
                  {11, fixture::EnemyAttackShape({0, 0, 0}, 3.0f)}};
    // Motions 36 and 37 need both data here and a row in each difficulty's group below, so the two
    // loops must cover the same ids.
    for (s16 id = 36; id <= 37; ++id) p.motion_data.push_back(fixture::BuildVmot(fixture::PlayerBodyPose(30)));
    for (auto& d : p.difficulty) {
      fixture::EnemyGroup& g = d[0];
      for (s16 id = 36; id <= 37; ++id) {
        fixture::EnemyMotionRow r;
        r.id = id;
        g.motions.push_back(r);
      }
      g.powers.resize(4);
      auto& rec = g.performance;
      // The resize comes before the writes because the offsets used below and by the cases reach
      // up to the end of the record.
      rec.bytes.resize(kRecordSize, 0);
      rec.Int(fixture::EnemyPerformanceRecord::kTurnSpeed, 0);
      rec.Int(140, 100000);  // hovering period
      rec.Int(144, 100000);  // circling period
      rec.Int(168, 100000);  // taunts
      rec.Float(208, 1000.0f);
      // Runs last, so a case can override the quiet values above. It is called once per
      // difficulty, so an edit must give the same result each time.
      if (edit) edit(rec);
    }
    return p;
  }
  // By default the boss stands at z 10 with a half turn of yaw, facing -z toward the player at the
  // origin. As its turn speed is 0, this starting yaw decides what lies ahead of it. A spawned
  // task of another type comes back as null.
  CEc330* Boss(const fixture::EnemyPackage& p, KdPoint at = {0, 5, 10, 1}, s32 yaw = 0x8000) {
    TlTask* t = Spawn(330, Package(p), at, yaw);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc330*>(t);
  }
  static int AnimId(CEnemyBase* e) { return e->GetAnimation()->GetAnimationId(); }
  // Waits for the idle motion and for the motion link to end, so a case starts from a settled
  // pose. Gives false if that takes more than 200 frames.
  bool Hovering(CEc330* e) {
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && !e->CheckNowMotionLink(); }, 200);
  }
  // The player's sword shape laid over the boss: the life it lost.
  s32 Blow(CEc330* e) {
    // The hit is resolved inside the request, with no frame run in between, so the difference in
    // life is this blow's alone. It is 0 when the blow doesn't land.
    const s32 before = e->GetLife();
    SPowerData power;
    power.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
    KdPoint at = *e->GetPosition();
    at.y += 3.0f;
    KdRotation r{0, 0, 0};
    RequestCheckHitToEnemy(&at, &r, &power, player()->GetCollisionLink(COL_DATA_ATTACK0), &at, player(),
                           player()->GetObject());
    return before - e->GetLife();
  }
  static s32 YawToward(const KdPoint& to, const KdPoint& from) {
    KdRotation r;
    VectorToRotation(&r, &to, &from);
    return r.y;
  }
  // A package whose only extra chunk is an attack shape, for shots built outside a boss.
  TlMultiModelData* OneShapePackage() {
    fixture::ModelPackage m;
    m.id = kChara;
    m.extra = {fixture::EnemyAttackShape()};
    // Image and package are both stored in the fixture, so the returned pointer stays good for the
    // rest of the test. Holding them by unique_ptr keeps their addresses fixed when the vectors
    // grow.
    own_images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildModelPackage(m)));
    own_packages_.push_back(std::make_unique<TlMultiModelData>());
    EXPECT_EQ(own_packages_.back()->Load(own_images_.back()->Data()), 1);
    return own_packages_.back().get();
  }
  // Declared before the packages so that it is destroyed after them: a package never outlives the
  // image it was loaded from.
  std::vector<std::unique_ptr<fixture::EeImage>> own_images_;
  std::vector<std::unique_ptr<TlMultiModelData>> own_packages_;
};

TEST_F(FlameBoss, AVolleyFiresItsShotsPerSideAtMostFour) {
  struct Case {
    s32 word;
    // The word counts shots per side and is capped at 4: 6 gives 4 a side and 8 in all, 3 gives 6,
    // and 0 ends the attack without a shot.
    int shots;
  } cases[] = {{6, 8}, {3, 6}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    CEc330* e = Boss(Quiet([&c](fixture::EnemyPerformanceRecord& r) {
      r.Int(148, c.word);
      r.Int(152, 2);  // a shot of each side every other frame
    }));
    ASSERT_TRUE(Hovering(e));
    EXPECT_EQ(e->GetVolleyShots(), std::min(c.word, 4));
    e->SetActionStep(ENEMY_STEP_ATTACK00);
    std::vector<int> counts;
    ASSERT_TRUE(RunUntil(
        [&] {
          // Counts the bullets alive, not those fired, so the final total holds only if no shot
          // dies before the volley ends.
          counts.push_back(BulletCount());
          return e->GetActionStep() == ENEMY_STEP_NORMAL;
        },
        100));
    EXPECT_EQ(counts.back(), c.shots);
    // Two at once (one a side), the next pair two frames later.
    if (c.shots >= 4) {
      EXPECT_EQ(counts[1], 2);
      EXPECT_EQ(counts[2], 2);
      EXPECT_EQ(counts[3], 4);
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
    // The shots outlive the boss and would add to the next case's count. The loop reads GetNext
    // after Kill, so it relies on a killed task staying linked until frames run.
    for (TlTask* t = GetStageCharaBase()->GetEnemyBulletRoot()->GetChild(); t; t = t->GetNext()) t->Kill();
    Frames(2);
  }
}

TEST_F(FlameBoss, TheAttackChoiceLetTheLargeShotWinAndFallsBackOnTheBlast) {
  struct Case {
    const char* what;
    s32 child, a00, a01, a02;
    int answer;
    int step;
  } cases[] = {
      {"volley", 0, 100, 0, 0, 1, 14},
      {"large shot", 0, 0, 100, 0, 1, 15},
      {"both rolls: the large shot", 0, 100, 100, 0, 1, 15},
      {"the blast facing the centre", 0, 0, 0, 100, 1, 16},
      {"reinforcements first", 100, 100, 100, 100, 1, 29},
      {"nothing", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc330* e = Boss(Quiet([&c](fixture::EnemyPerformanceRecord& r) {
      r.Int(100, c.child);
      r.Int(88, c.a00);
      r.Int(92, c.a01);
      r.Int(96, c.a02);
      r.Int(284, 0x1000);  // the player and the centre (the origin) lie ahead
    }));
    ASSERT_TRUE(Hovering(e));
    // Starts from the normal step and calls the choice directly, with no frame between call and
    // checks, so the step read below is the one this call left.
    e->SetActionStepCompel(ENEMY_STEP_NORMAL);
    EXPECT_EQ(e->SetActionStepRandom(), c.answer);
    EXPECT_EQ(e->GetActionStep(), c.step);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// Counting from 0 at rate 0.75 the motion passes 3.75 and then 4.5, never 4. A test for equality
// would fire no shot, and a plain "at or past the mark" would fire on each later frame. A peak of
// exactly one bullet rules out both.
TEST_F(FlameBoss, TheLargeShotLeavesOnceAsItsMotionReachesTheMarkWhateverItsRate) {
  for (f32 rate : {1.0f, 0.75f}) {
    SCOPED_TRACE(rate);
    fixture::EnemyPackage p = Quiet();
    for (auto& d : p.difficulty) {
      d[0].motions[15].rate = rate;  // at 0.75 no frame is exactly 4
      d[0].motions[15].mark = {4};
    }
    CEc330* e = Boss(p);
    ASSERT_TRUE(Hovering(e));
    e->SetActionStep(EnemyActionStep{15});
    int most = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          most = std::max(most, BulletCount());
          return e->GetActionStep() == ENEMY_STEP_NORMAL;
        },
        100));
    EXPECT_EQ(most, 1);
    auto* shot = dynamic_cast<CEc330ShotM*>(GetStageCharaBase()->GetEnemyBulletRoot()->GetChild());
    ASSERT_NE(shot, nullptr);
    KdPoint muzzle;
    // The muzzle is computed after the attack has ended, so the comparison needs boss and shot
    // both to have stayed where they were when the shot left.
    e->CalcShotPosition(&muzzle, &shot_m_dpos);
    EXPECT_NEAR(shot->GetPosition()->z, muzzle.z, 1e-3f);
    EXPECT_NEAR(shot->GetPosition()->y, muzzle.y, 1e-3f);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    shot->Kill();
    Frames(2);
  }
}

TEST_F(FlameBoss, AWoundBringsTheBlastFacingTheCentreUnhittableAndThenItFacesAway) {
  const KdPoint centre{0, 0, -20, 1};
  CEc330* e = Boss(Quiet([](fixture::EnemyPerformanceRecord& r) {
    r.Float(204, -20.0f);
    r.Float(224, 0.0f);
    r.Float(232, -20.0f);
  }), {10, 0, 10, 1});
  ASSERT_TRUE(Hovering(e));
  ASSERT_EQ(e->GetHitOk(), 1);
  ASSERT_GT(Blow(e), 0);
  EXPECT_EQ(e->GetWounded(), 1);
  const s32 facing = YawToward(centre, *e->GetPosition());
  bool hittable = false;
  int blowsLanded = 0;
  // Strikes the boss on each frame from the wound until the blast step begins; none of these blows
  // may cost it life.
  ASSERT_TRUE(RunUntil(
      [&] {
        if (e->GetHitOk()) hittable = true;
        blowsLanded += Blow(e) > 0;
        return e->GetActionStep() == 16;
      },
      100));
  EXPECT_NEAR(e->GetRotation()->y, facing, 2);
  ASSERT_TRUE(RunUntil(
      [&] {
        // Outside the blast motion this only waits for the step to end, which also covers frames
        // before the motion has started. Hittability is therefore checked only while the blast
        // motion plays.
        if (AnimId(e) != kAnimBlast) return e->GetActionStep() != 16;
        if (e->GetHitOk()) hittable = true;
        blowsLanded += Blow(e) > 0;
        return false;
      },
      100));
  EXPECT_FALSE(hittable);
  EXPECT_EQ(blowsLanded, 0);
  EXPECT_EQ(e->GetWounded(), 0);
  EXPECT_EQ(e->GetHitOk(), 1);
  s32 away = facing + 0x8000;
  // Brings the half turn back into the signed 16-bit range the rotation is compared in: a facing
  // of 0x1000 gives 0x9000, which becomes -0x7000.
  if (away > 32768) away -= 65536;
  EXPECT_NEAR(e->GetRotation()->y, away, 2);
}

TEST_F(FlameBoss, CirclingKeepsToItsCircleUnlessTheStepIsBelowOneThirtieth) {
  struct Case {
    s32 speedMax;
    bool moves;
  } cases[] = {{29, false}, {600, true}, {-600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speedMax);
    CEc330* e = Boss(Quiet([&c](fixture::EnemyPerformanceRecord& r) {
      r.Float(212, 20.0f);
      r.Int(280, c.speedMax);
    }), {20, 5, 0, 1});
    ASSERT_TRUE(Hovering(e));
    const KdPoint start = *e->GetPosition();
    e->SetActionStep(ENEMY_STEP_RUN);
    f32 worst = 0.0f;
    for (int i = 0; i < 60; ++i) {
      Frames(1);
      const KdPoint* p = e->GetPosition();
      // Distance from the circle on the ground plane, height left out: at x 12, z 16 the
      // hypotenuse is 20 and the error 0. Keeping the worst value catches a drift that later
      // corrects itself.
      worst = std::max(worst, std::abs(std::hypot(p->x, p->z) - 20.0f));
    }
    const KdPoint* p = e->GetPosition();
    const f32 moved = std::hypot(p->x - start.x, p->z - start.z);
    if (c.moves) {
      EXPECT_GT(moved, 5.0f);
      EXPECT_LT(worst, 0.05f);
      EXPECT_EQ(e->GetCircleAngle(), c.speedMax);  // the step reached its limit
    } else {
      EXPECT_FLOAT_EQ(moved, 0.0f);
      EXPECT_EQ(e->GetCircleAngle(), 0);
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(FlameBoss, ASmallShotBeyondTheArenaBurstsInItsFirstFrame) {
  TlMultiModelData* package = Package(Quiet());
  const std::vector<u8> record = ShotRecord(0.1f, 0.0f, 0);
  SPowerData rows[4];
  for (SPowerData& r : rows) r.Init();
  const KdPoint centre{0, 0, 0, 1};
  const KdRotation none{0, 0, 0};
  struct Case {
    KdPoint at;
    bool bursts;
  } cases[] = {{{50, 5, 0, 1}, true}, {{30, 5, 0, 1}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.x);
    // Drops what earlier rounds recorded; otherwise the burst of the first case would still count
    // as started in the second.
    Forget();
    auto* shot = new CEc330Shot(package, &c.at, &none, kChara, record.data(), static_cast<u32>(record.size()), rows, 4,
                                &centre, 40.0f);
    Frames(1);
    EXPECT_EQ(Alive(shot), !c.bursts);
    EXPECT_EQ(EffectStarted(Real(1000302)), c.bursts);
    if (!c.bursts) shot->Kill();
    Frames(40);  // the burst effect is over
  }
}

// The package has a single extra chunk, index 0. Construction must leave the attack shape null
// rather than take one from a missing chunk, and asking for chunk 0 explicitly then creates it.
// The shot is also built with no power rows.
TEST_F(FlameBoss, AShotTakesNoShapeFromAChunkThePackageLacks) {
  TlMultiModelData* package = OneShapePackage();
  ASSERT_EQ(package->GetExtDataNum(), 1);
  const std::vector<u8> record = ShotRecord(0.0f, 0.0f, 0);
  const KdPoint at{0, 5, 30, 1}, centre{0, 0, 0, 1};
  const KdRotation none{0, 0, 0};
  auto* shot = new CEc330Shot(package, &at, &none, kChara, record.data(), static_cast<u32>(record.size()), nullptr, 0,
                              &centre, 100.0f);
  EXPECT_EQ(shot->GetCollisionAttackData(0), nullptr);
  shot->CreateCollisionAll(0);
  EXPECT_NE(shot->GetCollisionAttackData(0), nullptr);
  shot->Kill();
  Frames(1);
}

TEST_F(FlameBoss, TheLargeShotsBlastHurtsOnceAndLastsItsFramesPlusOne) {
  TlMultiModelData* package = Package(Quiet());
  SPowerData rows[4];
  for (SPowerData& r : rows) r.Init();
  // Row 2 is the flying shot's hit and row 3 the blast's. Different powers let the list of losses
  // tell which one struck.
  rows[2].Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
  rows[3].Set(7, ATTACK_ATTRI_BLOW1, 127, 0);
  const KdPoint centre{0, 0, 0, 1};
  const KdRotation none{0, 0, 0};
  struct Case {
    const char* what;
    KdPoint at;
    std::vector<s32> lost;
    int blastFrames;  // frames the blast stood
    bool shake;       // the scene sees a second identical shake only once the first has run out
  } cases[] = {
      {"at the player: the shot, then the blast once", {0, 3, 0, 1}, {10, 7}, 1, true},
      {"beyond the arena, away from the player", {50, 3, 0, 1}, {}, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Forget();
    const std::vector<u8> record = ShotRecord(0.0f, 0.0f, 5);
    auto* shot = new CEc330ShotM(package, &c.at, &none, kChara, record.data(), static_cast<u32>(record.size()), rows,
                                 4, &centre, 40.0f);
    std::vector<s32> lost;
    s32 life = player()->GetLife();
    int blast = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          // Life is compared before the check for a dead shot, because the blast's hit falls in
          // the same frame that removes it; the other order would lose the 7. The shot is read
          // only after it is known to be alive.
          if (player()->GetLife() != life) lost.push_back(life - player()->GetLife());
          life = player()->GetLife();
          if (!Alive(shot)) return true;
          // The burst frame already shows state 1 and the frame that kills the shot is not
          // counted, so the total equals the number of steps the blast ran.
          if (shot->GetState() == 1) ++blast;
          return false;
        },
        30));
    EXPECT_EQ(lost, c.lost);
    // The frames the blast's own step ran: from the one after the burst to the one that kills it.
    EXPECT_EQ(blast, c.blastFrames);
    if (c.shake) {
      ASSERT_EQ(swings().size(), 1u);
      EXPECT_EQ(swings()[0].frames, 6);
    }
    EXPECT_TRUE(EffectStarted(Real(1000312)));
    Frames(40);  // the burst effect is over
  }
}

TEST_F(FlameBoss, TheYawTowardTheCentre) {
  const KdPoint origin{0, 0, 0, 1}, ahead{0, 0, 10, 1}, east{10, 0, 0, 1};
  struct Case {
    const char* what;
    const KdPoint* pos;
    int yaw;
    const KdPoint* centre;
    int want;
  } cases[] = {
      {"no position", nullptr, 100, &ahead, 0},
      {"no centre", &origin, 100, nullptr, 0},
      {"already facing", &origin, 0, &ahead, 0},
      {"a quarter turn", &origin, 0, &east, 0x4000},
      {"the other way round", &origin, 0x4000, &ahead, -0x4000},
      {"across the wrap", &origin, -0x6000, &east, -0x6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(calcAngleYDiffToStageCenter(c.pos, c.yaw, c.centre), c.want);
  }
}

TEST_F(FlameBoss, ReinforcementsComeOnSwitchTwoAndGoOnSwitchThreeAtItsDeath) {
  ASSERT_NE(StartEnemySets(SwitchSets(10000, {0, 0, 30})), nullptr);
  CEc330* e = Boss(Quiet([](fixture::EnemyPerformanceRecord& r) { r.Int(160, 1); }));
  ASSERT_TRUE(Hovering(e));
  EXPECT_EQ(e->GetNbInvoke(), 1);
  EXPECT_EQ(GetActiveEnemyAtEneset(2), 0);
  e->SetActionStep(ENEMY_STEP_MAKE_CHILD);
  Frames(2);
  EXPECT_EQ(GetActiveEnemyAtEneset(2), 1);
  TlTask* child = nullptr;
  for (TlTask* t = GetStageCharaBase()->GetEnemyRoot()->GetChild(); t; t = t->GetNext()) {
    // Set 2 has exactly one active enemy here, so the one task that isn't the boss is the
    // reinforcement.
    if (t != e) child = t;
  }
  ASSERT_NE(child, nullptr);
  // Lets the summoning step finish first, so that the death below is what withdraws the child.
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 100));
  e->SetActionStepCompel(ENEMY_STEP_DEAD_START);
  EXPECT_TRUE(RunUntil([child] { return !Alive(child); }, 300));
}

TEST_F(FlameBoss, TheGaugeFollowsTheLifeAndADyingPlayerBringsTheWinPose) {
  CEc330* e = Boss(Quiet());
  ASSERT_TRUE(Hovering(e));
  ASSERT_NE(e->GetBossGauge(), nullptr);
  e->SetLife(41);
  Frames(1);
  EXPECT_EQ(e->GetBossGauge()->GetBar()->GetGaugeHP(), 41);
  EXPECT_EQ(e->CheckEndWinAction(), 1);
  // Stands in for the player starting to die. CheckEndWinAction gives 1 before this and 0 once the
  // pose is playing.
  hook().dead_start = 1;
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == kAnimWinPose; }, 5));
  EXPECT_EQ(e->CheckEndWinAction(), 0);
}

}  // namespace
