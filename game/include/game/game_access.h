// The service accessor functions: the game's one way to reach the GameSystem. Each forwards to
// the global gameSystem and, while there is none, does nothing and answers a fixed neutral value.
#pragma once
#include "game/file_access.h"
#include "game/game_system.h"

// Core objects and frame state.
TlTaskSystem* GetGameTaskSys();
void KeepMainTask(TlTask* task);
VdScreen* GetGameScreen();
VdCamera* GetGameCamera();
GameRenderDefaults* GetVdSystemInitP();
sceGsDBuff* GetGameDB();
u32 GetGameFR();
u32 GetGamePreFR();
void SetGamePreFR(u32 n);
void SetGameOddEvenValue(int v);
int IsActiveADX();
void SetActiveADX(int on);
void SetMovieSynchON();
void SetMovieSynchOFF();
int CheckSkipDraw();
void ExitMainLoopFlag();
char* GetArgVSub();
int SetUpZdfs();
int IsUSBSeverActive();
void SetDebugPrintOFF(int on);
int GetDebugPrintOFF();
u8 GetTitleMode();
u8 GetHardLanguage();
void SetScreenColor(u32 r, u32 g, u32 b);

// Start-up, shut-down and per-frame services.
// GameSystem::InitTalsenLib; 0 without a GameSystem.
int InitialTalsenLib();
// GameSystem::ExitTalsenLib, answers 1; 0 without a GameSystem.
int ExitTalsenLib();
s32 GetGameSoundDriverID();
void RefreshGameFont();
// Creates the vibration control task once, under the main task.
void StartPadVibControl();
// The game's screen aspect, 1.0 x 0.95; needs no GameSystem.
void AdjustDisplayGameAspect(VdScreen* screen);

// Vibration (the vibration control task's). Without it, or while vibration is off in the system
// data, each does nothing and answers 0.
struct VibParam;
int PadVibRequestKey(u32 motor, u8 level, u16 frames, u32 flag);
int PadVibRequestTable(u32 motor, u16 count, const VibParam* keys);
int PadVibRequestPresetID(u32 id);
int PadVibRequestOneShot(u8 level, u16 frames, u32 flag);
void PausePadVib();
void ResumePadVib();
void PadVibStop(u32 motor);
void PadVibStopAll();

// Sound effects (the sound controller's). Without a GameSystem or its controller each answers
// its neutral value.
struct KdChunk;
struct TltInfo;
// A looping SE (by the call or by the SE map) starts at once and answers its voice handle, -1
// when it did not play; a one-shot goes to the spool and answers -1.
s32 SoundRequest(s16 se, s8 volume, int loop);
// Starts a one-shot SE at once, bypassing the spool, unless the flag is set or the SE loops.
// Always -1.
s32 SoundRequestNoLoop(s16 se, s8 volume, int flag);
// Empties the one-shot spool.
void InitSESpoolReqCmd();
int SoundPlayStop(u32 bank_id, u32 voice);
int SetOneShotSETimeVol(u32 bank_id, u32 voice, u32 time, u8 volume);
// Master-volume fade over the frames (0 frames count as 1); 1 when it started.
int SoundFadeOut(s16 frames);
int CheckSoundFadeEnd();
int CheckSoundTransferEnd();
int IsSoundStarted();
int SoundStart();
int SoundEnd();
// Every SE port off; 1.
int SoundAllStop();
void TurnOffSE();
void TurnOnSE();
void SetSoundMasterVolume(s16 v);
void ResetSoundDebugCounter();
void DebugPrintSERequest(s16 x, s16 y);
int EntrySoundTlt(KdChunk* chunk, TltInfo* info, int kind);
// Registers the sound bank file `name`, loaded whole into the heap image `image`, as
// EntrySoundTlt does with the description the bank carries. A bank whose chunk does not lie inside
// the file, or whose chunk container is damaged, is refused before the sound client reads it, as
// a refusal of file data: the file is named once ("NAME was refused (damaged data)."), and later
// refusals of the same file are counted and said at the game's end (KdRefusalFlush). What the
// sound client refuses of it is named by the file. 1 when registered; 0 for a null image, a
// refusal or a failed entry.
int EntrySoundBankFile(void* image, const char* name, int kind);
// Installs an SE map held in a heap block (its size is the block's image size); 1.
int InstallSEMapData(void* map, s16* n_file, s16* n_status, s16* n_request);
s16 SEGetTltID(s16 se);
s16 SEGetProgramNo(s16 se);
u16 SEGetNoteNo(s16 se);
u32 SECheckSEStatus(s16 se, u32 mask);
// Stereo bit of the system data: streams mono when it is clear, and the driver's output mode.
void SetSoundOutStereoMonoral();
// A task under `parent` that fades the effect voice out over the milliseconds and stops it; null
// when it cannot be made. Needs no GameSystem.
class SoundUtilSEFadeOut;
SoundUtilSEFadeOut* SetOneShotSEFadeOut(TlTask* parent, u32 bank_id, u32 voice, u32 time_ms);

