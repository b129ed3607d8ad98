// The guarded jumper on small levels of floors, blocks and walls: its body radius and guard parts by
// record, the hop after losing the ground, the simple jumper against a low wall, the ledge, step and
// gap jumps, the hole probe's world-axis wall test, a run held back at a hole, the far-range run
// rule, the spacing of decisions, the taunt wait, and the guard part's deflection with the
// counter-attack it allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "ee/rand.h"
#include "game/collision/col_link.h"
#include "game/enemies/ec206.h"
#include "game/objects/object_sound.h"
#include "game/objects/player.h"
#include "game/objects/power_data.h"
#include "support/formats/collision_builder.h"
#include "support/formats/gvmo_builder.h"
#include "support/formats/player_package_builder.h"
#include "support/game/enemy_scene.h"

namespace {

using gametest::SceneFloor;
using gametest::SceneWall;

constexpr u32 W(int word) { return 4 * static_cast<u32>(word); }
constexpr s32 kFacePlayer = 0x10000;
constexpr s32 kFaceMinusZ = 0x8000;

bool Enabled(const ColLinkData* link) { return (link->flags & COL_LINK_DISABLE) == 0; }

fixture::ByteVec Shape(const char* tag) {
  return fixture::ColImage(fixture::ColfChunk({{tag, {fixture::ColCapsule({0, 1.5f, 0}, {0, 4.5f, 0}, 1.5f)}}}), {});
}

struct Words {
  std::vector<std::pair<int, s32>> ints{};
  std::vector<std::pair<int, f32>> floats{};
};

// Every word the class reads at 0 except those given; near range 5, middle range 10 (the builder's
// range distances), motions 36 and 37 added, and the run motion at the given rate.
fixture::EnemyPackage Jumper(const Words& w, f32 runRate = 1.0f, std::optional<fixture::GvmoMotion> run = {}) {
  fixture::EnemyPackage p;
  p.extra_at = {{4, fixture::EnemyAttackShape()}, {5, Shape("KHIT")},   {6, Shape("KBOD")},
                {7, fixture::EnemyAttackShape()}, {8, fixture::EnemyAttackShape()}, {9, fixture::EnemyAttackShape()},
                {10, Shape("KHIT")},              {11, Shape("KHIT")}};
  for (int i = 0; i < 2; ++i) p.motion_data.push_back(fixture::BuildVmot(fixture::PlayerBodyPose(30)));
  if (run) p.motion_data[4] = fixture::BuildVmot(*run);
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = static_cast<s32>(EC206_OBJECT_ID);
    g.performance.bytes.resize(W(70), 0);
    for (const auto& [word, v] : w.ints) g.performance.Int(W(word), v);
    for (const auto& [word, v] : w.floats) g.performance.Float(W(word), v);
    for (s16 id : {36, 37}) {
      fixture::EnemyMotionRow r;
      r.id = id;
      r.loop = id == 36 ? 1 : 0;
      g.motions.push_back(r);
    }
    g.motions[4].rate = runRate;
  }
  return p;
}

class JumperScene : public gametest::EnemyScene {
 protected:
  CEc206* Make(const fixture::EnemyPackage& p, KdPoint at = {0, 0, 0, 1}, s32 yaw = kFacePlayer, s16 type = 206) {
    TlTask* t = Spawn(type, Package(p), at, yaw);
    EXPECT_NE(t, nullptr);
    return dynamic_cast<CEc206*>(t);
  }
  static int AnimId(CEc206* e) { return e->GetAnimation()->GetAnimationId(); }
  bool Idle(CEc206* e) {
    return RunUntil([e] { return AnimId(e) == ANIM_ID_IDLE && e->GetActionStep() == ENEMY_STEP_NORMAL; }, 300);
  }
  // Until the appearance has ended (its first decision may already have started something).
  bool Appeared(CEc206* e) {
    return RunUntil([e] { return e->GetActionStep() < ENEMY_STEP_DYING && AnimId(e) != ANIM_ID_APPEAR; }, 300);
  }
  static CEc206sub* Part(CEc206* e, int i) {
    int n = 0;
    for (TlTask* c = e->GetChild(); c; c = c->GetNext()) {
      if (auto* s = dynamic_cast<CEc206sub*>(c)) {
        if (n++ == i) return s;
      }
    }
    return nullptr;
  }
};

