// Screen overlays: corner movement by step and to end positions with its frame interval, the u
// scroll's wrap, colour fades and the small effect's colour, the blend modes each form allows, the
// Z clear only a 72-word row can ask for, and the punch-through form drawing only in its window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "effect_task_scene.h"
#include "support/formats/texture_builder.h"
#include "support/formats/texture_container_builder.h"
#include "tl/tl_effect_bursts.h"

namespace {

using tltest::Words;

struct P3 {
  f32 x, y, z;
};

// A screen row of `n` words: corners (100, 100), (100, 200), (200, 100), (200, 200), opaque white.
Words ScreenWords(size_t n = 72) {
  Words w(n);
  const s32 corners[8] = {100, 100, 100, 200, 200, 100, 200, 200};
  for (s32 i = 0; i < 8; ++i) w.I(static_cast<size_t>(i), corners[i]);
  for (s32 i = 0; i < 4; ++i) {
    for (s32 k = 0; k < 8; ++k) w.I(static_cast<size_t>(30 + 9 * i + k), 255);
  }
  w.I(27, -1).I(68, -1);
  return w;
}

class ScreenTask : public tltest::CameraTaskScene {
 protected:
  void Reset() {
    system_->EffectEraseAll();
    Frame(false);
  }
  template <class T>
  s32 Counter(const T* t) const {
    return TlMB_MyCounterGet(t->_pSmallEffect, t->_pMomentumInfo);
  }
};

TEST_F(ScreenTask, CornersMoveToTheirEndInTheirWindowOnlyOnFramesOfTheInterval) {
  // Corner 0 from (0, 0) to (100, 0) over frames 10 to 20: 10 a step on 10 to 20, then the end.
  const struct {
    s32 koma;
    std::vector<std::pair<s32, f32>> x;  // counter, x of corner 0 after it
  } cases[] = {
      {1, {{9, 0}, {10, 10}, {15, 60}, {20, 110}, {21, 100}, {30, 100}}},
      {2, {{9, 0}, {10, 10}, {11, 10}, {12, 20}, {20, 60}, {21, 60}, {22, 100}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.koma);
    Reset();
    Words w = ScreenWords();
    w.I(0, 0).I(1, 0).I(8, 100).I(9, 0).I(16, 10).I(17, 20).I(69, 1).I(67, k.koma);
    ASSERT_NE(PutRows({w.Row(511)}), 0u);
    Frame(false);
    auto* t = First<Tl_TexScreen>();
    ASSERT_NE(t, nullptr);
    size_t next = 0;
    for (int f = 0; f < 35 && next < k.x.size(); ++f) {
      if (Counter(t) == k.x[next].first) {
        EXPECT_FLOAT_EQ(t->_pTex[0].x, k.x[next].second) << Counter(t);
        ++next;
      }
      Frame(false);
    }
    EXPECT_EQ(next, k.x.size());
  }
}

TEST_F(ScreenTask, CornersStepInTheirWindowInStepMode) {
  Words w = ScreenWords();
  w.I(10, 3).I(11, -2).I(18, 2).I(19, 4).I(69, 7);  // corner 1 by (3, -2) on frames 2 to 4; mode 7 is 0
  ASSERT_NE(PutRows({w.Row(511)}), 0u);
  Frames(10, false);
  auto* t = First<Tl_TexScreen>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->_mode, 0);
  EXPECT_FLOAT_EQ(t->_pTex[1].x, 109.0f);
  EXPECT_FLOAT_EQ(t->_pTex[1].y, 194.0f);
  EXPECT_FLOAT_EQ(t->_pTex[0].x, 100.0f);
}

TEST_F(ScreenTask, AWindowAsWideAsTheWordsAllowGivesAFiniteStep) {
  Words w = ScreenWords();
  w.I(8, 300).I(16, INT32_MIN).I(17, INT32_MAX).I(69, 1);
  ASSERT_NE(PutRows({w.Row(511)}), 0u);
  Frames(3, false);
  auto* t = First<Tl_TexScreen>();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(std::isfinite(t->_vec[0].x));
  EXPECT_GT(t->_vec[0].x, 0.0f);
  EXPECT_TRUE(std::isfinite(t->_pTex[0].x));
}

TEST_F(ScreenTask, UScrollWrapsBelowMinusOne) {
  ASSERT_NE(PutRows({ScreenWords().F(24, 0.25f).Row(511)}), 0u);
  std::vector<f32> u;
  for (int f = 0; f < 6; ++f) {
    Frame(false);
    u.push_back(First<Tl_TexScreen>()->_pTex[0].u);
  }
  EXPECT_EQ(u, (std::vector<f32>{-0.25f, -0.5f, -0.75f, -1.0f, -0.25f, -0.5f}));
  // Corner 2 starts at u 1 and keeps its distance to corner 0.
  EXPECT_FLOAT_EQ(First<Tl_TexScreen>()->_pTex[2].u, 0.5f);
}

TEST_F(ScreenTask, CornersFadeOrTakeTheSmallEffectsColour) {
  // Corner 3 from alpha 0 to 200 over 10 frames; at frame 5 it is halfway, from 10 on the end.
  Words w = ScreenWords();
  w.I(57, 0).I(61, 200).I(65, 10);
  ASSERT_NE(PutRows({w.Row(511)}), 0u);
  Frames(5, false);
  auto* t = First<Tl_TexScreen>();
  ASSERT_EQ(Counter(t), 5);
  EXPECT_EQ(t->_pTex[3].col.a, 100);
  EXPECT_EQ(t->_pTex[0].col.a, 255);
  Frames(6, false);
  EXPECT_EQ(t->_pTex[3].col.a, 200);
  Reset();
  ASSERT_NE(PutRows({w.I(66, 1).Row(511)}), 0u);
  Frame(false);
  t = First<Tl_TexScreen>();
  const VdColorReal argb = TlMB_SmallEffectArgbGet(t->_pSmallEffect);
  VdColor want{};
  want.SetColorReal(&argb);
  for (const auto& v : t->_pTex) EXPECT_EQ(v.col.GetARGB(), want.GetARGB());
}

TEST_F(ScreenTask, BlendModesAndTheZClearByForm) {
  const struct {
    s32 id;
    size_t words;
    s32 word70, word71, blend, clear_or_pt;
  } cases[] = {
      {511, 72, 4, 1, 3, 1},   // 7 is past the plain form's modes
      {1508, 72, 4, 1, 7, 1},  // allowed with punch-through
      {511, 72, 2, 0, 5, 0},
      {511, 72, -4, 0, 3, 0},
      {511, 71, 1, 0, 4, 0},  // a 71-word row never clears Z
      {1508, 72, 0, 2, 3, 0},  // only 1 turns punch-through on
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << " " << k.words << " " << k.word70);
    Reset();
    Words w = ScreenWords(k.words);
    w.I(70, k.word70);
    if (k.words == 72) w.I(71, k.word71);
    ASSERT_NE(PutRows({w.Row(k.id)}), 0u);
    Frame(false);
    if (k.id == 511) {
      auto* t = First<Tl_TexScreen>();
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->_dMode, k.blend);
      EXPECT_EQ(t->_Force2D, k.clear_or_pt);
    } else {
      auto* t = First<Tl_TexScreenPT>();
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->_dMode, k.blend);
      EXPECT_EQ(t->_pt, k.clear_or_pt);
    }
  }
}

