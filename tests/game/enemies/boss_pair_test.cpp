// The boss pair in a running stage. The string-and-weight boss alone, its partner stood in for by
// writing the pair's record as the partner would: the move points, the decisions by range, the
// weapon's strings and hits, its side of the joint attack with the aborts, the deaths that wait
// for the partner, the win pose and the turn speed kept in its own record. The quick boss: its
// bonuses, dodges, strafe, counters and flight. Both together: the joint attack from join to
// landing, its abort by a blow, the deaths fading together and the win poses.
#include "game/enemies/ec410.h"
#include "game/enemies/ec420.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/enemies/ec100.h"
#include "game/enemies/enemy_factory.h"
#include "game/frontend/boss_gauge.h"
#include "game/game_access.h"
#include "game/objects/object_effect.h"
#include "game/objects/power_data.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_matrix.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"

namespace {

using R = fixture::EnemyPerformanceRecord;

// Both bosses get this life from Boss(), and Boss420() keeps it. The life tests lean on it: a
// third is 333, so the quick boss's marks are 666 and 333, and a set life of 300 lies below both.
constexpr s32 kLife = 1000;
// The turn speed written into the packages. It has to differ from EC410_TURN_FAST, or the test of
// the boss's own record could not tell a restored speed from a raised one.
constexpr s32 kTurn = 0x1000;
// Node 30 is the highest one the tests place, so the body needs indices 0 to 30. Model and pose
// are resized to this same count.
constexpr int kNodes = 31;
// Model nodes of the fixture's body, offsets from the root in the boss's own axes (facing +z).
constexpr fixture::Vec3 kCarryHand{3, 6, 2};    // node 22
constexpr fixture::Vec3 kStringHand{-3, 5, 2};  // node 29
constexpr fixture::Vec3 kWeightHand{0, 3, 4};   // node 30
// The nine move points: a 3 x 3 grid, 40 apart, centred on the origin.
constexpr f32 kGrid = 40.0f;
// Point i lies at x = (i % 3 - 1) * 40, z = (i / 3 - 1) * 40. For i = 1 that is (0, -40), with
// points 0 and 2 beside it and 4 ahead, each 40 away.
constexpr KdPoint kBossAt{0, 0, -40, 1};  // on point 1
constexpr u32 kDeadVoice = 1005210, kWinVoice = 1005410;
constexpr u32 kVoiceFrames = 60;
constexpr int kSoldierNumber = 10000;
// Power rows: damage 10 * (row + 1).
constexpr int kPowerRows = 8;
// The animations of the joint attack's action steps 15 to 18.
constexpr int ANIM_ID_RUN2 = 5;  // the win pose
// These follow ANIM_ID_ATTACK00 in a row, so step 17 belongs to ATTACK03. Some tests below spell
// the same value as ANIM_ID_ATTACK00 + 3.
constexpr int ANIM_ID_ATTACK01 = ANIM_ID_ATTACK00 + 1, ANIM_ID_ATTACK02 = ANIM_ID_ATTACK00 + 2,
              ANIM_ID_ATTACK03 = ANIM_ID_ATTACK00 + 3, ANIM_ID_ATTACK04 = ANIM_ID_ATTACK00 + 4;
// Moves an id counted from 1000000 to the same place after EC410_OBJECT_ID: Real(1000090) is
// EC410_OBJECT_ID + 90.
constexpr u32 Real(u32 n) { return n - 1000000 + EC410_OBJECT_ID; }

// Hangs every node above 0 straight from the root. A node's offset in the pose is then its offset
// from the root, with no chain between to add up, which is what lets the tests compute hand
// positions by plain addition.
fixture::GvmdModel BodyModel() {
  fixture::GvmdModel m = fixture::PlayerBodyModel();
  m.nodes.resize(kNodes);
  for (s32 n = 1; n < kNodes; ++n) m.nodes[static_cast<size_t>(n)].parent_index = 0;
  return m;
}

// A pose of 30 frames with the three hands moved to their places. The length matters as much as
// the offsets: the loop of 30 frames sets the rhythm of the idle decisions and the length of the
// death motion.
fixture::GvmoMotion BodyPose() {
  fixture::GvmoMotion m = fixture::PlayerBodyPose(30);
  m.nodes.resize(kNodes);
  const std::pair<int, fixture::Vec3> placed[] = {{22, kCarryHand}, {29, kStringHand}, {30, kWeightHand}};
  for (const auto& [node, at] : placed) {
    for (int a = 0; a < 3; ++a) m.nodes[static_cast<size_t>(node)].channel[a].offset = at[static_cast<size_t>(a)];
  }
  return m;
}

// The values a test may vary in the big boss's package. The chances are percentages that default
// to 0, so a boss built from {} makes none of these choices by itself, and 100 makes a roll
// certain. Tests fill it with designated initializers, which must follow the order of declaration.
struct Record {
  s32 decision = 0;  // frames between decisions
  s32 wait = 40;
  s32 near1 = 0, near0 = 0, near_idle = 0;
  s32 middle0 = 0, middle_idle = 0;
  s32 far_player = 0, far_point = 0, far_idle = 0;
  s32 throw_on_move = 0;
  s32 hit_others = 0;
  s32 break_out = 0;
  u32 object_id = EC410_OBJECT_ID;
  // Playing rate of motion 37, the death. At 0.75 its 30 frames last 30 / 0.75 = 40 game frames.
  f32 dead_rate = 1.0f;
};

// Builds the big boss's package from a record. Boss420() starts from the result too, so a change
// to the models, shapes, power rows or motion table here reaches both bosses.
fixture::EnemyPackage Boss(const Record& r = {}) {
  fixture::EnemyPackage p;
  p.models = {fixture::BuildVmdl(BodyModel()), fixture::BuildVmdl(fixture::UnlitQuadModel()),
              fixture::BuildVmdl(fixture::UnlitQuadModel())};
  p.motion_data.clear();
  // Motions 0 to 40 share one pose. The hands therefore stay at the same offsets whatever motion
  // plays, and a test can compare positions without knowing the frame.
  for (s16 id = 0; id <= 40; ++id) p.motion_data.push_back(fixture::BuildVmot(BodyPose()));
  // The capsule's ends at heights 1.5 and 4.5 with radius 1.5 make a body from the ground to
  // height 6. The same shape serves for hits and for the body.
  const fixture::ColRecord trunk = fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f);
  // Hit and body shapes, then the weight (a small ball), the string (a ball at its start) and the body's attack.
  p.extra_at = {{4, fixture::ColImage(fixture::ColfChunk({{"KHIT", {trunk}}}), {})},
                {5, fixture::ColImage(fixture::ColfChunk({{"KBOD", {trunk}}}), {})},
                {6, fixture::EnemyAttackShape({0, 0, 0}, 0.5f)},
                {7, fixture::EnemyAttackShape({0, 0, 0}, 1.0f)},
                {8, fixture::EnemyAttackShape({0, 2, 0}, 2.0f)}};
  // The group is written alike into every difficulty, so the results do not hang on which one the
  // stage runs.
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = r.object_id;
    g.object.life = kLife;
    g.powers.resize(kPowerRows);
    // Distinct amounts let a test read the row back from the life lost: 10 is row 0, 40 is row 3
    // and 70 is row 6.
    for (int i = 0; i < kPowerRows; ++i) g.powers[static_cast<size_t>(i)].life = 10 * (i + 1);
    // Rows 36 to 40 are appended, while the marks below are written by index. That works only
    // because the table already holds rows 0 to 35, which makes the index equal to the motion id.
    for (s16 id = 36; id <= 40; ++id) {
      fixture::EnemyMotionRow row;
      row.id = id;
      g.motions.push_back(row);
    }
    // Frame marks of the throw. The throw test looks for string 2 just after frame 11 and expects
    // it gone once frame 20 is past, so moving the 10 or the 20 means moving its waits as well.
    g.motions[14].mark = {5, 0, 10, 0, 20};
    g.motions[18].mark = {5, 0, 10};
    g.motions[36].mark = {5, 10};
    g.motions[37].mark = {0, 5, 10};
    g.motions[37].rate = r.dead_rate;
    // The new bytes are 0, so a field that is not written below reads as 0. The writes must come
    // after this, since they go to offsets inside the block.
    g.performance.bytes.resize(EC410_PERFORMANCE_SIZE, 0);
    auto& f = g.performance;
    f.Int(R::kTurnSpeed, kTurn);
    f.Int(EC410_THROW_ON_PLAYER_MOVE, r.throw_on_move);
    // This delay and the recall time below are far longer than the few hundred frames a test runs,
    // which keeps both timers out of the results.
    f.Int(EC410_CALL_DELAY, 100000);
    f.Int(EC410_WAIT_FRAMES, r.wait);
    f.Int(EC410_RECALL_SECONDS, 100000);
    f.Int(EC410_HIT_OTHERS, r.hit_others);
    f.Int(EC410_BREAK_OUT_CHANCE, r.break_out);
    f.Int(EC410_DECISION_FRAMES, r.decision);
    // Pairs each chance's offset in the performance block with the record's field. A new chance
    // needs a field in Record and a row here; without the row it stays 0.
    const std::pair<u32, s32> chances[] = {
        {EC410_NEAR_THROW1, r.near1},        {EC410_NEAR_THROW0, r.near0},         {EC410_NEAR_IDLE, r.near_idle},
        {EC410_MIDDLE_THROW0, r.middle0},    {EC410_MIDDLE_IDLE, r.middle_idle},   {EC410_FAR_RUN_PLAYER, r.far_player},
        {EC410_FAR_RUN_POINT, r.far_point},  {EC410_FAR_IDLE, r.far_idle},
    };
    for (const auto& [at, chance] : chances) f.Int(at, chance);
    for (u32 i = 0; i < EC410_MOVE_POINT_NUM; ++i) {
      // A point takes 8 bytes, x first and z 4 bytes later. Point 5 has column 2 and row 1, so it
      // is written as (40, 0); point 8 is (40, 40).
      f.Float(EC410_MOVE_POINTS + 8 * i, (static_cast<f32>(i % 3) - 1.0f) * kGrid);
      f.Float(EC410_MOVE_POINTS + 8 * i + 4, (static_cast<f32>(i / 3) - 1.0f) * kGrid);
    }
  }
  return p;
}

