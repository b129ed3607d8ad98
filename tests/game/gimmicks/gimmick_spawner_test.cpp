// The breakable enemy spawner in a running stage with the enemy generator: enemy type 100 is the
// enemy tests' test enemy, called in from a set of kind 4. The limit, the wait and call times, the
// unknown set, breaking, and the trigger sphere in and out of sight.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../objects/enemy_fixture.h"
#include "game/enemies/enemy_factory.h"
#include "game/game_system.h"
#include "game/gimmicks/gm_ec_generate.h"
#include "game/stage/ec_generate.h"
#include "game/stage/enemy_set.h"
#include "gimmick_breakable_fixture.h"
#include "support/formats/enemy_set_builder.h"

namespace {

using namespace gimmicktest;

constexpr s16 kSet = 2;
constexpr s32 kWait = 2;
constexpr s32 kCall = 3;
// With a wait of 2 and a call time of 3: 3 frames of waiting, then the call on the 4th frame of
// the spawn phase.
constexpr int kFirstCallFrame = 7;

int gCalls = 0;
TlTask* MakeEnemy(const EnemyCreateArgs& a) {
  ++gCalls;
  return new enemytest::TestEnemy(a.position, a.rotation, a.model, a.digit1, 0, a.extra);
}

// The spawner's parameters: life 1 (p26), limit, wait, call time, set, and the trigger flag and
// clip mode (p22) when given.
std::vector<u32> SpawnerParams(f32 limit, f32 set, f32 trigger = -1, f32 clip = 0) {
  std::vector<std::pair<u32, f32>> v = {{22, clip}, {26, 1}, {33, limit}, {34, kWait}, {35, kCall}, {36, set}};
  if (trigger >= 0) v.push_back({37, trigger});
  return ParamsAt(kShapesPackage, trigger >= 0 ? 38 : 37, v);
}

constexpr u16 kLimit0 = kFirstTestElement;
constexpr u16 kLimit1 = kFirstTestElement + 1;
constexpr u16 kUnknown = kFirstTestElement + 2;
constexpr u16 kTriggered = kFirstTestElement + 3;
constexpr u16 kBurst = kFirstTestElement + 4;

class Spawner : public BreakableStage {
 protected:
  void AddFiles(bootfix::BootDisc* disc) override {
    fixture::EnemyPackage p;  // variants 0 and 1 at difficulty 1
    p.difficulty[0].push_back(fixture::EnemyGroup{});
    disc->volume_files.emplace_back("ec100.tld", fixture::BuildEnemyPackage(p));
  }
  void SetUp() override {
    StartBreakables({Element(kLimit0, SpawnerParams(0, kSet)), Element(kLimit1, SpawnerParams(1, kSet)),
                     Element(kUnknown, SpawnerParams(1, 9)), Element(kTriggered, SpawnerParams(1, kSet, 1, 1)),
                     // Life 1, fuse 0, damage 10, sphere at its full radius of 20 at once.
                     Element(kBurst, ParamsAt(kPiecesPackage, 38,
                                              {{8, 3}, {9, 3}, {14, 100}, {26, 1}, {34, 10}, {35, 10}, {36, 1}}))});
    SetPlayingGameLevel(1);
    gCalls = 0;
    old_ = SetEnemyCreator(ENEMY_CLASS_EC100, &MakeEnemy);
    player_ = MakePlayer();
    // A set of kind 4 (called in on request) of three enemies far from the player, and a set of
    // kind 0 whose box the player never enters (the generator stays in play while it has enemies
    // to count).
    fixture::EnemySetFile f;
    f.area_enemies = {10000, 10000, 10000, 10000};
    fixture::EnemySetRecord counted;
    counted.id = 1;
    counted.kind = ENESET_KIND_SPAWN;
    counted.max_active = 1;
    counted.corner = {-900, -10, -900};
    counted.extent = {10, 20, 10};
    counted.enemies.push_back(fixture::EnemyPlacement{.enemy = 3, .position = {-895, 0, -895}});
    fixture::EnemySetRecord s;
    s.id = kSet;
    s.kind = ENESET_KIND_REQ_SPAWN;
    s.max_active = 3;
    s.corner = {400, -10, 400};
    s.extent = {10, 20, 10};
    for (s32 n : {0, 1, 2}) s.enemies.push_back(fixture::EnemyPlacement{.enemy = n, .position = {405, 0, 405}});
    f.sets = {counted, s};
    fixture::ByteVec bytes = fixture::BuildEnemySetFile(f);
    void* block = nullptr;
    ASSERT_GE(GetHeap(&block, static_cast<u32>(bytes.size()), 0), 0);
    std::memcpy(block, bytes.data(), bytes.size());
    SetHeapImageSize(block, static_cast<u32>(bytes.size()));
    set_ = new EnemySet(GetStageCntlRoot(), block, 1, 2, 0, -1);
    ASSERT_TRUE(run_->RunUntil([] { return Gen() && Gen()->GetPhase() >= ECGEN_PHASE_PLAY; }, 60));
  }
  void TearDown() override {
    SetEnemyCreator(ENEMY_CLASS_EC100, old_);
    BreakableStage::TearDown();
  }
  static EcGenerate* Gen() { return gameSystem->GetEcGenerate(); }
  ECGenerate* MakeSpawner(u16 id) { return new ECGenerate(nullptr, map_, ElementOf(id)); }
  // Frames of the spawner alone; the most enemies of the set active at once.
  static s32 Steps(ECGenerate* g, int n) {
    s32 most = 0;
    for (int i = 0; i < n; ++i) {
      g->Main();
      g->MainOut();
      most = std::max(most, GetActiveEnemyAtEneset(kSet));
    }
    return most;
  }
  // Removes every enemy the generator holds and lets it see them go.
  void RemoveEnemies() {
    for (int i = 0; i < ECGEN_SLOT_NUM; ++i) {
      auto* e = static_cast<enemytest::TestEnemy*>(Gen()->GetSlot(i).task);
      if (e) e->SetActionStepCompel(ENEMY_STEP_REMOVE);
    }
    for (int i = 0; i < 3; ++i) run_->Frame();
  }

