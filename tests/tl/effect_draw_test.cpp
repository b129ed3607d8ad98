// Small effects drawn end to end: a source whose model is an unlit quad of half size 2, an effect
// placed by its master matrix, run and drawn by the kernel, rendered and read back as pixels.
// Screen: 640 x 448 in FRAME mode, projection distance 500 around (320, 224); a point at z = -100
// lands at pixel x = 320 + 5 x and GS line 112 - 2.5 y.
#include <gtest/gtest.h>

#include <memory>

#include "kaldo/kd_heap.h"
#include "kaldo/kd_matrix.h"
#include "support/formats/effect_sequence_builder.h"
#include "support/formats/gvmd_builder.h"
#include "support/formats/model_package_builder.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_system.h"
#include "veldra/primitive_fixture.h"

namespace {

constexpr u32 kBackground = 0x204060;
constexpr u32 kColour = 255 | 127 << 8 | 63 << 16;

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
    fixture::GraphicSource s;
    s.id = 7;
    s.models = {fixture::BuildVmdl(fixture::UnlitQuadModel())};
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
  // One frame of an effect of source 7 (option flags as given) whose master matrix puts it at x.
  void DrawAt(f32 x, u32 option) {
    fixture::EffectSequence s;
    s.records = {{.local_id = 1}};
    s.lists = {fixture::SequenceList::Effect({.tle_id = 7, .option_flag = option, .sse_no = 1})};
    seq_ = std::make_unique<fixture::EeImage>(fixture::BuildEffectSequence(s));
    const u32 h = system_->EffectPut(seq_->Data(), nullptr, 0, VD3D_OBJECT3D_DRAW_TYPE_SIMPLE);
    ASSERT_NE(h, 0u);
    alignas(16) f32 m[16];
    KdMatrixUnit(m);
    m[12] = x;
    m[14] = -100.0f;
    ASSERT_EQ(system_->EffectSetMasterMatrix(h, m), 1);
    ASSERT_EQ(system_->ServerExecute(), 1);
    ASSERT_EQ(system_->ServerDraw(), 1);
    DrawFrame(kBackground, 0);
    system_->EffectErase(h);
  }
  bool QuadAt(u32 x) const {
    return Pixel(x, 112) == kColour && Pixel(x - 14, 112) == kBackground && Pixel(x + 14, 112) == kBackground;
  }

  static constexpr u32 kArea = 256 * 1024;
  std::unique_ptr<u8[]> area_;
  std::unique_ptr<KdHeap> heap_;
  std::unique_ptr<TlEffectSystem> system_;
  std::unique_ptr<fixture::EeImage> source_image_, seq_;
  std::unique_ptr<TlEffectGraphicDataPacket> source_;
};

TEST_F(EffectDraw, SmallEffectLandsAtItsMasterMatrix) {
  DrawAt(6.0f, 0);
  EXPECT_TRUE(QuadAt(350));
  EXPECT_EQ(Pixel(320, 112), kBackground);
}

TEST_F(EffectDraw, OptionBit31HidesTheSmallEffects) {
  DrawAt(0.0f, 0x80000000u);
  EXPECT_EQ(Pixel(320, 112), kBackground);
  DrawAt(0.0f, 0);
  EXPECT_TRUE(QuadAt(320));
}

}  // namespace
