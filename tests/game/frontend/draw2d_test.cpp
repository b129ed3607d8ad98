// Screen-space drawing of the front end checked as pixels on the software GS and as recorded 2D
// entries: the whole-screen fade, plain and textured rectangles, texture boards and parts layouts.
#include "game/frontend/draw2d.h"

#include <gtest/gtest.h>

#include "screen2d_fixture.h"

namespace {

using gametest::kBackground;
using gametest::kGrey;
using gametest::Texel;

class Draw2D : public gametest::Screen2D {
 protected:
  _vdPolygon2DEntryPrimitive* Prim2D(int i) {
    return static_cast<_vdPolygon2DEntryPrimitive*>(env().GetEntry(i)->_vd_entry_work->_vd_data);
  }
};

// Black blended over white with blend mode 3, (Cs - Cd) As / 128 + Cd with the GS's floor, where
// the GS alpha of a colour alpha a is (a + 1) / 2.
u32 BlackOverWhite(u32 alpha_byte) {
  const int as = static_cast<int>((alpha_byte + 1) / 2);
  const int v = 255 + ((-255 * as) >> 7);
  return static_cast<u32>(v) * 0x010101u;
}

TEST_F(Draw2D, FadeOutOfThirtyFramesStepsItsAlphaAndEndsAfterItsThirtyFirstMain) {
  auto* fade = new ScreenFade(root_, 1, 30, nullptr);
  const u32 id = fade->GetId();
  for (u32 frame = 1; frame <= 30; ++frame) {
    system_->ExecMain();
    ASSERT_NE(root_->Search(id, nullptr), nullptr) << frame;
    EXPECT_EQ(fade->GetAlpha(), 17 * frame / 2) << frame;  // 8.5 a frame, truncated
    EXPECT_EQ(fade->GetOut(), frame >= 28) << frame;
  }
  EXPECT_EQ(fade->GetAlpha(), 255);
  system_->ExecMain();
  EXPECT_EQ(root_->Search(id, nullptr), nullptr);
  system_->ExecCleanUp();
}

// One frame of a mode-1 fade of 30 frames in black over white, drawn after a number of Mains.
class FadeFrame : public gametest::Screen2D, public testing::WithParamInterface<int> {};

TEST_P(FadeFrame, DarkensTheWholeScreenByItsAlpha) {
  auto* fade = new ScreenFade(root_, 1, 30, nullptr);
  for (int i = 0; i < GetParam(); ++i) system_->ExecMain();
  const u32 alpha = 17 * static_cast<u32>(GetParam()) / 2;
  system_->ExecDraw();
  Show(0xFFFFFF);
  EXPECT_EQ(ScreenPixel(320, 240), BlackOverWhite(alpha));
  EXPECT_EQ(ScreenPixel(1, 1), BlackOverWhite(alpha));
  EXPECT_EQ(ScreenPixel(639, 447), BlackOverWhite(alpha));
  EXPECT_EQ(fade->GetAlpha(), alpha);
}

// Alpha 8, 17, 25 (GS alpha 4, 9, 13): 247, 237, 229; the 30th frame covers fully.
INSTANTIATE_TEST_SUITE_P(Frames, FadeFrame, testing::Values(1, 2, 3, 30));

TEST_F(Draw2D, KilledFadeIsNotDrawn) {
  new ScreenFade(root_, 1, 1, nullptr);
  system_->ExecMain();
  system_->ExecMain();
  system_->ExecDraw();
  Show(0xFFFFFF);
  EXPECT_EQ(ScreenPixel(320, 240), 0xFFFFFFu);
}

TEST_F(Draw2D, FadeStartAlphaStepAndDefaultLength) {
  struct Case {
    u8 mode;
    s16 frames;
    int mains;
    u8 alpha;
    bool out;
  };
  const Case cases[] = {
      {0, 10, 1, 229, false},  // 255 - 25.5
      {0, 10, 10, 0, true},  {1, 0, 1, 4, false},  // 0 frames is 60: 4.25 a frame
      {1, 0, 57, 242, false}, {1, 0, 58, 246, true}, {1, 0, 60, 255, true},
  };
  for (const Case& c : cases) {
    VdColor red = {7, 255, 0, 0};
    ScreenFade fade(root_, c.mode, c.frames, &red);
    for (int i = 0; i < c.mains; ++i) fade.Main();
    EXPECT_EQ(fade.GetAlpha(), c.alpha) << int(c.mode) << " " << c.frames << " " << c.mains;
    EXPECT_EQ(fade.GetOut(), c.out) << int(c.mode) << " " << c.frames << " " << c.mains;
    EXPECT_EQ(fade.GetCondition() & TL_TASK_KILLED, 0u);
  }
}

TEST_F(Draw2D, FadeInCoverShowsItsColourOpaqueOnTheFirstFrame) {
  VdColor green = {0, 0, 255, 0};
  auto* fade = new ScreenFade(root_, 0, 1, &green);
  system_->ExecDraw();  // before any Main: alpha 255 over the background
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(10, 10), 0x00FF00u);
  system_->ExecMain();  // 0 after one frame of a one-frame fade
  EXPECT_EQ(fade->GetAlpha(), 0);
}