  EnemyCreator old_ = nullptr;
  EnemySet* set_ = nullptr;
  CPlayer* player_ = nullptr;
};

TEST_F(Spawner, LimitZeroOrAnUnknownSetNeverCalls) {
  for (u16 id : {kLimit0, kUnknown}) {
    SCOPED_TRACE(id);
    auto* g = MakeSpawner(id);
    EXPECT_EQ(Steps(g, 100), 0);
    EXPECT_EQ(gCalls, 0);
    EXPECT_EQ(g->GetCounter(), 0);
    EXPECT_EQ(g->GetPhase(), GM_ECGEN_WAITING);
    EXPECT_EQ(g->GetActive(), id == kUnknown ? -1 : 0);
    delete g;
  }
}

TEST_F(Spawner, LimitOneKeepsOneEnemyCalledInAndNoneOnceBroken) {
  auto* g = MakeSpawner(kLimit1);
  Steps(g, kFirstCallFrame - 1);
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(g->GetPhase(), GM_ECGEN_MOTION);
  Steps(g, 1);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(g->GetPhase(), GM_ECGEN_WAITING);
  EXPECT_EQ(g->GetCounter(), 0);
  EXPECT_EQ(Steps(g, 100), 1);
  EXPECT_EQ(gCalls, 1);
  // Once the enemy has gone the next is called in, again one at a time.
  RemoveEnemies();
  EXPECT_EQ(Steps(g, 100), 1);
  EXPECT_EQ(gCalls, 2);
  // Broken, it calls none.
  Blow(g, 1);
  RemoveEnemies();
  EXPECT_EQ(Steps(g, 100), 0);
  EXPECT_EQ(gCalls, 2);
  EXPECT_NE(g->GetState(), GM_DESTROY_INTACT);
  delete g;
}

TEST_F(Spawner, WithTheTriggerThePlayerIsNearOnlyInSightAndInsideTheSphere) {
  auto* g = MakeSpawner(kTriggered);
  ASSERT_NE(g->GetSphereLink(), nullptr);
  MapElement* e = ElementOf(kTriggered);
  // Out of sight (clip mode 1 with drawing off): the player inside the sphere is never near.
  e->OrStatus(MAP_STATUS_ALWAYS_DRAW);
  g->SetPermitDrawOff();
  g->Main();
  g->MainOut();
  for (int i = 0; i < 50; ++i) {
    g->Main();
    EXPECT_EQ(g->GetNear(), 0);
    g->MainOut();
  }
  EXPECT_EQ(gCalls, 0);
  // In sight it is, and the spawner counts and calls. (The sight a frame goes by is the one the
  // frame before found.)
  g->ClrPermitDrawOff();
  g->Main();
  g->MainOut();
  for (int i = 0; i < kFirstCallFrame; ++i) {
    g->Main();
    EXPECT_EQ(g->GetNear(), 1);
    g->MainOut();
    EXPECT_EQ(g->GetNear(), 0);
  }
  EXPECT_EQ(gCalls, 1);
  delete g;
}

TEST_F(Spawner, TheBurstSphereHurtsAnEnemyAndThePlayerWithinIt) {
  fixture::EnemyPackage p;
  p.difficulty[0].push_back(fixture::EnemyGroup{});
  images_.push_back(std::make_unique<fixture::EeImage>(fixture::BuildEnemyPackage(p)));
  packages_.push_back(std::make_unique<TlMultiModelData>());
  ASSERT_EQ(packages_.back()->Load(images_.back()->Data()), 1);
  const KdPoint at{8, 0, 0, 1};
  const KdRotation facing{0, 0, 0};
  const KdPoint beyond{40, 0, 0, 1};
  auto* enemy = new enemytest::TestEnemy(&at, &facing, packages_.back().get(), 0, 0, 1);
  auto* far = new enemytest::TestEnemy(&beyond, &facing, packages_.back().get(), 0, 0, 1);
  // Until they stand idle after their appearance.
  for (auto* e : {enemy, far}) {
    for (int i = 0; i < 100 && e->Animation()->GetAnimationId() != ANIM_ID_IDLE; ++i) e->Main();
    ASSERT_EQ(e->Animation()->GetAnimationId(), ANIM_ID_IDLE);
  }
  const s32 enemyLife = enemy->GetLife();
  const s32 playerLife = player_->GetLife();
  auto* b = new DestroyBurstObject(nullptr, map_, ElementOf(kBurst));
  Blow(b, 1);
  b->Main();
  b->Main();
  ASSERT_EQ(b->GetState(), GM_DESTROY_FLYING);
  EXPECT_EQ(b->GetRadius(), GM_BURST_RADIUS_MAX);
  b->Main();
  EXPECT_LT(enemy->GetLife(), enemyLife);
  EXPECT_LT(player_->GetLife(), playerLife);
  EXPECT_EQ(far->GetLife(), enemyLife);
  delete b;
  delete far;
  delete enemy;
}

}  // namespace
