// The wall clinger with an armoured shell in a running stage: sticking to the first sticky wall
// around it, the wall measurement of the player, its range rings, the weighted attack choice and
// its wait, the shot answering a landing, the shell turning blows aside, the tail's two effects and
// the accelerating shot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "game/collision/col_link.h"
#include "game/enemies/ec214.h"
#include "game/enemies/enemy_motion_frame.h"
#include "game/enemies/enemy_shared.h"
#include "game/enemies/enemy_wall.h"
#include "game/objects/object_math.h"
#include "game/objects/object_sound.h"
#include "support/formats/gvmo_builder.h"
#include "support/game/enemy_scene.h"
#include "support/game/wall_fixture.h"

namespace {

using R = fixture::EnemyPerformanceRecord;
// The record is addressed in 32-bit words, so word 70 begins at byte 280.
constexpr u32 W(int word) { return 4u * static_cast<u32>(word); }

// Resting always, every other chance 0, rings reaching far in every direction, the attacks in reach everywhere.
fixture::EnemyPackage Clinger(const std::function<void(fixture::EnemyGroup&)>& edit = {}) {
  // The edit runs once for each difficulty and after the defaults, so whatever it sets wins over
  // the values written here.
  fixture::EnemyPackage p;
  p.extra_at = {{4, fixture::EnemyAttackShape()}, {5, fixture::EnemyAttackShape()}, {6, gametest::TrunkShape("KHIT")},
                {7, gametest::TrunkShape("KBOD")},               {8, fixture::EnemyAttackShape()}, {9, fixture::EnemyAttackShape()},
                {10, gametest::TrunkShape("KHIT")}};
  for (auto& d : p.difficulty) {
    fixture::EnemyGroup& g = d[0];
    g.object.object_id = 1214000;
    g.powers.resize(5);
    // 70 words filled with zeros. A chance or weight that nobody sets is therefore 0 and its
    // behaviour stays off.
    g.performance.bytes.resize(W(70), 0);
    g.performance.Int(W(EC214_TURN), 0x1000);
    for (int i = 0; i < 3; ++i) {
      g.performance.Float(W(EC214_RING_DISTANCE + i), 200.0f);
      // 65536 units are a full turn, so no direction falls outside a ring.
      g.performance.Int(W(EC214_RING_ANGLE + i), 65536);
    }
    g.performance.Int(W(EC214_BULLET_LIFE), 100);
    g.performance.Float(W(EC214_RELATIVE_LIMIT), 180.0f);
    g.performance.Float(W(EC214_HEADING_LIMIT), 180.0f);
    g.performance.Float(W(EC214_BULLET_SPEED), 1.0f);
    g.performance.Float(W(EC214_HEAD_RANGE), 500.0f);
    g.performance.Float(W(EC214_GROUND_RANGE), 500.0f);
    g.performance.Float(W(EC214_TAIL_RANGE), 500.0f);
    g.performance.Int(W(EC214_TAIL_NODE), 2);
    // One above a hundred, so a percentage draw cannot get past the rest.
    g.performance.Int(W(EC214_NEAR_REST), 101);
    g.performance.Int(W(EC214_FAR_REST), 101);
    if (edit) edit(g);
  }
  return p;
}

// Scene for the clinger. Walls have to be put up before the spawn, because the clinger looks for
// its wall when it is placed.
class Clingers : public gametest::EnemyScene {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s;
    s.effects = {1214300, 1214310, 1214320, 1214321, 1214322, 1214330, 1214331, 1500000, 1500001, 1500007, 1500008};
    s.player_package.performance.Int(PPF_NO_DAMAGE_FRAMES, 0);
    return s;
  }
  void TearDown() override {
    // The walls are taken out first, while the stage they belong to still stands.
    walls.Clear();
    gametest::EnemyScene::TearDown();
  }
  CEc214* Spawn214(TlMultiModelData* package, KdPoint at = {0, 10, 30, 1}, s32 yaw = 0) {
    auto* e = dynamic_cast<CEc214*>(Spawn(214, package, at, yaw));
    EXPECT_NE(e, nullptr);
    return e;
  }
  // The wall behind the usual spawn point, facing it.
  void BackWall(u32 attribute = gametest::kSticky) { walls.Wall({-20, 35}, {20, 35}, 0, 40, attribute); }
  // Returns at once if the clinger is already idle; otherwise it waits for its appearance or its
  // attack to end.
  bool Idle(CEc214* e) {
    return RunUntil([e] { return e->GetActionStep() == ENEMY_STEP_NORMAL; }, 200);
  }
  // A word of the enemy's own record, rewritten while it plays.
  static void SetWord(CEc214* e, int word, s32 v) { std::memcpy(e->GetPerformance() + W(word), &v, sizeof v); }
  // Idle, then no more resting: it chooses from the next frame on.
  bool IdleThenChoose(CEc214* e) {
    // An earlier trial may have left both rest chances at 0. They go back to 101 first, so the
    // clinger stays idle once it gets there and does not start another attack before the caller
    // looks.
    SetWord(e, EC214_NEAR_REST, 101);
    SetWord(e, EC214_FAR_REST, 101);
    if (!Idle(e)) return false;
    SetWord(e, EC214_NEAR_REST, 0);
    SetWord(e, EC214_FAR_REST, 0);
    return true;
  }

