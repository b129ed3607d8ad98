// The stage task: runs one stage from the resident archive and the sound banks through the stage
// control's start, the stage title over a demo camera flight, the player's stand-by and fade-in,
// play with the pause and game-over menus, to the restart, the sleep or the end, and reports an
// end code to its creator. It owns the 2D packages of these screens and a fade cover of its own.
#pragma once
#include "ee/types.h"
#include "game/frontend/draw2d.h"
#include "game/stage/stage_cntl.h"
#include "tl/tl_task.h"

class CompFile;
class DebugCamera;
class DecideParts;
class DemoCamera;
class StageInfo;
class TitlePlate;
class TlMultiModelData;

// Start modes (the creation argument).
enum : s16 {
  STAGE_START_DEBUG = 0,
  STAGE_START_EVENT = 1,
  STAGE_START_EVENT_SLEEP = 2,
  STAGE_START_NORMAL = 3,
  STAGE_START_NORMAL_SLEEP = 4,
};

// End codes written to the creator's word (0: the stage ended normally).
enum : u16 {
  STAGE_END_RESTART = 1,
  STAGE_END_GAME_OVER = 2,
  STAGE_END_QUIT = 3,
  // A file the stage cannot be played without (its area's, the player's) is missing or refused:
  // the run is reported failed.
  STAGE_END_LOAD_FAILED = 4,
};

// Phases.
enum : s32 {
  STAGE_MAIN_ENTRY = 0,
  STAGE_MAIN_ARCHIVE = 1,
  STAGE_MAIN_SOUND = 2,
  STAGE_MAIN_INIT = 50,
  STAGE_MAIN_PLAY = 100,
  STAGE_MAIN_PAUSE = 350,
  STAGE_MAIN_RESTART = 450,
  STAGE_MAIN_SLEEP = 500,
  STAGE_MAIN_SLEEPING = 501,
  STAGE_MAIN_GAME_OVER = 550,
  STAGE_MAIN_END = 999,
};

// Game status bit set when the game is over.
inline constexpr u32 GAME_STATUS_GAME_OVER = 0x40000000u;
// Status bits of the stage info set for an event start.
inline constexpr u32 STAGE_INFO_EVENT_STATUS = 0xfc000000u;

// One row of the stage-title table: the title mode (0 none, 1 one plate, 2 the extra-stage title)
// and the demo-camera motion of a stage and area.
struct StageTitleRow {
  s16 stage;  // negative ends the table
  u16 area;
  u8 title_mode;
  u8 camera;
};
static_assert(sizeof(StageTitleRow) == 6);
inline constexpr int STAGE_TITLE_ROWS = 52;
extern const StageTitleRow _stage_title[STAGE_TITLE_ROWS + 1];

inline constexpr int STAGE_SYSTEM_SPR_NUM = 19;
inline constexpr int STAGE_EXSTAGE_SPR_NUM = 26;
// Boards of the common 2D package's texture: menus, letterbox, cursor, captions.
extern TexBoard _system_spr[STAGE_SYSTEM_SPR_NUM];
// Boards of the title package's texture: the extra-stage title and its area numbers.
extern TexBoard _exstage_spr[STAGE_EXSTAGE_SPR_NUM];

inline constexpr int STAGE_MAIN_PLATES = 12;
inline constexpr int STAGE_SECRET_ITEMS = 128;

class StageMain : public TlTask {
 public:
  StageMain(TlTask* parent, s16 stage, s16 area, s16 local, s16 start_mode, u16* end_code);
  // Records the clear time outside event use, then the child clean-up.
  ~StageMain() override;
  void Main() override;
  void MainOut() override;
  void Draw() override;

  // Switches a running (or sleeping) task to another start mode: event use, or a new normal start.
  void ModeChangeStart(s16 mode);
  int CheckReadyStage() const { return _ready ? 1 : 0; }
  void StageReadyGo() { _ready = 0; }
  int IsCheckSleepMode() const { return _phase == STAGE_MAIN_SLEEPING ? 1 : 0; }
  void SetCoverStageCntl();
  void SetFadeInStageCntl();

  // Title mode and demo-camera motion of a stage and area; 0 for a pair not in the table.
  static int CheckStageTitleMode(s16 stage, s16 area);
  static int GetStageTitleDemoCamera(s16 stage, s16 area);

  s32 GetPhase() const { return _phase; }
  s32 GetSubStep() const { return _sub; }
  s16 GetStartMode() const { return _mode; }
  s16 GetStageNo() const { return _stage; }
  s16 GetAreaNo() const { return _area; }
  StageInfo* GetStageInfo() const { return _info; }
  // The stage control while it exists.
  StageCntl* GetStageCntl();
  TitlePlate* GetPlate(int i) const { return i >= 0 && i < STAGE_MAIN_PLATES ? _plate[i] : nullptr; }
  DecideParts* GetCursor() const { return _cursor; }
  DemoCamera* GetDemoCamera() const { return _demo_camera; }
  TlMultiModelData* GetCommonPackage() const { return _common; }
  TlMultiModelData* GetTitlePackage() const { return _title; }
  TlTask* GetPlayerTask() const { return _player_task; }
  s16 GetMenuCursor() const { return _menu; }
  s16 GetConfirmCursor() const { return _confirm; }
  s16 GetTitleCounter() const { return _title_count; }
  s16 GetStageCntlLocal() const { return _cntl_local; }
  u32 IsEventUse() const { return _event; }
  u32 IsManualCameraFree() const { return _manual_camera; }
  DebugCamera* GetDebugCamera() const { return _debug_camera; }
  const StageFadeCover& GetCover() const { return _cover; }