// The values a test may vary for the quick boss. The default join time of 1000 seconds keeps it
// from asking for the joint attack within a test; those that want the attack set 1. A turn of 0
// leaves the boss facing the way it was put.
struct Record420 {
  s32 join = 1000;  // seconds
  s32 decision = 0;
  s32 far_dodge = 0, far_strafe_roll = 0;
  s32 dodge_slash = 0;
  f32 flight = 14.0f;
  f32 straight = 50.0f;
  s32 turn = kTurn;
};
// Four different values, none of them 0, so a test can tell which bonus was applied and that one
// was applied at all.
constexpr f32 kBoosts[4] = {11, 12, 21, 22};  // boostB, boostA from two thirds; then from one third

// Starts from the big boss's package and replaces what differs. Life, power rows, models and
// motions are kept, so the damage numbers read the same way for both bosses.
fixture::EnemyPackage Boss420(const Record420& r = {}) {
  fixture::EnemyPackage p = Boss();
  p.extra_at.push_back({9, fixture::EnemyAttackShape({0, 2, 0}, 1.0f)});
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = EC420_OBJECT_ID;
    g.motions[17].loop = 1;             // carried
    g.motions[18].mark = {10, 2, 0, 12};  // thrown: turning from 2, flying from 10
    // Refills the block with zeros instead of only resizing it. Resizing would leave the big
    // boss's values in place, and the quick boss would read them at its own offsets.
    g.performance.bytes.assign(EC420_PERFORMANCE_SIZE, 0);
    auto& f = g.performance;
    f.Int(R::kTurnSpeed, r.turn);
    // The bounds of the ranges are 5, 10 and 20. From (20, -40) the player's starting place (0,
    // 60) is about 102 away, beyond the last bound, while (20, -36) is 4 away and within the
    // first.
    f.Float(R::kRangeDistance, 5.0f);
    f.Float(R::kRangeDistance + 4, 10.0f);
    f.Float(R::kRangeDistance + 8, 20.0f);
    for (u32 i = 0; i < 3; ++i) f.Int(R::kRangeAngle + 4 * i, 0x8000);
    f.Float(EC420_FLIGHT_DISTANCE, r.flight);
    f.Int(EC420_DODGE_SLASH, r.dodge_slash);
    f.Int(EC420_CALL_DELAY, 100000);
    f.Int(EC420_FAR_DODGE1, r.far_dodge);
    f.Int(EC420_FAR_ROLL + 4, r.far_strafe_roll);
    f.Int(EC420_JOIN_SECONDS, r.join);
    f.Int(EC420_DECISION_FRAMES, r.decision);
    f.Int(EC420_WAIT_FRAMES, 40);
    for (u32 i = 0; i < 4; ++i) f.Float(EC420_BOOSTS + 4 * i, kBoosts[i]);
    f.Float(EC420_RECALL_SECONDS, 100000.0f);
    f.Float(EC420_FLIGHT_STRAIGHT, r.straight);
  }
  return p;
}

KdPoint Translation(const f32* m) {
  KdPoint p;
  KdMatrixGetTranslate(&p, m);
  return p;
}

// The stage the pair's tests run in. The bosses talk through one shared record, reached by Pair(),
// and a test with a single boss writes into it what the other would have written. The record
// outlives a removed boss, so a loop over cases has to put back the fields it depends on.
class BossPair : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    // Only the two voices listed below exist in the scene. A death that asks for another one finds
    // none, and the voice test uses that for its second case.
    s.effects = {Real(1000090), Real(1000300), Real(1000310), Real(1000320), Real(1000920)};
    s.voices = {{kDeadVoice, kVoiceFrames}, {kWinVoice, kVoiceFrames}};
    s.packages = {{"ec100.tld", fixture::EnemyPackage{}}};
    s.player_at = {0, 0, 60, 1};  // far range
    return s;
  }
  // Puts a big boss into the stage. The checks are EXPECT because gtest's ASSERT cannot be used in
  // a function that returns a value; if the spawned task is not a CEc410 the caller gets null.
  CEc410* Spawn410(const Record& r = {}, KdPoint at = kBossAt) {
    TlTask* t = Spawn(410, Package(Boss(r)), at);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc410*>(t);
  }
  static CEc410Animation* Anim(CEc410* e) { return static_cast<CEc410Animation*>(e->GetAnimation()); }
  static int AnimId(CEc410* e) { return e->GetAnimation()->GetAnimationId(); }
  static int Motion(CEc410* e) { return e->GetAnimation()->GetMotionId(); }
  static CEc42010* Pair() { return GetASBossAddr(); }
  // Most tests begin here. The idle animation alone is not enough for the big boss: its appeared
  // flag must be set as well, so that the test starts from a boss whose entrance is over.
  bool Idle(CEc410* e) {
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && Anim(e)->GetAppeared(); }, 200);
  }
  static bool Joint(int id) {
    return id == ANIM_ID_ATTACK01 || id == ANIM_ID_ATTACK02 || id == ANIM_ID_ATTACK03 || id == ANIM_ID_ATTACK04;
  }
  // The player's sword laid over the boss: what Damage answered.
  int Blow(CEnemyBase* e, s32 damage = 10) {
    SPowerData power;
    power.Set(damage, ATTACK_ATTRI_BLOW1, 127, 0);
    // A copy, so that shifting the point of the blow by 2 along z does not move the boss. The
    // tests expect 2 from Damage for a blow that hurts.
    KdPoint at = *e->GetPosition();
    at.z += 2.0f;
    return e->Damage(&at, &power);
  }
  // The default place is 20 to the side of kBossAt, so both bosses can stand in the stage without
  // their bodies, 1.5 in radius, touching.
  CEc420* Spawn420(const Record420& r = {}, KdPoint at = {20, 0, -40, 1}) {
    TlTask* t = Spawn(420, Package(Boss420(r)), at);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc420*>(t);
  }
  static int AnimId(CEc420* e) { return e->GetAnimation()->GetAnimationId(); }
  static int Motion(CEc420* e) { return e->GetAnimation()->GetMotionId(); }
  static CEc420Animation* Anim(CEc420* e) { return static_cast<CEc420Animation*>(e->GetAnimation()); }
  bool Idle(CEc420* e) { return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE; }, 200); }
  // The boss in ATTACK01 waiting for its partner (ready 3).
  bool Waiting(CEc410* e) {
    // The partner is declared alive before the step is raised, in the order the boss would see it.
    // The boss must already be idle, since that is where it answers step 3 by entering ATTACK01.
    Pair()->SetState(EC42010_WHO_420, EC42010_ALIVE);
    Pair()->SetReady(3);
    return RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK01; }, 5);
  }
};

