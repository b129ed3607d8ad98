// Targets in a stage: their sound slots, their geometry towards the player, the once-a-frame map
// probe between them, the registry's enemy queries and searches, and the player configuration
// carried between stages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game/objects/object_math.h"
#include "game/stage/stage_action.h"
#include "target_fixture.h"

namespace objtest {
namespace {

class Targets : public TargetScene {};

TEST_F(Targets, SoundSlotsStopABusySlotFirstAndRefuseSlotFive) {
  TestTarget* t = Target(0, 0, 0);
  for (int slot = 0; slot < TARGET_SOUND_SLOTS; ++slot) EXPECT_EQ(t->GetSoundNowPlay(slot), 0) << slot;

  // Slot 5 does not exist: nothing is asked of the sound controller.
  EXPECT_EQ(t->RequestSound(0, 5), 0);
  EXPECT_EQ(t->RequestSound(0, -1), 0);
  EXPECT_EQ(t->GetSoundNowPlay(5), 0);
  EXPECT_EQ(t->GetSoundHandle(-1), TARGET_SOUND_NONE);
  for (int c : {SOUND_COUNT_REQ, SOUND_COUNT_REQ_LOOP}) EXPECT_EQ(sc_->GetDebugCounter(c), 0u) << c;
  EXPECT_EQ(sc_->GetSpoolSlot(0).volume, 0);

  // Sound 0 (SE 6) plays on a voice.
  ASSERT_EQ(t->RequestSound(0, 2), 1);
  ASSERT_EQ(t->GetSoundNowPlay(2), 1);
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_REQ) + sc_->GetDebugCounter(SOUND_COUNT_REQ_LOOP), 1u);
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_STOP), 0u);
  // Asked again, the slot's voice is stopped before the new one starts.
  ASSERT_EQ(t->RequestSound(0, 2), 1);
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_STOP), 1u);
  EXPECT_NE(t->GetSoundHandle(2), TARGET_SOUND_NONE);

  t->StopSound(2);
  EXPECT_EQ(t->GetSoundNowPlay(2), 0);
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_STOP), 2u);
  // Stopping an idle slot sends nothing.
  t->StopSound(2);
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_STOP), 2u);

  // A number past the sound table plays nothing and leaves the slot idle.
  EXPECT_EQ(t->RequestSound(173, 1), 1);
  EXPECT_EQ(t->GetSoundNowPlay(1), 0);

  // Deleting the target stops its two playing slots.
  ASSERT_EQ(t->RequestSound(0, 0), 1);
  ASSERT_EQ(t->RequestSound(0, 4), 1);
  delete t;
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_STOP), 4u);
}

TEST_F(Targets, SlotVolumesFollowTheDistanceToThePlayer) {
  Player(0, 0, 0);
  TestTarget* t = Target(0, 0, 4);
  t->CalculateWithPlayer();
  EXPECT_FLOAT_EQ(t->GetDistanceToPlayer(), 4.0f);
  ASSERT_EQ(t->RequestSound(0, 0), 1);
  // The stage's sound-distance factor is 0 until stage data sets it: every depth counts as 1.
  SStageData data{};
  data.sound_attenuation = 1.0f;
  chara_->SetStageData(&data);
  t->MainControlSound();
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_VOLUME), 1u);  // 127 -> 127 / 4
  t->MainControlSound();
  EXPECT_EQ(sc_->GetDebugCounter(SOUND_COUNT_VOLUME), 1u);  // unchanged: nothing sent
}

TEST_F(Targets, GeometryTowardsThePlayerIsRelativeToBothFacings) {
  // The player at the origin facing a quarter turn; the target straight ahead of it at 10.
  TestPlayer* p = Player(0, 0, 0, 0x4000);
  KdVector ahead;
  const KdVector forward{0, 0, 10, 0};
  MatrixApplyVector(&ahead, p->GetRotation(), &forward);
  TestTarget* t = Target(ahead.x, 0, ahead.z);
  t->CalculateWithPlayer();
  EXPECT_NEAR(t->GetDistanceToPlayer(), 10.0f, 1e-4f);
  EXPECT_NEAR(t->GetRotationFromPlayerDiff()->y, 0, 2);
  EXPECT_NEAR(t->GetRotationFromPlayer()->y, 0x4000, 2);
  // The target faces yaw 0, so the player lies half a turn from its own direction to the player
  // minus a quarter: the way back is 0x4000 + 0x8000, seen from yaw 0 as -0x4000.
  EXPECT_NEAR(t->GetRotationToPlayerDiff()->y, -0x4000, 2);

  // Behind the player: half a turn off its facing.
  TestTarget* behind = Target(-ahead.x, 0, -ahead.z);
  behind->CalculateWithPlayer();
  EXPECT_NEAR(std::abs(behind->GetRotationFromPlayerDiff()->y), 0x8000, 2);
}

