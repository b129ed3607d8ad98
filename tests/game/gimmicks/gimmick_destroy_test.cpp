// Breakable objects in a running stage: blows and the one-blow-a-frame rule, the flying and
// remaining pieces with their broken body, the count passed to a linked element, dropped pickups,
// and the motion object's unbreakable attribute, break speed and end modes.
#include <gtest/gtest.h>

#include <vector>

#include "game/gimmicks/gm_destroy.h"
#include "gimmick_breakable_fixture.h"

namespace {

using namespace gimmicktest;

constexpr u16 kCounter = kFirstTestElement;  // the element whose link value the breaks count
constexpr u16 kMissing = 999;
constexpr s32 kFade = 4;

// A shattering object: n = 3 pieces, k flying, the life, the count flag and link, p24 pickups.
std::vector<u32> Shatter(f32 k, f32 life, f32 count = 0, f32 link = 0, f32 items = 0, f32 noBroken = 0,
                         f32 n = kPieceCount) {
  return ParamsAt(kPiecesPackage, 37,
                  {{8, n}, {9, k}, {14, kFade}, {15, 2.0f}, {20, life}, {23, 1}, {24, items}, {32, count},
                   {33, link}, {35, noBroken}});
}

// A motion object: end mode, break speed, fade start, life, count flag and link.
std::vector<u32> Motion(f32 end, f32 speed, f32 life = 1, f32 count = 0, f32 link = 0) {
  return ParamsAt(kBrokenPackage, 34, {{8, 0}, {10, end}, {13, 5}, {15, speed}, {20, life}, {32, count}, {33, link}});
}

class Breakable : public BreakableStage {
 protected:
  // Elements made by the test case from its own parameters.
  PutDestroyObject* MakeShatter(std::vector<u32> params) {
    Add(std::move(params));
    return Make<PutDestroyObject>(next_ - 1);
  }
  PutDestroyMotionObject* MakeMotion(std::vector<u32> params) {
    Add(std::move(params));
    return Make<PutDestroyMotionObject>(next_ - 1);
  }
  void Add(std::vector<u32> params) {
    if (!started_) {
      specs_.push_back(Element(next_++, std::move(params)));
      return;
    }
    ADD_FAILURE() << "elements are added before the stage starts";
  }
  void Begin() {
    specs_.insert(specs_.begin(), Element(kCounter, Params(0)));
    StartBreakables(specs_);
    started_ = true;
    player_ = MakePlayer({0, 0, 0, 1});
  }
  // Frames of the object, each with a blow of the damage first when it is above 0.
  template <class G>
  static void Frames(G* g, const std::vector<s32>& blows) {
    for (s32 d : blows) {
      if (d > 0) Blow(g, d);
      g->Main();
    }
  }
  u32 CounterValue() { return ElementOf(kCounter)->link; }

  std::vector<fixture::ArrElementSpec> specs_;
  u16 next_ = kFirstTestElement + 1;
  bool started_ = false;
  CPlayer* player_ = nullptr;
};

TEST_F(Breakable, BlowsTakeLifeOnceAFrameAndBreakOnlyBelowZero) {
  struct Case {
    f32 life;
    std::vector<s32> blows;  // per frame; 0 = no blow
    s32 life_after;
    s32 state;
  };
  const std::vector<Case> cases = {
      {1, {1}, 0, GM_DESTROY_HIT},                   // life 0 is not broken
      {1, {1, 0}, 0, GM_DESTROY_INTACT},             // a frame without a hit ends the hit state
      {1, {1, 0, 1}, -1, GM_DESTROY_FLYING},         // the second blow breaks it
      {5, {1, 1, 1}, 4, GM_DESTROY_HIT},             // blows on following frames land once
      {5, {1, 1, 0, 1}, 3, GM_DESTROY_HIT},
      {0, {1}, 0, GM_DESTROY_HIT},                   // a life below 1 counts as 1
      {-3, {2}, -1, GM_DESTROY_FLYING},
  };
  for (const Case& c : cases) Add(Shatter(1, c.life));
  Begin();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    auto* g = Make<PutDestroyObject>(static_cast<u16>(kFirstTestElement + 1 + i));
    Frames(g, cases[i].blows);
    EXPECT_EQ(g->GetLife(), cases[i].life_after);
    EXPECT_EQ(g->GetState(), cases[i].state);
    delete g;
  }
}

TEST_F(Breakable, WithNoFlyingPiecesTheWholeSetRemainsWithItsBrokenBody) {
  Add(Shatter(0, 1));
  Add(Shatter(1, 1, 0, 0, 0, 1));  // no broken body asked for
  Begin();
  auto* g = Make<PutDestroyObject>(kFirstTestElement + 1);
  ASSERT_NE(g->GetSlot(CStageObject::SLOT_WEAK).link, nullptr);
  Frames(g, {2});
  ASSERT_EQ(g->GetState(), GM_DESTROY_FLYING);
  // The weak shape is gone; the body is the broken one from data 1.
  EXPECT_EQ(g->GetSlot(CStageObject::SLOT_WEAK).link, nullptr);
  EXPECT_NE(g->GetSlot(CStageObject::SLOT_BODY).link, nullptr);
  Frames(g, std::vector<s32>(kFade + 1, 0));
  EXPECT_EQ(g->GetState(), GM_DESTROY_FLYING);
  Frames(g, {0});
  EXPECT_EQ(g->GetState(), GM_DESTROY_REMAINS);
  EXPECT_FALSE(Killed(g));
  for (s32 i = 0; i < kPieceCount; ++i) {
    EXPECT_EQ(g->GetPieces().GetPosition(i).x, 0.0f);
    EXPECT_EQ(g->GetPieces().GetPosition(i).y, 0.0f);
  }
  auto* none = Make<PutDestroyObject>(kFirstTestElement + 2);
  Frames(none, {2});
  EXPECT_EQ(none->GetSlot(CStageObject::SLOT_BODY).link, nullptr);
  // The one flying piece left upward and along the half circle's first direction (180 degrees).
  Frames(none, {0});
  EXPECT_GT(none->GetPieces().GetPosition(0).y, 0.0f);
  EXPECT_LE(none->GetPieces().GetPosition(0).x, 0.0f);
  EXPECT_EQ(none->GetPieces().GetPosition(1).y, 0.0f);
  delete none;
  delete g;
}

