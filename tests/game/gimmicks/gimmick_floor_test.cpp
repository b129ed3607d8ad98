// Floors and walls in a running stage: the falling floor's states, its 11-frame rule and its
// sounds, the moving floor's shuttle and turn, the two appear triggers, the damage wall's 60-frame
// rest, and a player standing on a moving or falling floor carried with it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/game_system.h"
#include "game/gimmicks/gm_floors.h"
#include "game/sound_cont.h"
#include "gimmick_fixture.h"

namespace {

using namespace gimmicktest;

constexpr u16 kStillRakka = kFirstTestElement;      // end = start
constexpr u16 kSinkingRakka = kFirstTestElement + 1;  // down 100 in 100 frames, back in 50
constexpr u16 kKadou = kFirstTestElement + 2;       // +100 in x in 100 frames a leg, turning 16
constexpr u16 kKabe = kFirstTestElement + 3;        // standing, power 300
constexpr u16 kNamedKadou = kFirstTestElement + 4;  // made by the area through the table
constexpr u16 kNoFramesKadou = kFirstTestElement + 5;  // +10 in x in 0 frames a leg
constexpr u16 kNoFramesRakka = kFirstTestElement + 6;  // down 10 in 0 frames, back in -5

class GimmickFloor : public GimmickStage {
 protected:
  void SetUp() override {
    Start({Element(kStillRakka, Params(kShapesPackage, {0, 0, 0, 100, 0, 50, 0, 109})),
           Element(kSinkingRakka, Params(kShapesPackage, {0, -100, 0, 100, 0, 50, 0, 0})),
           Element(kKadou, Params(kShapesPackage, {100, 0, 0, 100, 16, 0, 107})),
           Element(kKabe, Params(kShapesPackage, {0, 0, 0, 100, 300, 0})),
           Element(kNoFramesKadou, Params(kShapesPackage, {10, 0, 0, 0, 0, 0, 0})),
           Element(kNoFramesRakka, Params(kShapesPackage, {0, -10, 0, 0, 0, -5, 0, 0})),
           Element(kNamedKadou, Params(kShapesPackage, {0, 10, 0, 50, 0, 0, 0}), {0, 0, 50}, "MG_PutKadouYuka")});
    player_ = MakePlayer();
    touch_.owner = player_;
  }
  // One frame of the floor with the player standing on it or not.
  void Step(PutRakkaYuka* f, bool on) {
    if (on) f->CallUnderTouch(&touch_);
    f->Main();
  }
  // Children of the task that are of the class.
  template <class T>
  static int CountChildren(TlTask* t) {
    int n = 0;
    for (TlTask* c = t->GetChild(); c; c = c->GetNext()) n += dynamic_cast<T*>(c) && !Killed(c) ? 1 : 0;
    return n;
  }
  CPlayer* player_ = nullptr;
  SColMvParam touch_{};
};

TEST_F(GimmickFloor, AFallingFloorThatCannotMoveRunsItsStatesWithoutSounds) {
  SoundCont* sc = gameSystem->GetSoundCont();
  ASSERT_NE(sc, nullptr);
  for (u16 id : {kStillRakka, kSinkingRakka}) {
    SCOPED_TRACE(id);
    auto* f = Make<PutRakkaYuka>(id);
    InitSESpoolReqCmd();
    // Another object standing on it arms nothing.
    SColMvParam other{};
    f->CallUnderTouch(&other);
    EXPECT_EQ(f->GetState(), GM_FLOOR_IDLE);
    Step(f, true);
    EXPECT_EQ(f->GetState(), GM_FLOOR_OUTBOUND);
    const bool moves = id == kSinkingRakka;
    EXPECT_EQ(sc->GetSpoolSlot(0).volume != 0, moves);
    if (moves) {
      EXPECT_EQ(sc->GetSpoolSlot(0).se, static_cast<s16>(f->GetSoundA()));
    }
    // Still floor: at its end at once, then back to idle once the player leaves.
    for (int i = 0; i < 200 && f->GetState() != GM_FLOOR_IDLE; ++i) Step(f, !moves && i < 1);
    EXPECT_EQ(f->GetState(), GM_FLOOR_IDLE);
    EXPECT_EQ(f->GetPosition().y, 0.0f);
    delete f;
  }
}

TEST_F(GimmickFloor, TheSoundChoiceNamesTheFallingFloorsSounds) {
  auto* a = Make<PutRakkaYuka>(kStillRakka);
  auto* b = Make<PutRakkaYuka>(kSinkingRakka);
  EXPECT_EQ(a->GetSoundA(), 109u);
  EXPECT_EQ(a->GetSoundB(), 107u);
  EXPECT_EQ(b->GetSoundA(), 108u);
  EXPECT_EQ(b->GetSoundB(), 106u);
  auto* k = Make<PutKadouYuka>(kKadou);
  EXPECT_EQ(k->GetLoopSound(), 107u);
}

TEST_F(GimmickFloor, ASinkingFloorKeepsSinkingUnlessThePlayerIsOffFor11Frames) {
  auto* f = Make<PutRakkaYuka>(kSinkingRakka);
  for (int i = 0; i < 5; ++i) Step(f, true);
  EXPECT_EQ(f->GetState(), GM_FLOOR_OUTBOUND);
  // Off for 10 frames and back on: still sinking, one unit a frame.
  f32 y = f->GetPosition().y;
  for (int i = 0; i < 10; ++i) {
    Step(f, false);
    EXPECT_EQ(f->GetState(), GM_FLOOR_OUTBOUND) << i;
    EXPECT_FLOAT_EQ(f->GetPosition().y, y - 1.0f) << i;
    y = f->GetPosition().y;
  }
  Step(f, true);
  EXPECT_EQ(f->GetState(), GM_FLOOR_OUTBOUND);
  // Off again: 11 more frames of sinking, then the return.
  y = f->GetPosition().y;
  for (int i = 0; i < 11; ++i) Step(f, false);
  EXPECT_EQ(f->GetState(), GM_FLOOR_OUTBOUND);
  EXPECT_FLOAT_EQ(f->GetPosition().y, y - 11.0f);
  Step(f, false);
  EXPECT_EQ(f->GetState(), GM_FLOOR_RETURN);
  y = f->GetPosition().y;
  Step(f, false);
  EXPECT_FLOAT_EQ(f->GetPosition().y, y + 2.0f);  // back at 100 / 50 a frame
  for (int i = 0; i < 60; ++i) Step(f, false);
  EXPECT_EQ(f->GetState(), GM_FLOOR_IDLE);
  EXPECT_EQ(f->GetPosition().y, 0.0f);
}

TEST_F(GimmickFloor, AMovingFloorReversesEvery100FramesOneStepBeyondItsEnds) {
  auto* k = Make<PutKadouYuka>(kKadou);
  struct Mark {
    int frames;
    f32 x;
    s32 state;
  } marks[] = {{1, 1, GM_FLOOR_OUTBOUND}, {100, 100, GM_FLOOR_OUTBOUND}, {101, 101, GM_FLOOR_RETURN},
               {102, 100, GM_FLOOR_RETURN}, {200, 2, GM_FLOOR_RETURN},    {201, -1, GM_FLOOR_OUTBOUND},
               {202, 0, GM_FLOOR_OUTBOUND}};
  int done = 0;
  for (const Mark& m : marks) {
    for (; done < m.frames; ++done) k->Main();
    SCOPED_TRACE(m.frames);
    EXPECT_FLOAT_EQ(k->GetPosition().x, m.x);
    EXPECT_EQ(k->GetShuttle().state, m.state);
  }
  EXPECT_EQ(k->GetRotation().y, 16 * 202);
  // The base position follows the floor (distance and sounds are measured from it).
  k->Main();
  EXPECT_FLOAT_EQ(k->GetBasePosition().x, 0.0f);
}

TEST_F(GimmickFloor, LegsOfNoFramesTakeOneFrameInsteadOfAnEndlessStep) {
  auto* k = Make<PutKadouYuka>(kNoFramesKadou);
  EXPECT_EQ(k->GetShuttle().frames, 1);
  std::vector<f32> xs;
  for (int i = 0; i < 6; ++i) {
    k->Main();
    xs.push_back(k->GetPosition().x);
  }
  // One-frame legs, each reversal one step beyond its end.
  EXPECT_EQ(xs, (std::vector<f32>{10, 20, -10, 20, -10, 20}));
  auto* f = Make<PutRakkaYuka>(kNoFramesRakka);
  Step(f, true);
  Step(f, true);
  EXPECT_EQ(f->GetPosition().y, -10.0f);
  EXPECT_EQ(f->GetState(), GM_FLOOR_AT_END);
  Step(f, false);
  Step(f, false);
  EXPECT_EQ(f->GetPosition().y, 0.0f);
  EXPECT_EQ(f->GetState(), GM_FLOOR_IDLE);
}

TEST_F(GimmickFloor, ADamageWallTouchingThePlayerHurtsItEvery60Frames) {
  auto* w = Make<PutDamageKabe>(kKabe);
  ASSERT_NE(w->GetSlot(CStageObject::SLOT_ATTACK).link, nullptr);
  EXPECT_EQ(w->GetPower().life, 300);
  EXPECT_EQ(w->GetPower().attribute, 1);
  EXPECT_EQ(w->GetPower().rateClass, 127);
  std::vector<int> hits;
  s32 last = 0;
  for (int frame = 0; frame <= 130; ++frame) {
    Place(player_, {0, 0, 0, 1});
    w->Main();
    if (w->GetHitFlag() && !last) hits.push_back(frame);
    last = w->GetHitFlag();
  }
  EXPECT_EQ(hits, (std::vector<int>{0, 60, 120}));
}

TEST_F(GimmickFloor, AnAreaTriggerApproachedTwiceMakesOneFloor) {
  auto* t = Make<PutAreaAppearYuka>(kKadou);
  ASSERT_NE(t->GetSlot(CStageObject::SLOT_AREA).link, nullptr);
  EXPECT_EQ(CountChildren<PutKadouYuka>(t), 0);
  EXPECT_EQ(t->CallApproach(nullptr), 1);
  EXPECT_EQ(t->CallApproach(nullptr), 1);
  EXPECT_EQ(CountChildren<PutKadouYuka>(t), 1);
  EXPECT_EQ(t->GetSpawned(), 1);
}

TEST_F(GimmickFloor, TheBossFloorAppearsOnceTheBossStandsItAndItsEndClearsTheSignal) {
  Tazrel_Flag = 0;
  auto* t = Make<PutTazrelAppearYuka>(kKadou);
  t->Main();
  EXPECT_EQ(CountChildren<PutKadouYuka>(t), 0);
  MG_StandTazrelYuka();
  EXPECT_EQ(Tazrel_Flag, 1);
  t->Main();
  t->Main();
  EXPECT_EQ(CountChildren<PutKadouYuka>(t), 1);
  delete t;
  EXPECT_EQ(Tazrel_Flag, 0);
}

TEST_F(GimmickFloor, TheTableRowMakesTheMovingFloorOfANamedElement) {
  int n = 0;
  for (TlTask* c = area_->GetChild(); c; c = c->GetNext()) {
    auto* k = dynamic_cast<PutKadouYuka*>(c);
    if (!k) continue;
    ++n;
    EXPECT_EQ(k->GetElement(), ElementOf(kNamedKadou));
  }
  EXPECT_EQ(n, 1);
}

// A moving floor with nothing but a floor 20 across, going +100 in x over 100 frames a leg and
// turning 16 a frame, and a falling floor of the same shape sinking 100 over 100 frames.
constexpr u32 kFloorOnlyPackage = 14;
constexpr u16 kCarryingKadou = kFirstTestElement;
constexpr u16 kCarryingRakka = kFirstTestElement + 1;

fixture::ByteVec FloorOnlyPackage() {
  fixture::ColObjectSpec o;
  o.model = fixture::ColStripModel({{{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}, {10, 0, 10}}}, 0x00020001);
  fixture::ModelPackage p;
  p.id = kFloorOnlyPackage;
  p.models = std::vector<fixture::ByteVec>{fixture::BuildVmdl(fixture::UnlitQuadModel())};
  p.extra = std::vector<fixture::ByteVec>{fixture::ColImage({}, {fixture::ColMeshChunk("CGFL", {o})})};
  return fixture::BuildModelPackage(p);
}

class CarryingFloor : public GimmickStage {
 protected:
  void SetUp() override {
    Start({Element(kCarryingKadou, Params(kFloorOnlyPackage, {100, 0, 0, 100, 16, 0, 107})),
           Element(kCarryingRakka, Params(kFloorOnlyPackage, {0, -100, 0, 100, 0, 50, 0, 0}))},
          {FloorOnlyPackage()});
    player_ = MakePlayer();
  }
  CPlayer* player_ = nullptr;
};

// A player standing still on the moving floor goes where it goes and turns as it turns, standing
// on it throughout, where a player left behind would be off its edge within ten frames. The player
// steps before the floor in a frame, so it rides the floor's step of the frame before: it keeps 5
// from where the floor stood then, while the floor turns that offset 16 a frame.
TEST_F(CarryingFloor, AMovingFloorCarriesThePlayerStandingOnIt) {
  auto* k = Make<PutKadouYuka>(kCarryingKadou);
  Place(player_, {5, 0, 0, 1});
  // Landed in the first frame, it rides from the second.
  run_->Frame();
  run_->Frame();
  ASSERT_EQ(player_->CheckLand(), 1);
  const s32 firstYaw = player_->GetRotation()->y;
  s32 yaw = firstYaw;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const KdPoint floorNow = k->GetPosition();
    run_->Frame();
    const KdPoint p = *player_->GetPosition();
    ASSERT_EQ(player_->CheckLand(), 1);
    ASSERT_NEAR(p.y, 0.0f, 1e-3f);
    ASSERT_NEAR(std::hypot(p.x - floorNow.x, p.z - floorNow.z), 5.0f, 0.01f);
    ASSERT_NEAR(player_->GetRotation()->y - yaw, 16, 1);  // the facing turned back into angles
    yaw = player_->GetRotation()->y;
  }
  EXPECT_GE(yaw - firstYaw, 15 * 40);
  // Turned about 3.5 degrees about the floor: the offset has left the x axis.
  EXPECT_GT(std::fabs(player_->GetPosition()->z), 0.2f);
  EXPECT_GT(k->GetPosition().x, 40.0f);
}

// A player standing on the falling floor sets it sinking and goes down with it, standing on it.
TEST_F(CarryingFloor, AFallingFloorTakesThePlayerStandingOnItDown) {
  auto* f = Make<PutRakkaYuka>(kCarryingRakka);
  Place(player_, {5, 0, 0, 1});
  ASSERT_TRUE(run_->RunUntil([f] { return f->GetState() == GM_FLOOR_OUTBOUND; }, 5));
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    run_->Frame();
    ASSERT_EQ(f->GetState(), GM_FLOOR_OUTBOUND);
    ASSERT_EQ(player_->CheckLand(), 1);
    ASSERT_NEAR(player_->GetPosition()->y, f->GetPosition().y, 1.01f);
    ASSERT_NEAR(player_->GetPosition()->x, 5.0f, 1e-3f);
  }
  EXPECT_LT(player_->GetPosition()->y, -35.0f);
}

}  // namespace
