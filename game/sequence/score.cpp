/*
 * Turns the reports of a played stage into points, a rank and saved records. Reports collect in
 * `_TmpScoreCardBox`, one entry per stage and area; scoreSave sums those of one block into the
 * stage's row of `_ScoreBook`, rates it, empties the box and raises the area record. Outside a
 * replay it also copies the row into the save of the current game. scoreResetGame has to run
 * first, because the rating relies on the stage numbers and items it puts in the book. Rows are
 * counted from 0, while sheets and saves use block numbers, so callers convert between the two.
 */
#include "game/sequence/score.h"

#include <algorithm>
#include <cstring>

#include "game/game_access.h"
#include "game/sequence/seq_sheet.h"
#include "kaldo/kd_math.h"

ScoreCardBox _TmpScoreCardBox;
Score _ScoreBook[SCORE_STAGE_NUM];

// Every level row of the tables is the same in this program.
const u16 _KillPointTable[SCORE_LEVEL_NUM] = {15000, 15000, 15000, 15000};

#define TATE_ROW {30, 120, 270, 480, 750, 1080, 1470, 1920, 2430, 3000}
// Entry i is worth 30 * (i + 1) * (i + 1) points: index 0 gives 30, index 4 gives 750 and index 9
// gives 3000.
const u16 _TatePointTable[SCORE_LEVEL_NUM][SCORE_TATE_NUM] = {TATE_ROW, TATE_ROW, TATE_ROW,
                                                              TATE_ROW};
#undef TATE_ROW

#define BOSS_ROW {20, 30, 40, 30, 20, 30, 20, 30, 20, 30, 20, 30, 20, 30, 20, 30, 0}
// The last value is 0, so the row shared by the extra stages earns no boss points.
const u8 _BossPointTable[SCORE_LEVEL_NUM][SCORE_STAGE_NUM] = {BOSS_ROW, BOSS_ROW, BOSS_ROW,
                                                             BOSS_ROW};
#undef BOSS_ROW

#define RANK_ROW {30000, 35000, 45000, 0xFFFFFFFFu}
// Points needed to leave ranks 0, 1 and 2. The fourth value is not read, since _scorePointToRank
// stops at rank 3.
const u32 _RankBorderTable[SCORE_LEVEL_NUM][SCORE_RANK_NUM] = {RANK_ROW, RANK_ROW, RANK_ROW,
                                                               RANK_ROW};
#undef RANK_ROW

const s8 _RankPointTable[SCORE_RANK_NUM] = {0, 1, 2, 3};
const s8 _TotalRankBorderTable[SCORE_RANK_NUM] = {1, 2, 3, -1};

// Rows by play level minus the lowest selectable one.
const ScoreSecretItem _SecretItemTable[SCORE_STAGE_NUM][3] = {
    {{3, {0, 1, 2}}, {4, {0, 1, 2, 3}}, {5, {0, 1, 2, 3, 4}}},
    {{2, {8, 9}}, {3, {8, 9, 10}}, {4, {8, 9, 10, 11}}},
    {{1, {16}}, {2, {16, 17}}, {3, {16, 17, 18}}},
    {{1, {24}}, {2, {24, 25}}, {3, {24, 25, 26}}},
    {{2, {32, 33}}, {3, {32, 33, 34}}, {4, {32, 33, 34, 36}}},
    {{1, {40}}, {2, {40, 41}}, {3, {40, 41, 43}}},
    {{2, {48, 49}}, {3, {48, 49, 50}}, {4, {48, 49, 50, 51}}},
    {{3, {56, 57, 58}}, {4, {56, 57, 58, 59}}, {5, {56, 57, 58, 59, 60}}},
    {{2, {64, 65}}, {3, {64, 65, 66}}, {4, {64, 65, 66, 67}}},
    {{0, {}}, {0, {}}, {0, {}}},
    {{1, {80}}, {2, {80, 81}}, {3, {80, 81, 82}}},
    {{0, {}}, {0, {}}, {0, {}}},
    {{1, {96}}, {2, {96, 97}}, {3, {96, 97, 98}}},
    {{0, {}}, {0, {}}, {0, {}}},
    {{4, {112, 113, 114, 115}}, {5, {112, 113, 114, 115, 116}},
     {6, {112, 113, 114, 115, 116, 117}}},
    {{1, {120}}, {2, {120, 121}}, {3, {120, 121, 122}}},
    {{0, {}}, {0, {}}, {0, {}}},
};
const ScoreSecretItem _ErrItem = {0, {}};