// Streamed audio (the track controller's). Without a GameSystem or its controller each answers
// its neutral value.
// Starts the stream on the track (0 to 2; negative: the first free one), replacing what plays
// there; the track, or -1.
s8 AdxRequest(const char* file, int loop, int volume_path, s8 track);
// 0 stop, 1 header, 2 preparing, 3 playing, 4 decode end, 5 play end, 6 error; -1 no player.
int GetAdxTrackStatus(s8 track);
int AdxSetVolume(s8 track, int volume);
int AdxSetFadeOut(s8 track, int frames);
int AdxIsFreeTrack(s8 track);
int AdxTrackDelete(s8 track);
int AdxTrackAllDelete();
void AllAdxPauseVolume();
void AllAdxResumeVolume();
// The voice stream of the id on track 2 ("e%06d.adx", or "j%06d.adx" with the Japanese voice),
// not looped.
s8 EnemyVoiceAdxRequest(u32 id, int unused);

// System data.
SystemData* GetPointerToGameSys();
u8* GetPointerToLastBlockNo();
CrntBlockRecord* GetPointerToSaveCrntBlock(s16 i);
AreaRecord* GetPointerToAreaRecord(s16 i);
u16 RenewSystemDataCheckID();
u16 GetSystemDataCheckID();
u8 GetConfigBtn(u8 action);
void SetConfigBtn(u8 action, u8 button);
// 1 and the first other action (0 to 7, the given one skipped) that has the button, else 0.
int CheckConfigBtnDuplicate(u8 action, u8 button, u8* other);
u8 GetLockOnMode();
void SetLockOnMode(u8 mode);
u8 CheckClearBlock(u8 level);
void SetClearBlock(u8 level, u8 block);
int GetSecretItemNum();
u8 CheckSecretItem(s16 i);
void SetSecretItem(s16 i);
void ResetSecretItem(s16 i);
u32 GetTotalTime();
void SetTotalTime(u32 t);
u32 IsSubtitle();
u32 IsVibOn();
u32 IsStereo();
u32 IsSync50Hz();
u32 IsPALMode();
u32 CheckSysDatStatus(u32 mask);
void SetSysDatStatus(u32 mask);
void ResetSysDatStatus(u32 mask);
void SetMCExist();
void ResetMCExist();
u8 GetGameLevel();
u8 GetLanguage();
u8 GetVoice();
u8 GetPCNo();
u8 GetLastBlock();
s8 GetScreenH();
s8 GetScreenV();
void SetGameLevel(u8 v);
void SetPCNo(u8 v);
void SetLastBlock(u8 v);
void SetLanguage(u8 v);
void SetVoice(u8 v);
void SetScreenH(s8 v);
void SetScreenV(s8 v);
void CheckSpecialMenu();
void SetupContinueParam();
// Applies a block just loaded from the card: failing fields get their defaults, then the screen
// offset, the development switches cleared and the unlocks recomputed.
void ApplyAutoLoadedData();
void ApplyScreenOffset();

// Game state kept in the GameSystem but not saved.
s8 GetPlayingGameLevel();
void SetPlayingGameLevel(u8 v);
u8 GetPlayingPCNo();
void SetPlayingPCNo(u8 v);
void ResetGlobalTimeCount();
void StartGlobalTimeCount();
void StopGlobalTimeCount();
u32 GetGlobalTime();
u32 GetDemoLoopCount();
void IncDemoLoopCount();
u32 CheckGameStatus(u32 mask);
void SetGameStatus(u32 mask);
void ResetGameStatus(u32 mask);
void ClearGameStatus();

// Named timers.
void SetCheckTimerEx(const char* name, f32 limit);
f32 CheckTimerEx(const char* name);
void DelAllTimer();
// Kept for their callers; they measure nothing.
void SetCheckTimer(const char* name, f32 limit);
f32 CheckTimer(const char* name);

// Stage numbering and file names.
u16 MakeStageAreaNo(u16 stage, u16 area, u16 local);
void SeparateStageAreaNo(u16 n, u16* stage, u16* area, u16* local);
void GetCrntStage(s16* stage, s16* area, s16* local);
void SetCrntStageCntl(s16 stage, s16 area, s16 local);
// Model file of the playing character; character 0's for a character outside the table.
const char* GetPlayerTldName();
// "ec%3d.tld" of id / 100, cut to size.
void GetEnemyDataFile(int id, char* out, u32 size);

