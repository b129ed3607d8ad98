// The frame copy: the frame-buffer surface made once on the first frame inside the window, a
// rectangle of the drawn frame shown again elsewhere in the small effect's colour (mirrored when
// its texel corners are swapped), the blend choices, and no texture system leaving nothing drawn.
#include <gtest/gtest.h>

#include <vector>

#include "effect_task_scene.h"
#include "support/veldra/frame_runner.h"
#include "tl/tl_effect_bolts.h"
#include "veldra/vd_texture.h"

namespace {

using tltest::Words;

constexpr u32 kBackground = 0x204060;
constexpr u32 kRed = 0x0000FF;
constexpr u32 kGreen = 0x00FF00;

// Copies frame texels [x0, x1) x [0, 224) onto screen pixels [sx0, sx1) x [0, 448) (GS lines 0
// to 224 in FRAME mode), blend choice 1, point sampling, in front at z -1.03.
Words CopyWords(f32 x0, f32 x1, f32 sx0, f32 sx1) {
  Words w(11);
  w.I(0, 1).F(2, -1.03f).F(3, x0).F(4, 0.0f).F(5, x1).F(6, 224.0f).F(7, sx0).F(8, 0.0f).F(9, sx1).F(10, 448.0f);
  return w;
}

class FrameCopy : public tltest::TaskScene {
 protected:
  void TearDown() override {
    // The tasks and their surfaces go while the texture system they belong to is still there.
    system_->EffectEraseAll();
    Frame(false);
    TaskScene::TearDown();
  }
  void Reset() {
    system_->EffectEraseAll();
    Frame(false);
    DrawFrame(0);
  }
  // An opaque quad of colour `col` over screen pixels [x0, x1) x [0, 448), in front of the copy.
  void Quad(f32 x0, f32 x1, VdColor col) {
    VdEnv* env = VdEnvGet();
    env->PushAttribute();
    env->SetIgnoreCamera();
    const VdPolygonVertex v[4] = {{x0, 0, -1.02f, col}, {x0, 448, -1.02f, col}, {x1, 0, -1.02f, col}, {x1, 448, -1.02f, col}};
    EXPECT_EQ(VdPolygon2DDrawStrip(v, 4, 0), 1);
    env->PopAttribute();
  }
  fixture::MomentumRow Row(const Words& w, s32 start = -1, s32 end = -1) {
    fixture::MomentumRow r = w.Row(1505);
    r.start = start;
    r.end = end;
    return r;
  }
};

TEST_F(FrameCopy, TheSurfaceIsMadeOnceOnTheFirstFrameInTheWindow) {
  ASSERT_NE(PutRows({Row(CopyWords(0, 320, 320, 640), 20, 40)}), 0u);
  TlMT_FrameTexRender* t = nullptr;
  VdTextureSurface* made = nullptr;
  for (int f = 0; f < 50; ++f) {
    const s32 counter = Small() ? Small()->MyCounter : -1;
    Frame(false);
    auto* now = First<TlMT_FrameTexRender>();
    if (!now) continue;
    if (!t) {
      t = now;
      // Made in the frame the small effect's counter reaches 20, its surface in that frame's Main.
      EXPECT_EQ(counter, 20);
      ASSERT_NE(now->_texture, nullptr);
      made = now->_texture;
      EXPECT_EQ(now->_mode, TlMT_FrameTexRender::MODE_MAIN);
    }
    EXPECT_EQ(now, t);
    EXPECT_EQ(now->_texture, made);
  }
  ASSERT_NE(t, nullptr);
  // The frame buffer is 640 x 224: its surface is 1024 x 256 texels.
  EXPECT_EQ(made->GetWidth(), 1024u);
  EXPECT_EQ(made->GetHeight(), 256u);
}

TEST_F(FrameCopy, WithoutATextureSystemTheTaskStaysInErrorAndDrawsNothing) {
  VdTextureSystemFinish();
  {
    veldratest::PrintCapture out;  // the rendering layer names the missing system
    ASSERT_NE(PutRows({Row(CopyWords(0, 320, 320, 640))}), 0u);
    Frames(3, false);
  }
  auto* t = First<TlMT_FrameTexRender>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->_mode, TlMT_FrameTexRender::MODE_ERROR);
  EXPECT_EQ(t->_texture, nullptr);
  const int before = Entries();
  t->Draw();
  EXPECT_EQ(Entries(), before);
  system_->EffectEraseAll();
  Frame(false);
  ASSERT_EQ(VdTextureSystemInit(nullptr), 1);
}