TEST_F(ScreenTask, AZClearRecordsOneMoreEntry) {
  int entries[2] = {};
  for (s32 clear = 0; clear < 2; ++clear) {
    Reset();
    Frame();
    ASSERT_NE(PutRows({ScreenWords().I(71, clear).Row(511)}), 0u);
    Frame();
    entries[clear] = Entries();
  }
  EXPECT_GE(entries[0], 1);
  EXPECT_GT(entries[1], entries[0]);
}

TEST_F(ScreenTask, ThePunchThroughFormDrawsOnlyInItsWindow) {
  fixture::MomentumRow row = ScreenWords().I(71, 1).Row(1508);
  row.start = 10;
  row.end = 30;
  ASSERT_NE(PutRows({row}), 0u);
  // Whole frames, the task's draw among them: the window of frames 10 to 30 holds both ends, so it
  // draws in 21 frames, the frames the momentum itself is called in, and the task lives on after.
  std::vector<int> drawnIn;
  int aliveAfter = 0;
  for (int f = 0; f < 40; ++f) {
    const int before = Entries();
    Frame();
    if (Entries() > before) drawnIn.push_back(f);
    aliveAfter += f > 30 && First<Tl_TexScreenPT>() ? 1 : 0;
    DrawFrame(0);
  }
  std::vector<int> window;
  for (int f = 10; f <= 30; ++f) window.push_back(f);
  EXPECT_EQ(drawnIn, window);
  EXPECT_EQ(aliveAfter, 9);
}