  gametest::WallFixture walls;
};

// The spawn point is at z = 30. A plain wall 5 away is found but refused, and a sticky wall 10
// away is not found, so the two failures give different results.
TEST_F(Clingers, WithoutAStickyWallWithinReachItStaysWhereItWasPlaced) {
  struct Case {
    const char* what;
    f32 wallZ;
    u32 attribute;
    WallFitResult want;
  } cases[] = {
      {"a plain wall in reach", 35, gametest::kPlain, WALL_FIT_NOT_STICKY},
      {"a sticky wall out of reach", 40, gametest::kSticky, WALL_FIT_NONE},
      {"nothing", 0, 0, WALL_FIT_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A wallZ of 0 stands for no wall at all.
    if (c.wallZ != 0) walls.Wall({-20, c.wallZ}, {20, c.wallZ}, 0, 40, c.attribute);
    const KdPoint at{1, 10, 30, 1};
    CEc214* e = Spawn214(Package(Clinger()), at);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetPosition()->x, at.x);
    EXPECT_EQ(e->GetPosition()->y, at.y);
    EXPECT_EQ(e->GetPosition()->z, at.z);
    EXPECT_EQ(e->GetWallRotation()->x, 0);
    // The search is repeated to learn why it failed; the unchanged position alone would not tell
    // the cases apart.
    EXPECT_EQ(e->FitNearWallAround(1), c.want);
    e->Kill();
    Frames(1);
    walls.Clear();
  }
}

// In each case a wall that must lose is registered before the winner, so the order of registration
// cannot produce the right answer by accident.
TEST_F(Clingers, OfSeveralStickyWallsTheFirstDirectionFromStraightAheadWins) {
  // Short walls 5 away, each met only by the ray straight at it: ahead (+z, 0 degrees), right
  // (+x, 90), behind (-z, 180) and left (-x, 270), each facing the spawn point.
  struct Wall {
    std::array<f32, 2> from, to;
  };
  const Wall ahead{{-2, 5}, {2, 5}}, right{{5, 2}, {5, -2}}, behind{{2, -5}, {-2, -5}}, left{{-5, -2}, {-5, 2}};
  struct Case {
    const char* what;
    std::vector<std::pair<Wall, u32>> walls;
    std::array<f32, 2> at;  // x, z of the snap
    s32 facing;
  } cases[] = {
      // Normal (0, 0, -1): -atan2(-1, 0) - 32768 = 16384 - 32768.
      {"ahead before right", {{right, gametest::kSticky}, {ahead, gametest::kSticky}}, {0, 5}, -16384},
      // Normal (-1, 0, 0): -atan2(0, -1) - 32768 = -65536, wrapped to 0.
      {"right before behind", {{behind, gametest::kSticky}, {right, gametest::kSticky}}, {5, 0}, 0},
      // Normal (0, 0, 1): -16384 - 32768 = -49152, wrapped to 16384; the plain wall ahead is passed.
      {"behind before left, a plain one ahead passed",
       {{ahead, gametest::kPlain}, {left, gametest::kSticky}, {behind, gametest::kSticky}},
       {0, -5},
       16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [w, attribute] : c.walls) walls.Wall(w.from, w.to, 0, 20, attribute);
    CEc214* e = Spawn214(Package(Clinger()), {0, 10, 0, 1});
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->GetPosition()->x, c.at[0], 1e-4);
    EXPECT_NEAR(e->GetPosition()->y, 10.0f, 1e-4);
    // The clinger is moved onto the wall itself, with its height kept.
    EXPECT_NEAR(e->GetPosition()->z, c.at[1], 1e-4);
    // One unit of tolerance for the rounding of the angle.
    EXPECT_NEAR(e->GetWallRotation()->x, c.facing, 1);
    // A quarter turn that lays the body against the wall; it is the same whichever way the wall
    // faces.
    EXPECT_EQ(e->GetWallRotation()->z, 16384);
    e->Kill();
    Frames(1);
    walls.Clear();
  }
}

