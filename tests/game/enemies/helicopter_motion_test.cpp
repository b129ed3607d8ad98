// The helicopter's motion helpers: the tilt spring's bound, turning toward the player with its
// acceleration and speed caps, the square arena boundary, think tables by difficulty and their
// absence, absent collision chunks, and the gun and rotor spin changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/enemies/enemy_factory.h"
#include "helicopter_fixture.h"

namespace {

using heli::HeliPackageSpec;

TEST(HeliTilt, StaysWithinThirtyDegreesWhateverTheForce) {
  const struct {
    KdRotation force;
    int frames;
  } cases[] = {
      {{30000, 0, -30000}, 200}, {{-5000, 0, 5000}, 50}, {{100, 0, 100}, 400}, {{32767, 0, 32767}, 3},
  };
  for (const auto& c : cases) {
    KdRotation tilt{0, 0, 0}, velocity{0, 0, 0}, force = c.force;
    for (int i = 0; i < c.frames; ++i) {
      jogglePower(&velocity, &force);
      joggle(&tilt, &velocity);
      ASSERT_LE(std::abs(tilt.x), HELI_TILT_MAX) << c.force.x << " frame " << i;
      ASSERT_LE(std::abs(tilt.z), HELI_TILT_MAX) << c.force.z << " frame " << i;
    }
  }
  // 5000 + 1000 stops at the bound; the velocity is then pulled back by 5461 / 128 = 42 and damped
  // by an eighth (pitch) and a sixteenth (roll): 958 - 119 = 839 and 958 - 59 = 899.
  KdRotation tilt{5000, 0, 5000}, velocity{1000, 0, 1000};
  joggle(&tilt, &velocity);
  EXPECT_EQ(tilt.x, 5461);
  EXPECT_EQ(tilt.z, 5461);
  EXPECT_EQ(velocity.x, 839);
  EXPECT_EQ(velocity.z, 899);
}

class HeliMotion : public heli::HeliScene {};

TEST_F(HeliMotion, TurningCapsTheAccelerationAndTheSpeed) {
  CEc400* h = Heli(HeliPackageSpec{});
  ASSERT_NE(h, nullptr);
  const struct {
    s32 speed;     // turn speed before
    s32 toPlayer;  // yaw toward the player, from a yaw of 0
    s32 limit;
    s32 wantAccel, wantSpeed;
  } cases[] = {
      // Aligned: nothing left to turn, so the speed cap is 0.
      {500, 0, 2048, 0, 0},
      {-700, 0, 2048, 0, 0},
      // Far off: the cap is limit / 8 along the speed (0 counts as positive), limit / 4 against it.
      {0, 20000, 2048, 256, 256},
      {-100, 20000, 2048, 512, 412},
      {1000, -20000, 2048, -512, 488},
      {-1000, -20000, 2048, -256, -1256},
      // Close: 4000 units (21.97 degrees) left with a limit of 1000 (5.49 degrees) caps the speed at
      // int(182.04445 x 5.49 x 21.97 / 45) = 488.
      {480, 4000, 1000, 125, 488},
  };
  for (const auto& c : cases) {
    h->GetRotation()->y = 0;
    h->SetTurnSpeed(c.speed);
    h->SetYawToPlayer(c.toPlayer);
    h->TurnToPlayer(0, c.limit);
    EXPECT_EQ(h->GetTurnAcceleration(), c.wantAccel) << c.speed << " " << c.toPlayer;
    EXPECT_EQ(h->GetTurnSpeed(), c.wantSpeed) << c.speed << " " << c.toPlayer;
    EXPECT_EQ(h->GetRotation()->y, c.wantSpeed) << c.speed << " " << c.toPlayer;
  }
  h->SetYawToPlayer(12345);
  h->TurnToPlayer(1, 2048);
  EXPECT_EQ(h->GetRotation()->y, 12345);
}

TEST_F(HeliMotion, TheArenaIsASquareNotACircle) {
  HeliPackageSpec s;
  s.SetFloat(HELI_PARAM_CENTRE_X, 100.0f);
  s.SetFloat(HELI_PARAM_CENTRE_Z, -50.0f);
  s.SetFloat(HELI_PARAM_BOUNDARY, 60.0f);
  CEc400* h = Heli(s);
  ASSERT_NE(h, nullptr);
  const struct {
    f32 dx, dz;
    int exceeded;
  } cases[] = {
      {50.0f, 50.0f, 0},     // 70.7 from the centre on the diagonal, inside on both axes
      {-59.9f, -59.9f, 0},   //
      {60.0f, 10.0f, 1},     // one axis reaches the distance
      {0.0f, -60.0f, 1},     //
      {59.0f, 59.0f, 0},     //
      {-61.0f, 0.0f, 1},     //
  };
  for (const auto& c : cases) {
    h->GetPosition()->x = 100.0f + c.dx;
    h->GetPosition()->z = -50.0f + c.dz;
    EXPECT_EQ(h->IsBoundaryLineExceeded(), c.exceeded) << c.dx << " " << c.dz;
  }
}

TEST_F(HeliMotion, DifficultyAboveThreeReadsTheLastRow) {
  HeliPackageSpec s;
  s.think[0] = {{10, 20, 30, 40}};
  CEc400* h = Heli(s);
  ASSERT_NE(h, nullptr);
  const struct {
    u8 level;
    int want;
  } cases[] = {{0, 10}, {1, 20}, {2, 30}, {3, 40}, {4, 40}, {5, 40}, {255, 40}};
  for (const auto& c : cases) {
    SetGameLevel(c.level);
    EXPECT_EQ(getGameLevel(), c.level >= 4 ? 3 : c.level);
    h->SelectTimerSet(0);
    EXPECT_EQ(h->GetTimer() - h->GetStepFrameCount(), c.want) << int{c.level};
  }
  SetGameLevel(0);
}

TEST_F(HeliMotion, AnAbsentThinkTableRunsOutAtOnceAndPicksTheDeadStart) {
  SetGameLevel(0);
  HeliPackageSpec s;
  // The package ends before the first think table; its first chunk is long enough to be misread as
  // one.
  s.chunk_count = 16;
  s.object_size = 128;
  CEc400* h = Heli(s);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetThinkTablePointer(0), nullptr);
  h->SelectTimerSet(0);
  EXPECT_EQ(h->GetTimer(), h->GetStepFrameCount());
  EXPECT_TRUE(h->IsTimeGone());
  h->SelectActionStepSet(0);
  EXPECT_EQ(h->GetActionStep(), EC400_STEP_DEAD_START);
}