// ---- construction ----

class Build : public JumperScene {};

TEST_F(Build, BodyRadiusAndGuardPartsFollowTheRecord) {
  struct Case {
    s32 jumps, holes, oneGuard;
    f32 radius;
    int parts;
  } cases[] = {
      {0, 0, 0, 6.0f, 2}, {0, 1, 0, 6.0f, 2}, {1, 0, 0, 5.0f, 2}, {1, 1, 0, 4.25f, 2}, {1, 1, 1, 4.25f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jumps << c.holes << c.oneGuard);
    CEc206* e = Make(Jumper({{{30, c.jumps}, {31, c.holes}, {48, c.oneGuard}}}));
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->GetCollisionRadius(), c.radius);
    EXPECT_EQ(e->GetSubTaskId(), c.parts);
    EXPECT_NE(Part(e, c.parts - 1), nullptr);
    EXPECT_EQ(Part(e, c.parts), nullptr);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Build, BothTypesMakeTheClass) {
  for (s16 type : {206, 207}) {
    CEc206* e = Make(Jumper({}), {0, 0, 0, 1}, kFacePlayer, type);
    EXPECT_NE(e, nullptr) << type;
    if (e) e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// ---- losing the ground ----

class OffTheFloor : public JumperScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.floor_max = {100, 10};  // nothing under z 50
    return s;
  }
};

TEST_F(OffTheFloor, WithoutJumpWordsOnlyTheGroundLossHop) {
  CEc206* e = Make(Jumper({}), {0, 0, 50, 1});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_JUMP; }, 300));
  const KdVector* v = e->GetJumpVector();
  EXPECT_FLOAT_EQ(v->x, 0.0f);  // push
  EXPECT_FLOAT_EQ(v->y, 1.5f);  // up
  EXPECT_FLOAT_EQ(v->z, 0.3f);  // forward
}

// A wall 10 high 3 ahead, the player on a block 10 up behind it, 18 away.
class LowWall : public JumperScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.walls = {SceneWall{{-20, 3}, {20, 3}, 10}};
    s.floors = {SceneFloor{{-20, 3}, {20, 60}, 10}};
    s.player_at = {0, 10, 15, 1};
    return s;
  }
};

TEST_F(LowWall, OnlyAJumperJumpsTheWallTowardAPlayerAbove) {
  struct Case {
    s32 jumps, holes;
    bool jump;
  } cases[] = {{0, 0, false}, {0, 1, false}, {1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jumps << c.holes);
    CEc206* e = Make(Jumper({{{30, c.jumps}, {31, c.holes}, {50, 0}}}));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Appeared(e));
    // Without the chance draws the stuck counter still jumps within 62 frames.
    const bool jumped = RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_JUMP; }, 80);
    EXPECT_EQ(jumped, c.jump);
    if (jumped) {
      EXPECT_FLOAT_EQ(e->GetJumpVector()->x, 0.8f);
      EXPECT_FLOAT_EQ(e->GetJumpVector()->y, 3.0f);
      EXPECT_FLOAT_EQ(e->GetJumpVector()->z, 0.8f);
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// ---- the ledge-and-gap jumper ----

struct LevelCase {
  const char* name;
  std::vector<SceneWall> walls;
  std::vector<SceneFloor> floors;
  f32 floorEnd;     // the ground floor ends at this z
  KdPoint player;
  f32 longGap;      // word 69
  std::optional<std::array<f32, 3>> jump;  // (up, forward, push), or no jump
};

class Levels : public JumperScene, public testing::WithParamInterface<LevelCase> {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.floor_max = {100, GetParam().floorEnd};
    s.walls = GetParam().walls;
    s.floors = GetParam().floors;
    s.player_at = GetParam().player;
    return s;
  }
};

TEST_P(Levels, TheJumpFitsTheGround) {
  const LevelCase& c = GetParam();
  // Word 30 zero: the enemy never jumps by itself; the jumper is asked directly.
  CEc206* e = Make(Jumper({{{31, 1}}, {{69, c.longGap}}}), {0, 0, 0, 1}, 0);
  ASSERT_NE(e, nullptr);
  Frames(2);  // the distance to the player is known
  e->PCheckJumpHall();
  const KdVector* v = e->GetJumpVector();
  if (c.jump) {
    EXPECT_FLOAT_EQ(v->y, (*c.jump)[0]);
    EXPECT_FLOAT_EQ(v->z, (*c.jump)[1]);
    EXPECT_FLOAT_EQ(v->x, (*c.jump)[2]);
  } else {
    EXPECT_EQ(v->y, 0.0f);
  }
}

