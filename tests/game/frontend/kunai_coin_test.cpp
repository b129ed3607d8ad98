// The kunai counter over count sequences (bundles, singles, the fan of an opened bundle, counts out
// of range) and the coin counter's timeline and digits; the animated coin's cells.
#include "game/frontend/kunai_coin.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen2d_fixture.h"

namespace {

class KunaiCoin : public gametest::Screen2D {
 protected:
  // Cleans up after each Main, so a task that ended in one frame is out of the tree before the
  // next.
  void Mains(int n) {
    for (int i = 0; i < n; ++i) {
      system_->ExecMain();
      system_->ExecCleanUp();
    }
  }
  // Walks the direct children only and leaves out those already marked killed but still linked.
  static int Vanishes(TlTask* t) {
    int n = 0;
    for (TlTask* c = t->GetChild(); c; c = c->GetNext()) {
      n += dynamic_cast<VanishEffect*>(c) != nullptr && !(c->GetCondition() & TL_TASK_KILLED);
    }
    return n;
  }
};

TEST_F(KunaiCoin, KunaiCountsShowBundlesAndSingles) {
  struct Case {
    int from, to;
    int bundles, singles;
    bool vanish;
    bool fan;  // the singles rise from the top bundle's place
  };
  // Above zero a count keeps 1 to 8 singles and puts the rest in bundles of eight: 17 is 2 bundles
  // and 1 single, but 16 is 1 and 8, not 2 and 0. Going from 9 to 8 therefore opens the last
  // bundle. Counts are held to 0 to 39.
  const Case cases[] = {
      {16, 15, 1, 7, true, false}, {9, 8, 0, 8, true, true}, {7, 8, 0, 8, true, true},
      {3, 0, 0, 0, true, false},   {20, 45, 4, 7, false, false},  // 45 shown as 39
      {0, 40, 4, 7, false, false}, {5, -3, 0, 0, true, false},    {0, 17, 2, 1, false, false},
  };
  for (const Case& c : cases) {
    auto* k = new DrawKunaiInfo(root_, &set_);
    k->SetKunaiNum(c.from);
    // Outlasts the fan and the vanish set off by the starting count, so only the checked change is
    // measured.
    Mains(20);
    const int before = Vanishes(k);
    k->SetKunaiNum(c.to);
    EXPECT_EQ(k->GetBundles(), c.bundles) << c.from << " -> " << c.to;
    EXPECT_EQ(k->GetSingles(), c.singles) << c.from << " -> " << c.to;
    EXPECT_EQ(Vanishes(k) - before, c.vanish ? 1 : 0) << c.from << " -> " << c.to;
    // Icons stack upward from y 400, 32 per bundle and then 16 per single; with 2 bundles the
    // first single stands at 336.
    const f32 top = 400.0f - 32.0f * static_cast<f32>(c.bundles);
    // Checked before any Main runs: in a fan all singles still share the first one's place,
    // otherwise they are already spread.
    for (int j = 0; j < c.singles; ++j) {
      EXPECT_EQ(k->GetIcon(c.bundles + j).pos.y, c.fan ? top : top - 16.0f * j) << c.to << " single " << j;
    }
    Mains(9);  // the fan takes 8 frames, the spent icon's vanish 9
    for (int i = 0; i < c.bundles; ++i) EXPECT_EQ(k->GetIcon(i).pos.y, 400.0f - 32.0f * i) << c.to << " bundle " << i;
    for (int j = 0; j < c.singles; ++j) EXPECT_EQ(k->GetIcon(c.bundles + j).pos.y, top - 16.0f * j) << c.to << " single " << j;
    system_->ExecDraw();
    EXPECT_EQ(env().GetEntryNum(), c.bundles + c.singles > 0 ? 2 : 0) << c.to;
    Show(gametest::kBackground);
    k->Kill();
    Mains(1);
  }
}

TEST_F(KunaiCoin, KunaiStartsWithThreeBundlesAndEightSingles) {
  auto* k = new DrawKunaiInfo(root_, &set_);
  EXPECT_EQ(k->GetBundles(), 3);
  EXPECT_EQ(k->GetSingles(), 8);
  // Bundles come first in the icon list, so icon 3 is the first single, at 400 - 3 x 32, and icon
  // 10 the eighth, at 304 - 7 x 16.
  EXPECT_EQ(k->GetIcon(3).pos.y, 304);
  EXPECT_EQ(k->GetIcon(10).pos.y, 192);
}

TEST_F(KunaiCoin, AnimatedCoinStepsThroughSixteenCells) {
  KdPoint c{100, 100, 0, 0};
  VdColor white{255, 255, 255, 255};
  auto* coin = new DrawP16AnimPolygon(root_, &set_, &c, &white, 1, 32, 32, 1, 137);
  struct Case {
    int mains;
    f32 u, v;
  };
  // The quad shows the cell current at the start of the Main: cell n after n + 1 Mains.
  const Case cases[] = {{1, 0, 0}, {2, 0.25f, 0}, {6, 0.25f, 0.25f}, {16, 0.75f, 0.75f}, {17, 0, 0}};
  // The cases give running totals, so each one runs only the Mains still lacking. Cells go four to
  // a row: 6 Mains show cell 5, column 1 of row 1, and the 17th wraps to cell 0.
  int done = 0;
  for (const Case& k : cases) {
    Mains(k.mains - done);
    done = k.mains;
    EXPECT_EQ(coin->GetQuad()[0].u, k.u) << k.mains;
    EXPECT_EQ(coin->GetQuad()[0].v, k.v) << k.mains;
    EXPECT_EQ(coin->GetQuad()[3].u, k.u + 0.25f) << k.mains;
  }
}

TEST_F(KunaiCoin, CoinShowsFourSecondsFadesAndEndsAtFrame248) {
  KdPoint anchor{454, 370, 0, 1};
  auto* coin = new DrawAshvelCoin(root_, &set_, &set_, &anchor, 255);
  const u32 id = coin->GetId();
  Mains(240);
  EXPECT_EQ(coin->GetState(), 2);
  EXPECT_EQ(coin->GetCoin()->GetBlend(), 4);
  EXPECT_EQ(coin->GetAlpha(), 255);
  // Alpha falls by 32 a frame and is 31 at frame 247; one more step would go below zero, so the
  // coin ends at 248. Meanwhile the first digit stays put and the second drifts 3 pixels a frame.
  for (int f = 241; f <= 247; ++f) {
    Mains(1);
    EXPECT_EQ(coin->GetAlpha(), 255 - 32 * (f - 240)) << f;
    EXPECT_EQ(coin->GetDigitCorner(0).x, 478) << f;
    EXPECT_EQ(coin->GetDigitCorner(1).x, 478 + 24 + 3 * (f - 240)) << f;
  }
  system_->ExecDraw();
  EXPECT_EQ(env().GetEntryNum(), 2 + 3);  // the coin (a Z clear and its strip) and three digits
  Show(gametest::kBackground);
  Mains(1);
  EXPECT_EQ(root_->Search(id, nullptr), nullptr);
}

TEST_F(KunaiCoin, CountsBelowTenDrawOneDigit) {
  KdPoint anchor{454, 370, 0, 1};
  struct Case {
    u8 count;
    int digits;
  };
  // Both sides of each change in digit count; zero still draws one digit.
  const Case cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {255, 3}};
  for (const Case& c : cases) {
    auto* coin = new DrawAshvelCoin(root_, &set_, &set_, &anchor, c.count);
    Mains(1);
    system_->ExecDraw();
    EXPECT_EQ(env().GetEntryNum(), 2 + c.digits) << int{c.count};
    Show(gametest::kBackground);
    // Removes this coin before the next count is drawn, or its entries would be counted too.
    coin->Kill();
    Mains(1);
  }
}

}  // namespace
