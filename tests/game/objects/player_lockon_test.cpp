// The player's lock-on against test targets: hold and toggle, dropping a target that is gone,
// the switch through the skip list and its restart, the after-kill window, the search marker, the
// automatic aim target and turning toward the target.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/objects/player.h"
#include "game/objects/target_base.h"
#include "player_fixture.h"

namespace {

using fixture::PlayerPackage;

constexpr u64 kR1 = 0x800, kR2 = 1ull << 41;

class TestTarget : public CTargetBase {
 public:
  TestTarget(const KdPoint* at, TlMultiModelData* data) : CTargetBase(at, &kFacing, data) { SetLockOk(1); }
  int CheckLive() override { return live; }
  int live = 1;

 private:
  static constexpr KdRotation kFacing{0, 0, 0};
};

class PlayerLockon : public playertest::PlayerStage {
 protected:
  // A player at the origin facing +z, and targets ahead of it at the given points.
  void Place(const PlayerPackage& p, const std::vector<KdPoint>& points) {
    player_ = Make(p);
    for (const KdPoint& at : points) targets_.push_back(new TestTarget(&at, player_->GetData()));
  }
  // One frame of the player with the pad state, after the targets' geometry.
  void Step(u64 on, u64 press) {
    for (TestTarget* t : targets_) {
      if (!(t->GetCondition() & TL_TASK_KILLED)) t->CalculateWithPlayer();
    }
    Pad(on, press);
    player_->Main();
  }
  int Locked() const {
    for (size_t i = 0; i < targets_.size(); ++i)
      if (player_->GetLockedTarget() == targets_[i]) return static_cast<int>(i);
    return -1;
  }
  // A record whose after-kill window is over at once (no window).
  static PlayerPackage NoKillWindow() {
    PlayerPackage p;
    p.performance.Int(PlayerPackage::kKillWindow, 0);
    return p;
  }

