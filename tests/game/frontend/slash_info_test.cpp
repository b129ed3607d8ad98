// The slash gauge over sequences of slash points and stab flags: segment states and colours by
// thirds, the inner panel's pulse, and the stab marks with the player's stab cost.
#include "game/frontend/slash_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "../objects/player_fixture.h"
#include "screen2d_fixture.h"

namespace {

class SlashInfo : public gametest::Screen2D {
 protected:
  DrawSLASHInfo* Make(int max) {
    KdPoint base{12, 290, 0, 0};
    return new DrawSLASHInfo(root_, &set_, &base, max);
  }
};

TEST_F(SlashInfo, ThirdsSetSegmentStates) {
  struct Case {
    int sp;
    std::vector<int> states;  // after the set
  };
  // Maximum 1200: 36 thirds. 1000 gives 30 (10 full, part 0), 1050 gives 31, 0 gives none.
  const Case cases[] = {
      {1200, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // full 12: no boundary segment
      {1000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
      {1050, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
      {100, {0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},  // 3 thirds: one full segment
      {0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    DrawSLASHInfo* s = Make(1200);
    s->SetSLASH(c.sp);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(s->GetSegment(i).state, c.states[i]) << c.sp << " segment " << i;
    s->Kill();
    system_->ExecCleanUp();
  }
}

TEST_F(SlashInfo, EmptiedSegmentsDarkenOverSixtyFramesAndRefillKeepsTheirSteps) {
  DrawSLASHInfo* s = Make(1200);
  s->SetSLASH(1000);
  for (int f = 0; f < 30; ++f) system_->ExecMain();
  EXPECT_EQ(s->GetSegment(11).state, 2);
  EXPECT_NEAR(s->GetSegment(11).r, 255 - 215 * 0.5f, 0.01f);
  s->SetSLASH(1200);  // refilled halfway: steady in the full colour, 30 steps still to apply
  EXPECT_EQ(s->GetSegment(11).state, 0);
  EXPECT_EQ(s->GetSegment(11).r, 255);
  for (int f = 0; f < 30; ++f) system_->ExecMain();
  EXPECT_NEAR(s->GetSegment(11).r, 255 - 215 * 0.5f, 0.01f);
  s->SetSLASH(1000);
  for (int f = 0; f < 60; ++f) system_->ExecMain();
  EXPECT_EQ(s->GetSegment(11).state, 4);
  EXPECT_EQ(s->GetSegment(11).r, 40);
  EXPECT_EQ(s->GetSegment(11).g, 8);
  EXPECT_EQ(s->GetSegment(11).b, 4);
}

TEST_F(SlashInfo, InnerPanelPulsesAtZeroSlashPoints) {
  DrawSLASHInfo* s = Make(1200);
  system_->ExecMain();
  EXPECT_EQ(s->GetInnerColour().GetARGB(), 0xFFC80030u);
  s->SetSLASH(0);
  system_->ExecMain();
  system_->ExecMain();  // phase 3 x 655 = 1965, |cos| 0.9823
  const VdColor c = s->GetInnerColour();
  EXPECT_NEAR(c.r, 254, 1);
  EXPECT_NEAR(c.g, 125, 1);
  EXPECT_NEAR(c.b, 236, 1);
}

// Stab marks need the player's stab cost: 2500 of the record is a cost of 3 segments.
class SlashMarks : public playertest::PlayerStage {
 protected:
  void SetUp() override {
    PlayerStage::SetUp();
    fixture::PlayerPackage p;
    p.performance.Int(156, 2500);
    player_ = Make(p);
    KdPoint base{12, 290, 0, 0};
    slash_ = new DrawSLASHInfo(player_, nullptr, &base, 1200);
  }
  std::vector<int> Lit() const {
    std::vector<int> lit;
    for (int i = 0; i < 12; ++i) {
      if (slash_->GetMark(i).state == 2) lit.push_back(i);
    }
    return lit;
  }
  CPlayer* player_ = nullptr;
  DrawSLASHInfo* slash_ = nullptr;
};

TEST_F(SlashMarks, FullGaugeLightsNoMarkFirstThenDownFromEleven) {
  slash_->SetTukiTame(1);
  slash_->Main();  // start: cost 3, marks from 12
  slash_->Main();  // step 0 lights the missing mark 12
  EXPECT_TRUE(Lit().empty());
  for (int f = 0; f < 10; ++f) slash_->Main();
  EXPECT_EQ(Lit(), std::vector<int>({11}));
  for (int f = 0; f < 10; ++f) slash_->Main();
  EXPECT_EQ(Lit(), std::vector<int>({10, 11}));
  for (int f = 0; f < 30; ++f) slash_->Main();
  EXPECT_EQ(Lit(), std::vector<int>({10, 11}));  // the cost of 3 is reached
}

TEST_F(SlashMarks, LightingMarksSettleAtAlpha128AndBurstOnTheStab) {
  slash_->SetSLASH(900);  // 9 full
  slash_->SetTukiTame(1);
  slash_->Main();
  std::vector<int> alphas;
  for (int f = 0; f < 14; ++f) {
    slash_->Main();
    alphas.push_back(static_cast<int>(slash_->GetMark(9).alpha));
  }
  EXPECT_EQ(alphas, std::vector<int>({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 128}));
  for (int f = 0; f < 20; ++f) slash_->Main();
  EXPECT_EQ(Lit(), std::vector<int>({7, 8, 9}));
  slash_->SetTuki(1);
  slash_->Main();  // released
  slash_->Main();  // bursts
  EXPECT_TRUE(Lit().empty());
  EXPECT_EQ(slash_->GetStabState(), 0);
  int bursts = 0;
  for (TlTask* c = slash_->GetChild(); c; c = c->GetNext()) bursts += dynamic_cast<VanishEffect*>(c) != nullptr;
  EXPECT_EQ(bursts, 3);
}

TEST_F(SlashMarks, GivenUpChargePutsMarksOutOneEveryFiveFrames) {
  slash_->SetSLASH(900);
  slash_->SetTukiTame(1);
  for (int f = 0; f < 40; ++f) slash_->Main();
  ASSERT_EQ(Lit(), std::vector<int>({7, 8, 9}));
  slash_->SetTukiTame(0);
  slash_->Main();  // given up
  std::vector<size_t> left;
  for (int f = 0; f < 16; ++f) {
    slash_->Main();
    left.push_back(Lit().size());
  }
  // Low mark 6 (no light) first, then 7, 8 and 9 at five-frame intervals.
  EXPECT_EQ(left, std::vector<size_t>({3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(slash_->GetStabState(), 0);
}

}  // namespace
