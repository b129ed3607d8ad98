// HUD quads and vanish tasks, checked as recorded 2D entries, pixels of the software GS and task
// lifetimes over Main phases.
#include "game/frontend/hud_polygon.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "screen2d_fixture.h"

namespace {

using gametest::kBackground;
using gametest::Texel;

class HudPolygon : public gametest::Screen2D {
 protected:
  _vdPolygon2DEntryPrimitive* Prim2D(int i) {
    return static_cast<_vdPolygon2DEntryPrimitive*>(env().GetEntry(i)->_vd_entry_work->_vd_data);
  }
  // A 32 x 32 quad centred at (x, 100) over the whole checker surface.
  VanishPolygon_Tag Tag(f32 x, VdColor colour, u8 fade, int sort = 137) {
    VanishPolygon_Tag t{};
    t.texture = &set_;
    t.pos = {x, 100, 0, 1};
    t.color = colour;
    t.width = t.height = 32;
    t.uv[0] = {0, 0};
    t.uv[1] = {1, 1};
    t.blend = 2;
    t.sort = sort;
    t.fade = fade;
    return t;
  }
  bool Alive(u32 id) { return root_->Search(id, nullptr) != nullptr; }
};

TEST_F(HudPolygon, ACellOfTheEightByTwoSheetShowsThatCellsPictureAlone) {
  // A 32 x 8 sheet of 8 x 2 cells of 4 x 4 texels, each cell its own colour; a cell's corners
  // stretched over a 64 x 64 quad fill it with that colour and nothing else.
  auto colour = [](int n) { return 0x0F0F0Fu * static_cast<u32>(n + 1); };
  std::vector<u32> texels(32 * 8);
  for (u32 y = 0; y < 8; ++y) {
    for (u32 x = 0; x < 32; ++x) texels[y * 32 + x] = 0x80000000u | colour(static_cast<int>((y / 4) * 8 + x / 4));
  }
  VdTextureSurface sheet;
  ASSERT_EQ(sheet.Create(32, 8, 2, texels.data(), nullptr, 0), 1);
  const VdTextureSurface* list[1] = {&sheet};
  VdTexture set;
  ASSERT_EQ(set.Create(list, 1), 1);
  for (int n : {0, 1, 6, 7, 8, 9, 14, 15}) {
    SCOPED_TRACE(n);
    VdPolygonVertex centre = {232, 132, 0, {255, 255, 255, 255}};
    TexUV corners[2] = {{RetU82(n), RetV82(n)}, {RetU82(n) + 0.125f, RetV82(n) + 0.5f}};
    Draw2DPolyCenter(&centre, 64, 64, &set, corners, 10, 2, 1);
    Show(kBackground);
    // Each texel covers 16 x 16 pixels and is filtered toward its neighbours: the cell's four inner
    // texels, whose neighbours all lie in the cell, show its colour alone.
    for (auto [x, y] : {std::pair{232u, 132u}, {224u, 124u}, {240u, 124u}, {224u, 140u}, {240u, 140u}}) {
      EXPECT_EQ(ScreenPixel(x, y), colour(n)) << x << ", " << y;
    }
    EXPECT_EQ(ScreenPixel(196, 132), kBackground);
  }
  set.Destroy();
  sheet.Destroy();
}

TEST_F(HudPolygon, CentredQuadWithoutCornersMapsTheWholeTexture) {
  VdPolygonVertex centre = {232, 132, 50.0f, {255, 255, 255, 255}};  // its z is ignored
  Draw2DPolyCenter(&centre, 64, 64, &set_, nullptr, 10, 2, 1);
  ASSERT_EQ(env().GetEntryNum(), 2);  // a Z-buffer clear, then the list
  EXPECT_EQ(Prim2D(1)->_vd_attribute->_vd_sort_group, 10);
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(208, 108), Texel(0, 0));
  EXPECT_EQ(ScreenPixel(256, 156), Texel(3, 3));
  EXPECT_EQ(ScreenPixel(198, 108), kBackground);
}

TEST_F(HudPolygon, ShiftedQuadMovesByItsOffsetAndTakesCorners) {
  // Cell (1, 1) of the checker stretched over the quad, shifted 100 right and 20 down.
  VdPolygonVertex centre = {132, 132, 0, {255, 255, 255, 255}};
  TexUV corners[2] = {{0.25f, 0.25f}, {0.5f, 0.5f}};
  Draw2DPolyCenterMatrix(&centre, 64, 64, &set_, corners, 10, 2, 1, 100, 20);
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(210, 130), Texel(1, 1));
  EXPECT_EQ(ScreenPixel(254, 174), Texel(1, 1));
  EXPECT_EQ(ScreenPixel(150, 130), kBackground);
}