  CPlayer* player_ = nullptr;
  std::vector<TestTarget*> targets_;
};

TEST_F(PlayerLockon, HoldModeLocksWhileTheButtonIsHeld) {
  Place(NoKillWindow(), {{0, 0, 20, 1}, {0, 0, 10, 1}});
  Step(0, 0);
  EXPECT_EQ(player_->CheckLocked(), 0);
  Step(kR1, kR1);
  EXPECT_EQ(Locked(), 1);  // the nearer one
  EXPECT_EQ(player_->CheckLocked(), 1);
  EXPECT_EQ(player_->GetLockedCount(), 1);
  Step(kR1, 0);
  EXPECT_EQ(player_->GetLockedCount(), 2);
  EXPECT_EQ(player_->GetLockedTargetId(), targets_[1]->GetId());
  EXPECT_TRUE(targets_[1]->CheckLockedFromPlayer());
  Step(0, 0);
  EXPECT_EQ(Locked(), -1);
  EXPECT_EQ(player_->CheckLocked(), 0);
  EXPECT_EQ(player_->GetLockedCount(), 0);
}

TEST_F(PlayerLockon, ToggleModeLocksOnOnePressAndOffOnTheNext) {
  SetLockOnMode(1);
  Place(NoKillWindow(), {{0, 0, 10, 1}});
  EXPECT_EQ(player_->GetLockOnMode(), 1);
  Step(kR1, kR1);
  EXPECT_EQ(Locked(), 0);
  Step(0, 0);
  Step(0, 0);
  EXPECT_EQ(Locked(), 0);  // kept without holding
  Step(kR1, kR1);
  EXPECT_EQ(Locked(), -1);
  // With no live enemy the toggle falls back to off at once.
  targets_[0]->live = 0;
  Step(kR1, kR1);
  EXPECT_EQ(player_->GetLockRequest(), 0);
  targets_[0]->live = 1;
  Step(0, 0);
  EXPECT_EQ(player_->GetLockRequest(), 0);
  SetLockOnMode(0);
}

TEST_F(PlayerLockon, ALockOnModeOtherThanHoldOrToggleLeavesHold) {
  SetLockOnMode(2);
  Place(NoKillWindow(), {});
  EXPECT_EQ(player_->GetLockOnMode(), 0);
  SetLockOnMode(0);
}

TEST_F(PlayerLockon, TargetIsDroppedWhenItDiesOrMayNoLongerBeLocked) {
  Place(NoKillWindow(), {{0, 0, 10, 1}, {0, 0, 12, 1}});
  Step(kR1, kR1);
  ASSERT_EQ(Locked(), 0);
  targets_[0]->live = 0;
  Step(kR1, 0);
  EXPECT_EQ(Locked(), 1);  // dropped and the next found in the same frame
  targets_[1]->SetLockOk(0);
  Step(kR1, 0);
  EXPECT_EQ(Locked(), -1);
  targets_[1]->SetLockOk(1);
  Step(kR1, 0);
  ASSERT_EQ(Locked(), 1);
  // A target whose task is gone is dropped before it is read.
  delete targets_[1];
  targets_.pop_back();
  Step(kR1, 0);
  EXPECT_EQ(player_->GetLockedTarget(), nullptr);
}

TEST_F(PlayerLockon, SwitchSkipsEachTargetAndRestartsFromTheNearest) {
  Place(NoKillWindow(), {{0, 0, 10, 1}, {0, 0, 14, 1}, {0, 0, 18, 1}});
  Step(kR1, kR1);
  EXPECT_EQ(Locked(), 0);
  Step(kR1 | kR2, kR2);
  EXPECT_EQ(Locked(), 1);
  EXPECT_EQ(player_->GetSkipCount(), 1);
  Step(kR1 | kR2, kR2);
  EXPECT_EQ(Locked(), 2);
  EXPECT_EQ(player_->GetSkipCount(), 2);
  // Nothing left to find: the list empties and the nearest is locked again in the same frame.
  Step(kR1 | kR2, kR2);
  EXPECT_EQ(Locked(), 0);
  EXPECT_EQ(player_->GetSkipCount(), 0);
  EXPECT_EQ(player_->CheckLocked(), 1);
}

TEST_F(PlayerLockon, SkipListStartsAgainBeforeItIsFull) {
  // Twenty-one targets in a row: every switch finds the next, so the list would grow past its 20
  // entries; holding 19, it empties before taking the next.
  std::vector<KdPoint> points;
  for (int i = 0; i < 21; ++i) points.push_back({0, 0, 10.0f + i, 1});
  Place(NoKillWindow(), points);
  Step(kR1, kR1);
  ASSERT_EQ(Locked(), 0);
  for (int i = 1; i <= 19; ++i) {
    Step(kR1 | kR2, kR2);
    ASSERT_EQ(Locked(), i);
    ASSERT_EQ(player_->GetSkipCount(), i);
  }
  EXPECT_EQ(player_->GetSkipList()[19], nullptr);
  Step(kR1 | kR2, kR2);  // target 19 skipped into an emptied list
  EXPECT_EQ(player_->GetSkipCount(), 1);
  EXPECT_EQ(player_->GetSkipList()[0], targets_[19]);
  EXPECT_EQ(Locked(), 0);  // the nearest not skipped
  for (int i = 0; i < PLAYER_SKIP_LIST_NUM; ++i) {
    if (i != 0) {
      EXPECT_EQ(player_->GetSkipList()[i], nullptr) << i;
    }
  }
}

TEST_F(PlayerLockon, AfterKillWindowSearchesWithItsOwnAngleAndRange) {
  // Tier searches reach 30 units within 8192 of the facing; the after-kill search 100 units all
  // round. A target behind the player at 50 is found only in the window.
  PlayerPackage p;
  p.performance.Int(PlayerPackage::kKillWindow, 5);
  p.performance.Int(PlayerPackage::kLockAngle + 4, 8192);
  p.performance.Int(PlayerPackage::kLockAngle + 8, 8192);
  p.performance.Float(PlayerPackage::kLockRange + 4, 30.0f);
  p.performance.Float(PlayerPackage::kLockRange + 8, 30.0f);
  p.performance.Int(PlayerPackage::kLockAngleKill, 65536);
  p.performance.Float(PlayerPackage::kLockRangeKill, 100.0f);
  Place(p, {{0, 0, -50, 1}});
  Step(kR1, kR1);  // frames since the last kill: 1
  EXPECT_EQ(Locked(), 0);
  Step(0, 0);
  player_->SetLastKilled(3);
  for (int i = 0; i < 4; ++i) Step(0, 0);  // 4 frames since the kill
  Step(kR1, kR1);                          // 5: the window is over
  EXPECT_EQ(Locked(), -1);
  EXPECT_EQ(player_->GetKilledKind(), 3);
}

TEST_F(PlayerLockon, TierSearchWidensUntilItFinds) {
  // Tier 1: 8192 and 30 units; tier 2: 16384 and 60; tier 3: 32768 and 100 (the default record).
  struct Case {
    KdPoint at;
    bool found;
  } cases[] = {
      {{0, 0, 25, 1}, true},      // tier 1
      {{40, 0, 40, 1}, true},     // 45 degrees, 56.6 away: tier 2
      {{80, 0, 10, 1}, true},     // 83 degrees, 80.6 away: tier 3
      {{0, 0, -20, 1}, false},    // behind
      {{0, 0, 150, 1}, false},    // too far
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.x * 1000 + c.at.z);
    for (TestTarget* t : targets_) delete t;
    targets_.clear();
    if (player_) delete player_;
    Place(NoKillWindow(), {c.at});
    Step(kR1, kR1);
    EXPECT_EQ(Locked() == 0, c.found);
  }
}

