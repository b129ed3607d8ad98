// The scroll gauge over sequences of spell stocks and kinds: the plate's states and swing, rising
// and vanishing scrolls, the kind icons' slide and, with a player, the shock-wave digit and the
// stock maximum.
#include "game/frontend/makimono.h"

#include <gtest/gtest.h>

#include <vector>

#include "../objects/player_fixture.h"
#include "screen2d_fixture.h"

namespace {

class Makimono : public gametest::Screen2D {
 protected:
  DrawMakimono* Make(short stock, short kind = 1) {
    KdPoint base{12, 290, 0, 0};
    return new DrawMakimono(root_, &set_, &base, stock, kind);
  }
  void Mains(int n) {
    for (int i = 0; i < n; ++i) system_->ExecMain();
  }
  static int Vanishes(TlTask* t) {
    int n = 0;
    for (TlTask* c = t->GetChild(); c; c = c->GetNext()) n += dynamic_cast<VanishEffect*>(c) != nullptr;
    return n;
  }
};

TEST_F(Makimono, CalcRotTurnsByTheAngle) {
  struct Case {
    f32 x, y;
    int axis, angle;
    f32 out;
  };
  const Case cases[] = {{10, 0, 0, 0, 10}, {10, 0, 1, 0, 0}, {10, 0, 0, 16384, 0}, {10, 0, 1, 16384, -10},
                        {0, 10, 0, 16384, 10}, {3, 4, 0, 32768, -3}};
  for (const Case& c : cases) {
    KdPoint d{c.x, c.y, 0, 0};
    EXPECT_NEAR(CalcRot(&d, c.axis, c.angle), c.out, 1e-4f) << c.x << " " << c.y << " " << c.angle;
  }
}

TEST_F(Makimono, PlateSwingsInFadesItsIconsAndSwingsOut) {
  DrawMakimono* m = Make(0);
  EXPECT_EQ(m->GetPlateState(), 0);
  EXPECT_NE(m->GetPlate()[2].y, 370.0f);  // turned away
  m->SetRollNum(1);
  EXPECT_EQ(m->GetPlateState(), 1);
  Mains(12);
  EXPECT_EQ(m->GetPlateState(), 1);
  EXPECT_NEAR(m->GetPlate()[2].x, 160, 1e-3f);  // upright: top-right at origin + (84, 0)
  EXPECT_NEAR(m->GetPlate()[2].y, 370, 1e-3f);
  Mains(1);
  EXPECT_EQ(m->GetPlateState(), 2);
  // The icon alpha starts at 255: the first fade-in ends at once, the icons shown.
  Mains(1);
  EXPECT_EQ(m->GetPlateState(), 3);
  EXPECT_EQ(m->GetIcons()[4].col.a, 255);
  EXPECT_EQ(m->GetScroll(0).pos.y, 370);  // risen 60 pixels in 6 frames
  m->SetRollNum(0);
  EXPECT_EQ(m->GetPlateState(), 4);
  EXPECT_EQ(Vanishes(m), 2);  // the scroll and the kind flash
  Mains(17);
  EXPECT_EQ(m->GetPlateState(), 4);
  EXPECT_EQ(m->GetIcons()[4].col.a, 0);
  Mains(1);
  EXPECT_EQ(m->GetPlateState(), 5);
  Mains(12);
  EXPECT_EQ(m->GetPlateState(), 5);
  Mains(1);
  EXPECT_EQ(m->GetPlateState(), 0);
  // Back from 0: swinging in, then the icons fade in over 18 frames.
  m->SetRollNum(1);
  Mains(13);
  for (int f = 1; f <= 17; ++f) {
    Mains(1);
    EXPECT_EQ(m->GetIcons()[0].col.a, 15 * f) << f;
  }
  Mains(1);
  EXPECT_EQ(m->GetPlateState(), 3);
}

TEST_F(Makimono, ScrollsRiseVanishAndKeepTheirPlaces) {
  DrawMakimono* m = Make(0);
  m->SetRollNum(3);
  Mains(3);
  EXPECT_EQ(m->GetScroll(2).pos.y, 400);
  Mains(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m->GetScroll(i).pos.y, 370) << i;
  EXPECT_EQ(m->GetScroll(0).pos.x, 140);
  EXPECT_EQ(m->GetScroll(2).pos.x, 164);
  m->SetRollNum(1);  // only scroll 1 vanishes; scroll 2 keeps its place
  EXPECT_EQ(m->GetCount(), 1);
  EXPECT_EQ(m->GetScroll(1).pos.y, 430);
  EXPECT_EQ(m->GetScroll(2).pos.y, 370);
  m->SetRollNum(3);
  Mains(1);
  EXPECT_EQ(m->GetScroll(1).pos.y, 420);  // rising again
  EXPECT_EQ(m->GetScroll(2).pos.y, 370);  // in place at once
  m->SetRollNum(12);  // counts as 10
  EXPECT_EQ(m->GetCount(), 10);
}

TEST_F(Makimono, CreatedWithStockShowsItBelowTheRowWithThePlateAway) {
  DrawMakimono* m = Make(2);
  EXPECT_EQ(m->GetCount(), 2);
  EXPECT_EQ(m->GetPlateState(), 0);
  Mains(10);
  EXPECT_EQ(m->GetScroll(0).pos.y, 430);
  system_->ExecDraw();
  EXPECT_EQ(env().GetEntryNum(), 6);  // plate, scrolls, icons
}

TEST_F(Makimono, KindChangeSlidesTheIcons) {
  DrawMakimono* m = Make(0);
  m->SetRollKind(2);  // no scrolls: not shown
  EXPECT_EQ(m->GetKindSlide(), 1);
  m->SetRollNum(1);
  Mains(14);
  struct Case {
    int kind;
    s16 direction;
    f32 start, end;  // the shared edge
  };
  // From kind 1: 2 is forward (the edge from the right); 1 from 2 is backward (from the left).
  const Case cases[] = {{2, 0, 136, 104}, {1, 1, 104, 136}, {3, 1, 104, 136}, {1, 0, 136, 104}};
  for (const Case& c : cases) {
    const int before = Vanishes(m);
    m->SetRollKind(c.kind);
    EXPECT_EQ(m->GetDirection(), c.direction) << c.kind;
    EXPECT_EQ(Vanishes(m) - before, 1) << c.kind;  // the direction mark
    Mains(1);
    EXPECT_EQ(m->GetIcons()[2].x, c.start) << c.kind;
    Mains(3);
    EXPECT_EQ(m->GetKindSlide(), 4) << c.kind;
    Mains(1);
    EXPECT_EQ(m->GetIcons()[2].x, c.end) << c.kind;
    EXPECT_EQ(m->GetIcons()[4].x, c.end) << c.kind;
    EXPECT_EQ(m->GetKindSlide(), 5) << c.kind;
  }
}

// With the player: its shock-wave stock and the record's spell maximum (3).
class MakimonoPlayer : public playertest::PlayerStage {
 protected:
  void SetUp() override {
    PlayerStage::SetUp();
    fixture::PlayerPackage p;
    p.performance.Int(fixture::PlayerPackage::kSpellMax, 3);
    player_ = Make(p);
    KdPoint base{12, 290, 0, 0};
    m_ = new DrawMakimono(player_, nullptr, &base, 0, 1);
  }
  CPlayer* player_ = nullptr;
  DrawMakimono* m_ = nullptr;
};

TEST_F(MakimonoPlayer, StocksAboveTheMaximumAreIgnored) {
  m_->SetRollNum(4);
  EXPECT_EQ(m_->GetCount(), 0);
  m_->SetRollNum(3);
  EXPECT_EQ(m_->GetCount(), 3);
}

TEST_F(MakimonoPlayer, ShockWaveDigitAndThePlateKeptForIt) {
  struct Case {
    int charges, shown;
    f32 u;
  };
  const Case cases[] = {{3, 3, 124.0f / 256}, {12, 9, 178.0f / 256}, {0, 0, 97.0f / 256}};
  for (const Case& c : cases) {
    player_->SetShockWaveCharges(c.charges);
    m_->Main();
    EXPECT_EQ(m_->GetShockShown(), c.shown) << c.charges;
    EXPECT_EQ(m_->GetDigit()[0].u, c.u) << c.charges;
  }
  // With a shock-wave stock the last scroll's going keeps the plate; it leaves with the stock.
  m_->SetRollNum(1);
  for (int f = 0; f < 14; ++f) m_->Main();
  ASSERT_EQ(m_->GetPlateState(), 3);
  player_->SetShockWaveCharges(2);
  m_->Main();
  m_->SetRollNum(0);
  EXPECT_EQ(m_->GetPlateState(), 3);
  player_->SetShockWaveCharges(0);
  m_->Main();
  EXPECT_EQ(m_->GetPlateState(), 4);
}

}  // namespace
