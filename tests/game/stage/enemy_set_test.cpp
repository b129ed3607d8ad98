// Enemy set files: the bounds check that refuses a damaged file, the table built over a file with
// its switch placements resolved, the kind classes, the trigger box, and the loader task's file
// names and stage-control bit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_system.h"
#include "game/stage/ec_generate.h"
#include "game/stage/enemy_set.h"
#include "game/stage/stage_cntl.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_math.h"
#include "../game_fixture.h"
#include "support/formats/enemy_set_builder.h"
#include "support/game/stage_run.h"

namespace {

// The tables come from the game heap.
class EnemySetFile : public GameHeapTest {};

using fixture::EnemyPlacement;
using fixture::EnemySetRecord;

// Body offsets of the builder's layout (after the 16-byte chunk header).
constexpr u32 kBody = 16;

// The smallest file that exercises both placement forms: set 3 holds ordinary placements 0 and 1,
// the whole range allowed by a two-entry list, and set 9 holds a switch placement (delay -1) whose
// 3 is the id of the first set. That 3 lies outside the list, so the unedited file passes only if
// switch placements skip the number check.
fixture::EnemySetFile TwoSets() {
  fixture::EnemySetFile f;
  f.area_enemies = {10000, 20412};
  EnemySetRecord a;
  a.id = 3;
  a.enemies = {EnemyPlacement{.enemy = 0}, EnemyPlacement{.enemy = 1}};
  EnemySetRecord b;
  b.id = 9;
  b.kind = 1;
  b.enemies = {EnemyPlacement{.enemy = 3, .delay = -1}};
  f.sets = {a, b};
  return f;
}

// Takes a byte offset from the start of the file, chunk header included. Copying with memcpy keeps
// the read valid at an offset that is not word aligned.
u32 Word(const fixture::ByteVec& v, u32 at) {
  u32 w;
  std::memcpy(&w, v.data() + at, 4);
  return w;
}

void Put(fixture::ByteVec* v, u32 at, u32 w) { std::memcpy(v->data() + at, &w, 4); }

// Each case makes one edit to an otherwise valid file, so a refusal can be traced to that edit.
// The two cases expecting 1 keep the check from passing the test by refusing everything.
TEST_F(EnemySetFile, BoundsCheckRefusesAFileReachingPastItsChunkOrNamingANumberOutsideTheList) {
  struct Case {
    const char* name;
    std::function<void(fixture::ByteVec*)> edit;
    int ok;
  };
  // The first record's offset word, and that record's placement count and first enemy number.
  const u32 firstOffset = kBody + fixture::kEnemySetOffsetsAt;
  // Offset words count from the body, so the header size is added back to get a file position. The
  // position is read from the bytes as they stand, so an edit must call this before it changes the
  // first offset word.
  auto record = [](const fixture::ByteVec& v) { return kBody + Word(v, kBody + fixture::kEnemySetOffsetsAt); };
  // The edits rely on the layout of TwoSets. Two offset words are followed by two area numbers, so
  // the area list's last word is 12 bytes after the first offset word (8 + 8 - 4). The number 2 is
  // the first one outside a two-entry list, whose valid numbers are 0 and 1.
  const Case cases[] = {
      {"whole file", [](fixture::ByteVec*) {}, 1},
      {"record offset past the body", [&](fixture::ByteVec* v) { Put(v, firstOffset, 0x10000); }, 0},
      {"record offset off a word", [&](fixture::ByteVec* v) { Put(v, firstOffset, Word(*v, firstOffset) + 2); }, 0},
      {"placements past the body", [&](fixture::ByteVec* v) { Put(v, record(*v) + 136, 40); }, 0},
      {"negative placement count", [&](fixture::ByteVec* v) { Put(v, record(*v) + 136, 0xFFFFFFFF); }, 0},
      {"set count past the body", [](fixture::ByteVec* v) { Put(v, kBody + 4, 5000); }, 0},
      {"list count past the body", [](fixture::ByteVec* v) { Put(v, kBody + 8, 3000); }, 0},
      {"enemy number M", [&](fixture::ByteVec* v) { Put(v, record(*v) + 140, 2); }, 0},
      {"negative enemy number", [&](fixture::ByteVec* v) { Put(v, record(*v) + 140, 0xFFFFFFFF); }, 0},
      {"chunk larger than the file", [](fixture::ByteVec* v) { Put(v, 4, Word(*v, 4) + 4); }, 0},
      // Records the table writes into may not overlap each other, the offsets or the area list.
      {"two offsets naming one record",
       [&](fixture::ByteVec* v) { Put(v, firstOffset + 4, Word(*v, firstOffset)); }, 0},
      {"second record starting inside the first",
       [&](fixture::ByteVec* v) { Put(v, firstOffset + 4, Word(*v, firstOffset) + 4); }, 0},
      {"first record starting inside the second",
       [&](fixture::ByteVec* v) { Put(v, firstOffset, Word(*v, firstOffset + 4) + 4); }, 0},
      {"record over the offset words", [&](fixture::ByteVec* v) { Put(v, firstOffset, 0); }, 0},
      {"record over the area list's last word",
       [&](fixture::ByteVec* v) { Put(v, firstOffset, fixture::kEnemySetOffsetsAt + 2 * 4 + 2 * 4 - 4); }, 0},
      // A chunk container (a package) is a file of another kind, whatever its words read as.
      {"tagged as a chunk container", [](fixture::ByteVec* v) { std::memcpy(v->data(), "KDCA", 4); }, 0},
      {"records listed in reverse order", [&](fixture::ByteVec* v) {
         // The first offset is saved because the next write replaces it. Swapping the two words
         // leaves both records whole and apart, so the overlap check must not depend on records
         // being listed in ascending order.
         const u32 a = Word(*v, firstOffset);
         Put(v, firstOffset, Word(*v, firstOffset + 4));
         Put(v, firstOffset + 4, a);
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one case's damage does not carry over into the next.
    fixture::ByteVec bytes = fixture::BuildEnemySetFile(TwoSets());
    c.edit(&bytes);
    fixture::EeImage image(bytes);
    EXPECT_EQ(CheckEnemySetImage(image.As<KdChunk>(), image.Size()), c.ok);
  }
  // A switch placement names a set id, not an enemy number: any value passes.
  fixture::EeImage whole(fixture::BuildEnemySetFile(TwoSets()));
  // The chunk's own size word is untouched here; the size passed in is one byte short. The check
  // has to compare the chunk with the size it is given.
  EXPECT_EQ(CheckEnemySetImage(whole.As<KdChunk>(), whole.Size() - 1), 0);
}

TEST_F(EnemySetFile, TableResolvesSwitchPlacementsAndClearsTheRunTimeWords) {
  fixture::EnemySetFile f;
  f.area_enemies = {10000};
  // The ids differ from the indices (3, 7, 9 at 0, 1, 2), so an id left unresolved in a switch
  // placement cannot pass for an index.
  for (s32 id : {3, 7, 9}) f.sets.push_back(EnemySetRecord{.id = id});
  f.sets[0].enemies = {EnemyPlacement{.enemy = 0}};
  f.sets[2].enemies = {EnemyPlacement{.enemy = 7, .delay = -1}, EnemyPlacement{.enemy = 5, .delay = -1}};
  fixture::ByteVec bytes = fixture::BuildEnemySetFile(f);
  fixture::EeImage image(bytes);
  ASSERT_EQ(CheckEnemySetImage(image.As<KdChunk>(), image.Size()), 1);
  // Words the table clears, dirtied in the file.
  const u32 rec0 = kBody + Word(bytes, kBody + 16);
  // Dirtied after the bounds check and before the table is built, so the zeros expected below can
  // only come from CreateEnesetTable. Bytes 92 to 99 and 132 to 135 of the record are the words
  // read back as work92, flags and work132.
  std::memset(image.Data() + rec0 + 92, 0xAB, 8);
  std::memset(image.Data() + rec0 + 132, 0xAB, 4);

  // Both counts start at -1, a value the call should not leave, so the results below show that it
  // wrote them.
  s16 count = -1, listCount = -1;
  AreaEcList* list = nullptr;
  EnesetData** table = CreateEnesetTable(&count, image.As<KdChunk>(), &listCount, &list);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(listCount, 1);
  EXPECT_EQ(GetAreaEcNo(list, 0), 10000);
  EXPECT_EQ(table[0]->work92, 0u);
  EXPECT_EQ(table[0]->flags, 0u);
  EXPECT_EQ(table[0]->work132, 0u);
  EXPECT_EQ(table[2]->Enemy(0)->number, 1);  // id 7 stands at index 1
  EXPECT_EQ(table[2]->Enemy(1)->number, 0);  // no set has id 5: set 0
  EXPECT_EQ(table[0]->Enemy(0)->number, 0);  // an ordinary placement keeps its number
  // The lookup turns an id into a table index: 9 gives 2. An unknown id gives -1 here, unlike an
  // unresolved switch placement, which falls back to index 0.
  EXPECT_EQ(GetEnemyListIndexMatch(table, count, 9), 2);
  EXPECT_EQ(GetEnemyListIndexMatch(table, count, 4), -1);
  // The table is a block of the game heap and goes back through FreeHeap. The records it was read
  // through belong to the image, which must therefore outlive the table.
  FreeHeap(reinterpret_cast<void**>(&table));
}

TEST_F(EnemySetFile, NoSetsGiveAnEmptyTableAndNoImageNone) {
  fixture::EeImage image(fixture::BuildEnemySetFile({}));
  s16 count = -1, listCount = -1;
  AreaEcList* list = nullptr;
  EnesetData** table = CreateEnesetTable(&count, image.As<KdChunk>(), &listCount, &list);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(listCount, 0);
  // For a file without sets the test accepts either a null table or an allocated one, and releases
  // the block if there is one.
  if (table) FreeHeap(reinterpret_cast<void**>(&table));
  // The outputs are given stale values first: with no image the call must reset both counts and
  // the list pointer, not just return null.
  count = listCount = 5;
  list = reinterpret_cast<AreaEcList*>(image.Data());
  EXPECT_EQ(CreateEnesetTable(&count, nullptr, &listCount, &list), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(listCount, 0);
  EXPECT_EQ(list, nullptr);
}

// Indexed by kind, 0 to 9. Kinds 0, 2, 4, 5 and 8 spawn, but of these just 0 and 2 are counted, so
// a kind that spawns does not necessarily add to the estimate.
TEST_F(EnemySetFile, KindClasses) {
  const int spawns[] = {1, 0, 1, 0, 1, 1, 0, 0, 1, 0};
  const int counted[] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  for (u32 kind = 0; kind < 10; ++kind) {
    EXPECT_EQ(CheckEnesetKidou(kind), spawns[kind]) << kind;
    EXPECT_EQ(CheckEstimateEnesetType(kind), counted[kind]) << kind;
  }
}

// The last two decimal digits are split off and the rest is the type: 20412 gives 204, 1 and 2.
TEST_F(EnemySetFile, AreaEnemyNumberSplitsIntoTypeAndTwoDigits) {
  EXPECT_EQ(AreaEcType(20412), 204);
  EXPECT_EQ(AreaEcDigit1(20412), 1);
  EXPECT_EQ(AreaEcDigit2(20412), 2);
}

TEST_F(EnemySetFile, TriggerBoxIsTestedWithThePointRaisedByThree) {
  // Corner (10, 0, -2) plus offset (0, 5, 0): x 10..14, y 5..7, z -2..2; the second box has a
  // negative x extent: x 6..10.
  EnesetCol box{};
  box.shape = 2;
  box.corner[0] = 10.0f;
  box.corner[2] = -2.0f;
  box.offset[1] = 5.0f;
  box.edge[0][0] = 4.0f;
  box.edge[1][1] = 2.0f;
  box.edge[2][2] = 4.0f;
  box.edge[0][1] = 100.0f;  // other components of the edges are not part of the box
  // Copied once the other fields are set, so the two boxes differ in the x extent alone. With 10 -
  // 4 = 6, the corner becomes the upper x bound, and the test must order the bounds before
  // comparing.
  EnesetCol negative = box;
  negative.edge[0][0] = -4.0f;
  struct Case {
    const char* name;
    const EnesetCol* col;
    KdPoint p;
    int inside;
  };
  // The lift applies to y before the comparison: 2.1 becomes 5.1 and is inside 5..7, while 4.1
  // becomes 7.1 and is outside. Faces count as inside, as the point at y 2.0, lifted to exactly
  // 5.0, shows.
  const Case cases[] = {
      {"2.9 below the bottom", &box, {12, 2.1f, 0, 1}, 1},
      {"2.9 below the top", &box, {12, 4.1f, 0, 1}, 0},
      {"lifted onto the bottom face", &box, {12, 2.0f, 0, 1}, 1},
      {"lifted onto the top face and a side", &box, {14, 4.0f, 2, 1}, 1},
      {"lifted past the top", &box, {12, 4.5f, 0, 1}, 0},
      {"below the lift", &box, {12, 1.9f, 0, 1}, 0},
      {"past x", &box, {14.5f, 3, 0, 1}, 0},
      {"past z", &box, {12, 3, -2.5f, 1}, 0},
      {"negative extent: inside", &negative, {7, 3, 0, 1}, 1},
      {"negative extent: the corner", &negative, {10, 3, 0, 1}, 1},
      {"negative extent: past the corner", &negative, {11, 3, 0, 1}, 0},
      {"negative extent: past the extent", &negative, {5.5f, 3, 0, 1}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckGenerateCol(c.col, &c.p, 0.0f), c.inside) << c.name;
}

// The nine values are all different, so a swapped axis or a mix-up of corner, offset and extent
// would show. The three extents land on the diagonal of the edge matrix.
TEST_F(EnemySetFile, TriggerIsCopiedFromTheRecord) {
  fixture::EnemySetFile f;
  f.sets = {EnemySetRecord{.shape = 1, .corner = {1, 2, 3}, .offset = {4, 5, 6}, .extent = {7, 8, 9}}};
  fixture::EeImage image(fixture::BuildEnemySetFile(f));
  s16 count = 0, listCount = 0;
  AreaEcList* list = nullptr;
  EnesetData** table = CreateEnesetTable(&count, image.As<KdChunk>(), &listCount, &list);
  ASSERT_NE(table, nullptr);
  EnesetCol col{};
  GetEnesetCol(&col, table[0]);
  EXPECT_EQ(col.shape, 1u);
  EXPECT_EQ(col.corner[2], 3.0f);
  EXPECT_EQ(col.edge[0][0], 7.0f);
  EXPECT_EQ(col.edge[1][1], 8.0f);
  EXPECT_EQ(col.edge[2][2], 9.0f);
  EXPECT_EQ(col.offset[0], 4.0f);
  FreeHeap(reinterpret_cast<void**>(&table));
}

// ---- the loader task ----

class EnemySetLoader : public testing::Test {
 protected:
  void SetUp() override {
    run_ = std::make_unique<gametest::StageRun>(gametest::StageDisc({fixture::StageAreaSpec{}}));
    ASSERT_TRUE(run_->started());
    cntl_ = run_->Create(1, 2, 0, STAGE_MODE_DEBUG, 0xC0000000u);
    // The file service names each file it cannot open.
    testing::internal::CaptureStdout();
  }
  // Capturing ends before the run is destroyed, which pairs it with the start in SetUp and leaves
  // output from the shutdown uncaptured.
  void TearDown() override {
    testing::internal::GetCapturedStdout();
    run_.reset();
  }
  std::unique_ptr<gametest::StageRun> run_;
  StageCntl* cntl_ = nullptr;
};

// Each number is padded to two digits. A negative stage or local number replaces all three, not
// just the negative one; the fallback name then carries stage 01 although the numbers kept are 0,
// 0, 0.
TEST_F(EnemySetLoader, FileNameFollowsTheNumbersAndANegativeNumberLoadsTheFallback) {
  struct Case {
    s16 stage, area, local;
    const char* name;
    s16 kept[3];
  };
  const Case cases[] = {
      {3, 12, 0, "ecset03_12_00.esp", {3, 12, 0}},
      {-1, 2, 0, "ecset01_00_00.esp", {0, 0, 0}},
      {1, 2, -3, "ecset01_00_00.esp", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the bit found set afterwards was set by this task's constructor
    // and not left by the previous case.
    ResetStageCntlStatus(STAGE_CNTL_ENEMY_SET_LOADING);
    // A null block makes the task request the file by name, where the generator tests hand it a
    // block already filled.
    auto* set = new EnemySet(cntl_, nullptr, c.stage, c.area, c.local, -1);
    EXPECT_STREQ(set->GetFileName(), c.name);
    // -9 appears in no expected result, so a number that GetNumbers failed to write would be
    // noticed.
    s16 n[3] = {-9, -9, -9};
    set->GetNumbers(&n[0], &n[1], &n[2]);
    EXPECT_EQ(n[0], c.kept[0]);
    EXPECT_EQ(n[1], c.kept[1]);
    EXPECT_EQ(n[2], c.kept[2]);
    EXPECT_NE(CheckStageCntlStatus(STAGE_CNTL_ENEMY_SET_LOADING), 0u);
    // The file service writes the image into the task when the request ends.
    ASSERT_TRUE(run_->RunUntil([] { return RemainFileLoadCheck() == 0; }, 50));
    delete set;
  }
}

// Follows a failed load to its end: the task still reaches phase 1 and creates a generator, which
// has no sets and runs on to its done phase, so the stage is not left waiting for enemies.
TEST_F(EnemySetLoader, AMissingFileStartsAGeneratorThatSpawnsNothing) {
  auto* set = new EnemySet(cntl_, nullptr, 7, 7, 7, -1);
  ASSERT_TRUE(run_->RunUntil([set] { return set->GetPhase() == 1; }, 50));
  ASSERT_NE(gameSystem->GetEcGenerate(), nullptr);
  EXPECT_EQ(gameSystem->GetEcGenerate()->GetSetCount(), 0);
  // No counted set: play clears at once, and the loading bit is cleared.
  ASSERT_TRUE(run_->RunUntil([] { return gameSystem->GetEcGenerate()->GetPhase() == ECGEN_PHASE_DONE; }, 20));
  EXPECT_EQ(CheckStageCntlStatus(STAGE_CNTL_ENEMY_SET_LOADING), 0u);
  // Deleting the loader takes its generator with it. The game system must then return null, and
  // requests must answer -1 instead of reaching the deleted generator.
  delete set;
  EXPECT_EQ(gameSystem->GetEcGenerate(), nullptr);
  EXPECT_EQ(RequestEnesetCheckIn(0, 1), -1);
}

}  // namespace
