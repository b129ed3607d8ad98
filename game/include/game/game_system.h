// GameSystem: the one object that owns every long-lived service of the game, and the global
// gameSystem through which the accessor functions reach it.
#pragma once
#include "game/heap_cntl.h"
#include "game/sys_data.h"
#include "gs/libgraph.h"

class TlTask;
class TlTaskSystem;
class KdPad;
// Services that later parts of the game create; their pointers stay null until then.
class VdEnv;
class VdScreen;
class VdCamera;
class VdLight;
class GamePad;
class VibControl;
class EffectCont;
class VdObject3D;
struct KdChunk;
class TlEffectTextureFatLink;
class TlEffectSystem;
class SoundCont;
class AdxControll;
class ZdfsFileServiceCntl;
class CompDecodeServer;
class StringsDat;
class CompFile;
class RootTask;
class StageCntl;
class EcGenerate;
class EventActionCtrl;

// The two block heaps made at start-up.
inline constexpr u32 GAME_LARGE_HEAP_SIZE = 0x1300000;
inline constexpr int GAME_LARGE_HEAP_ALIGN = 64;
inline constexpr u32 GAME_SMALL_HEAP_SIZE = 0x80000;
inline constexpr int GAME_SMALL_HEAP_ALIGN = 16;
// Requests below this size try the small heap first.
inline constexpr u32 GAME_SMALL_HEAP_LIMIT = 1024;

// Video mode byte: 1 NTSC 60 Hz 448 lines, 2 50 Hz 512 lines, 3 512 lines at 60 Hz.
inline constexpr u8 GAME_VIDEO_NTSC = 1, GAME_VIDEO_50HZ = 2, GAME_VIDEO_512 = 3;
// Title mode byte: 0 Japanese, 1 English, 2 the console's language.
inline constexpr u8 GAME_TITLE_JAPANESE = 0, GAME_TITLE_ENGLISH = 1, GAME_TITLE_CONSOLE = 2;
// Game status bits 0-15 are the debug display switches that ClearGameStatus keeps.
inline constexpr u32 GAME_STATUS_DEBUG_MASK = 0x0000FFFF;

// The rendering layer's start parameters, in its order (frames per second, frame change count,
// screen width and height, screen offset x and y, frame-buffer mode); start-up hands their
// address to the rendering layer.
struct GameRenderDefaults {
  f32 frame_per_second;
  u32 frame_change_count;
  f32 screen_width;
  f32 screen_height;
  f32 screen_offset_x;
  f32 screen_offset_y;
  u8 frame_buffer_mode;
};

// One named timer: the time since its start in milliseconds, measured on the general timer.
struct GameTimer {
  f32 value;        // last measured milliseconds
  f32 limit;        // a negative limit never marks the timer as reached
  u64 start;        // KdTimerGetCount at the last SetTimer
  u16 reset_count;  // SetTimer calls after the first
  char* name;       // heap copy
  GameTimer* next;
};

// Added to a measured time that has reached its limit.
inline constexpr f32 GAME_TIMER_OVER = 0.01f;

class GameSystem {
 public:
  // Render defaults, mode bytes, sound driver id -1, stage 1, debug print on, default system data.
  GameSystem();
  GameSystem(const GameSystem&) = delete;
  GameSystem& operator=(const GameSystem&) = delete;

  // --- start-up and shut-down ---
  // Platform, IOP modules, GS, graphics library, heaps, sound and movie players, v-blank
  // handler. 1, or 0 at the first step that fails.
  int Init();
  // The rendering scene, task system and local services. 1 or 0.
  int InitTalsenLib();
  void ExitTalsenLib();
  void Exit();
  // Argument count and the copies of the first two arguments (at most 63 and 255 characters).
  void SetArgC(int n) { _argc = n; }
  void SetArgV(const char* text);
  void SetArgVSub(const char* text);
  int GetArgC() const { return _argc; }
  char* GetArgV() { return _argv_main; }

  // --- per frame ---
  void StartDraw();
  void SoundControlService();
  void AdxTrackServer();
  void FileService();
  void DecodeServer();
  void USBServer();
  void Render();
  void RefreshGameFont();

