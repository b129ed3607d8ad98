// Lightning bolts: the bow factor, straight and short chains, the ribbon's bands and strip against
// the camera, end points travelling to their targets, the axes the jitter may move, bolts of fewer
// than two points, and the carried form's rebuild interval.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ee/rand.h"
#include "effect_task_scene.h"
#include "tl/tl_effect_bolts.h"

namespace {

using tltest::Words;

struct P3 {
  f32 x, y, z;
};

// A free bolt from a to b of n points: core half width 1, glow 0.5, white core, red inner glow,
// straight (no bow, zig-zag or jitter), rebuilt every frame, blend word 1.
Words FreeWords(P3 a, P3 b, s32 n) {
  Words w(39);
  w.F(1, a.x).F(2, a.y).F(3, a.z).F(4, b.x).F(5, b.y).F(6, b.z);
  w.F(9, 1.0f).F(11, 0.5f).I(12, n);
  w.I(13, 255).I(14, 255).I(15, 255).I(16, 255).I(17, 255).I(18, 128).I(19, 0).I(20, 0);
  w.I(22, 1).I(37, 1);
  return w;
}

// The carried bolt with the same settings (its words start six earlier after the node).
Words CarriedWords(P3 a, P3 b, s32 n, s32 koma) {
  Words w(30);
  w.F(0, a.x).F(1, a.y).F(2, a.z).F(3, b.x).F(4, b.y).F(5, b.z).I(6, -1);
  w.F(7, 1.0f).F(9, 0.5f).I(10, n);
  w.I(11, 255).I(12, 255).I(13, 255).I(14, 255).I(15, 255).I(16, 128).I(17, 0).I(18, 0);
  w.I(20, koma).I(28, 1);
  return w;
}

class Bolt : public tltest::CameraTaskScene {
 protected:
  void Reset() {
    system_->EffectEraseAll();
    Frame(false);
    ee::ResetRand();
  }
  template <class T>
  T* Start(const Words& w, s32 id) {
    EXPECT_NE(PutRows({w.Row(id)}), 0u);
    Frame(false);
    return First<T>();
  }
};

void ExpectPoint(const KdPoint& p, P3 want, f32 tol) {
  EXPECT_NEAR(p.x, want.x, tol);
  EXPECT_NEAR(p.y, want.y, tol);
  EXPECT_NEAR(p.z, want.z, tol);
}

TEST(BoltFactor, EqualBoundsDrawNothingOtherwiseUniformBetweenThem) {
  ee::ResetRand();
  const f32 first = KdRandom();
  ee::ResetRand();
  EXPECT_EQ(wRdf(1.5f, 1.5f), 1.5f);
  EXPECT_EQ(KdRandom(), first);  // no draw was taken
  for (int i = 0; i < 200; ++i) {
    for (const f32 v : {wRdf(2.0f, 1.0f), wRdf(1.0f, 2.0f)}) {
      EXPECT_GE(v, 1.0f);
      EXPECT_LT(v, 2.0f);
    }
  }
  // One draw r gives lo + (hi - lo) x r.
  ee::ResetRand();
  EXPECT_EQ(wRdf(3.0f, 1.0f), 1.0f + 2.0f * first);
  ee::ResetRand();
}

// A straight bolt runs in even steps from the second end point to the first, whichever way the
// chord points (along the reference axis and against it included).
TEST_F(Bolt, AStraightBoltRunsInEvenStepsFromTheSecondEndToTheFirst) {
  const struct {
    P3 a, b;
    s32 n;
  } cases[] = {
      {{0, 0, 0}, {10, 0, 0}, 5},     // the chord a - b along -X
      {{10, 0, 0}, {0, 0, 0}, 5},     // along +X
      {{0, 0, 0}, {0, 10, 0}, 3},     // along Y
      {{1, 2, 3}, {4, -2, 15}, 4},    // no axis
      {{-5, 0, 0}, {-5, 0, 20}, 2},   // along Z, two points
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a.x << "," << k.a.y << "," << k.a.z << " n " << k.n);
    for (s32 id : {512, 517}) {
      Reset();
      auto* t = id == 512 ? static_cast<TlBolt*>(Start<ThunderLine>(FreeWords(k.a, k.b, k.n), id))
                          : static_cast<TlBolt*>(Start<pqThunderLine>(CarriedWords(k.a, k.b, k.n, 1), id));
      ASSERT_NE(t, nullptr);
      ASSERT_EQ(t->_dev_num, k.n);
      for (s32 i = 0; i < k.n; ++i) {
        const f32 f = static_cast<f32>(i) / static_cast<f32>(k.n - 1);
        const P3 want{k.b.x + (k.a.x - k.b.x) * f, k.b.y + (k.a.y - k.b.y) * f, k.b.z + (k.a.z - k.b.z) * f};
        ASSERT_TRUE(std::isfinite(t->_Pos[i].x) && std::isfinite(t->_Pos[i].y) && std::isfinite(t->_Pos[i].z)) << i;
        ExpectPoint(t->_Pos[i], want, 1e-4f);
      }
    }
  }
}

