// The stage info (numbers, switches, sound-bank slots and their registration), the debug menu
// that edits it before a debug start, the stage's preloaded files and the per-area cache list.
#include "game/stage/stage_info.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "game/etc_util.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/game_system.h"
#include "game/sound_cont.h"
#include "kaldo/kd_refusal.h"

namespace {

constexpr const char* kBankDir = "\\";
constexpr int kErrorColumn = 3, kErrorRow = 3;

s16 Clamp(s16 n, s16 max) { return n < 0 ? 0 : (n > max ? max : n); }

}  // namespace

// --- stage info ---

StageInfo::StageInfo() : status(STAGE_INFO_DEFAULT_STATUS), stage(0), area(0), local(0) { InitialSEReqBank(); }

StageInfo::~StageInfo() {
  // A bank still loading would be written into this record after it is gone (a stage that ends
  // while it loads): its request, and any block it holds, go with it.
  for (int i = 0; i < STAGE_INFO_BANKS; ++i)
    if (AbortFileLoadRequest(&bank_image[i])) bank_image[i] = nullptr;
}

void StageInfo::SetStageNo(s16 n) { stage = Clamp(n, STAGE_INFO_MAX_STAGE); }
void StageInfo::SetAreaNo(s16 n) { area = Clamp(n, STAGE_INFO_MAX_AREA); }
void StageInfo::SetLocalNo(s16 n) { local = Clamp(n, STAGE_INFO_MAX_LOCAL); }

void StageInfo::InitialSEReqBank() {
  for (int i = 0; i < STAGE_INFO_BANKS; ++i) {
    bank_image[i] = nullptr;
    bank_state[i] = STAGE_BANK_EMPTY;
    bank_kind[i] = STAGE_BANK_SINGLE;
    bank_name[i][0] = '\0';
  }
}

void StageInfo::ReqSEBank(const char* name, u8 kind, int keep) {
  // A name the slot cannot hold whole would be requested under a cut name: refused.
  if (!name || name[0] == '\0' || std::strlen(name) >= STAGE_INFO_BANK_NAME) return;
  for (int i = 0; i < STAGE_INFO_BANKS; ++i) {
    if (bank_name[i][0] != '\0') continue;
    std::strcpy(bank_name[i], name);
    bank_state[i] = STAGE_BANK_REQUESTED;
    bank_kind[i] = kind;
    if (keep == 1) {
      FileLoadRequestKeepInfo(kBankDir, bank_name[i], &bank_image[i]);
    } else {
      FileLoadRequest(kBankDir, bank_name[i], &bank_image[i]);
    }
    return;
  }
}

void StageInfo::ReleaseAllSEBank() {
  for (int i = 0; i < STAGE_INFO_BANKS; ++i)
    if (_Loaded(i)) FreeHeap(&bank_image[i]);
}

void StageInfo::ReleaseAllKeepedTlt() {
  ReleaseAllSEBank();
  CleanCasheFileInfo();
}

int StageInfo::_EntrySingle(int i, int kind) {
  // A bank that is not whole is named by the entry.
  if (EntrySoundBankFile(bank_image[i], bank_name[i], kind)) {
    bank_state[i] = STAGE_BANK_REGISTERED;
    return 1;
  }
  DebugPrintColumnEx(DEBUG_COLUMN_SCREEN_SERVER, kErrorColumn, kErrorRow, "Entry Tlt Error[%s]", bank_name[i]);
  bank_state[i] = STAGE_BANK_FAILED;
  return 0;
}

