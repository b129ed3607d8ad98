// An environment on a running rendering layer with the texture system started, for recording
// and drawing primitives; helpers to read the frame the next frame start draws.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "env_fixture.h"
#include "dma/dma.h"
#include "gs/gs.h"
#include "quova/qvTexMem.h"
#include "quova/qv_texture.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_primitive.h"
#include "veldra/vd_system.h"
#include "veldra/vd_texture.h"

namespace veldratest {

class PrimitiveScene : public EnvTest {
 protected:
  void SetUp() override {
    EnvTest::SetUp();
    qvSetPaletteAddr(0x2F0000);
    qvSetTexAddr(0x300000);
    qvInitTextureEx(manage_.data(), 64, system_.data(), 64);
    ASSERT_EQ(VdTextureSystemInit(nullptr), 1);
    // The debug environment's Z clear at the frame end touches only the pixel (0, 0). Its screen
    // is the renderer's last one when the next frame's environment, which has none, draws: it
    // keeps the start-up projection (distance 500 around the centre) for that environment.
    VdScreen* debug = _vdSystemGetDebugEnv()->GetScreen();
    debug->SetRect(0, 0, 0, 0);
    debug->_vd_distance = 500;
  }
  void TearDown() override {
    VdTextureSystemFinish();
    qvInitTextureEx(nullptr, 0, nullptr, 0);  // the tables are this fixture's
    EnvTest::TearDown();
  }

  // Odd frames draw with draw0 (640 x 224 PSMCT32 at page 70), even ones with draw1 (page 0).
  // FRAME mode: screen line y is GS line y / 2.
  u32 FrameBlock() const { return (drawn_frame_ & 1) ? 70 * 32 : 0; }
  u32 Pixel(u32 x, u32 line) const { return gs::ReadPixel(gs::PSMCT32, FrameBlock(), 10, x, line) & 0xFFFFFF; }
  void Fill(u32 rgb) const {
    for (u32 y = 0; y < 224; ++y) {
      for (u32 x = 0; x < 640; ++x) gs::WritePixel(gs::PSMCT32, FrameBlock(), 10, x, y, 0x80000000u | rgb);
    }
  }
  // Renders the environment, ends the frame, fills the frame with `background` and starts the
  // next frame, which draws the lists. Scenes drawn frame after frame clear the Z buffer first.
  void DrawFrame(u32 background, int clear_z = 0) {
    ASSERT_EQ(env().Render(clear_z), 1);
    drawn_frame_ = runner().FrameCount();
    runner().End();
    Fill(background);
    runner().Begin();
    EXPECT_STREQ(dma::LastFault(), "");
  }

  unsigned drawn_frame_ = 1;
  std::vector<QVS_TEXMANAGE> manage_ = std::vector<QVS_TEXMANAGE>(64);
  std::vector<QVS_TEXSYSTEM> system_ = std::vector<QVS_TEXSYSTEM>(64);
};

}  // namespace veldratest