TEST_F(BossPair, EqualDistancesKeepTheirIndexOrderAndOtherModesSortNothing) {
  // Ties show that the sort is stable. The two 5s are entries 0 and 2 and the two 3s entries 1 and
  // 3, giving 4, 1, 3, 0, 2. In the second case the indices 7, 3, 5 stay as they came, so it is
  // the input order that counts and not the index. Mode 1 leaves its data untouched.
  struct Case {
    int mode;
    std::vector<CEc410::S_DATA> in;
    std::vector<s32> order;
  } cases[] = {
      {0, {{5, 0}, {3, 1}, {5, 2}, {3, 3}, {1, 4}}, {4, 1, 3, 0, 2}},
      {0, {{2, 7}, {2, 3}, {2, 5}}, {7, 3, 5}},
      {1, {{5, 0}, {3, 1}, {1, 2}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<CEc410::S_DATA> d = c.in;
    CEc410::BSort(d.data(), static_cast<int>(d.size()), c.mode);
    std::vector<s32> order;
    for (const auto& r : d) order.push_back(r.index);
    EXPECT_EQ(order, c.order) << c.mode;
  }
}

TEST_F(BossPair, ThePointChoicesStartFromTheSavedPointAndArriveInASquare) {
  CEc410* e = Spawn410();
  ASSERT_TRUE(Idle(e));
  ASSERT_EQ(e->GetMoveSel(), 1) << "the nearest point at construction";
  // A player-side choice: the point nearest the player at (40, 40) is point 8.
  hook().Place({38, 0, 38, 1}, 0);
  Frames(1);
  // Saves point 1 before the player's side of the choice replaces it with 8. The later result
  // tells the two starts apart: from point 8 the nearest others would be 5 and 7, and from point 1
  // they are 0, 2 and 4.
  e->PushMoveSel();
  e->SetMovePos(1, 1);
  ASSERT_EQ(e->GetMoveSel(), 8);
  // The next own choice starts from point 1 again: of the other eight, 0, 2 and 4 lie 40 away
  // and the lowest index wins.
  e->SetMovePos(0, 0);
  EXPECT_EQ(e->GetMoveSel(), 0);

  // Arrival is tested on x and z separately, with 5 still inside. The offset (5, 5) counts
  // although it is about 7.07 away, while (5.01, 0) does not. The boss is set at height 7 to show
  // that y has no part in it.
  struct Case {
    f32 dx, dz;
    int arrived;
  } cases[] = {{5, 5, 1}, {-5, -5, 1}, {5.01f, 0, 0}, {0, -5.01f, 0}, {4.9f, -4.9f, 1}};
  const KdPoint p = *e->GetMovePos();
  for (const Case& c : cases) {
    *e->GetPosition() = KdPoint{p.x + c.dx, 7, p.z + c.dz, 1};
    EXPECT_EQ(e->TurnToPointCheck(), c.arrived) << c.dx << " " << c.dz;
  }
}

// A chance of 100 makes its roll succeed, so each case adds one certain roll to the one before,
// and the outcome shows which of them has the last word.
TEST_F(BossPair, AtFarRangeTheLastSuccessfulRollDecides) {
  struct Case {
    const char* what;
    s32 point, player, idle;
    EnemyActionStep step;
    s8 to_player;  // -1: no run
  } cases[] = {
      {"a run toward a point", 100, 0, 0, ENEMY_STEP_RUN, 0},
      {"a run toward the player beats it", 100, 100, 0, ENEMY_STEP_RUN, 1},
      {"an idle result beats both", 100, 100, 100, ENEMY_STEP_NORMAL, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc410* e = Spawn410({.far_player = c.player, .far_point = c.point, .far_idle = c.idle});
    ASSERT_TRUE(Idle(e));
    // A decision shows in one of two ways: the action step changes, or the wait flag rises because
    // nothing was chosen. Waiting for either one stops at the first decision in all three cases.
    ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_NORMAL || e->GetWaitFlag(); }, 100));
    EXPECT_EQ(e->GetActionStep(), c.step);
    if (c.to_player >= 0) {
      EXPECT_EQ(Anim(e)->GetRunToPlayer(), c.to_player);
    }
    EXPECT_EQ(e->GetWaitFlag(), c.step == ENEMY_STEP_NORMAL ? 1 : 0);
    // Removes the boss and gives the stage two frames to drop it, so that the next case does not
    // share the stage with it. The other loops over cases end the same way.
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(BossPair, ADecisionThatChoosesNothingBlocksTheNextForTheWait) {
  CEc410* e = Spawn410({.wait = 40, .far_idle = 100});
  ASSERT_TRUE(Idle(e));
  std::vector<int> decided;
  int frame = 0;
  s8 was = e->GetWaitFlag();
  ASSERT_TRUE(RunUntil(
      [&] {
        ++frame;
        // Counts only the frame in which the flag rises. It stays up during the wait, so without
        // the comparison one decision would be counted on every frame of it.
        if (e->GetWaitFlag() && !was) decided.push_back(frame);
        was = e->GetWaitFlag();
        return decided.size() == 2;
      },
      300));
  // The idle motion loops every 30 frames; the wait of 40 skips the next loop's chance.
  EXPECT_GT(decided[1] - decided[0], 40);
  EXPECT_LE(decided[1] - decided[0], 40 + 31);
}

// Follows a run from the decision to its end. The boss is set 4.5 off the point on both axes,
// about 6.4 away in a straight line but inside the square of 5, so the run has to end there.
TEST_F(BossPair, ARunTowardAPointEndsOnArrivalInTheStandingPoseThenIdles) {
  CEc410* e = Spawn410({.far_point = 100});
  ASSERT_TRUE(Idle(e));
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_RUN; }, 100));
  EXPECT_NE(e->GetMoveSel(), 1) << "a random one of the other eight";
  Frames(3);
  EXPECT_EQ(AnimId(e), ANIM_ID_RUN) << "not there yet";
  const KdPoint p = *e->GetMovePos();
  *e->GetPosition() = KdPoint{p.x + 4.5f, 0, p.z - 4.5f, 1};
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_RUN; }, 3));
  EXPECT_EQ(AnimId(e), ANIM_ID_APPEAR);
  EXPECT_EQ(Motion(e), 2);
  EXPECT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE; }, 60));
}