namespace {

// The banks of a pack that its image can hold. The count and the offsets come from the file: the
// table is read only as far as it lies inside the image and in front of every bank it has named
// so far, and an offset pointing into the table ends it. Each bank is still checked against the
// image where it is registered.
u32 PackBankCount(const ECSEPACKINFO* pack) {
  const u32 size = GetHeapImageSize(pack);
  constexpr u32 table = offsetof(ECSEPACKINFO, offset);
  if (size < table) return 0;
  u32 n = 0, lowest = size;
  while (n < pack->bank_count) {
    const u32 end = table + sizeof(u32) * (n + 1);
    if (end > lowest) break;
    const u32 offset = pack->offset[n];
    if (offset < end) break;
    lowest = std::min(lowest, offset);
    ++n;
  }
  return std::min<u32>(n, 0x7FFF);  // bank indices are 16-bit
}

}  // namespace

void StageInfo::FlushSEBankPlus() {
  ECSEPACKINFO* pack = nullptr;
  int slot = 0;
  for (int i = 0; i < STAGE_INFO_BANKS && !pack; ++i) {
    if (!_Loaded(i) || bank_kind[i] != STAGE_BANK_PACKED) continue;
    pack = static_cast<ECSEPACKINFO*>(bank_image[i]);
    bank_state[i] = STAGE_BANK_REGISTERED;
    slot = i;
  }
  const u32 count = pack ? PackBankCount(pack) : 0;
  // A pack whose table or banks do not lie whole inside the file, or that holds no bank (a file of
  // another kind), is said once by name.
  if (pack) {
    bool whole = GetHeapImageSize(pack) >= offsetof(ECSEPACKINFO, offset) && pack->bank_count > 0 &&
                 count == pack->bank_count;
    for (u32 b = 0; b < count && whole; ++b) whole = StagePackedBank(pack, static_cast<s16>(b)) != nullptr;
    if (!whole) FileRefusedPrint(bank_name[slot]);
  }
  // What the sound client refuses of the pack's banks is named by the pack's file (the single banks
  // between them are named by their own).
  auto entry_packed = [&](u32 b) {
    const KdRefusalFile file(bank_name[slot]);
    EntryStagePackedTlt(pack, static_cast<s16>(b));
  };
  if (count > 0) entry_packed(0);
  FlushSEBankEx();
  for (u32 b = 1; b < count; ++b) entry_packed(b);
}

void StageInfo::FlushSEBankEx() {
  for (int i = 0; i < STAGE_INFO_BANKS; ++i)
    if (_Loaded(i) && bank_kind[i] == STAGE_BANK_SINGLE) _EntrySingle(i, 1);
}

int StageInfo::FlushSEBankSingle() {
  for (int i = 0; i < STAGE_INFO_BANKS; ++i) {
    if (!_Loaded(i) || bank_kind[i] != STAGE_BANK_SINGLE || bank_state[i] != STAGE_BANK_REQUESTED) continue;
    const int done = _EntrySingle(i, 0);
    FreeHeap(&bank_image[i]);
    return done ? 1 : 2;
  }
  return 0;
}

void StageTLTEntryPlus(StageInfo* info, int keep) {
  if (!info) return;
  info->InitialSEReqBank();
  const bool japanese = GetVoice() == 0;
  char area_bank[STAGE_INFO_BANK_NAME];
  std::snprintf(area_bank, sizeof area_bank, "se%02d_%02d_%02d%s", info->stage, info->area, info->local,
                japanese ? "j.tlt" : ".tlt");
  const u8 pc = GetPlayingPCNo();
  char chara_bank[STAGE_INFO_BANK_NAME];
  std::snprintf(chara_bank, sizeof chara_bank, "se_stat_%02d%s", pc == 1 || pc == 2 ? pc : 0,
                japanese ? "_j.tlt" : ".tlt");
  info->ReqSEBank(area_bank, STAGE_BANK_PACKED, keep);
  info->ReqSEBank(chara_bank, STAGE_BANK_SINGLE, keep);
}

// --- debug menu ---

