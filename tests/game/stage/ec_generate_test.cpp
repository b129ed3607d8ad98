// The enemy generator in a running stage: enemy type 100 is the enemy tests' test enemy, loaded
// from "ec100.tld" on the volume; the player's position is set by hand. Spawning by set kind,
// kills and withdraws, the dying hold, requests and queries, the clearing report, the ten slots,
// and the refusals: no creator, a package without the variant, a damaged set file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../objects/enemy_fixture.h"
#include "game/enemies/enemy_factory.h"
#include "game/file_failures.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/stage/ec_generate.h"
#include "game/stage/enemy_set.h"
#include "game/stage/stage_action.h"
#include "game/stage/stage_cntl.h"
#include "game/stage/stage_info.h"
#include "kaldo/kd_error.h"
#include "support/error_lines.h"
#include "support/formats/enemy_set_builder.h"
#include "support/formats/stage_volume_builder.h"

namespace {

using enemytest::TestEnemy;
using fixture::EnemyPlacement;
using fixture::EnemySetFile;
using fixture::EnemySetRecord;

// What the test enemy's creator was last given.
struct Made {
  int calls = 0;
  EnemyCreateArgs args{};  // the pointers are the generator's locals: not read afterwards
  KdPoint position{};
  KdRotation rotation{};
};
Made gMade;

TlTask* MakeTestEnemy(const EnemyCreateArgs& a) {
  ++gMade.calls;
  gMade.args = a;
  gMade.position = *a.position;
  gMade.rotation = *a.rotation;
  return new TestEnemy(a.position, a.rotation, a.model, a.digit1, 0, a.extra);
}

// A set whose box spans x and z 0..10 (y -10..10) around the given corner x.
EnemySetRecord Set(s32 id, u32 kind, u32 max, std::vector<s32> numbers, f32 x = 0.0f) {
  EnemySetRecord s;
  s.id = id;
  s.kind = kind;
  s.max_active = max;
  s.corner = {x, -10, 0};
  s.extent = {10, 20, 10};
  for (s32 n : numbers) s.enemies.push_back(EnemyPlacement{.enemy = n, .position = {x + 5, 0, 5}});
  return s;
}

class Generator : public enemytest::EnemyStage {
 protected:
  void AddFiles(bootfix::BootDisc* disc) override {
    fixture::EnemyPackage two;  // variants 0 and 1 at difficulty 1
    two.difficulty[0].push_back(fixture::EnemyGroup{});
    disc->volume_files.emplace_back("ec100.tld", fixture::BuildEnemyPackage(two));
    disc->volume_files.emplace_back("ec101.tld", fixture::BuildEnemyPackage(fixture::EnemyPackage{}));
  }
  void SetUp() override {
    EnemyStage::SetUp();
    gMade = Made{};
    old_ = SetEnemyCreator(ENEMY_CLASS_EC100, &MakeTestEnemy);
    old101_ = SetEnemyCreator(ENEMY_CLASS_EC101, nullptr);
    Away();
  }
  void TearDown() override {
    SetEnemyCreator(ENEMY_CLASS_EC100, old_);
    SetEnemyCreator(ENEMY_CLASS_EC101, old101_);
    EnemyStage::TearDown();
  }
  // The set file in a heap block as the file service leaves it, under a loader; frames until
  // the generator plays.
  EcGenerate* Start(const EnemySetFile& f, bool damage = false) {
    fixture::ByteVec bytes = fixture::BuildEnemySetFile(f);
    if (damage) bytes.resize(bytes.size() - 4);
    void* block = nullptr;
    EXPECT_GE(GetHeap(&block, static_cast<u32>(bytes.size()), 0), 0);
    std::memcpy(block, bytes.data(), bytes.size());
    SetHeapImageSize(block, static_cast<u32>(bytes.size()));
    set_ = new EnemySet(GetStageCntlRoot(), block, 1, 2, 0, -1);
    EXPECT_TRUE(run_->RunUntil([] { return Gen() && Gen()->GetPhase() >= ECGEN_PHASE_PLAY; }, 60));
    return Gen();
  }
  static EcGenerate* Gen() { return gameSystem->GetEcGenerate(); }
  static void At(f32 x, f32 z) {
    const KdPoint p{x, 0, z, 1};
    SetStageCntlPos(&p);
  }
  static void Away() { At(-500, -500); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) run_->Frame();
  }
  static int Occupied() {
    int n = 0;
    for (int i = 0; i < ECGEN_SLOT_NUM; ++i) n += Gen()->GetSlot(i).number != -1;
    return n;
  }
  static TestEnemy* SlotEnemy(int i) { return static_cast<TestEnemy*>(Gen()->GetSlot(i).task); }
  // Asks the enemy in the slot to remove itself (as after its death), then frames until the
  // generator has seen it go.
  void Kill(int slot) {
    SlotEnemy(slot)->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(2);
  }