TEST_F(BossPair, TheThrowStretchesStringOneFromTheCarryingHandToTheWeight) {
  CEc410* e = Spawn410();
  ASSERT_TRUE(Idle(e));
  // The boss stands unturned at x = 0, so a hand's place is simply the boss's position plus the
  // offset. For the weight this gives (0, 3, -36).
  const KdPoint w{kWeightHand[0], kWeightHand[1], kBossAt.z + kWeightHand[2], 1};
  auto near = [](const KdPoint& a, const KdPoint& b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
  };
  EXPECT_TRUE(near(e->GetWeightPos(), w));
  // At rest string 1 runs from the other hand (node 29 and its offset) to the weight.
  const KdPoint rest{kStringHand[0] + 0.378987f, kStringHand[1] - 0.293002f, kBossAt.z + kStringHand[2] + 0.003f, 1};
  EXPECT_TRUE(near(Translation(e->GetStringMatrix(0)), rest));
  EXPECT_EQ(e->GetString2Draw(), 0);

  e->SetActionStepAttack(ENEMY_STEP_ATTACK00, 0);
  ASSERT_TRUE(RunUntil([e] { return Motion(e) == 14 && e->GetAnimation()->GetFrameMotion() > 11.0f; }, 40));
  Frames(1);
  const KdPoint hand{kCarryHand[0] + 0.392795f, kCarryHand[1] - 0.279195f, kBossAt.z + kCarryHand[2] - 0.003419f, 1};
  const f32* m = e->GetStringMatrix(0);
  EXPECT_TRUE(near(Translation(m), hand));
  // The segment's z axis spans the distance to the weight in units of the model's 2.13.
  const f32 dx = hand.x - w.x, dy = hand.y - w.y, dz = hand.z - w.z;
  // With the hand at about (3.393, 5.721, -38.003) and the weight at (0, 3, -36) the differences
  // are 3.393, 2.721 and -2.003. The length is about 4.788, and the z axis must measure 4.788 /
  // 2.13, about 2.248.
  const f32 length = std::sqrt(dx * dx + dy * dy + dz * dz);
  EXPECT_NEAR(std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]), length / 2.13f, 1e-3f);
  EXPECT_GT(m[8] * dx + m[9] * dy + m[10] * dz, 0.0f) << "it turns along the line from the weight";
  // String 2 joins the two hands.
  EXPECT_EQ(e->GetString2Draw(), 1);
  EXPECT_TRUE(near(Translation(e->GetStringMatrix(1)), rest));
  ASSERT_TRUE(RunUntil([e] { return e->GetAnimation()->GetFrameMotion() >= 20.0f; }, 20));
  Frames(1);
  EXPECT_EQ(e->GetString2Draw(), 0);
}

// The hit check tries the weight first and then string 1. The player is therefore placed where
// only the string reaches, and the damage shows which part struck: row 3 takes 10 * (3 + 1) = 40.
TEST_F(BossPair, WhenTheWeightMissesStringOneHitsWithThePowerRowPlusThree) {
  CEc410* e = Spawn410();
  ASSERT_TRUE(Idle(e));
  // The player stands at the start of string 1, well away from the weight.
  const KdPoint start = Translation(e->GetStringMatrix(0));
  hook().Place({start.x, 0, start.z, 1}, 0x8000);
  Frames(2);
  const s32 life = player()->GetLife();
  EXPECT_EQ(e->CheckHitToPlayerAll(1), 1);
  Frames(1);
  EXPECT_EQ(life - player()->GetLife(), 40) << "power row 0 + 3";

  // Out of reach of both: no hit.
  hook().Place({60, 0, 60, 1}, 0);
  Frames(2);
  EXPECT_EQ(e->CheckHitToPlayerAll(1), 0);
}

// Both victims are spawned as type 100 and differ only in the object id of their package. It is
// this id that spares the partner. The foot soldier loses row 6, which is 10 * (6 + 1) = 70.
TEST_F(BossPair, TheWeaponHurtsOtherEnemiesWithRowSixButNeverThePartner) {
  struct Case {
    const char* what;
    u32 object_id;
    s32 lost;
  } cases[] = {{"a foot soldier", 10100, 70}, {"the partner", EC420_OBJECT_ID, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc410* e = Spawn410({.hit_others = 1});
    ASSERT_TRUE(Idle(e));
    fixture::EnemyPackage other;
    for (auto& d : other.difficulty) {
      d[0].object.object_id = c.object_id;
      d[0].object.life = 500;
    }
    const KdPoint w = e->GetWeightPos();
    auto* victim = dynamic_cast<CEnemyBase*>(Spawn(100, Package(other), {w.x, 0, w.z, 1}));
    ASSERT_NE(victim, nullptr);
    // A new enemy cannot be hit at once. Checking the weapon before this flag is up would show no
    // loss for the soldier either.
    ASSERT_TRUE(RunUntil([victim] { return victim->GetHitOk(); }, 100));
    const s32 before = victim->GetLife();
    e->CheckHitToPlayerAll(0);
    EXPECT_EQ(before - victim->GetLife(), c.lost);
    victim->SetActionStepCompel(ENEMY_STEP_REMOVE);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// No partner is entered in the pair's record here. The idle chances of 100 keep the boss in its
// standing decisions, so each of the 300 frames is a chance for the joint attack to start wrongly.
TEST_F(BossPair, AloneItNeverStartsTheJointAttack) {
  CEc410* e = Spawn410({.near_idle = 100, .middle_idle = 100, .far_idle = 100});
  ASSERT_TRUE(Idle(e));
  for (int i = 0; i < 300; ++i) {
    Frames(1);
    ASSERT_EQ(Pair()->GetReady(), 0) << i;
    ASSERT_FALSE(Joint(AnimId(e))) << i;
  }
}

// The joint attack is a handshake on one number. The test writes the partner's steps 1, 3, 5, 7
// and 8. The boss answers 1 with 2, raises 6 once it has caught the partner and sets 0 when its
// throw is over. Each side waits in its animation until the other has moved the number on.
TEST_F(BossPair, ItsSideOfTheJointAttackRunsFromAcknowledgeToThrow) {
  CEc410* e = Spawn410();
  ASSERT_TRUE(Idle(e));
  Pair()->SetState(EC42010_WHO_420, EC42010_ALIVE);
  Pair()->SetReady(1);
  Frames(1);
  EXPECT_EQ(Pair()->GetReady(), 2) << "acknowledged in IDLE";
  Pair()->SetReady(3);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK01; }, 3));
  // Longer than the 30 frames of a motion, so the boss passes the end of a loop and still has to
  // stay.
  Frames(40);
  EXPECT_EQ(AnimId(e), ANIM_ID_ATTACK01) << "it waits for the partner";
  Pair()->SetReady(5);
  ASSERT_TRUE(RunUntil([e] { return Motion(e) == 38; }, 40)) << "the catch at the end of a loop";
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK02; }, 40));
  EXPECT_EQ(Pair()->GetReady(), 6);
  Frames(1);
  // Carrying, it publishes its hand.
  KdPoint hand;
  e->GetNodeConverted(&hand, 22);
  EXPECT_FLOAT_EQ(Pair()->GetSPos()->x, hand.x);
  EXPECT_FLOAT_EQ(Pair()->GetSPos()->z, hand.z);
  EXPECT_FLOAT_EQ(hand.x, kCarryHand[0]);
  Pair()->SetReady(7);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK03; }, 3));
  Frames(2);
  EXPECT_EQ(Pair()->GetSSearch(), 1) << "the player stands in front";
  Frames(40);
  EXPECT_EQ(AnimId(e), ANIM_ID_ATTACK03) << "it spins until the partner leaves";
  Pair()->SetReady(8);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK04; }, 3));
  EXPECT_EQ(Motion(e), 18);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_ATTACK04; }, 60));
  EXPECT_EQ(Pair()->GetReady(), 0);
  EXPECT_EQ(AnimId(e), ANIM_ID_IDLE);
}

TEST_F(BossPair, ADroppedJointAttackReturnsToTheStandingPose) {
  const int states[] = {ANIM_ID_ATTACK01, ANIM_ID_ATTACK02, ANIM_ID_ATTACK03};
  // The step that goes with each state above. The states are reached one through the other:
  // ATTACK02 needs the catch at step 5, and ATTACK03 then needs step 7.
  const s8 reach[] = {3, 6, 7};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    CEc410* e = Spawn410();
    ASSERT_TRUE(Idle(e));
    ASSERT_TRUE(Waiting(e));
    if (reach[i] >= 6) {
      Pair()->SetReady(5);
      ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK02; }, 80));
    }
    if (reach[i] == 7) {
      Pair()->SetReady(7);
      ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK03; }, 3));
    }
    ASSERT_EQ(AnimId(e), states[i]);
    // A step of 0 is how the partner calls the attack off. In all three states the boss has to
    // notice it within 3 frames, though it was waiting for a higher step.
    Pair()->SetReady(0);
    ASSERT_TRUE(RunUntil([e, state = states[i]] { return AnimId(e) != state; }, 3));
    EXPECT_EQ(AnimId(e), ANIM_ID_APPEAR);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// The answer depends on the pair's step alone, which is why a null object will do. Of the steps
