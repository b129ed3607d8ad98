// The sword-trail blur on a coordinate object whose node the effect carries a fixed step a frame:
// the sample histories, the strips and their lengths, the alpha ramp and the fade after the
// sampling ends, the edge shapes, texture surface stepping, rows that draw nothing, and the strip
// on the software GS.
#include <gtest/gtest.h>

#include <memory>

#include "effect_task_scene.h"

namespace {

using tltest::Words;

// A blur row: node 0, edge 1 at (0, 4, 0) and edge 2 at (0, -4, 0) from it, both red, alpha 255
// falling 20 a vertex, blend mode 3, drawn from frame 0, sampled to frame `end`, fading over 5
// frames, straight, coloured, no debug lines and no surface stepping.
Words BlurWords(s32 end = 100) {
  Words w(26);
  w.F(2, 4.0f).F(5, -4.0f).I(7, 255).I(10, 255).I(13, 255).I(14, 20).I(15, 255).I(16, 20);
  w.I(20, end).I(21, 5).I(22, 1);
  return w;
}

class BlurTrail : public tltest::TaskScene {
 protected:
  void SetUp() override {
    TaskScene::SetUp();
    coord_ = std::make_unique<VdObject3D>(source_.GetModel(), nullptr, nullptr);
  }
  void TearDown() override {
    TaskScene::TearDown();
    coord_.reset();
  }
  // Puts the row on the coordinate object at x = first and runs `frames` frames, the effect moving
  // `step` in x before each frame after the first; only the last frame draws.
  BlurClass3* Run(const Words& w, int frames, f32 first = 0.0f, f32 step = 1.0f, f32 z = 0.0f) {
    h_ = PutOn(coord_.get(), {w.Row(500)});
    EXPECT_NE(h_, 0u);
    for (int f = 0; f < frames; ++f) {
      Place(h_, first + step * static_cast<f32>(f), 0.0f, z);
      Frame(f == frames - 1);
    }
    return First<BlurClass3>();
  }
  std::unique_ptr<VdObject3D> coord_;
  u32 h_ = 0;
};

TEST_F(BlurTrail, HistoriesShiftOneEntryAFrameAndFreezeAfterTheEnd) {
  // The node is at x = f - 1 in frame f; the trail starts collapsed at the first sample.
  const struct {
    int frames;
    std::vector<f32> x;  // entries 0 to 5 of edge 1
  } cases[] = {
      {1, {0, 0, 0, 0, 0, 0}},
      {3, {2, 1, 0, 0, 0, 0}},
      {5, {4, 3, 2, 1, 0, 0}},
      {8, {4, 3, 2, 1, 0, 0}},  // sampled up to counter 5, the fifth frame
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    system_->EffectEraseAll();
    Frame(false);
    BlurClass3* b = Run(BlurWords(5), c.frames);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(b->_pos1[i].x, c.x[i]) << i;
      EXPECT_EQ(b->_pos1[i].y, 4.0f);
      EXPECT_EQ(b->_pos2[i].x, c.x[i]) << i;
      EXPECT_EQ(b->_pos2[i].y, -4.0f);
    }
  }
}

TEST_F(BlurTrail, StripLengthFollowsTheType) {
  const struct {
    s32 type;
    u32 vertices;
  } cases[] = {{1, 20}, {0, 60}, {2, 120}, {3, 180}, {4, 240}, {5, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    system_->EffectEraseAll();
    Frame(false);
    const int before = Entries();
    Run(BlurWords().I(22, c.type), 3);
    ASSERT_EQ(Entries(), before + 1);
    EXPECT_EQ(Entry(Entries() - 1)->_vd_primitive_type, VD3D_PRIMITIVE3D_TYPE_POLYGON_STRIP);
    EXPECT_EQ(Entry(Entries() - 1)->_vd_point_count, c.vertices);
    DrawFrame(0);
  }
}

TEST_F(BlurTrail, AlphaFallsAlongTheStripAndAfterTheEnd) {
  // Vertex k: 255 - 20 k, 0 from vertex 13; after the end (counter 3) every alpha loses 255 / 5 =
  // 51 a frame.
  const struct {
    int frames;
    std::vector<int> alpha;  // vertices 0, 1, 12, 13, 19
  } cases[] = {
      {3, {255, 235, 15, 0, 0}},
      {4, {204, 184, 0, 0, 0}},
      {5, {153, 133, 0, 0, 0}},
      {8, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    system_->EffectEraseAll();
    Frame(false);
    BlurClass3* b = Run(BlurWords(3), c.frames);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->_pVtx, nullptr);
    const int at[] = {0, 1, 12, 13, 19};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b->_pVtx[at[i]].col.a, c.alpha[i]) << "vertex " << at[i];
    DrawFrame(0);
  }
}

TEST_F(BlurTrail, EdgeShapesCloseTheRibbonTowardTheOldEnd) {
  // Edges at y = 4 and -4: the gap over 10 (or 20) is 0.8 (or 0.4) a history entry.
  const struct {
    s32 op;
    int i;
    f32 y1, y2;
  } cases[] = {
      {0, 11, 4.0f, -4.0f},
      {1, 5, 4.0f, 0.0f},
      {1, 10, 4.0f, 4.0f},  // edge 2 reaches edge 1
      {1, 11, 4.0f, 4.8f},  // and crosses it
      {2, 10, 0.0f, 0.0f},  // both meet in the middle
      {2, 5, 2.0f, -2.0f},
      {3, 5, 8.0f, 4.0f},
      {7, 11, 4.0f, -4.0f},  // an unknown shape is the normal one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << " " << c.i);
    system_->EffectEraseAll();
    Frame(false);
    BlurClass3* b = Run(BlurWords().I(18, c.op), 2);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->_sPoint1[c.i].y, c.y1, 1e-5f);
    EXPECT_NEAR(b->_sPoint2[c.i].y, c.y2, 1e-5f);
    DrawFrame(0);
  }
}

