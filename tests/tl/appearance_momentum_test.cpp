// The appearance and placement momentum functions run through the kernel: material colours and
// their bits, texture frames on a source whose texture has three surfaces, the small-effect flags
// and parameters they set, and birth batches spread over a fan or a line.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "momentum_scene.h"
#include "tl/tl_effect_graphic.h"
#include "veldra/vd_object3d.h"

namespace {

using fixture::MomentumRow;
using tltest::F;
using tltest::I;

// Covers both patterns the tests expect: 0x18 and 0x28 share bit 0x08 and differ in 0x10 or 0x20.
constexpr u32 kMaterialBits = 0x38;
// A source id, not a count. AttachTexturedSource must have registered it before a row is put on
// it.
constexpr s32 kTextured = 8;

class AppearanceMomentum : public tltest::MomentumScene {
 protected:
  // The surface number shown on each of `frames` frames.
  std::vector<int> Surfaces(const MomentumRow& row, int frames, s32 source = kTextured) {
    std::vector<int> out;
    system_->EffectEraseAll();
    // A failed Put returns an empty list, so the caller's comparison fails instead of Small()
    // being dereferenced.
    if (Put(Rows({row}, {}, source)) == 0) return out;
    for (int i = 0; i < frames; ++i) {
      // The surface is read after the step, so the first entry is what the first frame shows.
      Run(1);
      out.push_back(Small()->pVdObj->GetTextureSurfaceNumber());
    }
    return out;
  }
  std::vector<f32> Argb() { return {Small()->ARGB.a, Small()->ARGB.r, Small()->ARGB.g, Small()->ARGB.b}; }
};

// The values are not clamped at the end of their frames. At c = 5 red is 1 - 5/4 = -0.25, and at c
// = 15 alpha is 15/10 = 1.5. With 0 frames green takes its end value 0.25, and the start value 9
// is not used.
TEST_F(AppearanceMomentum, MoveColoursCarryTheLineOnPastTheirFrames) {
  // a 0 -> 1 over 10 frames, r 1 -> 0 over 4, g held at 0.25 (0 frames), b 0 -> 2 over 20.
  const std::vector<u32> p = {F(0), F(1), 10, F(1), F(0), 4, F(9), F(0.25f), 0, F(0), F(2), 20};
  struct Case {
    s32 id;
    u32 bits;
  };
  for (const Case& c : std::vector<Case>{{39, 0x18}, {40, 0x28}}) {
    SCOPED_TRACE(c.id);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({{.id = c.id, .params = p}})), 0u);
    // The first frame runs at c = 0, so six frames end at c = 5.
    Run(6);  // c = 5
    EXPECT_EQ(Argb(), (std::vector<f32>{0.5f, -0.25f, 0.25f, 0.5f}));
    EXPECT_EQ(Small()->SEI.Flags & kMaterialBits, c.bits);
    Run(10);  // c = 15
    EXPECT_EQ(Small()->ARGB.a, 1.5f);
  }
}

TEST_F(AppearanceMomentum, MaterialBitsLeaveWithTheWindowUnlessBitOneKeepsThem) {
  // Flags 1 and 3 differ only in bit 1 (value 2), the one that keeps the material bits after the
  // window.
  for (u32 flags : {1u, 3u}) {
    SCOPED_TRACE(flags);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({{.id = 39, .start = 0, .end = 1, .flags = flags, .params = {F(1), F(1), 0}}})), 0u);
    // The window 0 to 1 includes both ends, so two frames lie inside it and the third is the first
    // outside.
    Run(2);
    EXPECT_EQ(Small()->SEI.Flags & kMaterialBits, 0x18u);
    Run(1);
    EXPECT_EQ(Small()->SEI.Flags & kMaterialBits, flags == 3 ? 0x18u : 0u);
  }
}

