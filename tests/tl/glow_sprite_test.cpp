// The glow sprite: atlas cells, the size drawn at random once and pulsing on a sine, the small
// effect's colour, the node it sits on with the pull towards the camera, and its blend modes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect_task_scene.h"
#include "tl/tl_effect_bolts.h"

namespace {

using tltest::Words;

// A sprite 8 x 4 at the small effect's origin, no randomness, no pulse, no atlas, blend word 0.
Words SpriteWords() {
  Words w(21);
  w.F(0, 8.0f).F(1, 4.0f).F(10, 1.0f).F(11, 1.0f).I(15, -1);
  return w;
}

class GlowSprite : public tltest::CameraTaskScene {
 protected:
  void SetUp() override {
    CameraTaskScene::SetUp();
    coord_ = std::make_unique<VdObject3D>(source_.GetModel(), nullptr, nullptr);
  }
  void TearDown() override {
    CameraTaskScene::TearDown();
    coord_.reset();
  }
  void Reset() {
    system_->EffectEraseAll();
    Frame(false);
  }
  PutParticle* Start(const Words& w) {
    EXPECT_NE(PutRows({w.Row(514)}), 0u);
    Frame(false);
    return First<PutParticle>();
  }
  s32 Counter(const PutParticle* t) const { return TlMB_MyCounterGet(t->_pSE, t->_pMI); }

