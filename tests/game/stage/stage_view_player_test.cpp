// The player's viewer: the character package loaded from the disc, the player created at the
// stage control's own position and y angle with its pad off and registered with the stage; a
// package that is missing or fails the player's check gives no player.
#include <gtest/gtest.h>

#include <memory>

#include "../game_fixture.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_cntl.h"
#include "game/stage/stage_view.h"
#include "support/formats/player_package_builder.h"
#include "support/formats/stage_volume_builder.h"
#include "support/game/stage_run.h"

namespace {

struct Case {
  const char* what;
  bool on_disc;
  bool motion_end;  // false: the package fails the player's check
  bool named;
  bool player;
  bool cut = false;  // the file ends before its container does
  bool refused = false;  // the file is said to be refused
};

class StageViewPlayerTest : public testing::TestWithParam<Case> {};

TEST_P(StageViewPlayerTest, CreatesThePlayerAtTheStageStartWithItsPadOff) {
  const Case& c = GetParam();
  bootfix::BootDisc disc = gametest::StageDisc({fixture::StageAreaSpec{}});
  if (c.on_disc) {
    fixture::PlayerPackage p;
    p.motion_end = c.motion_end;
    fixture::ByteVec bytes = fixture::BuildPlayerPackage(p);
    if (c.cut) bytes.resize(bytes.size() / 2);
    disc.volume_files.emplace_back("player00.tld", std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  gametest::StageRun run(disc);
  ASSERT_TRUE(run.started());
  StageCntl* cntl = run.Create(1, 2, 0, STAGE_MODE_DEBUG, 0xC0000000u);
  ASSERT_TRUE(run.RunUntilPlay(cntl));
  const KdPoint start{3, 4, 5, 1};
  cntl->SetOwnPos(&start);
  cntl->GetOwnRot()->Set(0, 0x2000, 0);

  auto* viewer = new StageViewPlayer(run.root(), c.named ? "player00.tld" : nullptr, nullptr, nullptr);
  testing::internal::CaptureStdout();
  const bool ran = run.RunUntil([&] { return viewer->GetPhase() == 100; }, 300);
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ran);
  EXPECT_EQ(Occurrences(said, "player00.tld was refused (damaged data)."), c.refused ? 1 : 0) << said;
  CPlayer* player = viewer->GetPlayer();
  EXPECT_EQ(player != nullptr, c.player);
  EXPECT_EQ(GetStagePlayer(), player);
  if (player) {
    EXPECT_FLOAT_EQ(player->GetPosition()->x, 3);
    EXPECT_FLOAT_EQ(player->GetPosition()->y, 4);
    EXPECT_FLOAT_EQ(player->GetPosition()->z, 5);
    EXPECT_EQ(player->GetRotation()->y, 0x2000);
    EXPECT_EQ(player->GetPadEnable(), 0);
  }
  viewer->SetPhase(999);
  run.Frame();
}

INSTANTIATE_TEST_SUITE_P(Packages, StageViewPlayerTest,
                         testing::Values(Case{"a playable package", true, true, true, true},
                                         Case{"no package on the disc", false, true, true, false},
                                         Case{"a package failing the check", true, false, true, false, false, true},
                                         Case{"no name", true, true, false, false},
                                         Case{"a package cut short", true, true, true, false, true, true}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.what;
                           for (char& ch : n) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

}  // namespace