TEST_F(HudPolygon, MissingTextureDrawsNothing) {
  VdPolygonVertex centre = {132, 132, 0, {255, 255, 255, 255}};
  EXPECT_EQ(Draw2DPolyCenter(&centre, 64, 64, nullptr, nullptr, 10, 2, 1), 0);
  EXPECT_EQ(env().GetEntryNum(), 0);
}

TEST_F(HudPolygon, VanishOfOneQuadLastsUntilItsAlphaWouldGoBelowZero) {
  struct Case {
    u8 alpha, fade;
    int lastMain;  // the Main in which it ends
  };
  // 255 - 8 x 30 = 15 is the last alpha; 255 in one step of 255 reaches 0 and ends one Main later.
  const Case cases[] = {{255, 30, 9}, {255, 255, 2}, {0, 1, 1}};
  for (const Case& c : cases) {
    VanishPolygon_Tag tag = Tag(100, {c.alpha, 255, 255, 255}, c.fade);
    const u32 id = (new VanishEffect(root_, &tag))->GetId();
    for (int m = 1; m < c.lastMain; ++m) {
      system_->ExecMain();
      ASSERT_TRUE(Alive(id)) << int{c.fade} << " main " << m;
    }
    system_->ExecMain();
    EXPECT_FALSE(Alive(id)) << int{c.fade};
    system_->ExecCleanUp();
  }
}

TEST_F(HudPolygon, VanishWithoutFadeLivesAsLongAsItsParent) {
  auto* parent = new TlTask(root_);
  VanishPolygon_Tag tag = Tag(100, {255, 255, 255, 255}, 0);
  const u32 id = (new VanishEffect(parent, &tag))->GetId();
  for (int m = 0; m < 600; ++m) system_->ExecMain();
  EXPECT_TRUE(Alive(id));
  parent->Kill();
  system_->ExecMain();
  system_->ExecCleanUp();
  EXPECT_FALSE(Alive(id));
}

TEST_F(HudPolygon, VanishDrawsInTheLowByteOfItsSortGroupAndGrows) {
  VanishPolygon_Tag tag = Tag(100, {255, 255, 255, 255}, 1, 300);
  tag.addWidth = 8;
  new VanishEffect(root_, &tag);
  VanishPolygon_Tag row[2] = {Tag(100, {255, 255, 255, 255}, 1, 300), Tag(200, {255, 255, 255, 255}, 1, 300)};
  new VanishEffects(root_, row, 2);
  for (int m = 0; m < 2; ++m) system_->ExecMain();
  system_->ExecDraw();
  ASSERT_EQ(env().GetEntryNum(), 4);
  EXPECT_EQ(Prim2D(1)->_vd_attribute->_vd_sort_group, 44);
  EXPECT_EQ(Prim2D(3)->_vd_attribute->_vd_sort_group, 44);
  Show(kBackground);
  // 32 + 2 x 8 = 48 wide after two Mains: x from 76 to 124.
  EXPECT_NE(ScreenPixel(78, 100), kBackground);
  EXPECT_EQ(ScreenPixel(72, 100), kBackground);
}

TEST_F(HudPolygon, VanishRowEndsWhenEveryPieceIsClearInOnePass) {
  struct Case {
    std::vector<u8> fades;
    int lastMain;
  };
  // Alphas 255: a step of 100 reaches 55 then stays at 0 from the third Main; a step of 50 is at 5
  // after five Mains; the row ends in the sixth. No pieces end on the first Main.
  const Case cases[] = {{{100, 50}, 6}, {{255}, 2}, {{}, 1}};
  for (const Case& c : cases) {
    std::vector<VanishPolygon_Tag> tags;
    for (size_t i = 0; i < c.fades.size(); ++i) tags.push_back(Tag(100 + 40 * i, {255, 255, 255, 255}, c.fades[i]));
    const u32 id = (new VanishEffects(root_, tags.data(), static_cast<int>(tags.size())))->GetId();
    for (int m = 1; m < c.lastMain; ++m) {
      system_->ExecMain();
      ASSERT_TRUE(Alive(id)) << c.fades.size() << " main " << m;
    }
    system_->ExecMain();
    EXPECT_FALSE(Alive(id)) << c.fades.size();
    system_->ExecCleanUp();
  }
}

TEST_F(HudPolygon, VanishRowPiecesKeepTheirOwnColours) {
  VanishPolygon_Tag row[2] = {Tag(100, {255, 255, 0, 0}, 10), Tag(200, {255, 0, 0, 255}, 10)};
  new VanishEffects(root_, row, 2);
  system_->ExecMain();
  system_->ExecDraw();
  Show(0);
  const u32 red = ScreenPixel(100, 100), blue = ScreenPixel(200, 100);
  EXPECT_NE(red & 0xFF, 0u);
  EXPECT_EQ(red & 0xFFFF00, 0u);
  EXPECT_NE(blue & 0xFF0000, 0u);
  EXPECT_EQ(blue & 0x00FFFF, 0u);
}

}  // namespace
