// The enemy generator of an area: loads the model package of every enemy type the area can spawn,
// spawns enemies into ten entry slots when the player enters a set's trigger box or a boss or
// gimmick asks, withdraws them on withdraw triggers, keeps a status word per enemy number for
// gimmicks, counts kills for the rating and reports when every counted enemy is gone.
#pragma once
#include "ee/types.h"
#include "game/junk_link.h"
#include "game/stage/enemy_set.h"
#include "tl/tl_task.h"

class TlMultiModelData;

// Phases of the generator.
enum : s16 {
  ECGEN_PHASE_START = 0,
  ECGEN_PHASE_REQUEST = 1,
  ECGEN_PHASE_LOADING = 2,
  ECGEN_PHASE_PLAY = 100,
  ECGEN_PHASE_CLEARED = 101,
  ECGEN_PHASE_DONE = 102,
  ECGEN_PHASE_OFF = 999,
};

inline constexpr int ECGEN_SLOT_NUM = 10;
inline constexpr int ECGEN_ESTIMATE_MAX = 256;

// One loaded enemy type: the area enemy number that first needed it, its file and its package.
struct EnesetFileInfo {
  s32 number;
  void* image;
  TlMultiModelData* model;
};

// An entry slot: one spawned enemy.
struct EcGenSlot {
  s32 number = -1;  // area enemy number; -1 free
  s16 set = 0;
  s16 placement = 0;
  s16 enemy = 0;  // the placement's enemy number
  s16 extra = 0;
  TlTask* task = nullptr;
  u32 taskId = 0;
};

// The status of one area enemy number.
struct EcGenStatus {
  s32 number;
  u32 flags;
  s32 countdown;
};

class EcGenerate : public TlTask {
 public:
  // `slots` has no effect: there are always ten slots. An image that fails the set file check is
  // treated as missing.
  EcGenerate(TlTask* parent, KdChunk* image, s16 slots, s16 stage, s16 area);
  ~EcGenerate() override;
  void Main() override;
  void Draw() override;

  // Spawn request for the set with the id (kinds 4 and 5): enemies spawned, -1 when refused.
  s32 CheckInEx(s16 id, s16 max);
  // Withdraw request (kinds 6 and 7): 1, -1 when refused.
  s32 CheckInEx_Withdraw(s16 id);
  // The set's enemies now active; -1 without a table or such a set.
  s32 GetActiveEnemyAtEneset(s16 id);
  // The number's status flags AND the bits; 0 outside the list or without a status table.
  u32 CheckEnemyStatus(s32 number, u32 bits) const;
  s32 GetLiveCharaNum() const { return _live; }

  s16 GetPhase() const { return _phase; }
  s16 GetSetCount() const { return _setCount; }
  EnesetData* GetSet(s16 i) const { return _table && i >= 0 && i < _setCount ? _table[i] : nullptr; }
  s16 GetEstimateTotal() const { return _estimate; }
  u16 GetKillCount() const { return _kills; }
  u16 GetPendingCount() const { return _pending; }
  u16 GetRemainCount() const { return _remain; }
  const EcGenSlot& GetSlot(int i) const { return _slots[i]; }

 private:
  void _DataRequest();
  void _DataSetup();
  void _CountEstimateEnemy();
  void _PreCheckIn();
  void _UpdateCountdowns();
  void _CheckIn();
  s32 _EntryEnemy(s16 set, s32 max, int firstPass);
  int _EntryEnemy_Sub(EnemyData* e, s16 set, s16 placement);
  void _DestroyEnemyEntry(int slot, int mode);
  void _WithdrawEnemy(s16 set);
  void _ForceWithdraw();
  // The status record of a placement's enemy number, or null when it lies outside the list.
  EcGenStatus* _Status(const EnemyData* e) const;
  void _SetStatus(EnemyData* e, u32 bits);
  void _ClearStatus(EnemyData* e, u32 bits);
  int _Available(const EnemyData* e) const;
  EnesetFileInfo* _FileOfType(s32 type) const;
  // Whether the package holds the data of a variant of its type the sets place (or none is placed).
  bool _HoldsEnemyData(TlMultiModelData* model, s32 number) const;
  // The set of the id after the counts are refreshed; null when there is none or it is finished.
  EnesetData* _RequestedSet(s16 id, s16* index);

  JunkLink _files;
  s16 _phase = ECGEN_PHASE_START;
  s16 _stage, _area;
  KdChunk* _image;
  s16 _setCount = 0;
  EnesetData** _table = nullptr;
  s16 _listCount = 0;
  AreaEcList* _list = nullptr;
  EcGenStatus* _status = nullptr;
  s16 _requests = 0;
  s16 _estimate = 0;
  EcGenSlot _slots[ECGEN_SLOT_NUM];
  u8 _spawnSets = 0;
  u8 _otherSets = 0;
  u16 _pending = 0;
  u16 _remain = 0;
  u16 _kills = 0;
  u16 _live = 0;
};
