// Spark lines: the velocity factor and its stop, the pull, the trail alphas and length, sparks
// starting on their ellipsoid, and the root's gathering of the trails as they stood after the
// frame before.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_task_scene.h"

namespace {

using tltest::Words;

// A spark row: `n` sparks of kind 0 from (5, 0, 0) along +x at speed 1, no spread, trail `keep`.
Words SparkWords(s32 n = 1, s32 keep = 10) {
  Words w(23);
  w.I(1, n).F(2, 1.0f).F(3, 1.0f).F(4, 1.0f).F(5, 1.0f).F(8, 1.0f).I(13, -1).F(14, 5.0f).I(22, keep);
  return w;
}

class SparkLine : public tltest::TaskScene {
 protected:
  RootSparkLine* Root() { return First<RootSparkLine>(); }
  std::vector<ChildSparkLine*> Sparks() { return Children<ChildSparkLine>(Root()); }
};

TEST_F(SparkLine, VelocityFactorStopsAtZeroOnlyWhenAsked) {
  // Frame c + 1 moves the spark by f = 1 - 0.1 c along x: 1, 0.9, ... 0.1, then 0 with the stop,
  // or on below 0 (turning back) without it.
  const struct {
    s32 aoption;
    std::vector<f32> steps;  // x moved in frames 1, 2, 10, 11, 12, 13
  } cases[] = {
      {1, {1.0f, 0.9f, 0.1f, 0.0f, 0.0f, 0.0f}},
      {0, {1.0f, 0.9f, 0.1f, 0.0f, -0.1f, -0.2f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aoption);
    system_->EffectEraseAll();
    Frame(false);
    ASSERT_NE(PutRows({SparkWords().F(6, -0.1f).I(7, c.aoption).Row(501)}), 0u);
    std::vector<f32> x{5.0f};
    for (int f = 0; f < 13; ++f) {
      Frame(false);
      x.push_back(Sparks().at(0)->_point.x);
    }
    const int frames[] = {1, 2, 10, 11, 12, 13};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(x[frames[i]] - x[frames[i] - 1], c.steps[i], 1e-5f) << frames[i];
  }
}

TEST_F(SparkLine, TrailAlphasFallFromTheHeadAndTheLengthIsHeldToOneToTen) {
  const struct {
    s32 keep;
    std::vector<int> alpha;
  } cases[] = {
      {10, {255, 230, 205, 180, 155, 130, 105, 80, 55, 30}},
      {1, {255}},
      {12, {255, 230, 205, 180, 155, 130, 105, 80, 55, 30}},  // held to 10
      {0, {255}},                                             // held to 1
      {4, {255, 192, 129, 66}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    system_->EffectEraseAll();
    Frame(false);
    ASSERT_NE(PutRows({SparkWords(2, c.keep).Row(501)}), 0u);
    Frames(2, false);
    ASSERT_EQ(Root()->_keep_num, static_cast<s32>(c.alpha.size()));
    for (ChildSparkLine* s : Sparks()) {
      ASSERT_EQ(s->_keep, static_cast<s32>(c.alpha.size()));
      for (size_t i = 0; i < c.alpha.size(); ++i) EXPECT_EQ(s->VdPol[i].col.a, c.alpha[i]) << i;
    }
    // The root's list holds both trails, coloured by the small effect (white at birth).
    const LineInfo info = Root()->GetLineInfo(1);
    for (size_t i = 0; i < c.alpha.size(); ++i) {
      const VdPolygonVertex& v = Root()->Line[c.alpha.size() + i];
      EXPECT_EQ(v.col.a, info.pLine[i].col.a);
      EXPECT_EQ(v.col.r, 255);
      EXPECT_EQ(v.col.g, 255);
      EXPECT_EQ(v.col.b, 255);
    }
  }
}

TEST_F(SparkLine, RootGathersTheTrailsAsTheyStoodAfterTheFrameBefore) {
  ASSERT_NE(PutRows({SparkWords(1, 3).Row(501)}), 0u);
  Frames(3, false);
  // The spark's head is at 5 + 3 after frame 3; the root read it before it moved, at 5 + 2.
  ChildSparkLine* s = Sparks().at(0);
  EXPECT_FLOAT_EQ(s->VdPol[0].x, 8.0f);
  EXPECT_FLOAT_EQ(Root()->Line[0].x, 7.0f);
  EXPECT_FLOAT_EQ(Root()->Line[1].x, 6.0f);
  EXPECT_FLOAT_EQ(Root()->Line[2].x, 5.0f);
  // One line list of all the trails a frame.
  const int before = Entries();
  Frame();
  ASSERT_EQ(Entries(), before + 1);
  EXPECT_EQ(Entry(before)->_vd_primitive_type, VD3D_PRIMITIVE3D_TYPE_LINE_POLYGON_LIST);
  EXPECT_EQ(Entry(before)->_vd_point_corner, 3);
}

TEST_F(SparkLine, SparksAtSpeedZeroStayOnTheirEllipsoidMovedOnlyByThePull) {
  // Radii 2, 3 and 4 around (5, 0, 0), spread over every direction; the pull of -1 in y moves
  // every spark 0 + 1 + 2 = 3 down in three frames.
  Words w = SparkWords(8);
  w.I(0, 2).F(2, 0.0f).F(3, 2.0f).F(4, 3.0f).F(5, 4.0f).I(11, 180).I(12, 360).F(20, -1.0f);
  ASSERT_NE(PutRows({w.Row(501)}), 0u);
  Frames(3, false);
  ASSERT_EQ(Sparks().size(), 8u);
  for (ChildSparkLine* s : Sparks()) {
    const f32 x = (s->_point.x - 5.0f) / 2.0f, y = (s->_point.y + 3.0f) / 3.0f, z = s->_point.z / 4.0f;
    EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 1e-4f);
    EXPECT_EQ(s->_vec.x, 0.0f);
  }
}

}  // namespace