u32 _scoreAddUint32(u32 a, u32 b) {
  // An unsigned sum that wrapped is smaller than either operand: 0xFFFFFFF0 + 0x20 gives 0x10, so
  // the maximum is returned.
  const u32 sum = a + b;
  return sum < a ? 0xFFFFFFFFu : sum;
}

namespace {

constexpr u32 kFramesPerSecond = 60;
constexpr u32 kTimeLimit = 36000000;  // hundredths of 100 hours
constexpr u32 kNoDamageBonus = 10000;
constexpr u32 kMakimonoBonus = 2000;
constexpr u32 kBossFactor = 1000;
constexpr u8 kStageOther = 16;         // the extra stages and every block that is not a stage
constexpr u8 kExtraBlock = 18;
constexpr u8 kDemoBlock = 70;
constexpr u8 kDemoStage = 3;
constexpr u8 kSecondSetBase = 20;

u32 MulSat(u32 a, u32 b) {
  const u64 p = static_cast<u64>(a) * b;
  return p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(p);
}

void SetMaxTime(ScoreTime* t) { *t = {99, 59, 59, 99}; }

// Not everything is added up. `makimono` is taken from the latest entry, and `damage` keeps the
// first value that is not 0: areas with 0, 2 and 5 give 2. One damaged area is thus enough to lose
// the no-damage bonus for the block.
void _scoreSumBinder(ScoreBinder* out, const ScoreBinder& in) {
  out->time = _scoreAddUint32(out->time, in.time);
  out->kill = _scoreAddUint32(out->kill, in.kill);
  out->maxenemy = _scoreAddUint32(out->maxenemy, in.maxenemy);
  for (int i = 0; i < SCORE_TATE_NUM; ++i) {
    out->card.tate[i] = _scoreAddUint32(out->card.tate[i], in.card.tate[i]);
  }
  out->card.boss = _scoreAddUint32(out->card.boss, in.card.boss);
  out->card.makimono = in.card.makimono;
  if (out->card.damage == 0) out->card.damage = in.card.damage;
}

// The box entry of a report; null when the id is 0 or the box is full.
ScoreBinder* ReportEntry(s16 stage, s16 area, s16 level) {
  // One negative number replaces stage and area with the current ones, even if the other was
  // given. The level serves only for this test: the id is built with 0 in its place, so reports
  // from different levels of an area share an entry.
  if (stage < 0 || area < 0 || level < 0) {
    s16 local = 0;
    GetCrntStage(&stage, &area, &local);
  }
  return _TmpScoreCardBox.Entry(
      MakeStageAreaNo(static_cast<u16>(stage), static_cast<u16>(area), 0));
}

// True for a level the point tables have a row for.
bool TableLevel(u8 level) { return level < SCORE_LEVEL_NUM; }

}  // namespace

// For example, on stage 1, 50 of 100 enemies give 7500, two of the first tate kind 60, a boss
// value of 60 gives 500, no damage 10000 and one makimono 2000: 20060 points, which is rank 0.
u32 _scoreCalcPoint(const Score* s) {
  u32 points = scoreGetKillPoint(s);
  points = _scoreAddUint32(points, scoreGetTatePoint(s));
  points = _scoreAddUint32(points, scoreGetBossPoint(s));
  points = _scoreAddUint32(points, scoreGetNoDamageBonus(s));
  return _scoreAddUint32(points, scoreGetMakimonoBonus(s));
}

// 36000 points pass 30000 and 35000 but not 45000, which is rank 2. A level without a table row
// gives 0.
u8 _scorePointToRank(u32 points, u8 level) {
  if (!TableLevel(level)) return 0;
  u8 rank = 0;
  while (rank < 3 && points >= _RankBorderTable[level][rank]) ++rank;
  return rank;
}

