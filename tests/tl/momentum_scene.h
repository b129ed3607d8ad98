// A kernel with the built-in momentum functions and a one-model graphic source, on which tests put
// one-effect sequences of momentum rows and read the rows' state and the small effects' matrices.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "ee/rand.h"
#include "effect_fixture.h"
#include "kaldo/kd_heap.h"
#include "kaldo/kd_math.h"
#include "support/formats/effect_sequence_builder.h"
#include "tl/tl_effect_graphic.h"
#include "tl/tl_effect_texture.h"
#include "tl/tl_effect_system.h"
#include "tl/tl_momentum.h"

namespace tltest {

// The word of a float parameter.
inline u32 F(f32 v) { return std::bit_cast<u32>(v); }
inline u32 I(s32 v) { return static_cast<u32>(v); }

// A kernel on its own heap with the source registered and no momentum function.
class KernelScene : public EffectScene {
 protected:
  static constexpr s32 kSourceId = 7;

  void SetUp() override {
    EffectScene::SetUp();
    ee::ResetRand();
    area_ = std::make_unique<u8[]>(kArea + 64);
    u8* aligned = area_.get() + (64 - reinterpret_cast<uintptr_t>(area_.get()) % 64) % 64;
    heap_ = std::make_unique<KdHeap>(aligned, kArea, 16);
    system_ = std::make_unique<TlEffectSystem>(heap_.get(), 128, 256);
    fixture::GraphicSource s;
    s.id = kSourceId;
    s.models = {Model()};
    source_image_ = std::make_unique<fixture::EeImage>(fixture::BuildGraphicSource(s));
    ASSERT_EQ(source_.Load(source_image_->Data()), 1);
    ASSERT_EQ(system_->EffectSourceAttach(&source_), kSourceId);
  }
  void TearDown() override {
    system_.reset();
    ee::ResetRand();
    EffectScene::TearDown();
  }

  // One effect from the source whose small effects carry the rows.
  static fixture::EffectSequence Rows(std::vector<fixture::MomentumRow> rows, fixture::SmallEffectInfo info = {},
                                      s32 source = kSourceId) {
    fixture::EffectSequence s;
    s.records = {{.local_id = 1, .info = info, .rows = std::move(rows)}};
    s.lists = {fixture::SequenceList::Effect({.tle_id = source, .sse_no = 1})};
    return s;
  }
  u32 Put(const fixture::EffectSequence& s, int start = 0) {
    images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildEffectSequence(s)));
    return system_->EffectPut(images_.back()->Data(), nullptr, start, VD3D_OBJECT3D_DRAW_TYPE_SIMPLE);
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) ASSERT_EQ(system_->ServerExecute(), 1);
  }
  static constexpr u32 kArea = 512 * 1024;
  std::unique_ptr<u8[]> area_;
  std::unique_ptr<KdHeap> heap_;
  std::unique_ptr<TlEffectSystem> system_;
  std::unique_ptr<fixture::EeImage> source_image_;
  TlEffectGraphicDataPacket source_;
  std::vector<std::unique_ptr<fixture::EeImage>> images_;
};

// The kernel with the built-in momentum functions registered.
class MomentumScene : public KernelScene {
 protected:
  void SetUp() override {
    KernelScene::SetUp();
    ASSERT_EQ(TlMF_SystemMomentumSetAll(system_.get()), 1);
  }

  // Registers a further source, kept until the scene ends.
  void AttachSource(const fixture::GraphicSource& s) {
    extra_images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildGraphicSource(s)));
    extra_sources_.push_back(std::make_unique<TlEffectGraphicDataPacket>());
    ASSERT_EQ(extra_sources_.back()->Load(extra_images_.back()->Data()), 1);
    ASSERT_EQ(system_->EffectSourceAttach(extra_sources_.back().get()), static_cast<s32>(s.id));
  }
  std::vector<std::unique_ptr<fixture::EeImage>> extra_images_;
  std::vector<std::unique_ptr<TlEffectGraphicDataPacket>> extra_sources_;

  // Registers a second source `id` of one model, its one-surface model texture and an extra
  // texture of `surfaces` surfaces, image i of which is image(i).
  void AttachTexturedSource(s32 id, u32 surfaces, ByteVec (*image)(u8) = Image) {
    fixture::GraphicSource s;
    s.id = static_cast<u32>(id);
    s.models = {Model()};
    s.records.emplace(2);
    s.fat.emplace();
    s.images.emplace();
    for (u32 i = 0; i <= surfaces; ++i) {
      s.records->at(i == 0 ? 0 : 1).names.push_back({"t.pvr", i});
      s.fat->push_back({1, i, 0});
      s.images->push_back(image(static_cast<u8>(i)));
    }
    textured_image_ = std::make_unique<fixture::EeImage>(fixture::BuildGraphicSource(s));
    textured_ = std::make_unique<TlEffectGraphicDataPacket>();
    textured_->SetTexFatLinkRoot(&link_);
    ASSERT_EQ(textured_->Load(textured_image_->Data()), 1);
    ASSERT_EQ(system_->EffectSourceAttach(textured_.get()), id);
  }
  void TearDown() override {
    system_.reset();
    textured_.reset();
    extra_sources_.clear();
    KernelScene::TearDown();
  }
  std::unique_ptr<fixture::EeImage> textured_image_;
  std::unique_ptr<TlEffectGraphicDataPacket> textured_;
  TlEffectTextureFatLink link_;

  // The first small effect of the first effect (null when none lives).
  TlSmallEffect* Small(int n = 0) {
    if (!system_->_tles_pSgeTop) return nullptr;
    TlSse* s = system_->_tles_pSgeTop->pSseTop;
    for (; s && n > 0; --n) s = s->pNext;
    return s ? &s->SmallEffect : nullptr;
  }
  TlMomentumMatrix& Mm(int row = 0, int small = 0) { return Small(small)->pMM[row]; }
  const f32* Inner(int small = 0) { return Small(small)->InnerMatrix; }

  // The KdRandom draws a birth batch of one small effect takes before its rows run, counted on a
  // row without randomness.
  int BirthDraws() {
    ee::ResetRand();
    std::vector<f32> d(8);
    for (f32& r : d) r = KdRandom();
    ee::ResetRand();
    if (Put(Rows({{.id = 22}})) == 0) return -1;
    Run(1);
    const f32 next = KdRandom();
    system_->EffectEraseAll();
    ee::ResetRand();
    for (int i = 0; i < 8; ++i) {
      if (d[i] == next) return i;
    }
    return -1;
  }
  // The draws the rows of a batch put now will see, the kernel's own draws skipped.
  std::vector<f32> RowDraws(int n) {
    const int skip = BirthDraws();
    EXPECT_GE(skip, 0);
    std::vector<f32> d;
    for (int i = 0; i < skip + n; ++i) d.push_back(KdRandom());
    ee::ResetRand();
    return std::vector<f32>(d.begin() + skip, d.end());
  }
};

}  // namespace tltest
