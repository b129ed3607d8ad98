// Small effects drawn end to end: a source whose model is one unlit triangle (-2, -2), (2, -2),
// (-2, 2) coloured (1, 0.5, 0.25) over a white diffuse material, an effect placed by its master
// matrix, run and drawn by the kernel, rendered and read back as pixels.
// Screen: 640 x 448 in FRAME mode, projection distance 500 around (320, 224); a point at z = -100
// lands at pixel x = 320 + 5 x and GS line 112 - 2.5 y.
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "kaldo/kd_heap.h"
#include "kaldo/kd_matrix.h"
#include "support/formats/effect_sequence_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/model_package_builder.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_system.h"
#include "tl/tl_momentum.h"
#include "veldra/primitive_fixture.h"

namespace {

constexpr u32 kBackground = 0x204060;
// The vertex colour unlit and untextured: (1, 0.5, 0.25) x 255, R in the low byte.
constexpr u32 kColour = 255 | 127 << 8 | 63 << 16;
// The vertex colour times a diffuse material (1, 0, 0).
constexpr u32 kRed = 255;
// Full fog: the GS writes (fog colour x (255 - F)) >> 8 with F = 0, each channel of (0x20, 0xC0,
// 0x30) times 255/256, rounded down.
constexpr u32 kFogColour = 0x2FBF1F;

// A momentum id no function is registered under, for the test's colour function.
constexpr s32 kColourId = 33;

// Sets the small effect's colour to the row's parameters 0-3 (a, r, g, b) as floats.
int SetColour(TlEffectSystem*, TlEffect*, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix*) {
  small->ARGB.SetARGB(TlMB_ParamF32(row, 0), TlMB_ParamF32(row, 1), TlMB_ParamF32(row, 2), TlMB_ParamF32(row, 3));
  return 1;
}

class EffectDraw : public veldratest::PrimitiveScene {
 protected:
  void SetUp() override {
    PrimitiveScene::SetUp();
    VdScreen* debug = _vdSystemGetDebugEnv()->GetScreen();
    debug->SetRect(0, 0, 640, 448);
    debug->_vd_distance = 500;
    area_ = std::make_unique<u8[]>(kArea + 64);
    u8* a = area_.get() + (64 - reinterpret_cast<uintptr_t>(area_.get()) % 64) % 64;
    heap_ = std::make_unique<KdHeap>(a, kArea, 16);
    system_ = std::make_unique<TlEffectSystem>(heap_.get(), 128, 256);
    ASSERT_EQ(system_->MomentumFunctionAttach(SetColour, kColourId), 1);
    fixture::GraphicSource s;
    s.id = 7;
    s.models = {fixture::BuildVmdl(fixture::UnlitTriangleModel())};
    source_image_ = std::make_unique<fixture::EeImage>(fixture::BuildGraphicSource(s));
    source_ = std::make_unique<TlEffectGraphicDataPacket>();
    ASSERT_EQ(source_->Load(source_image_->Data()), 1);
    ASSERT_EQ(system_->EffectSourceAttach(source_.get()), 7);
  }
  void TearDown() override {
    system_.reset();
    source_.reset();
    PrimitiveScene::TearDown();
  }

  struct Look {
    u32 option = 0;     // the effect record's option flags
    u32 sei_flags = 0;  // the small-effect record's flags
    // The colour the test's momentum function gives the small effect (a, r, g, b); none keeps
    // the colour of its birth.
    std::vector<f32> argb{};
    std::vector<fixture::MomentumRow> rows{};  // further rows, of the built-in functions
    int frames = 1;                             // frames run before the one drawn
  };
  // One frame of an effect of source 7 whose master matrix puts it at x.
  void DrawAt(f32 x, const Look& look) {
    fixture::EffectSequence s;
    fixture::SmallEffectRecord r;
    r.local_id = 1;
    r.info.flags = look.sei_flags;
    if (!look.argb.empty()) {
      fixture::MomentumRow row;
      row.id = kColourId;
      for (f32 c : look.argb) row.params.push_back(std::bit_cast<u32>(c));
      r.rows = {row};
    }
    r.rows.insert(r.rows.end(), look.rows.begin(), look.rows.end());
    s.records = {r};
    s.lists = {fixture::SequenceList::Effect({.tle_id = 7, .option_flag = look.option, .sse_no = 1})};
    seq_ = std::make_unique<fixture::EeImage>(fixture::BuildEffectSequence(s));
    const u32 h = system_->EffectPut(seq_->Data(), nullptr, 0, VD3D_OBJECT3D_DRAW_TYPE_SIMPLE);
    ASSERT_NE(h, 0u);
    alignas(16) f32 m[16];
    KdMatrixUnit(m);
    m[12] = x;
    m[14] = -100.0f;
    ASSERT_EQ(system_->EffectSetMasterMatrix(h, m), 1);
    for (int i = 0; i < look.frames; ++i) ASSERT_EQ(system_->ServerExecute(), 1);
    ASSERT_EQ(system_->ServerDraw(), 1);
    DrawFrame(kBackground, 0);
    system_->EffectErase(h);
  }
  // The pixel of the model point (px, py) with the effect at x.
  u32 At(f32 x, f32 px, f32 py) const {
    return Pixel(static_cast<u32>(320.0f + 5.0f * (x + px)), static_cast<u32>(112.0f - 2.5f * py));
  }
  // The triangle drawn in `colour` at x: its lower-left half covered, the upper-right half of its
  // square and the pixels beside it not.
  void ExpectTriangleAt(f32 x, u32 colour) const {
    EXPECT_EQ(At(x, -1.5f, -1.5f), colour);
    EXPECT_EQ(At(x, 1.0f, -1.6f), colour);
    EXPECT_EQ(At(x, -1.6f, 0.8f), colour);
    EXPECT_EQ(At(x, 1.2f, 1.2f), kBackground);
    EXPECT_EQ(At(x, -3.0f, -1.0f), kBackground);
    EXPECT_EQ(At(x, 3.0f, -1.0f), kBackground);
  }

