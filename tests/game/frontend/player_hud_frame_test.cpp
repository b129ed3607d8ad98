// The player HUD drawn on the software GS without a stage: the base at (12, 290) and the
// hit-point flames lighting along its arc.
#include <gtest/gtest.h>

#include "game/frontend/draw_player_info.h"
#include "game/frontend/hud_texture_pack.h"
#include "screen2d_fixture.h"
#include "support/formats/texture_container_builder.h"

namespace {

class PlayerHudFrame : public gametest::Screen2D {
 protected:
  void SetUp() override {
    Screen2D::SetUp();
    pack_ = std::make_unique<fixture::EeImage>(texfix::HudTexturePack(texfix::HudCellSheets()));
    SeparateTextureData(pack_->Data(), pack_->Size());
  }
  void TearDown() override {
    system_.reset();
    SeparateTextureData(nullptr);
    pack_.reset();
    Screen2D::TearDown();
  }
  void Frame() {
    system_->ExecMain();
    system_->ExecDraw();
    Show(gametest::kBackground);
    system_->ExecCleanUp();
  }
  std::unique_ptr<fixture::EeImage> pack_;
};

TEST_F(PlayerHudFrame, BaseAtItsCornerAndFlamesLightAlongTheArc) {
  new DrawPlayerInfo(root_, 1000, 300);
  Frame();
  EXPECT_NE(ScreenPixel(14, 292), gametest::kBackground);
  EXPECT_EQ(ScreenPixel(9, 292), gametest::kBackground);
  EXPECT_EQ(ScreenPixel(14, 287), gametest::kBackground);
  // Flame centres from (48, 370) to (110, 346): unlit in the first frame, lit once faded in.
  const u32 first = ScreenPixel(48, 370), last = ScreenPixel(110, 346);
  for (int f = 0; f < 240; ++f) Frame();
  EXPECT_NE(ScreenPixel(48, 370), first);
  EXPECT_NE(ScreenPixel(110, 346), last);
}

}  // namespace