// Walls face -z, toward the enemy at the origin.
const SceneWall kWallAcross{{-20, 5}, {20, 5}, 40};
SceneWall Block(f32 h) { return {{-20, 5}, {20, 5}, h}; }
SceneFloor BlockTop(f32 h) { return {{-20, 5}, {20, 60}, h}; }
SceneFloor FarFloor(f32 from) { return {{-100, from}, {100, 200}, 0}; }

INSTANTIATE_TEST_SUITE_P(
    Ground, Levels,
    testing::Values(
        LevelCase{"flat", {}, {}, 100, {0, 0, 30, 1}, 0, std::nullopt},
        LevelCase{"step", {Block(5)}, {BlockTop(5)}, 100, {0, 5, 20, 1}, 0, std::array<f32, 3>{2, 1, 1}},
        LevelCase{"ledge", {Block(15)}, {BlockTop(15)}, 100, {0, 15, 20, 1}, 0, std::array<f32, 3>{3, 1, 1}},
        LevelCase{"ledgeWithoutTop", {Block(15)}, {}, 100, {0, 0, 20, 1}, 0, std::nullopt},
        LevelCase{"wallAcross", {kWallAcross}, {}, 100, {0, 0, -20, 1}, 0, std::nullopt},
        LevelCase{"shortGapNear", {}, {FarFloor(30)}, 5, {0, 0, 38, 1}, 0, std::array<f32, 3>{3, 1.8f, 1.6f}},
        LevelCase{"shortGapFar", {}, {FarFloor(30)}, 5, {0, 0, 45, 1}, 0, std::array<f32, 3>{4, 1.9f, 1.6f}},
        LevelCase{"longGap", {}, {FarFloor(40)}, 5, {0, 0, 45, 1}, 1, std::array<f32, 3>{4, 2.5f, 2}},
        LevelCase{"longGapWithoutTheWord", {}, {FarFloor(40)}, 5, {0, 0, 45, 1}, 0, std::nullopt},
        LevelCase{"noFloorBeyond", {}, {}, 5, {0, 0, 4, 1}, 1, std::nullopt}),
    [](const testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.name); });

// ---- the hole probe ----

struct ProbeCase {
  const char* name;
  s32 yaw;
  std::array<f32, 2> floorMin, floorMax;
  std::vector<SceneWall> walls;
  int hole;
};

class Probe : public JumperScene, public testing::WithParamInterface<ProbeCase> {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.floor_min = GetParam().floorMin;
    s.floor_max = GetParam().floorMax;
    s.walls = GetParam().walls;
    s.player_at = {50, 0, 0, 1};
    return s;
  }
};

TEST_P(Probe, TheWallTestRunsAlongWorldZWhateverTheFacing) {
  CEc206* e = Make(Jumper({}), {0, 0, 0, 1}, GetParam().yaw);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->CheckHall(0, 5, 7, -20), GetParam().hole);
}

INSTANTIATE_TEST_SUITE_P(
    Facing, Probe,
    testing::Values(ProbeCase{"aheadPlusZEdge", 0, {-100, -100}, {100, 3}, {}, 1},
                    ProbeCase{"aheadPlusZWall", 0, {-100, -100}, {100, 3}, {SceneWall{{-20, 3}, {20, 3}}}, 0},
                    ProbeCase{"aheadMinusZEdge", kFaceMinusZ, {-100, -3}, {100, 100}, {}, 1},
                    // The wall behind, along world +z, still answers no hole.
                    ProbeCase{"aheadMinusZWallBehind", kFaceMinusZ, {-100, -3}, {100, 100}, {SceneWall{{-20, 3}, {20, 3}}}, 0},
                    // The wall in front is not on the probe's world axis: the hole is found.
                    ProbeCase{"aheadMinusZWallAhead", kFaceMinusZ, {-100, -3}, {100, 100}, {SceneWall{{20, -2}, {-20, -2}}}, 1}),
    [](const testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.name); });

