// The service accessor functions of the core objects, the frame state, the system data, the
// game state, the named timers and the stage numbering. Without a GameSystem each answers its
// neutral value and touches nothing.
#include "game/game_access.h"

#include <cstdio>

#include "veldra/vd_camera.h"

namespace {
// The global is looked up afresh on each call, so the accessors follow a GameSystem that is
// created or removed while the program runs.
GameSystem* Gs() { return gameSystem; }

// Model files of the player characters.
const char* const _PcFileName[SYSDATA_PC_NUM] = {"player00.tld", "player01.tld", "player02.tld"};

// Area numbers: stage in bits 11-15, area in bits 6-10, local in bits 0-5.
constexpr u32 kStageShift = 11;
// The shifts and masks split 16 bits into 5 for the stage, 5 for the area and 6 for the local
// number, so the limits are 31, 31 and 63.
constexpr u32 kAreaShift = 6;
constexpr u16 kStageMask = 0x1F;
constexpr u16 kAreaMask = 0x1F;
constexpr u16 kLocalMask = 0x3F;
// Neutral answers of the system data that differ from 0.
constexpr u8 kNeutralButton = 3;
// Shared by the hardware language, game level, language and voice getters.
constexpr u8 kNeutralByte1 = 1;
// The game's screen aspect.
constexpr f32 kGameAspectX = 1.0f;
constexpr f32 kGameAspectY = 0.95f;
}  // namespace

// --- start-up, shut-down and per-frame services ---
int InitialTalsenLib() { return Gs() ? Gs()->InitTalsenLib() : 0; }
int ExitTalsenLib() {
  // The result only says whether there was a GameSystem to shut down; ExitTalsenLib itself reports
  // nothing here.
  if (!Gs()) return 0;
  Gs()->ExitTalsenLib();
  return 1;
}
// Uses -1 as the neutral answer, so it can be told apart from an id of 0.
s32 GetGameSoundDriverID() { return Gs() ? Gs()->GetSoundDriverID() : -1; }
void RefreshGameFont() { if (Gs()) Gs()->RefreshGameFont(); }
void AdjustDisplayGameAspect(VdScreen* screen) {
  // Works on the screen it is given and needs no GameSystem.
  if (screen) screen->SetAspect(kGameAspectX, kGameAspectY);
}

// --- core objects and frame state ---
TlTaskSystem* GetGameTaskSys() { return Gs() ? Gs()->GetTaskSystem() : nullptr; }
void KeepMainTask(TlTask* task) { if (Gs()) Gs()->KeepMainTask(task); }
// Null before the GameSystem exists, as with the other object getters here, so callers have to
// test the pointer before using it.
VdScreen* GetGameScreen() { return Gs() ? Gs()->GetScreen() : nullptr; }
VdCamera* GetGameCamera() { return Gs() ? Gs()->GetCamera() : nullptr; }
GameRenderDefaults* GetVdSystemInitP() { return Gs() ? Gs()->GetVdSystemInitP() : nullptr; }
sceGsDBuff* GetGameDB() { return Gs() ? Gs()->GetDBuff() : nullptr; }
u32 GetGameFR() { return Gs() ? Gs()->GetFrameIndex() : 0; }
u32 GetGamePreFR() { return Gs() ? Gs()->GetPreFrameIndex() : 0; }
void SetGamePreFR(u32 n) { if (Gs()) Gs()->SetPreFrameIndex(n); }
void SetGameOddEvenValue(int v) { if (Gs()) Gs()->SetOddEvenValue(v); }
int IsActiveADX() { return Gs() ? Gs()->IsActiveADX() : 0; }
void SetActiveADX(int on) { if (Gs()) Gs()->SetActiveADX(on); }
void SetMovieSynchON() { if (Gs()) Gs()->SetMovieSynch(1); }
void SetMovieSynchOFF() { if (Gs()) Gs()->SetMovieSynch(0); }
int CheckSkipDraw() { return Gs() ? Gs()->CheckSkipDrawEntry() : 0; }
void ExitMainLoopFlag() { if (Gs()) Gs()->SetExitFlag(); }
char* GetArgVSub() { return Gs() ? Gs()->GetArgVSub() : nullptr; }
int SetUpZdfs() { return Gs() ? Gs()->SetUpZdfs() : 0; }
// The neutral 0 makes the server modes of DebugPrintColumnEx drop their text.
int IsUSBSeverActive() { return Gs() ? Gs()->IsUSBSeverActive() : 0; }
void SetDebugPrintOFF(int on) { if (Gs()) Gs()->SetDebugPrintOFF(on); }
// The neutral answer is 1, the value with which the debug column functions print. Before a
// GameSystem exists, screen output therefore depends only on whether a printer has been set.
int GetDebugPrintOFF() { return Gs() ? Gs()->GetDebugPrintOFF() : 1; }
u8 GetTitleMode() { return Gs() ? Gs()->GetTitleMode() : GAME_TITLE_ENGLISH; }
u8 GetHardLanguage() { return Gs() ? Gs()->GetHardLanguage() : kNeutralByte1; }
// Callers choose three components; the fourth is fixed at 255.
void SetScreenColor(u32 r, u32 g, u32 b) { if (Gs()) Gs()->SetScreenColor(r, g, b, 255); }