TEST_F(Breakable, WhenEveryPieceFliesTheObjectEndsAndCountsInItsLinkedElement) {
  struct Case {
    f32 k;
    f32 count;
    f32 link;
    u32 counted;
    f32 n = kPieceCount;
  };
  const std::vector<Case> cases = {
      {3, 1, kCounter, 1},
      {7, 1, kCounter, 1},   // more flying pieces than pieces: all of them fly
      {3, 0, kCounter, 0},   // no count asked for
      {3, 1, kMissing, 0},   // the linked element is not in the arrangement
      {3, 1, kCounter, 1, 1.0e9f},  // more pieces than the package's models: only those
  };
  for (const Case& c : cases) Add(Shatter(c.k, 1, c.count, c.link, 0, 0, c.n));
  Begin();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ElementOf(kCounter)->link = 0;
    auto* g = Make<PutDestroyObject>(static_cast<u16>(kFirstTestElement + 1 + i));
    EXPECT_EQ(g->GetLinked() != nullptr, cases[i].link == kCounter);
    Frames(g, {2});
    EXPECT_EQ(g->GetPieces().GetFlying(), kPieceCount);
    EXPECT_EQ(g->GetSlot(CStageObject::SLOT_BODY).link, nullptr);
    // Break frame counts 0 .. kFade pass; the one after them ends it.
    Frames(g, std::vector<s32>(kFade + 1, 0));
    EXPECT_FALSE(Killed(g));
    EXPECT_EQ(CounterValue(), 0u);
    Frames(g, {0});
    EXPECT_TRUE(Killed(g));
    EXPECT_EQ(CounterValue(), cases[i].counted);
    EXPECT_EQ(g->GetAlpha(), 0.0f);
    delete g;
  }
}

TEST_F(Breakable, TheBreakDropsItsPickups) {
  Add(Shatter(1, 1, 0, 0, 2));
  Begin();
  auto* g = Make<PutDestroyObject>(kFirstTestElement + 1);
  const int before = Items();
  Frames(g, {1});
  EXPECT_EQ(Items(), before);
  Frames(g, {0, 1});
  EXPECT_EQ(Items(), before + 2);
  delete g;
}

TEST_F(Breakable, AMotionObjectHitWithAttributeFourReactsButNeverBreaks) {
  Add(Motion(2, 1, 1, 1, kMissing));
  Begin();
  auto* g = Make<PutDestroyMotionObject>(kFirstTestElement + 1);
  ASSERT_NE(g->GetSlot(CStageObject::SLOT_BODY).link, nullptr);
  for (int i = 0; i < 3; ++i) {
    Blow(g, 50, GM_DESTROY_NO_BREAK_ATTRIBUTE);
    EXPECT_EQ(g->GetState(), GM_DESTROY_HIT);
    g->Main();
    g->Main();
    EXPECT_EQ(g->GetState(), GM_DESTROY_INTACT);
  }
  EXPECT_EQ(g->GetLife(), 1);
  // Another attribute breaks it; the count has no element to go to.
  Blow(g, 2, ATTACK_ATTRI_BLOW2);
  EXPECT_EQ(g->GetState(), GM_DESTROY_BREAK);
  EXPECT_EQ(g->GetSlot(CStageObject::SLOT_BODY).link, nullptr);
  delete g;
}

TEST_F(Breakable, AMotionObjectsBreakEndsByItsEndModeAndSpeed) {
  struct Case {
    f32 end;
    f32 speed;
    s32 state;  // after 100 frames
    bool killed;
  };
  const std::vector<Case> cases = {
      {0, 1.0f, GM_DESTROY_REMAINS, true},  // faded out
      {1, 2.0f, GM_DESTROY_REMAINS, true},  // blinked out
      {2, 1.0f, GM_DESTROY_KEPT, false},    // the broken model stays
      {0, 0.5f, GM_DESTROY_FLYING, false},  // the frame never advances
  };
  for (const Case& c : cases) Add(Motion(c.end, c.speed, 1, 1, kCounter));
  Begin();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ElementOf(kCounter)->link = 0;
    auto* g = Make<PutDestroyMotionObject>(static_cast<u16>(kFirstTestElement + 1 + i));
    Blow(g, 5);
    EXPECT_EQ(CounterValue(), 1u);  // counted as it breaks
    for (int f = 0; f < 100 && !Killed(g); ++f) {
      g->Main();
      g->Draw();
    }
    EXPECT_EQ(g->GetState(), cases[i].state);
    EXPECT_EQ(Killed(g), cases[i].killed);
    if (cases[i].speed < 1.0f) {
      EXPECT_EQ(g->GetFrame(), 0);
    }
    delete g;
  }
}

}  // namespace