// The frame's entries hold one strip of the four corners in screen pixels, drawn without
// the camera, in its sort group; the punch-through form with threshold 0.5 and its control bit.
TEST_F(ScreenTask, TheQuadrilateralIsRecordedInScreenPixelsWithItsAttributes) {
  const struct {
    s32 id, word71;
    bool punch;
  } cases[] = {{511, 0, false}, {1508, 1, true}, {1508, 0, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << " " << k.word71);
    Reset();
    DrawFrame(0);
    ASSERT_NE(PutRows({ScreenWords().I(68, 3).I(70, 2).I(71, k.word71).Row(k.id)}), 0u);
    Frame(false);
    const int before = Entries();
    Frame();
    // The strip among the frame's entries (the small effect's model records its own).
    const _vdPolygon2DEntryPrimitive* p = nullptr;
    for (int e = before; e < Entries(); ++e) {
      const auto* q = static_cast<const _vdPolygon2DEntryPrimitive*>(env().GetEntry(e)->_vd_entry_work->_vd_data);
      if (q->_vd_primType == 3 && q->_vd_nbVertex == 4) p = q;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->_vd_translucent, 1);
    const VdAttribute* a = p->_vd_attribute;
    EXPECT_EQ(a->_vd_control & 0x800u, 0x800u);
    EXPECT_EQ(a->_vd_sort_group, 3);
    EXPECT_EQ(a->_vd_blendmode, 5);
    EXPECT_EQ((a->_vd_control & 0x2000000u) != 0, k.punch);
    if (k.punch) {
      EXPECT_EQ(a->_vd_punchthrough_threshold, 0.5f);
    }
    DrawFrame(0);
  }
}

// The overlay drawn by the software GS with a 16 x 16 texture whose left half is opaque red and
// right half green at alpha 0x20 (a quarter), over the background 0x204060 (R 0x60, G 0x40, B
// 0x20 from the low byte). Corners (100, 100) to (200, 200) are pixels 100 to 200 on GS lines 50
// to 100 (FRAME mode). White opaque vertices leave the texels as they are; the blend mode of word
// 70 = 0 is (Cs - Cd) As / 128 + Cd, so the green half shows (72, 111, 24).
constexpr u32 kBackground = 0x204060;
constexpr u32 kRed = 0x0000FF;
constexpr u32 kFaintGreen = 0x186F48;
constexpr s32 kPicture = 9;

fixture::ByteVec HalfRedHalfFaintGreen(u8) {
  std::vector<u8> indices(256);
  for (u32 i = 0; i < 256; ++i) indices[i] = (i % 16) < 8 ? 0 : 1;
  return texfix::VtsfChunk(texfix::Native8(16, 16, {{255, 0, 0, 0x80}, {0, 255, 0, 0x20}}, indices));
}

class ScreenPicture : public ScreenTask {
 protected:
  void SetUp() override {
    ScreenTask::SetUp();
    AttachTexturedSource(kPicture, 1, HalfRedHalfFaintGreen);
  }
  void Put(const fixture::MomentumRow& row) {
    ASSERT_NE(PutOn(nullptr, {row}, kPicture), 0u);
  }
  // One frame of the tree drawn by the GS.
  void Show() {
    Frame();
    DrawFrame(kBackground);
  }
  // Red, faint green and the background where the quadrilateral's two halves and its outside lie.
  void ExpectQuad(u32 red, u32 green) {
    EXPECT_EQ(Pixel(110, 60), red);
    EXPECT_EQ(Pixel(140, 95), red);
    EXPECT_EQ(Pixel(165, 60), green);
    EXPECT_EQ(Pixel(190, 95), green);
    for (const auto& [x, y] : {std::pair{95u, 60u}, {205u, 60u}, {120u, 45u}, {120u, 104u}}) {
      EXPECT_EQ(Pixel(x, y), kBackground) << x << "," << y;
    }
  }
};

