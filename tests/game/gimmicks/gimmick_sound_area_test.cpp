// Sound areas in a running stage: one "MG_PutSE" per run, volume 0 playing nothing, the music
// area's 10-frame hold on entering and leaving, its take-over of track 1, stream indices past the
// two names, and the box area against the player's body.
#include <gtest/gtest.h>

#include <cstring>

#include "game/adx_control.h"
#include "game/game_system.h"
#include "game/gimmicks/gm_sound_areas.h"
#include "gimmick_fixture.h"

namespace {

using namespace gimmicktest;

constexpr u16 kSeLoud = kFirstTestElement;        // SE 6 at volume 100
constexpr u16 kSeSilent = kFirstTestElement + 1;  // volume 0
constexpr u16 kAdx = kFirstTestElement + 2;       // stream 0 at volume 100
constexpr u16 kAdxSilent = kFirstTestElement + 3; // stream 1 at volume 0
constexpr u16 kAdxPast = kFirstTestElement + 4;   // stream 2: no such name
constexpr u16 kSeBox = kFirstTestElement + 5;     // a box of 20 around the origin

std::vector<f32> Box(f32 se, f32 volume) { return {se, volume, -10, -10, -10, 20, 20, 20}; }

class GimmickSoundArea : public GimmickStage {
 protected:
  void SetUp() override {
    Start({Element(kSeLoud, Params(kShapesPackage, Box(6, 100))), Element(kSeSilent, Params(kShapesPackage, Box(6, 0))),
           Element(kAdx, Params(0, Box(0, 100))), Element(kAdxSilent, Params(0, Box(1, 0))),
           Element(kAdxPast, Params(0, Box(2, 100))), Element(kSeBox, Params(0, Box(6, 100)))});
    adx_ = gameSystem->GetAdxControll();
    ASSERT_NE(adx_, nullptr);
  }
  // Frames of the music area with the player inside or outside.
  void Run(PutAdxCreateArea* a, bool inside, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (inside) a->CallApproach(nullptr);
      a->Main();
    }
  }
  const char* Track1() const {
    AdxPlayerTask* t = adx_->GetTrack(GM_ADX_AREA_TRACK);
    return t ? t->GetFileName() : nullptr;
  }
  AdxControll* adx_ = nullptr;
};

TEST_F(GimmickSoundArea, OnlyTheFirstPutSEOfTheRunMakesAnything) {
  auto count = [&] {
    int n = 0;
    for (TlTask* c = area_->GetChild(); c; c = c->GetNext()) n += dynamic_cast<PutSE*>(c) ? 1 : 0;
    return n;
  };
  const int before = count();
  MG_PutSE(area_, map_, ElementOf(kSeLoud));
  const int first = count() - before;
  EXPECT_LE(first, 1);  // an earlier test of the run may have made the one
  MG_PutSE(area_, map_, ElementOf(kSeLoud));
  EXPECT_EQ(count() - before, first);
}

TEST_F(GimmickSoundArea, AVolumeOfZeroNeverStartsASoundOrAStream) {
  MakePlayer();
  auto* se = Make<PutSE>(kSeSilent);
  EXPECT_EQ(se->GetLoopPlaying(), 1);  // marked playing until a frame outside
  se->Main();
  EXPECT_EQ(se->GetLoopPlaying(), 0);
  for (int i = 0; i < 5; ++i) {
    se->CallApproach(nullptr);
    se->Main();
    se->MainOut();
  }
  EXPECT_EQ(se->GetLoopPlaying(), 0);
  EXPECT_EQ(se->GetLoopVoice(), -1);

  auto* a = Make<PutAdxCreateArea>(kAdxSilent);
  Run(a, true, 30);
  EXPECT_EQ(a->GetPlaying(), 0);
  EXPECT_EQ(adx_->IsFreeTrack(GM_ADX_AREA_TRACK), 1);
}