  std::unique_ptr<VdObject3D> coord_;
};

TEST(GlowAtlas, CellsSpanAQuarterOfTheImageEach) {
  const struct {
    int n;
    f32 u, v;
  } cases[] = {{0, 0, 0}, {3, 0.75f, 0}, {4, 0, 0.25f}, {5, 0.25f, 0.25f}, {15, 0.75f, 0.75f}, {-1, -0.25f, 0}};
  for (const auto& k : cases) {
    EXPECT_EQ(RetU(k.n), k.u) << k.n;
    EXPECT_EQ(RetV(k.n), k.v) << k.n;
  }
}

TEST_F(GlowSprite, TheAtlasCellFollowsTheObjectsTextureSurface) {
  auto* t = Start(SpriteWords().I(9, 1));
  ASSERT_NE(t, nullptr);
  const struct {
    int surface;
    f32 u0, v0;
  } cases[] = {{5, 0.25f, 0.25f}, {15, 0.75f, 0.75f}, {-1, 0.0f, 0.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.surface);
    t->_pSE->pVdObj->SetTextureSurfaceNumber(k.surface);
    t->Main();
    EXPECT_EQ(t->_pVtx.u0, k.u0);
    EXPECT_EQ(t->_pVtx.v0, k.v0);
    EXPECT_EQ(t->_pVtx.u1, k.u0 + 0.25f);
    EXPECT_EQ(t->_pVtx.v1, k.v0 + 0.25f);
    EXPECT_EQ(t->_cur_frame, 0);
  }
  // Without the atlas the row's corners stay: first (words 12, 13), second (words 10, 11).
  Reset();
  t = Start(SpriteWords().F(12, 0.5f).F(13, 0.125f));
  ASSERT_NE(t, nullptr);
  t->_pSE->pVdObj->SetTextureSurfaceNumber(5);
  t->Main();
  EXPECT_EQ(t->_pVtx.u0, 0.5f);
  EXPECT_EQ(t->_pVtx.v0, 0.125f);
  EXPECT_EQ(t->_pVtx.u1, 1.0f);
  EXPECT_EQ(t->_pVtx.tex, 0u);
}

TEST_F(GlowSprite, SizeIsDrawnOnceByItsKindAndTheRollUpToItsLimit) {
  const struct {
    s32 kind;
    f32 scale;
  } cases[] = {{1, 2.0f}, {2, 3.0f}, {0, 2.0f}, {5, 2.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    Reset();
    const std::vector<f32> d = RowDraws(2);
    auto* t = Start(SpriteWords().I(2, k.kind).F(14, k.scale).I(3, 90));
    ASSERT_NE(t, nullptr);
    const f32 r = d[0];
    const f32 w = k.kind == 1 ? 8.0f * (k.scale * r) : k.kind == 2 ? 8.0f + k.scale * r : 8.0f;
    const f32 h = k.kind == 1 ? 4.0f * (k.scale * r) : k.kind == 2 ? 4.0f + k.scale * r : 4.0f;
    EXPECT_FLOAT_EQ(t->_width, w);
    EXPECT_FLOAT_EQ(t->_height, h);
    EXPECT_EQ(t->_pVtx.w, t->_width);
    // 90 degrees at most, 180 units a degree.
    EXPECT_EQ(t->_pVtx.rz, static_cast<s32>(90.0f * d[1] * 180.0f));
    EXPECT_LT(t->_pVtx.rz, 16200);
  }
}

TEST_F(GlowSprite, TheSizePulsesOnItsSine) {
  // Cycle 60 from phase 0, amplitude 2 and offset 1: 9 at c 0, 11 at its peak c 15, 7 at c 45.
  auto* t = Start(SpriteWords().I(4, 1).I(5, 60).F(7, 2.0f).F(8, 1.0f));
  ASSERT_NE(t, nullptr);
  std::vector<std::pair<s32, f32>> seen;
  for (int f = 0; f < 61; ++f) {
    seen.emplace_back(Counter(t), t->_pVtx.w);
    Frame(false);
  }
  f32 peak = 0.0f;
  s32 at = -1;
  for (const auto& [c, w] : seen) {
    if (c == 0) {
      EXPECT_FLOAT_EQ(w, 9.0f);
    }
    if (c == 45) {
      EXPECT_NEAR(w, 7.0f, 1e-5f);
    }
    if (w > peak) {
      peak = w;
      at = c;
    }
  }
  EXPECT_EQ(at, 15);
  EXPECT_NEAR(peak, 11.0f, 1e-5f);
  EXPECT_NEAR(t->_pVtx.h, t->_pVtx.w - 4.0f, 1e-5f);
}

TEST_F(GlowSprite, TheSpriteTakesTheSmallEffectsColour) {
  auto* t = Start(SpriteWords());
  ASSERT_NE(t, nullptr);
  const VdColorReal argb = TlMB_SmallEffectArgbGet(t->_pSE);
  VdColor want{};
  want.SetColorReal(&argb);
  EXPECT_EQ(t->_pVtx.col.GetARGB(), want.GetARGB());
}

// On node 1 with an offset (2, 3, 4): with no pull the sprite sits on that point; a pull of 5 moves
// it 5 towards the camera at (0, 0, 100), seen in the small effect's frame.
TEST_F(GlowSprite, APullMovesTheSpriteTowardsTheCameraAndNoPullKeepsTheNodePoint) {
  for (f32 pull : {0.0f, 5.0f}) {
    SCOPED_TRACE(pull);
    Reset();
    const u32 h = PutOn(coord_.get(), {SpriteWords().I(15, 1).F(16, 2).F(17, 3).F(18, 4).F(19, pull).Row(514)});
    ASSERT_NE(h, 0u);
    Frame(false);
    auto* t = First<PutParticle>();
    ASSERT_NE(t, nullptr);
    const KdPoint off{2, 3, 4, 1};
    const KdPoint node = Func_GetNodePos(t->_pEF, 1, &off);
    const f32 dx = -node.x, dy = -node.y, dz = 100.0f - node.z;
    const f32 len = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(t->_pVtx.x, node.x + pull * dx / len, 1e-4f);
    EXPECT_NEAR(t->_pVtx.y, node.y + pull * dy / len, 1e-4f);
    EXPECT_NEAR(t->_pVtx.z, node.z + pull * dz / len, 1e-4f);
    if (pull == 0.0f) {
      EXPECT_EQ(t->_pVtx.x, node.x);
      EXPECT_EQ(t->_pVtx.z, node.z);
    }
  }
}

TEST_F(GlowSprite, BlendWordsOutsideThreeToSixDrawWithFour) {
  const struct {
    s32 word, blend;
  } cases[] = {{0, 3}, {3, 6}, {1, 4}, {5, 4}, {-1, 4}, {-3, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.word);
    Reset();
    DrawFrame(0);
    auto* t = Start(SpriteWords().I(20, k.word));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->_dMode, k.blend);
    const int before = Entries();
    t->Draw();
    ASSERT_EQ(Entries(), before + 1);
    const VdAttribute* a = Entry(before)->_vd_attribute;
    EXPECT_EQ(a->_vd_blendmode, k.blend);
    DrawFrame(0);
  }
}

}  // namespace