TEST_F(AppearanceMomentum, MultipleMovesScaleTheColourEveryFrame) {
  ASSERT_NE(Put(Rows({{.id = 1502, .params = {0, F(0.5f), 0, 0, F(1), 0, 0, F(1), 0, 0, F(1), 0}}})), 0u);
  Run(1);
  // Alpha is compared with its own value one frame earlier, so the test does not depend on the
  // starting colour. Halving is exact here, which allows an exact comparison.
  const f32 a = Small()->ARGB.a;
  Run(1);
  EXPECT_EQ(Small()->ARGB.a, a * 0.5f);
  EXPECT_EQ(Small()->SEI.Flags & kMaterialBits, 0x18u);
}

TEST_F(AppearanceMomentum, SineColoursTurnOncePerCycleAndHoldTheStartWithoutOne) {
  struct Case {
    const char* name;
    u32 cycle, start;
    std::vector<f32> alpha;
  };
  // Alpha runs between 0 and 1 as 0.5 + 0.5 sin(angle). A cycle of four turns 90 degrees a frame:
  // 0, 90, 180, 270 give 0.5, 1, 0.5, 0. Starting at 90 degrees begins at the peak.
  const std::vector<Case> cases = {
      {"cycle of four", 4, 0, {0.5f, 1.0f, 0.5f, 0.0f, 0.5f}},
      {"started at a quarter", 4, 90, {1.0f, 0.5f, 0.0f, 0.5f}},
      {"no cycle holds the start angle", 0, 90, {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (s32 id : {1500, 1501}) {
      system_->EffectEraseAll();
      ASSERT_NE(Put(Rows({{.id = id, .params = {c.cycle, c.start, F(0), F(1), F(2), F(4), 0, 0, 0, 0}}})), 0u);
      for (f32 want : c.alpha) {
        Run(1);
        EXPECT_NEAR(Small()->ARGB.a, want, 1e-4f);
        // Red runs from 2 to 4 on the same sine, so it follows from alpha: 0.5 gives 3.
        EXPECT_NEAR(Small()->ARGB.r, 2.0f + 2.0f * want, 1e-4f);
      }
      EXPECT_EQ(Small()->SEI.Flags & kMaterialBits, id == 1500 ? 0x18u : 0x28u);
    }
  }
}

TEST_F(AppearanceMomentum, TextureAnimationShowsEachSurfaceForItsFrames) {
  AttachTexturedSource(kTextured, 3);
  // Three surfaces of four frames each take 12 frames, so the thirteenth shows surface 0 again.
  EXPECT_EQ(Surfaces({.id = 21, .params = {4}}, 13), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0}));
  EXPECT_EQ(Small()->pVdObj->GetTexture(), textured_->GetExtraTexture());
}

TEST_F(AppearanceMomentum, TextureAnimationWithoutFramesOrSurfacesShowsSurfaceZeroUnchanged) {
  AttachTexturedSource(kTextured, 3);
  struct Case {
    const char* name;
    u32 frames;
    s32 source;
  };
  const std::vector<Case> cases = {{"no frames per surface", 0, kTextured}, {"a source without textures", 4, kSourceId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Surfaces({.id = 21, .params = {c.frames}}, 6, c.source), (std::vector<int>(6, 0)));
    // Surface 0 alone would not tell the cases apart, so this also checks that the extra texture
    // was not put on the object.
    EXPECT_NE(Small()->pVdObj->GetTexture(), textured_->GetExtraTexture());
  }
  // An effect whose source id names no registered source.
  ASSERT_EQ(Surfaces({.id = 21, .params = {1}}, 2), (std::vector<int>{0, 1}));
  // The id is changed on the live effect after surfaces 0 and 1 were shown. With a valid source
  // the next frame would show surface 2, so the 0 below comes from the failed lookup.
  system_->_tles_pSgeTop->Effect.tleID = 99;
  Run(1);
  EXPECT_EQ(Small()->pVdObj->GetTextureSurfaceNumber(), 0);
}

