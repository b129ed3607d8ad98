// The stage character registry: its roots, the stage physics characters move with, and the score
// card it leaves for the stage's results.
#include "game/stage/stage_chara.h"

#include <gtest/gtest.h>


#include "game/game_access.h"
#include "game/game_fixture.h"
#include "game/stage/cam_manage.h"

namespace {

// Checks a stage character registry that the fixture builds afresh for each test, under a root
// task in a task system of its own. The physics tests pass an SStageData to SetStageData and then
// hand vectors to the Add methods, which change them in place. The score test works the other way
// round: it fills a registry, deletes it and reads the card that the destructor left in
// _TmpScoreCardBox. The last test calls the stage link functions while no stage control is
// registered.
void ExpectXYZ(const KdVector& v, const KdVector& e, f32 t) {
  EXPECT_FLOAT_EQ(v.x, e.x) << t;
  EXPECT_FLOAT_EQ(v.y, e.y) << t;
  EXPECT_FLOAT_EQ(v.z, e.z) << t;
}

class StageCharaTest : public GameHeapTest {
 public:
  void SetUp() override {
    GameHeapTest::SetUp();
    scoreResetStage();
    system_ = new TlTaskSystem;
    root_ = new TlTask(system_);
    chara_ = new CStageChara(root_, 0);
  }
  void TearDown() override {
    delete system_;  // the registry with the tree
    // Deleting a registry stores a score card, so the reset has to follow the deletion of the
    // tree.
    scoreResetStage();
    GameHeapTest::TearDown();
  }
  // Leaves out children already flagged as killed, which can still be linked under their parent
  // until a cleanup.
  static int ChildCount(const TlTask* t) {
    int n = 0;
    for (TlTask* c = t->GetChild(); c; c = c->GetNext())
      if (!(c->GetCondition() & TL_TASK_KILLED)) ++n;
    return n;
  }

  TlTaskSystem* system_ = nullptr;
  TlTask* root_ = nullptr;
  CStageChara* chara_ = nullptr;
};

TEST_F(StageCharaTest, SevenRootsAreTheRegistrysChildrenInOrder) {
  const TlTask* expect[] = {chara_->GetCameraRoot(),     chara_->GetPlayerRoot(), chara_->GetBulletRoot(),
                            chara_->GetAfterImageRoot(), chara_->GetItemRoot(),   chara_->GetEnemyRoot(),
                            chara_->GetEnemyBulletRoot()};
  const TlTask* t = chara_->GetChild();
  // Walks the sibling links in step with the expected list. The null check after the loop makes an
  // eighth child fail the test.
  for (const TlTask* e : expect) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, e);
    EXPECT_EQ(t->GetParent(), chara_);
    t = t->GetNext();
  }
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(chara_->GetPlayer(), nullptr);
  EXPECT_EQ(chara_->GetPerformance(), nullptr);
  EXPECT_EQ(chara_->GetData(), nullptr);
}

// The stage's camera comes with the stage files, under the camera root, switched on so that it
// follows the player from the first frame of play.
TEST_F(StageCharaTest, TheStageFilesBringTheCameraSwitchedOn) {
  EXPECT_EQ(camMngGetStatus(), 0);
  chara_->StageFileLoadEnd();
  EXPECT_EQ(camMngGetStatus(), 1);
  EXPECT_NE(chara_->GetCameraRoot()->GetChild(), nullptr);
  // The 1 is the switch state from before this call sets 0, which shows that loading had turned
  // the camera on.
  EXPECT_EQ(camMngSetSw(0), 1);
}

TEST_F(StageCharaTest, DefaultPhysicsUntilStageDataReplacesThem) {
  EXPECT_EQ(chara_->GetGravity(), -0.001f);
  EXPECT_EQ(chara_->GetAirResist(), 0.4f);
  EXPECT_EQ(chara_->GetDrag(), 0.001f);
  KdVector v{1.0f, 2.0f, 3.0f, 0.0f};
  // Gravity is scaled by the time: 2 + (-0.001 x 10) = 1.99.
  chara_->AddGravity(&v, 10.0f);
  EXPECT_FLOAT_EQ(v.y, 1.99f);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.z, 3.0f);

  SStageData data{};
  data.gravity = -0.5f;
  data.air_resist = 0.25f;
  data.drag = 0.125f;
  data.sound_attenuation = 0.75f;
  chara_->SetStageData(&data);
  EXPECT_EQ(chara_->GetGravity(), -0.5f);
  EXPECT_EQ(chara_->GetAirResist(), 0.25f);
  EXPECT_EQ(chara_->GetDrag(), 0.125f);
  EXPECT_EQ(chara_->GetSoundAttenuation(), 0.75f);
  // Carries on from the 1.99 above: 1.99 + (-0.5 x 2) = 0.99.
  chara_->AddGravity(&v, 2.0f);
  EXPECT_FLOAT_EQ(v.y, 0.99f);
}

