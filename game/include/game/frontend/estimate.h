// The rating screen: the stage-clear results of a block with its go-on / quit menu, or the total
// results of the game; it reports the player's choice to the game sequence through status bits.
#pragma once
#include "game/frontend/d2d_rect.h"
#include "game/frontend/pq_env_pack.h"
#include "game/sequence/seq_sheet.h"
#include "tl/tl_task.h"

class TlMultiModelData;
class VdTexture;
class Estimate;
struct KdChunk;

// Status bits the screen leaves for the game sequence.
inline constexpr u32 ESTIMATE_STATUS_REPLAY = 0x800000;  // read: a stage replay runs
inline constexpr u32 ESTIMATE_STATUS_QUIT = 0x2000000;
inline constexpr u32 ESTIMATE_STATUS_RETRY = 0x4000000;

// The highlight bar behind the selected menu row.
class CEstimateCursor : public TlTask {
 public:
  enum : u8 { IDLE = 0, CONFIRMING = 1, EXITING = 2 };
  CEstimateCursor(TlTask* parent, Estimate* estimate);
  ~CEstimateCursor() override = default;
  void Main() override;

  void On(f32 x, f32 y);
  void Move(f32 x, f32 y);
  void Ok();
  void Off();
  void Exit();
  CD2DRectangle* GetRect() const { return _rect; }

 private:
  u8 _state = IDLE;
  Estimate* _estimate;
  s32 _delay = 0;
  CD2DRectangle* _rect = nullptr;
};

// The yes / no question after quit.
class CEstimateSub : public TlTask {
 public:
  enum : u8 { OPENING = 0, CHOOSING = 1, CONFIRMED = 2, CANCELLED = 3, CLOSING = 4 };
  CEstimateSub(TlTask* parent, Estimate* estimate);
  ~CEstimateSub() override = default;
  void Main() override;

  u8 GetStatus() const { return _status; }
  s8 GetSelect() const { return _select; }
  // Closes the question: the rows and cursor exit and the task ends.
  void Exit();

 private:
  void _Choose();

  Estimate* _estimate;
  u8 _status = OPENING;
  u8 _next = OPENING;
  s8 _select = 1;
  s32 _wait = 0;
  CD2DRectangle* _row[2] = {};
  CEstimateCursor* _cursor = nullptr;
};

// The stage-clear picture of one stage record.
class CEstimateStageClear : public TlTask {
 public:
  CEstimateStageClear(TlTask* parent, Estimate* estimate);
  ~CEstimateStageClear() override;
  void Main() override;

  s32 GetWait() const { return _wait; }
  void End();

  // Read back by tests.
  bool IsPulsing() const { return _pulse != 0; }
  bool HasEffect() const { return _effect_loaded != 0; }
  int CountItemIcons() const;
  CD2DRectangle* GetRankCopy(int i) const { return _rank_copy[i]; }
  CD2DRectangle* GetBestIcon(int i) const { return _best[i]; }
  CD2DRectangle* GetLeftItem(int i) const { return _left[i]; }

 private:
  void _Build();
  void _Adorn();

  Estimate* _estimate;
  s32 _wait = 0;
  s32 _end = 0;
  s32 _top_rank = 0;
  s32 _pulse = 0;
  s32 _effect = 0;
  s32 _effect_loaded = 0;
  CD2DRectangle* _frame = nullptr;
  CD2DRectangle* _picture = nullptr;
  CD2DRectangle* _picture_full = nullptr;
  CD2DRectangle* _word_clear = nullptr;
  CD2DRectangle* _stage_number = nullptr;
  CD2DRectangle* _rank = nullptr;
  CD2DRectangle* _rank_copy[3] = {};
  CD2DRectangle* _rule[2] = {};
  CD2DRectangle* _left[7] = {};
  CD2DRectangle* _right[2] = {};
  CD2DRectangle* _icon[8] = {};
  CD2DRectangle* _best[2] = {};
};