// --- system data ---
SystemData* GetPointerToGameSys() { return Gs() ? Gs()->GetGameSysData() : nullptr; }
u8* GetPointerToLastBlockNo() { return Gs() ? Gs()->GetPLastBlock() : nullptr; }
CrntBlockRecord* GetPointerToSaveCrntBlock(s16 i) { return Gs() ? Gs()->GetPCrntBlock(i) : nullptr; }
AreaRecord* GetPointerToAreaRecord(s16 i) { return Gs() ? Gs()->GetPAreaRecord(i) : nullptr; }
u16 RenewSystemDataCheckID() { return Gs() ? Gs()->GenerateSysDataID() : 0; }
u16 GetSystemDataCheckID() { return Gs() ? Gs()->GetSysDataCheckID() : 0; }
u8 GetConfigBtn(u8 action) { return Gs() ? Gs()->GetConfigBtn(action) : kNeutralButton; }
void SetConfigBtn(u8 action, u8 button) { if (Gs()) Gs()->SetConfigBtn(action, button); }

// Looks for another action that already uses the button, going up from action 0, and reports the
// first one found. With the button on actions 2 and 5, asking for action 2 stores 5 in other. If
// nothing is found, other is left unwritten; it may be null when only the yes or no matters.
int CheckConfigBtnDuplicate(u8 action, u8 button, u8* other) {
  if (!Gs()) return 0;
  for (u8 a = 0; a < SYSDATA_KEY_NUM; ++a) {
    // The action being configured is skipped, so keeping its present button does not count as a
    // duplicate.
    if (a == action || Gs()->GetConfigBtn(a) != button) continue;
    if (other) *other = a;
    return 1;
  }
  return 0;
}