  // --- files, archives, strings and fonts ---
  ZdfsFileServiceCntl* GetFileService() const { return _file_service; }
  CompDecodeServer* GetDecodeServer() const { return _decode_server; }
  StringsDat* GetStringsDat() const { return _strings; }
  // Queues a background decode of an archive entry; its id, or -1 without the decoder.
  u32 EntryDecodeCompFileTS(CompFile* f, u32 index, char** dest, int keep);
  // The text of the id in the letter's language ('X': the system data's text language); 0
  // without string tables.
  const char* GetString(u32 id, u8 letter) const;
  u32 EntrySot(void* image);
  void DeleteSot(u32 handle);
  u32 GetSotHandleJ() const { return _sot_japanese; }
  u32 GetSotHandleE() const { return _sot_english; }
  int IsFontServiceStarted() const { return _font_service; }
  // One line of text with the simple font, colour 7; 0.
  int SetTextLine(const char* text, f32 x, f32 y, u32 attr);
  // Hands over a file service, decoder and string tables made outside start-up (tests run them
  // without booting); _ExitFileService deletes them with the fonts.
  void _SetFileServices(ZdfsFileServiceCntl* files, CompDecodeServer* decoder, StringsDat* strings) {
    _file_service = files;
    _decode_server = decoder;
    _strings = strings;
  }
  void _ExitFileService();
  // The stationed archive (the loaded "system.bda"): kept as given; the game system never frees
  // it.
  void SetStationedData(void* image) { _stationed_data = image; }
  void* GetStationedData() const { return _stationed_data; }
  // The HP-info chunk: a heap copy of the archive's "cell0.cnk", taken on first use; null without
  // an archive or when the entry cannot be taken.
  void* GetStationedData_HPInfo();
  void DeleteStationedData_HPInfo();
  // Frees the copy held (unless it is the one given) and keeps the given one.
  void SetStationedData_HPInfo(void* chunk);
  // The cost overlay that the game status bits switch on.
  void DisplayCosts();

  // --- pads ---
  KdPad* GetMainPad() const { return _main_pad; }
  KdPad* GetSubPad() const { return _sub_pad; }
  GamePad* GetGamePad(int port) const { return port >= 0 && port < 2 ? _game_pad[port] : nullptr; }
  RootTask* GetRootTask() const { return _root_task; }
  // The vibration control task: made once under the main task when that is known.
  void StartPadVib();
  VibControl* GetVibControl() const { return _vib_control; }
  void _SetVibControl(VibControl* vib) { _vib_control = vib; }
  // The sound-effect controller; null until the sound client has started.
  SoundCont* GetSoundCont() const { return _sound_cont; }
  // Hands over a controller made outside start-up (tests run it without booting).
  void _SetSoundCont(SoundCont* cont) { _sound_cont = cont; }
  void _SetPlayerConfigBlock(void* block) { _player_config = block; }
  // The streamed-audio track controller; null outside InitTalsenLib .. ExitTalsenLib.
  AdxControll* GetAdxControll() const { return _adx_control; }
  void _SetAdxControll(AdxControll* cont) { _adx_control = cont; }
  VdEnv* GetRootEnv() const { return _root_env; }
  KdHeap* GetTextureHeap() const { return _texture_heap; }
  VdLight* GetAmbientLight() const { return _ambient_light; }
  VdLight* GetParallelLight() const { return _parallel_light; }
  void GetScreenColor(u16* r, u16* g, u16* b, u16* a) const {
    *r = _clear_r; *g = _clear_g; *b = _clear_b; *a = _clear_a;
  }

  // --- heaps ---
  // Makes the large and the small heap (start-up, before anything else allocates).
  void _InitHeap(u32 large_size = GAME_LARGE_HEAP_SIZE, u32 small_size = GAME_SMALL_HEAP_SIZE);
  // Deletes the large and then the small heap, returning what is still allocated.
  void _ExitHeap();