TEST_F(Draw2D, PlainRectanglePicksItsBlendModeAndRestoresTheAttribute) {
  struct Case {
    u8 alpha;
    int trans;
    int blend, translucent;
  };
  const Case cases[] = {{255, 0, 2, 0}, {254, 0, 3, 1}, {255, 1, 3, 1}};
  env().SetBlendMode(5);
  const u8 before_sort = env().GetAttribute()->_vd_sort_group;
  ASSERT_NE(before_sort, 77);
  int i = 0;
  for (const Case& c : cases) {
    VdPolygonVertex corner = {10, 20, -1.03f, {c.alpha, 255, 0, 0}};
    EasyDrawPol2DZ(&corner, 30, 40, 77, c.trans);
    ASSERT_EQ(env().GetEntryNum(), i + 1);
    const _vdPolygon2DEntryPrimitive* p = Prim2D(i++);
    EXPECT_EQ(p->_vd_attribute->_vd_blendmode, c.blend) << int(c.alpha) << " " << c.trans;
    EXPECT_EQ(p->_vd_attribute->_vd_sort_group, 77);
    EXPECT_EQ(p->_vd_translucent, c.translucent) << int(c.alpha) << " " << c.trans;
    EXPECT_EQ(env().GetAttribute()->_vd_blendmode, 5);
    EXPECT_EQ(env().GetAttribute()->_vd_sort_group, before_sort);
  }
}

TEST_F(Draw2D, CoverScreenFillsTheScreenTranslucentInItsSortGroup) {
  VdColor blue = {255, 0, 0, 255};
  DrawCoverScreen(&blue, -1.03f, 200);
  ASSERT_EQ(env().GetEntryNum(), 1);
  EXPECT_EQ(Prim2D(0)->_vd_attribute->_vd_sort_group, 200);
  EXPECT_EQ(Prim2D(0)->_vd_attribute->_vd_blendmode, 3);
  EXPECT_EQ(Prim2D(0)->_vd_translucent, 1);
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(0, 2), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(320, 240), 0xFF0000u);
  EXPECT_EQ(ScreenPixel(639, 447), 0xFF0000u);
}

TEST_F(Draw2D, OpaqueRectangleCoversItsPixels) {
  VdPolygonVertex corner = {100, 100, -1.03f, {255, 0, 255, 0}};
  EasyDrawPol2DZ(&corner, 40, 20, 10, 0);
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(100, 100), 0x00FF00u);
  EXPECT_EQ(ScreenPixel(139, 118), 0x00FF00u);
  EXPECT_EQ(ScreenPixel(99, 110), kBackground);
  EXPECT_EQ(ScreenPixel(140, 110), kBackground);
  EXPECT_EQ(ScreenPixel(120, 122), kBackground);
}