u8 GetLockOnMode() { return Gs() ? Gs()->GetLockOnMode() : 0; }
void SetLockOnMode(u8 mode) { if (Gs()) Gs()->SetLockOnMode(mode); }
u8 CheckClearBlock(u8 level) { return Gs() ? Gs()->CheckClearBlock(level) : 0; }
void SetClearBlock(u8 level, u8 block) { if (Gs()) Gs()->SetClearBlock(level, block); }
int GetSecretItemNum() { return Gs() ? Gs()->GetSecretItemCount() : 0; }
u8 CheckSecretItem(s16 i) { return Gs() ? Gs()->CheckSecretItem(i) : 0; }
void SetSecretItem(s16 i) { if (Gs()) Gs()->SetSecretItem(i); }
void ResetSecretItem(s16 i) { if (Gs()) Gs()->ResetSecretItem(i); }
u32 GetTotalTime() { return Gs() ? Gs()->GetTotalTime() : 0; }
void SetTotalTime(u32 t) { if (Gs()) Gs()->SetTotalTime(t); }
u32 IsSubtitle() { return Gs() ? Gs()->IsSubtitle() : 0; }
u32 IsVibOn() { return Gs() ? Gs()->IsVibOn() : 0; }
u32 IsStereo() { return Gs() ? Gs()->IsStereo() : 0; }
u32 IsSync50Hz() { return Gs() ? Gs()->IsSync50Hz() : 0; }
u32 IsPALMode() { return Gs() ? Gs()->IsPALMode() : 0; }
u32 CheckSysDatStatus(u32 mask) { return Gs() ? Gs()->CheckSysDatStatus(mask) : 0; }
// A null GameSystem makes this and the other setters do nothing and report nothing; a getter
// called afterwards still gives its neutral value.
void SetSysDatStatus(u32 mask) { if (Gs()) Gs()->SetSysDatStatus(mask); }
void ResetSysDatStatus(u32 mask) { if (Gs()) Gs()->ResetSysDatStatus(mask); }
// Goes through the accessor above, which makes the test for a missing GameSystem.
void SetMCExist() { SetSysDatStatus(SYSDAT_MC_EXIST); }
void ResetMCExist() { ResetSysDatStatus(SYSDAT_MC_EXIST); }
u8 GetGameLevel() { return Gs() ? Gs()->GetGameLevel() : kNeutralByte1; }
u8 GetLanguage() { return Gs() ? Gs()->GetLanguage() : kNeutralByte1; }
u8 GetVoice() { return Gs() ? Gs()->GetVoice() : kNeutralByte1; }
u8 GetPCNo() { return Gs() ? Gs()->GetPCNo() : 0; }
u8 GetLastBlock() { return Gs() ? Gs()->GetLastBlock() : 0; }
s8 GetScreenH() { return Gs() ? Gs()->GetScreenH() : 0; }
s8 GetScreenV() { return Gs() ? Gs()->GetScreenV() : 0; }
void SetGameLevel(u8 v) { if (Gs()) Gs()->SetGameLevel(v); }
void SetPCNo(u8 v) { if (Gs()) Gs()->SetPCNo(v); }
void SetLastBlock(u8 v) { if (Gs()) Gs()->SetLastBlock(v); }
void SetLanguage(u8 v) { if (Gs()) Gs()->SetLanguage(v); }
void SetVoice(u8 v) { if (Gs()) Gs()->SetVoice(v); }
void SetScreenH(s8 v) { if (Gs()) Gs()->SetScreenH(v); }
void SetScreenV(s8 v) { if (Gs()) Gs()->SetScreenV(v); }
void CheckSpecialMenu() { if (Gs()) Gs()->CheckSpecialMenu(); }
void SetupContinueParam() { if (Gs()) Gs()->SetupContinueParam(); }

void ApplyAutoLoadedData() {
  if (!Gs()) return;
  // The repair comes first, so that the screen offset and the special menu check work from
  // repaired data and not from the values as loaded.
  RepairSystemData(*Gs()->GetGameSysData());
  Gs()->ApplyScreenOffsetPos();
  // Debug bits that came in with the loaded data are not carried into this session.
  Gs()->ResetSysDatStatus(SYSDAT_DEBUG_BITS);
  Gs()->CheckSpecialMenu();
}

void ApplyScreenOffset() { if (Gs()) Gs()->ApplyScreenOffsetPos(); }