  int GetHeap(void** out, u32 size, u16 flags, u32 caller);
  int GetHeapLarge(void** out, u32 size, u16 flags);
  // Clears the pointer on success and whenever the small heap answers.
  int FreeHeap(void** p);
  int CheckValidHeap(const void* p) const;
  // The large heap's KdHeap, 0 without one.
  KdHeap* GetLargeHeapPtr() const;
  // Over both heaps, then the system library's heap (whose blocks are known at their start only).
  u32 GetBlockSize(const void* p) const;
  int IsLiveBlock(const void* p) const;
  // The data bound of a block (HeapCntl::SetDataSize, GetDataSize); a block of the system
  // library's heap is all data.
  int SetBlockDataSize(const void* p, u32 n);
  u32 GetDataSize(const void* p) const;
  // Debug columns of the heaps: the small at (x, y) unless which is 2, the large at (x, y + 1)
  // unless which is 1. form 3 free, count and largest piece; 2 free and count; 1 used and count;
  // other free, used and count (kilobytes).
  void PrintHeapSize(s16 x, s16 y, u8 which, u8 form);

  HeapCntl* GetLargeHeap() const { return _large_heap; }
  HeapCntl* GetSmallHeap() const { return _small_heap; }

  // --- core objects and frame state ---
  GameRenderDefaults* GetVdSystemInitP() { return &_vd_param; }
  TlTaskSystem* GetTaskSystem() const { return _task_system; }
  void KeepMainTask(TlTask* task) { _main_task = task; }
  TlTask* GetMainTask() const { return _main_task; }
  VdScreen* GetScreen() const { return _screen; }
  VdCamera* GetCamera() const { return _camera; }
  sceGsDBuff* GetDBuff() { return &_db; }
  u32 GetFrameIndex() const { return _frame_index; }
  u32 GetPreFrameIndex() const { return _pre_frame_index; }
  void SetPreFrameIndex(u32 n) { _pre_frame_index = n; }
  void SetOddEvenValue(int v) { _odd_even = v; }
  int GetOddEvenValue() const { return _odd_even; }
  int IsActiveADX() const { return _adx_active; }
  void SetActiveADX(int on) { _adx_active = on; }
  void SetMovieSynch(int on) { _movie_sync = on; }
  int GetMovieSynch() const { return _movie_sync; }
  u32 GetFrameCounter() const { return _frame_counter; }
  void SetFrameCounter(u32 n) { _frame_counter = n; }
  u8 GetVideoMode() const { return _video_mode; }
  void SetVideoMode(u8 mode) { _video_mode = mode; }
  u8 GetTitleMode() const { return _title_mode; }
  u8 GetHardLanguage() const { return _hard_language; }
  s32 GetSoundDriverID() const { return _sound_driver_id; }
  char* GetArgVSub() { return _argv_sub; }
  int SetUpZdfs() { _zdfs_active = 1; return 1; }
  int IsZdfsActive() const { return _zdfs_active; }
  int IsUSBSeverActive() const { return _usb_server; }
  void SetDebugPrintOFF(int on) { _debug_print = on; }
  int GetDebugPrintOFF() const { return _debug_print; }
  // The 50 Hz rule: 1 in video mode 2 on a frame whose counter is a non-zero multiple of 5.
  int CheckSkipDrawEntry() const;
  // Stores the colour (each value kept to 8 bits) and rebuilds the clear colour of both draw
  // environments (Q = 1.0).
  void SetScreenColor(u32 r, u32 g, u32 b, u32 a);
  // Display position of both display environments from the base offset and the system data's
  // screen offset settings; a negative result becomes 0.
  void ApplyScreenOffsetPos();
  // The display base position that the double-buffer set-up found (DX and DY of the first
  // display environment).
  void _SetScreenBaseOffset(s16 x, s16 y) { _screen_base_x = x; _screen_base_y = y; }
  void SetExitFlag() { _exit_flag1 = 1; _exit_flag2 = 1; }
  int GetExitFlag1() const { return _exit_flag1; }
  int GetExitFlag2() const { return _exit_flag2; }

