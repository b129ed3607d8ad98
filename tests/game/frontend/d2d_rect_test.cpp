// Layout rectangles and their alpha controller: steps, waits, hidden frames, swings, the pending
// sound and what is drawn, checked frame by frame and as pixels of a drawn frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game/frontend/d2d_rect.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/sound_cont.h"
#include "screen2d_fixture.h"

namespace {

using gametest::kBackground;

// A rectangle's frames, with a GameSystem whose sound controller keeps the effects asked for.
class RectFrames : public gametest::Screen2D {
 protected:
  // The base set-up runs first because the layout is given set_ at the end. The sound controller
  // is registered with the global game system so that effects asked for by a rectangle land in a
  // spool the test can read.
  void SetUp() override {
    Screen2D::SetUp();
    gameSystem = new GameSystem;
    gameSystem->_InitHeap(0x10000, 0x1000);
    sound_ = new SoundCont;
    gameSystem->_SetSoundCont(sound_);
    layout_ = {parts_, map_, nullptr, 1};
    layout_.SetTexture(&set_);
  }
  // Undoes SetUp from the user end: the task system goes while the sound controller and game
  // system still exist, the controller is detached before it is deleted, and the global pointer is
  // cleared once its object is gone.
  void TearDown() override {
    system_.reset();
    gameSystem->_SetSoundCont(nullptr);
    delete sound_;
    gameSystem->_ExitHeap();
    delete gameSystem;
    gameSystem = nullptr;
    Screen2D::TearDown();
  }
  // One Main of the rectangle (and its controller first), the sound spool emptied before.
  void Step(CD2DRectangle* r, CD2DRectCtrl* c = nullptr) {
    // Without this a sound from an earlier step would still be found, and Spooled could not tell
    // which frame asked for it.
    InitSESpoolReqCmd();
    if (c) c->Main();
    r->Main();
  }
  // A slot with volume 0 counts as empty, even if its effect number matches.
  bool Spooled(s16 se) const {
    for (int i = 0; i < SOUND_SPOOL_SLOTS; ++i) {
      if (sound_->GetSpoolSlot(i).volume != 0 && sound_->GetSpoolSlot(i).se == se) return true;
    }
    return false;
  }
  // Entries the rectangle's Draw records.
  int DrawnEntries(CD2DRectangle* r) {
    // Entries pile up over a test, so the count is taken as a difference around this one Draw.
    const int before = env().GetEntryNum();
    r->Draw();
    return env().GetEntryNum() - before;
  }