// --- game state ---
s8 GetPlayingGameLevel() { return Gs() ? Gs()->GetPlayingGameLevel() : 1; }
void SetPlayingGameLevel(u8 v) { if (Gs()) Gs()->SetPlayingGameLevel(v); }
u8 GetPlayingPCNo() { return Gs() ? Gs()->GetPlayingPCNo() : 0; }
void SetPlayingPCNo(u8 v) { if (Gs()) Gs()->SetPlayingPCNo(v); }
void ResetGlobalTimeCount() { if (Gs()) Gs()->ResetGlobalTimeCount(); }
void StartGlobalTimeCount() { if (Gs()) Gs()->StartGlobalTimeCount(); }
void StopGlobalTimeCount() { if (Gs()) Gs()->StopGlobalTimeCount(); }
u32 GetGlobalTime() { return Gs() ? Gs()->GetGlobalTime() : 0; }
u32 GetDemoLoopCount() { return Gs() ? Gs()->GetDemoLoopCount() : 0; }
void IncDemoLoopCount() { if (Gs()) Gs()->IncDemoLoopCount(); }
u32 CheckGameStatus(u32 mask) { return Gs() ? Gs()->CheckGameStatus(mask) : 0; }
void SetGameStatus(u32 mask) { if (Gs()) Gs()->SetGameStatus(mask); }
void ResetGameStatus(u32 mask) { if (Gs()) Gs()->ResetGameStatus(mask); }
void ClearGameStatus() { if (Gs()) Gs()->ClearGameStatus(); }

// --- named timers ---
void SetCheckTimerEx(const char* name, f32 limit) { if (Gs()) Gs()->SetTimer(name, limit); }
f32 CheckTimerEx(const char* name) { return Gs() ? Gs()->CheckTimer(name) : 0.0f; }
void DelAllTimer() { if (Gs()) Gs()->DelAllTimer(); }
// This pair keeps no timer: the set call is dropped and the check answers 0.0f. Only the Ex
// versions above reach the GameSystem.
void SetCheckTimer(const char*, f32) {}
f32 CheckTimer(const char*) { return 0.0f; }

// --- stage numbering and file names ---
u16 MakeStageAreaNo(u16 stage, u16 area, u16 local) {
  // Stage 3, area 2, local 5 gives 3 * 2048 + 2 * 64 + 5 = 6277. The 0xFF masks are wider than the
  // fields, so callers must keep stage and area within 31 and local within 63; a local of 70 would
  // set bit 6 and read back as area 1, local 6.
  const u32 n = (stage & 0xFFu) << kStageShift | (area & 0xFFu) << kAreaShift | (local & 0xFFu);
  return static_cast<u16>(n);
}

void SeparateStageAreaNo(u16 n, u16* stage, u16* area, u16* local) {
  // The shift binds tighter than the mask. Taking 6277 apart gives 6277 >> 11 = 3 for the stage,
  // 6277 >> 6 = 98 and 98 & 31 = 2 for the area, and 6277 & 63 = 5 for the local number. A null
  // output is skipped.
  if (stage) *stage = static_cast<u16>(n >> kStageShift & kStageMask);
  if (area) *area = static_cast<u16>(n >> kAreaShift & kAreaMask);
  if (local) *local = static_cast<u16>(n & kLocalMask);
}

void GetCrntStage(s16* stage, s16* area, s16* local) {
  if (Gs()) {
    Gs()->GetCrntStage(stage, area, local);
    return;
  }
  // The outputs are cleared here so that callers do not read unset variables; null ones are
  // skipped.
  if (stage) *stage = 0;
  if (area) *area = 0;
  if (local) *local = 0;
}

void SetCrntStageCntl(s16 stage, s16 area, s16 local) { if (Gs()) Gs()->SetCrntStage(stage, area, local); }

const char* GetPlayerTldName() {
  const u8 pc = GetPlayingPCNo();
  // A player number beyond the table falls back to the first model, so the result is never null.
  // The string is static and must not be freed.
  return _PcFileName[pc < SYSDATA_PC_NUM ? pc : 0];
}

void GetEnemyDataFile(int id, char* out, u32 size) {
  if (!out || size == 0) return;
  // The last two digits of the id do not affect the name: 12345 and 12399 both give "ec123.tld".
  // snprintf cuts the name to size and terminates it.
  std::snprintf(out, size, "ec%3d.tld", id / 100);
}

int SetEventActionCtrlToSys(EventActionCtrl* ctrl) {
  // The 0 tells the caller that there was no GameSystem to receive the pointer.
  if (!Gs()) return 0;
  Gs()->SetEventActionCtrl(ctrl);
  return 1;
}

EventActionCtrl* GetEventActionCtrl() { return Gs() ? Gs()->GetEventActionCtrl() : nullptr; }
