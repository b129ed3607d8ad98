// Effect placements in a running stage: when a kept effect is permanent, the random effect's cycle
// and pauses, and the random effect riding its linked element's height in and out of sight.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/gimmicks/gm_effects.h"
#include "gimmick_fixture.h"

namespace {

using namespace gimmicktest;

constexpr u16 kCounter = kFirstTestElement;
constexpr u16 kTen = kFirstTestElement + 1;
constexpr u16 kElevenOn = kFirstTestElement + 2;
constexpr u16 kElevenOff = kFirstTestElement + 3;
constexpr u16 kPause0 = kFirstTestElement + 4;
constexpr u16 kPause1 = kFirstTestElement + 5;
constexpr u16 kLinked = kFirstTestElement + 6;
constexpr u16 kLinkMissing = kFirstTestElement + 7;
constexpr f32 kArrangedY = 7.0f;

class EffectPlacement : public GimmickStage {
 protected:
  void SetUp() override {
    // Random effects: id, longest pause, clip mode (6: out of sight past 200), stop flag, link.
    Start({Element(kCounter, Params(0)), Element(kTen, Params(0, {5, 0})), Element(kElevenOn, Params(0, {5, 0, 1})),
           Element(kElevenOff, Params(0, {5, 0, 0})), Element(kPause0, Params(0, {5, 0, 0, 1, 0})),
           Element(kPause1, Params(0, {5, 1, 0, 1, 0})),
           Element(kLinked, Params(0, {5, 0, 6, 0, kCounter}), {3, kArrangedY, 4}),
           Element(kLinkMissing, Params(0, {5, 0, 6, 0, 999}), {3, kArrangedY, 4})});
    player_ = MakePlayer();
  }
  CPlayer* player_ = nullptr;
};

TEST_F(EffectPlacement, OnlyAnEleventhParameterMakesAKeptEffectPermanent) {
  struct Case {
    u16 element;
    s32 permanent;
  };
  for (const Case& c : std::vector<Case>{{kTen, 0}, {kElevenOn, 1}, {kElevenOff, 0}}) {
    SCOPED_TRACE(c.element);
    auto* e = Make<PutEffect>(c.element);
    EXPECT_EQ(e->GetPermanent(), c.permanent);
    EXPECT_EQ(e->GetEffectId(), 5u);
    delete e;
  }
}

TEST_F(EffectPlacement, TheRandomEffectCyclesThroughItsPausesAndTurns) {
  struct Case {
    u16 element;
    s32 pause;                 // every pause drawn (a draw of 0 takes the longest)
    std::vector<s32> states;  // after each frame
  };
  const std::vector<Case> cases = {
      // Longest pause 0: the request (state 3 to 4) comes every fourth frame.
      {kPause0, 0, {2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1}},
      // Longest pause 1: every draw below 1 is 0, so every pause is 1.
      {kPause1, 1, {2, 2, 3, 4, 4, 1, 2, 2, 3, 4, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    auto* e = Make<PutEffectRandom>(c.element);
    EXPECT_EQ(e->GetState(), GM_FXRAND_RESET);
    EXPECT_EQ(e->GetPause(), c.pause);
    std::vector<s32> states;
    for (size_t f = 0; f < c.states.size(); ++f) {
      e->Main();
      states.push_back(e->GetState());
      EXPECT_EQ(e->GetPause(), c.pause);
    }
    EXPECT_EQ(states, c.states);
    delete e;
  }
}

TEST_F(EffectPlacement, ALinkedRandomEffectTakesItsHeightFromTheLinkValueAlsoOutOfSight) {
  auto* e = Make<PutEffectRandom>(kLinked);
  auto* missing = Make<PutEffectRandom>(kLinkMissing);
  ASSERT_EQ(e->GetLinked(), ElementOf(kCounter));
  EXPECT_EQ(missing->GetLinked(), nullptr);
  struct Case {
    f32 level;
    f32 playerX;  // 1000: out of sight
  };
  for (const Case& c : std::vector<Case>{{12.5f, 0}, {-3.25f, 1000}, {40.0f, 1000}, {0.0f, 0}}) {
    SCOPED_TRACE(c.level);
    Place(player_, {c.playerX, 0, 0, 1});
    std::memcpy(&ElementOf(kCounter)->link, &c.level, sizeof(f32));
    const s32 state = e->GetState();
    e->Main();
    missing->Main();
    EXPECT_EQ(e->GetPosition().y, c.level);
    EXPECT_EQ(e->GetPosition().x, 3.0f);
    EXPECT_EQ(e->GetPosition().z, 4.0f);
    EXPECT_EQ(missing->GetPosition().y, kArrangedY);
    // Out of sight the cycle stands still.
    if (c.playerX != 0.0f) {
      EXPECT_EQ(e->GetState(), state);
    }
  }
  delete missing;
  delete e;
}

}  // namespace