TEST_F(Bolt, EndsCloserThanOneGiveAChainOfLengthTwoAlongY) {
  auto* t = Start<ThunderLine>(FreeWords({0, 0, 0}, {0.5f, 0, 0}, 3), 512);
  ASSERT_NE(t, nullptr);
  ExpectPoint(t->_Pos[0], {0.25f, -1.0f, 0.0f}, 1e-5f);
  ExpectPoint(t->_Pos[1], {0.25f, 0.0f, 0.0f}, 1e-5f);
  ExpectPoint(t->_Pos[2], {0.25f, 1.0f, 0.0f}, 1e-5f);
}

// A bolt from (0, 0, 0) to (10, 0, 0) seen from (5, 0, 100): both sides point along -Y, so the core
// spans y = -1 to 1 and the glow's outer edges lie 2.5 from the centre.
TEST_F(Bolt, TheRibbonsBandsAndStripFaceTheCamera) {
  PlaceCamera(5.0f, 0.0f, 100.0f);
  const VdColor core{255, 255, 255, 255}, inner{255, 128, 0, 0}, outer{0, 128, 0, 0};
  auto* t = Start<ThunderLine>(FreeWords({0, 0, 0}, {10, 0, 0}, 2), 512);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->_p_num, 4);
  const struct {
    P3 at;
    VdColor col;
  } bands[12] = {
      {{10, 1, 0}, core},    {{0, 1, 0}, core},     {{10, -1, 0}, core},  {{0, -1, 0}, core},
      {{10, 2.5f, 0}, outer}, {{0, 2.5f, 0}, outer}, {{10, 1, 0}, inner},  {{0, 1, 0}, inner},
      {{10, -2.5f, 0}, outer}, {{0, -2.5f, 0}, outer}, {{10, -1, 0}, inner}, {{0, -1, 0}, inner},
  };
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const VdPolygonVertex& v = t->_pVtx[i];
    EXPECT_NEAR(v.x, bands[i].at.x, 1e-4f);
    EXPECT_NEAR(v.y, bands[i].at.y, 1e-4f);
    EXPECT_NEAR(v.z, bands[i].at.z, 1e-4f);
    EXPECT_EQ(v.col.GetARGB(), bands[i].col.GetARGB());
  }
  EXPECT_EQ(t->_dMode, 4);

  // The textured form: left edge in the core colour at u 0, right edge in the inner glow at u 1.
  Reset();
  auto* s = Start<ThunderLine>(FreeWords({0, 0, 0}, {10, 0, 0}, 2).I(21, 1), 512);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->_p_num, 4);
  const struct {
    P3 at;
    f32 u, v;
    VdColor col;
  } strip[4] = {{{10, 1, 0}, 0, 0, core}, {{10, -1, 0}, 1, 0, inner}, {{0, 1, 0}, 0, 1, core}, {{0, -1, 0}, 1, 1, inner}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const VdTextureVertex& v = s->_tVtx[i];
    EXPECT_NEAR(v.x, strip[i].at.x, 1e-4f);
    EXPECT_NEAR(v.y, strip[i].at.y, 1e-4f);
    EXPECT_EQ(v.u, strip[i].u);
    EXPECT_EQ(v.v, strip[i].v);
    EXPECT_EQ(v.col.GetARGB(), strip[i].col.GetARGB());
  }
}

