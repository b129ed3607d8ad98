// EasyMulti vertex and polygon walks: the near count of the readers (distance exactly 1 is not
// near), the weighted stages of type 44 and the counts they add, vertex types without a reader
// counting every vertex near, and the strip-function slots by clip, near, guard and fog switches.
#include <gtest/gtest.h>

#include "quova/qvCnkEasyMulti.h"
#include "quova/qvCnkRenderer.h"
#include "quova/qvMatrix.h"
#include "support/formats/chunk_builder.h"
#include "support/formats/cnk_list_builder.h"
#include "support/quova/chunk_scene.h"

namespace {

using fixture::VertexList;

class EasyMultiWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    vb_ = static_cast<QVS_EASYMULTI_VERTEX*>(scene_.Vbuf());
    qvUnitMatrix(nullptr);  // view space = model space
    qvCnkSetEasyMultiLight(0);
    _qv_depth_enable_ = 0;
  }
  void Read(const VertexList& v) {
    fixture::EeImage img(v.Build());
    qvCnkEasyMultiVlist(img.As<s16>(), vb_);
  }
  chunktest::ChunkScene scene_;
  QVS_EASYMULTI_VERTEX* vb_ = nullptr;
};

TEST_F(EasyMultiWalk, NearCountAndEntriesOfTheReaders) {
  struct Case {
    f32 depth;
    int near;
  };
  for (const Case c : {Case{1.0f, 0}, Case{0.999f, 1}, Case{4.0f, 0}, Case{-2.0f, 1}}) {
    SCOPED_TRACE(c.depth);
    VertexList v;
    v.Chunk(41, 0, 3).VN({0, 0, -c.depth}, {0, 0, 1});
    Read(v);
    EXPECT_EQ(_qv_cnk_clip_num_, c.near);
    EXPECT_EQ(_qv_cnk_clip_vtx_, 1);
    EXPECT_FLOAT_EQ(vb_[3].z, c.depth);
    EXPECT_FLOAT_EQ(vb_[3].ooz, 1.0f / c.depth);
    EXPECT_FLOAT_EQ(vb_[3].a, 1.0f);
  }
}

TEST_F(EasyMultiWalk, PackedColourScalesTheSumBy128) {
  qvCnkSetEasyMultiLight(1);
  qvCnkSetEasyMultiLightVectorEx(1, 0, 0, -1);
  qvCnkSetEasyMultiLightColor(1, 1, 1, 1);
  qvCnkSetEasyMultiLightMatrices();
  VertexList v;
  v.Chunk(42, 0, 0).VND8({0, 0, -4}, {0, 0, 1}, 0x40802010);  // A 64, R 128, G 32, B 16
  Read(v);
  EXPECT_FLOAT_EQ(vb_[0].r, 1.0f);
  EXPECT_FLOAT_EQ(vb_[0].g, 0.25f);
  EXPECT_FLOAT_EQ(vb_[0].b, 0.125f);
  EXPECT_FLOAT_EQ(vb_[0].a, 0.5f);
}

TEST_F(EasyMultiWalk, WeightedStagesBlendPositionsAndCountOnlyTheEnd) {
  // Start weight 0.25 at depth 2, end weight 0.75 at depth 6: depth 5 (weights in 1/65535).
  VertexList v;
  v.Chunk(44, 0, 0).VNNF({0, 0, -2}, {0, 0, 1}, 1, 16384);
  v.Chunk(44, 2, 0, true).VNNF({0, 0, -6}, {0, 0, 1}, 1, 49151);
  v.Chunk(44, 3, 0, true).VNNF({0, 0, -0.5f}, {0, 0, 1}, 1, 65535);  // stage 3: nothing
  Read(v);
  EXPECT_NEAR(vb_[1].z, 0.25f * 2 + 0.75f * 6, 1e-3f);
  EXPECT_EQ(_qv_cnk_clip_num_, 0);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 1);
}

TEST_F(EasyMultiWalk, VertexTypesWithoutAReaderCountEveryVertexNear) {
  VertexList v;
  v.Chunk(34, 0, 0).V({0, 0, -4}).V({1, 0, -4});
  Read(v);
  EXPECT_EQ(_qv_cnk_clip_num_, 2);
  EXPECT_EQ(_qv_cnk_clip_vtx_, 2);
}

TEST(EasyMultiFunctions, SlotBySwitches) {
  struct Case {
    int clip, near_sw, xy, fog, tex;
    int slot;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 1}, {0, 0, 0, 1, 1, 14}, {1, 1, 0, 1, 0, 5},  // fog not looked at
      {1, 1, 1, 0, 1, 12}, {1, 0, 0, 0, 0, 2}, {1, 0, 1, 1, 0, 3}, {1, 0, 0, 1, 1, 15}, {1, 1, 0, 0, 1, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvCnkEasyMultiFunctionSlot(c.clip, c.near_sw, c.xy, c.fog, c.tex), c.slot);
    EXPECT_EQ(qvCnkEasyMultiFunctions(c.clip, c.near_sw, c.xy, c.fog, c.tex), qvCnkEasyMultiFunctionTbl[c.slot]);
  }
  for (int slot : {0, 2, 5, 6, 7, 8, 10, 13, 14, 15}) EXPECT_NE(qvCnkEasyMultiFunctionTbl[slot], nullptr) << slot;
}

}  // namespace