// For ids 41 and 42 the first word is the frames per entry and the list follows, ended by -1 or by
// being full. Id 45 takes pairs of surface and frames: {3, 1, 4, 2} shows 3 once, then 4 twice.
// Numbers above the texture's three surfaces are shown as listed.
TEST_F(AppearanceMomentum, SurfaceListsStepThroughTheirEntriesAndStartOver) {
  AttachTexturedSource(kTextured, 3);
  struct Case {
    const char* name;
    MomentumRow row;
    std::vector<int> shown;
  };
  const std::vector<Case> cases = {
      {"two frames each, ended by -1", {.id = 41, .params = {2, 5, 6, 7, I(-1)}}, {5, 5, 6, 6, 7, 7, 5, 5}},
      {"a full list of eight, the ninth word never shown", {.id = 41, .params = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
       {1, 2, 3, 4, 5, 6, 7, 8, 1}},
      {"sixteen entries", {.id = 42, .params = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, I(-1)}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}},
      {"own frames per pair", {.id = 45, .params = {3, 1, 4, 2, I(-1), 0}}, {3, 4, 4, 3, 4, 4}},
      {"a full list of eight pairs",
       {.id = 45, .params = {0, 1, 1, 1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1, 8, 1}},
       {0, 1, 2, 3, 4, 5, 6, 7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Surfaces(c.row, static_cast<int>(c.shown.size())), c.shown);
  }
  // Past the window without bit 1 the list starts over at its first entry.
  system_->EffectEraseAll();
  ASSERT_NE(Put(Rows({{.id = 41, .start = 0, .end = 2, .flags = 1, .params = {1, 5, 6, 7, I(-1)}}}, {}, kTextured)), 0u);
  // Frames 0 to 2 show 5, 6 and 7; the fourth is past the window, so the first entry returns and
  // the stored counter is 0.
  Run(4);
  EXPECT_EQ(Small()->pVdObj->GetTextureSurfaceNumber(), 5);
  EXPECT_EQ(Mm().u32_[0], 0u);
}

TEST_F(AppearanceMomentum, SmallEffectParametersChangeTheLifeOfABornSmallEffect) {
  // Words StartTime .. LifeTolerVector; life time 3.
  ASSERT_NE(Put(Rows({{.id = 1, .params = {0, 0, F(1), I(-1), 1, 0, 0, 3, 0, 0}}}, {.life_time = 0, .flags = 0x40})), 0u);
  // With life time 3 the small effect is still there after three frames and gone after the fourth.
  Run(3);
  ASSERT_NE(Small(), nullptr);
  EXPECT_EQ(Small()->SEI.LifeTime, 3);
  EXPECT_EQ(Small()->SEI.Flags, 0x40u);  // flags untouched
  Run(1);
  EXPECT_EQ(Small(), nullptr);
}

TEST_F(AppearanceMomentum, FlagFunctionsSetTheirBitsInTheWindow) {
  struct Case {
    const char* name;
    MomentumRow row;
    u32 mask, inside, outside;
  };
  // The camera parameter is read by its decimal digits: 110 sets 0x40 and 0x80, and 1 sets 0x100.
  // Each window is the single frame 0, so the first frame gives the inside value and the second
  // the outside one.
  const std::vector<Case> cases = {
      {"camera facing X and Y", {.id = 5, .start = 0, .end = 0, .flags = 1, .params = {110}}, 0x1C0, 0xC0, 0},
      {"camera facing Z kept", {.id = 5, .start = 0, .end = 0, .flags = 3, .params = {1}}, 0x1C0, 0x100, 0x100},
      {"camera facing cleared by 0", {.id = 5, .start = 0, .end = 0, .flags = 3, .params = {0}}, 0x1C0, 0, 0},
      {"master matrix ignored", {.id = 32, .start = 0, .end = 0, .flags = 1}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_->EffectEraseAll();
    // The bits under test start clear and the rest of 0x1C0 starts set, so a bit seen inside the
    // window was set by the function.
    ASSERT_NE(Put(Rows({c.row}, {.flags = 0x1C0 & ~c.mask})), 0u);
    Run(1);
    EXPECT_EQ(Small()->SEI.Flags & c.mask, c.inside);
    Run(1);
    EXPECT_EQ(Small()->SEI.Flags & c.mask, c.outside);
  }
  system_->EffectEraseAll();
  ASSERT_NE(Put(Rows({{.id = 31, .params = {0x102}}})), 0u);
  Run(1);
  // This function changes the effect's draw mode, not a small effect's flags, so the effect itself
  // is read.
  EXPECT_EQ(system_->_tles_pSgeTop->Effect.DrawMode, VD3D_OBJECT3D_DRAW_TYPE_WIRE);
}

TEST_F(AppearanceMomentum, FanTurnsABatchEvenlyAboutItsAxis) {
  struct Case {
    const char* name;
    f32 start, end;
    std::vector<f32> degrees;  // by SIID
  };
  // Equal start and end mean a full round divided by the count: 360 / 4 = 90 degrees apart.
  // Otherwise both ends are included and the step divides by one less: 90 / 3 = 30.
  const std::vector<Case> cases = {{"a full round", 0, 0, {0, 90, 180, 270}},
                                   {"from start to end", 0, 90, {0, 30, 60, 90}},
                                   {"offset by the start", 10, 40, {10, 20, 30, 40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system_->EffectEraseAll();
    ASSERT_NE(Put(Rows({{.id = 1003, .params = {2, F(c.start), F(c.end)}}}, {.num_birth = 4})), 0u);
    Run(1);
    for (int i = 0; i < 4; ++i) {
      const TlSmallEffect* s = Small(i);
      ASSERT_NE(s, nullptr);
      // The angle is looked up by SIID, not by list position, so the check does not rely on the
      // order of the small effects.
      const f32 rad = c.degrees[s->SIID] * 3.14159265f / 180.0f;
      EXPECT_NEAR(s->InnerMatrix[0], std::cos(rad), 1e-3f) << s->SIID;
      // Only the size of the sine is compared, so the direction of the turn is left open.
      EXPECT_NEAR(std::fabs(s->InnerMatrix[1]), std::fabs(std::sin(rad)), 1e-3f) << s->SIID;
      EXPECT_EQ(s->InnerMatrix[10], 1.0f);
    }
  }
  // An axis past Z turns nothing.
  system_->EffectEraseAll();
  ASSERT_NE(Put(Rows({{.id = 1003, .params = {3, F(0), F(0)}}}, {.num_birth = 4})), 0u);
  Run(1);
  EXPECT_EQ(Small(1)->InnerMatrix[0], 1.0f);
}

TEST_F(AppearanceMomentum, LineSpreadsABatchFromAToB) {
  ASSERT_NE(Put(Rows({{.id = 1004, .params = {F(1), F(2), F(0), F(5), F(2), F(3)}}}, {.num_birth = 3})), 0u);
  Run(1);
  for (int i = 0; i < 3; ++i) {
    const TlSmallEffect* s = Small(i);
    // Three effects leave two gaps, so k is 0, 0.5 and 1. The middle one stands at (3, 2, 1.5),
    // halfway from (1, 2, 0) to (5, 2, 3).
    const f32 k = static_cast<f32>(s->SIID) / 2.0f;
    EXPECT_NEAR(s->InnerMatrix[12], 1.0f + 4.0f * k, 1e-5f);
    EXPECT_NEAR(s->InnerMatrix[13], 2.0f, 1e-5f);
    EXPECT_NEAR(s->InnerMatrix[14], 3.0f * k, 1e-5f);
  }
  // A and B the same: the batch stands at A.
  system_->EffectEraseAll();
  ASSERT_NE(Put(Rows({{.id = 1004, .params = {F(1), F(2), F(0), F(1), F(2), F(0)}}}, {.num_birth = 2})), 0u);
  Run(1);
  // The second effect is checked because the first stands at A in either case.
  EXPECT_EQ(Small(1)->InnerMatrix[12], 1.0f);
}

}  // namespace