// The camera standing on the first point gives that point no side of its own: it takes its
// neighbour's, so the ribbon keeps its width there.
TEST_F(Bolt, APointTheCameraStandsOnTakesItsNeighboursSide) {
  // Ends half a unit apart: the chain runs along Y from (0, -0.75, 0), bowed into a half circle.
  PlaceCamera(0.0f, -0.75f, 0.0f);
  auto* t = Start<ThunderLine>(FreeWords({0, 0, 0}, {0, 0.5f, 0}, 3).F(23, 1.0f).F(24, 1.0f), 512);
  ASSERT_NE(t, nullptr);
  ExpectPoint(t->_Pos[0], {0.0f, -0.75f, 0.0f}, 0.0f);
  for (s32 i = 0; i < 3; ++i) {
    const KdPoint& p = t->_Pos[i];
    const KdPoint& l = t->_p_left[i];
    const f32 half = std::sqrt((l.x - p.x) * (l.x - p.x) + (l.y - p.y) * (l.y - p.y) + (l.z - p.z) * (l.z - p.z));
    EXPECT_NEAR(half, 1.0f, 1e-4f) << i;
  }
}

TEST_F(Bolt, EndPointsTravelTwelveTenthsWithARebuildEveryFrame) {
  // The first end travels from (0, 0, 0) towards (10, 0, 0) over 10 rebuilds: one step when made,
  // one on each frame while fewer than 10 rebuilds were done.
  Words w = FreeWords({0, 0, 0}, {0, 20, 0}, 2);
  w.I(29, 10).F(30, 10.0f).F(34, 20.0f);
  auto* t = Start<ThunderLine>(w, 512);
  ASSERT_NE(t, nullptr);
  std::vector<f32> x{t->_sOff[0].x};
  for (int f = 0; f < 14; ++f) {
    Frame(false);
    x.push_back(t->_sOff[0].x);
  }
  EXPECT_EQ(x, (std::vector<f32>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 12, 12, 12}));
  EXPECT_EQ(t->_sOff[1].y, 20.0f);
  EXPECT_EQ(t->_cPos[0].x, 12.0f);
}

TEST_F(Bolt, OnlyTheAxesTheJitterWordNamesMove) {
  const struct {
    s32 stay;
    bool x, y, z;
  } cases[] = {{0, false, false, false}, {10, false, true, false},  {100, true, false, false},
               {1, false, false, true},   {111, true, true, true},  {2, false, false, false},
               {110, true, true, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stay);
    Reset();
    Words w = FreeWords({0, 0, 0}, {0, 20, 0}, 3);
    w.F(26, 4.0f).F(27, 4.0f).I(36, k.stay);
    auto* t = Start<ThunderLine>(w, 512);
    ASSERT_NE(t, nullptr);
    bool moved[3] = {};
    for (int f = 0; f < 8; ++f) {
      for (int e = 0; e < 2; ++e) {
        const f32 d[3] = {t->_sPos[e].x - t->_cPos[e].x, t->_sPos[e].y - t->_cPos[e].y, t->_sPos[e].z - t->_cPos[e].z};
        for (int a = 0; a < 3; ++a) {
          EXPECT_LE(std::fabs(d[a]), 2.0f);
          moved[a] = moved[a] || d[a] != 0.0f;
        }
      }
      Frame(false);
    }
    EXPECT_EQ(moved[0], k.x);
    EXPECT_EQ(moved[1], k.y);
    EXPECT_EQ(moved[2], k.z);
  }
}