namespace {

// Works once per played stage: the box is emptied at the end, so a second call would overwrite the
// row with a score made from no reports.
bool _scoreCalcStage(u8 stage) {
  if (stage >= SCORE_STAGE_NUM) return false;
  ScoreBinder sum;
  _TmpScoreCardBox.GetScore(&sum, scoreStageToBlockNo(stage, 0));
  Score* s = &_ScoreBook[stage];
  s->level = static_cast<u8>(GetPlayingGameLevel());
  s->time.SetFrameCount(sum.time);
  s->kill = sum.kill;
  s->maxenemy = sum.maxenemy;
  std::memcpy(s->tate, sum.card.tate, sizeof s->tate);
  s->boss = sum.card.boss;
  s->damage = sum.card.damage;
  s->makimono = static_cast<u8>(sum.card.makimono);
  // Needs the level and counts set above, and also `stage`, which scoreResetGame filled in and
  // which picks the boss factor.
  s->score = _scoreCalcPoint(s);
  s->rank = _scorePointToRank(s->score, s->level);
  scoreResetStage();
  return true;
}

void _scoreUpdateStatusSecret(Score* s) {
  const ScoreSecretItem* row = scoreGetSecretItemID(s->stage, s->level);
  for (u32 i = 0; i < row->num && i < SCORE_ITEM_NUM; ++i) {
    // 0 means not owned, 1 owned when the book was reset and 2 gained since then. Items already at
    // 1 or 2 are left alone, so the difference survives.
    if (s->item.get[i] == 0 && CheckSecretItem(row->id[i])) s->item.get[i] = 2;
  }
}

Score* _scoreEstimateStage(u8 stage) {
  if (!_scoreCalcStage(stage)) return nullptr;
  Score* s = &_ScoreBook[stage];
  _scoreUpdateStatusSecret(s);
  return s;
}

u32 Hundredths(u32 min, u32 sec, u32 frac) { return min * 6000 + sec * 100 + frac; }

bool _scoreIsBetterTime(const AreaRecord* r, const ScoreTime& t) {
  // An all-zero record counts as unset, so any time beats it. Once set, only a strictly shorter
  // time under an hour does: 1:30.50 is compared as 9050.
  if (r->min == 0 && r->sec == 0 && r->frac == 0) return true;
  if (t.hour != 0) return false;
  return Hundredths(t.min, t.sec, t.frac) < Hundredths(r->min, r->sec, r->frac);
}

void _scoreCopyTime(AreaRecord* r, const ScoreTime& t) {
  // The record is given no hours, so a time of an hour or more is stored as 59:59.99. This happens
  // only for an unset record, since such a time beats no other.
  if (t.hour != 0) {
    r->min = 59;
    r->sec = 59;
    r->frac = 99;
    return;
  }
  r->min = t.min;
  r->sec = t.sec;
  r->frac = t.frac;
}

// The got flags are the eight bytes after the item count.
void StoreItems(CrntBlockRecord* r, const ScoreItemTable& items) {
  r->item = items.num;
  std::memcpy(r->item_entry, items.get, SCORE_ITEM_NUM);
}
void LoadItems(ScoreItemTable* items, const CrntBlockRecord& r) {
  items->num = r.item;
  std::memcpy(items->get, r.item_entry, SCORE_ITEM_NUM);
}

}  // namespace

void ScoreTime::Init() { *this = {0, 0, 0, 0}; }

void ScoreTime::SetFrameCount(u32 frames) {
  Init();
  if (frames == 0) return;
  // 5430 frames are 90.5 seconds, so 9050 hundredths, which split into 1 minute, 30 seconds and
  // 50. Totals of 100 hours or more are held at 99:59:59.99, so that the hours stay within two
  // digits.
  const f32 seconds = KdU32F32(frames) / static_cast<f32>(kFramesPerSecond);
  u32 total = KdF32U32(KdRoundUp(seconds * 100.0f));
  if (total >= kTimeLimit) total = kTimeLimit - 1;
  frac = static_cast<u8>(total % 100);
  sec = static_cast<u8>(total / 100 % 60);
  min = static_cast<u8>(total / 6000 % 60);
  hour = static_cast<u8>(total / 360000);
}

