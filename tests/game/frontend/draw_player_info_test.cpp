// The player HUD with a player on a running stage: its displays by character and stage, the base
// shake, draw-stop freezing and resuming the displays, and the warning sound at 0 slash points.
#include "game/frontend/draw_player_info.h"

#include <gtest/gtest.h>

#include "../objects/player_fixture.h"
#include "game/frontend/hp_info.h"
#include "game/frontend/kunai_coin.h"
#include "game/game_system.h"
#include "game/sound_cont.h"

namespace {

class PlayerHud : public playertest::PlayerStage {
 protected:
  void TearDown() override {
    SetPlayingPCNo(0);
    PlayerStage::TearDown();
  }
  // A HUD of its own under a new player, made for the character in the stage.
  DrawPlayerInfo* Hud(u8 character, s16 stage, int hp = 1000, int slash = 300) {
    SetPlayingPCNo(character);
    SetCrntStageCntl(stage, 0, 0);
    CPlayer* p = Make();
    return new DrawPlayerInfo(p, hp, slash);
  }
};

TEST_F(PlayerHud, DisplaysByCharacterAndStage) {
  struct Case {
    u8 character;
    s16 stage;
    bool slash, kunai;
  };
  const Case cases[] = {{0, 1, false, true}, {0, 2, true, true}, {1, 1, true, true},
                        {1, 2, true, true},  {2, 1, false, false}, {2, 2, false, false}};
  for (const Case& c : cases) {
    DrawPlayerInfo* hud = Hud(c.character, c.stage);
    EXPECT_NE(hud->GetTateInfo(), nullptr);
    EXPECT_NE(hud->GetHPInfo(), nullptr);
    EXPECT_NE(hud->GetMakimono(), nullptr);
    EXPECT_EQ(hud->GetSlashInfo() != nullptr, c.slash) << int{c.character} << " " << c.stage;
    EXPECT_EQ(hud->GetKunaiInfo() != nullptr, c.kunai) << int{c.character} << " " << c.stage;
    // Without the displays the setters keep the creation values.
    hud->SetSLASHP(100);
    hud->SetKunaiNum(5);
    EXPECT_EQ(hud->GetSLASHP(), c.slash ? 100 : 300);
    EXPECT_EQ(hud->GetKunaiNum(), c.kunai ? 5 : -1);
  }
}

TEST_F(PlayerHud, HeavyHitsShakeTheBaseSixteenFrames) {
  DrawPlayerInfo* hud = Hud(1, 2);
  // The base is 108 wide until the first frame end, 112 from then on.
  EXPECT_EQ(hud->GetBaseQuad()[2].x, 120);
  hud->DrawOut();
  EXPECT_EQ(hud->GetBaseQuad()[2].x, 124);
  EXPECT_EQ(hud->GetBaseQuad()[3].y, 402);
  struct Step {
    int hp;
    int shakeAfterSet;
    int frameEnds;
    int shakeAfter;
  };
  const Step steps[] = {
      {900, 16, 15, 1},  // a drop of exactly 100
      {950, 1, 0, 1},    // a rise lets the shake run on
      {851, 0, 0, 0},    // a drop of 99 ends it
      {700, 16, 16, 0},
  };
  for (const Step& s : steps) {
    hud->SetHP(s.hp);
    EXPECT_EQ(hud->GetShakeCount(), s.shakeAfterSet) << s.hp;
    for (int f = 0; f < s.frameEnds; ++f) hud->DrawOut();
    EXPECT_EQ(hud->GetShakeCount(), s.shakeAfter) << s.hp;
  }
}

TEST_F(PlayerHud, DrawStopFreezesEveryDisplayAndTheyResume) {
  DrawPlayerInfo* hud = Hud(1, 2);
  hud->SetKunaiNum(9);
  run_->Frame();
  hud->SetKunaiNum(8);  // a bundle opens: its singles fan up over 8 frames
  run_->Frame();
  hud->SetDrawStop(1);
  run_->Frame();  // the displays' Main of this frame ran before the stop
  const f32 fanning = hud->GetKunaiInfo()->GetIcon(1).pos.y;
  const int lit = hud->GetHPInfo()->GetCell(0).color.a;
  for (int f = 0; f < 5; ++f) run_->Frame();
  EXPECT_NE(hud->GetCondition() & TL_TASK_SLEEP_CHILD, 0u);
  EXPECT_EQ(hud->GetKunaiInfo()->GetIcon(1).pos.y, fanning);
  EXPECT_EQ(hud->GetHPInfo()->GetCell(0).color.a, lit);
  hud->SetDrawStop(0);
  run_->Frame();  // awake at the frame end
  run_->Frame();
  EXPECT_EQ(hud->GetCondition() & TL_TASK_SLEEP_CHILD, 0u);
  EXPECT_EQ(hud->GetKunaiInfo()->GetIcon(1).pos.y, fanning - 2);
  EXPECT_EQ(hud->GetHPInfo()->GetCell(0).color.a, lit + 2);
}

TEST_F(PlayerHud, WarningSoundEveryHundredTwentyFramesAtZeroSlashPoints) {
  DrawPlayerInfo* hud = Hud(2, 2, 1000, 0);
  SoundCont* sound = gameSystem->GetSoundCont();
  ASSERT_NE(sound, nullptr);
  // Up to the first request, then one every 120 frames.
  for (int f = 0; f < 120 && (f == 0 || hud->GetWarningCount() != 0); ++f) hud->Main();
  EXPECT_EQ(hud->GetWarningCount(), 0);
  EXPECT_EQ(sound->GetSpoolSlot(0).se, 7);
  run_->Frame();
  for (int round = 0; round < 2; ++round) {
    const int start = hud->GetWarningCount();
    for (int f = start + 1; f < 120; ++f) {
      hud->Main();
      ASSERT_EQ(hud->GetWarningCount(), f);
    }
    hud->Main();
    EXPECT_EQ(hud->GetWarningCount(), 0);
    EXPECT_EQ(sound->GetSpoolSlot(0).se, 7);
    EXPECT_EQ(sound->GetSpoolSlot(0).volume, 127);
    run_->Frame();  // the request goes out
  }
  // With slash points the counter keeps its value.
  DrawPlayerInfo* armed = Hud(1, 2, 1000, 50);
  for (int f = 0; f < 200; ++f) armed->Main();
  EXPECT_EQ(armed->GetWarningCount(), 0);
}

}  // namespace

namespace {

TEST_F(PlayerHud, DrainFlowsAtZeroSlashPointsForCharactersWithASword) {
  struct Case {
    u8 character;
    s16 stage;
    bool drain;
  };
  const Case cases[] = {{1, 1, true}, {0, 2, true}, {0, 1, false}, {2, 2, false}};
  for (const Case& c : cases) {
    DrawPlayerInfo* hud = Hud(c.character, c.stage, 1000, 0);
    GetStagePlayer()->SetSecond(0);
    hud->GetHPInfo()->Main();
    EXPECT_EQ(hud->GetHPInfo()->GetDrain() != nullptr, c.drain) << int{c.character} << " " << c.stage;
    GetStagePlayer()->SetSecond(40);
    hud->GetHPInfo()->Main();
    EXPECT_EQ(hud->GetHPInfo()->GetDrain(), nullptr) << int{c.character} << " " << c.stage;
  }
}

}  // namespace