TEST_F(Targets, TheMapIsProbedOnceAFrameBetweenPlayerAndTarget) {
  Player(0, 10, 0);
  TestTarget* t = Target(0, -10, 0);
  t->SetHitOk(0);
  // Without the player's lock-on position differing, the target's lock-on position is its hit
  // position: the model's node 0 at the object's placement.
  EXPECT_EQ(t->CheckObstacleFromPlayer(), 0);
  // A floor now lies between them, but this frame's answer stands.
  ASSERT_NE(Floor(0.0f, -10.0f, 10.0f), nullptr);
  EXPECT_EQ(t->CheckObstacleFromPlayer(), 0);
  // The movement step lets the next frame probe again.
  t->MainOut();
  EXPECT_EQ(t->CheckObstacleFromPlayer(), 1);
  EXPECT_EQ(t->CheckObstacleFromPlayer(), 1);
}

TEST_F(Targets, WithoutAPlayerNothingHidesATargetAndNothingIsLocked) {
  TestTarget* t = Target(0, 0, 0);
  EXPECT_EQ(t->CheckObstacleFromPlayer(), 0);
  EXPECT_EQ(t->CheckLockedFromPlayer(), 0);
  t->CalculateWithPlayer();
  EXPECT_EQ(t->GetDistanceToPlayer(), 0.0f);
}

TEST_F(Targets, BeKilledDeadReadsAliveWhileHeld) {
  TestTarget* t = Target(0, 0, 0);
  EXPECT_EQ(t->CheckEndWinAction(), 1);
  EXPECT_EQ(t->GetDamageRateBase(), 1.0f);
  EXPECT_EQ(t->CheckCorpse(), 0);
  t->StartBeKilledDead(3);
  EXPECT_EQ(t->GetBeKilledDead(), 0);
  t->StartBeKilledDead(0);
  EXPECT_EQ(t->GetBeKilledDead(), 1);
}

TEST_F(Targets, SearchNearestEnemyHonoursListRangeAngleAndObstacle) {
  std::vector<TestTarget*> t;
  struct Seen {
    f32 distance;
    s32 pitch, yaw;
  };
  for (const Seen& s : {Seen{10, 0, 0}, Seen{5, 0, 0}, Seen{5, 0, 0}, Seen{3, 0, 0}, Seen{2, 0, 0}, Seen{1, 0, 0},
                        Seen{4, 0, 3000}, Seen{4.5f, -3000, 0}}) {
    t.push_back(Target(0, 0, 0));
    t.back()->SetLockOk(1);
    t.back()->SetSeen(s.distance, s.pitch, s.yaw);
    t.back()->SetHidden(0);
  }
  t[3]->SetLockOk(0);  // may not be locked on
  t[4]->SetLive(0);    // dead
  t[5]->SetHidden(1);  // behind the map

  struct Case {
    int angle;
    f32 range;
    std::vector<int> exclude;
    int obstacle;
    int expected;  // index, -1 for none
  };
  const Case cases[] = {
      {10000, 100, {}, 1, 6},      // the hidden one is skipped
      {10000, 100, {}, 0, 5},      // unless the map is not asked
      {3000, 100, {}, 1, 1},       // 6 and 7 at exactly the angle are outside; 1 before 2
      {3001, 4.5f, {}, 1, 6},      // 7 at exactly the range is outside
      {10000, 100, {6, 7}, 1, 1},  // listed ones are skipped
      {3000, 100, {1}, 1, 2},
      {3000, 5, {}, 1, -1},
      {3000, 100, {1, 2}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " range " << c.range << " expected " << c.expected);
    std::vector<CTargetBase*> list;
    for (int i : c.exclude) list.push_back(t[i]);
    list.push_back(nullptr);
    CTargetBase* found = chara_->SearchNearestEnemy(c.angle, c.range, c.exclude.empty() ? nullptr : list.data(),
                                                    c.obstacle);
    EXPECT_EQ(found, c.expected < 0 ? nullptr : t[c.expected]);
  }
}

TEST_F(Targets, EnemyCountsAndChecks) {
  // No enemies: every enemy has ended its win action, and nothing is found.
  EXPECT_EQ(chara_->CheckEnemyEndWinAction(), 1);
  EXPECT_EQ(chara_->GetEnemyCountLive(), 0);
  EXPECT_EQ(chara_->CheckBossAliveTask(), 0);
  EXPECT_EQ(chara_->SearchNearestEnemy(32768, 1000, nullptr, 0), nullptr);

  TestTarget* a = Target(0, 0, 0);
  TestTarget* b = Target(0, 0, 0);
  TestTarget* c = Target(0, 0, 0);
  a->SetObjectId(230000);
  b->SetObjectId(230000);
  c->SetObjectId(4000000);
  EXPECT_EQ(chara_->GetEnemyCount(230000), 2);
  EXPECT_EQ(chara_->GetEnemyCount(4000000), 1);
  EXPECT_EQ(chara_->GetEnemyCount(1), 0);
  // 230000 and 4000000 are not bosses; 330000 and 1440000 are.
  EXPECT_EQ(chara_->CheckBossAliveTask(), 0);
  c->SetObjectId(330000);
  EXPECT_EQ(chara_->CheckBossAliveTask(), 1);
  c->SetObjectId(1440000);
  EXPECT_EQ(chara_->CheckBossAliveTask(), 1);

  b->SetLive(0);
  c->SetCanBeKilled(0);
  EXPECT_EQ(chara_->GetEnemyCountLive(), 1);
  EXPECT_EQ(chara_->CheckEnemyAlive(a), 1);
  EXPECT_EQ(chara_->CheckEnemyAlive(b), 0);
  EXPECT_EQ(chara_->CheckEnemyAlive(chara_->GetItemRoot()), 0);
  EXPECT_EQ(chara_->CheckEnemyAliveTask(static_cast<int>(b->GetId())), 1);
  const int gone = static_cast<int>(c->GetId());
  delete c;
  EXPECT_EQ(chara_->CheckEnemyAliveTask(gone), 0);

  EXPECT_EQ(chara_->CheckEnemyEndWinAction(), 1);
  b->SetEndWinAction(0);
  EXPECT_EQ(chara_->CheckEnemyEndWinAction(), 0);
}

