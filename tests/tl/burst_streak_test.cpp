// Recycled bursts and streaks: births at the interval, restarts when a life runs out (with a wait
// when the life is shorter than the interval), the end once the counter reaches its limit, the
// grid of points, the random model angles, a child that cannot be made, and the streak trails.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "effect_task_scene.h"
#include "ee/rand.h"
#include "tl/tl_effect_bursts.h"

namespace {

using tltest::Words;

// A burst row: `points` points of kind 0 at speed 0 (they stay at the start), life and interval.
Words BurstWords(s32 points, s32 life, s32 koma) {
  Words w(51);
  w.I(0, points).I(1, life).I(2, koma).I(3, 0).F(17, 1.0f).F(18, 1.0f).I(19, -1).I(38, -1);
  w.I(29, 255).I(30, 10).I(31, 20).I(32, 30);
  return w;
}

// A streak row: `per` children a birth in a cone of angle 0 with unit radii at speed 1, trail `trail`.
Words StreakWords(s32 per, s32 life, s32 koma, s32 trail) {
  Words w(41);
  w.I(0, per).I(1, life).I(2, koma).I(3, trail).I(4, 3).F(11, 1.0f).F(12, 1.0f).F(13, 1.0f).F(14, 1.0f).F(18, 1.0f).I(19, -1).I(34, -1);
  return w;
}

class BurstTask : public tltest::TaskScene {
 protected:
  template <class P>
  s32 Counter(const P* p) const {
    return TlMB_MyCounterGet(p->_pSE, p->_pMI);
  }
};

// Counters at which each slot was born and at which its child restarted (its frame count fell).
struct History {
  std::vector<s32> births;
  std::map<s32, std::vector<s32>> restarts;
};

template <class P, class Run>
History Watch(P* p, int frames, Run frame) {
  History h;
  std::vector<s32> last;
  for (int f = 0; f < frames; ++f) {
    const s32 before = p->_birth_num;
    frame();
    const s32 c = TlMB_MyCounterGet(p->_pSE, p->_pMI);
    for (s32 i = before; i < p->_birth_num; ++i) h.births.push_back(c);
    last.resize(static_cast<size_t>(p->_birth_num), 0);
    for (s32 i = 0; i < p->_birth_num; ++i) {
      if (!p->_Child_Ptr[i]) continue;
      const s32 now = p->_Child_Ptr[i]->_counter;
      if (now < last[static_cast<size_t>(i)]) h.restarts[i].push_back(c);
      last[static_cast<size_t>(i)] = now;
    }
  }
  return h;
}

TEST_F(BurstTask, SlotsAreBornAtTheIntervalAndRestartAfterTheirLife) {
  ASSERT_NE(PutRows({BurstWords(1, 30, 10).Row(513)}), 0u);
  Frame(false);
  auto* p = First<PVetexParent>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->_child_num, 3);
  EXPECT_EQ(p->_birth_num, 1);
  const History h = Watch(p, 80, [&] { Frame(false); });
  EXPECT_EQ(h.births, (std::vector<s32>{11, 21}));  // and 1, on the first frame
  // Born at 1, 11 and 21 (the birth frame counts down too) with 30 frames to live: restarted 30
  // frames later, then every 31.
  EXPECT_EQ(h.restarts.at(0), (std::vector<s32>{31, 62}));
  EXPECT_EQ(h.restarts.at(1), (std::vector<s32>{41, 72}));
  EXPECT_EQ(h.restarts.at(2), (std::vector<s32>{51}));
}

TEST_F(BurstTask, AShortLifeWaitsOutTheIntervalAndRestartsWhereTheParentIsThen) {
  ASSERT_NE(PutRows({BurstWords(2, 5, 10).Row(513)}), 0u);
  Frame(false);
  auto* p = First<PVetexParent>();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->_child_num, 1);
  std::map<s32, s32> gathered;
  for (int f = 0; f < 14; ++f) {
    // From counter 9, during the wait, the small effect stands at x = 5.
    ASSERT_EQ(system_->ServerExecute(), 1);
    if (Counter(p) >= 9) p->_pSE->InnerMatrix[12] = 5.0f;
    tasks_->ExecPre();
    tasks_->ExecMain();
    tasks_->ExecPost();
    tasks_->ExecCleanUp();
    gathered[Counter(p)] = p->_collect_num;
  }
  // Alive (gathered) at 1 to 6, waiting at 7 to 11 (restarted at 11, unseen), alive from 12.
  for (s32 c = 2; c <= 14; ++c) {
    const bool alive = c <= 6 || c >= 12;
    EXPECT_EQ(gathered[c], alive ? 2 : 0) << c;
  }
  EXPECT_FLOAT_EQ(p->_PVertex[0].x, 5.0f);
  EXPECT_FLOAT_EQ(p->_PVertex[1].x, 5.0f);
}