TEST_F(HeliMotion, TableNumbersOutsideTheVariantsRangeHaveNoTable) {
  HeliPackageSpec s;
  s.variant = 1;
  s.think[20] = heli::ThinkRows::All(3);
  CEc400* h = Heli(s);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->GetThinkTablePointer(20), nullptr);
  EXPECT_EQ(h->GetThinkTablePointer(21), nullptr);
  EXPECT_EQ(h->GetThinkTablePointer(-1), nullptr);
}

TEST_F(HeliMotion, AbsentCollisionChunksAreSkipped) {
  HeliPackageSpec s;
  s.chunk_count = 12;
  CEc400* h = Heli(s);
  ASSERT_NE(h, nullptr);
  for (_COL_DATA slot : {COL_DATA_ATTACK0, COL_DATA_WEAK, COL_DATA_BODY}) {
    EXPECT_EQ(h->GetCollisionLink(slot), nullptr) << int{slot};
  }
  HeliPackageSpec full;
  CEc400* g = Heli(full);
  ASSERT_NE(g, nullptr);
  for (_COL_DATA slot : {COL_DATA_ATTACK0, COL_DATA_WEAK, COL_DATA_BODY}) {
    EXPECT_NE(g->GetCollisionLink(slot), nullptr) << int{slot};
  }
}