namespace {

enum : s32 { kMenuPhaseStart = 0, kMenuPhaseRun = 100 };
constexpr s32 kItemGo = 10, kItemBack = 11;
constexpr int kMenuColumn = 1, kMenuRow = 3;
constexpr u32 kMenuLine = 64;  // at most 63 characters

constexpr const char* kItemLabel[StageDebugMenu::kItems] = {
    "STAGE No:", "AREA  No:", "Local No:", "ADX     :", "SE      :", "Player  :",
    "Enemy   :", "PC Life :", "PC Gage :", "ECSET COL:", "Go",        "Back",
};
// The switches of items 3 to 9.
constexpr u32 kItemSwitch[] = {STAGE_INFO_NO_ADX,     STAGE_INFO_NO_SE,      STAGE_INFO_NO_PLAYER, STAGE_INFO_NO_ENEMY,
                               STAGE_INFO_NO_PC_LIFE, STAGE_INFO_NO_PC_GAGE, STAGE_INFO_ECSET_COL};
constexpr s32 kFirstSwitch = 3;

}  // namespace

StageDebugMenu::StageDebugMenu(TlTask* parent, StageInfo* info) : TlTask(parent), _info(info) {
  if (!_info) {
    Kill();
    return;
  }
  _info->SetStageNo(0);
  _info->SetAreaNo(0);
  _info->SetLocalNo(0);
}

void StageDebugMenu::Main() {
  if (!_info) return;
  if (_phase == kMenuPhaseStart) {
    _phase = kMenuPhaseRun;
    return;
  }
  if (_phase != kMenuPhaseRun) return;
  if (CheckPadUp(0)) _cursor = (_cursor + kItems - 1) % kItems;
  if (CheckPadDown(0)) _cursor = (_cursor + 1) % kItems;
  if (CheckPadOK(0)) {
    switch (_cursor) {
      case 0: _info->AddStageNo(); break;
      case 1: _info->AddAreaNo(); break;
      case 2: _info->AddLocalNo(); break;
      case kItemGo: Kill(); break;
      case kItemBack:
        _info->SetStatus(STAGE_INFO_BACK);
        Kill();
        break;
      default: _info->SwitchStatus(kItemSwitch[_cursor - kFirstSwitch]); break;
    }
  } else if (CheckPadCancel(0)) {
    switch (_cursor) {
      case 0: _info->SubStageNo(); break;
      case 1: _info->SubAreaNo(); break;
      case 2: _info->SubLocalNo(); break;
      default: break;
    }
  }
}

void StageDebugMenu::Draw() {
  if (!_info) return;
  const s16 numbers[] = {_info->GetStageNo(), _info->GetAreaNo(), _info->GetLocalNo()};
  for (s32 i = 0; i < kItems; ++i) {
    char item[kMenuLine - 2];  // after "> "
    if (i < kFirstSwitch) {
      std::snprintf(item, sizeof item, "%s %d", kItemLabel[i], numbers[i]);
    } else if (i < kItemGo) {
      const u32 bit = kItemSwitch[i - kFirstSwitch];
      // The collision display is on when set; every other switch is on when clear.
      const bool on = bit == STAGE_INFO_ECSET_COL ? _info->CheckStatus(bit) != 0 : _info->CheckStatus(bit) == 0;
      std::snprintf(item, sizeof item, "%s %s", kItemLabel[i], on ? "ON" : "OFF");
    } else {
      std::snprintf(item, sizeof item, "%s", kItemLabel[i]);
    }
    char line[kMenuLine];
    std::snprintf(line, sizeof line, "%s %s", i == _cursor ? ">" : " ", item);
    DebugPrintColumn(kMenuColumn, kMenuRow + i, "%s", line);
  }
}

// --- preloaded files ---

s32 PreLoadPlayerData(s16 stage) {
  s32 id = FileLoadRequestKeepInfo("/data/player", GetPlayerTldName(), nullptr);
  id = FileLoadRequestKeepInfo("/stagexx", "stagedef.tld", nullptr);
  if (stage >= 1 && stage <= 8) {
    char name[24];
    std::snprintf(name, sizeof name, "stagedata%02d.tld", stage);
    id = FileLoadRequestKeepInfo("/stagexx", name, nullptr);
  }
  return id;
}