  // --- effects ---
  // The effect kernel on the game heap with its momentum functions, and `groups` controllers each
  // with its own texture link; 0 (and nothing kept) when they exist already or memory runs out.
  int InitEffectSystem(u16 groups);
  void ExitEffectSystem();
  TlEffectSystem* GetEffectSystem() const { return _effect_system; }
  u16 GetEffectGroups() const { return _effect_groups; }
  // The controller of a group; null for a group number not below the count.
  EffectCont* GetEffectCont(u16 group) const;
  u32 RequestEff(u32 id, u16 group, VdObject3D* object, f32* matrix, u16 mode);
  int LoadEffectData(KdChunk* data, u32 id, u16 group);
  int StopEffectByID(u32 id, u16 group);
  int StopEffByHandle(u32 handle, u16 group);
  int DeleteEffectByID(u32 id, u16 group);
  int DeleteAllEffect(u16 group);
  // Every group's end check, then every group's matrices, then the kernel's step.
  void EffectExec();
  int EffectDraw();
  int CheckEffectEnd(u32 handle);
  u16 StopAttachEffect(VdObject3D* object);

  // --- named timers ---
  void SetTimer(const char* name, f32 limit);
  f32 CheckTimer(const char* name);
  // Index of the named record in the list and the record itself, or -1.
  int GetTimerData(const char* name, GameTimer** out);
  void DelAllTimer();
  f32 GetTimerTotal() const { return _timer_total; }

  // --- system data ---
  void _InitSystemData();
  u16 GenerateSysDataID();
  u16 GetSysDataCheckID() const { return _sys.check_id; }
  SystemData* GetGameSysData() { return &_sys; }
  u8 GetConfigBtn(u8 action) const;
  void SetConfigBtn(u8 action, u8 button);
  u8 GetLockOnMode() const { return _sys.lockon_mode; }
  void SetLockOnMode(u8 mode) { _sys.lockon_mode = mode; }
  u32 CheckSysDatStatus(u32 mask) const { return _sys.status & mask; }
  void SetSysDatStatus(u32 mask) { _sys.status |= mask; }
  void ResetSysDatStatus(u32 mask) { _sys.status &= ~mask; }
  u32 IsSubtitle() const { return CheckSysDatStatus(SYSDAT_SUBTITLE); }
  u32 IsVibOn() const { return CheckSysDatStatus(SYSDAT_VIBRATION); }
  u32 IsStereo() const { return CheckSysDatStatus(SYSDAT_STEREO); }
  u32 IsSync50Hz() const { return CheckSysDatStatus(SYSDAT_SYNC50HZ); }
  u32 IsPALMode() const { return CheckSysDatStatus(SYSDAT_PAL); }
  u8 GetLanguage() const { return _sys.language; }
  void SetLanguage(u8 v) { _sys.language = v; }
  u8 GetVoice() const { return _sys.voice; }
  void SetVoice(u8 v) { _sys.voice = v; }
  s8 GetScreenH() const { return _sys.screen_h; }
  void SetScreenH(s8 v) { _sys.screen_h = v; }
  s8 GetScreenV() const { return _sys.screen_v; }
  void SetScreenV(s8 v) { _sys.screen_v = v; }
  u8 GetGameLevel() const { return _sys.level; }
  void SetGameLevel(u8 v) { _sys.level = v; }
  u8 GetLastBlock() const { return _sys.last_block; }
  void SetLastBlock(u8 v) { _sys.last_block = v; }
  u8* GetPLastBlock() { return &_sys.last_block; }
  u8 GetPCNo() const { return _sys.pc_no; }
  void SetPCNo(u8 v) { _sys.pc_no = v; }
  u8 CheckClearBlock(u8 level) const;
  void SetClearBlock(u8 level, u8 block);
  u8 CheckSecretItem(s16 i) const;
  void SetSecretItem(s16 i);
  void ResetSecretItem(s16 i);
  int GetSecretItemCount() const;
  AreaRecord* GetPAreaRecord(s16 i);
  CrntBlockRecord* GetPCrntBlock(s16 i);
  u32 GetTotalTime() const { return _sys.total_time; }
  void SetTotalTime(u32 t) { _sys.total_time = t; }
  // Recomputes the unlock bits from the rest of the block.
  void CheckSpecialMenu();
  // Playing difficulty and character from those of the last game.
  void SetupContinueParam();