 private:
  void _ResetField();
  // While the stage loads: a file that could not be read, or one it cannot be played without
  // refused, since its loads began (FileFailureCount), ends the stage with STAGE_END_LOAD_FAILED.
  bool _LoadFailed();
  void* _Decoded(int i) const { return _decoded ? _decoded[i] : nullptr; }
  void _SetFadeCover(s16 mode, s16 frames) { _cover.Set(mode, frames); }

  // Start-ups.
  void _DebugMenuStart();
  void _RequestArchive();
  void _StartDecode();
  // A background decode of the archive entry into the slot.
  void _Decode(u32 entry, int slot);
  void _SoundStartUp();
  void _EventStartUp();
  void _NormalStartUp();
  void _CreateStageCntl();
  void _StageInfoSetUp();
  s16 _LocalForLevel(s16 local) const;
  // Creates the title plates; false when no title is shown.
  bool _TitleSetUp();

  // Play.
  void _EventPlay();
  void _NormalPlay();
  void _PlayerStandBy();
  // The debug camera of a stage without a player: fed from the viewer cursor unless it flies free.
  void _ManualCamera();
  void _EnemyStandBy();
  // 2 without a registry or player, 0 when the player is not alive, else 1 (its pad enabled when
  // asked).
  int _PlayerActivation(bool enable_pad);
  void _ExitCheck();
  void _GameOverMusic();

  // Menus.
  void _PauseMenu();
  void _PauseTop();
  void _PauseResume();
  void _GameOverMenu();
  void _GameOverTop();
  void _EndCheck();
  void _ResetSecretItems();
  // A plate in slot i over the common package's board.
  TitlePlate* _MenuPlate(int i, int board);
  // Five plates from the board, the one of slot `lit` lit and the others dimmed, and the cursor
  // bar at the lit one's y.
  void _OpenMenu(int first_board, int lit);
  // The yes/no question of a menu: its plates (yes in slot `yes_slot`) lit by the confirmation
  // cursor, the cursor at their y; cancel, decide or a move.
  enum : int { kAnswerNone, kAnswerCancel, kAnswerYes, kAnswerNo };
  int _ConfirmInput(int yes_slot, int yes_board);
  // A menu's final choice: the stage control told to end and killed at its end, the cover to
  // black; then sub-step `next`.
  void _MenuChosen(s32 next);
  void _Light(int slot, bool lit);
  void _Show(int slot, u8 mode);
  void _CursorIdle(s16 y);
  void _CursorDecide();
  // Moves `*cursor` with up and down inside 0..max; sound 0 when it moved.
  void _MoveCursor(s16* cursor, s16 max);

  void _Sleep();
  void _Wake();
  void _Restart();
  void _End();
  void _ChildCleanUp(bool keep_info);
  void _DeletePlates();
  void _KillDemoCamera();
  // The numbers of the stage being run (the stage info's: the debug menu may have changed them);
  // the creation arguments are kept for restarts and the clear time.
  s16 _StageNo() const;
  s16 _AreaNo() const;
  bool _Special() const;

  s32 _phase = 0;
  s32 _sub = 0;
  s16 _mode = 0;
  s16 _prev_mode = 0;
  StageInfo* _info = nullptr;
  s16 _stage = 0, _area = 0, _local = 0;
  s16 _cntl_local = 0;
  u8 _secret[STAGE_SECRET_ITEMS] = {};
  StageCntl* _cntl = nullptr;
  TlTask* _player_task = nullptr;
  TlTask* _enemy_set = nullptr;
  u32 _enemy_set_id = 0;
  u32 _msg_data[STAGE_MSG_DATA_NUM] = {};
  u32 _archive_id = 0;
  void* _archive = nullptr;
  CompFile* _comp = nullptr;
  u32 _decode_id[3] = {};
  // The three decoded images, in a block of their own: a decode the task cannot wait for writes
  // there after the task has gone.
  void** _decoded = nullptr;
  TlMultiModelData* _common = nullptr;
  TlMultiModelData* _title = nullptr;
  TitlePlate* _plate[STAGE_MAIN_PLATES] = {};
  DecideParts* _cursor = nullptr;
  u32 _cursor_id = 0;
  s16 _menu = 0;
  s16 _confirm = 0;
  u32 _pause_ok = 0;
  StageFadeCover _cover{};
  DemoCamera* _demo_camera = nullptr;
  DebugCamera* _debug_camera = nullptr;
  u32 _manual_camera = 0;
  u32 _cursol_id = 0;
  u32 _debug_menu_id = 0;
  s16 _title_count = 0;
  u32 _event = 0;
  u16 _ready = 0;
  u16* _end_code = nullptr;
  // FileFailureCount when the stage's loads began.
  u32 _failed_mark = 0;
};