TEST_F(Draw2D, TextureBoardShowsItsTexelRectangleAtItsPlace) {
  // Texels (4, 8)-(12, 16) of the checker: cells x 1..2, y 2..3, at screen (100, 100), 8 x 8.
  TexBoard board = {0, 0, 0, 16, 16, 0, 100, 100, 4, 8, 8, 8};
  TexUV uv[4];
  board.SetUV(uv);
  EXPECT_FLOAT_EQ(uv[0].u, 0.25f);
  EXPECT_FLOAT_EQ(uv[0].v, 0.5f);
  EXPECT_FLOAT_EQ(uv[1].v, 1.0f);
  EXPECT_FLOAT_EQ(uv[2].u, 0.75f);
  EXPECT_FLOAT_EQ(uv[3].u, 0.75f);
  EXPECT_FLOAT_EQ(uv[3].v, 1.0f);
  EasyDrawTexBoard(&board, &set_, 0xFFFFFFFFu, -1.03f, 0, 2, 10);
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(101, 102), Texel(1, 2));
  EXPECT_EQ(ScreenPixel(105, 102), Texel(2, 2));
  EXPECT_EQ(ScreenPixel(101, 106), Texel(1, 3));
  EXPECT_EQ(ScreenPixel(106, 106), Texel(2, 3));
  EXPECT_EQ(ScreenPixel(98, 102), kBackground);
  EXPECT_EQ(ScreenPixel(109, 102), kBackground);
  EXPECT_EQ(ScreenPixel(103, 97), kBackground);
  EXPECT_EQ(ScreenPixel(103, 110), kBackground);
}

TEST_F(Draw2D, TexturedRectangleWithoutUVsMapsTheWholeSurface) {
  VdPolygonVertex corner = {200, 100, -1.03f, {255, 255, 255, 255}};
  EasyDrawTexPol2DZ(&corner, 64, 64, &set_, 0, nullptr, 0, 2, 10);
  Show(kBackground);
  // 16 pixels a cell across, 16 screen lines (8 GS lines) a cell down.
  EXPECT_EQ(ScreenPixel(208, 108), Texel(0, 0));
  EXPECT_EQ(ScreenPixel(256, 156), Texel(3, 3));
  EXPECT_EQ(ScreenPixel(224, 140), Texel(1, 2));
}

class JunkParts : public Draw2D {
 protected:
  // Part 0: checker cell (1, 1) of surface 0; part 1: all of the grey surface 1.
  D2DJunkPart parts_[2] = {{0, 16, 16, 4, 4, 4, 4}, {1, 16, 16, 0, 0, 16, 16}};
};

TEST_F(JunkParts, PlacementsDrawTheirPartsSwitchingSurfacesAndSkipNegativeParts) {
  D2DJunkMap map[4] = {
      {0, 0, 0, 0, 20, 20}, {-1, 40, 0, 0, 20, 20}, {1, 80, 0, 0, 20, 20}, {0, 120, 0, 0, 20, 20}};
  D2DJunkLayout layout = {parts_, map, nullptr, 4};
  layout.SetTexture(&set_);
  D2DAttribute attr;
  attr.Init();
  attr.trans = 0;
  attr.blend = 2;
  KdPoint pos = {100, 100, -1.03f, 1};
  KdScale scale = {1, 1, 1};
  env().SetBlendMode(5);
  const u8 env_sort = env().GetAttribute()->_vd_sort_group;
  DrawJunkParts2D(&layout, &attr, &pos, &scale, nullptr);
  EXPECT_EQ(env().GetAttribute()->_vd_blendmode, 5);
  EXPECT_EQ(env().GetAttribute()->_vd_sort_group, env_sort);
  EXPECT_EQ(env().GetEntryNum(), 3);
  EXPECT_EQ(Prim2D(0)->_vd_attribute->_vd_sort_group, 129);
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(110, 110), Texel(1, 1));
  EXPECT_EQ(ScreenPixel(150, 110), kBackground);  // part -1
  EXPECT_EQ(ScreenPixel(190, 110), kGrey);
  EXPECT_EQ(ScreenPixel(230, 110), Texel(1, 1));  // back on surface 0
  EXPECT_EQ(ScreenPixel(110, 124), kBackground);
}

