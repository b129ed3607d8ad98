// The multi-kill sequence: a chain of enemies killed until none stands starts it, the player holds
// its pose while the camera cuts to the dying enemies, and it ends when all are really dead; the
// camera set-ups stay off walls, level the centre pitch and follow a boss alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "../objects/enemy_fixture.h"
#include "game/stage/camera_control.h"

namespace enemytest {
namespace {

class BeKilled : public EnemyStage {
 protected:
  // The stage's files as the stage task ends their loading: here without files, so the camera
  // control is made without stage camera data.
  void SetUp() override {
    EnemyStage::SetUp();
    GetStageCharaBase()->StageFileLoadEnd();
    ASSERT_NE(GetStageCharaBase()->GetCameraControl(), nullptr);
  }
  // The enemies appear, then each is killed by a blow from the player's position and entered in
  // the kill list; the start is asked for and one frame runs.
  void KillInARow(const std::vector<TestEnemy*>& enemies, CPlayer* player, AttackAttri attribute) {
    for (TestEnemy* e : enemies) Appear(e);
    SPowerData kill;
    kill.Set(1000, attribute, 127, 0);
    for (TestEnemy* e : enemies) {
      KdPoint at = *player->GetPosition();
      EXPECT_EQ(e->Damage(&at, &kill), HIT_STATE_KILL);
      GetStageCharaBase()->AddEnemyKilled(e);
    }
    GetStageCharaBase()->RequestCheckBeKilledStart();
    run_->Frame();
  }
  static bool Near(const KdPoint& a, const KdPoint& b) {
    return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f && std::abs(a.z - b.z) < 1e-3f;
  }
};

TEST_F(BeKilled, AChainOfFiveStartsTheSequenceCutsToTheEnemiesAndEndsOnRealDeath) {
  CPlayer* player = Make();
  CStageChara* chara = GetStageCharaBase();
  CCameraControl* camera = chara->GetCameraControl();
  ASSERT_NE(camera, nullptr);
  TlMultiModelData* data = LoadEnemy(fixture::EnemyPackage{});
  std::vector<TestEnemy*> enemies;
  for (KdPoint at : {KdPoint{10, 0, 0, 1}, KdPoint{0, 0, 10, 1}, KdPoint{-10, 0, 0, 1}, KdPoint{0, 0, -10, 1},
                     KdPoint{7, 0, 7, 1}})
    enemies.push_back(Enemy(data, at));
  // Killed in a row with blows of attribute 1; the last leaves none standing.
  KillInARow(enemies, player, ATTACK_ATTRI_BLOW1);
  ASSERT_EQ(chara->GetNowBeKilled(), 1);
  EXPECT_EQ(player->GetBeKilled(), 1);
  EXPECT_EQ(camera->GetActive(), 1);
  EXPECT_EQ(chara->GetScoreCard().tate[4], 1u);
  for (TestEnemy* e : enemies) EXPECT_EQ(e->GetBeKilled(), 1);
  // Frames 0, 30 and 60 cut to the first three listed enemies with the player's pose held; frame
  // 90 returns to the set-up around the player.
  for (int cut = 0; cut < 3; ++cut) {
    SCOPED_TRACE(cut);
    KdPoint hit;
    enemies[cut]->GetHitPosition(&hit);
    EXPECT_TRUE(Near(camera->GetCurrentWork()->watchPoint, hit));
    EXPECT_EQ(player->GetMotionSpeed(), 0.0f);
    for (int i = 0; i < CAMERA_CUT_FRAMES; ++i) run_->Frame();
  }
  EXPECT_EQ(camera->GetCut(), 0);
  EXPECT_EQ(player->GetMotionSpeed(), 1.0f);
  KdPoint around = *player->GetPosition();
  around.x += camera->GetWatchOffset()->x;
  around.y += camera->GetWatchOffset()->y;
  around.z += camera->GetWatchOffset()->z;
  EXPECT_TRUE(Near(camera->GetCurrentWork()->watchPoint, around));
  // The player's sequence tells the enemies to die after their delays; the sequence runs while
  // any of them is not yet really dead and ends in the registry's next step once all are.
  bool ended = false;
  int allDeadFrame = -1;
  for (int frame = 0; frame < 400 && !ended; ++frame) {
    run_->Frame();
    ended = chara->GetNowBeKilled() == 0;
    if (ended) break;
    int realDead = 0;
    for (TestEnemy* e : enemies) realDead += e->GetBeKilledRealDead();
    if (realDead == 5 && allDeadFrame < 0) allDeadFrame = frame;
    EXPECT_TRUE(allDeadFrame < 0 || frame == allDeadFrame) << frame;
  }
  ASSERT_TRUE(ended);
  EXPECT_GE(allDeadFrame, 0);
  EXPECT_EQ(player->GetBeKilled(), 0);
  EXPECT_EQ(camera->GetActive(), 0);
  // The enemies finish dying and go.
  ASSERT_TRUE(run_->RunUntil([chara] { return chara->GetEnemyRoot()->GetChild() == nullptr; }, 300));
}

TEST_F(BeKilled, FourKillsStartAtLevel2WithoutCuts) {
  CPlayer* player = Make();
  CStageChara* chara = GetStageCharaBase();
  TlMultiModelData* data = LoadEnemy(fixture::EnemyPackage{});
  std::vector<TestEnemy*> enemies;
  for (KdPoint at : {KdPoint{10, 0, 0, 1}, KdPoint{0, 0, 10, 1}, KdPoint{-10, 0, 0, 1}, KdPoint{0, 0, -10, 1}})
    enemies.push_back(Enemy(data, at));
  KillInARow(enemies, player, ATTACK_ATTRI_BLOW1);
  ASSERT_EQ(chara->GetNowBeKilled(), 1);
  for (int i = 0; i < 40; ++i) run_->Frame();
  // Level 2 keeps the start set-up: the player is never held.
  EXPECT_EQ(player->GetMotionSpeed(), 1.0f);
  EXPECT_EQ(chara->GetCameraControl()->GetCut(), 1);
}

TEST_F(BeKilled, ASetUpThroughAWallStopsShortOfIt) {
  Make();
  CCameraControl* camera = GetStageCharaBase()->GetCameraControl();
  WallAcross(10.0f);
  const KdPoint from{0, 3, 0, 1};
  struct Case {
    KdPoint offset, expect;
  };
  for (const Case& c : {Case{{0, 0, 20, 1}, {0, 0, 9, 1}}, Case{{0, 0, 5, 1}, {0, 0, 5, 1}},
                        Case{{0, 0, -20, 1}, {0, 0, -20, 1}}}) {
    KdPoint out;
    camera->CheckCollisionToMap(&out, &from, &c.offset);
    EXPECT_TRUE(Near(out, c.expect)) << out.x << " " << out.y << " " << out.z;
  }
}

TEST_F(BeKilled, ABeKilledBossAloneDecidesTheCentre) {
  CPlayer* player = Make();
  CStageChara* chara = GetStageCharaBase();
  CCameraControl* camera = chara->GetCameraControl();
  TlMultiModelData* data = LoadEnemy(fixture::EnemyPackage{});
  fixture::EnemyPackage bossPackage;
  for (auto& d : bossPackage.difficulty) d[0].object.object_id = 310100;
  std::vector<TestEnemy*> enemies = {Enemy(LoadEnemy(bossPackage), {-20, 0, 0, 1}), Enemy(data, {20, 0, 0, 1}),
                                     Enemy(data, {0, 0, 20, 1}), Enemy(data, {20, 0, 20, 1})};
  CTargetBase* others[] = {enemies[1], enemies[2], enemies[3], nullptr};
  KdRotation centre;
  camera->CalculateCenter(&centre, others);
  // Without a listed boss: the sum of the unit vectors, toward +x and +z.
  KdVector ahead;
  const KdVector forward{0, 0, 1, 0};
  MatrixApplyVector(&ahead, &centre, &forward);
  EXPECT_GT(ahead.x, 0.5f);
  EXPECT_GT(ahead.z, 0.5f);
  KillInARow(enemies, player, ATTACK_ATTRI_BLOW3);
  ASSERT_EQ(chara->GetNowBeKilled(), 1);
  ASSERT_EQ(chara->GetEnemyBeKilledBoss(), enemies[0]);
  camera->CalculateCenter(&centre, others);
  MatrixApplyVector(&ahead, &centre, &forward);
  EXPECT_NEAR(ahead.x, -1.0f, 0.05f);
}

TEST_F(BeKilled, TheCentrePitchIsHeldWithin4551) {
  CPlayer* player = Make();
  TlMultiModelData* data = LoadEnemy(fixture::EnemyPackage{});
  // Four enemies straight above the player.
  std::vector<TestEnemy*> enemies;
  for (f32 x : {-1.0f, 1.0f, -0.5f, 0.5f}) enemies.push_back(Enemy(data, {x, 90, 0.1f, 1}));
  KillInARow(enemies, player, ATTACK_ATTRI_BLOW3);
  ASSERT_EQ(GetStageCharaBase()->GetNowBeKilled(), 1);
  // Every set-up watches 10 ahead along the centre direction.
  u8 camera[STAGE_DATA_CAMERA_SIZE] = {};
  for (int k = 0; k < CAMERA_SETUP_NUM; ++k) {
    const f32 ahead[3] = {0, 0, 10};
    std::memcpy(camera + CAMERA_DATA_WATCH + 16 * k, ahead, sizeof ahead);
  }
  CCameraControl own(run_->root(), camera);
  own.StartBeKilled(2);
  const KdPoint* w = own.GetWatchOffset();
  const f32 limit = 10.0f * std::sin(4551.0f / 65536.0f * 2.0f * 3.14159265f);
  EXPECT_NEAR(std::abs(w->y), limit, 0.05f);
  EXPECT_NEAR(std::sqrt(w->x * w->x + w->y * w->y + w->z * w->z), 10.0f, 1e-3f);
  own.EndBeKilled();
}

}  // namespace
}  // namespace enemytest