// tried, 2, 5 and 8 answer 0; 0 and 1 before the joint attack and 9 beyond it answer 1.
TEST_F(BossPair, WhileThePairIsJoinedItIsNotPushedOutOfOtherBodies) {
  CEc410* e = Spawn410();
  struct Case {
    s8 ready;
    int answer;
  } cases[] = {{0, 1}, {1, 1}, {2, 0}, {5, 0}, {8, 0}, {9, 1}};
  for (const Case& c : cases) {
    Pair()->SetReady(c.ready);
    EXPECT_EQ(e->CollisionCallHitObject(nullptr, 0), c.answer) << int{c.ready};
  }
}

TEST_F(BossPair, AHurtingBlowMarksTheAbortOnlyFromStepFour) {
  struct Case {
    s8 ready;
    s8 marked;
  } cases[] = {{2, 0}, {3, 0}, {4, 1}, {7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.ready});
    CEc410* e = Spawn410();
    ASSERT_TRUE(Idle(e));
    Pair()->SetState(EC42010_WHO_420, EC42010_ALIVE);
    Pair()->SetReady(c.ready);
    // The mark lives in the shared record, and the case with step 4 leaves it at 1. Without this
    // reset the case after it would pass even if its blow marked nothing.
    Pair()->SetSDamage(0);
    ASSERT_EQ(Blow(e), 2);
    EXPECT_EQ(Pair()->GetSDamage(), c.marked);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(BossPair, AKnockBackWhileThePartnerIsFetchedAbortsAndEndsInADodge) {
  // At steps 2 and 5 the partner is not yet on the hand, and a knock-back sets the step to 0. At
  // step 6 it is being carried; the step then stays at 6 and only the damage mark tells the
  // partner.
  struct Case {
    s8 ready;
    bool aborts;
  } cases[] = {{2, true}, {5, true}, {6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.ready});
    CEc410* e = Spawn410();
    ASSERT_TRUE(Idle(e));
    // Acknowledged in IDLE (2), waiting in ATTACK01 (5), or carrying in ATTACK02 (6).
    if (c.ready == 2) {
      Pair()->SetState(EC42010_WHO_420, EC42010_ALIVE);
      Pair()->SetReady(2);
    } else {
      ASSERT_TRUE(Waiting(e));
      Pair()->SetReady(5);
      if (c.ready == 6) {
        ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK02; }, 80));
      }
    }
    ASSERT_EQ(Pair()->GetReady(), c.ready);
    Pair()->SetSDamage(0);
    ASSERT_EQ(Blow(e), 2);
    // Only the knock-back marks the abort below step 4; from 4 on the blow itself marks it.
    EXPECT_EQ(Pair()->GetSDamage(), c.ready >= 4 ? 1 : 0);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_KNOCK_BACK; }, 3));
    EXPECT_EQ(Pair()->GetReady(), c.aborts ? 0 : c.ready);
    EXPECT_EQ(Pair()->GetSDamage(), 1);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_KNOCK_BACK; }, 60));
    EXPECT_EQ(AnimId(e), ANIM_ID_AVOID);
    // It backs toward the move point nearest to it other than its own: 0 (lowest index of three at 40).
    EXPECT_EQ(e->GetMoveSel(), 0);
    // In the carried case the step is still 6 here. Left standing, it would meet the next boss as
    // an attack already under way.
    Pair()->SetReady(0);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// A dead boss reports EC42010_FADE_WAIT and stays until its partner reports the same. A partner
// that is merely dead still holds it back, because its own death has not been played to the end.
// With no partner entered the fade starts at once.
TEST_F(BossPair, TheFirstDeathWaitsDrawnForThePartnerThenFades) {
  struct Case {
    const char* what;
    s8 partner;
    bool waits;
  } cases[] = {{"partner alive", EC42010_ALIVE, true}, {"partner dead", EC42010_DEAD, true},
               {"no partner", EC42010_NONE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc410* e = Spawn410();
    ASSERT_TRUE(Idle(e));
    Pair()->SetState(EC42010_WHO_420, c.partner);
    e->SetLife(0);
    e->SetActionStepCompel(ENEMY_STEP_DEAD);
    ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_DEAD_WAIT; }, 300));
    Frames(2);
    EXPECT_EQ(Pair()->GetState(EC42010_WHO_410), EC42010_FADE_WAIT);
    if (c.waits) {
      Frames(60);
      EXPECT_TRUE(Alive(e));
      EXPECT_FLOAT_EQ(e->GetShadowAlpha(), 1.0f);
      EXPECT_EQ(e->GetDraw(), 1);
      Pair()->SetState(EC42010_WHO_420, EC42010_FADE_WAIT);
    }
    int frames = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          ++frames;
          return !Alive(e);
        },
        100));
    // 1.0 falls by 0.03 a frame: 34 frames below 0, then the removal.
    EXPECT_GE(frames, 34);
    EXPECT_LE(frames, 38);
  }
}

// A soldier brought in by the enemy set shows whether the set was withdrawn. It has to survive the
// first death of the pair and go with the second. A partner waiting to fade counts as dead here,
// just like one still in its death.
TEST_F(BossPair, OnlyTheSecondDeathWithdrawsSwitchThree) {
  struct Case {
    s8 partner;
    bool withdrawn;
  } cases[] = {{EC42010_ALIVE, false}, {EC42010_DEAD, true}, {EC42010_FADE_WAIT, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.partner});
    ASSERT_NE(StartEnemySets(SwitchSets(kSoldierNumber, {60, 0, 60})), nullptr);
    CEc410* e = Spawn410();
    ASSERT_TRUE(Idle(e));
    ASSERT_EQ(RequestEnesetCheckIn(2, 1), 1);
    TlTask* soldier = nullptr;
    // The enemy set spawns the soldier, so the test holds no pointer to it and looks for it among
    // the stage's enemies by its type.
    for (TlTask* t = GetStageCharaBase()->GetEnemyRoot()->GetChild(); t; t = t->GetNext())
      if (dynamic_cast<CEc100*>(t)) soldier = t;
    ASSERT_NE(soldier, nullptr);
    Pair()->SetState(EC42010_WHO_420, c.partner);
    e->SetLife(0);
    e->SetActionStepCompel(ENEMY_STEP_DEAD_START);
    ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() >= ENEMY_STEP_DEAD; }, 300));
    Frames(30);
    EXPECT_EQ(Alive(soldier), !c.withdrawn);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    // A soldier that survived its case is removed too. Otherwise the search in a later case could
    // find this one instead of its own.
    if (Alive(soldier)) static_cast<CEnemyBase*>(soldier)->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(BossPair, TheDeathHoldsWhileItsVoicePlaysAndNotWhenTheVoiceIsMissing) {
  struct Case {
    const char* what;
    bool be_killed;
    s8 partner;
    bool holds;
  } cases[] = {{"its own voice plays", false, EC42010_ALIVE, true},
               {"the pair's voice is missing", true, EC42010_DEAD, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc410* e = Spawn410({.dead_rate = 0.75f});
    ASSERT_TRUE(Idle(e));
    Pair()->SetState(EC42010_WHO_420, c.partner);
    if (c.be_killed) {
      e->StartBeKilled();
      e->StartBeKilledDeadReal();  // the finisher has played out
    }
    // Clears what was noted during the entrance, so that the check for sound 138 speaks for this
    // death alone.
    ForgetSounds(_SoundData.data(), OBJECT_SOUND_NUM);
    e->SetActionStepCompel(ENEMY_STEP_DEAD);
    int frames = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          ++frames;
          return e->GetActionStep() != ENEMY_STEP_DEAD;
        },
        300));
    // The death motion lasts 40 frames at rate 0.75; the voice 60.
    if (c.holds) {
      EXPECT_GE(frames, static_cast<int>(kVoiceFrames));
    } else {
      EXPECT_LT(frames, static_cast<int>(kVoiceFrames));
    }
    // At a rate of 0.75 the motion goes from 4.5 to 5.25 and from 9.75 to 10.5. It never stands on
    // the marks 5 and 10, so the sound plays only if a mark counts as soon as it is passed.
    EXPECT_TRUE(Played(_SoundData[138])) << "the body lands at marks passed between whole frames";
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// The end of the win goes through three stages: the pose plays, its last frame freezes and sets
// the pair's win flag, and the voice runs out. The boss may report the end only after the last of
// them, so a frozen pose alone still answers 0.
TEST_F(BossPair, AloneItsWinPoseFreezesAndEndsWithTheVoice) {
  CEc410* e = Spawn410();
  ASSERT_TRUE(Idle(e));
  hook().dead_start = 1;
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_RUN2; }, 5));
  ASSERT_TRUE(RunUntil([e] { return Motion(e) == 39; }, 40));
  EXPECT_EQ(e->CheckEndWinAction(), 0);
  ASSERT_TRUE(RunUntil([] { return Pair()->GetSWin() == 1; }, 40));
  EXPECT_FLOAT_EQ(e->GetMotionSpeed(), 0.0f);
  EXPECT_EQ(e->CheckEndWinAction(), 0) << "the voice still plays";
  EXPECT_TRUE(RunUntil([e] { return e->CheckEndWinAction() == 1; }, 80));
}