// ---- running ----

// A run motion whose root moves 0.5 forward each frame.
fixture::GvmoMotion Striding() {
  fixture::GvmoMotion m = fixture::PlayerBodyPose(30);
  std::vector<f32> z;
  for (int i = 0; i < 30; ++i) z.push_back(0.5f * static_cast<f32>(i));
  m.nodes[0].channel[2] = {0, fixture::GvmoCurve::Sampled(z)};
  return m;
}

class Edge : public JumperScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.floor_max = {100, 20};
    s.player_at = {0, 0, 19, 1};
    return s;
  }
};

TEST_F(Edge, ARunStopsAtAHoleAndUndoesItsSteps) {
  struct Case {
    s32 holes;
    bool held;
  } cases[] = {{1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holes);
    // Far range at the start: the decision starts a run; the probe reaches 7 ahead, 20 down.
    CEc206* e = Make(Jumper({{{31, c.holes}, {42, 100}, {43, 100}}, {{50, -20.0f}}}, 1.0f, Striding()));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_RUN; }, 300));
    f32 furthest = 0.0f;
    bool barred = false;
    for (int i = 0; i < 120; ++i) {
      Frames(1);
      furthest = std::max(furthest, e->GetPosition()->z);
      barred = barred || e->GetHallFlag() == 0;
    }
    // The floor ends at 20: a probe 7 ahead finds the hole once the enemy passes 13.
    if (c.held) {
      EXPECT_LT(furthest, 13.6f);
      EXPECT_TRUE(barred);
      EXPECT_FLOAT_EQ(e->GetPosition()->y, 0.0f);
    } else {
      EXPECT_GE(furthest, 14.0f);
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

class Far : public JumperScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_at = {0, 0, 40, 1};
    return s;
  }
};

TEST_F(Far, WordThirtyThreeKeepsItFromRunningAtFarRange) {
  struct Case {
    s32 noFarRun;
    f32 runRate;
    bool runs;
  } cases[] = {{0, 1.0f, true}, {1, 1.0f, false}, {1, 0.75f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.noFarRun << " " << c.runRate);
    CEc206* e = Make(Jumper({{{33, c.noFarRun}, {42, 100}, {43, 100}}}, c.runRate));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Appeared(e));
    EXPECT_EQ(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_RUN; }, 60), c.runs);
    // A run that is at far range stops at its next cycle end with the word, runs on without it
    // (no stop chance); the cycle end is met also when the rate never lands on the last frame.
    e->SetActionStep(ENEMY_STEP_RUN);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_RUN; }, 5));
    const bool stopped = RunUntil([e] { return e->GetActionStep() != ENEMY_STEP_RUN; }, 45);
    EXPECT_EQ(stopped, c.noFarRun != 0);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Far, DecisionsComeWordThirtyFourApartPlusTheIdleWait) {
  struct Case {
    s32 apart, wait;
    int interval;
  } cases[] = {
      // The wait ends on the frame after its counter passed word 49; the next decision follows.
      {10, 5, 10},
      {10, 20, 22},
      {3, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.apart << " " << c.wait);
    CEc206* e = Make(Jumper({{{34, c.apart}, {49, c.wait}}}));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    std::vector<int> decisions;
    s32 last = e->GetDecisionCounter();
    for (int f = 0; f < 80; ++f) {
      Frames(1);
      if (e->GetDecisionCounter() < last) decisions.push_back(f);
      last = e->GetDecisionCounter();
    }
    ASSERT_GE(decisions.size(), 3u);
    for (size_t i = 1; i < decisions.size(); ++i) EXPECT_EQ(decisions[i] - decisions[i - 1], c.interval);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Far, ATauntWaitsWordTwentyFiveSecondsAfterATauntOrAGuard) {
  // One second; every decision taunts once it may.
  CEc206* e = Make(Jumper({{{25, 1}, {26, 100}, {34, 1}}}));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_TAUNT; }, 400));
  auto waitAfterReset = [&]() {
    EXPECT_TRUE(RunUntil([e] { return e->GetCallFlag() == 0; }, 100));
    int frames = 0;
    bool taunted = false;
    while (e->GetCallFlag() == 0 && frames < 100) {
      Frames(1);
      ++frames;
      taunted = taunted || (e->GetActionStep() == ENEMY_STEP_TAUNT && e->GetCallFlag() == 0);
    }
    EXPECT_FALSE(taunted);
    return frames;
  };
  // Reset in the frame the state is left; the counter then passes 60 on the 61st frame after.
  EXPECT_EQ(waitAfterReset(), 61);
  EXPECT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_TAUNT; }, 5));
  ASSERT_TRUE(RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 100));
  ASSERT_TRUE(RunUntil([e] { return e->GetCallFlag() == 1; }, 100));
  // Guarding: word 27 zero, so the guard ends at once and resets the wait.
  e->SetActionStep(ENEMY_STEP_DEFEND);
  EXPECT_EQ(waitAfterReset(), 61);
}

