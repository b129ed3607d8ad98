// The stage's kill list and kill window: the sword level by the kills in a row, a kill entered
// once, entries dropped when their enemy is gone or really dead, the window closing and the
// histogram of chains.
#include <gtest/gtest.h>

#include <vector>

#include "game/objects/player.h"
#include "game/objects/target_base.h"
#include "game/stage/stage_chara.h"
#include "../objects/player_fixture.h"

namespace {

using fixture::PlayerPackage;

// An enemy killed by the player that is not yet really dead.
class Victim : public CTargetBase {
 public:
  Victim(const KdPoint* at, TlMultiModelData* data) : CTargetBase(at, &KD_ZERO_ROTATION, data) { SetGravity(0); }
  int CheckRealDead() override { return realDead; }
  int CheckCanUseBeKilled() override { return canUse; }
  int realDead = 0;
  int canUse = 1;
};

class KillList : public playertest::PlayerStage {
 protected:
  void SetUp() override {
    PlayerStage::SetUp();
    PlayerPackage p;
    p.performance.Int(PlayerPackage::kKillWindow, 5);
    p.performance.Int(108, 3);  // what a damaging hit adds to the window
    player_ = Make(p);
    chara_ = GetStageCharaBase();
  }
  Victim* Enemy() {
    const KdPoint at{0, 0, 30, 1};
    return new Victim(&at, player_->GetData());
  }
  CPlayer* player_ = nullptr;
  CStageChara* chara_ = nullptr;
};

TEST_F(KillList, TheSwordLevelFollowsTheKillsInARow) {
  struct Case {
    int kills;
    int level;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {12, 4}};
  std::vector<Victim*> enemies;
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kills);
    for (; added < c.kills; ++added) {
      enemies.push_back(Enemy());
      EXPECT_EQ(chara_->AddEnemyKilled(enemies.back()), 1);
    }
    EXPECT_EQ(chara_->GetEnemyKilledCount(), c.kills);
    EXPECT_EQ(chara_->GetBeKilledLevel(), c.level);
  }
}

TEST_F(KillList, AnEnemyIsEnteredOnceAndDroppedWhenGoneOrReallyDead) {
  Victim* a = Enemy();
  Victim* b = Enemy();
  Victim* c = Enemy();
  EXPECT_EQ(chara_->AddEnemyKilled(a), 1);
  EXPECT_EQ(chara_->AddEnemyKilled(a), 1);
  EXPECT_EQ(chara_->GetEnemyKilledCount(), 1);
  // Not entered: none, or one that takes no part in the multi-kill.
  c->canUse = 0;
  EXPECT_EQ(chara_->AddEnemyKilled(nullptr), 1);
  EXPECT_EQ(chara_->AddEnemyKilled(c), 1);
  EXPECT_EQ(chara_->GetEnemyKilledCount(), 1);
  EXPECT_EQ(chara_->AddEnemyKilled(b), 1);
  EXPECT_EQ(chara_->GetEnemyKilledCount(), 2);
  b->realDead = 1;
  EXPECT_EQ(chara_->GetEnemyKilledCount(), 1);
  delete a;  // the task is gone from the enemy root
  EXPECT_EQ(chara_->GetEnemyKilledCount(), 0);
}

TEST_F(KillList, AFullListTakesNoMore) {
  for (int i = 0; i < STAGE_KILL_LIST_NUM; ++i) ASSERT_EQ(chara_->AddEnemyKilled(Enemy()), 1);
  EXPECT_EQ(chara_->AddEnemyKilled(Enemy()), 0);
  EXPECT_EQ(chara_->GetEnemyKilledCount(), STAGE_KILL_LIST_NUM);
}

TEST_F(KillList, AClosingWindowCountsTheChainInTheHistogram) {
  struct Case {
    int kills;
    int entry;
  };
  // Entry i counts chains of i + 1 kills; the last also longer ones.
  for (const Case& c : {Case{1, 0}, Case{3, 2}, Case{10, 9}, Case{12, 9}}) {
    SCOPED_TRACE(c.kills);
    const u32 before = chara_->GetScoreCard().tate[c.entry];
    std::vector<Victim*> enemies;
    for (int i = 0; i < c.kills; ++i) {
      enemies.push_back(Enemy());
      chara_->AddEnemyKilled(enemies.back());
      chara_->ResetBeKilledRemoveCount();
    }
    EXPECT_EQ(chara_->GetBeKilledRemoveCount(), 5);
    EXPECT_EQ(chara_->CheckBeKilledRemove(), 0);
    for (int f = 0; f < 4; ++f) chara_->Main();
    EXPECT_EQ(chara_->GetScoreCard().tate[c.entry], before);  // the window still open
    // Each kill after the first adds the open window to the player's count.
    if (c.kills > 1) {
      EXPECT_GT(player_->GetBeKilledCount(), 0);
    }
    chara_->Main();
    EXPECT_EQ(chara_->GetScoreCard().tate[c.entry], before + 1);
    EXPECT_EQ(chara_->CheckBeKilledRemove(), 1);
    EXPECT_EQ(player_->GetBeKilledCount(), 0);
    // Once closed, later frames count nothing more.
    chara_->Main();
    EXPECT_EQ(chara_->GetScoreCard().tate[c.entry], before + 1);
    for (Victim* v : enemies) delete v;
  }
}

TEST_F(KillList, TheWindowTakesItsLengthAndAHitWidensItUpToThatLength) {
  Victim* v = Enemy();  // keeps an enemy live so the window stays open
  chara_->ResetBeKilledRemoveCount();
  EXPECT_EQ(chara_->GetBeKilledRemoveCount(), 5);
  struct Step {
    const char* what;
    bool hit;  // a damaging hit adds its 3 before the frames
    int frames;
    s32 window;
  };
  const Step steps[] = {
      {"two frames of the window", false, 2, 3},
      {"a hit: the frame counts down from 6 and holds within the length", true, 1, 5},
      {"the window runs on", false, 4, 1},
      {"a hit on a nearly closed window keeps its whole amount", true, 1, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.hit) chara_->AddBeKilledRemoveCount(3);
    for (int f = 0; f < s.frames; ++f) chara_->Main();
    EXPECT_EQ(chara_->GetBeKilledRemoveCount(), s.window);
  }
  delete v;
}

TEST_F(KillList, NoEnemyLeftClosesTheWindowAtOnce) {
  Victim* v = Enemy();
  chara_->AddEnemyKilled(v);
  chara_->ResetBeKilledRemoveCount();
  // The last enemy no longer counts as live (it is still listed): the window closes in the next frame.
  v->canUse = 0;
  const u32 before = chara_->GetScoreCard().tate[0];
  chara_->Main();
  EXPECT_EQ(chara_->GetBeKilledRemoveCount(), 0);
  EXPECT_EQ(chara_->GetScoreCard().tate[0], before + 1);
}

}  // namespace
