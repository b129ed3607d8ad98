// The boss gauge played as a timeline of task frames: its fade, the bar's growth, life changes with
// their flash pieces and shakes, the eye at life 0, pairs of bars and gauges destroyed under a
// flashing piece; checked through the recorded draw entries and the software GS frame.
#include "game/frontend/boss_gauge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/frontend/hud_texture_pack.h"
#include "screen2d_fixture.h"
#include "support/error_lines.h"
#include "support/formats/texture_container_builder.h"

namespace {

using gametest::kBackground;

class BossGauge : public gametest::Screen2D {
 protected:
  void SetUp() override {
    Screen2D::SetUp();
    // A plain dark grey 16 x 16 boss image: the bar adds onto the frame without saturating.
    image_ = std::make_unique<fixture::EeImage>(texfix::VtexContainer(
        {texfix::VtsfChunk(texfix::Native8(16, 16, {{0x40, 0x40, 0x40, 0x80}}, std::vector<u8>(256, 0)))}));
    buff_boss = image_->Data();
  }
  void TearDown() override {
    system_.reset();
    buff_boss = nullptr;
    image_.reset();
    Screen2D::TearDown();
  }
  // One game frame: Main phase, Draw phase, the frame shown; answers the quad lists recorded (each
  // records a Z-buffer clear and the list).
  int Frame() {
    system_->ExecMain();
    system_->ExecDraw();
    const int n = env().GetEntryNum() / 2;
    Show(kBackground);
    system_->ExecCleanUp();
    return n;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // A single gauge of 1000 hit points, grown to full length (9 frames of fade-in, 30 of growth).
  DrawBossGauge* Shown() {
    DrawBossGauge* g = CreateBossGauge(root_, 1000, 0);
    Frames(39);
    return g;
  }
  std::unique_ptr<fixture::EeImage> image_;
};

TEST_F(BossGauge, FadesInOverEightFramesThenGrowsThirtyFramesToFullLength) {
  DrawBossGauge* g = CreateBossGauge(root_, 1000, 0);
  ASSERT_NE(bossTex, nullptr);
  DrawGauge* bar = g->GetBar();
  for (int f = 1; f <= 8; ++f) {
    Frame();
    EXPECT_EQ(g->GetFrameAlpha(), 30 * f) << f;
    EXPECT_EQ(g->GetState(), 0) << f;
    EXPECT_EQ(bar->GetState(), 0) << f;
  }
  EXPECT_EQ(Frame(), 4);  // emblem, frame, bar, eye
  EXPECT_EQ(g->GetFrameAlpha(), 255);
  EXPECT_EQ(g->GetState(), 2);
  EXPECT_EQ(bar->GetState(), 1);
  EXPECT_FLOAT_EQ(bar->GetBarEnd(), 73);
  Frames(29);
  EXPECT_EQ(bar->GetState(), 1);
  EXPECT_NEAR(bar->GetBarEnd(), 73 + 29 * 16.666666f, 0.01f);
  EXPECT_EQ(bar->GetBarAlpha(), 8 * 29);
  Frame();
  EXPECT_EQ(bar->GetState(), 2);
  EXPECT_EQ(bar->GetBarEnd(), 572);
  EXPECT_EQ(bar->GetBarTop(), 18);
  EXPECT_EQ(bar->GetBarAlpha(), 255);
  EXPECT_EQ(bar->GetEyeAlpha(), 240);
}

TEST_F(BossGauge, LifeChangeDuringGrowthIsOverwrittenByTheFullLength) {
  DrawBossGauge* g = CreateBossGauge(root_, 1000, 0);
  Frames(20);
  g->SetBossHP(500);
  EXPECT_EQ(g->GetBar()->GetBarEnd(), 322);
  Frames(19);
  EXPECT_EQ(g->GetBar()->GetBarEnd(), 572);
}

TEST_F(BossGauge, LossMovesTheBarEndFlashesThePieceAndShakesFromTheNextFrame) {
  DrawBossGauge* g = Shown();
  g->SetBossHP(500);
  EXPECT_EQ(g->GetBar()->GetBarEnd(), 322);
  EXPECT_EQ(OfudaShakeCount, 15);
  // The shake is taken at the end of the Main phase and runs 15 frames from the next one.
  EXPECT_EQ(Frame(), 5);  // the flash piece is drawn too
  EXPECT_EQ(g->GetShakeCount(), 15);
  EXPECT_EQ(OfudaShakeCount, 0);
  for (int f = 2; f <= 16; ++f) {
    EXPECT_EQ(Frame(), 5) << f;
    EXPECT_EQ(g->GetShakeCount(), 16 - f) << f;
  }
  EXPECT_EQ(Frame(), 4);  // the piece ended in its 17th frame
  // The same life again changes nothing.
  g->SetBossHP(500);
  EXPECT_EQ(OfudaShakeCount, 0);
  EXPECT_EQ(Frame(), 4);
  EXPECT_EQ(g->GetShakeCount(), 0);
  // A rise flashes a mirrored piece, drawn all the same.
  g->SetBossHP(600);
  EXPECT_EQ(g->GetBar()->GetBarEnd(), 372);
  EXPECT_EQ(Frame(), 5);
}

TEST_F(BossGauge, BarEndIsDrawnWhereTheLifeEnds) {
  DrawBossGauge* g = Shown();
  g->SetBossHP(500);
  Frames(40);  // past the shake and the flash
  system_->ExecMain();
  system_->ExecDraw();
  Show(kBackground);
  // The bar adds red (its green runs from red to orange) onto the frame up to x 322.
  const u32 frame = ScreenPixel(400, 24);
  EXPECT_GT(ScreenPixel(200, 24) & 0xFF, frame & 0xFF);
  EXPECT_GT(ScreenPixel(318, 24) & 0xFF, frame & 0xFF);
  EXPECT_EQ(ScreenPixel(326, 24), frame);
  EXPECT_EQ(ScreenPixel(560, 24), frame);
}

TEST_F(BossGauge, LifeZeroBurnsTheEyeFlaresItAndFadesTheGaugeOut) {
  DrawBossGauge* g = Shown();
  DrawGauge* bar = g->GetBar();
  g->SetBossHP(0);
  EXPECT_EQ(bar->GetState(), 3);
  EXPECT_EQ(bar->GetEyeAlpha(), 255);
  Frames(14);
  EXPECT_EQ(bar->GetState(), 3);
  Frame();
  EXPECT_EQ(bar->GetState(), 4);
  EXPECT_NEAR(bar->GetEyeWidth(), 16 + 15 * 0.53333336f, 0.001f);
  Frames(28);
  EXPECT_EQ(bar->GetState(), 4);
  Frame();
  EXPECT_EQ(bar->GetState(), 5);
  EXPECT_EQ(bar->GetEyeAlpha(), 0);
  // The gauge saw hit points 0 in the first of these frames and fades over the next 15.
  EXPECT_EQ(g->GetState(), 4);
}

TEST_F(BossGauge, GaugeFadesOutOverFifteenFrames) {
  DrawBossGauge* g = Shown();
  g->SetBossHP(0);
  Frame();
  EXPECT_EQ(g->GetState(), 3);
  EXPECT_EQ(g->GetFrameAlpha(), 255);
  for (int f = 1; f <= 14; ++f) {
    Frame();
    EXPECT_EQ(g->GetFrameAlpha(), 255 - 15 * f) << f;
  }
  Frame();
  EXPECT_EQ(g->GetFrameAlpha(), 0);
  EXPECT_EQ(g->GetState(), 4);
}

TEST_F(BossGauge, PairKeepsFrameAndEmblemWhileTheSecondBarHasLife) {
  DrawBossGauge* g = CreateBossGauge(root_, 1000, 1);
  auto* second = new TlTask(root_);
  DrawGauge* bar2 = CreateBossGauge02(second, 800);
  ASSERT_NE(bar2, nullptr);
  EXPECT_EQ(CreateBossGauge02(second, 5), bar2);
  EXPECT_EQ(bar2->GetGaugeHP(), 800);
  Frames(39);
  EXPECT_EQ(bar2->GetBarEnd(), 572);
  g->SetBossHP(0);
  Frames(40);
  EXPECT_EQ(g->GetState(), 2);
  EXPECT_EQ(g->GetFrameAlpha(), 255);
  EXPECT_EQ(g->GetShakeCount(), 15);  // taken, but not run down while waiting
  bar2->SetBossHP(400);
  EXPECT_EQ(bar2->GetBarEnd(), 322);
  bar2->SetBossHP(0);
  Frame();
  EXPECT_EQ(g->GetState(), 3);
  second->Kill();
  Frame();
  EXPECT_EQ(bossGauge02, nullptr);
}

TEST_F(BossGauge, DestroyedGaugeLeavesNoDrawingUntilANewGaugeIsMade) {
  auto* boss1 = new TlTask(root_);
  auto* boss2 = new TlTask(root_);
  CreateBossGauge(boss1, 1000, 1);
  DrawGauge* bar2 = CreateBossGauge02(boss2, 1000);
  Frames(39);
  bar2->SetBossHP(500);  // its flash piece runs 17 frames
  Frame();
  boss1->Kill();
  system_->ExecCleanUp();
  EXPECT_EQ(Frame(), 0);  // the first gauge is gone and with it the texture the piece was made with
  EXPECT_EQ(bossTex, nullptr);
  EXPECT_EQ(Frame(), 0);
  CreateBossGauge(boss1 = new TlTask(root_), 1000, 0);
  EXPECT_EQ(Frame(), 7);  // emblem, frame, bar, eye; second bar, eye, flash piece
  boss2->Kill();
  Frame();
}

TEST_F(BossGauge, ZeroHitPointsAtCreationMakeAnEmptyBar) {
  DrawBossGauge* g = CreateBossGauge(root_, 0, 0);
  Frames(39);
  EXPECT_EQ(g->GetBar()->GetBarEnd(), 572);
  g->SetBossHP(5);
  EXPECT_EQ(g->GetBar()->GetBarEnd(), 72 + 2500);
  g->SetBossHP(0);
  EXPECT_EQ(g->GetBar()->GetBarEnd(), 72);
  Frame();
}

TEST_F(BossGauge, MissingImageMakesNoTextureAndDrawsNothing) {
  buff_boss = nullptr;
  DrawBossGauge* g = CreateBossGauge(root_, 1000, 0);
  EXPECT_EQ(bossTex, nullptr);
  Frames(39);
  g->SetBossHP(500);
  EXPECT_EQ(g->GetBar()->GetBarEnd(), 322);
  EXPECT_EQ(Frame(), 0);
}

// A damaged image is refused by the file the resident pack came from, once, and makes no texture.
TEST_F(BossGauge, ADamagedImageIsRefusedByThePacksFileAndMakesNoTexture) {
  fixture::EeImage damaged(texfix::VtexContainer({}));
  buff_boss = damaged.Data();
  testsupport::ErrorLines lines;
  CreateBossGauge(root_, 1000, 0);
  EXPECT_EQ(bossTex, nullptr);
  EXPECT_EQ(lines.Get(), std::vector<std::string>{"SYSTEM.BDA: no texture chunk."});
  Frames(39);
  buff_boss = nullptr;
}

}  // namespace