// All four attacks have weight and lie in reach, and both answering shots are certain. Only the
// range state can hold the clinger back here.
TEST_F(Clingers, InRangeStateFourItNeitherAttacksNorAnswersALanding) {
  BackWall();
  // A heading limit that always holds, distances that never do: range state 4.
  CEc214* e = Spawn214(Package(Clinger([](fixture::EnemyGroup& g) {
    // The player is farther off than half a unit, so none of the three rings contains them.
    for (int i = 0; i < 3; ++i) g.performance.Float(W(EC214_RING_DISTANCE + i), 0.5f);
    for (int w : {EC214_NEAR_WEIGHTS, EC214_FAR_WEIGHTS}) {
      for (int i = 0; i < 4; ++i) g.performance.Int(W(w + i), 10);
    }
    g.performance.Int(W(EC214_LANDING_SHOT), 100);
    g.performance.Int(W(EC214_DASH_END_SHOT), 100);
  })));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  for (int i = 0; i < 10; ++i) {
    // Even frames report a landing and odd ones the end of a dash, five of each.
    hook().Just(i % 2 ? &CPlayer::SetJustDashEnd : &CPlayer::SetJustLanding);
    Frames(1);
    EXPECT_EQ(e->GetRangeState(), 4);
    EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
    EXPECT_EQ(e->GetEnableAttackNum(), 0);
  }
  EXPECT_EQ(BulletCount(), 0);
}