// Stage links: the running stage control and the registry under it. Without a GameSystem or a
// registered stage control each does nothing and answers its neutral value (0).
struct KdPoint;
struct KdRotation;
class StageCntl;
class CStageChara;
class CPlayer;
class VdLight;
class TlTextureNameFatLink;
// Registers the running stage control; 1.
int SetStageCntrlToGameSys(StageCntl* cntl);
// Removes the registration when it is this control's; 1.
int ResetStageCntrlToGameSys(StageCntl* cntl);
StageCntl* GetStageCntlRoot();
// 1 when a stage control runs and it is not marked not ready.
int CheckStageCntlReady();
u32 GetStageCntlStatus();
u32 CheckStageCntlStatus(u32 mask);
void SetStageCntlStatus(u32 bits);
void ResetStageCntlStatus(u32 bits);
u32 GetStageCntlAttr();
void SetStageCntlAttr(u32 attr);
// The stage control's stage info status AND the mask.
u32 CheckStageInfoDebugStatus(u32 mask);
KdPoint* GetStageCntlPos();
void SetStageCntlPos(const KdPoint* p);
KdPoint* GetStageCntlOwnPos();
KdRotation* GetStageCntlOwnRot();
int SetStageCntlOwnPos(const KdPoint* p);
int SetStageCntlOwnRot(const KdRotation* r);
VdCamera* GetStageCntlCamera();
VdScreen* GetStageCntlScreen();
VdLight* GetStageCntlParalleLight();
VdLight* GetStageCntlAmbientLight();
// The texture-name link root of the current area.
TlTextureNameFatLink* GetStageTexFatRoot();
// Pointers to this frame's camera position, target, rotation and the cosine and sine of its y
// angle (null arguments skipped); 1.
int GetStageCntlCameraInfo(KdPoint** pos, KdPoint** target, KdRotation** rot, f32** cos_y, f32** sin_y);
// StageCntl::SendMsg; 1.
int SendMessageToStageCntl(u32 msg, const u32* params);
CStageChara* GetStageCharaBase();
// The registry's player; 1.
int SetPlayerToStage(CPlayer* player);
// The registry's stage-file request and, once the requests have ended, its file set-up; 1.
int StageCharaFileLoadRequest();
int StageCharaFileSet();
// Stage track 1 faded out over 300 frames and the area's second BGM started.
void ChangeStageCntlBgm();
// The player configuration carried between stages: loaded into the stage player when a stage
// runs outside its debug mode and one is saved; saved from the stage player (and marked saved);
// marked not saved.
void ApplyPlayerConfig();
void SavePlayerConfig();
void ClearPlayerConfig();

// The stage's enemy generator. Without a GameSystem or a registered generator: 0 for the live
// count and the status, -1 for the set operations.
class EcGenerate;
void SetEcGenToSys(EcGenerate* generator);
void ResetEcGenToSys();
// Live enemies of the generator's slots.
int GetLiveEnemyNum();
// EcGenerate::CheckEnemyStatus.
u32 CheckEnemyGenrateStatus(int number, u32 bits);
s32 GetActiveEnemyAtEneset(s16 id);
s32 RequestEnesetCheckIn(s16 id, s16 max);
s32 RequestEnesetCheckInWithdraw(s16 id);

// The event-script controller. Without a GameSystem: 0.
class EventActionCtrl;
// Registers the controller (null registers none); 1.
int SetEventActionCtrlToSys(EventActionCtrl* ctrl);
EventActionCtrl* GetEventActionCtrl();

// Effects (the game's effect groups). Without a GameSystem or its effect system each answers its
// neutral value: 0, and 1 for CheckEffectEnd.
class TlEffectSystem;
class VdObject3D;
int InitEffectSystem(u16 groups);
TlEffectSystem* GetGameEffectSys();
// The task task-type effects are created under; 1.
int SetEffectRoot(void* task);
// An effect on an object, following the caller's matrix (kept valid until the effect stops).
u32 RequestEffect(u32 id, u16 group, VdObject3D* object, f32 (*matrix)[16]);
// An effect at a copy of the matrix taken now.
u32 RequestEffectFixMatrix(u32 id, u16 group, f32 (*matrix)[16]);
int LoadEffectData(KdChunk* data, u32 id, u16 group);
int StopEffectByID(u32 id, u16 group);
int StopEffectByHanle(u32 handle, u16 group);
int DeleteEffectByID(u32 id, u16 group);
int DeleteAllEffect(u16 group);
void EffectExec();
int EffectDraw();
void ExitEffectSystem();
int CheckEffectEnd(u32 handle);
u16 StopAttachEffect(VdObject3D* object);
// The game's own momentum functions: there are none to add.
void AddNewMomentum();