// Carries run from the smallest part upwards, in 32 bits so that the byte fields cannot overflow:
// 0:59:59.60 plus 0.50 makes 110 hundredths, 60 seconds and 60 minutes, hence 1:00:00.10. A sum of
// 100 hours or more becomes 99:59:59.99.
void ScoreTime::Add(ScoreTime t) {
  u32 f = u32{frac} + t.frac;
  u32 s = u32{sec} + t.sec + f / 100;
  u32 m = u32{min} + t.min + s / 60;
  const u32 h = u32{hour} + t.hour + m / 60;
  if (h >= 100) {
    SetMaxTime(this);
    return;
  }
  frac = static_cast<u8>(f % 100);
  sec = static_cast<u8>(s % 60);
  min = static_cast<u8>(m % 60);
  hour = static_cast<u8>(h);
}

void ScoreBinder::Init() { *this = {}; }

ScoreBinder* ScoreCardBox::Search(u32 id) {
  for (u32 i = 0; i < num && i < SCORE_CARD_BOX_NUM; ++i) {
    if (binder[i].id == id) return &binder[i];
  }
  return nullptr;
}

ScoreBinder* ScoreCardBox::Entry(u32 id) {
  if (id == 0) return nullptr;
  if (ScoreBinder* found = Search(id)) return found;
  if (num >= SCORE_CARD_BOX_NUM) return nullptr;
  ScoreBinder* b = &binder[num++];
  // Init clears the id as well, so the id is set after it.
  b->Init();
  b->id = id;
  return b;
}

// A block can cover several areas, so all entries that map to it are summed. With no matching
// entry the result stays all zero.
void ScoreCardBox::GetScore(ScoreBinder* out, u32 block) {
  out->Init();
  for (u32 i = 0; i < num && i < SCORE_CARD_BOX_NUM; ++i) {
    u16 stage = 0, area = 0, local = 0;
    SeparateStageAreaNo(static_cast<u16>(binder[i].id), &stage, &area, &local);
    if (GetBlockNo(stage, area) == static_cast<int>(block)) _scoreSumBinder(out, binder[i]);
  }
}

void scoreSetCard(const ScoreCard* card, s16 stage, s16 area, s16 level) {
  // Like the counters below, this replaces the earlier report of the area rather than adding to
  // it, so callers pass totals. A report that finds no room in the box is dropped.
  if (ScoreBinder* b = ReportEntry(stage, area, level)) b->card = *card;
}
void scoreCountCleartime(u32 frames, s16 stage, s16 area, s16 level) {
  if (ScoreBinder* b = ReportEntry(stage, area, level)) b->time = frames;
}
void scoreCountKillEnemy(u32 kills, s16 stage, s16 area, s16 level) {
  if (ScoreBinder* b = ReportEntry(stage, area, level)) b->kill = kills;
}
void scoreCountMaxEnemyset(u32 count, s16 stage, s16 area, s16 level) {
  if (ScoreBinder* b = ReportEntry(stage, area, level)) b->maxenemy = count;
}

void scoreResetStage() { _TmpScoreCardBox.Init(); }

// Resets each row for the current level, then, if `fromSave` is set, overwrites those up to the
// last saved block's stage. Without a last block, or with one that maps to 16, nothing is loaded.
// Rows that have no saved block keep their fresh values.
void scoreResetGame(int fromSave) {
  scoreResetStage();
  const u8 level = static_cast<u8>(GetPlayingGameLevel());
  for (int s = 0; s < SCORE_STAGE_NUM; ++s) {
    Score* r = &_ScoreBook[s];
    *r = {};
    r->stage = static_cast<u8>(s);
    r->level = level;
    scoreGetStatusSecret(&r->item, static_cast<u8>(s), level);
  }
  if (!fromSave) return;
  const u8* last_block = GetPointerToLastBlockNo();
  const u8 last = last_block ? scoreBlockToStageNo(*last_block, nullptr) : kStageOther;
  if (last >= kStageOther) return;
  for (u8 s = 0; s <= last; ++s) {
    const CrntBlockRecord* c = GetPointerToSaveCrntBlock(scoreStageToBlockNo(s, 0));
    if (c == nullptr) continue;
    Score* r = &_ScoreBook[s];
    r->score = c->score;
    r->time = {c->over_limit, c->min, c->sec, c->frac};
    LoadItems(&r->item, *c);
    r->rank = c->rank;
    r->level = c->level;
    r->new_time = c->new_time != 0;
    r->new_score = c->new_score != 0;
  }
}