TEST_F(Clingers, WithOnlyTheShotAndTheTailInReachOneOfThemIsAlwaysChosen) {
  BackWall();
  // The head and the ground out of reach but weighing most: a draw over all four weights would
  // often pass both listed attacks.
  CEc214* e = Spawn214(Package(Clinger([](fixture::EnemyGroup& g) {
    // No distance is below -1, so this attack can never be in reach.
    g.performance.Float(W(EC214_HEAD_RANGE), -1.0f);
    g.performance.Float(W(EC214_GROUND_RANGE), -1.0f);
    for (int w : {EC214_NEAR_WEIGHTS, EC214_FAR_WEIGHTS}) {
      // The weights are in the order head, ground, shot, tail. Over all four the sum would be 205
      // and 200 of it would fall on attacks out of reach; over the listed two it is 5, so one of
      // them must come up.
      g.performance.Int(W(w + 0), 100);
      g.performance.Int(W(w + 1), 100);
      g.performance.Int(W(w + 2), 3);
      g.performance.Int(W(w + 3), 2);
    }
  })));
  ASSERT_NE(e, nullptr);
  std::set<int> chosen;
  for (int trial = 0; trial < 12; ++trial) {
    ASSERT_TRUE(IdleThenChoose(e));
    // A single frame is enough: with the rest chances at 0 the clinger chooses in the first frame
    // after idling.
    Frames(1);
    ASSERT_EQ(e->GetEnableAttackNum(), 2);
    // The list holds only the attacks in reach, packed from index 0 in their fixed order.
    EXPECT_EQ(e->GetEnableAttacks()[0], EC214_STEP_SHOT);
    EXPECT_EQ(e->GetEnableAttacks()[1], EC214_STEP_TAIL);
    const int step = e->GetActionStep();
    EXPECT_TRUE(step == EC214_STEP_SHOT || step == EC214_STEP_TAIL) << step;
    chosen.insert(step);
  }
  // With shares of 3 and 2 in 5, twelve fair draws that all agree come up about twice in a
  // thousand runs.
  EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(Clingers, AnAttackWaitsForTheWaitButTheLandingShotClearsIt) {
  BackWall();
  CEc214* e = Spawn214(Package(Clinger([](fixture::EnemyGroup& g) {
    for (int w : {EC214_NEAR_WEIGHTS, EC214_FAR_WEIGHTS}) {
      for (int i = 0; i < 4; ++i) g.performance.Int(W(w + i), 10);
    }
    g.performance.Int(W(EC214_LANDING_SHOT), 100);
  })));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(IdleThenChoose(e));
  // The wait falls by one each frame, so 20 becomes 15 after five frames, and no attack starts
  // meanwhile although the choice is open.
  e->SetAttackWait(20);
  Frames(5);
  EXPECT_EQ(e->GetActionStep(), ENEMY_STEP_NORMAL);
  EXPECT_EQ(e->GetAttackWait(), 15);
  hook().Just(&CPlayer::SetJustLanding);
  Frames(1);
  EXPECT_EQ(e->GetActionStep(), EC214_STEP_SHOT);
  // The landing shot does not wait for the remaining 15 frames; it sets them to 0 and starts in
  // the same frame.
  EXPECT_EQ(e->GetAttackWait(), 0);
}

// The blows go straight to the shell's own collision handler, without a player's attack having to
// reach it.
TEST_F(Clingers, TheShellTurnsAsideTheBlowsOfItsThreeKindsAndLetsTheOthersPass) {
  BackWall();
  CEc214* e = Spawn214(Package(Clinger()));
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->GetShell(), nullptr);
  struct Case {
    u8 attribute;
    int sound;  // -1: none
    HitState hit;
  } cases[] = {
      {ATTACK_ATTRI_BLOW1, 122, HIT_STATE_FLICK},
      {ATTACK_ATTRI_BLOW2, 128, HIT_STATE_FLICK},
      {ATTACK_ATTRI_BLOW4, 125, HIT_STATE_FLICK},
      {ATTACK_ATTRI_BLOW3, -1, HIT_STATE_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attribute));
    // Cleared for every blow, so a sound left from the case before cannot count for this one.
    ForgetSounds(_SoundData.data(), OBJECT_SOUND_NUM);
    SPowerData blow;
    blow.Set(10, c.attribute, 127, 0);
    SCollisionData cd;
    cd.Init(player(), nullptr, &blow);
    const s32 life = e->GetLife();
    // The handler answers 1 for a blow it lets pass as well; the difference shows only in the hit
    // state.
    EXPECT_EQ(e->GetShell()->CollisionCallDamage(&cd), 1);
    EXPECT_EQ(cd.hit, c.hit);
    EXPECT_EQ(e->GetLife(), life);
    // All three sounds are checked each time: the right one must have played and the other two
    // must not.
    for (int s : {122, 125, 128}) EXPECT_EQ(Played(_SoundData[static_cast<size_t>(s)]), s == c.sound) << s;
    if (c.hit == HIT_STATE_FLICK) {
      EXPECT_EQ(cd.victim, e->GetShell());
    }
  }
}

// Only exactly half a turn, in either sign, counts as behind. One unit less, 32767, already gives
// the other effect.
TEST_F(Clingers, TheTailSweepsWithItsBackEffectOnlyAtAHalfTurn) {
  BackWall();
  struct Case {
    s32 heading;
    u32 effect;
  } cases[] = {{32768, 1214330}, {-32768, 1214330}, {32767, 1214331}, {0, 1214331}, {-32767, 1214331}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    CEc214* e = Spawn214(Package(Clinger()));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    Forget();
    // The heading is written straight into the wall rotation, so that values one unit apart can be
    // tested.
    e->GetWallRotation()->y = c.heading;
    e->SetState(EC214_STEP_TAIL, 1);
    Frames(1);
    ASSERT_EQ(e->GetActionStep(), EC214_STEP_TAIL);
    EXPECT_EQ(EffectStarted(1214330), c.effect == 1214330);
    EXPECT_EQ(EffectStarted(1214331), c.effect == 1214331);
    e->Kill();
    Frames(1);
  }
}