  // --- game state (not saved) ---
  s8 GetPlayingGameLevel() const { return static_cast<s8>(_playing_level); }
  void SetPlayingGameLevel(u8 v) { _playing_level = v; }
  u8 GetPlayingPCNo() const { return _playing_pc; }
  void SetPlayingPCNo(u8 v) { _playing_pc = v; }
  void ResetGlobalTimeCount() { _global_time = 0; }
  void StartGlobalTimeCount() { _time_count_on = 1; }
  void StopGlobalTimeCount() { _time_count_on = 0; }
  u32 GetGlobalTime() const { return _global_time; }
  int IsGlobalTimeCounting() const { return _time_count_on; }
  u32 GetDemoLoopCount() const { return _demo_loop; }
  void IncDemoLoopCount() { _demo_loop++; }
  u32 CheckGameStatus(u32 mask) const { return _game_status & mask; }
  void SetGameStatus(u32 mask) { _game_status |= mask; }
  void ResetGameStatus(u32 mask) { _game_status &= ~mask; }
  void ClearGameStatus() { _game_status &= GAME_STATUS_DEBUG_MASK; }
  void GetCrntStage(s16* stage, s16* area, s16* local) const;
  void SetCrntStage(s16 stage, s16 area, s16 local);
  EventActionCtrl* GetEventActionCtrl() const { return _event_ctrl; }
  void SetEventActionCtrl(EventActionCtrl* ctrl) { _event_ctrl = ctrl; }
  // The running stage control: registered by it at its start, removed by it at its end.
  void SetStageCntl(StageCntl* cntl) { _stage_cntl = cntl; }
  // Removes the registration when it is this control's; 1 when it was.
  int ResetStageCntl(StageCntl* cntl) {
    if (_stage_cntl != cntl) return 0;
    _stage_cntl = nullptr;
    return 1;
  }
  StageCntl* GetStageCntl() const { return _stage_cntl; }
  // The area's enemy generator, registered by its loader.
  EcGenerate* GetEcGenerate() const { return _ec_generate; }
  void SetEcGenerate(EcGenerate* generator) { _ec_generate = generator; }
  // The player configuration block carried between stages (null before the local services
  // start) and whether it holds a saved configuration.
  void* GetPlayerConfigBlock() const { return _player_config; }
  s32 CheckPlayerConfigValid() const { return _player_config_valid; }
  void SetPlayerConfigValid(s32 valid) { _player_config_valid = valid; }

 private:
  u8 _GetHardWareLanguage();
  int _LoadInitModule();
  void _GSInit();
  void _ClearGSMem(int r, int g, int b, int width, int height);
  void _DBInit();
  int _SetQvSystemInfo();
  int _InitSoundAndMovie();
  void _ExitSoundAndMovie();
  int _InitTalsenRootEnv();
  void _ExitTalsenRootEnv();
  int _InitLocalLib();
  void _ExitLocalLib();
  // "font.bda" into the simple font service; 0 (reported) when the archive or an entry is missing.
  int _InitFontSys();
  void _ExitFontSys();
  // The two resident string tables; a table that cannot be loaded is reported and left out.
  void _InitMultiStrings();
  void _InitFileService();
  void _InitialGamePad();
  void _ExitGamePad();
  void _RenewTotalTime();
  void _VSyncCode();
  void _PrintCost();