// The total picture: the 16 stage rows, the totals and the overall rank.
class CEstimateComplete : public TlTask {
 public:
  static constexpr int kRows = 16;
  static constexpr int kMaxIcons = 128;
  CEstimateComplete(TlTask* parent, Estimate* estimate);
  ~CEstimateComplete() override;
  void Main() override;

  s32 GetWait() const { return _pulse_wait; }
  void End();

  // Read back by tests.
  D2DJunkMap* GetTotalPointMap() const;
  D2DJunkMap* GetTotalItemMap() const;
  D2DJunkMap* GetRowPointMap(int row) const;
  bool IsPulsing() const { return _pulse != 0; }
  bool Failed() const { return _rows_missing != 0; }

 private:
  void _Build();

  Estimate* _estimate;
  s32 _end = 0;
  s32 _pulse = 0;
  s32 _dim_wait = 30;
  s32 _pulse_wait = 85;
  s32 _rows_missing = 0;
  CD2DRectangle* _title = nullptr;
  CD2DRectangle* _title_back = nullptr;
  CD2DRectangle* _stage_list = nullptr;
  CD2DRectangle* _rule = nullptr;
  CD2DRectangle* _rank = nullptr;
  CD2DRectangle* _icon[kMaxIcons] = {};
  CD2DRectangle* _point[kRows] = {};
  CD2DRectangle* _time[kRows] = {};
  CD2DRectangle* _small_rank[kRows] = {};
  CD2DRectangle* _total[5] = {};
  CD2DRectangle* _rank_copy[3] = {};
  void* _buffer[3] = {};
};

class Estimate : public TlTask {
 public:
  // form 0: stage-clear results of the sheet's block; form 1: total results (sheet null).
  Estimate(TlTask* parent, const SEQUENCESHEET* sheet, signed char form);
  ~Estimate() override;
  void Main() override;
  void MainOut() override { _env.EnvPackMainOut(); }
  void Draw() override { _env.EnvPackDraw(); }
  void DrawOut() override { _env.EnvPackDrawOut(); }
  void Post() override { _env.EnvPackPost(); }

  VdTexture* GetTextureCommon() const;
  VdTexture* GetTextureStage() const;
  KdChunk* GetEffectData() const;
  s8 GetStageNo() const { return _stage; }
  s8 GetMenuType() const { return _menu_type; }

  // Read back by tests.
  s8 GetPhase() const { return _phase; }
  s8 GetSelect() const { return _select; }
  s32 IsMusicPlaying() const { return _music; }
  CEstimateStageClear* GetStageClear() const { return _clear; }
  CEstimateComplete* GetComplete() const { return _complete; }
  CD2DRectangle* GetRow(int i) const { return _row[i]; }
  CEstimateSub* GetSub() const { return _sub; }
  CEstimateCursor* GetCursor() const { return _cursor; }
  CPqStdEnvPack& GetEnvPack() { return _env; }

 private:
  void _Request();
  int _LoadArrived();
  void _Fail();
  void _BuildMenu();
  void _MenuInput();
  void _CloseRows(int delay);
  void _ReopenRows();
  void _Exit();
  bool _HasChild(const TlTask* task) const;

  const SEQUENCESHEET* _sheet;
  s8 _form;
  s8 _stage = 16;
  s8 _phase = 0;
  s8 _menu_type = 2;
  s8 _select = 0;
  s32 _sub_open = 0;
  s32 _music = 0;
  s32 _request[2] = {-1, -1};
  TlMultiModelData* _package[2] = {};
  void* _file[2] = {};
  CEstimateStageClear* _clear = nullptr;
  CEstimateComplete* _complete = nullptr;
  s32 _wait = 0;
  CD2DRectangle* _row[2] = {};
  CEstimateCursor* _cursor = nullptr;
  CEstimateSub* _sub = nullptr;
  CPqStdEnvPack _env;
  CPqSoundEnvPack _sound;
  s32 _failed = 0;
};