TEST_F(BurstTask, AFirstFrameIsGatheredInTheStartColourAtTheEmissionPoint) {
  ASSERT_NE(PutRows({BurstWords(1, 30, 10).Row(513)}), 0u);
  Frame(false);  // born and gathered in this frame
  auto* p = First<PVetexParent>();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->_collect_num, 1);
  const VdColor c = p->_PVertex[0].col;
  EXPECT_EQ(c.a, 255);
  EXPECT_EQ(c.r, 10);
  EXPECT_EQ(c.g, 20);
  EXPECT_EQ(c.b, 30);
  EXPECT_FLOAT_EQ(p->_PVertex[0].x, 0.0f);
  EXPECT_FLOAT_EQ(p->_PVertex[0].w, 1.0f);
}

// Grid kind 4 with unit radii and speed 1: point n on ring n / columns, azimuth step n % columns.
TEST_F(BurstTask, GridBurstsUseOnlyThePointsTheGridFills) {
  const struct {
    s32 degb_z, deg, rows, columns;
  } cases[] = {
      {360, 30, 3, 6},  // 3 rings of 6 azimuth steps, 0 to 150 degrees
      {150, 30, 3, 2},  // nz 5 is odd: 3 x 2 points filled, not 15 / 2
      {360, 0, 0, 0},   // a step of 0: no points
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.degb_z << " " << k.deg);
    system_->EffectEraseAll();
    Frame(false);
    Words w = BurstWords(99, 30, 10);
    w.I(3, 4).I(6, 90).I(7, k.degb_z).I(39, k.deg).F(10, 1.0f).F(11, 1.0f).F(12, 1.0f).F(13, 1.0f);
    ASSERT_NE(PutRows({w.Row(513)}), 0u);
    Frame(false);
    Frame(false);
    auto* p = First<PVetexParent>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->_collect_num, k.rows * k.columns);
    if (k.rows == 0) continue;
    const PVetexChild* c = p->_Child_Ptr[0];
    ASSERT_EQ(c->_num, k.rows * k.columns);
    for (s32 n = 0; n < c->_num; ++n) {
      const int a = (n / k.columns) * k.deg * 182, b = (n % k.columns) * k.deg * 182;
      EXPECT_FLOAT_EQ(c->_vVec[n].x, KdCos(a) * KdCos(b)) << n;
      EXPECT_FLOAT_EQ(c->_vVec[n].y, KdSin(a)) << n;
      EXPECT_FLOAT_EQ(c->_vVec[n].z, KdSin(b) * KdCos(a)) << n;
    }
  }
}

TEST_F(BurstTask, ModelBurstsTakeRandomStartAnglesByTheDigitsOfTheRollWord) {
  const struct {
    s32 digits;
    bool x, y, z;
  } cases[] = {{101, true, false, true}, {10, false, true, false}, {111, true, true, true}, {0, false, false, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.digits);
    system_->EffectEraseAll();
    Frame(false);
    // A grid of 6 points, each with its own angles.
    Words w = BurstWords(0, 30, 10);
    w.I(3, 4).I(6, 10).I(7, 180).I(39, 30).I(46, k.digits);
    ASSERT_NE(PutRows({w.Row(516)}), 0u);
    Frame(false);
    auto* p = First<PVetexParent>();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->_ObjectOn, 1);
    ASSERT_EQ(p->_collect_num, 6);
    for (s32 n = 0; n < 6; ++n) {
      const KdRotation& r = p->_Rot[n];
      EXPECT_EQ(r.x != 0, k.x) << n;
      EXPECT_EQ(r.y != 0, k.y) << n;
      EXPECT_EQ(r.z != 0, k.z) << n;
      EXPECT_TRUE(r.x >= 0 && r.x < 65535 && r.y >= 0 && r.y < 65535 && r.z >= 0 && r.z < 65535) << n;
    }
  }
}

// A burst parent whose first `fail` births cannot make their child.
class FailingParent : public PVetexParent {
 public:
  FailingParent(TlTask* parent, const PVetexParent* like, int fail)
      : PVetexParent(parent, like->_pMI, like->_pEF, like->_pSE), _fail(fail) {}
  PVetexChild* _Bear() override { return _fail-- > 0 ? nullptr : PVetexParent::_Bear(); }
  int _fail;
};

TEST_F(BurstTask, ABirthThatFailsLeavesItsSlotEmptyUntilTheNextBirthFrame) {
  ASSERT_NE(PutRows({BurstWords(1, 30, 10).Row(513)}), 0u);
  Frame(false);
  auto* like = First<PVetexParent>();
  ASSERT_NE(like, nullptr);
  auto* p = new FailingParent(root_, like, 1);
  std::map<s32, s32> slots, gathered;
  for (int f = 0; f < 40; ++f) {
    Frame(false);
    slots[Counter(p)] = p->_birth_num;
    gathered[Counter(p)] = p->_collect_num;
  }
  // The birth at 11 fails: nothing is gathered until 21, whose birth takes slot 0.
  EXPECT_EQ(slots[11], 0);
  EXPECT_EQ(gathered[15], 0);
  EXPECT_EQ(slots[21], 1);
  EXPECT_EQ(gathered[21], 1);
  EXPECT_EQ(slots[31], 2);
  EXPECT_EQ(slots[41], 3);
  EXPECT_EQ(gathered[41], 3);
  EXPECT_NE(p->_Child_Ptr[2], nullptr);
}

