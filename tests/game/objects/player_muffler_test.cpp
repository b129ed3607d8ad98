// The scarf on a player whose body carries the scarf's nodes: lengths by character, strands hanging
// straight after a reset, settling under gravity, the drag of the body's map push, the event
// figure's soft damping and a body without the nodes.
#include "game/objects/player_muffler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "player_fixture.h"
#include "scarf_fixture.h"

namespace {

using fixture::PlayerPackage;
using playertest::ScarfCharacter;

class PlayerScarf : public playertest::PlayerStage {
 protected:
  void TearDown() override {
    SetPlayingPCNo(0);
    PlayerStage::TearDown();
  }
  // A player in the air at rest (no gravity), stepped once so the scarf has found its anchors.
  CPlayerMuffler* Hang() {
    PlayerPackage p = ScarfCharacter();
    p.object.gravity = 0.0f;
    player_ = Make(p, {0, 50, 0, 1});
    player_->Main();
    player_->MainOut();
    CPlayerMuffler* m = player_->GetMuffler();
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(m->GetHung(), 1);
    m->ResetMufflerPosition();
    return m;
  }
  CPlayer* player_ = nullptr;
};

TEST_F(PlayerScarf, EachCharactersScarfHangsAsLongAsItsStrands) {
  // Settled under gravity, each strand's last point hangs (points - 1) segments below its anchor:
  // 19 x 0.5 for characters 0 and 3 (and any above 2), 9 x 0.4 for 1 and 11 x 0.4 for 2; five
  // strands, and no point past the last.
  struct Case {
    u8 character;
    int points;
    f32 length;
  };
  for (const Case& c : {Case{0, 20, 9.5f}, Case{1, 10, 3.6f}, Case{2, 12, 4.4f}, Case{3, 20, 9.5f}}) {
    SCOPED_TRACE(c.character);
    SetPlayingPCNo(c.character);
    CPlayerMuffler* m = Hang();
    ASSERT_NE(m, nullptr);
    for (int f = 0; f < 60; ++f) m->Main();
    for (int s = 0; s < 5; ++s) {
      const KdPoint* a = m->GetPoint(s, 0);
      const KdPoint* last = m->GetPoint(s, c.points - 1);
      ASSERT_NE(last, nullptr) << s;
      EXPECT_NEAR(a->y - last->y, c.length, 0.05f * c.length) << s;
      EXPECT_EQ(m->GetPoint(s, c.points), nullptr) << s;
    }
    EXPECT_EQ(m->GetPoint(5, 0), nullptr);
  }
}

TEST_F(PlayerScarf, AfterAResetEachStrandHangsStraightDownOneSegmentAPoint) {
  CPlayerMuffler* m = Hang();
  // Strand 0 hangs from node 20 moved by (-0.41, -0.84, 0.12): the player stands at (0, 50, 0).
  const KdPoint* anchor = m->GetPoint(0, 0);
  EXPECT_NEAR(anchor->x, -1.0f - 0.41f, 1e-4f);
  EXPECT_NEAR(anchor->y, 55.0f - 0.84f, 1e-4f);
  EXPECT_NEAR(anchor->z, 0.12f, 1e-4f);
  for (int s = 0; s < m->GetStrands(); ++s) {
    const KdPoint* a = m->GetPoint(s, 0);
    for (int i = 1; i < m->GetPointsPerStrand(); ++i) {
      const KdPoint* q = m->GetPoint(s, i);
      EXPECT_EQ(q->x, a->x);
      EXPECT_FLOAT_EQ(q->y, a->y - 0.5f * static_cast<f32>(i));
      EXPECT_EQ(q->z, a->z);
      EXPECT_EQ(m->GetVelocity(s, i)->y, 0.0f);
    }
  }
  EXPECT_EQ(m->GetPoint(5, 0), nullptr);
  EXPECT_EQ(m->GetPoint(0, 20), nullptr);
}

TEST_F(PlayerScarf, AStillBodyLetsTheStrandsSettleBelowTheirAnchors) {
  CPlayerMuffler* m = Hang();
  for (int f = 0; f < 60; ++f) m->Main();
  for (int s = 0; s < m->GetStrands(); ++s) {
    const KdPoint* a = m->GetPoint(s, 0);
    for (int i = 1; i < m->GetPointsPerStrand(); ++i) {
      const KdPoint* q = m->GetPoint(s, i);
      const KdPoint* prev = m->GetPoint(s, i - 1);
      EXPECT_NEAR(q->x, a->x, 1e-3f);
      EXPECT_NEAR(q->z, a->z, 1e-3f);
      EXPECT_LT(q->y, prev->y);
      EXPECT_NEAR(prev->y - q->y, 0.5f, 0.05f);
    }
  }
}

TEST_F(PlayerScarf, TheBodysMapPushDragsTheFreePoints) {
  CPlayerMuffler* m = Hang();
  const KdPoint a = *m->GetPoint(0, 0);
  player_->GetAdjustMoved()->Set(1.0f, 0.0f, 0.0f, 0.0f);
  m->Main();
  // Point 1 of strand 0, worked by hand: drifted by 0.9, pulled back to one segment from the
  // anchor along (0.9, -0.55), and a quarter (0.24) of the pull kept as its velocity.
  const KdPoint* p1 = m->GetPoint(0, 1);
  EXPECT_NEAR(p1->x - a.x, 0.5402f, 1e-3f);
  EXPECT_NEAR(p1->y - a.y, -0.3182f, 1e-3f);
  for (int i = 1; i < m->GetPointsPerStrand(); ++i) EXPECT_GT(m->GetPoint(0, i)->x, a.x + 0.1f) << i;
  // The push acts for the step it is seen in: a wind set for one step is gone after it.
  const KdVector wind{0, 0, 1, 0};
  m->SetWind(&wind);
  m->Main();
  player_->GetAdjustMoved()->Set(0.0f, 0.0f, 0.0f, 0.0f);
  const f32 z = m->GetPoint(0, 1)->z;
  EXPECT_GT(z, a.z);
}

TEST_F(PlayerScarf, TheEventFiguresScarfIsSofterAndABodyWithoutTheNodesHasNone) {
  CPlayer* p = Make();  // the default body: no scarf nodes
  CPlayerMuffler figure(p->GetObject(), p->GetPosition(), p->GetRotation(), p->GetScale(), nullptr);
  EXPECT_EQ(figure.GetVelocityDamping(), 0.1f);
  EXPECT_EQ(figure.GetForceDamping(), 0.1f);
  figure.Main();
  EXPECT_EQ(figure.GetHung(), 0);
  KdPoint anchor;
  EXPECT_EQ(figure.GetAnchor(0, &anchor), 0);
  figure.Draw();  // nothing to draw
  p->Main();
  p->MainOut();
  EXPECT_EQ(p->GetMuffler()->GetHung(), 0);
}

}  // namespace