// Rank, score and time are raised separately, so a record may hold values from different plays.
// The new flags are only set here and are cleared by scoreResetGame.
int _scoreUpdate(AreaRecord* record, Score* score) {
  int changed = 0;
  if (record->rank < score->rank) {
    record->rank = score->rank;
    changed = 1;
  }
  if (record->score < score->score) {
    record->score = score->score;
    score->new_score = 1;
    changed = 1;
  }
  if (_scoreIsBetterTime(record, score->time)) {
    _scoreCopyTime(record, score->time);
    score->new_time = 1;
    changed = 1;
  }
  return changed;
}

int scoreSave(u8 block, int replay) {
  // Folds both sets onto the blocks of the first one, under which the records are kept: block 25
  // is stage 5, which becomes block 6.
  const u8 b = scoreStageToBlockNo(scoreBlockToStageNo(block, nullptr), 0);
  AreaRecord* record = GetPointerToAreaRecord(b);
  if (record == nullptr) return 0;
  Score* s = _scoreEstimateStage(scoreBlockToStageNo(b, nullptr));
  if (s == nullptr) return 0;
  // Must run before the copy into the save below, because it sets the `new_time` and `new_score`
  // flags copied there.
  _scoreUpdate(record, s);
  // A replay may improve the area record but does not touch the current game's progress.
  if (replay) return 1;
  CrntBlockRecord* c = GetPointerToSaveCrntBlock(b);
  if (c == nullptr) return 1;
  c->score = s->score;
  c->over_limit = s->time.hour;
  c->min = s->time.min;
  c->sec = s->time.sec;
  c->frac = s->time.frac;
  StoreItems(c, s->item);
  c->rank = s->rank;
  c->level = s->level;
  c->new_time = s->new_time != 0;
  c->new_score = s->new_score != 0;
  return 1;
}

// A negative number asks for the stage now being played. The pointer leads into the book itself,
// so later saves and resets show through it.
Score* scoreGetScore(int stage) {
  if (stage < 0) stage = scoreGetLastStageNo();
  if (stage >= SCORE_STAGE_NUM) return nullptr;
  return &_ScoreBook[stage];
}

u32 scoreGetKillPoint(const Score* s) {
  // Also guards the division: with no enemies counted the result is 0. 50 kills of 100 give half
  // of 15000, which is 7500.
  if (!TableLevel(s->level) || s->kill == 0 || s->maxenemy == 0) return 0;
  const f32 ratio = KdU32F32(s->kill) / KdU32F32(s->maxenemy);
  return KdF32U32(static_cast<f32>(_KillPointTable[s->level]) * ratio);
}

u32 scoreGetTatePoint(const Score* s) {
  if (!TableLevel(s->level)) return 0;
  u32 points = 0;
  for (int i = 0; i < SCORE_TATE_NUM; ++i) {
    points = _scoreAddUint32(points, MulSat(_TatePointTable[s->level][i], s->tate[i]));
  }
  return points;
}

u32 scoreGetBossPoint(const Score* s) {
  // `boss` is a divisor, so a larger value earns fewer points, and 0 means there is nothing to
  // rate. On stage 0 a value of 45 gives 20 * 1000 / 45 = 444, rounded down.
  if (!TableLevel(s->level) || s->boss == 0 || s->stage >= SCORE_STAGE_NUM) return 0;
  return u32{_BossPointTable[s->level][s->stage]} * kBossFactor / s->boss;
}

u32 scoreGetNoDamageBonus(const Score* s) { return s->damage == 0 ? kNoDamageBonus : 0; }
u32 scoreGetMakimonoBonus(const Score* s) { return u32{s->makimono} * kMakimonoBonus; }