  EnemySet* set_ = nullptr;
  EnemyCreator old_ = nullptr, old101_ = nullptr;
};

TEST_F(Generator, SpawnSetFillsItsMaximumAndTheNextComesAfterAKill) {
  EnemySetFile f;
  f.area_enemies = {10000, 10000, 10000, 10000, 10000};
  f.sets = {Set(1, ENESET_KIND_SPAWN, 2, {0, 1, 2, 3, 4})};
  for (EnemyPlacement& e : f.sets[0].enemies) e.rotation = {0, 90, -45};
  EcGenerate* g = Start(f);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetEstimateTotal(), 5);
  Frames(3);
  EXPECT_EQ(Occupied(), 0);  // the player is outside the box
  At(5, 5);
  Frames(3);
  EXPECT_EQ(Occupied(), 2);
  EXPECT_EQ(g->GetSet(0)->active, 2);
  EXPECT_EQ(GetLiveEnemyNum(), 2);
  EXPECT_NE(CheckEnemyGenrateStatus(1, ENEMY_ST_ENTERED | ENEMY_ST_ACTIVE), 0u);
  EXPECT_EQ(CheckEnemyGenrateStatus(2, ENEMY_ST_ENTERED), 0u);
  Kill(0);
  Frames(1);
  EXPECT_EQ(Occupied(), 2);
  EXPECT_EQ(g->GetKillCount(), 1);
  EXPECT_NE(CheckEnemyGenrateStatus(0, ENEMY_ST_KILLED), 0u);
  EXPECT_NE(CheckEnemyGenrateStatus(2, ENEMY_ST_ACTIVE), 0u);
  EXPECT_FLOAT_EQ(gMade.position.x, 5.0f);
  EXPECT_FLOAT_EQ(gMade.position.z, 5.0f);
  // Degrees to angles (65536 a turn), truncated toward zero.
  EXPECT_EQ(gMade.rotation.y, 16384);
  EXPECT_EQ(gMade.rotation.z, -8192);
}

TEST_F(Generator, RepeatingSetBringsItsKilledEnemiesBack) {
  EnemySetFile f;
  f.area_enemies = {10000, 10000, 10000, 10000};
  // A counted set elsewhere keeps the area in play.
  f.sets = {Set(1, ENESET_KIND_REPEAT, 3, {0, 1, 2}), Set(2, ENESET_KIND_SPAWN, 1, {3}, 200)};
  EcGenerate* g = Start(f);
  ASSERT_NE(g, nullptr);
  At(5, 5);
  Frames(2);
  ASSERT_EQ(Occupied(), 3);
  for (int i = 0; i < 3; ++i) SlotEnemy(i)->SetActionStepCompel(ENEMY_STEP_REMOVE);
  Frames(4);
  EXPECT_EQ(Occupied(), 3);
  EXPECT_EQ(gMade.calls, 6);
  EXPECT_EQ(g->GetKillCount(), 0);  // a repeating set is not counted
  EXPECT_EQ(g->GetSet(0)->flags & ENESET_FINISHED, 0u);
}

