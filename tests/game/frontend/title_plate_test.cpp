// Title plates and the decide bar: display modes, fades, the brightness pulse, growth about the
// centre and the bar's grow and shrink acts, with their drawing checked as pixels.
#include "game/frontend/title_plate.h"

#include <gtest/gtest.h>

#include "screen2d_fixture.h"

namespace {

using gametest::kBackground;
constexpr u32 kGrey = gametest::kGrey;
constexpr u32 kHalfGrey = 0x282828;  // grey 0x50 modulated by brightness 128 (GS colour 64 of 128)

class Plates : public gametest::Screen2D {
 protected:
  // 100 x 40 at (100, 100), cut from the plain grey surface 1 (its first field).
  TexBoard board_ = {1, 0, 1, 16, 16, 0, 100, 100, 0, 0, 100, 40};
};

TEST_F(Plates, FixedDisplayModesSetAlphaAndBrightness) {
  struct Case {
    u8 mode;
    f32 alpha;
    u8 brightness;
  };
  // Modes 2 and 3 differ only in brightness, modes 3 and 4 only in alpha, so a mix-up of the two
  // values fails at least one row.
  const Case cases[] = {{0, 0, 255}, {1, 255, 255}, {2, 128, 255}, {3, 128, 128}, {4, 255, 128}};
  for (const Case& c : cases) {
    // A new plate for each case keeps the values of one mode from carrying over into the next.
    TitlePlate plate(root_, &set_, &board_, -1.03f, 10);
    plate.SetDispMode(c.mode);
    plate.Main();
    EXPECT_EQ(plate.GetAlpha(), c.alpha) << int(c.mode);
    EXPECT_EQ(plate.GetBrightness(), c.brightness) << int(c.mode);
    EXPECT_TRUE(plate.CheckFadeActEnd());
  }
}

TEST_F(Plates, FadesStepToTheirEndModes) {
  struct Row {
    int frame;
    f32 alpha;
    u8 mode;
  };
  {
    TitlePlate plate(root_, &set_, &board_, -1.03f, 10);
    plate.SetDispMode(1);
    plate.Main();
    plate.SetFadeOut(15.0f);  // 17 a frame
    // Alpha is 255 - 17n, so frame 15 reaches 0 while the mode is still 6; only the next Main
    // turns it into mode 0.
    const Row rows[] = {{1, 238, 6}, {2, 221, 6}, {14, 17, 6}, {15, 0, 6}, {16, 0, 0}};
    int frame = 0;
    for (const Row& r : rows) {
      while (frame < r.frame) {
        // Checked before each Main, this also covers the plate at alpha 0 in mode 6: the fade
        // counts as running until the mode has changed.
        EXPECT_FALSE(plate.CheckFadeActEnd());
        plate.Main();
        ++frame;
      }
      EXPECT_EQ(plate.GetAlpha(), r.alpha) << "out " << r.frame;
      EXPECT_EQ(plate.GetDispMode(), r.mode) << "out " << r.frame;
    }
    EXPECT_TRUE(plate.CheckFadeActEnd());
  }
  {
    TitlePlate plate(root_, &set_, &board_, -1.03f, 10);
    plate.SetFadeIn(10.0f);  // 25.5 a frame
    // Ten steps of 25.5 give 255, and mode 1 is set in that same frame, without the extra frame a
    // fade-out takes. Multiples of 25.5 are exact in binary, so alpha can be compared for
    // equality.
    const Row rows[] = {{1, 25.5f, 5}, {9, 229.5f, 5}, {10, 255, 1}};
    int frame = 0;
    for (const Row& r : rows) {
      while (frame < r.frame) {
        plate.Main();
        ++frame;
      }
      EXPECT_EQ(plate.GetAlpha(), r.alpha) << "in " << r.frame;
      EXPECT_EQ(plate.GetDispMode(), r.mode) << "in " << r.frame;
    }
  }
}

TEST_F(Plates, FadeOutKeepingBrightnessLeavesTheDimming) {
  TitlePlate plate(root_, &set_, &board_, -1.03f, 10);
  plate.SetDispMode(4);
  plate.Main();
  plate.SetFadeOut(5.0f);
  // This must follow SetFadeOut, which puts the plate in mode 6. Mode 7 keeps the fade's step, 255
  // / 5 = 51, hence alpha 204 after one frame, but leaves brightness at the 128 of mode 4.
  plate.SetDispMode(7);
  plate.Main();
  EXPECT_EQ(plate.GetBrightness(), 128);
  EXPECT_EQ(plate.GetAlpha(), 204.0f);
  plate.SetDispMode(6);
  plate.Main();
  EXPECT_EQ(plate.GetBrightness(), 255);
}

TEST_F(Plates, PulseSkipsTheDarkTrough) {
  struct Row {
    int frame;
    f32 pulse;
  };
  // |cos| of 1, 60 and 75 degrees; at 76 degrees it is 0.242: 0.25 and a jump to 91; 92 is
  // still dark: 0.25 and a jump to 107; then 108 degrees, 0.309.
  const Row rows[] = {{1, 0.99985f}, {60, 0.5f}, {75, 0.2588f}, {76, 0.25f}, {77, 0.25f}, {78, 0.3090f}};
  TitlePlate plate(root_, &set_, &board_, -1.03f, 10);
  plate.SetFadeAct(1);
  int frame = 0;
  for (const Row& r : rows) {
    while (frame < r.frame) {
      plate.Main();
      ++frame;
    }
    // The tolerance must stay below 0.008, the gap between the held 0.25 and the true cosine at 76
    // degrees, or a missing floor would pass.
    EXPECT_NEAR(plate.GetPulse(), r.pulse, 2e-3) << r.frame;
  }
}

TEST_F(Plates, HeightGrowsAboutTheCentreWhileVisible) {
  auto* plate = new TitlePlate(root_, &set_, &board_, -1.03f, 10);
  plate->SetDispMode(1);
  plate->SetHeightScaleSpeed(0.02f);
  // 25 steps of 0.02 take the scale from 1.0 to 1.5, so the 40 lines become 60.
  for (int i = 0; i < 25; ++i) plate->Main();
  EXPECT_NEAR(plate->GetScaleY(), 1.5f, 1e-5);
  // 60 high about the centre line 120: screen lines 90 to 150, 100 wide from x 100.
  plate->Draw();
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(102, 92), kGrey);
  EXPECT_EQ(ScreenPixel(197, 148), kGrey);
  EXPECT_EQ(ScreenPixel(150, 86), kBackground);
  EXPECT_EQ(ScreenPixel(150, 154), kBackground);
  // Nothing at x 98 or 202 shows that the growth leaves the width alone.
  EXPECT_EQ(ScreenPixel(98, 120), kBackground);
  EXPECT_EQ(ScreenPixel(202, 120), kBackground);
  plate->SetFadeOut(2.0f);
  plate->Main();  // alpha 127.5, still growing
  plate->Main();  // alpha 0: no more growth
  plate->Main();
  EXPECT_EQ(plate->GetDispMode(), 0);
  // Only the frame that ended at alpha 127.5 added its 0.02; the two frames at alpha 0 added
  // nothing.
  EXPECT_NEAR(plate->GetScaleY(), 1.52f, 1e-5);
}