TEST_F(FrameCopy, BlendChoicesAndTheirStripFlags) {
  const struct {
    s32 choice, blend, translucent;
  } cases[] = {{1, 3, 1}, {2, 4, 1}, {3, 5, 1}, {4, 6, 1}, {7, 3, 0}, {0, 3, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.choice);
    Reset();
    ASSERT_NE(PutRows({Row(CopyWords(0, 320, 320, 640).I(0, k.choice))}), 0u);
    Frame(false);
    auto* t = First<TlMT_FrameTexRender>();
    ASSERT_NE(t, nullptr);
    const int before = Entries();
    t->Draw();
    ASSERT_EQ(Entries(), before + 1);
    const auto* p = static_cast<const _vdPolygon2DEntryPrimitive*>(env().GetEntry(before)->_vd_entry_work->_vd_data);
    EXPECT_EQ(p->_vd_attribute->_vd_blendmode, k.blend);
    EXPECT_EQ(p->_vd_translucent, k.translucent);
    EXPECT_EQ(p->_vd_attribute->_vd_control & 0x800u, 0x800u);  // the camera ignored
    DrawFrame(0);
  }
}

// Pixel (x, line) as its red, green and blue.
struct Rgb {
  u32 r, g, b;
};

// One frame with the left half red; the next copies texels 0 to 320 of the picture the GS holds
// besides the one it draws (the frame before) onto its right half, in the small effect's colour.
// A vertex colour halves into the GS's 0-128 scale, and the texel is modulated by it: a channel of
// 0.5 gives about 255 x 64 / 128.
TEST_F(FrameCopy, TheLeftHalfShowsAgainOnTheRightInTheSmallEffectsColour) {
  const struct {
    s32 choice;
    VdColorReal tint;
    Rgb right;
  } cases[] = {
      {7, {1, 1, 1, 1}, {255, 0, 0}},
      {7, {1, 0.5f, 1, 1}, {127, 0, 0}},
      {1, {1, 1, 1, 1}, {255, 0, 0}},  // translucent at full alpha
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.choice << " " << k.tint.r);
    Reset();
    ASSERT_NE(PutRows({Row(CopyWords(0, 320, 320, 640).I(0, k.choice))}), 0u);
    Frame(false);
    auto* t = First<TlMT_FrameTexRender>();
    ASSERT_NE(t, nullptr);
    Quad(0, 320, VdColor{255, 255, 0, 0});
    DrawFrame(kBackground);
    t->_pSmallEffect->ARGB = k.tint;
    t->Draw();
    DrawFrame(kBackground);
    for (u32 y : {0u, 100u, 223u}) {
      for (u32 x : {320u, 479u, 639u}) {
        const u32 p = Pixel(x, y);
        EXPECT_NEAR(static_cast<s32>(p & 0xFF), static_cast<s32>(k.right.r), 2) << x << "," << y;
        EXPECT_EQ((p >> 8) & 0xFF, k.right.g);
        EXPECT_EQ(p >> 16, k.right.b);
      }
      EXPECT_EQ(Pixel(10, y), kBackground);
      EXPECT_EQ(Pixel(319, y), kBackground);
    }
  }
}

// Red then green across the left half: the copy keeps that order, and with the texel corners'
// x swapped it shows them mirrored.
TEST_F(FrameCopy, SwappingTheTexelCornersMirrorsTheCopy) {
  const struct {
    f32 x0, x1;
    u32 first, second;
  } cases[] = {{0, 320, kRed, kGreen}, {320, 0, kGreen, kRed}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x0);
    Reset();
    ASSERT_NE(PutRows({Row(CopyWords(k.x0, k.x1, 320, 640).I(0, 7))}), 0u);
    Frame(false);
    auto* t = First<TlMT_FrameTexRender>();
    ASSERT_NE(t, nullptr);
    Quad(0, 160, VdColor{255, 255, 0, 0});
    Quad(160, 320, VdColor{255, 0, 255, 0});
    DrawFrame(kBackground);
    t->Draw();
    DrawFrame(kBackground);
    EXPECT_EQ(Pixel(330, 100), k.first);
    EXPECT_EQ(Pixel(470, 100), k.first);
    EXPECT_EQ(Pixel(490, 100), k.second);
    EXPECT_EQ(Pixel(630, 100), k.second);
  }
}

}  // namespace