TEST_F(Generator, LatchedSetSpawnsAfterThePlayerLeftUntilASwitchNamesIt) {
  EnemySetFile f;
  f.area_enemies = {10000, 10000, 10000};
  EnemySetRecord withdraw = Set(8, ENESET_KIND_WITHDRAW, 1, {}, 100);
  withdraw.enemies = {EnemyPlacement{.enemy = 5, .delay = -1}};
  f.sets = {Set(5, ENESET_KIND_LATCH, 1, {0, 1, 2}), withdraw};
  EcGenerate* g = Start(f);
  ASSERT_NE(g, nullptr);
  At(5, 5);
  Frames(2);
  ASSERT_EQ(Occupied(), 1);
  Away();
  Kill(0);
  Frames(1);
  EXPECT_EQ(Occupied(), 1);  // the latch keeps the set spawning
  EXPECT_EQ(gMade.calls, 2);
  At(105, 5);  // the withdraw set's box: its switch placement releases the latch
  Frames(2);
  EXPECT_EQ(g->GetSet(0)->flags & ENESET_ACTIVATED, 0u);
  EXPECT_EQ(Occupied(), 1);  // the enemy itself stays
  Away();
  Kill(0);
  Frames(3);
  EXPECT_EQ(Occupied(), 0);
  EXPECT_EQ(gMade.calls, 2);
}

