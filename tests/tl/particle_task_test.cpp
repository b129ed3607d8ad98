// Particle tasks: the constant sphere grids and their counts, rows launching nothing, sprite growth,
// the trailing sprites' bounce and fading trail, the parent's blend mode, and point particles on
// the software GS.
#include <gtest/gtest.h>

#include "effect_task_scene.h"

namespace {

using tltest::Words;

// A momentum id without a built-in function, for the test's colour row.
constexpr s32 kColourId = 33;

// Sets the small effect's colour to the row's parameters 0-3 (a, r, g, b) as floats.
int SetColour(TlEffectSystem*, TlEffect*, TlSmallEffect* small, TlMomentumInfo* row, TlMomentumMatrix*) {
  small->ARGB.SetARGB(TlMB_ParamF32(row, 0), TlMB_ParamF32(row, 1), TlMB_ParamF32(row, 2), TlMB_ParamF32(row, 3));
  return 1;
}

fixture::MomentumRow Colour(f32 a, f32 r, f32 g, f32 b) { return Words(4).F(0, a).F(1, r).F(2, g).F(3, b).Row(kColourId); }

// A particle row of kind `type`: unit radii, speed 1, no spread.
Words ParticleWords(s32 type, s32 num = 0) {
  Words w(30);
  w.I(0, num).I(1, type).F(8, 1.0f).F(9, 1.0f).F(10, 1.0f).F(11, 1.0f).F(15, 1.0f).F(16, 1.0f).I(17, -1);
  return w;
}

// A trailing-sprite row: one particle falling straight down at speed 1 from (0, 1.5, 0) under a
// pull of -0.25 in y, bouncing with factors (1, -0.5, 1), a trail of `trail` sprites.
Words FallingWords(s32 trail = 4) {
  Words w(34);
  w.I(0, 1).I(1, 3).F(9, -1.0f).F(11, 1.0f).F(13, -0.25f).F(15, 1.0f).F(19, 1.5f);
  w.I(26, trail).I(28, 1).F(29, 1.0f).F(30, -0.5f).F(31, 1.0f);
  return w;
}

class ParticleTask : public tltest::TaskScene {
 protected:
  void SetUp() override {
    TaskScene::SetUp();
    ASSERT_EQ(system_->MomentumFunctionAttach(SetColour, kColourId), 1);
  }
  void Reset() {
    system_->EffectEraseAll();
    Frame(false);
  }
};

// Grid point (i, j) at a step of 30 degrees: elevation i x 30, azimuth j x 30 (182 units each).
void ExpectGridDirection(const KdVector& v, int i, int j) {
  const int a = i * 30 * 182, b = j * 30 * 182;
  EXPECT_FLOAT_EQ(v.x, KdCos(a) * KdCos(b)) << i << " " << j;
  EXPECT_FLOAT_EQ(v.y, KdSin(a)) << i << " " << j;
  EXPECT_FLOAT_EQ(v.z, KdSin(b) * KdCos(a)) << i << " " << j;
}

TEST_F(ParticleTask, ConstantSphereGridsAndTheirCounts) {
  // degb_x 90, degb_z 360, step 30: nx = 3, nz = 12. Points carry nx + 1 rows of nz / 2 columns;
  // sprites nx rows. With degb_x 10, nx = 0 becomes 1 and the count is nz.
  const struct {
    s32 id, degb_x, rows, columns;
  } cases[] = {{502, 90, 4, 6}, {503, 90, 3, 6}, {502, 10, 1, 12}, {503, 10, 1, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.degb_x);
    Reset();
    ASSERT_NE(PutRows({ParticleWords(4, 99).I(4, c.degb_x).I(5, 360).I(23, 30).Row(c.id)}), 0u);
    Frame(false);
    const KdVector* vec = nullptr;
    s32 num = 0;
    if (c.id == 502) {
      vec = First<Tl_Particle>()->vec;
      num = First<Tl_Particle>()->_num;
    } else {
      vec = First<Tl_ParticleVertex>()->vec;
      num = First<Tl_ParticleVertex>()->_num;
    }
    ASSERT_EQ(num, c.rows * c.columns);
    for (int i = 0; i < c.rows; ++i) {
      for (int j = 0; j < c.columns; ++j) ExpectGridDirection(vec[i * c.columns + j], i, j);
    }
  }
}

TEST_F(ParticleTask, RowsOutsideTheRangesLaunchNothing) {
  const struct {
    const char* what;
    fixture::MomentumRow row;
  } cases[] = {
      {"points of kind 7", ParticleWords(7, 5).Row(502)},
      {"points of kind -1", ParticleWords(-1, 5).Row(502)},
      {"points on a grid of step 0", ParticleWords(4, 5).I(4, 90).I(5, 90).Row(502)},
      {"a negative count", ParticleWords(0, -3).Row(502)},
      {"sprites of kind 9", ParticleWords(9, 5).Row(503)},
      {"sprites on a grid of step 0", ParticleWords(6, 5).I(4, 90).I(5, 90).Row(503)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    ASSERT_NE(PutRows({c.row}), 0u);
    const int before = Entries();
    Frames(3);
    ASSERT_EQ(Tasks().size(), 1u);
    const s32 num = c.row.id == 502 ? First<Tl_Particle>()->_num : First<Tl_ParticleVertex>()->_num;
    EXPECT_EQ(num, 0);
    EXPECT_EQ(Entries(), before);
  }
  // Trails shorter than one sprite: the children have no sprites and draw nothing.
  for (s32 trail : {0, -2}) {
    SCOPED_TRACE(trail);
    Reset();
    ASSERT_NE(PutRows({FallingWords(trail).I(0, 3).Row(504)}), 0u);
    const int before = Entries();
    Frames(3);
    const auto children = Children<Tl_ParticleVertexBlur>(First<ParPVBkTask>());
    ASSERT_EQ(children.size(), 3u);
    for (auto* c : children) EXPECT_EQ(c->_num, 0);
    EXPECT_EQ(Entries(), before);
  }
}

TEST_F(ParticleTask, SpritesGrowByATriangularSeriesInTheirWindow) {
  const struct {
    s32 start, end;
    std::vector<f32> width;  // after frames 1 to 14 (the counter then equals the frame)
  } cases[] = {
      {10, 12, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 5, 5, 5}},
      {12, 10, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    Reset();
    ASSERT_NE(PutRows({ParticleWords(0, 2).F(15, 2.0f).F(16, 4.0f).I(26, c.start).I(27, c.end).F(28, 1.0f).F(29, 0.5f).Row(503)}), 0u);
    for (size_t f = 0; f < c.width.size(); ++f) {
      Frame(false);
      const Tl_ParticleVertex* t = First<Tl_ParticleVertex>();
      EXPECT_EQ(t->counter, static_cast<s32>(f + 1));
      for (s32 i = 0; i < t->_num; ++i) {
        EXPECT_EQ(t->PVertex[i].w, c.width[f]) << "frame " << f + 1;
        EXPECT_EQ(t->PVertex[i].h, 4.0f + (c.width[f] - 2.0f) / 2.0f) << "frame " << f + 1;
      }
    }
  }
}

TEST_F(ParticleTask, SpritesTakeTheSmallEffectsColourEveryFrame) {
  ASSERT_NE(PutRows({ParticleWords(0, 3).Row(503)}), 0u);
  const struct {
    VdColorReal argb;
    VdColor sprite;
  } frames[] = {
      {{0.0f, 1.0f, 1.0f, 1.0f}, {0, 255, 255, 255}},  // the colour of its birth
      {{0.6f, 0.0f, 1.0f, 0.0f}, {153, 0, 255, 0}},
      {{1.0f, 1.0f, 0.0f, 0.0f}, {255, 255, 0, 0}},
      {{1.0f, 1.0f, 0.0f, 0.0f}, {255, 255, 0, 0}},  // no fading of its own
  };
  for (size_t i = 0; i < std::size(frames); ++i) {
    const auto& f = frames[i];
    if (i > 0) Small()->ARGB = f.argb;  // the small effect is born in the first frame
    Frame(false);
    const Tl_ParticleVertex* t = First<Tl_ParticleVertex>();
    ASSERT_EQ(t->_num, 3);
    for (s32 i = 0; i < t->_num; ++i) EXPECT_EQ(t->PVertex[i].col.GetARGB(), f.sprite.GetARGB()) << i;
  }
}

TEST_F(ParticleTask, BounceReversesAndHalvesTheFallAndRestartsThePull) {
  ASSERT_NE(PutRows({FallingWords().Row(504)}), 0u);
  // Frame 1: 1.5 - 1 = 0.5. Frame 2: 0.5 - 1 - 0.25 < 0: on the plane, y velocity 0.5, pull from 0.
  // Frames 3-5: + 0.5 - 0.25, + 0.5 - 0.5, + 0.5 - 0.75. Frame 6: 0 + 0.5 - 1 < 0: bounces again.
  const struct {
    f32 y, vy;
  } frames[] = {{0.5f, -1.0f}, {0.0f, 0.5f}, {0.25f, 0.5f}, {0.25f, 0.5f}, {0.0f, 0.5f}, {0.0f, -0.25f}};
  for (const auto& f : frames) {
    Frame(false);
    const Tl_ParticleVertexBlur* p = Children<Tl_ParticleVertexBlur>(First<ParPVBkTask>()).at(0);
    EXPECT_NEAR(p->point.y, f.y, 1e-5f);
    EXPECT_NEAR(p->vec.y, f.vy, 1e-5f);
    EXPECT_NEAR(p->PVertex[0].y, f.y, 1e-5f);  // the head of the trail
  }
  const Tl_ParticleVertexBlur* p = Children<Tl_ParticleVertexBlur>(First<ParPVBkTask>()).at(0);
  EXPECT_NEAR(p->PVertex[1].y, 0.0f, 1e-5f);
  EXPECT_NEAR(p->PVertex[2].y, 0.25f, 1e-5f);
  EXPECT_NEAR(p->PVertex[3].y, 0.25f, 1e-5f);
}

TEST_F(ParticleTask, TrailFadesByEqualStepsOfTheSmallEffectsAlpha) {
  const struct {
    f32 alpha;
    std::vector<int> trail;
  } cases[] = {{1.0f, {255, 192, 129, 66}}, {3.5f / 255.0f, {3, 3, 3, 3}}, {0.0f, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    Reset();
    ASSERT_NE(PutRows({Colour(c.alpha, 1, 1, 1), FallingWords(4).Row(504)}), 0u);
    Frame();
    const Tl_ParticleVertexBlur* p = Children<Tl_ParticleVertexBlur>(First<ParPVBkTask>()).at(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p->PVertex[i].col.a, c.trail[i]) << i;
    DrawFrame(0);
  }
}

TEST_F(ParticleTask, ParentPutsBackOnlyAPreviousBlendModeOfThreeToSix) {
  const struct {
    s32 previous, after;
  } cases[] = {{5, 5}, {3, 3}, {6, 6}, {0, 4}, {2, 4}, {4, 4}};
  ASSERT_NE(PutRows({FallingWords().I(0, 0).I(27, 1).F(15, 2.5f).Row(504)}), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.previous);
    env().SetBlendMode(c.previous);
    Frame();
    const ParPVBkTask* t = First<ParPVBkTask>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->_sdMode, c.previous == 4 ? -1 : c.previous);
    EXPECT_EQ(env().GetBlendMode(), c.after);
    EXPECT_EQ(env().GetPrimitiveSize(), 2.5f);
  }
  DrawFrame(0);
}

// Kind 5 on a grid of eight elevations 45 degrees apart (nz = 1) with radius 10 and speed 0: the
// points stand on a circle of radius 10 around the start, recorded as one batch of point
// particles in the master matrix's space (z = -100), of the row's size, in the small effect's
// magenta, with the row's blend mode.
TEST_F(ParticleTask, PointParticlesAreRecordedWhereTheirLaunchPutThem) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  m[14] = -100.0f;
  Words w = ParticleWords(5);
  w.I(4, 360).I(5, 10).I(23, 45).F(8, 10.0f).F(9, 10.0f).F(11, 0.0f).F(15, 1.5f).I(22, 2);
  ASSERT_NE(PutRows({Colour(1, 1, 0, 1), w.Row(502)}, 0, m), 0u);
  Frame(false);
  const int before = Entries();
  Frame();
  ASSERT_EQ(Entries(), before + 1);
  const _vdEnvEntryPrimitive* p = Entry(before);
  EXPECT_EQ(p->_vd_primitive_type, VD3D_PRIMITIVE3D_TYPE_PARTICLE);
  ASSERT_EQ(p->_vd_point_count, 8u);
  const auto* pts = static_cast<const QVS_POINT3*>(p->_vd_point);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const int a = i * 45 * 182;
    EXPECT_FLOAT_EQ(pts[i].x, 10.0f * KdCos(a));
    EXPECT_FLOAT_EQ(pts[i].y, 10.0f * KdSin(a));
    EXPECT_FLOAT_EQ(pts[i].z, 0.0f);
  }
  EXPECT_EQ(p->_vd_attribute->_vd_prim_size, 1.5f);
  EXPECT_EQ(p->_vd_attribute->_vd_prim_color.GetARGB(), 0xFFFF00FFu);
  EXPECT_EQ(p->_vd_attribute->_vd_blendmode, 5);
  EXPECT_EQ(env().GetEntry(before)->_vd_matrix[0][14], -100.0f);
  // The environment's own size is put back; its blend mode with the attribute pop.
  EXPECT_NE(env().GetPrimitiveSize(), 1.5f);
  DrawFrame(0);
}

}  // namespace
