// The stage info that travels with a stage (its numbers, feature switches and sound-bank slots),
// the debug menu that edits it, and the stage's file preloading and per-area cache list.
#pragma once
#include "ee/types.h"
#include "tl/tl_task.h"

// Status switches; a set bit switches the feature off unless said otherwise.
enum : u32 {
  STAGE_INFO_NO_ADX = 0x80000000u,      // no BGM requests or fades
  STAGE_INFO_NO_SE = 0x40000000u,       // no sound banks, no SE pause or fade
  STAGE_INFO_NO_PLAYER = 0x20000000u,   // viewer cursor and debug camera instead of the player
  STAGE_INFO_NO_ENEMY = 0x10000000u,    // no enemy set
  STAGE_INFO_NO_PC_LIFE = 0x08000000u,  // player life off
  STAGE_INFO_NO_PC_GAGE = 0x04000000u,  // player gauge off
  STAGE_INFO_ECSET_COL = 0x02000000u,   // enemy-set collision display on
  STAGE_INFO_BACK = 0x00800000u,        // the debug menu was left with "Back"
};
// A new stage info: BGM, sound effects and enemies off.
inline constexpr u32 STAGE_INFO_DEFAULT_STATUS = 0xd0000000u;
inline constexpr s16 STAGE_INFO_MAX_STAGE = 31, STAGE_INFO_MAX_AREA = 31, STAGE_INFO_MAX_LOCAL = 63;

inline constexpr int STAGE_INFO_BANKS = 8;
inline constexpr u32 STAGE_INFO_BANK_NAME = 32;
// Bank slot states.
enum : u16 {
  STAGE_BANK_EMPTY = 0,
  STAGE_BANK_REQUESTED = 1,
  STAGE_BANK_REGISTERED = 2,
  STAGE_BANK_FAILED = 3,
};
// Bank slot kinds.
enum : u8 {
  STAGE_BANK_SINGLE = 0,
  STAGE_BANK_PACKED = 1,
};

// A plain record, copied field by field; it owns nothing (banks are released explicitly).
class StageInfo {
 public:
  StageInfo();
  ~StageInfo();
  StageInfo(const StageInfo&) = default;
  StageInfo& operator=(const StageInfo&) = default;

  // Negative values become 0, values above the maximum the maximum.
  void SetStageNo(s16 n);
  void SetAreaNo(s16 n);
  void SetLocalNo(s16 n);
  void AddStageNo() { SetStageNo(static_cast<s16>(stage + 1)); }
  void SubStageNo() { SetStageNo(static_cast<s16>(stage - 1)); }
  void AddAreaNo() { SetAreaNo(static_cast<s16>(area + 1)); }
  void SubAreaNo() { SetAreaNo(static_cast<s16>(area - 1)); }
  void AddLocalNo() { SetLocalNo(static_cast<s16>(local + 1)); }
  void SubLocalNo() { SetLocalNo(static_cast<s16>(local - 1)); }
  s16 GetStageNo() const { return stage; }
  s16 GetAreaNo() const { return area; }
  s16 GetLocalNo() const { return local; }

  void ClearStatus() { status = 0; }
  void SetStatus(u32 bits) { status |= bits; }
  void SwitchStatus(u32 bits) { status ^= bits; }
  u32 CheckStatus(u32 bits) const { return status & bits; }

  // Every slot emptied (images are not freed).
  void InitialSEReqBank();
  // The first free slot takes the name, state requested and the kind, and the file is requested
  // from "\" into the slot (as a kept file when keep is 1). Without a free slot, or for a name
  // that does not fit a slot, nothing happens.
  void ReqSEBank(const char* name, u8 kind, int keep);
  // Frees the image of every named slot that holds one.
  void ReleaseAllSEBank();
  // The same, then the file service's kept-file information is cleared.
  void ReleaseAllKeepedTlt();
  // Registers the packed stage bank (the first loaded kind-1 slot) bank by bank around the single
  // banks; only the banks whose offsets the loaded image holds are tried.
  void FlushSEBankPlus();
  // Registers every loaded single bank.
  void FlushSEBankEx();
  // Registers the first loaded single bank still requested and frees its image: 1 done, 2 failed,
  // 0 when there is none.
  int FlushSEBankSingle();

  u32 status;
  s16 stage, area, local;
  void* bank_image[STAGE_INFO_BANKS];
  u16 bank_state[STAGE_INFO_BANKS];
  u8 bank_kind[STAGE_INFO_BANKS];
  char bank_name[STAGE_INFO_BANKS][STAGE_INFO_BANK_NAME];  // empty: free slot

 private:
  bool _Loaded(int i) const { return bank_name[i][0] != '\0' && bank_image[i] != nullptr; }
  // EntrySoundTlt of slot i's image with the given kind; the slot's state and the message follow.
  int _EntrySingle(int i, int kind);
};

// Empties the slots, then requests the area bank (packed) and the character bank (single).
void StageTLTEntryPlus(StageInfo* info, int keep);

// Edits a stage info before a debug start: 12 items (numbers, switches, "Go", "Back").
class StageDebugMenu : public TlTask {
 public:
  static constexpr s32 kItems = 12;
  StageDebugMenu(TlTask* parent, StageInfo* info);
  void Main() override;
  void Draw() override;
  s32 GetCursor() const { return _cursor; }
  s32 GetPhase() const { return _phase; }

 private:
  s32 _phase = 0;
  s32 _cursor = 0;
  StageInfo* _info;
};

// --- the stage files requested ahead of need ---

// Requests as kept files the playing character's package, "stagedef.tld" and, for stages 1 to 8,
// "stagedataNN.tld"; the last request's id.
s32 PreLoadPlayerData(s16 stage);

// One group of the cache list: an area and the files it keeps.
struct CasheFileList {
  s16 stage, area, local;
  s16 count;  // set by InitialCasheFileList
  // `count` file indices follow, then -1.
  const s16* Files() const { return reinterpret_cast<const s16*>(this + 1); }
};
static_assert(sizeof(CasheFileList) == 8);
inline constexpr int CASHE_FILE_NUM = 67;
inline constexpr int CASHE_GROUP_NUM = 29;
inline constexpr int CASHE_LIST_SLOTS = 33;
// The groups, ended by a null pointer.
extern CasheFileList* gCasheFileList[CASHE_LIST_SLOTS];

void InitialCasheFileList();
// Null for an index outside the file table.
const char* GetCasheFileName(s16 index);
const char* GetCasheFileDirName(s16 index);
void PreLoadCasheData(CasheFileList** list);
// Drops every file of the group from the file service's cache (aborting it when still pending),
// then clears the kept-file information.
void DeleteCasheFileRequest(CasheFileList* list);
