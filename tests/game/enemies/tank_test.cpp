// The tank in a running stage: the leash, the turret's way round within its limit, the walls that
// refuse the turret's turn and start its spin, the wall and ledge probes that keep the body from
// driving on, the charge before each shell, the live-shell limit, the recoil that holds the aim,
// the sweep on the player and another enemy, the track belts, and the dead motion chosen by the
// kill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <typeinfo>
#include <vector>

#include "game/enemies/ec212.h"
#include "game/enemies/ec218.h"
#include "game/enemies/enemy_factory.h"
#include "game/game_access.h"
#include "game/objects/power_data.h"
#include "game/stage/cam_manage.h"
#include "game/stage/stage_chara.h"
#include "tank_scene.h"
#include "tl/tl_task.h"

namespace {

using namespace tanktest;

TEST_F(Tanks, BeyondTheLeashItNeitherDrivesNorTurns) {
  struct Case {
    const char* why;
    f32 leash;
    bool moves;
  };
  const Case cases[] = {{"player 40 away, leash 30", 30.0f, false},
                        {"player 40 away, leash 50", 50.0f, true},
                        {"no leash", 0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Facing away from the player: it has to turn to come at it.
    CEc212* e = SpawnTank(Tank([&](R& r) {
                            r.Int(W(42), 1);
                            r.Int(W(43), 1);
                            r.Float(W(62), c.leash);
                          }),
                          {0, 0, 0, 1}, 0x4000);
    Frames(20);
    const bool turned = e->GetRotation()->y != 0x4000;
    const bool drove = std::fabs(e->GetPosition()->x) > 0.1f || std::fabs(e->GetPosition()->z) > 0.1f;
    EXPECT_EQ(turned, c.moves);
    EXPECT_EQ(drove, c.moves);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Tanks, WithAYawLimitTheTurretTurnsTheLongWayRoundWithoutOneTheShortWay) {
  struct Case {
    const char* why;
    s32 limit;  // word 41, degrees
    bool longWay;
  };
  const Case cases[] = {{"limit 90", 90, true}, {"no limit (negative)", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The player stands behind the tank, a little to one side.
    CEc212* e = SpawnTank(Tank([&](R& r) { r.Int(W(41), c.limit); }), {3, 0, 60, 1});
    e->SetHoudaiAngle(0);
    Frames(1);
    const s32 target = e->GetPlayerOffset()->y + e->GetHoudaiAngle();
    ASSERT_GT(std::abs(target), Units(150.0f));
    // 80 degrees on the other side: the short way crosses the back.
    e->SetHoudaiAngle(target > 0 ? -Units(80.0f) : Units(80.0f));
    const s32 before = e->GetHoudaiAngle();
    Frames(1);
    const s32 step = e->GetHoudaiAngle() - before;
    ASSERT_NE(step, 0);
    const bool towardZero = (step > 0) == (before < 0);
    EXPECT_EQ(towardZero, c.longWay);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// A wall across the way 8 ahead of the tank.
class WalledTanks : public Tanks {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = Tanks::Spec();
    s.walls = {{{-30, 8}, {30, 8}}};
    s.player_at = {0, 0, 60, 1};
    return s;
  }
};

TEST_F(WalledTanks, AWallAtTheBarrelRefusesTheTurnAndTheTurretAloneStartsTheSpin) {
  // The barrel reaches 4 + 2.5 ahead of the turret: with a muzzle 10 ahead it meets the wall.
  CEc212* e = SpawnTank(Tank([](R& r) {
    r.Float(W(52), 10.0f);
    r.Int(W(42), 1);
  }));
  e->SetActionStepCompel(ENEMY_STEP_NORMAL);
  const s32 before = e->GetHoudaiAngle();
  EXPECT_EQ(e->AddHoudaiAngle(100), 0);
  EXPECT_EQ(e->GetHoudaiAngle(), before);
  EXPECT_EQ(e->GetTurretWallFlag(0), 1);
  // Turned to the side, the same turn is taken.
  e->SetHoudaiAngle(0x4000);
  ASSERT_EQ(e->GetHoudaiAngle(), 0x4000);
  EXPECT_EQ(e->AddHoudaiAngle(100), 1);
  // Back at the wall: the body, driving backward away from the player behind it, is blocked by
  // the turret alone, which always starts the spin.
  e->SetHoudaiAngle(0);
  ASSERT_EQ(e->CheckHoudaiHitWall(0), 1);
  e->SetEnableTurnFlg(0);
  *const_cast<KdRotation*>(e->GetRotationToPlayerDiff()) = KdRotation{0, 0x8000, 0};
  EXPECT_EQ(e->ExeMoveAndTurn(), 0.0f);
  EXPECT_EQ(e->GetAttackState(), 3);
  EXPECT_EQ(std::abs(e->GetSpinSpeed()), 182);
}

TEST_F(WalledTanks, AheadOfAWallItDoesNotDriveThatWay) {
  struct Case {
    const char* why;
    KdPoint at;
    bool drives;
  };
  // The probe reaches 30 ahead: 8 from the wall it stays, 50 behind it it comes on.
  const Case cases[] = {{"the wall 8 ahead", {0, 0, 0, 1}, false}, {"the wall 50 ahead", {0, 0, -42, 1}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CEc212* e = SpawnTank(Tank([](R& r) { r.Int(W(42), 1); }), c.at);
    const f32 z = e->GetPosition()->z;
    Frames(10);
    EXPECT_EQ(e->GetPosition()->z > z + 1.0f, c.drives);
    EXPECT_EQ(e->GetWallFlag(0), c.drives ? 0 : 1);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

// The floor the tank stands on ends at z 20, the player beyond the edge.
class LedgeTanks : public Tanks {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = Tanks::Spec();
    s.floor_min = {-100, -100};
    s.floor_max = {100, 20};
    return s;
  }
  // The front probe reaches 22 ahead, and each frame's drive follows the probes of the frame
  // before, taken before that frame's step of 0.5. From 0 its first step follows the initial
  // flags (ground) and its first probe already looks over the edge: it stands at 0.5. From -40
  // the last probe to find the floor is the one at -2 (at its edge, 20), which lets it on twice
  // more: it stands at -1.
  void DrivesUpToTheEdgeAndNotOverIt() {
    struct Case {
      const char* why;
      f32 z;      // where it starts
      f32 stopZ;  // where it stands after 150 frames
    };
    const Case cases[] = {{"the edge 20 ahead", 0.0f, 0.5f}, {"the edge 60 ahead", -40.0f, -1.0f}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.why);
      CEc212* e = SpawnTank(Tank([](R& r) { r.Int(W(42), 1); }), {0, 0, c.z, 1});
      Frames(150);
      EXPECT_NEAR(e->GetPosition()->z, c.stopZ, 0.01f);
      EXPECT_NEAR(e->GetPosition()->y, 0.0f, 0.01f);  // still on its floor
      EXPECT_EQ(e->GetGroundFlag(0), 0);
      EXPECT_EQ(e->GetGroundFlag(1), 1);
      e->SetActionStepCompel(ENEMY_STEP_REMOVE);
      Frames(2);
    }
  }
};

// Beyond the edge a floor 10 lower, where the player stands.
class DropTanks : public LedgeTanks {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = LedgeTanks::Spec();
    s.floors = {{{-100, 20}, {100, 100}, -10.0f}};
    s.player_at = {0, -10, 60, 1};
    return s;
  }
};

// Beyond the edge nothing down to a floor level with the tank's that starts at z 60, where the
// player stands.
class GapTanks : public LedgeTanks {
 protected:
  gametest::EnemySceneSpec Spec() const override {
    gametest::EnemySceneSpec s = LedgeTanks::Spec();
    s.floors = {{{-100, 60}, {100, 100}, 0.0f}};
    s.player_at = {0, 0, 80, 1};
    return s;
  }
};

TEST_F(DropTanks, ItDrivesUpToTheDropAndNotOverIt) { DrivesUpToTheEdgeAndNotOverIt(); }

// No ground under the probe stops it as a lower floor does: it never drives into nothing.
TEST_F(GapTanks, ItDrivesUpToTheGapAndNotIntoIt) { DrivesUpToTheEdgeAndNotOverIt(); }

TEST_F(Tanks, AChargeOf93FramesPrecedesEachShellWithItsEffectAndAShortShake) {
  CEc212* e = SpawnTank(Tank([](R& r) {
    r.Int(W(35), 5);
    r.Int(W(37), 1000);
    r.Float(W(53), 0.0f);
  }));
  for (int shell = 1; shell <= 2; ++shell) {
    SCOPED_TRACE(shell);
    ClearShakes();
    ASSERT_TRUE(RunUntil([e] { return e->GetShotDelay() > 0; }, 200));
    // The first charge may have begun before the shakes were cleared.
    EXPECT_TRUE(EffectRunning(Effect(301)));
    Forget();
    // Frames of the charge so far, the frame it began included.
    int frames = 93 - e->GetShotDelay();
    while (static_cast<int>(Shells().size()) < shell && frames < 200) {
      Frames(1);
      ++frames;
    }
    EXPECT_EQ(frames, 93);
    EXPECT_TRUE(Played(_Ec212SoundData[1]));
    ASSERT_FALSE(swings().empty());
    EXPECT_EQ(swings().back().frames, 10);
    EXPECT_EQ(swings().back().amplitude, 0.5f);
    EXPECT_EQ(e->GetTamaCnt(), shell);
  }
}

TEST_F(Tanks, ALimitOfFiveStillLetsASixthShellLeave) {
  CEc212* e = SpawnTank(Tank([](R& r) {
    r.Int(W(35), 5);
    r.Int(W(37), 5000);
    r.Float(W(53), 0.0f);
  }));
  size_t most = 0;
  for (int f = 0; f < 1200; ++f) {
    Frames(1);
    most = std::max(most, Shells().size());
  }
  EXPECT_EQ(most, 6u);
  EXPECT_EQ(e->GetTamaCnt(), 6);
}

TEST_F(Tanks, TheRecoilsThirtyFramesHoldTheAim) {
  CEc212* e = SpawnTank(Tank([](R& r) {
    r.Int(W(35), 5);
    r.Int(W(37), 1000);
    r.Float(W(53), 0.0f);
  }));
  ASSERT_TRUE(RunUntil([] { return !Shells().empty(); }, 200));
  EXPECT_EQ(e->GetRecoilCount(), 29);
  int held = 0;
  while (e->GetRecoilCount() >= 1) {
    e->SetAttackState(1);
    EXPECT_EQ(e->GetAttackState(), 0);
    ++held;
    Frames(1);
  }
  EXPECT_EQ(held, 29);
  e->SetAttackWait(0);
  e->SetAttackState(1);
  EXPECT_EQ(e->GetAttackState(), 1);
}

TEST_F(Tanks, TheSweepHurtsThePlayerAndAnotherEnemyWithTheThirdPowerRow) {
  CEc212* e = SpawnTank(Tank([](R& r) {
    r.Float(W(57), 15.0f);
    r.Int(W(20), 10);
    r.Int(W(21), 30);
    r.Int(W(22), 15);
    r.Int(W(23), 30);
  }));
  auto* other = dynamic_cast<CEc218*>(Spawn(218, Package(fixture::EnemyPackage{}), {6, 0, 0, 1}));
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(RunUntil([other] { return other->GetActionStep() == ENEMY_STEP_NORMAL; }, 300));
  hook().Place({0, 0, 8, 1}, 0x8000);
  Frames(1);
  const s32 playerLife = player()->GetLife();
  const s32 otherLife = other->GetLife();
  ASSERT_TRUE(RunUntil([e] { return e->GetAttackState() == 1 || e->GetAttackState() == 2; }, 10));
  EXPECT_TRUE(EffectStarted(Effect(310)));
  ASSERT_TRUE(RunUntil([e] { return e->GetAttackState() != 1 && e->GetAttackState() != 2; }, 100));
  EXPECT_TRUE(Played(_Ec212SoundData[4]));
  const s32 playerLost = playerLife - player()->GetLife();
  const s32 otherLost = otherLife - other->GetLife();
  EXPECT_GT(playerLost, 0);
  EXPECT_EQ(playerLost % kSweepPower, 0);
  EXPECT_GT(otherLost, 0);
  EXPECT_EQ(otherLost % kSweepPower, 0);
  EXPECT_TRUE(EffectStarted(Effect(311)));
}

TEST_F(Tanks, TrackBeltsExistOnlyForATankThatMovesOrTurns) {
  struct Case {
    s32 move, turn;
    bool tracks;
  };
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "move " << c.move << " turn " << c.turn);
    CEc212* e = SpawnTank(Tank([&](R& r) {
      r.Int(W(42), c.move);
      r.Int(W(43), c.turn);
    }));
    EXPECT_EQ(e->GetCatapira(0) != nullptr, c.tracks);
    EXPECT_EQ(e->GetCatapira(1) != nullptr, c.tracks);
    if (c.tracks) {
      EXPECT_EQ(e->GetCatapira(0)->GetFirstNode(), 11);
      EXPECT_EQ(e->GetCatapira(1)->GetFirstNode(), 3);
    }
    e->ExeCatapiraState(1.0f);
    EXPECT_EQ(e->GetCatapiraState(), c.move && c.tracks ? 1 : 0);
    e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }
}

TEST_F(Tanks, DrivingScrollsBothBeltsAndTurningScrollsThemApart) {
  CEc212* e = SpawnTank(Tank([](R& r) {
    r.Int(W(42), 1);
    r.Int(W(43), 1);
  }));
  struct Case {
    const char* why;
    s32 yawChange;  // previous yaw minus yaw
    f32 speed;
    int state, model3, model2;
  };
  const Case cases[] = {
      {"forward", 0, 0.5f, 1, 1, 1},           {"backward", 2, -0.5f, 2, 2, 2},
      {"still", -2, 0.0f, 0, 0, 0},            {"yaw grew", -3, 0.5f, 3, 1, 2},
      {"yaw shrank", 3, -0.5f, 4, 2, 1},       {"the seam: not wrapped", 65000, 0.0f, 4, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const s32 yaw = e->GetRotation()->y;
    e->GetRotation()->y = yaw;
    // ExeMoveAndTurn keeps the previous yaw; here it is the yaw plus the change.
    e->SetActionStepCompel(ENEMY_STEP_NORMAL);
    e->GetRotation()->y = yaw - c.yawChange;
    e->ExeCatapiraState(c.speed);
    e->GetRotation()->y = yaw;
    EXPECT_EQ(e->GetCatapiraState(), c.state);
    EXPECT_EQ(e->GetCatapira(0)->GetState(), c.model3);
    EXPECT_EQ(e->GetCatapira(1)->GetState(), c.model2);
  }
}

TEST_F(Tanks, AKillOfKindOneFromTheSideFallsAsTheSideWreckAnyOtherKillLeavesTheWreckFor70Frames) {
  struct Case {
    const char* why;
    u8 attribute;
    KdPoint player;
    int id;
  };
  const Case cases[] = {
      {"kind 1 from the side", ATTACK_ATTRI_BLOW1, {30, 0, 0, 1}, 1},
      {"kind 2 from the front", ATTACK_ATTRI_BLOW2, {0, 0, 30, 1}, 0},
      {"kind 3 from the side", ATTACK_ATTRI_BLOW3, {30, 0, 0, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CEc212* e = SpawnTank(Tank());
    hook().Place(c.player, 0);
    Frames(2);
    KdPoint at = *e->GetPosition();
    SPowerData kill;
    kill.Set(10000, c.attribute, 127, 0);
    ASSERT_EQ(e->Damage(&at, &kill), HIT_STATE_KILL);
    ASSERT_TRUE(RunUntil([e] { return AnimId(e) == ANIM_ID_DEAD; }, 300));
    EXPECT_EQ(e->GetUseDeadMotionId(), c.id);
    EXPECT_EQ(e->GetCatapira(0), nullptr);
    // The wreck model shows for a dying motion; without one the model stays.
    EXPECT_EQ(e->GetModelId(), c.id == 2 ? 0 : 1);
    int wreck = 0;
    while (AnimId(e) == ANIM_ID_DEAD && wreck < 500) {
      Frames(1);
      ++wreck;
    }
    if (c.id == 2) {
      // The 70 frames of the wreck, and the frame in which the state is left.
      EXPECT_NEAR(wreck, 70, 1);
      EXPECT_TRUE(EffectStarted(Effect(900)));
    } else {
      EXPECT_TRUE(EffectStarted(Effect(c.id == 1 ? 921 : 920)));
    }
    ASSERT_TRUE(RunUntil([e] { return !Alive(e); }, 300));
    Forget();
  }
}

TEST_F(Tanks, TheFactoryBuildsTheTankForBothTypes) {
  TlMultiModelData* data = Package(Tank());
  KdPoint at{0, 0, 10, 1};
  KdRotation r{0, 0, 0};
  for (s16 type : {212, 213}) {
    SCOPED_TRACE(type);
    TlTask* t = CreateEnemyTask(type, 0, 0, 1, &at, &r, data);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(typeid(*t) == typeid(CEc212));
    EXPECT_NE(dynamic_cast<CEc212Animation*>(static_cast<CEc212*>(t)->GetAnimation()), nullptr);
  }
}

}  // namespace