TEST_F(Plates, DrawOffsetShiftsThePlate) {
  auto* plate = new TitlePlate(root_, &set_, &board_, -1.03f, 10);
  plate->SetDispMode(1);
  plate->SetDrawOffsetHeight(100.0f);
  plate->Main();
  plate->Draw();
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(150, 120), kBackground);
  EXPECT_EQ(ScreenPixel(150, 220), kGrey);
}

TEST_F(Plates, ConstructorBarGrowsClampsThenShrinksToOver) {
  DecideParts bar(root_, &set_, &board_, -1.03f, 10);
  for (int i = 0; i < 3; ++i) bar.Main();
  EXPECT_LT(bar.GetWidth(), 100.0f);  // three steps of 95 / 3 end just short
  EXPECT_GT(bar.GetWidth(), 99.99f);
  EXPECT_EQ(bar.GetActMode(), 0);
  // The fourth step would overshoot, so the width is clamped to exactly 100 and the act changes to
  // 1, the shrink, in the same frame.
  bar.Main();
  EXPECT_EQ(bar.GetWidth(), 100.0f);
  EXPECT_EQ(bar.GetActMode(), 1);
  EXPECT_EQ(bar.GetPulse(), 1.0f);
  for (int frame = 1; frame <= 11; ++frame) {
    bar.Main();
    // Width and pulse fall together by a twelfth a frame: after frame 3 they are 75 and 0.75.
    EXPECT_NEAR(bar.GetWidth(), 100.0f - frame * 100.0f / 12.0f, 1e-4) << frame;
    EXPECT_NEAR(bar.GetPulse(), 1.0f - frame / 12.0f, 1e-5) << frame;
    EXPECT_FALSE(bar.CheckActOver());
  }
  bar.Main();
  EXPECT_EQ(bar.GetWidth(), 0.0f);
  EXPECT_NEAR(bar.GetPulse(), 0.0f, 1e-5);
  EXPECT_TRUE(bar.CheckActOver());
  // A further Main must not take the width below 0.
  bar.Main();
  EXPECT_EQ(bar.GetWidth(), 0.0f);
}