TEST_F(Clingers, AShotSpeedsUpByItsAccelerationToItsTopSpeed) {
  BackWall();
  // Only the acceleration and the top speed come from the record; the starting speed is handed to
  // the shot's constructor.
  CEc214* e = Spawn214(Package(Clinger([](fixture::EnemyGroup& g) {
    g.performance.Float(W(EC214_BULLET_ACCEL), 0.5f);
    g.performance.Float(W(EC214_BULLET_TOP), 2.2f);
  })));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  auto* b = new CEc214Bullet(1, e, e->GetMouth(), e->GetWallRotation(), 1.0f, 100, 5);
  EXPECT_FLOAT_EQ(b->GetSpeed(), 1.0f);
  // From 1.0 the speed grows by 0.5 a frame to 1.5 and 2.0. The next step would be 2.5, so it is
  // held at 2.2 and stays there.
  const f32 want[] = {1.5f, 2.0f, 2.2f, 2.2f};
  for (f32 w : want) {
    Frames(1);
    ASSERT_TRUE(Alive(b));
    EXPECT_FLOAT_EQ(b->GetSpeed(), w);
    // The velocity vector has to be rescaled along with the speed, or the shot would keep flying
    // at its old pace.
    EXPECT_NEAR(VectorToLength(b->GetVelocity()), w, 1e-5);
  }
}

// BLOW2 and BLOW3 have effects of their own. BLOW1 takes its effect from the character kind, and
// kind 0 gives none; BLOW4 shows nothing even with kind 3.
TEST_F(Clingers, ABlowShowsItsDamageEffectByItsKindAndTheClingersCharacterKind) {
  BackWall();
  struct Case {
    u8 attribute;
    s32 characterKind;
    u32 effect;  // 0: none
  } cases[] = {
      {ATTACK_ATTRI_BLOW2, 0, 1500007}, {ATTACK_ATTRI_BLOW3, 0, 1500008}, {ATTACK_ATTRI_BLOW1, 3, 1500001},
      {ATTACK_ATTRI_BLOW1, 2, 1500000}, {ATTACK_ATTRI_BLOW1, 0, 0},       {ATTACK_ATTRI_BLOW4, 3, 0},
  };
  const u32 all[] = {1500000, 1500001, 1500007, 1500008};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.attribute) << " kind " << c.characterKind);
    CEc214* e = Spawn214(Package(Clinger([&](fixture::EnemyGroup& g) { g.object.character_kind = c.characterKind; })));
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Idle(e));
    Forget();
    SPowerData blow;
    blow.Set(1, c.attribute, 127, 0);
    KdPoint at = *e->GetPosition();
    // Calls the effect handler directly, so the effect is tested without a hit being worked out.
    e->_callFunctionDamageEffect(&at, &blow, ANGLE_CROSS_FRONT);
    Frames(1);
    for (u32 id : all) EXPECT_EQ(EffectStarted(id), id == c.effect) << id;
    if (c.effect) {
      // Halfway between the mouth and the player's drain point.
      KdPoint drain;
      player()->GetItemDrainPosition(&drain);
      // Element 12 of the matrix is the x of its translation. The half unit of tolerance allows
      // for movement in the frame run since the call.
      EXPECT_NEAR(e->GetDamageEffectMatrix()[12], (e->GetMouth()->x + drain.x) / 2, 0.5f);
    }
    e->Kill();
    Frames(1);
  }
}

TEST_F(Clingers, TheHeadStrikeSpeaksPastFrame40AndStrikesPastFrame76Once) {
  BackWall();
  fixture::EnemyPackage p = Clinger();
  // The strike's motion is given 90 frames, as a shorter one would end before the frames 40 and 76
  // that the test is about.
  p.motion_data[14] = fixture::BuildVmot(fixture::PlayerBodyPose(90));
  CEc214* e = Spawn214(Package(p));
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(Idle(e));
  ForgetSounds(_Ec214SoundData.data(), EC214_SOUND_NUM);
  e->SetState(EC214_STEP_HEAD, 1);
  Frames(1);
  ASSERT_EQ(e->GetActionStep(), EC214_STEP_HEAD);
  int voiced = 0, struck = 0;
  f32 voiceAt = -1, strikeAt = -1;
  for (int i = 0; i < 100 && e->GetActionStep() == EC214_STEP_HEAD; ++i) {
    Frames(1);
    const f32 f = e->GetAnimation()->GetFrameMotion();
    if (Played(_Ec214SoundData[13])) {
      if (voiceAt < 0) voiceAt = f;
      ++voiced;
      // Only this one sound is forgotten after it is counted. If it were played again, the count
      // would rise to 2 and the test would fail.
      ForgetSounds(&_Ec214SoundData[13], 1);
    }
    if (Played(_Ec214SoundData[10])) {
      if (strikeAt < 0) strikeAt = f;
      ++struck;
      ForgetSounds(&_Ec214SoundData[10], 1);
    }
  }
  EXPECT_EQ(voiced, 1);
  EXPECT_EQ(struck, 1);
  // Past frame 40 means the first frame after it, 41, and likewise 77 for the strike.
  EXPECT_FLOAT_EQ(voiceAt, 41.0f);
  EXPECT_FLOAT_EQ(strikeAt, 77.0f);
}

