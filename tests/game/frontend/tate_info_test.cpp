// The kill-chain balls over sequences of (live, killed) counts: row targets, slides, the vanish
// and reset when enemies leave unkilled or the chain ends, flame sizes and more than twelve
// enemies.
#include "game/frontend/tate_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen2d_fixture.h"

namespace {

class TateInfo : public gametest::Screen2D {
 protected:
  void SetUp() override {
    Screen2D::SetUp();
    tate_ = new DrawTateInfo(root_, &set_, &set_, &set_);
  }
  int Vanishing() const {
    int n = 0;
    for (TlTask* c = tate_->GetChild(); c; c = c->GetNext()) n += dynamic_cast<VanishEffects*>(c) != nullptr;
    return n;
  }
  void Mains(int n) {
    for (int i = 0; i < n; ++i) system_->ExecMain();
  }
  DrawTateInfo* tate_ = nullptr;
};

TEST_F(TateInfo, CountSequencesSetTargetsKillsAndVanishes) {
  struct Step {
    short live, killed;
    std::vector<f32> targets;
    int killedBalls;
    bool vanish;  // the row vanished and starts again from the right
  };
  const Step steps[] = {
      {3, 0, {524, 556, 588}, 0, false},
      {2, 1, {524, 556, 588}, 1, false},  // one killed: the chain starts
      {1, 2, {524, 556, 588}, 2, false},
      {0, 3, {524, 556, 588}, 3, false},
      {2, 3, {460, 492, 524, 556, 588}, 3, false},  // more enemies arrive
      {1, 3, {492, 524, 556, 588}, 3, true},        // one left unkilled: the chain's kills come back burning
      {1, 0, {588}, 0, true},                       // the chain ends
      {1, 1, {556, 588}, 1, false},
      {0, 1, {588}, 1, true},                       // the last enemy left unkilled
      {0, 0, {}, 0, true},  // the chain ends with every enemy gone
  };
  for (const Step& s : steps) {
    const int before = Vanishing();
    tate_->SetLiveTateNum(s.live, s.killed, 1);
    EXPECT_EQ(Vanishing() - before, s.vanish ? 2 : 0) << s.live << " " << s.killed;
    if (s.vanish) {
      EXPECT_EQ(tate_->GetBall(0).pos.x, 672) << s.live << " " << s.killed;
    }
    int killed = 0;
    for (size_t i = 0; i < s.targets.size(); ++i) {
      EXPECT_EQ(tate_->GetBall(static_cast<int>(i)).target, s.targets[i]) << s.live << " " << s.killed << " " << i;
      killed += tate_->GetBall(static_cast<int>(i)).killed;
    }
    EXPECT_EQ(killed, s.killedBalls) << s.live << " " << s.killed;
    Mains(40);
    for (size_t i = 0; i < s.targets.size(); ++i) EXPECT_EQ(tate_->GetBall(static_cast<int>(i)).pos.x, s.targets[i]);
  }
}

TEST_F(TateInfo, BallsSlideTwelvePixelsAFrameFromTheRight) {
  tate_->SetLiveTateNum(1, 0, 1);
  Mains(6);
  EXPECT_EQ(tate_->GetBall(0).pos.x, 600);
  Mains(1);
  EXPECT_EQ(tate_->GetBall(0).pos.x, 588);
  EXPECT_EQ(tate_->GetBall(0).slide, 2);
}

TEST_F(TateInfo, FlamesShrinkWithTheKillWindow) {
  struct Case {
    int left;
    f32 width;
  };
  const Case cases[] = {{300, 64}, {0, 34}, {100, 44}};
  for (const Case& c : cases) {
    tate_->SetTateCount(c.left);
    EXPECT_EQ(2 * tate_->FlameHalfSize(), c.width) << c.left;
  }
}

TEST_F(TateInfo, LiveBallsBlinkFasterAsTheWindowRunsOut) {
  tate_->SetLiveTateNum(2, 1, 1);
  tate_->SetTateCount(50);
  Mains(1);
  EXPECT_EQ(tate_->GetPulseAlpha(), 192);  // phase 0
  Mains(1);                                 // phase 3200: 128 + 64 cos(17.6 degrees)
  EXPECT_NEAR(tate_->GetPulseAlpha(), 189, 1);
  tate_->SetLiveTateNum(3, 0, 1);  // chain over
  Mains(1);
  EXPECT_EQ(tate_->GetPulseAlpha(), 255);
}

TEST_F(TateInfo, ThirteenEnemiesShowTwelveBalls) {
  tate_->SetLiveTateNum(13, 0, 1);
  EXPECT_EQ(tate_->GetTotal(), 13);
  EXPECT_EQ(tate_->GetBall(0).target, 236);
  EXPECT_EQ(tate_->GetBall(11).target, 588);
  Mains(60);
  system_->ExecDraw();
  EXPECT_EQ(env().GetEntryNum(), 4);  // live balls and letters
  Show(gametest::kBackground);
  tate_->SetLiveTateNum(13, 1, 1);
  tate_->SetLiveTateNum(5, 1, 1);  // eight leave: the twelve shown vanish
  EXPECT_EQ(Vanishing(), 2);
  Mains(60);
}

}  // namespace