// --- cache list ---

namespace {

struct CasheFile {
  const char* name;
  u32 attr;  // low byte: index into kCasheDirs
};

[[maybe_unused]] constexpr const char* kCasheDirs[] = {"\\", "/data", "/data/player", "/data/stageXX", "/data/enemy", "/data/cell"};

const CasheFile kCasheFiles[CASHE_FILE_NUM] = {
    {"se_stat_00.tlt", 0}, {"se_stage_01.tlt", 0}, {"se_stage_02.tlt", 0}, {"se_stage_03.tlt", 0},
    {"se_stage_04.tlt", 0}, {"se_stage_05.tlt", 0}, {"se_stage_06.tlt", 0}, {"se_stage_07.tlt", 0},
    {"se_stage_08.tlt", 0}, {"ma01_00_00.tlx", 3}, {"ma01_00_00.est", 3}, {"ma01_01_00.tlx", 3},
    {"ma01_01_00.est", 3}, {"ma01_02_00.tlx", 3}, {"ma01_02_00.est", 3}, {"ma01_03_00.tlx", 3},
    {"ma01_03_00.est", 3}, {"ma02_00_00.tlx", 3}, {"ma02_00_00.est", 3}, {"ma02_01_00.tlx", 3},
    {"ma02_01_00.est", 3}, {"ma02_02_00.tlx", 3}, {"ma02_02_00.est", 3}, {"ma02_03_00.tlx", 3},
    {"ma02_03_00.est", 3}, {"ma03_00_00.tlx", 3}, {"ma03_00_00.est", 3}, {"ma03_01_00.tlx", 3},
    {"ma03_01_00.est", 3}, {"ma03_02_00.tlx", 3}, {"ma03_02_00.est", 3}, {"ma03_03_00.tlx", 3},
    {"ma03_03_00.est", 3}, {"ma04_00_00.tlx", 3}, {"ma04_00_00.est", 3}, {"ma04_01_00.tlx", 3},
    {"ma04_01_00.est", 3}, {"ma04_02_00.tlx", 3}, {"ma04_02_00.est", 3}, {"ma04_03_00.tlx", 3},
    {"ma04_03_00.est", 3}, {"ma05_00_00.tlx", 3}, {"ma05_00_00.est", 3}, {"ma05_01_00.tlx", 3},
    {"ma05_01_00.est", 3}, {"ma05_03_00.tlx", 3}, {"ma05_03_00.est", 3}, {"ma06_00_00.tlx", 3},
    {"ma06_00_00.est", 3}, {"ma06_01_00.tlx", 3}, {"ma06_01_00.est", 3}, {"ma06_03_00.tlx", 3},
    {"ma06_03_00.est", 3}, {"ma07_00_00.tlx", 3}, {"ma07_00_00.est", 3}, {"ma07_01_00.tlx", 3},
    {"ma07_01_00.est", 3}, {"ma07_03_00.tlx", 3}, {"ma07_03_00.est", 3}, {"ma08_00_00.tlx", 3},
    {"ma08_00_00.est", 3}, {"ma08_02_00.tlx", 3}, {"ma08_02_00.est", 3}, {"ma08_03_00.tlx", 3},
    {"ma08_03_00.est", 3}, {"player00.tld", 2}, {"stagedef.tld", 3},
};
s16 gCasheGroups[] = {
    -1,
    1, 0, 0, 0, 0, 1, 9, 10, 65, 66, -1,

// Groups {stage, area, local, count, file indices..., -1}, each after a -1; a negative first value
// ends the table. The counts are filled in at start.
    1, 1, 0, 0, 0, 1, 11, 12, 65, 66, -1,
    1, 2, 0, 0, 0, 1, 13, 14, 65, 66, -1,
    1, 3, 0, 0, 0, 1, 15, 16, 65, 66, -1,
    2, 0, 0, 0, 0, 2, 17, 18, 65, 66, -1,
    2, 1, 0, 0, 0, 2, 19, 20, 65, 66, -1,
    2, 2, 0, 0, 0, 2, 21, 22, 65, 66, -1,
    2, 3, 0, 0, 0, 2, 23, 24, 65, 66, -1,
    3, 0, 0, 0, 0, 3, 25, 26, 65, 66, -1,
    3, 1, 0, 0, 0, 3, 27, 28, 65, 66, -1,
    3, 2, 0, 0, 0, 3, 29, 30, 65, 66, -1,
    3, 3, 0, 0, 0, 3, 31, 32, 65, 66, -1,
    4, 0, 0, 0, 0, 4, 33, 34, 65, 66, -1,
    4, 1, 0, 0, 0, 4, 35, 36, 65, 66, -1,
    4, 2, 0, 0, 0, 4, 37, 38, 65, 66, -1,
    4, 3, 0, 0, 0, 4, 39, 40, 65, 66, -1,
    5, 0, 0, 0, 0, 5, 41, 42, 65, 66, -1,
    5, 1, 0, 0, 0, 5, 43, 44, 65, 66, -1,
    5, 3, 0, 0, 0, 5, 45, 46, 65, 66, -1,
    6, 0, 0, 0, 0, 6, 47, 48, 65, 66, -1,
    6, 1, 0, 0, 0, 6, 49, 50, 65, 66, -1,
    6, 3, 0, 0, 0, 6, 51, 52, 65, 66, -1,
    7, 0, 0, 0, 0, 7, 53, 54, 65, 66, -1,
    7, 1, 0, 0, 0, 7, 55, 56, 65, 66, -1,
    7, 3, 0, 0, 0, 7, 57, 58, 65, 66, -1,
    8, 0, 0, 0, 0, 8, 59, 60, 65, 66, -1,
    8, 2, 0, 0, 0, 8, 61, 62, 65, 66, -1,
    8, 3, 0, 0, 0, 8, 63, 64, 65, 66, -1,
    2, 2, 2, 0, 26, 44, 9, 41, 42, 43, -1,
    -2,
};

constexpr int kGroupHeader = 4;

}  // namespace