// With a living partner this boss reports 1 from its side, so the end of the win depends on the
// partner's answer alone. The 100 frames outlast the win voice of 60, so a late change would be
// seen.
TEST_F(BossPair, WithThePartnerAliveItLeavesTheEndOfTheWinToIt) {
  CEc410* e = Spawn410();
  ASSERT_TRUE(Idle(e));
  Pair()->SetState(EC42010_WHO_420, EC42010_ALIVE);
  hook().dead_start = 1;
  ASSERT_TRUE(RunUntil([] { return Pair()->GetSWin() == 1; }, 100));
  Frames(100);
  EXPECT_EQ(e->CheckEndWinAction(), 1) << "never cleared, never set by this boss";
  EXPECT_NE(GetAdxTrackStatus(2), 3) << "no voice of its own";
}

TEST_F(BossPair, AJumpNearbyDrawsTheThrowOutsideFarRange) {
  struct Case {
    f32 player_z;
    bool throws;
  } cases[] = {{-32, true}, {20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player_z);
    CEc410* e = Spawn410({.throw_on_move = 100});
    ASSERT_TRUE(Idle(e));
    // The player stands 8 in front of the boss in one case and 60 in the other. The chance to
    // answer a move is 100 in both, so only the distance decides.
    hook().Place({0, 0, c.player_z, 1}, 0x8000);
    Frames(2);
    hook().Just(&CPlayer::SetJustJump);
    Frames(2);
    EXPECT_EQ(AnimId(e) == ANIM_ID_ATTACK00, c.throws);
    if (c.throws) {
      EXPECT_EQ(e->GetAttackKind(), 0);
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(BossPair, TheTurnSpeedChangesOnlyInItsOwnRecord) {
  CEc410* first = Spawn410({}, {-40, 0, -40, 1});
  ASSERT_TRUE(Idle(first));
  EXPECT_EQ(first->PerformanceInt(EC410_TURN_SPEED), EC410_TURN_FAST);
  // The second boss is built from the very data the first one uses, after the first has raised its
  // speed. Had that been written into the package, the fast value would turn up here.
  TlTask* t = Spawn(410, first->GetData(), {40, 0, -40, 1});
  auto* second = dynamic_cast<CEc410*>(t);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->PerformanceInt(EC410_TURN_SPEED), kTurn) << "the package's value, not the first boss's";
  first->SetBAngle();
  EXPECT_EQ(first->PerformanceInt(EC410_TURN_SPEED), kTurn);
}

TEST_F(BossPair, TheFactoryBuildsItForType410) {
  TlTask* t = Spawn(410, Package(Boss()), kBossAt);
  ASSERT_NE(dynamic_cast<CEc410*>(t), nullptr);
  EXPECT_NE(static_cast<CEc410*>(t)->GetBossGauge(), nullptr);
  EXPECT_EQ(Pair()->GetState(EC42010_WHO_410), EC42010_ALIVE);
}

// ---- the quick boss ----

TEST_F(BossPair, QuickBossOneBlowPastBothMarksAppliesTheBonusesInTwoFrames) {
  CEc420* e = Spawn420();
  ASSERT_TRUE(Idle(e));
  // The third is rounded down before it is doubled: 1000 / 3 is 333, twice that 666. The life of
  // 300 set below is under 333 as well, but the boss handles one mark a frame, so the second pair
  // of bonuses follows one frame later.
  EXPECT_EQ(e->GetLifeMark(), 666) << "two thirds of 1000 as 2 * (1000 / 3)";
  EXPECT_EQ(e->GetBoostA(), 0);
  e->SetLife(300);
  Frames(1);
  EXPECT_EQ(e->GetBoostB(), 11);
  EXPECT_EQ(e->GetBoostA(), 12);
  Frames(1);
  EXPECT_EQ(e->GetBoostB(), 21);
  EXPECT_EQ(e->GetBoostA(), 22);
  e->SetLife(100);
  Frames(2);
  EXPECT_EQ(e->GetBoostB(), 21) << "no third bonus";
}

TEST_F(BossPair, QuickBossInTheAirNeitherDodgesNorStartsTheJointAttack) {
  struct Case {
    const char* what;
    f32 height;
    bool acts;
  } cases[] = {{"on the ground", 0, true}, {"in the air", 60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc420* e = Spawn420({.dodge_slash = 100});
    ASSERT_TRUE(Idle(e));
    // The player faces the boss from near range: a slash is dodged on the ground.
    hook().Place({20, 0, -36, 1}, 0x8000);
    Frames(2);
    // The height is set right before the slash, after the frames that let the boss see the player.
    // Set earlier, it would have changed while those frames ran.
    e->GetPosition()->y = c.height;
    hook().Just(&CPlayer::SetJustSlash);
    Frames(2);
    EXPECT_EQ(AnimId(e) == ANIM_ID_AVOID, c.acts);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE; }, 200));
    // The boss has been through more frames on its way back to idle, so it is lifted again before
    // the second question, whether it answers step 2.
    e->GetPosition()->y = c.height;
    Pair()->SetReady(2);
    Frames(2);
    EXPECT_EQ(Pair()->GetReady() == 3 || AnimId(e) == ANIM_ID_ATTACK01, c.acts);
    Pair()->SetReady(0);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(BossPair, QuickBossAtFarRangeStrafesOnlyWithThePlayerInFront) {
  struct Case {
    const char* what;
    s32 yaw;
    bool strafes;
  } cases[] = {{"player in front", 0, true}, {"player behind", 0x8000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a turn speed it keeps the facing it was given.
    CEc420* e = Spawn420({.far_strafe_roll = 100, .turn = 0});
    // With a yaw of 0 the boss faces +z, and the player, 100 ahead and 20 to the side, is about 11
    // degrees off its front. A yaw of 0x8000 is half a turn and puts the player behind it.
    e->GetRotation()->y = c.yaw;
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_APPEAR; }, 10));
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_APPEAR; }, 100));
    ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_NORMAL || e->GetWaitFlag(); }, 60));
    EXPECT_EQ(e->GetActionStep() == ENEMY_STEP_RUN2, c.strafes);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// Kind 0 swings with motion 14 even with the counter flag up. Kind 1 changes from 15 to 38 when
