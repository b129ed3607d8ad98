// Pickups: what a killed enemy drops by its performance record, the lifetime of an uncaught pickup,
// and the flight of a caught one to the player.
#include <gtest/gtest.h>

#include <cmath>

#include "enemy_fixture.h"

namespace enemytest {
namespace {

using fixture::EnemyPackage;
using R = fixture::EnemyPerformanceRecord;

class Pickups : public EnemyStage {
 protected:
  // Only addresses are compared, so this may be asked about a pickup that has already been
  // deleted.
  bool Alive(CItemBase* item) const {
    for (TlTask* t = GetStageCharaBase()->GetItemRoot()->GetChild(); t; t = t->GetNext()) {
      if (t == item) return true;
    }
    return false;
  }
  void ClearItems() {
    // GetNext is read after Kill, so the loop relies on a killed task staying linked until the
    // frame below.
    for (TlTask* t = GetStageCharaBase()->GetItemRoot()->GetChild(); t; t = t->GetNext()) t->Kill();
    run_->Frame();
  }
};

TEST_F(Pickups, DropsFollowThePerformanceRecord) {
  Make();
  struct Case {
    const char* name;
    u32 amountOffset, chanceOffset;
    s32 amount, chance;
    int beKilled, pc;
    ItemType type;
    int large, medium, small;
  };
  // The be-killed row expects three times the amount, 12345 * 3 = 37035, so its counts go from 1,
  // 0, 2 to 3, 1, 2. The secret row runs against the others: there a chance of 100 gives nothing.
  const Case cases[] = {
      {"life 12345", R::kLifeItem, R::kLifeChance, 12345, 100, 0, 1, ITEM_TYPE_ACTUAL, 1, 0, 2},
      {"life 12345 in the be-killed sequence (37035)", R::kLifeItem, R::kLifeChance, 12345, 100, 1, 1,
       ITEM_TYPE_ACTUAL, 3, 1, 2},
      {"life chance 0", R::kLifeItem, R::kLifeChance, 12345, 0, 0, 1, ITEM_TYPE_ACTUAL, 0, 0, 0},
      {"100 bullets", R::kBulletItem, R::kBulletChance, 100, 100, 0, 1, ITEM_TYPE_BULLET, 1, 0, 0},
      {"astral 1110 with the sword awake", R::kAstralItem, R::kAstralChance, 1110, 100, 0, 1, ITEM_TYPE_ASTRAL, 1, 1,
       1},
      {"astral with the sword asleep", R::kAstralItem, R::kAstralChance, 1110, 100, 0, 2, ITEM_TYPE_ASTRAL, 0, 0, 0},
      {"two spells, one each", R::kSpellItem, R::kSpellChance, 2, 100, 0, 1, ITEM_TYPE_SPELL, 0, 0, 2},
      {"secret chance 100 never drops", R::kSecretItem, R::kSecretChance, 3, 100, 0, 1, ITEM_TYPE_SECRET, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnemyPackage p;
    p.difficulty[0][0].performance.Int(c.amountOffset, c.amount);
    p.difficulty[0][0].performance.Int(c.chanceOffset, c.chance);
    TestEnemy* e = Enemy(LoadEnemy(p));
    // The be-killed state and the playing character both change what is dropped, so they are set
    // before CreateAllItems.
    if (c.beKilled) e->StartBeKilled();
    SetPlayingPCNo(static_cast<u8>(c.pc));
    e->CreateAllItems();
    const s32 large = ItemHealAmount(c.type, ITEM_LARGE), medium = ItemHealAmount(c.type, ITEM_MEDIUM),
              small = ItemHealAmount(c.type, ITEM_SMALL);
    // The total is checked besides the sizes so that a pickup whose amount matches none of the
    // three also fails the case.
    EXPECT_EQ(ItemCount(c.type), c.large + c.medium + c.small);
    EXPECT_EQ(ItemCount(c.type, large), c.large);
    EXPECT_EQ(ItemCount(c.type, medium), c.medium);
    EXPECT_EQ(ItemCount(c.type, small), c.small);
    EXPECT_EQ(ItemCount(ITEM_TYPE_SECRET), 0);
    e->Kill();
    ClearItems();
  }
  SetPlayingPCNo(0);
}

TEST_F(Pickups, SecretChanceOfOneDropsAlmostAlways) {
  Make();
  EnemyPackage p;
  p.difficulty[0][0].performance.Int(R::kSecretItem, 5);
  p.difficulty[0][0].performance.Int(R::kSecretChance, 1);
  TestEnemy* e = Enemy(LoadEnemy(p));
  // No frame runs between the calls, so nothing can expire or be caught before the count. The drop
  // is a matter of chance, hence a lower bound of 15 instead of an exact number.
  for (int i = 0; i < 20; ++i) e->CreateAllItems();
  EXPECT_GE(ItemCount(ITEM_TYPE_SECRET), 15);
}

TEST_F(Pickups, AnUncaughtPickupEndsAfter540FramesACaughtOneNever) {
  CPlayer* player = Make();
  const KdPoint far{60, 0, 60, 1};
  auto* lost = new CBulletHealItem(&far, ITEM_SMALL, ITEM_LIFETIME);
  // The two pickups lie about 170 units apart, so a player standing by this one leaves the other
  // uncaught.
  const KdPoint other{-60, 0, -60, 1};
  auto* caught = new CBulletHealItem(&other, ITEM_SMALL, ITEM_LIFETIME);
  // With a lifetime of 540 this runs frames 1 to 538, which leaves 539 for the catch and 540 for
  // the expiry.
  for (int frame = 1; frame < ITEM_LIFETIME - 1; ++frame) run_->Frame();
  ASSERT_TRUE(Alive(lost));
  ASSERT_TRUE(Alive(caught));
  // Frame 539: the player stands by the second pickup, then goes far away again so that it never
  // arrives.
  *player->GetPosition() = *caught->GetPosition();
  run_->Frame();
  ASSERT_EQ(caught->GetTarget(), player);
  // Catching clears the timer, which is why frame 540 removes only the other pickup.
  EXPECT_EQ(caught->GetRemoveTimer(), ITEM_TIMER_NONE);
  *player->GetPosition() = KdPoint{0, 0, 90, 1};
  run_->Frame();  // frame 540
  EXPECT_FALSE(Alive(lost));
  // At one unit a frame the pickup covers about 21 units after the player leaves, far less than
  // the roughly 160 between them, so it cannot vanish by being taken.
  for (int i = 0; i < 20; ++i) run_->Frame();
  EXPECT_TRUE(Alive(caught));
}

TEST_F(Pickups, ACaughtPickupFliesAtConstantSpeedAndIsTakenInTheFrameItArrives) {
  CPlayer* player = Make();
  const s32 stock = player->GetBulletStock();
  const KdPoint at{5, 0, 0, 1};
  auto* item = new CBulletHealItem(&at, ITEM_SMALL, ITEM_LIFETIME);
  run_->Frame();
  ASSERT_EQ(item->GetTarget(), player);
  int frames = 0;
  // Alive must be asked before the body reads the item, which is gone once taken. The limit of 100
  // ends the loop if it never arrives.
  while (Alive(item) && frames < 100) {
    const KdVector* v = item->GetVelocity();
    EXPECT_NEAR(std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z), 1.0f, 1e-4f);
    KdPoint hit;
    player->GetHitPosition(&hit);
    // Still alive after a frame: not yet within the pick-up distance.
    EXPECT_FALSE(CheckInner(&hit, item->GetPosition(), 2.0f));
    // An unchanged stock while the item lives shows that the gain and the removal fall in the same
    // frame.
    EXPECT_EQ(player->GetBulletStock(), stock);
    run_->Frame();
    ++frames;
  }
  EXPECT_LT(frames, 100);
  EXPECT_EQ(player->GetBulletStock(), stock + 8);
}

TEST_F(Pickups, SecondGaugePickupsAreDrawnToALivingPlayerFromAfar) {
  CPlayer* player = Make();
  const KdPoint far{40, 0, 0, 1};
  auto* astral = new CAstralHealItem(&far, ITEM_SMALL, ITEM_LIFETIME);
  // Both start at the same point with the same size and lifetime, so only their type can explain
  // the different targets.
  auto* life = new CActualHealItem(&far, ITEM_SMALL, ITEM_LIFETIME);
  run_->Frame();
  EXPECT_EQ(astral->GetTarget(), player);
  EXPECT_EQ(life->GetTarget(), nullptr);
  const s32 second = player->GetSecond();
  ASSERT_TRUE(run_->RunUntil([&] { return !Alive(astral); }, 200));
  EXPECT_EQ(player->GetSecond(), second + 10);
  // At most 201 frames have run, well short of the 540 of its lifetime, so the life pickup is
  // still waiting.
  EXPECT_TRUE(Alive(life));
}

}  // namespace
}  // namespace enemytest