CasheFileList* gCasheFileList[CASHE_LIST_SLOTS];

void InitialCasheFileList() {
  constexpr int end = static_cast<int>(sizeof gCasheGroups / sizeof gCasheGroups[0]);
  int slot = 0;
  int at = 0;
  // Each group starts after a -1; the walk stays inside the table and the pointer slots.
  while (at < end && gCasheGroups[at] == -1 && slot < CASHE_LIST_SLOTS - 1) {
    const int head = at + 1;
    if (head + kGroupHeader > end || gCasheGroups[head] < 0) break;
    int i = head + kGroupHeader;
    while (i < end && gCasheGroups[i] >= 0) ++i;
    CasheFileList* group = reinterpret_cast<CasheFileList*>(&gCasheGroups[head]);
    group->count = static_cast<s16>(i - head - kGroupHeader);
    gCasheFileList[slot++] = group;
    at = i;
  }
  for (int s = slot; s < CASHE_LIST_SLOTS; ++s) gCasheFileList[s] = nullptr;
}

const char* GetCasheFileName(s16 index) { return index >= 0 && index < CASHE_FILE_NUM ? kCasheFiles[index].name : nullptr; }

const char* GetCasheFileDirName(s16) { return "\\"; }

void PreLoadCasheData(CasheFileList**) {}

void DeleteCasheFileRequest(CasheFileList* list) {
  if (!list) return;
  for (s16 i = 0; i < list->count; ++i) {
    const char* name = GetCasheFileName(list->Files()[i]);
    if (!name) continue;
    if (DeleteCasheFile(GetCasheFileDirName(i), name) != 1) AbortCasheFile(GetCasheFileDirName(i), name);
  }
  CleanCasheFileInfo();
}