// the flag is set, and kind 2 uses 38 either way. The attack uses the flag up, so it must read 0
// afterwards in every case.
TEST_F(BossPair, QuickBossCounterUsesTheGuardedSwingExceptForKindZero) {
  struct Case {
    s8 kind;
    s8 counter;
    int motion;
  } cases[] = {{0, 1, 14}, {1, 1, 38}, {2, 1, 38}, {1, 0, 15}, {2, 0, 38}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.kind} * 10 + c.counter);
    CEc420* e = Spawn420();
    ASSERT_TRUE(Idle(e));
    e->SetCounterFlag(c.counter);
    e->SetActionStepAttack(ENEMY_STEP_ATTACK00, c.kind);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK00; }, 3));
    EXPECT_EQ(Motion(e), c.motion);
    EXPECT_EQ(e->GetCounterFlag(), 0);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(BossPair, QuickBossFlightStopsAtItsPlannedDistance) {
  // 14 planned: moves of 3.5 until the distance left has gone below 0, the last one included.
  CEc420* e = Spawn420({.flight = 14.0f});
  ASSERT_TRUE(Idle(e));
  Pair()->SetReady(8);
  e->SetActionStepCompel(static_cast<EnemyActionStep>(17));
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK00 + 3; }, 3));
  KdPoint last = *e->GetPosition();
  std::vector<f32> moves;
  ASSERT_TRUE(RunUntil(
      [&] {
        const f32 dx = e->GetPosition()->x - last.x, dz = e->GetPosition()->z - last.z;
        // Frames in which the boss stood still are left out, so the length of the list is the
        // number of moves. Four moves bring the 14 to 0, which is not yet below 0. The fifth makes
        // it -3.5, and the frame that finds it below 0 still moves, which gives six.
        if (dx != 0.0f || dz != 0.0f) moves.push_back(std::sqrt(dx * dx + dz * dz));
        last = *e->GetPosition();
        return AnimId(e) != ANIM_ID_ATTACK00 + 3;
      },
      80));
  // Six frames of flight; the landing's backward push shortens the last frame's move.
  ASSERT_EQ(moves.size(), 6u);
  // Leaves out the last move, whose length the landing changes.
  for (size_t i = 0; i + 1 < moves.size(); ++i) EXPECT_NEAR(moves[i], 3.5f, 1e-3f) << i;
  EXPECT_EQ(AnimId(e), ANIM_ID_LANDING);
  EXPECT_EQ(Pair()->GetReady(), 0);
}

// ---- the pair together ----

TEST_F(BossPair, PairJointAttackRunsEveryStepAndCarriesThePartnerOnTheHand) {
  CEc410* big = Spawn410();
  CEc420* quick = Spawn420({.join = 1, .flight = 14.0f});
  ASSERT_TRUE(Idle(big));
  std::vector<int> steps{Pair()->GetReady()};
  bool thrown = false;
  int carried = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        const s8 ready = Pair()->GetReady();
        // Notes a step only when it changes and stops after 8. The return to 0 at the end of the
        // throw is thus kept out of the list and is checked by itself below.
        if (ready != steps.back() && steps.back() != 8) steps.push_back(ready);
        if (ready >= 2 && ready <= 8) {
          EXPECT_EQ(big->CollisionCallHitObject(nullptr, 0), 0);
          EXPECT_EQ(quick->CollisionCallHitObject(nullptr, 0), 0);
        }
        // From its second frame on the hand, it stands where the partner publishes the hand.
        if (AnimId(quick) == ANIM_ID_ATTACK00 + 2 && ++carried >= 2) {
          EXPECT_FLOAT_EQ(quick->GetPosition()->x, Pair()->GetSPos()->x);
          EXPECT_FLOAT_EQ(quick->GetPosition()->z, Pair()->GetSPos()->z);
          KdPoint hand;
          big->GetNodeConverted(&hand, 22);
          EXPECT_NEAR(Pair()->GetSPos()->x, hand.x, 1e-3f);
        }
        thrown = thrown || AnimId(quick) == ANIM_ID_ATTACK00 + 3;
        return AnimId(quick) == ANIM_ID_RUNL;
      },
      600));
  // Step 4 lasts only within the frame in which the partner reappears and is caught (5).
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8}));
  EXPECT_EQ(Pair()->GetReady(), 0) << "after the landing";
  EXPECT_LE(quick->GetJoinTimer(), 2);
  EXPECT_GE(carried, 2);
  EXPECT_TRUE(thrown);
}

// After its join time of one second the quick boss raises the step to 1. Nobody is there to answer
// with 2, so the step must stay at 1 and the boss must not enter the attack.
TEST_F(BossPair, PairWithoutTheBigBossTheStepStopsAtOne) {
  CEc420* quick = Spawn420({.join = 1});
  ASSERT_TRUE(Idle(quick));
  for (int i = 0; i < 200; ++i) {
    Frames(1);
    ASSERT_NE(AnimId(quick), ANIM_ID_ATTACK01) << i;
  }
  EXPECT_EQ(Pair()->GetReady(), 1);
}

TEST_F(BossPair, PairABlowOnTheCarrierDropsThePartnerIntoIdle) {
  CEc410* big = Spawn410();
  CEc420* quick = Spawn420({.join = 1});
  ASSERT_TRUE(Idle(big));
  ASSERT_TRUE(RunUntil([] { return Pair()->GetReady() == 7; }, 600));
  ASSERT_EQ(Blow(big), 2);
  EXPECT_EQ(Pair()->GetSDamage(), 1);
  Frames(2);
  EXPECT_EQ(Pair()->GetReady(), 0);
  EXPECT_EQ(Pair()->GetSDamage(), 0);
  EXPECT_NE(AnimId(quick), ANIM_ID_ATTACK00 + 2);
  EXPECT_EQ(quick->GetGravity(), 1);
  // The partner falls back to its standing pose, and the joint attack returns only after a whole
  // join time (one second) counted from the frame of the drop.
  int frame = 2;
  bool stood = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        ++frame;
        stood = stood || (AnimId(quick) == ANIM_ID_IDLE && quick->CheckLand());
        return Pair()->GetReady() != 0;
      },
      200));
  EXPECT_EQ(frame, 60);
  EXPECT_TRUE(stood);
}

TEST_F(BossPair, PairAfterTheThrowThePairWaitsForTheLanding) {
  CEc410* big = Spawn410();
  CEc420* quick = Spawn420({.join = 1, .flight = 14.0f});
  ASSERT_TRUE(Idle(big));
  // The throw: the big boss leaves its throw and clears the step while the partner is thrown.
  ASSERT_TRUE(RunUntil([quick] { return AnimId(quick) == ANIM_ID_ATTACK03 && Pair()->GetReady() == 0; }, 600));
  int frames = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        ++frames;
        EXPECT_EQ(Pair()->GetReady(), 0) << frames;
        EXPECT_EQ(big->CollisionCallHitObject(nullptr, 0), 1) << frames;
        return AnimId(quick) == ANIM_ID_RUNL;
      },
      300));
  EXPECT_GT(frames, 1);
}

TEST_F(BossPair, QuickBossAfterTheThrowTheJoinTimeCountsOnlyOnceItIsFree) {
  // The partner's side written by hand: the step raised, the boss thrown, then the throw ends
  // (step 0). A long flight (about 29 frames at 3.5 toward a player 102 away) with its landing
  // outlasts the one-second join time; a blow in the flight ends it without a landing.
  struct Case {
    const char* what;
    bool blow;
  } cases[] = {{"landed", false}, {"knocked back in the flight", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc420* e = Spawn420({.join = 1, .flight = 200.0f});
    ASSERT_TRUE(Idle(e));
    ASSERT_TRUE(RunUntil([] { return Pair()->GetReady() == 1; }, 100));
    Pair()->SetReady(8);
    e->SetActionStepCompel(static_cast<EnemyActionStep>(17));
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK03; }, 3));
    Pair()->SetReady(0);
    if (c.blow) {
      Frames(1);
      ASSERT_EQ(Blow(e), 2);
    }
    int frame = 0, free = -1;
    ASSERT_TRUE(RunUntil(
        [&] {
          ++frame;
          const int id = AnimId(e);
          // Notes the first frame in which the boss is in neither the flight nor the landing. It
          // stays -1 if the step rises before that, and the assertion below reports it.
          if (free < 0 && id != ANIM_ID_ATTACK03 && id != ANIM_ID_LANDING) free = frame;
          return Pair()->GetReady() != 0;
        },
        400));
    ASSERT_GT(free, 0) << "the step rose during the flight or the landing";
    if (!c.blow) {
      EXPECT_GT(free, 60) << "the flight and landing outlast the join time";
    }
    // The free frame is the first of the 60 that make up the join time, so the step rises 59
    // frames after it.
    EXPECT_EQ(frame - free, 59) << "a whole join time once free";
    e->Kill();
    Frames(1);
  }
}