// One grey placement drawn with a scale and maybe a rotation; points inside and outside it.
struct Placed {
  const char* what;
  D2DJunkMap map;
  KdPoint pos;
  KdScale scale;
  s32 turn_z;  // 0: no rotation
  u32 inside[2][2], outside[2][2];
};

class PlacedPart : public JunkParts, public testing::WithParamInterface<Placed> {};

TEST_P(PlacedPart, CoversItsTransformedRectangle) {
  Placed c = GetParam();
  D2DJunkLayout layout = {parts_, &c.map, nullptr, 1};
  layout.SetTexture(&set_);
  D2DAttribute attr;
  attr.Init();
  KdRotation rot = {0, 0, c.turn_z};
  DrawJunkParts2D(&layout, &attr, &c.pos, &c.scale, c.turn_z ? &rot : nullptr);
  Show(kBackground);
  for (const auto& p : c.inside) EXPECT_EQ(ScreenPixel(p[0], p[1]), kGrey) << p[0] << "," << p[1];
  for (const auto& p : c.outside) EXPECT_EQ(ScreenPixel(p[0], p[1]), kBackground) << p[0] << "," << p[1];
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PlacedPart,
    testing::Values(
        // Offset (10, 10) and size 10 x 5 scaled by (2, 4) from (100, 100): (120, 140) to (140, 160).
        Placed{"scaled", {1, 10, 10, 0, 10, 5}, {100, 100, -1.03f, 1}, {2, 4, 1}, 0,
               {{121, 142}, {138, 158}}, {{118, 150}, {130, 164}}},
        // 40 x 20 at offset (0, 0) from (300, 200); half a turn about Z puts it at (260..300,
        // 180..200), where turning about its own centre would have left it in place.
        Placed{"half turn", {1, 0, 0, 0, 40, 20}, {300, 200, -1.03f, 1}, {1, 1, 1}, 32768,
               {{270, 186}, {296, 196}}, {{320, 210}, {304, 204}}}),
    [](const testing::TestParamInfo<Placed>& i) { return i.param.turn_z ? "HalfTurnAboutThePosition" : "Scaled"; });

TEST_F(JunkParts, EmptyLayoutDrawsNothingAndRestoresTheAttribute) {
  D2DJunkLayout layout = {parts_, nullptr, nullptr, 0};
  D2DAttribute attr;
  attr.Init();
  KdPoint pos = {0, 0, -1.03f, 1};
  KdScale scale = {1, 1, 1};
  env().SetBlendMode(5);
  const u8 env_sort = env().GetAttribute()->_vd_sort_group;
  DrawJunkParts2D(&layout, &attr, &pos, &scale, nullptr);
  EXPECT_EQ(env().GetEntryNum(), 0);
  EXPECT_EQ(env().GetAttribute()->_vd_blendmode, 5);
  EXPECT_EQ(env().GetAttribute()->_vd_sort_group, env_sort);
}

TEST(D2DAttributeInit, SetsTheLayoutDefaults) {
  D2DAttribute attr{{1, 2, 3, 4}, 0, 0, 0, 0};
  attr.Init();
  EXPECT_EQ(attr.color.GetARGB(), 0xFFFFFFFFu);
  EXPECT_EQ(attr.filter, 1);
  EXPECT_EQ(attr.blend, 3);
  EXPECT_EQ(attr.trans, 1);
  EXPECT_EQ(attr.sort, 129);
}

}  // namespace