  static constexpr u32 kArea = 256 * 1024;
  std::unique_ptr<u8[]> area_;
  std::unique_ptr<KdHeap> heap_;
  std::unique_ptr<TlEffectSystem> system_;
  std::unique_ptr<fixture::EeImage> source_image_, seq_;
  std::unique_ptr<TlEffectGraphicDataPacket> source_;
};

TEST_F(EffectDraw, SmallEffectLandsAtItsMasterMatrix) {
  DrawAt(6.0f, {});
  ExpectTriangleAt(6.0f, kColour);
  EXPECT_EQ(At(0.0f, -1.5f, -1.5f), kBackground);
}

TEST_F(EffectDraw, OptionBit31HidesTheSmallEffects) {
  DrawAt(0.0f, {.option = 0x80000000u, .sei_flags = 0, .argb = {}});
  EXPECT_EQ(At(0.0f, -1.5f, -1.5f), kBackground);
  EXPECT_EQ(At(0.0f, 1.0f, -1.6f), kBackground);
  DrawAt(0.0f, {});
  ExpectTriangleAt(0.0f, kColour);
}

// The colour (0.5, 1, 0, 0) through the small-effect flags: bit 3 with bit 4 replaces the diffuse
// material by it; with bits 4 and 5 it is lowered by 1 (to (-0.5, 0, -1, -1)) and added to the
// white material, giving (0.5, 1, 0, 0) again; without bit 3, or with bit 3 alone, the model keeps
// its material. Unlit and untextured, the vertex colour (1, 0.5, 0.25) times the material is
// written as it is (the model does not blend).
TEST_F(EffectDraw, MaterialFlagsTintTheSmallEffect) {
  const struct {
    u32 sei_flags;
    u32 colour;
  } cases[] = {
      {0x18, kRed},
      {0x38, kRed},
      {0x10, kColour},
      {0x08, kColour},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sei_flags);
    DrawAt(0.0f, {.option = 0, .sei_flags = c.sei_flags, .argb = {0.5f, 1.0f, 0.0f, 0.0f}});
    ExpectTriangleAt(0.0f, c.colour);
  }
}

// A colour move carried past its end is held to full strength when drawn: red 0 -> 1 over 10
// frames reads 1.5 at frame 15 and draws as 1.
TEST_F(EffectDraw, MovedMaterialColourSaturatesWhenDrawn) {
  ASSERT_EQ(TlMF_SystemMomentumSetAll(system_.get()), 1);
  const auto w = [](f32 v) { return std::bit_cast<u32>(v); };
  const fixture::MomentumRow move{.id = 39, .params = {w(1), w(1), 0, w(0), w(1), 10, 0, 0, 0, 0, 0, 0}};
  DrawAt(0.0f, {.rows = {move}, .frames = 16});
  ExpectTriangleAt(0.0f, kRed);
}

// Fog at full strength from near to far paints every fogged pixel in the fog colour; option bit
// 30 turns the environment's fog off for the effect.
TEST_F(EffectDraw, OptionBit30DropsTheEnvironmentsFog) {
  env().EnableFog();
  const VdColor fog = {255, 0x20, 0xC0, 0x30};
  env().SetFogColor(&fog);
  env().SetFogParam(-1.0f, -1000.0f, 1.0f, 1.0f);
  DrawAt(0.0f, {});
  ExpectTriangleAt(0.0f, kFogColour);
  DrawAt(0.0f, {.option = 0x40000000u, .sei_flags = 0, .argb = {}});
  ExpectTriangleAt(0.0f, kColour);
}

}  // namespace