TEST_F(BurstTask, StreakGroupsAreBornAtTheIntervalAndRestartAfterTheirLife) {
  ASSERT_NE(PutRows({StreakWords(4, 20, 5, 2).Row(515)}), 0u);
  Frame(false);
  auto* p = First<LineParent>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->_group_num, 4);
  EXPECT_EQ(p->_all_num, 16);
  EXPECT_EQ(p->_birth_num, 4);  // the group of 1, on the first frame
  const History h = Watch(p, 50, [&] { Frame(false); });
  EXPECT_EQ(h.births, (std::vector<s32>{6, 6, 6, 6, 11, 11, 11, 11, 16, 16, 16, 16}));
  for (s32 i = 0; i < 16; ++i) {
    const s32 born = 1 + (i / 4) * 5;
    std::vector<s32> want{born + 20};
    if (born + 41 <= 51) want.push_back(born + 41);
    EXPECT_EQ(h.restarts.at(i), want) << i;
  }
}

TEST_F(BurstTask, AStreakTrailStartsWithNoLengthAndReachesItsFullLengthAfterFourMoves) {
  ASSERT_NE(PutRows({StreakWords(1, 30, 10, 5).Row(515)}), 0u);
  Frame(false);
  auto* p = First<LineParent>();
  ASSERT_NE(p, nullptr);
  for (int f = 0; f < 6; ++f) {
    Frame(false);
    ASSERT_EQ(p->_collect_num, 5);
    const LineChild* c = p->_Child_Ptr[0];
    // Distinct points among the gathered five: the trail grows by one a move, up to all five.
    s32 distinct = 1;
    for (s32 m = 1; m < 5; ++m) {
      const VdPolygonVertex &a = p->_PVLine[m], &b = p->_PVLine[m - 1];
      distinct += (a.x != b.x || a.y != b.y || a.z != b.z) ? 1 : 0;
    }
    if (Counter(p) == 1) {
      EXPECT_EQ(distinct, 1);
    }
    // Gathered before the child's move of the frame: four moves show once it has counted five.
    if (c->_counter >= 5) {
      EXPECT_EQ(distinct, 5) << c->_counter;
    }
  }
}

TEST_F(BurstTask, StreaksEndOnceTheCounterReachesTheLimitAndLongTrailsHoldTen) {
  const struct {
    s32 trail, suicide, frames, drawn_last, pnum;
  } cases[] = {
      {5, 40, 70, 0, 5},    // no child restarts from 40 on: every line is gone
      {12, -1, 30, 10, 10},  // a trail of 12 is held to the ten points a child keeps
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.trail);
    system_->EffectEraseAll();
    Frame(false);
    ASSERT_NE(PutRows({StreakWords(1, 20, 20, k.trail).I(34, k.suicide).Row(515)}), 0u);
    Frames(k.frames, false);
    auto* p = First<LineParent>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->_child_pnum, k.pnum);
    EXPECT_EQ(p->_collect_num, k.drawn_last);
  }
}

TEST_F(BurstTask, RowsWithNothingToEmitRunAndDrawNothing) {
  // No children a birth, and a burst of no points: frames run, nothing is gathered.
  ASSERT_NE(PutRows({StreakWords(0, 20, 5, 4).Row(515), BurstWords(0, 20, 5).Row(513)}), 0u);
  Frames(12);
  for (TlTask* t : Tasks()) {
    if (auto* l = dynamic_cast<LineParent*>(t)) {
      EXPECT_EQ(l->_collect_num, 0);
    }
    if (auto* b = dynamic_cast<PVetexParent*>(t)) {
      EXPECT_EQ(b->_collect_num, 0);
    }
  }
  DrawFrame(0);
}

}  // namespace

namespace {

TEST_F(BurstTask, SpritesDrawInOneCallAndModelsOncePerPoint) {
  // Entries recorded for a burst of 3 points and one of 6: sprites go in one call (fewer than one
  // more entry a point), models in one draw a point (a whole number of entries more a point).
  const struct {
    s32 id;
    bool per_point;
  } cases[] = {{513, false}, {516, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    int entries[2] = {};
    for (int twice = 0; twice < 2; ++twice) {
      system_->EffectEraseAll();
      Frame();
      ASSERT_NE(PutRows({BurstWords(3 + 3 * twice, 30, 10).F(17, 2.0f).Row(k.id)}), 0u);
      Frame();
      entries[twice] = Entries();
    }
    EXPECT_GE(entries[0], 1);
    const int more = entries[1] - entries[0];
    if (k.per_point) {
      EXPECT_TRUE(more >= 3 && more % 3 == 0) << more;
    } else {
      EXPECT_LT(more, 3);
    }
  }
}

}  // namespace
