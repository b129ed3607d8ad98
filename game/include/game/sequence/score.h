// Scoring: the areas' results reported during play, the rating of a block into points and a rank,
// the best and current-game records of the system data, and the time type of the results screens.
#pragma once
#include "ee/types.h"
#include "game/sys_data.h"

inline constexpr int SCORE_STAGE_NUM = 17;      // game stages 0-15 and 16 (extra / no stage)
inline constexpr int SCORE_CARD_BOX_NUM = 32;   // areas a block can report
inline constexpr int SCORE_TATE_NUM = 10;       // kill chains of 1 to 10 or more
inline constexpr int SCORE_ITEM_NUM = 8;        // secret items of a stage
inline constexpr int SCORE_LEVEL_NUM = 4;       // play levels of the tables
inline constexpr int SCORE_RANK_NUM = 4;

// Hours, minutes, seconds, hundredths.
struct ScoreTime {
  u8 hour;
  u8 min;
  u8 sec;
  u8 frac;

  void Init();
  // From frames at 60 a second, hundredths rounded up; 99:59:59.99 at most.
  void SetFrameCount(u32 frames);
  // Carries each field into the next; 99:59:59.99 at most.
  void Add(ScoreTime t);
};
static_assert(sizeof(ScoreTime) == 4);

struct ScoreCard {
  u32 tate[SCORE_TATE_NUM];  // counter i: chains of i + 1 kills (the last: 10 or more)
  u32 boss;                  // hits landed on bosses
  u32 makimono;              // spell scrolls held
  u32 damage;                // non-zero once the player was hurt
};

struct ScoreBinder {
  u32 id;        // MakeStageAreaNo(stage, area, 0)
  u32 time;      // clear time in frames
  u32 kill;
  u32 maxenemy;  // enemies placed
  ScoreCard card;

  void Init();
};

struct ScoreCardBox {
  u32 num;
  ScoreBinder binder[SCORE_CARD_BOX_NUM];

  void Init() { num = 0; }
  ScoreBinder* Search(u32 id);
  // The slot of the id, a new one when it has none; null for id 0 and when the box is full.
  ScoreBinder* Entry(u32 id);
  // The saturating sum of the slots whose stage area belongs to the block.
  void GetScore(ScoreBinder* out, u32 block);
};

// Flags: 0 not owned, 1 owned when the game started, 2 found during this block.
struct ScoreItemTable {
  u32 num;
  u8 get[SCORE_ITEM_NUM];
};

// The secret items of a stage at one play level.
struct ScoreSecretItem {
  u32 num;
  u8 id[SCORE_ITEM_NUM];
};

struct Score {
  u8 stage;
  u8 level;
  u8 rank;
  u8 makimono;
  u32 score;
  ScoreTime time;
  u32 kill;
  u32 maxenemy;
  u32 tate[SCORE_TATE_NUM];
  ScoreItemTable item;
  u32 boss;
  u32 damage;
  u32 new_time;   // 1 when this block set a new best time
  u32 new_score;  // 1 when this block set new best points
};

extern ScoreCardBox _TmpScoreCardBox;
extern Score _ScoreBook[SCORE_STAGE_NUM];

extern const u16 _KillPointTable[SCORE_LEVEL_NUM];
extern const u16 _TatePointTable[SCORE_LEVEL_NUM][SCORE_TATE_NUM];
extern const u8 _BossPointTable[SCORE_LEVEL_NUM][SCORE_STAGE_NUM];
extern const u32 _RankBorderTable[SCORE_LEVEL_NUM][SCORE_RANK_NUM];
extern const s8 _RankPointTable[SCORE_RANK_NUM];
extern const s8 _TotalRankBorderTable[SCORE_RANK_NUM];
extern const ScoreSecretItem _SecretItemTable[SCORE_STAGE_NUM][3];
extern const ScoreSecretItem _ErrItem;

// Reports of the stage runtime; a negative stage, area or level means the area now loaded.
void scoreSetCard(const ScoreCard* card, s16 stage, s16 area, s16 level);
void scoreCountCleartime(u32 frames, s16 stage, s16 area, s16 level);
void scoreCountKillEnemy(u32 kills, s16 stage, s16 area, s16 level);
void scoreCountMaxEnemyset(u32 count, s16 stage, s16 area, s16 level);

// Empties the card box and the records; with fromSave the played stages come back from the
// current-block records of the system data.
void scoreResetGame(int fromSave);
void scoreResetStage();
// Rates the block and updates its best record (and, outside a replay, its current-block record).
// 1 on success, 0 when the block has no record.
int scoreSave(u8 block, int replay);

Score* scoreGetScore(int stage);
u32 scoreGetKillPoint(const Score* s);
u32 scoreGetTatePoint(const Score* s);
u32 scoreGetBossPoint(const Score* s);
u32 scoreGetNoDamageBonus(const Score* s);
u32 scoreGetMakimonoBonus(const Score* s);
f32 scoreGetKillPersent(const Score* s);
const ScoreSecretItem* scoreGetSecretItemID(u8 stage, u8 level);
int scoreGetStatusSecret(ScoreItemTable* out, u8 stage, u8 level);
int scoreGetCompleteRank();
u8 scoreGetLastStageNo();
u8 scoreLoadstageToGamestage(s16 stage, s16 area);
u8 scoreBlockToStageNo(u8 block, u8* secondSet);
u8 scoreStageToBlockNo(u8 stage, u8 secondSet);
u8 scoreGetPlayLevelMinimum();
u8 scoreGetPlayLevelMaximum();

// A sum that wraps gives 0xFFFFFFFF.
u32 _scoreAddUint32(u32 a, u32 b);
// The saturating sum of the kill, chain, boss, no-damage and scroll points.
u32 _scoreCalcPoint(const Score* s);
// 0 to 3 by the level's borders; 0 for a level without a row.
u8 _scorePointToRank(u32 points, u8 level);
// Merges a score into a block's best record; non-zero when anything changed.
int _scoreUpdate(AreaRecord* record, Score* score);