TEST_F(Targets, NearestAfterImageWithinTheRadiusEarlierOnTies) {
  const KdPoint origin{0, 0, 0, 1};
  EXPECT_EQ(chara_->SearchNearestAfterImage(&origin, 100), nullptr);
  std::vector<CObjectBase*> images;
  for (f32 x : {6.0f, 3.0f, -3.0f, 5.0f}) {
    const KdPoint p{x, 0, 0, 1};
    images.push_back(new CObjectBase(chara_->GetAfterImageRoot(), &p, &KD_ZERO_ROTATION, package_.get()));
  }
  EXPECT_EQ(chara_->SearchNearestAfterImage(&origin, 100), images[1]);  // 3 before -3
  const KdPoint right{5.5f, 0, 0, 1};
  EXPECT_EQ(chara_->SearchNearestAfterImage(&right, 100), images[0]);  // 6 before 5 at 0.5 each
  EXPECT_EQ(chara_->SearchNearestAfterImage(&origin, 3.0f), nullptr);  // strictly within
  const KdPoint left{-4, 0, 0, 1};
  EXPECT_EQ(chara_->SearchNearestAfterImage(&left, 1.5f), images[2]);
}

SPlayerConfig Config(s32 life, s32 second, s32 bullet, u8 spellType, s32 spell) {
  SPlayerConfig c{};
  c.life = life;
  c.second = second;
  c.bullets = bullet;
  c.spellType = spellType;
  c.spells = spell;
  return c;
}

void ExpectConfig(CPlayer* p, const SPlayerConfig& e) {
  SPlayerConfig c{};
  p->SavePlayerConfig(&c);
  EXPECT_EQ(c.life, e.life);
  EXPECT_EQ(c.second, e.second);
  EXPECT_EQ(c.bullets, e.bullets);
  EXPECT_EQ(c.spellType, e.spellType);
  EXPECT_EQ(c.spells, e.spells);
}

TEST_F(Targets, PlayerConfigurationSavedAppliedOutsideDebugAndCleared) {
  TestPlayer* p = Player(0, 0, 0);
  const SPlayerConfig saved = Config(900, 40, 12, 2, 3);
  const SPlayerConfig other = Config(100, 5, 1, 1, 0);
  p->LoadPlayerConfig(&saved);
  ClearPlayerConfig();
  SavePlayerConfig();
  const auto* block = static_cast<const SPlayerConfig*>(gameSystem->GetPlayerConfigBlock());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->life, 900);
  EXPECT_EQ(block->spellType, 2);
  EXPECT_EQ(gameSystem->CheckPlayerConfigValid(), 1);

  // A debug-mode stage keeps its own player's values.
  p->LoadPlayerConfig(&other);
  ApplyPlayerConfig();
  ExpectConfig(p, other);
  // Outside debug mode the saved values come back.
  cntl_->ChangeModeToEvent();
  ApplyPlayerConfig();
  ExpectConfig(p, saved);
  // Cleared, nothing is applied.
  p->LoadPlayerConfig(&other);
  ClearPlayerConfig();
  ApplyPlayerConfig();
  ExpectConfig(p, other);
}

TEST_F(Targets, AClearedStageOfPlaySavesItsPlayerAtItsEnd) {
  struct Case {
    bool cleared;
    bool debug;
    bool saves;
  };
  for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.cleared << c.debug);
    if (!cntl_) cntl_ = new StageCntl(root_, 1, 0, 0);
    chara_ = GetStageCharaBase();
    TestPlayer* p = Player(0, 0, 0);
    const SPlayerConfig values = Config(321, 7, 8, 3, 2);
    p->LoadPlayerConfig(&values);
    ClearPlayerConfig();
    if (c.cleared) SetGameStatus(GAME_STATUS_STAGE_CLEAR);
    if (!c.debug) cntl_->ChangeModeToEvent();
    delete cntl_;
    cntl_ = nullptr;
    ResetGameStatus(GAME_STATUS_STAGE_CLEAR);
    EXPECT_EQ(gameSystem->CheckPlayerConfigValid(), c.saves ? 1 : 0);
    if (c.saves) {
      EXPECT_EQ(static_cast<const SPlayerConfig*>(gameSystem->GetPlayerConfigBlock())->life, 321);
    }
  }
}

}  // namespace
}  // namespace objtest