TEST_F(PlayerLockon, SearchMarkerFadesInOverFiveFramesAndOutOverTen) {
  Place(NoKillWindow(), {{0, 0, 200, 1}});  // beyond every lock range, within the marker's
  for (int i = 1; i <= 5; ++i) {
    Step(kR1, i == 1 ? kR1 : 0);
    ASSERT_EQ(player_->CheckLocked(), 0);
    player_->Draw();
    EXPECT_NEAR(player_->GetMarkerAlpha(), 0.2f * i, 1e-5f) << i;
  }
  for (int i = 1; i <= 10; ++i) {
    Step(0, 0);
    player_->Draw();
    EXPECT_NEAR(player_->GetMarkerAlpha(), std::max(0.0f, 1.0f - 0.1f * i), 1e-5f) << i;
  }
  // Locked: no marker.
  delete targets_[0];
  targets_.clear();
  targets_.push_back(new TestTarget(new KdPoint{0, 0, 10, 1}, player_->GetData()));
  Step(kR1, kR1);
  player_->Draw();
  EXPECT_EQ(player_->GetMarkerAlpha(), 0.0f);
}

TEST_F(PlayerLockon, AimTargetIsSearchedAnewOnEveryCall) {
  PlayerPackage p = NoKillWindow();
  p.performance.Int(PlayerPackage::kAimAngle, 4096);
  p.performance.Float(PlayerPackage::kAimRange, 30.0f);
  Place(p, {{0, 0, 20, 1}, {20, 0, 5, 1}});
  Step(0, 0);
  EXPECT_EQ(player_->GetReviseTarget(), targets_[0]);
  EXPECT_EQ(player_->GetTarget(), targets_[0]);
  targets_[0]->live = 0;
  EXPECT_EQ(player_->GetReviseTarget(), nullptr);  // the other lies outside the aim angle
}

TEST_F(PlayerLockon, LockedTurningFacesTheTargetUnlessItIsWithinOneUnit) {
  Place(NoKillWindow(), {{10, 0, 10, 1}});
  Step(kR1, kR1);
  ASSERT_EQ(Locked(), 0);
  player_->GetRotation()->Set(0, 0, 0);
  player_->AngleControl(0);
  EXPECT_NEAR(player_->GetRotation()->y, 8192, 2);
  // Closer than 1.0 horizontally: the facing stays.
  targets_[0]->GetPosition()->x = 0.5f;
  targets_[0]->GetPosition()->z = 0.5f;
  targets_[0]->UpdateMatrix();
  player_->GetRotation()->y = 1234;
  player_->AngleControl(0);
  EXPECT_EQ(player_->GetRotation()->y, 1234);
}

}  // namespace
