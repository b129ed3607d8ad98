// Destructibles by blow, dash, enemy and time in a running stage, and the bursting destructible:
// the life rule, the 600-frame break, the watched enemy, the two dash modes, the fuse and the
// attack sphere's growth and cap.
#include <gtest/gtest.h>

#include <vector>

#include "game/gimmicks/gm_destroy_base.h"
#include "gimmick_breakable_fixture.h"

namespace {

using namespace gimmicktest;

constexpr s32 kFade = 2;
constexpr u16 kPlain = kFirstTestElement;

// p9 flying pieces, p14 fade, p26 life, p27 = 0, p29 dash mode, then burst settings from p32.
std::vector<u32> Base(f32 life, f32 dash = 0, std::vector<std::pair<u32, f32>> more = {}) {
  std::vector<std::pair<u32, f32>> set = {{8, kPieceCount}, {9, 1}, {14, kFade}, {26, life}, {29, dash}};
  set.insert(set.end(), more.begin(), more.end());
  return ParamsAt(kPiecesPackage, 38, set);
}
// A burst object: fuse time, and the radius term over the growth frames.
std::vector<u32> Burst(f32 fuse, f32 radius, f32 frames) {
  return Base(1, 0, {{14, 100}, {32, fuse}, {33, 0}, {34, 10}, {35, radius}, {36, frames}});
}

class DestroyBaseTest : public BreakableStage {
 protected:
  void SetUp() override {
    StartBreakables({Element(kPlain, Base(3)), Element(kPlain + 1, Base(1, 1)), Element(kPlain + 2, Base(1, 2)),
                     Element(kPlain + 3, Base(5, 0, {{32, 7}, {33, 10}})), Element(kPlain + 4, Burst(0, 10, 1)),
                     Element(kPlain + 5, Burst(3, 1, 5)), Element(kPlain + 6, Burst(0, 1, 0)),
                     Element(kPlain + 7, Base(1, 0, {{14, 0}})), Element(kPlain + 8, Base(1, 0, {{14, 1}})),
                     Element(kPlain + 9, Base(1, 0, {{14, 5}})), Element(kPlain + 10, Base(1, 0, {{23, 0}, {24, 5}})),
                     Element(kPlain + 11, Base(1, 0, {{23, 3}, {24, 2}}))});
    player_ = MakePlayer();
    touch_.owner = player_;
  }
  DestroyBase* MakeBase(u16 id) { return new DestroyBase(area_, map_, ElementOf(id), GM_DESBASE_PLAIN); }
  static void Steps(DestroyBase* g, int n) {
    for (int i = 0; i < n; ++i) g->Main();
  }
  // Tasks under the item root, those that ended themselves included.
  static int ItemTasks() {
    TlTask* root = GetStageCharaBase() ? GetStageCharaBase()->GetItemRoot() : nullptr;
    int n = 0;
    for (TlTask* c = root ? root->GetChild() : nullptr; c; c = c->GetNext()) ++n;
    return root ? n : -1;
  }
  CPlayer* player_ = nullptr;
  SColMvParam touch_{};
};

TEST_F(DestroyBaseTest, TheLifeUsedUpExactlyBreaksIt) {
  struct Case {
    s32 damage;
    s32 state;
    s32 life;
  };
  for (const Case& c : std::vector<Case>{{2, GM_DESTROY_HIT, 1}, {3, GM_DESTROY_BREAK, 0}, {4, GM_DESTROY_BREAK, -1}}) {
    SCOPED_TRACE(c.damage);
    auto* g = MakeBase(kPlain);
    Blow(g, c.damage);
    EXPECT_EQ(g->GetState(), c.state);
    EXPECT_EQ(g->GetLife(), c.life);
    // A second blow in the same hit takes nothing.
    Blow(g, c.damage);
    EXPECT_EQ(g->GetLife(), c.life);
    delete g;
  }
}

TEST_F(DestroyBaseTest, ByTimeItBreaksOnFrame600AndByEnemyNeverWithoutTheEnemy) {
  auto* timed = new DestroyBase(area_, map_, ElementOf(kPlain), GM_DESBASE_BY_TIME);
  Steps(timed, GM_DESBASE_TIME - 1);
  EXPECT_EQ(timed->GetState(), GM_DESTROY_INTACT);
  Steps(timed, 1);
  EXPECT_EQ(timed->GetState(), GM_DESTROY_BREAK);
  Steps(timed, 1);
  EXPECT_EQ(timed->GetState(), GM_DESTROY_FLYING);
  // Enemy 7 never appears: the delay of 10 frames never starts.
  auto* watching = new DestroyBase(area_, map_, ElementOf(kPlain + 3), GM_DESBASE_BY_ENEMY);
  Steps(watching, 1000);
  EXPECT_EQ(watching->GetState(), GM_DESTROY_INTACT);
  EXPECT_EQ(watching->GetByTime(), 0);
  EXPECT_EQ(watching->GetDelayCounter(), 0);
  delete watching;
  delete timed;
}

TEST_F(DestroyBaseTest, ADashBreaksItAndPassesOrStopsThePlayerByMode) {
  struct Case {
    u16 element;
    int dashing;
    int answer;
    s32 state;
    s32 dashFlag;
  };
  const std::vector<Case> cases = {
      {kPlain, 1, 1, GM_DESTROY_INTACT, 0},         // dash mode 0
      {kPlain + 1, 0, 1, GM_DESTROY_INTACT, 0},     // not dashing
      {kPlain + 1, 1, 0, GM_DESTROY_BREAK, 0},      // passes through
      {kPlain + 2, 1, 1, GM_DESTROY_BREAK, 1},      // stopped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto* g = MakeBase(c.element);
    player_->SetNowDash(c.dashing);
    EXPECT_EQ(g->CallBodyTouch(&touch_), c.answer);
    EXPECT_EQ(g->GetState(), c.state);
    EXPECT_EQ(g->GetDashFlag(), c.dashFlag);
    // Another toucher than the player never breaks it.
    SColMvParam other{};
    EXPECT_EQ(g->CallBodyTouch(&other), 1);
    if (c.state == GM_DESTROY_BREAK) {
      const ColLinkData* intact = g->GetSlot(CStageObject::SLOT_BODY).link;
      g->Main();
      // Mode 2 keeps its intact body, solid, until the pieces have faded (alpha 1, 0.5, 0, below
      // 0); mode 1 swaps it for the broken body at once.
      const ColLinkData* body = g->GetSlot(CStageObject::SLOT_BODY).link;
      EXPECT_EQ(body == intact, c.dashFlag == 1);
      Steps(g, kFade + 1);
      EXPECT_EQ(g->GetState(), GM_DESTROY_FLYING);
      EXPECT_EQ(g->GetSlot(CStageObject::SLOT_BODY).link, body);
      Steps(g, 1);
      EXPECT_EQ(g->GetState(), GM_DESTROY_REMAINS);
      EXPECT_EQ(g->GetSlot(CStageObject::SLOT_BODY).link == nullptr, c.dashFlag == 1);
    }
    delete g;
  }
  player_->SetNowDash(0);
}

TEST_F(DestroyBaseTest, AFuseOfZeroBreaksInTheFirstFuseFrame) {
  auto* g = Make<DestroyBurstObject>(kPlain + 4);
  Blow(g, 1);
  EXPECT_EQ(g->GetState(), GM_DESTROY_FUSE);
  g->Main();
  EXPECT_EQ(g->GetState(), GM_DESTROY_BREAK);
  EXPECT_EQ(g->GetSphereLink(), nullptr);
  g->Main();
  EXPECT_EQ(g->GetState(), GM_DESTROY_FLYING);
  ASSERT_NE(g->GetSphereLink(), nullptr);
  EXPECT_EQ(g->GetPower().life, 10);
  EXPECT_EQ(g->GetPower().attribute, ATTACK_ATTRI_BLOW4);
  EXPECT_EQ(g->GetPower().knockFly, 1);  // attack variant 0
  delete g;
  // A fuse of 3 frames: frames 0 .. 3 burn, the fourth breaks.
  auto* slow = Make<DestroyBurstObject>(kPlain + 5);
  Blow(slow, 1);
  Steps(slow, 3);
  EXPECT_EQ(slow->GetState(), GM_DESTROY_FUSE);
  Steps(slow, 1);
  EXPECT_EQ(slow->GetState(), GM_DESTROY_BREAK);
  delete slow;
}

TEST_F(DestroyBaseTest, TheBurstSphereGrowsBy5TimesTheRadiusTermPerFrameUpTo20) {
  struct Case {
    u16 element;
    f32 first;  // radius after the break frame
    f32 fifth;
  };
  const std::vector<Case> cases = {
      {kPlain + 4, 20.0f, 20.0f},  // 1 + 50, capped
      {kPlain + 5, 2.0f, 6.0f},    // 5 * 1 / 5 a frame
      {kPlain + 6, 6.0f, 20.0f},   // no growth frames: taken as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto* g = Make<DestroyBurstObject>(c.element);
    Blow(g, 1);
    for (int i = 0; i < 10 && g->GetState() != GM_DESTROY_FLYING; ++i) g->Main();
    // The sphere starts at 1 and grows in the break frame already.
    ASSERT_EQ(g->GetState(), GM_DESTROY_FLYING);
    EXPECT_FLOAT_EQ(g->GetRadius(), c.first);
    Steps(g, 4);
    EXPECT_FLOAT_EQ(g->GetRadius(), c.fifth);
    delete g;
  }
}

TEST_F(DestroyBaseTest, ThePiecesFadeByOneOverTheFadeTimeAndZeroCountsAsOne) {
  // Fading starts after break frame 0 and ends when the alpha falls below 0: with fade time F that
  // is break frame F + 1, the (F + 2)th frame of flight.
  struct Case {
    u16 element;
    int frames;  // frames of flight that pass before the one that ends it
  };
  for (const Case& c : std::vector<Case>{{kPlain + 7, 2}, {kPlain + 8, 2}, {kPlain + 9, 6}, {kPlain, kFade + 1}}) {
    SCOPED_TRACE(c.element);
    DestroyBase* g = MakeBase(c.element);
    Blow(g, 100);
    g->Main();
    ASSERT_EQ(g->GetState(), GM_DESTROY_FLYING);
    Steps(g, c.frames);
    EXPECT_EQ(g->GetState(), GM_DESTROY_FLYING);
    EXPECT_GE(g->GetAlpha(), 0.0f);
    Steps(g, 1);
    EXPECT_EQ(g->GetState(), GM_DESTROY_REMAINS);
    EXPECT_EQ(g->GetAlpha(), 0.0f);
    delete g;
  }
}

TEST_F(DestroyBaseTest, ItsBreakMakesItsItemCountOfPickupsOnlyWithAnItemKind) {
  struct Case {
    u16 element;
    int made;
  };
  for (const Case& c : std::vector<Case>{{kPlain + 10, 0}, {kPlain + 11, 2}}) {
    SCOPED_TRACE(c.element);
    DestroyBase* g = MakeBase(c.element);
    const int tasks = ItemTasks(), items = Items();
    ASSERT_GE(tasks, 0);
    Blow(g, 1);
    g->Main();
    EXPECT_EQ(g->GetState(), GM_DESTROY_FLYING);
    EXPECT_EQ(ItemTasks() - tasks, c.made);
    EXPECT_EQ(Items() - items, c.made);
    delete g;
  }
}

}  // namespace
