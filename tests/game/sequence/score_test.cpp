// Scoring: times from frames, points and ranks, the card box, and the records a block's save
// leaves in the system data block.
#include "game/sequence/score.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "game/game_access.h"
#include "game/game_fixture.h"

namespace {

// Scoring over a fresh GameSystem at play level 1 and title mode 1 (play levels 1 to 3).
class ScoreTest : public GameHeapTest {
 public:
  // The score book and the card box are globals that outlive a test, so they are cleared here and
  // again in TearDown; otherwise one test's ratings would leak into the next.
  void SetUp() override {
    GameHeapTest::SetUp();
    SetPlayingGameLevel(1);
    scoreResetGame(0);
  }
  // The reset runs while the base fixture is still up, in the reverse order of SetUp.
  void TearDown() override {
    scoreResetGame(0);
    GameHeapTest::TearDown();
  }
};

struct TimeCase {
  u32 frames;
  ScoreTime time;
};

// Sixty frames make a second, so hundredths are frames * 100 / 60, rounded up. 5401 frames are 90
// seconds and one frame, giving 1:30.02. 21599999 frames give 35999998.33, which rounds up to
// exactly 99:59:59.99; one frame more would be 100 hours and has to be capped. The largest u32
// would overflow 32 bits if it were multiplied by 100 first.
TEST(ScoreTimeTest, FramesBecomeTimeRoundedUpAndCapped) {
  const TimeCase cases[] = {
      {0, {0, 0, 0, 0}},
      {1, {0, 0, 0, 2}},  // 1.67 hundredths rounded up
      {60, {0, 0, 1, 0}},
      {3600, {0, 1, 0, 0}},
      {216000, {1, 0, 0, 0}},
      {5401, {0, 1, 30, 2}},
      {21599999, {99, 59, 59, 99}},
      {21600000, {99, 59, 59, 99}},  // 100 hours
      {0xFFFFFFFFu, {99, 59, 59, 99}},
  };
  for (const TimeCase& c : cases) {
    // Starting from 7 in each field shows that SetFrameCount writes all four, zeros included.
    ScoreTime t{7, 7, 7, 7};
    t.SetFrameCount(c.frames);
    EXPECT_EQ(t.hour, c.time.hour) << c.frames;
    EXPECT_EQ(t.min, c.time.min) << c.frames;
    EXPECT_EQ(t.sec, c.time.sec) << c.frames;
    EXPECT_EQ(t.frac, c.time.frac) << c.frames;
  }
}

// Carries run from hundredths up to hours. In the third case 60 + 70 hundredths leave 30 and carry
// 1, 40 + 30 + 1 seconds leave 11 and carry 1, 30 + 40 + 1 minutes leave 11 and carry 1, and the
// hours become 4. A sum of 100 hours or more becomes 99:59:59.99 in all fields rather than just a
// capped hour.
TEST(ScoreTimeTest, AddCarriesEachFieldAndCapsAtHundredHours) {
  const struct {
    ScoreTime a, b, sum;
  } cases[] = {
      {{0, 0, 59, 99}, {0, 0, 0, 2}, {0, 1, 0, 1}},
      {{0, 59, 59, 50}, {0, 0, 0, 50}, {1, 0, 0, 0}},
      {{1, 30, 40, 60}, {2, 40, 30, 70}, {4, 11, 11, 30}},
      {{99, 59, 59, 99}, {0, 0, 0, 1}, {99, 59, 59, 99}},
      {{50, 0, 0, 0}, {50, 0, 0, 0}, {99, 59, 59, 99}},
  };
  for (const auto& c : cases) {
    ScoreTime t = c.a;
    t.Add(c.b);
    EXPECT_EQ(t.hour, c.sum.hour);
    EXPECT_EQ(t.min, c.sum.min);
    EXPECT_EQ(t.sec, c.sum.sec);
    EXPECT_EQ(t.frac, c.sum.frac);
  }
}

// Everything not set here is zero. Damage has to be nonzero because an unhurt score earns 10000
// points, which would hide the value a case is about.
Score MakeScore(u8 stage, u8 level) {
  Score s{};
  s.stage = stage;
  s.level = level;
  s.damage = 1;  // no bonus unless a case wants it
  return s;
}

// One scoring rule at one edge. The closure builds its own input and packs what it checks into a
// single u32, often with decimal weights, so that several results can be compared at once.
struct EdgeCase {
  const char* name;
  std::function<u32()> run;
  u32 expected;
};

// The rank thresholds at level 1 are 30000, 35000 and 45000 points, each inclusive. Level 4 lies
// outside the play levels of this title mode, so even 45000 points rate 0 there.
TEST_F(ScoreTest, PointsRanksAndRecordsAtTheirEdges) {
  const EdgeCase cases[] = {
      {"3 kills of 4 at level 1",
       [] {
         // Kill points are the killed share of 15000: 3 of 4 gives 11250.
         Score s = MakeScore(0, 1);
         s.kill = 3;
         s.maxenemy = 4;
         return scoreGetKillPoint(&s);
       },
       11250},
      {"kills with no enemies placed",
       [] {
         // With maxenemy at zero there is no share to take; the result must be 0 and not a
         // division by zero.
         Score s = MakeScore(0, 1);
         s.kill = 3;
         return scoreGetKillPoint(&s);
       },
       0},
      {"one chain of 3 and two of 1",
       [] {
         // The index is the chain length minus one and the value is how many such chains were
         // made. One chain of 3 is worth 270 and two of 1 are worth 30 each, 330 in all.
         Score s = MakeScore(0, 1);
         s.tate[2] = 1;
         s.tate[0] = 2;
         return scoreGetTatePoint(&s);
       },
       330},
      {"stage 2 with 7 boss hits",
       [] {
         // Boss points fall as the count rises: 40000 / 7 is 5714 after truncation. The dividend
         // depends on the stage, as the demo block's stage 3 uses 30000.
         Score s = MakeScore(2, 1);
         s.boss = 7;
         return scoreGetBossPoint(&s);
       },
       5714},
      {"stage 2 without boss hits",
       [] {
         // A zero count would be the divisor, so it has to yield 0 points.
         Score s = MakeScore(2, 1);
         return scoreGetBossPoint(&s);
       },
       0},
      {"whole points: kills, chains, boss, unhurt, two scrolls",
       [] {
         // The five parts are simply added, 37714 here. Each scroll is worth 2000, and the 10000
         // for being unhurt needs damage to be zero.
         Score s = MakeScore(2, 1);
         s.kill = s.maxenemy = 10;
         s.tate[9] = 1;
         s.boss = 7;
         s.damage = 0;
         s.makimono = 2;
         return _scoreCalcPoint(&s);
       },
       15000 + 3000 + 5714 + 10000 + 4000},
      {"29999 points", [] { return u32{_scorePointToRank(29999, 1)}; }, 0},
      {"30000 points", [] { return u32{_scorePointToRank(30000, 1)}; }, 1},
      {"35000 points", [] { return u32{_scorePointToRank(35000, 1)}; }, 2},
      {"45000 points", [] { return u32{_scorePointToRank(45000, 1)}; }, 3},
      {"points at level 4", [] { return u32{_scorePointToRank(45000, 4)}; }, 0},
      {"a saturating sum", [] { return _scoreAddUint32(0xFFFFFFF0u, 0x20); }, 0xFFFFFFFFu},
      {"record 0:10.99 against 0:11.00",
       [] {
         // The expected 10 means no change reported, no new time and seconds still 10. Comparing
         // hundredths on their own would wrongly prefer 0 to 99.
         AreaRecord r{0, 10, 99, 3, 60000};
         Score s = MakeScore(0, 1);
         s.time = {0, 0, 11, 0};
         const int changed = _scoreUpdate(&r, &s);
         return u32(changed * 1000 + s.new_time * 100 + r.sec);
       },
       10},
      {"record 0:10.99 against 0:10.98",
       [] {
         // One hundredth faster is enough: new_time adds 1000 and the stored fraction becomes 98.
         AreaRecord r{0, 10, 99, 3, 60000};
         Score s = MakeScore(0, 1);
         s.time = {0, 0, 10, 98};
         _scoreUpdate(&r, &s);
         return u32(s.new_time * 1000 + r.frac);
       },
       1098},
      {"an hour into an empty record",
       [] {
         // AreaRecord has no hour field, so a time of an hour or more is stored as 59:59.99.
         // Dropping the hour instead would record 2:03.04, far too good a time.
         AreaRecord r{};
         Score s = MakeScore(0, 1);
         s.time = {1, 2, 3, 4};
         _scoreUpdate(&r, &s);
         return u32(r.min * 10000 + r.sec * 100 + r.frac);
       },
       595999},
      {"an hour against a filled record",
       [] {
         // Without its hour this time would read 0:00.00 and beat the 50 minute record; it must
         // leave the record unchanged.
         AreaRecord r{50, 0, 0, 0, 0};
         Score s = MakeScore(0, 1);
         s.time = {1, 0, 0, 0};
         return u32(_scoreUpdate(&r, &s));
       },
       0},
      {"overall rank of eight 3s and eight 2s",
       [] {
         // The overall rank is the average over 16 stages, truncated: 40 / 16 is 2.5, which gives
         // 2.
         for (int i = 0; i < 16; ++i) _ScoreBook[i].rank = i < 8 ? 3 : 2;
         return u32(scoreGetCompleteRank());
       },
       2},
      {"overall rank of sixteen 3s",
       [] {
         for (int i = 0; i < 16; ++i) _ScoreBook[i].rank = 3;
         return u32(scoreGetCompleteRank());
       },
       3},
      {"overall rank of sixteen ranks past the top read from a card counts them as 3s, as the total form shows them",
       [] {
         // Ranks 4 and 255 are both limited to 3 before averaging, so the result cannot go past
         // the top rank.
         for (int i = 0; i < 16; ++i) _ScoreBook[i].rank = i % 2 ? 4 : 255;
         return u32(scoreGetCompleteRank());
       },
       3},
      {"overall rank of fifteen 3s and a 0",
       [] {
         // 45 / 16 is 2.8 and truncates to 2, so a single poor stage costs the top rank.
         for (int i = 0; i < 16; ++i) _ScoreBook[i].rank = i == 0 ? 0 : 3;
         return u32(scoreGetCompleteRank());
       },
       2},
      {"the 33rd area ignored",
       [] {
         // The box holds 32 cards. These calls fill it, and the report for area 2-0 that follows
         // must be dropped without touching them: 32 * 100 plus 0 for the failed search.
         for (s16 a = 0; a < 32; ++a) scoreCountCleartime(1, 1, a, 0);
         scoreCountCleartime(1, 2, 0, 0);
         return _TmpScoreCardBox.num * 100 +
                (_TmpScoreCardBox.Search(MakeStageAreaNo(2, 0, 0)) != nullptr);
       },
       3200},
      {"area id 0 ignored",
       [] {
         // Stage 0 area 0 gives id 0, for which no card is made.
         scoreCountKillEnemy(5, 0, 0, 1);
         return _TmpScoreCardBox.num;
       },
       0},
      {"a report replaces the area's value",
       [] {
         // The second report finds the card of the first. One card holding 3 kills gives 103;
         // adding the reports up would give 108.
         scoreCountKillEnemy(5, 2, 2, 1);
         scoreCountKillEnemy(3, 2, 2, 1);
         return _TmpScoreCardBox.num * 100 + _TmpScoreCardBox.binder[0].kill;
       },
       103},
      {"clear times of one block summed with saturation",
       [] {
         // Areas 2-2 and 2-3 both belong to block 4, so their times are added. The plain sum would
         // wrap to 0x10 and look like a very fast clear, hence the saturation. Area 3-0 belongs to
         // block 5 and stays out of the sum.
         scoreCountCleartime(0xFFFFFFF0u, 2, 2, 1);
         scoreCountCleartime(0x20, 2, 3, 1);
         scoreCountCleartime(0x20, 3, 0, 1);  // another block
         ScoreBinder sum;
         _TmpScoreCardBox.GetScore(&sum, 4);
         return sum.time;
       },
       0xFFFFFFFFu},
  };
  for (const EdgeCase& c : cases) {
    // The cases share the global book and box, so each one starts from a cleared state.
    scoreResetGame(0);
    EXPECT_EQ(c.run(), c.expected) << c.name;
  }
}

// Blocks 1 to 16 are stages 0 to 15, and blocks 20 to 35 are the same stages again with the second
// flag set. The demo block 70 counts as stage 3, and the other blocks tried give 16, which stands
// for no rated stage.
TEST(ScoreConversions, BlocksAndStagesMapBothWays) {
  const struct {
    u8 block, stage, second;
  } to_stage[] = {{0, 16, 0}, {1, 0, 0},  {16, 15, 0}, {17, 16, 0}, {18, 16, 0}, {19, 16, 0},
                  {20, 0, 1}, {25, 5, 1}, {35, 15, 1}, {36, 16, 0}, {70, 3, 0},  {255, 16, 0}};
  for (const auto& c : to_stage) {
    // The 9 is neither flag value, so it shows that the flag is written even when the block has no
    // stage.
    u8 second = 9;
    EXPECT_EQ(scoreBlockToStageNo(c.block, &second), c.stage) << int(c.block);
    EXPECT_EQ(second, c.second) << int(c.block);
    EXPECT_EQ(scoreBlockToStageNo(c.block, nullptr), c.stage);
  }
  // The way back adds 1, or 20 for the second set, so stage 15 there is block 35. Stage numbers
  // from 16 up give block 18 whatever the flag.
  EXPECT_EQ(scoreStageToBlockNo(0, 0), 1);
  EXPECT_EQ(scoreStageToBlockNo(15, 1), 35);
  EXPECT_EQ(scoreStageToBlockNo(16, 0), 18);
  EXPECT_EQ(scoreStageToBlockNo(200, 1), 18);
  // This goes through the sheets: area 2-2 is played by block 4, which is stage 3.
  EXPECT_EQ(scoreLoadstageToGamestage(2, 2), 3);
  EXPECT_EQ(scoreLoadstageToGamestage(0, 0), 16);  // in no sheet
  EXPECT_EQ(scoreLoadstageToGamestage(9, 4), 16);  // the extra stages
}

TEST(ScoreSecretItems, RowsFollowThePlayLevelRange) {
  // Without a GameSystem the title mode is 1: play levels 1 to 3.
  EXPECT_EQ(scoreGetPlayLevelMinimum(), 1);
  EXPECT_EQ(scoreGetPlayLevelMaximum(), 3);
  // Arguments are stage and play level. The row's num tells how many ids are valid, so the last id
  // of this row is at index 3.
  const ScoreSecretItem* row = scoreGetSecretItemID(4, 3);
  ASSERT_EQ(row->num, 4u);
  EXPECT_EQ(row->id[3], 36);
  row = scoreGetSecretItemID(5, 3);
  ASSERT_EQ(row->num, 3u);
  EXPECT_EQ(row->id[2], 43);
  EXPECT_EQ(scoreGetSecretItemID(14, 3)->num, 6u);
  EXPECT_EQ(scoreGetSecretItemID(9, 2)->num, 0u);
  // A bad stage or level gives the shared empty row and not a null pointer, so callers can read
  // num without a check.
  EXPECT_EQ(scoreGetSecretItemID(0, 0), &_ErrItem);  // below the range
  EXPECT_EQ(scoreGetSecretItemID(0, 4), &_ErrItem);  // above it
  EXPECT_EQ(scoreGetSecretItemID(17, 1), &_ErrItem);
  ScoreItemTable t{};
  // A refused lookup returns 0 and leaves the table empty; a valid one returns 1 and fills in the
  // row's count.
  EXPECT_EQ(scoreGetStatusSecret(&t, 17, 1), 0);
  EXPECT_EQ(t.num, 0u);
  EXPECT_EQ(scoreGetStatusSecret(&t, 0, 4), 0);
  EXPECT_EQ(scoreGetStatusSecret(&t, 0, 1), 1);
  EXPECT_EQ(t.num, 3u);
}

// Reports two areas of block 4, as the demo plays them.
void ReportBlockFour() {
  // The two cards are chosen so that the block total differs from either area alone: boss counts 4
  // and 3 make 7, and damage in the first area costs the whole block its unhurt bonus although the
  // second is unhurt.
  ScoreCard first{};
  first.tate[2] = 1;
  first.boss = 4;
  first.makimono = 1;
  first.damage = 1;
  scoreSetCard(&first, 2, 2, 1);
  scoreCountCleartime(3600, 2, 2, 1);
  scoreCountKillEnemy(4, 2, 2, 1);
  scoreCountMaxEnemyset(4, 2, 2, 1);
  ScoreCard second{};
  second.tate[0] = 2;
  second.tate[9] = 1;
  second.boss = 3;
  second.makimono = 5;
  scoreSetCard(&second, 2, 3, 1);
  // 3600 + 1801 frames make the 5401 that the save turns into 1:30.02.
  scoreCountCleartime(1801, 2, 3, 1);
  scoreCountKillEnemy(4, 2, 3, 1);
  scoreCountMaxEnemyset(4, 2, 3, 1);
}

// Block 70 is rated as stage 3, whose records belong to block 4, so a demo save must land there
// and nowhere else. The total of 32615 points lies between 30000 and 35000 and therefore earns
// rank 1.
TEST_F(ScoreTest, DemoBlockSaveWritesBlockFourRecords) {
  SetSecretItem(24);  // found during the block: stage 3's first item at play level 1
  ReportBlockFour();
  ASSERT_EQ(scoreSave(70, 0), 1);
  // kills 8 of 8: 15000; chains 270 + 60 + 3000; boss 30000 / 7; hurt; 5 scrolls.
  const u32 points = 15000 + 3330 + 4285 + 0 + 10000;
  const AreaRecord* area = GetPointerToAreaRecord(4);
  EXPECT_EQ(area->score, points);
  EXPECT_EQ(area->rank, 1);
  EXPECT_EQ(area->min, 1);
  EXPECT_EQ(area->sec, 30);
  EXPECT_EQ(area->frac, 2);  // 5401 frames
  const CrntBlockRecord* c = GetPointerToSaveCrntBlock(4);
  EXPECT_EQ(c->score, points);
  EXPECT_EQ(c->over_limit, 0);
  EXPECT_EQ(c->min, 1);
  EXPECT_EQ(c->sec, 30);
  EXPECT_EQ(c->frac, 2);
  EXPECT_EQ(c->rank, 1);
  EXPECT_EQ(c->level, 1);
  EXPECT_EQ(c->new_time, 1);
  EXPECT_EQ(c->new_score, 1);
  EXPECT_EQ(c->item, 1u);
  u8 flags[8];
  std::memcpy(flags, c->item_entry, 8);
  EXPECT_EQ(flags[0], 2);
  EXPECT_EQ(_TmpScoreCardBox.num, 0u);  // emptied once rated
  EXPECT_EQ(scoreGetScore(3)->score, points);
  // The other records stay empty.
  const SystemData* sys = GetPointerToGameSys();
  for (int b = 0; b < SYSDATA_BLOCK_NUM; ++b) {
    if (b == 4) continue;
    EXPECT_EQ(sys->area[b].score, 0u) << b;
    EXPECT_EQ(sys->crnt[b].score, 0u) << b;
  }
}

// Block 25 is stage 5 of the second set, so its result goes to the area record of block 6, the
// first-set block of that stage. The current-block record of block 6 must stay empty.
TEST_F(ScoreTest, ReplaySaveUpdatesOnlyTheFirstSetAreaRecord) {
  AreaRecord* area = GetPointerToAreaRecord(6);
  *area = {0, 10, 0, 3, 50000};
  // 300 frames are 5.00 seconds and beat the stored 10.00, while 10000 points do not beat 50000.
  // Time and score are judged separately, so the time is replaced and the old score keeps its rank
  // of 3.
  scoreCountCleartime(300, 3, 2, 1);  // 5 seconds, no kills: only the no-damage bonus
  ASSERT_EQ(scoreSave(25, 1), 1);
  EXPECT_EQ(area->min, 0);
  EXPECT_EQ(area->sec, 5);
  EXPECT_EQ(area->frac, 0);
  EXPECT_EQ(area->rank, 3);
  EXPECT_EQ(area->score, 50000u);
  EXPECT_EQ(scoreGetScore(5)->score, 10000u);
  EXPECT_EQ(scoreGetScore(5)->new_time, 1u);
  EXPECT_EQ(scoreGetScore(5)->new_score, 0u);
  const CrntBlockRecord* c = GetPointerToSaveCrntBlock(6);
  EXPECT_EQ(c->score, 0u);
  EXPECT_EQ(c->sec, 0);
  EXPECT_EQ(c->new_time, 0);
}

// Block 3 holds stage 2. Each field gets its own value so that a mixed-up copy would show.
TEST_F(ScoreTest, ContinueReloadsStagesUpToTheLastBlock) {
  CrntBlockRecord* c = GetPointerToSaveCrntBlock(3);  // stage 2
  c->score = 12345;
  c->over_limit = 0;
  c->min = 2;
  c->sec = 3;
  c->frac = 4;
  c->item = 2;
  const u8 flags[8] = {1, 2, 0, 0, 0, 0, 0, 0};
  std::memcpy(c->item_entry, flags, 8);
  c->rank = 2;
  c->level = 3;
  // Any nonzero stored flag comes back as 1, which is why 5 is used here.
  c->new_time = 5;
  c->new_score = 0;
  GetPointerToSaveCrntBlock(6)->score = 999;  // stage 5, after the last block
  // The last block limits the reload and has to be set before the reset. Block 6 lies past it, so
  // its 999 points must not appear in stage 5.
  SetLastBlock(5);
  scoreResetGame(1);
  const Score* s = scoreGetScore(2);
  EXPECT_EQ(s->stage, 2);
  EXPECT_EQ(s->score, 12345u);
  EXPECT_EQ(s->time.min, 2);
  EXPECT_EQ(s->time.sec, 3);
  EXPECT_EQ(s->time.frac, 4);
  EXPECT_EQ(s->item.num, 2u);
  EXPECT_EQ(s->item.get[1], 2);
  EXPECT_EQ(s->rank, 2);
  EXPECT_EQ(s->level, 3);
  EXPECT_EQ(s->new_time, 1u);
  EXPECT_EQ(s->new_score, 0u);
  EXPECT_EQ(scoreGetScore(5)->score, 0u);
  EXPECT_EQ(scoreGetScore(5)->level, 1);
  EXPECT_EQ(scoreGetScore(17), nullptr);
  // Without a continue nothing comes back.
  scoreResetGame(0);
  EXPECT_EQ(scoreGetScore(2)->score, 0u);
}

TEST_F(ScoreTest, ReportsWithoutAnAreaUseTheLoadedOne) {
  SetCrntStageCntl(3, 1, 0);
  // A stage of -1 stands for the loaded area, here 3-1, and the area argument 0 is then ignored.
  scoreCountKillEnemy(6, -1, 0, 1);
  ASSERT_EQ(_TmpScoreCardBox.num, 1u);
  EXPECT_EQ(_TmpScoreCardBox.binder[0].id, MakeStageAreaNo(3, 1, 0));
  EXPECT_EQ(scoreGetLastStageNo(), 4);  // block 5
  // A negative stage picks the entry of the last stage, which is index 4 because area 3-1 belongs
  // to block 5.
  EXPECT_EQ(scoreGetScore(-1), &_ScoreBook[4]);
  Score s = MakeScore(0, 1);
  s.kill = 1;
  s.maxenemy = 4;
  // Despite its name the function returns a fraction from 0 to 1, and 0 when there were no enemies
  // to kill.
  EXPECT_FLOAT_EQ(scoreGetKillPersent(&s), 0.25f);
  s.maxenemy = 0;
  EXPECT_FLOAT_EQ(scoreGetKillPersent(&s), 0.0f);
}

}  // namespace