// ---- guard parts ----

class Guard : public JumperScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.player_at = {0, 0, 4, 1};  // near range, in front
    return s;
  }
};

TEST_F(Guard, APartDeflectsEveryBlowWithTheSoundOfItsAttribute) {
  struct Case {
    u8 attribute;
    int sound;  // -1: none
  } cases[] = {{ATTACK_ATTRI_BLOW1, 122}, {ATTACK_ATTRI_BLOW2, 128}, {ATTACK_ATTRI_BLOW4, 125}, {ATTACK_ATTRI_BLOW3, -1}};
  CEc206* e = Make(Jumper({}));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  CEc206sub* part = Part(e, 1);
  ASSERT_NE(part, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attribute));
    ForgetSounds(_SoundData.data(), OBJECT_SOUND_NUM);
    e->SetDamageTypeInit();
    SPowerData blow;
    blow.Set(10, c.attribute, 127, 0);
    KdPoint at = *e->GetPosition();
    SCollisionData record;
    record.Init(player(), &at, &blow);
    const s32 life = e->GetLife();
    EXPECT_EQ(part->CollisionCallDamage(&record), 1);
    EXPECT_EQ(record.hit, HIT_STATE_FLICK);
    EXPECT_EQ(record.value, 1);
    EXPECT_EQ(record.victim, part);
    EXPECT_EQ(e->GetDamageType(), 1);
    EXPECT_EQ(e->GetLife(), life);
    for (int s : {122, 128, 125}) EXPECT_EQ(Played(_SoundData[s]), s == c.sound) << s;
  }
}

TEST_F(Guard, ADeflectedBlowWhileGuardingTurnsIntoACounterTwentyOneFramesLater) {
  struct Case {
    bool deflected;
    EnemyActionStep after;
  } cases[] = {{true, ENEMY_STEP_ATTACK00}, {false, ENEMY_STEP_DEFEND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deflected);
    // Counter certain, the standing strike at near range; a guard held 40 frames otherwise.
    CEc206* e = Make(Jumper({{{22, 100}, {27, 40}, {29, 100}, {34, 1000}}}));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    e->SetActionStep(ENEMY_STEP_DEFEND);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_DEFEND; }, 5));
    if (c.deflected) {
      SPowerData blow;
      blow.Set(10, ATTACK_ATTRI_BLOW1, 127, 0);
      KdPoint at = *e->GetPosition();
      SCollisionData record;
      record.Init(player(), &at, &blow);
      Part(e, 0)->CollisionCallDamage(&record);
    }
    Frames(20);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_DEFEND);
    Frames(1);
    EXPECT_EQ(e->GetActionStep(), c.after);
    if (c.deflected) {
      EXPECT_EQ(e->GetAttackType(), 0);
    }
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Guard, PartsSwitchOnAtTheAppearanceAndOffAtDeath) {
  CEc206* e = Make(Jumper({}));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetSubColOk(0), 0);
  ASSERT_TRUE(Idle(e));
  CEc206sub* part = Part(e, 0);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(e->GetSubColOk(0), 1);
  EXPECT_EQ(e->GetSubColOk(1), 1);
  ColLinkData* shape = part->GetCollisionLink(COL_DATA_WEAK);
  ASSERT_NE(shape, nullptr);
  EXPECT_TRUE(Enabled(shape));
  e->SetActionStep(ENEMY_STEP_DEAD_START);
  Frames(3);
  EXPECT_EQ(e->GetSubColOk(0), 0);
  // A dead enemy's part deflects nothing more.
  EXPECT_FALSE(Enabled(shape));
}

}  // namespace