TEST_F(ScreenPicture, TheTextureCoversItsCornersWhereverTheCameraIs) {
  const struct {
    P3 at;
  } cameras[] = {{{0, 0, 100}}, {{500, -40, -300}}};
  for (const auto& k : cameras) {
    SCOPED_TRACE(k.at.x);
    Reset();
    DrawFrame(kBackground);
    PlaceCamera(k.at.x, k.at.y, k.at.z);
    Put(ScreenWords().F(28, -1.03f).Row(511));
    Show();
    ExpectQuad(kRed, kFaintGreen);
  }
}

// The punch-through form shows only in its window, and leaves the texels below alpha 0.5 out.
TEST_F(ScreenPicture, PunchThroughDrawsInItsWindowWithoutTheFaintTexels) {
  for (s32 pt : {1, 0}) {
    SCOPED_TRACE(pt);
    Reset();
    DrawFrame(kBackground);
    fixture::MomentumRow row = ScreenWords().F(28, -1.03f).I(71, pt).Row(1508);
    row.start = 10;
    row.end = 30;
    Put(row);
    int inside = 0;
    for (int f = 0; f < 36; ++f) {
      Show();
      // The kernel counts the frame before the task draws, so the counter reads one past the
      // frame drawn: frames 10 to 30 show as 11 to 31, 21 frames.
      const s32 c = Small() ? Small()->MyCounter : -1;
      if (c >= 11 && c <= 31) {
        ++inside;
        SCOPED_TRACE(c);
        ExpectQuad(kRed, pt ? kBackground : kFaintGreen);
      } else {
        EXPECT_EQ(Pixel(110, 60), kBackground) << c;
      }
    }
    EXPECT_EQ(inside, 21);
  }
}

// A blue model 100 in front of the camera and the overlay 300 deep over it: the model's pixels
// stay blue unless the row clears Z first, which only a 72-word row can ask for (word 71). Over the
// model, the faint green half blends (0, 63, 191).
TEST_F(ScreenPicture, OnlyA72WordRowClearsZToDrawOverANearerModel) {
  constexpr u32 kBlue = 0xFF0000, kGreenOverBlue = 0xBF3F00;
  const struct {
    size_t words;
    s32 word71;
    u32 red_half, green_half;
  } cases[] = {{71, 0, kBlue, kBlue}, {72, 0, kBlue, kBlue}, {72, 1, kRed, kGreenOverBlue}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.words << " " << k.word71);
    Reset();
    DrawFrame(kBackground, 1);
    // Corners (260, 160) to (380, 300): pixels 260 to 380 on GS lines 80 to 150.
    Words w = ScreenWords(k.words).F(28, -300.0f);
    const s32 corners[8] = {260, 160, 260, 300, 380, 160, 380, 300};
    for (s32 i = 0; i < 8; ++i) w.I(static_cast<size_t>(i), corners[i]);
    if (k.words == 72) w.I(71, k.word71);
    Put(w.Row(511));
    Frame(false);
    // x, y in -8 to 8 at world z 0, 100 from the camera: pixels 280 to 360 on lines 92 to 132.
    const VdColor blue{255, 0, 0, 255};
    const VdPolygonVertex v[4] = {{-8, 8, 0, blue}, {-8, -8, 0, blue}, {8, 8, 0, blue}, {8, -8, 0, blue}};
    ASSERT_EQ(VdPolygon3DDrawStrip(v, 4, 0), 1);
    Frame();
    DrawFrame(kBackground, 1);
    EXPECT_EQ(Pixel(300, 112), k.red_half);
    EXPECT_EQ(Pixel(350, 112), k.green_half);
    EXPECT_EQ(Pixel(270, 85), kRed);  // the overlay alone
  }
}

}  // namespace