TEST_F(Plates, StaticBarWaitsThenGrowsAtTheConstructorsSpeed) {
  DecideParts* bar = CreateDecideParts(root_, &set_, &board_, 8.0f, 80.0f);
  // Until SetActMode(0) the bar stays at its starting width and already reports its act as over,
  // so CheckActOver alone does not tell a waiting bar from a finished one.
  for (int i = 0; i < 5; ++i) bar->Main();
  EXPECT_EQ(bar->GetWidth(), 8.0f);
  EXPECT_TRUE(bar->CheckActOver());
  bar->SetActMode(0);
  bar->Main();
  EXPECT_NEAR(bar->GetWidth(), 8.0f + 95.0f / 3.0f, 1e-4);
  bar->Main();
  EXPECT_NEAR(bar->GetWidth(), 8.0f + 2 * 95.0f / 3.0f, 1e-4);
  bar->Main();
  // The third step would give 103, so it is clamped to the 80 passed at creation. The step remains
  // 95 / 3 rather than a third of the 72 between the two widths.
  EXPECT_EQ(bar->GetWidth(), 80.0f);
  EXPECT_EQ(bar->GetActMode(), 1);
}

// Display mode 4 (brightness 128): the bar with fade act 0 and pulse 1.0 keeps full brightness,
// the plate is dimmed.
TEST_F(Plates, BarWithoutPulseDrawsAtFullBrightness) {
  auto* bar = new DecideParts(root_, &set_, &board_, -1.03f, 10);
  bar->SetDispMode(4);
  // Act and width are set by hand because a new bar would still be in its first grow frame, at
  // about 37 percent.
  bar->SetActMode(2);
  bar->SetWidth(100.0f);
  bar->Main();
  bar->Draw();
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(150, 120), kGrey);
}

// Counterpart of the test above with the same board, mode and pixel: it shows that mode 4 does dim
// a plate, so the bar's full brightness is an exception.
TEST_F(Plates, DimmedPlateDrawsAtHalfBrightness) {
  auto* plate = new TitlePlate(root_, &set_, &board_, -1.03f, 10);
  plate->SetDispMode(4);
  plate->Main();
  plate->Draw();
  Show(kBackground);
  EXPECT_EQ(ScreenPixel(150, 120), kHalfGrey);
}

TEST_F(Plates, ShrinkingBarKeepsItsRightEnd) {
  auto* bar = new DecideParts(root_, &set_, &board_, -1.03f, 10);
  bar->SetDispMode(1);
  for (int i = 0; i < 5; ++i) bar->Main();  // 4 grow frames, 1 shrink frame: 91.67 %
  ASSERT_EQ(bar->GetActMode(), 1);
  bar->Draw();
  Show(kBackground);
  // From x 100 + 8.33 to 200.
  EXPECT_EQ(ScreenPixel(105, 120), kBackground);
  // The pulse has already dropped to 11/12 in this frame, so the test asks only that something is
  // drawn here, not for an exact grey.
  EXPECT_NE(ScreenPixel(111, 120), kBackground);
  EXPECT_NE(ScreenPixel(198, 120), kBackground);
  EXPECT_EQ(ScreenPixel(202, 120), kBackground);
}

}  // namespace