  // graphics library vertex buffer description
  void* _vertex_buffer = nullptr;
  u32 _vertex_buffer_size = 0;
  u32 _texture_memory_size = 0;
  u32 _no_wait_vsync = 0;
  u32 _max_pass = 0;
  u32 _texture_num = 0;
  u32 _small_vq_num = 0;
  u8 _pass_info[24] = {};
  // graphics library work buffers
  void* _matrix_buffer = nullptr;
  void* _work3d_buffer = nullptr;
  void* _tex_manage_table = nullptr;
  void* _tex_system_table = nullptr;
  void* _further_buffer = nullptr;
  u32 _work_word = 0;
  // render defaults
  GameRenderDefaults _vd_param;
  // task tree
  TlTaskSystem* _task_system = nullptr;
  TlTask* _main_task = nullptr;
  // root scene
  VdEnv* _root_env = nullptr;
  KdHeap* _env_heap = nullptr;
  KdHeap* _texture_heap = nullptr;
  VdScreen* _screen = nullptr;
  VdCamera* _camera = nullptr;
  // screen clear colour
  u16 _clear_r = 0, _clear_g = 0, _clear_b = 0, _clear_a = 0;
  // lights
  VdLight* _ambient_light = nullptr;
  VdLight* _parallel_light = nullptr;
  VdLight* _further_light[3] = {};
  // mode bytes
  u8 _video_mode = GAME_VIDEO_NTSC;
  u8 _title_mode = GAME_TITLE_ENGLISH;
  u8 _hard_language = 1;
  u8 _playing_level = 1;
  u8 _playing_pc = 0;
  // play time
  u32 _global_time = 0;
  s32 _time_count_on = 0;
  s16 _screen_base_x = 0;
  s16 _screen_base_y = 0;
  // player configuration
  s32 _player_config_valid = 0;
  void* _player_config = nullptr;
  // system data (the memory-card image)
  SystemData _sys;
  // frame state
  u32 _frame_counter = 0;
  s32 _sound_driver_id = -1;
  s32 _movie_sync = 0;
  // pads
  GamePad* _game_pad[2] = {};
  KdPad* _main_pad = nullptr;
  KdPad* _sub_pad = nullptr;
  VibControl* _vib_control = nullptr;
  // named timers
  GameTimer* _timer = nullptr;
  f32 _timer_total = 0.0f;
  // effects
  EffectCont** _effect_cont = nullptr;
  TlEffectTextureFatLink** _effect_tex_link = nullptr;
  TlEffectSystem* _effect_system = nullptr;
  u16 _effect_groups = 0;
  // services
  SoundCont* _sound_cont = nullptr;
  AdxControll* _adx_control = nullptr;
  ZdfsFileServiceCntl* _file_service = nullptr;
  s32 _zdfs_active = 0;
  CompDecodeServer* _decode_server = nullptr;
  // heaps (after the services, before the double buffer)
  HeapCntl* _large_heap = nullptr;
  HeapCntl* _small_heap = nullptr;
  // double buffer
  sceGsDBuff _db{};
  // display state
  u32 _pre_frame_index = 0;
  u32 _frame_index = 0;
  s32 _odd_even = 0;
  s32 _adx_active = 0;
  // fonts
  void* _font_ansi = nullptr;
  void* _font_sjis = nullptr;
  void* _font_gaiji = nullptr;
  void* _font_gaiji_table = nullptr;
  s32 _font_service = 0;
  // strings
  StringsDat* _strings = nullptr;
  u32 _sot_japanese = 0;
  u32 _sot_english = 0;
  // root and stationed data
  RootTask* _root_task = nullptr;
  void* _stationed_data = nullptr;
  void* _hp_info = nullptr;
  // debug words
  s32 _debug_print = 1;
  s32 _usb_server = 0;
  // arguments
  s32 _argc = 0;
  char _argv_main[64] = {};
  char _argv_sub[256] = {};
  // stage links
  StageCntl* _stage_cntl = nullptr;
  EcGenerate* _ec_generate = nullptr;
  s16 _crnt_stage = 1;
  s16 _crnt_area = 0;
  s16 _crnt_local = 0;
  // game state
  u32 _game_status = 0;
  u32 _demo_loop = 0;
  EventActionCtrl* _event_ctrl = nullptr;
  // exit flags
  s32 _exit_flag1 = 0;
  s32 _exit_flag2 = 0;
  // blocks under the environment and texture heaps; stream and movie players started
  void* _env_heap_block = nullptr;
  void* _texture_block = nullptr;
  s32 _players_started = 0;
};

extern GameSystem* gameSystem;

// Accessors of the heaps; each answers its neutral value while no GameSystem exists.
int GetHeap(void** out, u32 size, u16 flags);
int GetHeapLarge(void** out, u32 size, u16 flags);
int FreeHeap(void** p);
int CheckValidHeap(const void* p);
KdHeap* GetGameHeap();
u32 GetHeapBlockSize(const void* p);
int CheckLiveHeapBlock(const void* p);
// The bytes of a loaded image from p to its end: a block the file service read a file into ends
// at the file's size (not at the whole sectors the block holds), a copy or decode of an archive
// entry at the entry's size, any other block at its end; 0 outside the heaps. Every reader of a
// file image in a heap block is bounded by this.
u32 GetHeapImageSize(const void* p);
// Sets the image size of the block starting at p (at most its size): 1, else 0.
int SetHeapImageSize(const void* p, u32 n);