TEST_F(Bolt, FewerThanTwoPointsOrMoreThanMemoryHoldsDrawNothing) {
  for (s32 n : {1, 0, -3, INT32_MAX}) {
    for (s32 id : {512, 517}) {
      for (s32 textured : {0, 1}) {
        SCOPED_TRACE(testing::Message() << n << " " << id << " " << textured);
        Reset();
        Words w = id == 512 ? FreeWords({0, 0, 0}, {10, 0, 0}, n).I(21, textured)
                            : CarriedWords({0, 0, 0}, {10, 0, 0}, n, 1).I(19, textured);
        ASSERT_NE(PutRows({w.Row(id)}), 0u);
        Frames(3, false);
        auto* t = First<TlBolt>();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->_p_num, 0);
        const int before = Entries();
        t->Draw();
        EXPECT_EQ(Entries(), before);
        DrawFrame(0);
      }
    }
  }
}

// The carried bolt rebuilt every `_koma` frames from frame _koma + 1 (an interval below 1 is 1):
// a random bow keeps its shape in between, and the jittered ends change only with it.
TEST_F(Bolt, TheCarriedBoltIsRebuiltAtItsInterval) {
  const struct {
    s32 koma;
    std::vector<int> frames;
  } cases[] = {{3, {4, 7, 10}}, {0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, {-2, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.koma);
    Reset();
    Words w = CarriedWords({0, 0, 0}, {10, 0, 0}, 4, k.koma);
    w.F(21, 0.0f).F(22, 1.0f).F(24, 2.0f).I(27, 111);
    auto* t = Start<pqThunderLine>(w, 517);  // its first frame
    ASSERT_NE(t, nullptr);
    std::vector<int> rebuilt;
    KdPoint bow = t->_Pos[1], end = t->_sPos[0];
    for (int f = 2; f <= 12; ++f) {
      Frame(false);
      const bool b = t->_Pos[1].x != bow.x || t->_Pos[1].y != bow.y || t->_Pos[1].z != bow.z;
      const bool e = t->_sPos[0].x != end.x || t->_sPos[0].y != end.y || t->_sPos[0].z != end.z;
      EXPECT_EQ(b, e) << f;
      if (b) rebuilt.push_back(f);
      bow = t->_Pos[1];
      end = t->_sPos[0];
    }
    EXPECT_EQ(rebuilt, k.frames);
    EXPECT_EQ(t->_cPos[0].x, 0.0f);
    EXPECT_EQ(t->_cPos[1].x, 10.0f);
  }
}

TEST_F(Bolt, CoreAndInnerGlowTakeTheSmallEffectsAlphaWhenAsked) {
  auto* t = Start<ThunderLine>(FreeWords({0, 0, 0}, {10, 0, 0}, 2).I(28, 1), 512);
  ASSERT_NE(t, nullptr);
  Frame(false);
  const VdColorReal argb = TlMB_SmallEffectArgbGet(t->_pSmallEffect);
  VdColor c{};
  c.SetColorReal(&argb);
  EXPECT_EQ(t->_sCol[0].a, c.a);
  EXPECT_EQ(t->_sCol[1].a, c.a);
  EXPECT_EQ(t->_sCol[2].a, 0);
  EXPECT_EQ(t->_sCol[1].r, 128);
}

// Mode 1 reads the ends from two nodes of the coordinate object in world space, plus their
// offsets; a mode other than 0 and 1 keeps the configured positions.
TEST_F(Bolt, EndsSitOnNodesInWorldSpaceOrStayWhereConfigured) {
  VdObject3D coord(source_.GetModel(), nullptr, nullptr);
  const struct {
    s32 mode;
    P3 first, second;
  } cases[] = {{1, {6, 2, 3}, {5, 10, 0}}, {0, {1, 2, 3}, {0, 10, 0}}, {7, {1, 2, 3}, {0, 10, 0}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    Reset();
    Words w = FreeWords({1, 2, 3}, {0, 10, 0}, 3);
    w.I(0, k.mode).I(7, 0).I(8, 1);
    const u32 h = PutOn(&coord, {w.Row(512)});
    ASSERT_NE(h, 0u);
    Place(h, 5, 0, 0);  // the nodes of the model stand at its origin
    Frame(false);
    Frame(false);
    auto* t = First<ThunderLine>();
    ASSERT_NE(t, nullptr);
    ExpectPoint(t->_cPos[0], k.first, 1e-5f);
    ExpectPoint(t->_cPos[1], k.second, 1e-5f);
    ExpectPoint(t->_Pos[2], k.first, 1e-4f);
    ExpectPoint(t->_Pos[0], k.second, 1e-4f);
  }
  system_->EffectEraseAll();
  Frame(false);
}

// The free bolt draws in the matrix it is given, the carried one in its small effect's frame; the
// bands are one list of quadrilaterals, the textured form one strip of the chosen surface.
TEST_F(Bolt, EachFormRecordsItsRibbonInItsFrameWithItsBlendMode) {
  alignas(16) f32 master[16];
  KdMatrixUnit(master);
  master[12] = 7.0f;
  const struct {
    s32 id, textured;
    f32 carried_x;  // translation of the recorded matrix
    u32 count;
  } cases[] = {{512, 0, 0.0f, 12}, {512, 1, 0.0f, 4}, {517, 0, 7.0f, 12}, {517, 1, 7.0f, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << " " << k.textured);
    Reset();
    DrawFrame(0);
    Words w = k.id == 512 ? FreeWords({0, 0, 0}, {10, 0, 0}, 2).I(21, k.textured).I(37, 2)
                          : CarriedWords({0, 0, 0}, {10, 0, 0}, 2, 1).I(19, k.textured).I(28, 2);
    ASSERT_NE(PutRows({w.Row(k.id)}, 0, master), 0u);
    Frame(false);
    auto* t = First<TlBolt>();
    ASSERT_NE(t, nullptr);
    const int before = Entries();
    t->Draw();
    ASSERT_EQ(Entries(), before + 1);
    const _vdEnvEntry* e = env().GetEntry(before);
    const auto* p = static_cast<const _vdEnvEntryPrimitive*>(e->_vd_entry_work->_vd_data);
    EXPECT_EQ(p->_vd_attribute->_vd_blendmode, 5);
    EXPECT_EQ(p->_vd_point_count, k.count);
    EXPECT_EQ(e->_vd_matrix[0][12], k.carried_x);
    DrawFrame(0);
  }
}

// The textured bolt follows its object's texture surface only when its set has two or more.
TEST_F(Bolt, TheSurfaceFollowsTheObjectOnlyWithTwoOrMoreSurfaces) {
  const struct {
    s32 id;
    u32 surfaces;
    s32 anim;
  } cases[] = {{51, 1, 0}, {52, 3, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.surfaces);
    Reset();
    AttachTexturedSource(k.id, k.surfaces);
    ASSERT_NE(PutOn(nullptr, {FreeWords({0, 0, 0}, {10, 0, 0}, 2).I(21, 1).I(38, 1).Row(512)}, k.id), 0u);
    Frame(false);
    auto* t = First<ThunderLine>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->_TexAnimOnOff, k.anim);
    for (const auto& [shown, frame] : {std::pair{2, 2}, {-1, 0}}) {
      t->_pSmallEffect->pVdObj->SetTextureSurfaceNumber(shown);
      t->Main();
      EXPECT_EQ(t->_CurFrame, k.anim ? frame : 0) << shown;
    }
    system_->EffectEraseAll();
    Frame(false);
    ASSERT_EQ(system_->EffectSourceErase(static_cast<u32>(k.id)), 1);
    textured_.reset();  // while the image it reads is still there
  }
}

}  // namespace