TEST_F(Generator, DyingEnemyHoldsItsSlotAndTheAreaClearsWhenItIsGone) {
  struct Case {
    const char* name;
    bool exit;
    u32 gameStatus;
  };
  const Case cases[] = {{"no exit element", false, GAME_STATUS_STAGE_CLEAR}, {"an exit element", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGameStatus(GAME_STATUS_STAGE_CLEAR);
    ResetStageCntlStatus(STAGE_CNTL_EXIT_PRESENT | STAGE_CNTL_BLOCK_FINISHED);
    if (c.exit) SetStageCntlStatus(STAGE_CNTL_EXIT_PRESENT);
    EnemySetFile f;
    f.area_enemies = {10000};
    f.sets = {Set(1, ENESET_KIND_SPAWN, 1, {0})};
    EcGenerate* g = Start(f);
    ASSERT_NE(g, nullptr);
    At(5, 5);
    Frames(2);
    ASSERT_EQ(Occupied(), 1);
    Appear(SlotEnemy(0));
    SlotEnemy(0)->SetActionStepCompel(ENEMY_STEP_DEAD_START);
    Frames(2);
    EXPECT_EQ(Occupied(), 1);
    EXPECT_NE(CheckEnemyGenrateStatus(0, ENEMY_ST_DYING), 0u);
    EXPECT_EQ(g->GetPendingCount(), 0);
    EXPECT_EQ(g->GetRemainCount(), 1);
    EXPECT_EQ(g->GetPhase(), ECGEN_PHASE_CLEARED);
    EXPECT_EQ(CheckStageCntlStatus(STAGE_CNTL_BLOCK_FINISHED), 0u);
    SlotEnemy(0)->SetActionStepCompel(ENEMY_STEP_REMOVE);
    Frames(3);
    EXPECT_EQ(g->GetPhase(), ECGEN_PHASE_DONE);
    EXPECT_EQ(Occupied(), 0);
    EXPECT_EQ(g->GetKillCount(), 1);
    EXPECT_NE(CheckStageCntlStatus(STAGE_CNTL_BLOCK_FINISHED), 0u);
    EXPECT_EQ(CheckGameStatus(GAME_STATUS_STAGE_CLEAR), c.gameStatus);
    delete set_;
    // The generator's end clears the block-finished bit.
    EXPECT_EQ(CheckStageCntlStatus(STAGE_CNTL_BLOCK_FINISHED), 0u);
  }
}

TEST_F(Generator, RequestsAndQueries) {
  EnemySetFile f;
  f.area_enemies = {10000, 10000, 10000};
  f.sets = {Set(1, ENESET_KIND_SPAWN, 1, {0}), Set(2, ENESET_KIND_REQ_SPAWN, 1, {1, 2}),
            Set(3, ENESET_KIND_REQ_WITHDRAW, 1, {1})};
  EXPECT_EQ(RequestEnesetCheckIn(2, 1), -1);  // no generator yet
  EXPECT_EQ(GetActiveEnemyAtEneset(2), -1);
  EXPECT_EQ(GetLiveEnemyNum(), 0);
  EXPECT_EQ(CheckEnemyGenrateStatus(0, ~0u), 0u);
  ASSERT_NE(Start(f), nullptr);
  EXPECT_EQ(RequestEnesetCheckIn(1, 1), -1);  // kind 0 answers only its box
  EXPECT_EQ(RequestEnesetCheckIn(4, 1), -1);  // no such set
  EXPECT_EQ(RequestEnesetCheckIn(2, 1), 1);
  EXPECT_EQ(Occupied(), 1);
  EXPECT_EQ(GetActiveEnemyAtEneset(2), 1);
  EXPECT_EQ(GetActiveEnemyAtEneset(7), -1);
  EXPECT_EQ(RequestEnesetCheckIn(2, 1), 0);  // the set is at its maximum
  EXPECT_EQ(RequestEnesetCheckInWithdraw(2), -1);
  EXPECT_EQ(RequestEnesetCheckInWithdraw(3), 1);
  EXPECT_EQ(Occupied(), 0);
  EXPECT_NE(CheckEnemyGenrateStatus(1, ENEMY_ST_WITHDRAWN), 0u);
  EXPECT_EQ(CheckEnemyGenrateStatus(3, ~0u), 0u);  // number M
  EXPECT_EQ(CheckEnemyGenrateStatus(-1, ~0u), 0u);
}

TEST_F(Generator, TheEleventhEnemyWaitsForASlot) {
  EnemySetFile f;
  std::vector<s32> numbers;
  for (s32 i = 0; i < 11; ++i) {
    f.area_enemies.push_back(10000);
    numbers.push_back(i);
  }
  f.sets = {Set(1, ENESET_KIND_SPAWN, 11, numbers)};
  ASSERT_NE(Start(f), nullptr);
  At(5, 5);
  Frames(2);
  EXPECT_EQ(Occupied(), 10);
  EXPECT_EQ(CheckEnemyGenrateStatus(10, ENEMY_ST_ENTERED), 0u);
  Kill(3);
  Frames(1);
  EXPECT_NE(CheckEnemyGenrateStatus(10, ENEMY_ST_ACTIVE), 0u);
}

TEST_F(Generator, NumberSplitsIntoTheVariantDigitsAndAVariantThePackageLacksIsNotSpawned) {
  EnemySetFile f;
  f.area_enemies = {10012, 10023};
  f.sets = {Set(1, ENESET_KIND_SPAWN, 2, {0, 1})};
  EcGenerate* g = Start(f);
  ASSERT_NE(g, nullptr);
  At(5, 5);
  Frames(3);
  EXPECT_EQ(gMade.calls, 1);
  EXPECT_EQ(gMade.args.digit1, 1);
  EXPECT_EQ(gMade.args.digit2, 2);
  // Variant 2 is not in the package: the placement waits, and the area stays uncleared.
  EXPECT_EQ(CheckEnemyGenrateStatus(1, ENEMY_ST_ENTERED), 0u);
  EXPECT_EQ(g->GetPendingCount(), 2);
}

// A package of another kind in an enemy's place (here one without the four difficulty chunks):
// it holds the data of none of the variants placed, so the enemy would never come and its set
// never clear. It is named once and counts as a file the stage could not load; the other enemies
// still come.
class GeneratorWithAPackageOfAnotherKind : public Generator {
 protected:
  void AddFiles(bootfix::BootDisc* disc) override {
    Generator::AddFiles(disc);
    disc->volume_files.emplace_back("ec102.tld", fixture::EmptyModelPackage());
  }
};

TEST_F(GeneratorWithAPackageOfAnotherKind, IsNamedOnceAndCountsAsAFileNotLoaded) {
  EnemySetFile f;
  f.area_enemies = {10200, 10210, 10000};
  f.sets = {Set(1, ENESET_KIND_SPAWN, 3, {0, 1, 2})};
  testsupport::ErrorLines lines;
  const u32 failures = FileFailureCount();
  EcGenerate* g = Start(f);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(lines.Count("ec102.tld was refused (damaged data)."), 1);
  EXPECT_EQ(lines.Get().size(), 1u);
  EXPECT_EQ(FileFailureCount() - failures, 1u);
  At(5, 5);
  Frames(3);
  EXPECT_EQ(gMade.calls, 1);
  EXPECT_EQ(gMade.args.digit1, 0);
}

TEST_F(Generator, PlacementWithoutACreatorIsClosedForGoodAndNotCounted) {
  EnemySetFile f;
  f.area_enemies = {10100};
  f.sets = {Set(1, ENESET_KIND_SPAWN, 1, {0})};
  EcGenerate* g = Start(f);
  ASSERT_NE(g, nullptr);
  At(5, 5);
  Frames(3);
  EXPECT_EQ(Occupied(), 0);
  EXPECT_EQ(g->GetKillCount(), 0);
  EXPECT_NE(CheckEnemyGenrateStatus(0, ENEMY_ST_GONE), 0u);
  EXPECT_EQ(CheckEnemyGenrateStatus(0, ENEMY_ST_KILLED | ENEMY_ST_ENTERED), 0u);
  EXPECT_EQ(g->GetPhase(), ECGEN_PHASE_DONE);
}

TEST_F(Generator, UncreatablePlacementOfARepeatingSetIsNotTriedAgain) {
  EnemySetFile f;
  f.area_enemies = {10100, 10000};
  f.sets = {Set(1, ENESET_KIND_REPEAT, 1, {0}), Set(2, ENESET_KIND_SPAWN, 1, {1}, 200)};
  SetEnemyCreator(ENEMY_CLASS_EC101, [](const EnemyCreateArgs&) -> TlTask* {
    ++gMade.calls;
    return nullptr;
  });
  ASSERT_NE(Start(f), nullptr);
  At(5, 5);
  Frames(5);
  EXPECT_EQ(gMade.calls, 1);
}

TEST_F(Generator, DamagedSetFileIsTreatedAsMissing) {
  EnemySetFile f;
  f.area_enemies = {10000};
  f.sets = {Set(1, ENESET_KIND_SPAWN, 1, {0})};
  static std::string printed;
  printed.clear();
  _kdErrorSetOutputMask(KD_ERROR_OUTPUT_USER);
  _kdErrorSetUserOutput([](const char* text) { printed += text; });
  EcGenerate* g = Start(f, true);
  _kdErrorSystemInit();
  ASSERT_NE(g, nullptr);
  EXPECT_NE(printed.find("the enemy set file was refused"), std::string::npos) << printed;
  EXPECT_EQ(g->GetSetCount(), 0);
  At(5, 5);
  Frames(3);
  EXPECT_EQ(gMade.calls, 0);
  EXPECT_EQ(g->GetPhase(), ECGEN_PHASE_DONE);
}

TEST_F(Generator, GeneratorOfAStageWithoutEnemiesEndsAndIsNoLongerReached) {
  GetStageCntlRoot()->GetStageInfo()->SetStatus(STAGE_INFO_NO_ENEMY);
  EnemySetFile f;
  f.area_enemies = {10000};
  f.sets = {Set(1, ENESET_KIND_REQ_SPAWN, 1, {0})};
  fixture::ByteVec bytes = fixture::BuildEnemySetFile(f);
  void* block = nullptr;
  ASSERT_GE(GetHeap(&block, static_cast<u32>(bytes.size()), 0), 0);
  std::memcpy(block, bytes.data(), bytes.size());
  SetHeapImageSize(block, static_cast<u32>(bytes.size()));
  new EnemySet(GetStageCntlRoot(), block, 1, 2, 0, -1);
  ASSERT_TRUE(run_->RunUntil([] { return Gen() != nullptr; }, 20));
  Frames(3);
  EXPECT_EQ(Gen(), nullptr);
  EXPECT_EQ(RequestEnesetCheckIn(1, 1), -1);
  EXPECT_EQ(GetLiveEnemyNum(), 0);
}

}  // namespace
