// Effect placements in a running stage: the archive loader, when a kept effect is permanent and
// when it runs, the random effect's cycle and pauses, and the random effect riding its linked
// element's height in and out of sight.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/gimmicks/gm_effects.h"
#include "gimmick_fixture.h"
#include "support/formats/effect_sequence_builder.h"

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
constexpr u16 kReader = kFirstTestElement + 8;
constexpr u16 kKeptOn = kFirstTestElement + 9;
constexpr u16 kKeptInSight = kFirstTestElement + 10;
constexpr f32 kArrangedY = 7.0f;

// A package whose extension data 0 is an effect archive holding effect 11.
constexpr u32 kEffectPackage = 15;
constexpr u32 kEffect = 11;
fixture::ByteVec EffectPackage() {
  fixture::EffectSequence s;
  s.id = kEffect;
  s.records = {{.local_id = 1, .info = {.birth_interval = 1}, .rows = {{.id = 502, .params = std::vector<u32>(30, 0)}}}};
  s.lists = {fixture::SequenceList::Effect({.tle_id = 7, .sse_no = 1})};
  fixture::GraphicSource g;
  g.id = 7;
  g.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(fixture::UnlitTriangleModel())};
  fixture::ModelPackage p;
  p.id = kEffectPackage;
  p.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(fixture::UnlitQuadModel())};
  p.extra = std::vector<fixture::ByteVec>{fixture::BuildEffectData(
      {fixture::BuildEffectSequence(s)}, std::vector<fixture::ByteVec>{fixture::BuildGraphicSource(g)})};
  return fixture::BuildModelPackage(p);
}

class EffectPlacement : public GimmickStage {
 protected:
  void SetUp() override {
    // Random effects: id, longest pause, clip mode (6: out of sight past 200), stop flag, link.
    Start({Element(kCounter, Params(0)), Element(kTen, Params(0, {5, 0})), Element(kElevenOn, Params(0, {5, 0, 1})),
           Element(kElevenOff, Params(0, {5, 0, 0})), Element(kPause0, Params(0, {5, 0, 0, 1, 0})),
           Element(kPause1, Params(0, {5, 1, 0, 1, 0})),
           Element(kLinked, Params(0, {5, 0, 6, 0, kCounter}), {3, kArrangedY, 4}),
           Element(kLinkMissing, Params(0, {5, 0, 6, 0, 999}), {3, kArrangedY, 4}),
           // Three archives asked for where the package holds one.
           Element(kReader, Params(kEffectPackage, {3})),
           Element(kKeptOn, Params(0, {kEffect, 0, 1})), Element(kKeptInSight, Params(0, {kEffect, 6}))},
          {EffectPackage()});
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

TEST_F(EffectPlacement, TheLoadedArchiveLetsAKeptEffectRunPermanentlyOrWhileInSight) {
  EXPECT_EQ(RequestEffect(kEffect, 0, nullptr, nullptr), 0u);
  auto* reader = Make<EffectRead>(kReader);
  EXPECT_EQ(reader->GetLoaded(), 1);
  auto* permanent = Make<PutEffect>(kKeptOn);
  EXPECT_NE(permanent->GetHandle(), 0u);
  auto* kept = Make<PutEffect>(kKeptInSight);
  EXPECT_EQ(kept->GetHandle(), 0u);
  struct Case {
    f32 x;  // the player's
    bool runs;
  };
  for (const Case& c : std::vector<Case>{{0, true}, {1000, false}, {100, true}, {250, false}}) {
    SCOPED_TRACE(c.x);
    Place(player_, {c.x, 0, 0, 1});
    const u32 permanentHandle = permanent->GetHandle();
    permanent->Main();
    kept->Main();
    EXPECT_EQ(kept->GetHandle() != 0u, c.runs);
    EXPECT_EQ(permanent->GetHandle(), permanentHandle);
  }
  delete kept;
  delete permanent;
  delete reader;
}

}  // namespace