// The big boss dies first and has to stay at full alpha until the quick one has finished its own
// death. From then on both fade at the same pace, and the two removals may lie at most one frame
// apart.
TEST_F(BossPair, PairBothDeathsFadeOutTogether) {
  CEc410* big = Spawn410();
  CEc420* quick = Spawn420();
  ASSERT_TRUE(Idle(big));
  big->SetLife(0);
  big->SetActionStepCompel(ENEMY_STEP_DEAD);
  ASSERT_TRUE(RunUntil([big] { return big->GetActionStep() == ENEMY_STEP_DEAD_WAIT; }, 300));
  Frames(40);
  EXPECT_TRUE(Alive(big)) << "waiting for the partner";
  EXPECT_FLOAT_EQ(big->GetShadowAlpha(), 1.0f);
  quick->SetLife(0);
  quick->SetActionStepCompel(ENEMY_STEP_DEAD);
  int frame = 0, big_gone = -1, quick_gone = -1;
  ASSERT_TRUE(RunUntil(
      [&] {
        ++frame;
        if (big_gone < 0 && !Alive(big)) big_gone = frame;
        if (quick_gone < 0 && !Alive(quick)) quick_gone = frame;
        return big_gone > 0 && quick_gone > 0;
      },
      400));
  EXPECT_LE(std::abs(big_gone - quick_gone), 1);
}

TEST_F(BossPair, PairTheQuickBossEndsItsWinOnlyAfterThePartnerFroze) {
  CEc410* big = Spawn410();
  CEc420* quick = Spawn420();
  ASSERT_TRUE(Idle(big));
  hook().dead_start = 1;
  ASSERT_TRUE(RunUntil([quick] { return AnimId(quick) == 7; }, 10));
  bool ended_before_freeze = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        // Remembers whether the quick boss ever reported its end while the big one's win flag was
        // still down. The final state alone would not show such an early report.
        if (quick->CheckEndWinAction() && !Pair()->GetSWin()) ended_before_freeze = true;
        return quick->CheckEndWinAction() == 1 && Pair()->GetSWin() == 1;
      },
      200));
  EXPECT_FALSE(ended_before_freeze);
  EXPECT_EQ(big->CheckEndWinAction(), 1) << "the big boss leaves it to its partner";
}

TEST_F(BossPair, QuickBossKnockedBackWhileCaughtAbandonsTheJointAttack) {
  CEc420* e = Spawn420();
  ASSERT_TRUE(Idle(e));
  // A high timer, so that the low value at the end can only come from the restart when the attack
  // is abandoned.
  e->SetJoinTimer(500);
  Pair()->SetReady(2);  // as if acknowledged
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK04; }, 100));
  ASSERT_EQ(Pair()->GetReady(), 5);
  ASSERT_EQ(Blow(e), 2);
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_KNOCK_BACK; }, 3));
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_KNOCK_BACK; }, 100));
  EXPECT_EQ(Pair()->GetReady(), 0);
  EXPECT_LE(e->GetJoinTimer(), 1);
  EXPECT_EQ(e->GetGravity(), 1);
}

// Reaching the point ends the wander only by a roll, so the test counts over 40 trials. At least
// 30 must end at once, and at least one must go on to the end of its motion, which shows that the
// roll exists.
TEST_F(BossPair, QuickBossWanderUsuallyEndsAtItsPoint) {
  CEc420* e = Spawn420();
  ASSERT_TRUE(Idle(e));
  int at_point = 0;
  constexpr int kTrials = 40;
  for (int i = 0; i < kTrials; ++i) {
    hook().Place({20, 0, -30, 1}, 0x8000);  // near: the distance alone never ends it
    e->SetActionStepCompel(ENEMY_STEP_RUNL);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_RUNL; }, 5)) << i;
    // The boss's own position becomes its goal, so it has arrived on the very next frame. What is
    // left to see is whether it stops there.
    Anim(e)->SetWanderPoint(*e->GetPosition());
    Frames(1);
    if (AnimId(e) != ANIM_ID_RUNL) ++at_point;
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_RUNL; }, 60)) << "else on the end of its motion";
  }
  EXPECT_GE(at_point, kTrials * 3 / 4);
  EXPECT_LT(at_point, kTrials);
}

// Adds walls to the same scene: one across the boss's path at z = -28, and two along z at x = -60
// and x = -80 that form a lane 20 wide. The rest of the scene comes from the base class.
class BossPairWalls : public BossPair {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = BossPair::Spec();
    s.walls = {{{-50, -28}, {50, -28}}, {{-60, 100}, {-60, -100}}, {{-80, -100}, {-80, 100}}};
    return s;
  }
};

// A move is 3.5 and the flight keeps 5 from a wall. From 12 it goes to 8.5 and then to 5, and
// stops. From 7.5 a move would end at 4, so there is none. In the lane nothing stands ahead, but
// the wall 6 to the side stops the flight from the start.
TEST_F(BossPairWalls, TheFlightStopsAtAWallAheadOrToAFrontDiagonal) {
  struct Case {
    const char* what;
    KdPoint at;
    size_t moves;
  } cases[] = {
      {"wall 12 ahead: two moves, then 5 from it", {0, 0, -40, 1}, 2},
      {"wall 7.5 ahead: no move", {0, 0, -35.5f, 1}, 0},
      {"wall 6 to the side: the diagonal probe finds it", {-66, 0, -60, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CEc420* e = Spawn420({.flight = 40.0f, .turn = 0}, c.at);
    ASSERT_TRUE(Idle(e));
    Pair()->SetReady(8);
    e->SetActionStepCompel(static_cast<EnemyActionStep>(17));
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK00 + 3; }, 3));
    KdPoint last = *e->GetPosition();
    size_t moves = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          const f32 dz = e->GetPosition()->z - last.z;
          // Counts whole moves forward only. The push back on landing has the other sign and is
          // not taken for a move.
          if (dz > 3.4f) ++moves;
          last = *e->GetPosition();
          return AnimId(e) != ANIM_ID_ATTACK00 + 3;
        },
        80));
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(AnimId(e), ANIM_ID_LANDING);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Pair()->SetReady(0);
    Frames(2);
  }
}

// The player stands 14 ahead on a planned flight of 40, so there is plenty of flight left after
// the hit. A loss of exactly 10 shows that the attack struck a single time, and the end position,
// before -22.5, that the boss stopped at the player.
TEST_F(BossPair, QuickBossFlightEndsAtItsFirstHit) {
  CEc420* e = Spawn420({.flight = 40.0f});
  ASSERT_TRUE(Idle(e));
  hook().Place({20, 0, -26, 1}, 0x8000);  // 14 ahead
  Frames(2);
  const s32 life = player()->GetLife();
  Pair()->SetReady(8);
  e->SetActionStepCompel(static_cast<EnemyActionStep>(17));
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_ATTACK00 + 3; }, 3));
  ASSERT_TRUE(RunUntil([e] { return AnimId(e) != ANIM_ID_ATTACK00 + 3; }, 80));
  EXPECT_EQ(life - player()->GetLife(), 10) << "power row 0, once";
  EXPECT_LT(e->GetPosition()->z, -26.0f + 3.5f) << "short of the planned 40";
}

TEST_F(BossPair, PairBothGaugesFollowTheirBossesLife) {
  CEc410* big = Spawn410();
  CEc420* quick = Spawn420();
  ASSERT_TRUE(Idle(big));
  ASSERT_NE(big->GetBossGauge(), nullptr);
  ASSERT_NE(big->GetBossGauge()->GetBar(), nullptr);
  ASSERT_NE(quick->GetBossGauge(), nullptr);
  // The first row changes both lives, the second only the big boss's and the third only the quick
  // one's. A gauge that followed the wrong boss would show up in the later rows.
  const s32 lives[][2] = {{900, 800}, {700, 800}, {700, 250}};
  for (const auto& l : lives) {
    big->SetLife(l[0]);
    quick->SetLife(l[1]);
    Frames(1);
    EXPECT_EQ(big->GetBossGauge()->GetBar()->GetGaugeHP(), l[0]);
    EXPECT_EQ(quick->GetBossGauge()->GetGaugeHP(), l[1]);
  }
}

TEST_F(BossPair, TheFactoryBuildsItForType420) {
  TlTask* t = Spawn(420, Package(Boss420()), {20, 0, -40, 1});
  ASSERT_NE(dynamic_cast<CEc420*>(t), nullptr);
  EXPECT_NE(static_cast<CEc420*>(t)->GetBossGauge(), nullptr);
  EXPECT_EQ(Pair()->GetState(EC42010_WHO_420), EC42010_ALIVE);
}

}  // namespace