// ---- the measurement on a wall ----

TEST(WallMeasure, APointIsMeasuredInTheWallsPlaneAndOffIt) {
  // The wall z = 5 facing -z (facing -16384): its plane holds x and y.
  const KdRotation root{-16384, 0, 16384};
  // The point measured from lies on the wall at height 10, so the first target, at height 20, is
  // 10 up.
  const KdPoint from{0, 10, 5, 1};
  struct Case {
    KdPoint target;
    f32 distance, height;
  } cases[] = {
      {{0, 20, 2, 1}, 10.0f, 3.0f},   // 10 up the wall, 3 off it
      {{6, 18, 5, 1}, 10.0f, 0.0f},   // 6 aside and 8 up, on the wall
      {{-3, 6, 9, 1}, 5.0f, 4.0f},    // 3 aside and 4 down, 4 behind it
  };
  for (const Case& c : cases) {
    WallTargetMeasure m;
    EnemyMeasureOnWall(&c.target, &from, &from, &root, EnemyWrapAngle, &m);
    // The distance is taken within the wall: 6 aside and 8 up give 10, 3 and 4 give 5. The height
    // is positive on both sides, 3 for a target in front at z = 2 and 4 for one behind at z = 9.
    EXPECT_NEAR(m.distance, c.distance, 1e-4);
    EXPECT_NEAR(m.height, c.height, 1e-4);
  }
  // Up and down the wall, and the two sides, lie half a turn apart.
  auto heading = [&](KdPoint t) {
    WallTargetMeasure m;
    EnemyMeasureOnWall(&t, &from, &from, &root, EnemyWrapAngle, &m);
    return m.heading;
  };
  // Only differences of headings are compared, so the test does not fix which direction counts as
  // zero. The difference is wrapped before abs, because half a turn may come out as 32768 with
  // either sign.
  EXPECT_NEAR(std::abs(EnemyWrapAngle(heading({0, 20, 5, 1}) - heading({0, 0, 5, 1}))), 32768, 2);
  EXPECT_NEAR(std::abs(EnemyWrapAngle(heading({10, 10, 5, 1}) - heading({-10, 10, 5, 1}))), 32768, 2);
  EXPECT_NEAR(std::abs(EnemyWrapAngle(heading({0, 20, 5, 1}) - heading({10, 10, 5, 1}))), 16384, 2);
}

// A line that never meets the plane, or meets it absurdly far away, must return 0 and leave the
// output as it was.
TEST(WallMeasure, ALineAlongThePlaneKeepsThePreviousMeasurement) {
  const KdVector point{0, 0, 0, 0}, plane{0, 0, 5, 0}, normal{0, 0, 1, 0};
  struct Case {
    KdVector direction;
    int meets;
  } cases[] = {
      {{1, 0, 0, 0}, 0},        // exactly along the plane
      {{1, 0, 1e-9f, 0}, 0},    // along it but for a rounding error: the point would lie 5e9 away
      {{0, 0, 1, 0}, 1},
      {{1, 0, 1, 0}, 1},
  };
  for (const Case& c : cases) {
    // The sevens lie off the plane z = 5, so it shows whether the function wrote a result.
    KdVector out{7, 7, 7, 0};
    EXPECT_EQ(EnemyWallIntersect(&point, &c.direction, &plane, &normal, &out), c.meets);
    if (c.meets) {
      // From the origin, the direction (1, 0, 1) meets the plane at (5, 0, 5), so z is 5 in both
      // cases that meet.
      EXPECT_NEAR(out.z, 5.0f, 1e-5);
    } else {
      EXPECT_EQ(out.x, 7.0f);
      EXPECT_EQ(out.z, 7.0f);
    }
  }
}

}  // namespace