TEST_F(GimmickSoundArea, ALoopAreaFadesItsSoundInAndOutOver600Ms) {
  ASSERT_NO_FATAL_FAILURE(LoadEffectBank());
  MakePlayer();
  auto* se = Make<PutSE>(kSeLoud);
  // Marked playing at first: the first frame outside stops nothing and starts no fade.
  EXPECT_TRUE(VoiceCommands([&] { se->Main(); }).empty());
  EXPECT_EQ(se->GetChild(), nullptr);
  auto in = VoiceCommands([&] {
    se->CallApproach(nullptr);
    se->Main();
  });
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].code, KD_SOUND_CMD_SE_START);
  EXPECT_TRUE(Ramped(in[1], 100, GM_SE_AREA_FADE_MS));
  se->MainOut();
  // Leaving: a fade-out task under the area takes the voice down.
  se->Main();
  EXPECT_EQ(se->GetLoopPlaying(), 0);
  EXPECT_NE(se->GetChild(), nullptr);
}

TEST_F(GimmickSoundArea, TheStreamStartsTenFramesAfterEntryAndShortAbsencesChangeNothing) {
  MakePlayer();
  auto* a = Make<PutAdxCreateArea>(kAdx);
  ASSERT_NE(a->GetBoxLink(), nullptr);
  EXPECT_EQ(a->GetBoxLink()->owner, a);
  Run(a, false, 3);
  Run(a, true, 10);
  EXPECT_EQ(a->GetPlaying(), 0);
  EXPECT_EQ(Track1(), nullptr);
  Run(a, true, 1);
  EXPECT_EQ(a->GetPlaying(), 1);
  ASSERT_NE(Track1(), nullptr);
  EXPECT_STREQ(Track1(), "bgm01_00_02e.adx");
  AdxPlayerTask* playing = adx_->GetTrack(GM_ADX_AREA_TRACK);
  // Out for 9 frames and back: the same stream plays on.
  Run(a, false, 9);
  Run(a, true, 20);
  EXPECT_EQ(a->GetPlaying(), 1);
  EXPECT_EQ(adx_->GetTrack(GM_ADX_AREA_TRACK), playing);
  // Out for 11 frames: faded out.
  Run(a, false, 11);
  EXPECT_EQ(a->GetPlaying(), 0);
}

TEST_F(GimmickSoundArea, AnotherStreamOnTrackOneIsReplacedWhenTheAreaStarts) {
  MakePlayer();
  ASSERT_EQ(AdxRequest("other.adx", 1, 1, GM_ADX_AREA_TRACK), GM_ADX_AREA_TRACK);
  ASSERT_STREQ(Track1(), "other.adx");
  auto* a = Make<PutAdxCreateArea>(kAdx);
  Run(a, true, 11);
  EXPECT_EQ(a->GetPlaying(), 1);
  EXPECT_STREQ(Track1(), "bgm01_00_02e.adx");
}

TEST_F(GimmickSoundArea, AStreamIndexPastTheTwoNamesPlaysNothing) {
  MakePlayer();
  auto* a = Make<PutAdxCreateArea>(kAdxPast);
  Run(a, true, 20);
  EXPECT_EQ(a->GetPlaying(), 0);
  EXPECT_EQ(Track1(), nullptr);
}

TEST_F(GimmickSoundArea, TheBoxAreaIsInsideWhileThePlayersBodyTouchesIt) {
  CPlayer* player = MakePlayer();
  auto* b = Make<PutSECreateArea>(kSeBox);
  ASSERT_NE(b->GetBoxLink(), nullptr);
  EXPECT_EQ(b->GetBox().p.x, -10.0f);
  EXPECT_EQ(b->GetBox().v[1].y, 20.0f);
  b->Main();
  EXPECT_EQ(b->GetInside(), 1) << "player at " << player->GetPosition()->x;
  // Away from the player's body (the box written in world space).
  auto* far = new PutSECreateArea(area_, map_, ElementOf(kSeBox));
  KdCollisionParahexa box = far->GetBox();
  box.p.x = 1000.0f;
  colDataSetDirectBox(far->GetBoxLink()->data, &box);
  far->Main();
  EXPECT_EQ(far->GetInside(), 0);
}

}  // namespace
