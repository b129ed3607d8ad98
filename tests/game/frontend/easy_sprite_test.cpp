// Sprite cells: showing and hiding, ids, deletion, the colour fade once and looping, scaling about
// centres, a surface without size, and one sprite drawn into the GS frame.
#include "game/frontend/easy_sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "screen2d_fixture.h"

namespace {

using gametest::kBackground;
// White is neutral here: cell and sprite colours multiply as a x b / 255, so 255 in a channel
// keeps the other factor's value. It is also the colour a new sprite starts with, which the
// one-shot fade case relies on.
constexpr VdColor kWhite = {255, 255, 255, 255};

// A 20 x 20 cell cut from the plain grey surface 1.
TexpCell GreyCell(f32 x, f32 y, f32 w = 20.0f, f32 h = 20.0f) {
  // The cell lies at depth -1; the sprite adds its own -1, so a drawn corner ends at -2.
  return {{x, y, -1.0f, kWhite}, w, h, 1, 0, 0, 0, 16, 16};
}

bool SameColour(const VdColor& a, const VdColor& b) { return a.a == b.a && a.r == b.r && a.g == b.g && a.b == b.b; }

// Drawn is public because the case lambdas reach it through a plain Sprites pointer, where
// protected access would not compile.
class Sprites : public gametest::Screen2D {
 public:
  // Draws the sprite once and probes the pixel 10 right of and 10 below the given corner, the
  // middle of a default 20 x 20 cell and so clear of its edges. Cases call it again at the same
  // spot and expect false after true, so each shown frame must start from the background.
  bool Drawn(DrawEasySprite& s, f32 x, f32 y) {
    s.Draw();
    Show(kBackground);
    return ScreenPixel(static_cast<u32>(x) + 10, static_cast<u32>(y) + 10) != kBackground;
  }
};

TEST_F(Sprites, EdgeCases) {
  // One row of the table: a description for the trace and a body that gets the fixture, for
  // drawing, and a sprite made for this row alone.
  struct Case {
    const char* what;
    std::function<void(Sprites*, DrawEasySprite&)> run;
  };
  const Case cases[] = {
      {"nothing is drawn before the whole sprite is shown",
       [](Sprites* t, DrawEasySprite& s) {
         const TexpCell c = GreyCell(100, 100);
         s.AddCell(&c, 3, 1);
         EXPECT_FALSE(t->Drawn(s, 100, 100));
         // Only the sprite's own flag was off: the cell counts as shown from AddCell on, so no
         // call with its id is needed.
         s.SetDraw(1, SPRITE_ALL);
         EXPECT_TRUE(t->Drawn(s, 100, 100));
       }},
      {"ids count from 0 and again from 0 after deleting all",
       [](Sprites*, DrawEasySprite& s) {
         const TexpCell c = GreyCell(0, 0);
         EXPECT_EQ(s.AddCell(&c, 3, 1), 0u);
         EXPECT_EQ(s.AddCell(&c, 3, 1), 1u);
         EXPECT_EQ(s.AddCell(&c, 3, 1), 2u);
         // A null cell adds nothing and answers 0, which is also the first valid id, so the return
         // value alone cannot tell the two apart.
         EXPECT_EQ(s.AddCell(nullptr, 3, 1), 0u);
         EXPECT_EQ(s.DeleteCell(SPRITE_ALL), 1);
         EXPECT_EQ(s.GetCellUV(0), nullptr);
         // Numbering restarts only because all cells were deleted; ids from before the deletion
         // must not be used after it.
         EXPECT_EQ(s.AddCell(&c, 3, 1), 0u);
       }},
      {"deleting a middle cell removes exactly that cell",
       [](Sprites* t, DrawEasySprite& s) {
         const TexpCell a = GreyCell(100, 100), b = GreyCell(200, 100), c = GreyCell(300, 100);
         s.AddCell(&a, 3, 1);
         s.AddCell(&b, 3, 1);
         s.AddCell(&c, 3, 1);
         s.SetDraw(1, SPRITE_ALL);
         EXPECT_EQ(s.DeleteCell(1), 1);
         // The second delete finds nothing: the cell behind the gap keeps id 2 and does not move
         // down to 1, so ids held by callers stay valid.
         EXPECT_EQ(s.DeleteCell(1), 0);
         EXPECT_TRUE(t->Drawn(s, 100, 100));
         EXPECT_FALSE(t->Drawn(s, 200, 100));
         EXPECT_TRUE(t->Drawn(s, 300, 100));
       }},
      {"a hidden cell and a hidden sprite leave the other's flag",
       [](Sprites* t, DrawEasySprite& s) {
         const TexpCell a = GreyCell(100, 100), b = GreyCell(200, 100);
         s.AddCell(&a, 3, 1);
         const u32 id = s.AddCell(&b, 3, 1);
         s.SetDraw(1, SPRITE_ALL);
         // Hiding by id touches the cell's flag alone. The sprite's flag stays set, and a cell is
         // drawn only when both flags are on.
         s.SetDraw(0, id);
         EXPECT_TRUE(s.CheckUserStatus(SPRITE_SHOWN));
         EXPECT_TRUE(t->Drawn(s, 100, 100));
         EXPECT_FALSE(t->Drawn(s, 200, 100));
         s.SetDraw(0, SPRITE_ALL);
         EXPECT_FALSE(t->Drawn(s, 100, 100));
         // Showing the whole sprite again does not bring back the cell that was hidden by its id.
         s.SetDraw(1, SPRITE_ALL);
         EXPECT_TRUE(t->Drawn(s, 100, 100));
         EXPECT_FALSE(t->Drawn(s, 200, 100));
       }},
      {"a looping fade of 60 frames on curve 3 swings between start and target",
       [](Sprites*, DrawEasySprite& s) {
         // The channels are in the order alpha, red, green, blue: red runs from 200 to 0 and green
         // from 100 to 250, which gives the middle values 100 and 175 expected below.
         const VdColor start = {255, 200, 100, 0}, target = {128, 0, 250, 60};
         s.SetColor(start, SPRITE_ALL);
         // The arguments after the target are the length in frames, the curve and whether it
         // loops. One pass takes 60 frames, so a full swing there and back takes 120: the target
         // at 60 and 180, the start at 120.
         s.SetColorFade(target, 60, 3, 1);
         EXPECT_TRUE(SameColour(s.GetDrawColor(), start));
         for (int i = 0; i < 30; ++i) s.Main();
         const VdColor mid = s.GetDrawColor();  // the sine's middle: half-way
         EXPECT_NEAR(mid.r, 100, 1);
         EXPECT_NEAR(mid.g, 175, 1);
         for (int i = 30; i < 60; ++i) s.Main();
         EXPECT_TRUE(SameColour(s.GetDrawColor(), target));
         for (int i = 60; i < 120; ++i) s.Main();
         EXPECT_TRUE(SameColour(s.GetDrawColor(), start));
         for (int i = 120; i < 180; ++i) s.Main();
         EXPECT_TRUE(SameColour(s.GetDrawColor(), target));
         EXPECT_TRUE(SameColour(s.GetColor(), start));  // a looping fade never takes the target
         // The reset puts the drawn colour back to the base colour but does not stop the fade: its
         // run flag is still set afterwards.
         s.ResetColorFade();
         EXPECT_TRUE(SameColour(s.GetDrawColor(), start));
         EXPECT_TRUE(s.CheckUserStatus(SPRITE_FADE_RUN));
       }},
      {"a one-shot fade of 3 frames takes the target on the third Main",
       [](Sprites*, DrawEasySprite& s) {
         const VdColor target = {255, 10, 20, 30};
         s.SetColorFade(target, 3, 0, 0);
         s.Main();
         s.Main();
         // After two of three frames the base colour is still the old one; until the last frame
         // only the drawn colour may differ from it.
         EXPECT_TRUE(SameColour(s.GetColor(), kWhite));
         s.Main();
         EXPECT_TRUE(SameColour(s.GetColor(), target));
         // The finished fade clears both of its flags, and base colour and drawn colour agree from
         // then on.
         EXPECT_FALSE(s.CheckUserStatus(SPRITE_FADE_RUN | SPRITE_FADE_COLOR));
         EXPECT_TRUE(SameColour(s.GetDrawColor(), target));
       }},
      {"scale 0 about centre 0.0 and 1.0 collapses to the left and right edge",
       [](Sprites*, DrawEasySprite& s) {
         const TexpCell c = GreyCell(100, 50, 40, 20);
         const u32 id = s.AddCell(&c, 3, 1);
         VdPolygonVertex corner;
         f32 w, h;
         s.SetScale(0.0f, 1.0f, id);
         // A cell's centre is a fraction of its own size. With x scale 0 the corner lands on the
         // centre: 100 + 0.0 x 40 = 100 here, 100 + 1.0 x 40 = 140 for the right edge. The y scale
         // of 1 leaves y at 50.
         s.SetCentre(0.0f, 0.5f, id);
         ASSERT_EQ(s.GetDrawRect(id, &corner, &w, &h), 1);
         EXPECT_EQ(corner.x, 100.0f);
         EXPECT_EQ(w, 0.0f);
         EXPECT_EQ(h, 20.0f);
         s.SetCentre(1.0f, 0.5f, id);
         s.GetDrawRect(id, &corner, &w, &h);
         EXPECT_EQ(corner.x, 140.0f);
         EXPECT_EQ(corner.y, 50.0f);
         EXPECT_EQ(corner.z, -2.0f);  // the cell's depth plus the sprite's -1.0
         // An id without a cell answers 0.
         EXPECT_EQ(s.GetDrawRect(99, &corner, &w, &h), 0);
       }},
      {"sprite scale about the sprite centre, then the sprite offset; colours multiply",
       [](Sprites*, DrawEasySprite& s) {
         TexpCell c = GreyCell(100, 50, 40, 20);
         c.vertex.col = {255, 128, 255, 64};
         const u32 id = s.AddCell(&c, 3, 1);
         s.SetScale(2.0f, 0.5f, SPRITE_ALL);
         // Unlike a cell's centre, the sprite's centre is given in pixels, not as a fraction.
         s.SetCentre(80.0f, 40.0f, SPRITE_ALL);
         s.SetPosition(10.0f, 5.0f, SPRITE_ALL);
         s.SetColor({128, 255, 128, 255}, SPRITE_ALL);
         VdPolygonVertex corner;
         f32 w, h;
         ASSERT_EQ(s.GetDrawRect(id, &corner, &w, &h), 1);
         // The offset is added after scaling, so it is not doubled: 80 + 2 x 20 + 10 = 130 across
         // and 40 + 0.5 x 10 + 5 = 50 down.
         EXPECT_EQ(corner.x, 80.0f - 2.0f * (80.0f - 100.0f) + 10.0f);
         EXPECT_EQ(corner.y, 40.0f - 0.5f * (40.0f - 50.0f) + 5.0f);
         EXPECT_EQ(w, 80.0f);
         EXPECT_EQ(h, 10.0f);
         EXPECT_TRUE(SameColour(corner.col, {128, 128, 128, 64}));  // 255 x 128 / 255, 128 x 255 / 255, ...
         // By id this replaces the cell's corner; the sprite's offset of 10 and 5 still comes on
         // top, giving 310 and 205.
         s.SetPosition(300.0f, 200.0f, id);  // a cell's own corner
         s.SetScale(1.0f, 1.0f, SPRITE_ALL);
         s.GetDrawRect(id, &corner, &w, &h);
         EXPECT_EQ(corner.x, 310.0f);
         EXPECT_EQ(corner.y, 205.0f);
         s.SetPosition(0.0f, 0.0f, id + 5);  // no such cell: nothing changes
         s.GetDrawRect(id, &corner, &w, &h);
         EXPECT_EQ(corner.x, 310.0f);
       }},
      {"a cell on a surface without size gets finite coordinates and is not drawn",
       [](Sprites* t, DrawEasySprite& s) {
         TexpCell c = GreyCell(100, 100);
         c.surface = 7;  // the set has two surfaces
         const u32 id = s.AddCell(&c, 3, 1);
         s.SetDraw(1, SPRITE_ALL);
         const TexUV* uv = s.GetCellUV(id);
         ASSERT_NE(uv, nullptr);
         // The coordinates are texels over surface size, so a size of 0 used as the divisor would
         // give infinities or NaN here.
         for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(uv[i].u) && std::isfinite(uv[i].v));
         EXPECT_FALSE(t->Drawn(s, 100, 100));
         c.surface = 1;
         // The change keeps the cell's id and its shown state, so the repaired cell draws at once.
         // A null cell or an unknown id answers 0.
         EXPECT_EQ(s.ChangeCell(&c, 3, id), 1);
         EXPECT_TRUE(t->Drawn(s, 100, 100));
         EXPECT_EQ(s.ChangeCell(nullptr, 3, id), 0);
         EXPECT_EQ(s.ChangeCell(&c, 3, id + 1), 0);
       }},
      {"texture coordinates come from the texel rectangle over the surface size",
       [](Sprites*, DrawEasySprite& s) {
         TexpCell c = GreyCell(0, 0);
         c.u = 4;
         c.v = 8;
         c.tex_width = 8;
         c.tex_height = 4;
         const TexUV* uv = s.GetCellUV(s.AddCell(&c, 3, 1));
         // The surface is 16 x 16: u runs from 4 / 16 to (4 + 8) / 16, v from 8 / 16 to (8 + 4) /
         // 16. The corners go down the left side first, then down the right side.
         const TexUV expect[4] = {{0.25f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.5f}, {0.75f, 0.75f}};
         for (int i = 0; i < 4; ++i) {
           EXPECT_EQ(uv[i].u, expect[i].u) << i;
           EXPECT_EQ(uv[i].v, expect[i].v) << i;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new sprite for each case, so ids start at 0 again and no fade, scale or flag carries over.
    DrawEasySprite sprite(root_, &set_);
    c.run(this, sprite);
  }
}

TEST_F(Sprites, ACellScaledAboutItsCentreTakesTheSpriteColour) {
  DrawEasySprite sprite(root_, &set_);
  const TexpCell c = GreyCell(100, 100, 100, 40);
  const u32 id = sprite.AddCell(&c, 3, 1);
  sprite.SetScale(0.5f, 0.5f, id);  // 50 x 20 about the cell's centre: (125, 110) to (175, 130)
  sprite.SetColor({255, 255, 128, 255}, SPRITE_ALL);
  sprite.SetDraw(1, SPRITE_ALL);
  sprite.Draw();
  Show(kBackground);
  // This probe and the next lie just inside opposite corners of the scaled cell.
  EXPECT_EQ(ScreenPixel(130, 114), 0x502850u);  // green halved: 0x50 x 64 / 128
  EXPECT_EQ(ScreenPixel(170, 126), 0x502850u);
  // The last four probes lie outside the scaled cell, one beyond each side, but inside the
  // unscaled one of 100 to 200 by 100 to 140. They would show grey if the scale were ignored or
  // taken about the corner.
  EXPECT_EQ(ScreenPixel(115, 114), kBackground);
  EXPECT_EQ(ScreenPixel(185, 114), kBackground);
  EXPECT_EQ(ScreenPixel(150, 104), kBackground);
  EXPECT_EQ(ScreenPixel(150, 136), kBackground);
}

}  // namespace