TEST_F(HeliMotion, GunsSpinUpToTheirMaximumAndHoldIt) {
  CEc400* h = Heli(HeliPackageSpec{});
  ASSERT_NE(h, nullptr);
  CEc400Parts gun(h, h->GetData(), 3, nullptr, nullptr, nullptr);
  gun.Accelerate(&rot_gun_acl, &rot_gun_spd);
  // 728 a frame: 4368 after six frames, the seventh stops at 4369.
  for (int i = 1; i <= 6; ++i) {
    gun.MainOut();
    EXPECT_EQ(gun.GetSpeed()->z, 728 * i);
    EXPECT_EQ(gun.GetSpeedState(), HELI_SPEED_ACCELERATE);
  }
  gun.MainOut();
  EXPECT_EQ(gun.GetSpeed()->z, 4369);
  EXPECT_TRUE(gun.IsSpeedChangeEnd());
  for (int i = 0; i < 20; ++i) gun.MainOut();
  EXPECT_EQ(gun.GetSpeed()->z, 4369);
  EXPECT_EQ(gun.GetSpeed()->x, 0);
  EXPECT_EQ(gun.GetSpeed()->y, 0);
}

TEST_F(HeliMotion, TheRotorStopHaltsExactlyAtTheStopAngle) {
  CEc400* h = Heli(HeliPackageSpec{});
  ASSERT_NE(h, nullptr);
  for (s32 start : {0, 8000, 8192, 8300, -30000, 32000}) {
    const KdRotation angle{0, start, 0};
    CEc400Parts rotor(h, h->GetData(), 1, nullptr, &angle, &ec400_parts_ang_spd_tbl[0]);
    rotor.Stop(&rot_main_rotor_acl_stop, &rot_main_rotor_spd_stop, &rot_main_rotor_stop);
    int frames = 0;
    while (!rotor.IsSpeedChangeEnd() && frames < 1000) {
      rotor.MainOut();
      ++frames;
      ASSERT_GE(rotor.GetSpeed()->y, 0);
    }
    EXPECT_TRUE(rotor.IsSpeedChangeEnd()) << start;
    EXPECT_EQ(rotor.GetAngle()->y, 8192) << start;
    EXPECT_EQ(rotor.GetSpeed()->y, 0) << start;
    rotor.MainOut();
    EXPECT_EQ(rotor.GetAngle()->y, 8192) << start;
  }
}

TEST_F(HeliMotion, APackageWithoutItsParameterRecordIsRefusedAtEveryLevel) {
  // The record is read from chunk 8 + level: a record short at every level, a package ending before
  // the records, and one ending before the last level's record (chunk 11), which only that level
  // refuses.
  HeliPackageSpec shortRecord;
  shortRecord.param_size = HELI_PARAM_WORDS * 4 - 4;
  HeliPackageSpec noRecords;
  noRecords.chunk_count = 8;
  HeliPackageSpec noLastRecord;
  noLastRecord.chunk_count = 11;
  const struct {
    const char* name;
    const HeliPackageSpec* spec;
    bool refused[4];
  } cases[] = {
      {"short", &shortRecord, {true, true, true, true}},
      {"none", &noRecords, {true, true, true, true}},
      {"no last", &noLastRecord, {false, false, false, true}},
  };
  KdRotation r{0, 0, 0};
  KdPoint at{0, 0, 60, 1};
  for (const auto& c : cases) {
    for (u8 level = 0; level < 4; ++level) {
      SCOPED_TRACE(testing::Message() << c.name << " level " << int{level});
      SetGameLevel(level);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      TlTask* t = CreateEnemyTask(400, 0, 0, 1, &at, &r, HeliPackageData(*c.spec));
      const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
      if (c.refused[level]) {
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(said.find("helicopter package: parameter record missing or short"), std::string::npos) << said;
      } else {
        EXPECT_NE(dynamic_cast<CEc400*>(t), nullptr);
        EXPECT_EQ(said.find("helicopter package"), std::string::npos) << said;

      }
    }
  }
  SetGameLevel(0);
}

}  // namespace