// Returns a fraction rather than a percentage: 50 of 100 gives 0.5.
f32 scoreGetKillPersent(const Score* s) {
  if (s->maxenemy == 0) return 0.0f;
  return KdU32F32(s->kill) / KdU32F32(s->maxenemy);
}

const ScoreSecretItem* scoreGetSecretItemID(u8 stage, u8 level) {
  // A level below the minimum wraps round: level 0 with a minimum of 1 becomes row 255, which the
  // test below rejects. Callers then get an empty row instead of null and can loop over it without
  // a check.
  const u8 row = static_cast<u8>(level - scoreGetPlayLevelMinimum());
  if (stage >= SCORE_STAGE_NUM || row > 2) return &_ErrItem;
  return &_SecretItemTable[stage][row];
}

// `out` is emptied in any case. The return value is 0 only for a stage or level out of range, so a
// stage without items still gives 1.
int scoreGetStatusSecret(ScoreItemTable* out, u8 stage, u8 level) {
  *out = {};
  if (stage >= SCORE_STAGE_NUM || level >= SCORE_LEVEL_NUM) return 0;
  const ScoreSecretItem* row = scoreGetSecretItemID(stage, level);
  out->num = row->num;
  for (u32 i = 0; i < row->num && i < SCORE_ITEM_NUM; ++i) {
    out->get[i] = CheckSecretItem(row->id[i]) ? 1 : 0;
  }
  return 1;
}

int scoreGetCompleteRank() {
  int sum = 0;
  // The shared last row is left out, both here and in the divisor below.
  for (int s = 0; s < kStageOther; ++s) {
    // A rank past the top one (only a damaged card holds one) counts as the top, as the total
    // form shows it.
    const u8 rank = std::min<u8>(_ScoreBook[s].rank, SCORE_RANK_NUM - 1);
    sum += _RankPointTable[rank];
  }
  // The division rounds down: a sum of 31 gives a mean of 1 and rank 1, and 32 is needed for rank
  // 2. Rank 3 takes a sum of 48, the top rank on all 16 stages.
  const int mean = sum / kStageOther;
  int rank = 0;
  while (rank < 3 && mean >= _TotalRankBorderTable[rank]) ++rank;
  return rank;
}

u8 scoreGetLastStageNo() {
  s16 stage = 0, area = 0, local = 0;
  GetCrntStage(&stage, &area, &local);
  return scoreLoadstageToGamestage(stage, area);
}

u8 scoreLoadstageToGamestage(s16 stage, s16 area) {
  const int block = GetBlockNo(static_cast<u16>(stage), static_cast<u16>(area));
  return scoreBlockToStageNo(static_cast<u8>(block & 0xFF), nullptr);
}

// Blocks 1 to 16 are stages 0 to 15, blocks 20 to 35 are the same stages in the second set, and
// block 70 is stage 3. Other numbers give 16, the shared row. `secondSet` may be null when only
// the stage matters.
u8 scoreBlockToStageNo(u8 block, u8* secondSet) {
  u8 second = 0;
  u8 stage = kStageOther;
  if (block >= 1 && block <= 16) {
    stage = static_cast<u8>(block - 1);
  } else if (block >= kSecondSetBase && block <= kSecondSetBase + 15) {
    stage = static_cast<u8>(block - kSecondSetBase);
    second = 1;
  } else if (block == kDemoBlock) {
    stage = kDemoStage;
  }
  if (secondSet) *secondSet = second;
  return stage;
}

// Stage 4 gives block 5, or 24 in the second set. It does not undo every scoreBlockToStageNo
// result: block 70 becomes stage 3, which comes back as 4, and everything on the shared row comes
// back as 18.
u8 scoreStageToBlockNo(u8 stage, u8 secondSet) {
  if (stage >= kStageOther) return kExtraBlock;
  return static_cast<u8>(secondSet ? stage + kSecondSetBase : stage + 1);
}

// The play levels form a window of three, 0 to 2 in title mode 0 and 1 to 3 otherwise, matching
// the three columns of `_SecretItemTable`.
u8 scoreGetPlayLevelMinimum() { return GetTitleMode() == 0 ? 0 : 1; }
u8 scoreGetPlayLevelMaximum() { return static_cast<u8>(scoreGetPlayLevelMinimum() + 2); }