TEST_F(BlurTrail, SurfaceStepsByTheChangeTime) {
  constexpr s32 kTextured = 9;
  AttachTexturedSource(kTextured, 3);  // an extra texture of three surfaces
  // Without a coordinate object the counter read is 999: the surface steps every frame when the
  // change time divides 999 less the start.
  const struct {
    s32 changetime, start;
    std::vector<s32> frames;
  } cases[] = {
      {1, 0, {1, 2, 0, 1}},
      {3, 0, {1, 2, 0, 1}},
      {2, 0, {0, 0, 0, 0}},
      {2, 1, {1, 2, 0, 1}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.changetime << " " << c.start);
    system_->EffectEraseAll();
    Frame(false);
    ASSERT_NE(PutOn(nullptr, {BlurWords().I(25, c.changetime).I(19, c.start).I(22, 0).I(24, 1).Row(500)}, kTextured), 0u);
    for (s32 want : c.frames) {
      Frame(false);
      ASSERT_NE(First<BlurClass3>(), nullptr);
      EXPECT_EQ(First<BlurClass3>()->_frame, want);
    }
    DrawFrame(0);
  }
}

TEST_F(BlurTrail, RowsOutsideTheRangesDrawNothing) {
  const struct {
    const char* what;
    Words w;
  } cases[] = {
      {"fade of 0 frames", BlurWords().I(21, 0)},
      {"type 6", BlurWords().I(22, 6)},
      {"type -1", BlurWords().I(22, -1)},
      {"texture switch 2", BlurWords().I(24, 2)},
      // The source has no textures: a textured Bezier strip has nothing to be drawn with.
      {"textured Bezier strip without an extra texture", BlurWords().I(22, 0).I(24, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    system_->EffectEraseAll();
    Frame(false);
    const int before = Entries();
    ASSERT_NE(Run(c.w, 3), nullptr);
    EXPECT_EQ(Entries(), before);
    DrawFrame(0);
  }
}

TEST_F(BlurTrail, DebugLinesAndATexturedBezierStrip) {
  constexpr s32 kTextured = 9;
  AttachTexturedSource(kTextured, 2);
  ASSERT_NE(PutOn(coord_.get(), {BlurWords().I(22, 0).I(24, 1).I(23, 1).Row(500)}, kTextured), 0u);
  const int before = Entries();
  Frame();
  // Four history lines, five lines of the strip (one a segment) and the strip itself.
  ASSERT_EQ(Entries(), before + 10);
  int strips = 0, lines = 0;
  for (int i = before; i < Entries(); ++i) {
    const _vdEnvEntryPrimitive* p = Entry(i);
    if (p->_vd_primitive_type == VD3D_PRIMITIVE3D_TYPE_TEXTURE_STRIP) {
      ++strips;
      EXPECT_EQ(p->_vd_point_count, 60u);
      EXPECT_NE(p->_vd_texture_unit, nullptr);
    }
    if (p->_vd_primitive_type == VD3D_PRIMITIVE3D_TYPE_LINE_STRIP) ++lines;
  }
  EXPECT_EQ(strips, 1);
  EXPECT_EQ(lines, 9);
}

// The straight strip drawn: the node moves 2 a frame along x at z = -100 (pixel x = 320 + 5 x,
// GS line 112 - 2.5 y), so after 12 frames the ten drawn sample pairs stand at x = 10, 8, ... -8
// between y = 4 and -4 (lines 102 to 122), red at alpha 255 falling 20 a vertex over blue.
TEST_F(BlurTrail, StraightStripLiesBetweenTheEdgesAndFadesTowardTheOldEnd) {
  VdScreen* debug = _vdSystemGetDebugEnv()->GetScreen();
  debug->SetRect(0, 0, 640, 448);
  debug->_vd_distance = 500;
  ASSERT_NE(Run(BlurWords(), 12, -12.0f, 2.0f, -100.0f), nullptr);
  constexpr u32 kBlue = 0xC80000;
  DrawFrame(kBlue, 0);
  const auto red = [&](f32 x, f32 y) { return Pixel(static_cast<u32>(320.0f + 5.0f * x), static_cast<u32>(112.0f - 2.5f * y)); };
  // Between the edges: red over blue, redder toward the new end.
  const u32 near = red(9.0f, 0.0f), middle = red(5.0f, 0.0f), far = red(1.0f, 0.0f);
  EXPECT_NE(near, kBlue);
  EXPECT_GT(near & 0xFF, middle & 0xFF);
  EXPECT_GT(middle & 0xFF, far & 0xFF);
  EXPECT_GT(far & 0xFF, 0u);
  EXPECT_GT((far >> 16) & 0xFF, (near >> 16) & 0xFF);  // more of the blue beneath shows at the old end
  EXPECT_EQ((near >> 8) & 0xFF, 0u);
  // Outside the edges, ahead of the new end and behind the old one: the background.
  EXPECT_EQ(red(1.0f, 6.0f), kBlue);
  EXPECT_EQ(red(1.0f, -6.0f), kBlue);
  EXPECT_EQ(red(12.0f, 0.0f), kBlue);
  EXPECT_EQ(red(-10.0f, 0.0f), kBlue);
  // From vertex 13 on (the seventh sample pair, x = -2) the alpha is 0: only the blue shows.
  EXPECT_EQ(red(-6.0f, 0.0f), kBlue);
}

}  // namespace