TEST_F(StageCharaTest, AirResistanceZeroesRestingComponentsAndClampsItsFactor) {
  SStageData data{};
  data.air_resist = 0.5f;
  chara_->SetStageData(&data);
  struct Case {
    KdVector v;
    f32 t;
    KdVector expect;
  } cases[] = {
      // factor 1 - 1 x 0.5
      {{2.0f, -4.0f, 8.0f, 0.0f}, 1.0f, {1.0f, -2.0f, 4.0f, 0.0f}},
      // below 1e-7 is rest: zero before scaling; 1e-7 itself stays
      {{5e-8f, -9e-8f, 1e-7f, 0.0f}, 0.0f, {0.0f, 0.0f, 1e-7f, 0.0f}},
      // 1 - 4 x 0.5 = -1: clamped to 0
      {{3.0f, 3.0f, 3.0f, 0.0f}, 4.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
      // 1 - (-2) x 0.5 = 2: clamped to 1
      {{3.0f, -1.0f, 0.5f, 0.0f}, -2.0f, {3.0f, -1.0f, 0.5f, 0.0f}},
  };
  // The second case uses t = 0, so its factor is 1 and the zeros can only come from the rest
  // threshold, not from scaling.
  for (Case& c : cases) {
    chara_->AddAirResist(&c.v, c.t);
    ExpectXYZ(c.v, c.expect, c.t);
  }
}

TEST_F(StageCharaTest, DragMovesXAndZTowardsZeroAndLeavesY) {
  SStageData data{};
  data.drag = 0.5f;
  chara_->SetStageData(&data);
  // The step is d = t x drag, taken off each magnitude: in the first case d = 1 x 0.5 = 0.5, so 2
  // becomes 1.5 and -3 becomes -2.5.
  struct Case {
    KdVector v;
    f32 t;
    KdVector expect;
  } cases[] = {
      {{2.0f, 7.0f, -3.0f, 0.0f}, 1.0f, {1.5f, 7.0f, -2.5f, 0.0f}},
      // d = 1: a component smaller than d stops at 0 rather than turning round
      {{0.75f, -7.0f, -0.25f, 0.0f}, 2.0f, {0.0f, -7.0f, 0.0f, 0.0f}},
      // exactly d reaches 0
      {{1.0f, 0.0f, -1.0f, 0.0f}, 2.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (Case& c : cases) {
    chara_->AddDragResist(&c.v, c.t);
    ExpectXYZ(c.v, c.expect, c.t);
  }
}

TEST_F(StageCharaTest, KillAfterImageChildKillsOnlyAfterImages) {
  new TlTask(chara_->GetAfterImageRoot());
  new TlTask(chara_->GetAfterImageRoot());
  new TlTask(chara_->GetEnemyRoot());
  chara_->KillAfterImageChild();
  // The null check below reads the raw child link, which ignores the killed flag, so the killed
  // tasks must be cleaned up first.
  system_->ExecCleanUp();
  EXPECT_EQ(chara_->GetAfterImageRoot()->GetChild(), nullptr);
  EXPECT_EQ(ChildCount(chara_->GetEnemyRoot()), 1);
  // The after-image root itself survives; only its children go.
  EXPECT_EQ(ChildCount(chara_), 7);
}

TEST_F(StageCharaTest, DestructionStoresTheScoreCardForTheCurrentArea) {
  // Both cases report three boss hits, but they count only once EnableScoreHitToBoss has been
  // called.
  struct Case {
    bool enable_boss;
    u32 boss_expect;
  } cases[] = {{false, 0u}, {true, 3u}};
  for (const Case& c : cases) {
    scoreResetStage();
    SetCrntStageCntl(2, 1, 3);
    // A second registry beside the fixture's own, because the card is written on destruction and
    // the test must choose that moment.
    CStageChara* chara = new CStageChara(root_, 0);
    if (c.enable_boss) chara->EnableScoreHitToBoss();
    for (int i = 0; i < 3; ++i) chara->AddScoreHitToBoss();
    chara->SetScoreSpellStock(4);
    chara->SetScorePlayerGetDamage(1);
    delete chara;
    // Reported under the area with local 0.
    ScoreBinder* b = _TmpScoreCardBox.Search(MakeStageAreaNo(2, 1, 0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->card.boss, c.boss_expect);
    EXPECT_EQ(b->card.makimono, 4u);
    EXPECT_EQ(b->card.damage, 1u);
    for (u32 n : b->card.tate) EXPECT_EQ(n, 0u);
  }
}

TEST_F(StageCharaTest, StageLinksAnswerNeutrallyWithoutAStageControl) {
  EXPECT_EQ(GetStageCntlRoot(), nullptr);
  EXPECT_EQ(CheckStageCntlReady(), 0);
  EXPECT_EQ(GetStageCharaBase(), nullptr);
  EXPECT_EQ(GetStagePlayer(), nullptr);
  EXPECT_EQ(SetPlayerToStage(nullptr), 0);
  EXPECT_EQ(SendMessageToStageCntl(3, nullptr), 0);
  EXPECT_EQ(GetStageCntlCameraInfo(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(GetStageCntlStatus(), 0u);
  // With no control to hold it the bit is dropped, so the check of all bits below still reads 0.
  SetStageCntlStatus(0x80000000u);
  EXPECT_EQ(CheckStageCntlStatus(0xFFFFFFFFu), 0u);
  const KdPoint p{1.0f, 2.0f, 3.0f, 1.0f};
  EXPECT_EQ(SetStageCntlOwnPos(&p), 0);
  EXPECT_EQ(GetStageCntlOwnPos(), nullptr);
  EXPECT_EQ(GetStageCntlCamera(), nullptr);
  // Registration needs a GameSystem.
  EXPECT_EQ(SetStageCntrlToGameSys(nullptr), 1);
  // The global is put back at the end. The checks in between are EXPECTs, which carry on after a
  // failure, so the restore is still reached.
  GameSystem* gs = gameSystem;
  gameSystem = nullptr;
  EXPECT_EQ(SetStageCntrlToGameSys(nullptr), 0);
  EXPECT_EQ(ResetStageCntrlToGameSys(nullptr), 0);
  EXPECT_EQ(GetStageCntlAttr(), 0u);
  gameSystem = gs;
}

}  // namespace