  SoundCont* sound_ = nullptr;
  // Part 0 the grey surface's whole 16 x 16, part 1 its left half.
  D2DJunkPart parts_[2] = {{1, 16, 16, 0, 0, 16, 16}, {1, 16, 16, 0, 0, 8, 16}};
  // One placement: part 0 at offset (0, 0), drawn 40 wide and 20 high. The pixel test's edges
  // follow from this size.
  D2DJunkMap map_[1] = {{0, 0, 0, 0, 40, 20}};
  D2DJunkLayout layout_{};
};

// One row of the table test: setup runs once on a new rectangle before its first step, then check
// runs after each of the frames steps.
struct RectCase {
  const char* name;
  int wait;  // construction wait
  std::function<void(CD2DRectangle*)> setup;
  // Checked after each frame n (1-based).
  std::function<void(int n, CD2DRectangle*, bool sound)> check;
  int frames;
};

TEST_F(RectFrames, EdgeCasesFrameByFrame) {
  const RectCase cases[] = {
      {"alpha over 10 frames moves in equal steps and lands on the 10th", 0,
       [](CD2DRectangle* r) { r->ChangeAlpha(10, 0, 255); },
       [](int n, CD2DRectangle* r, bool) { EXPECT_NEAR(r->GetAlpha(), 25.5f * static_cast<f32>(n), 1e-3f) << n; }, 10},
      {"alpha over 0 frames lands on the first", 0, [](CD2DRectangle* r) { r->ChangeAlpha(0, 0, 255); },
       [](int, CD2DRectangle* r, bool) { EXPECT_EQ(r->GetAlpha(), 255.0f); }, 2},
      {"a wait of 5 holds the move, which then takes 10 frames", 0,
       [](CD2DRectangle* r) {
         // The wait holds back the move requested after it: x is 0 through frame 5, 10 on frame 6
         // and 100 on frame 15, with y at half of that.
         r->Wait(5);
         r->FollowPosXY(10, 100, 50);
       },
       [](int n, CD2DRectangle* r, bool) {
         const f32 expect = n <= 5 ? 0.0f : 10.0f * static_cast<f32>(n - 5);
         EXPECT_NEAR(r->GetPos().x, expect, 1e-3f) << n;
         EXPECT_NEAR(r->GetPos().y, expect / 2, 1e-3f) << n;
       },
       15},
      {"hidden for 3 frames: nothing moves and no sound, the switch still counts", 3,
       [](CD2DRectangle* r) {
         r->ChangeAlpha(10, 0, 255);
         r->ReqSe(7);
       },
       [](int n, CD2DRectangle* r, bool sound) {
         // Display mode is already on after frame 3, but that frame still moves nothing. Alpha
         // first reaches 25.5 on frame 4, the same frame that releases the held sound.
         EXPECT_EQ(r->CheckModeDisp(), n >= 3) << n;
         EXPECT_NEAR(r->GetAlpha(), n <= 3 ? 0.0f : 25.5f * static_cast<f32>(n - 3), 1e-3f) << n;
         EXPECT_EQ(sound, n == 4) << n;
       },
       6},
      {"ratio swing: down to 0.5 over 30, back up over the next 30", 0,
       [](CD2DRectangle* r) { r->SwingRatio(30, 1.0f, 0.5f); },
       [](int n, CD2DRectangle* r, bool) {
         // Half way down the first leg: 1.0 - 0.5 x 15 / 30 = 0.75. Frame 45 meets the same value
         // on the way up, and frame 90 ends a second descent, which shows that the swing repeats.
         if (n == 15) {
           EXPECT_NEAR(r->GetRatio(), 0.75f, 1e-4f);
         }
         if (n == 30) {
           EXPECT_EQ(r->GetRatio(), 0.5f);
         }
         if (n == 45) {
           EXPECT_NEAR(r->GetRatio(), 0.75f, 1e-4f);
         }
         if (n == 60) {
           EXPECT_EQ(r->GetRatio(), 1.0f);
         }
         if (n == 90) {
           EXPECT_EQ(r->GetRatio(), 0.5f);
         }
       },
       90},
      {"SetRatio stops a swing", 0,
       [](CD2DRectangle* r) {
         r->SwingRatio(30, 1.0f, 0.5f);
         // The case runs 40 frames, longer than one 30-frame leg, so a swing still running would
         // show.
         r->SetRatio(0.8f);
       },
       [](int, CD2DRectangle* r, bool) { EXPECT_EQ(r->GetRatio(), 0.8f); }, 40},
      {"colour swing: towards the ChangeRGB colour, then back to the start", 0,
       [](CD2DRectangle* r) {
         r->ChangeRGB(30, 255, 200, 0);
         // The swing's 10 frames replace the 30 given to ChangeRGB: blue is at its target 0 on
         // frame 10 and back at 255 on frame 20.
         r->SwingRGB(10);
       },
       [](int n, CD2DRectangle* r, bool) {
         if (n == 10) {
           EXPECT_EQ(r->GetColor().b, 0.0f);
         }
         if (n == 20) {
           EXPECT_EQ(r->GetColor().b, 255.0f);
         }
         if (n == 25) {
           // Half way through the third leg, towards the target again: 255 - 55 x 5 / 10 = 227.5.
           EXPECT_NEAR(r->GetColor().g, 227.5f, 1e-3f);
         }
       },
       30},
      {"roll steps by truncated parts and then turns by its speed", 0,
       [](CD2DRectangle* r) { r->FollowRoll(3, 0, 100); },
       [](int n, CD2DRectangle* r, bool) {
         // Indexed by n, so entry 0 is not read. 100 / 3 truncates to 33 a step, giving 33 and 66,
         // and the third step lands on 100 instead of 99.
         const s32 expect[] = {0, 33, 66, 100, 100};
         EXPECT_EQ(r->GetRoll(), expect[n]) << n;
       },
       4},
      {"an exit after 2 frames hides nothing before it", 0, [](CD2DRectangle* r) { r->GoExit(2); },
       [](int n, CD2DRectangle* r, bool) { EXPECT_EQ(r->GetDispState(), n >= 2 ? CD2DRectangle::DISP_EXIT : 0) << n; },
       2},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* r = new CD2DRectangle(root_, &layout_, c.wait, 129);
    c.setup(r);
    for (int n = 1; n <= c.frames; ++n) {
      Step(r);
      // 7 is the effect the hidden case requests; the other cases ignore the flag.
      c.check(n, r, Spooled(7));
    }
    delete r;
  }
}

TEST_F(RectFrames, LastSwitchCallWins) {
  auto* r = new CD2DRectangle(root_, &layout_, 0, 129);
  r->GoNoDisp(3);
  // With 0 frames the switch takes effect at once, before any Main. The four steps below then run
  // past the 3 frames of the replaced hide.
  r->GoDisp(0);
  EXPECT_TRUE(r->CheckModeDisp());
  for (int i = 0; i < 4; ++i) Step(r);
  EXPECT_TRUE(r->CheckModeDisp());  // the pending hide was replaced
}

TEST_F(RectFrames, NothingDrawnAtAlphaOrFactorZeroWhileAnimationsRun) {
  auto* r = new CD2DRectangle(root_, &layout_, 0, 129);
  r->ChangeAlpha(4, 0, 0);
  r->FollowPosXY(4, 40, 0);
  Step(r);
  EXPECT_EQ(DrawnEntries(r), 0);
  // The first of four steps towards 40, so the position advances although alpha 0 kept the
  // rectangle from being drawn.
  EXPECT_EQ(r->GetPos().x, 10.0f);

  auto* c = new CD2DRectCtrl(root_);
  // The controller is this rectangle's parent, and its factor decides whether the rectangle is
  // drawn.
  auto* under = new CD2DRectangle(c, &layout_, 0, 129);
  c->SetAlphaFade(2, 0, 1);
  under->FollowPosXY(2, 20, 0);
  EXPECT_EQ(DrawnEntries(under), 0);  // factor 0
  Step(under, c);
  EXPECT_EQ(c->GetRatioAlpha(), 0.5f);
  EXPECT_EQ(under->GetPos().x, 10.0f);
  // The same rectangle draws once the factor is 0.5, so the earlier count of 0 came from the
  // factor and not from the layout.
  EXPECT_GT(DrawnEntries(under), 0);

  D2DJunkLayout empty = {parts_, map_, &set_, 0};
  auto* none = new CD2DRectangle(root_, &empty, 0, 129);
  EXPECT_EQ(DrawnEntries(none), 0);
  // A part number of -1 marks a placement to skip, so a layout of one such placement records as
  // little as an empty one.
  D2DJunkMap blank[1] = {{-1, 0, 0, 0, 40, 20}};
  D2DJunkLayout hole = {parts_, blank, &set_, 1};
  auto* gap = new CD2DRectangle(root_, &hole, 0, 129);
  EXPECT_EQ(DrawnEntries(gap), 0);
}

TEST_F(RectFrames, DrawsAtItsPositionInColourTimesRatio) {
  auto* r = new CD2DRectangle(root_, &layout_, 0, 129);
  r->SetPosXY(100, 100);
  r->SetPosZ(-1.03f);
  r->SetRGB(255, 128, 0);
  // The ratio dims the colour and leaves the size alone: the edges checked below are still those
  // of 40 x 20.
  r->SetRatio(0.5f);
  r->SetTransFlag(0);
  r->Draw();
  Show(kBackground);
  // Grey 0x50 in each channel times (255, 128, 0) x 0.5 / 255: red 0x28, green 0x14, blue 0 (red
  // in the low byte).
  EXPECT_EQ(ScreenPixel(120, 110), 0x001428u);
  EXPECT_EQ(ScreenPixel(145, 110), kBackground);         // 40 wide from x 100
  EXPECT_EQ(ScreenPixel(120, 126), kBackground);         // 20 high from y 100
}

}  // namespace
