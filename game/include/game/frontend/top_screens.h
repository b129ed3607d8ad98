// The front end's top-level screens that the main task creates one after another. Each kills
// itself when it is done.
#pragma once
#include "game/frontend/draw2d.h"

class CompFile;
class DecideParts;
class KdPad;
class ScreenFade;
class TitlePlate;
class TlMultiModelData;

// The boot set-up screen: its two captions and a debug-font line for 11 frames, or until OK.
inline constexpr s32 kSetUpFrames = 10;  // frames counted down before the last one
class SetUp : public TlTask {
 public:
  explicit SetUp(TlTask* parent);
  ~SetUp() override = default;
  void Main() override;
  void Draw() override;

  s32 GetCounter() const { return _counter; }

 private:
  s32 _mode = 0;
  s32 _counter = kSetUpFrames;
};

// The end-of-demo screen: a full-screen picture between fades, held 240 frames in its boot form
// (1, the rating notice "rating.tlx"), until a button in its end form (0, "demoend.tlx").
enum : s32 {
  DEMO_END_REQUEST = 0,
  DEMO_END_LOADING = 1,
  DEMO_END_SET_UP = 50,
  DEMO_END_FADE_OUT = 150,
  DEMO_END_FADE_IN = 200,
  DEMO_END_SHOW = 201,
  DEMO_END_KILL = 9999,
};
inline constexpr s32 kDemoEndHoldFrames = 240;
inline constexpr s16 kDemoEndFadeFrames = 30;
// The picture: texture 0 (1024 x 512) of the package, at the screen's top-left, 640 x 480.
extern TexBoard _demoend_board;

class DemoEnd : public TlTask {
 public:
  DemoEnd(TlTask* parent, u8 form);
  // Deletes the model package and frees the file's image.
  ~DemoEnd() override;
  void Main() override;
  void Draw() override;
  // Not while its file request runs: the file service writes the image into the task.
  int QueryDestroy() override;

  u8 GetForm() const { return _form; }
  s32 GetMode() const { return _mode; }
  s32 GetHold() const { return _hold; }
  TlMultiModelData* GetPackage() const { return _package; }

 private:
  // Kills a running fade, then fades in (mode 0) or out (mode 1) from or to black.
  void _CreateScreenFade(u8 mode, s16 frames);
  bool _CheckScreenFadeEnd();
  void _SetUp();
  const char* _FileName() const;

  s32 _mode = DEMO_END_REQUEST;
  s32 _hold = kDemoEndHoldFrames;
  [[maybe_unused]] TlTask* _parent;
  ScreenFade* _fade = nullptr;
  u32 _fade_id = 0;
  s32 _request = 0;
  void* _file = nullptr;
  u8 _form;
  TlMultiModelData* _package = nullptr;
};

// The title hub: loads its package from entry 0 of the resident archive and the screens' sound
// bank, shows the press-start screen and the main menu, and starts the game sequence (or the
// options or extras menu) as its child. Ends when the player leaves or the started game has ended.
enum : s32 {
  TITLE_MODE_LOAD = 0,
  TITLE_MODE_ARCHIVE = 1,
  TITLE_MODE_SOUND_BANK = 2,
  TITLE_MODE_DECODE = 3,
  TITLE_MODE_SET_UP = 50,
  TITLE_MODE_LEAVE = 153,
  TITLE_MODE_CHILD_FADE = 154,
  TITLE_MODE_CHILD_START = 155,
  TITLE_MODE_START = 200,
  TITLE_MODE_RUN = 201,
  TITLE_MODE_CHILD = 401,
  TITLE_MODE_KILL = 9999,
};
// Title phases.
enum : s32 { TITLE_PHASE_PRESS_START = 0, TITLE_PHASE_MENU = 1 };
// Menu rows.
enum : s32 {
  TITLE_ROW_START = 0,
  TITLE_ROW_DIFFICULTY = 1,
  TITLE_ROW_CHARACTER = 2,
  TITLE_ROW_CONTINUE = 3,
  TITLE_ROW_EXTRAS = 4,
  TITLE_ROW_OPTIONS = 5,
  TITLE_ROW_EXIT = 6,
  TITLE_ROWS = 7,
};
inline constexpr int TITLE_BOARDS = 24;
inline constexpr int TITLE_PLATE_SLOTS = 20;
inline constexpr s32 kTitleIdleFrames = 1200;
inline constexpr s16 kTitleFadeFrames = 30;
inline constexpr u8 kTitleGreyFull = 255, kTitleGreyDecided = 128;
// Game status bits the hub sets: leaving the title, and the idle exit's two.
inline constexpr u32 kTitleStatusLeave = 0x400000u;
inline constexpr u32 kTitleStatusIdle = 0x8000000u, kTitleStatusIdleDemo = 0x200000u;

// The screen layout: texture 0 of the title package, a 1024 x 512 atlas, and its logo texture 1
// (512 x 256) for row 23.
extern TexBoard _title_board[TITLE_BOARDS];

// 1 for the rows the menu lets the cursor stop on (start and exit), else 0.
int CheckValidMenu(int row);

class MainTitle : public TlTask {
 public:
  explicit MainTitle(TlTask* parent);
  // Deletes the plates and the selection bar, the model package and the buffers it holds.
  ~MainTitle() override;
  MainTitle(const MainTitle&) = delete;
  MainTitle& operator=(const MainTitle&) = delete;
  void Main() override;
  void Draw() override;
  // Not while a file request or decode writes into the task.
  int QueryDestroy() override;

  void RequestMainTheme();
  void ResetAutoLoopCounter() { _idle = kTitleIdleFrames; }
  // Idle time is not counted: the idle exit waits for a caller that sets the counter.
  void DecLoopCounter() {}
  void SetAutoLoopCounter(s32 frames) { _idle = frames; }

  s32 GetMode() const { return _mode; }
  s32 GetRow() const { return _row; }
  s32 GetPhase() const { return _phase; }
  s32 GetStep() const { return _step; }
  s32 GetAutoLoopCounter() const { return _idle; }
  u8 GetGreyLevel() const { return _grey; }
  u32 GetChildId() const { return _child ? _child_id : 0; }
  TitlePlate* GetPlate(int slot) const { return _plates[slot]; }
  DecideParts* GetDecideParts() const { return _bar; }
  ScreenFade* GetScreenFade() const { return _fade; }
  u32 GetScreenFadeId() const { return _fade_id; }
  TlMultiModelData* GetPackage() const { return _package; }

 private:
  void _Title1();
  void _Title2();
  // Up and Down, the decision and Cancel of the menu's step 3.
  void _Title2Input();
  // The chosen row's own work; false for a row that refuses the decision.
  bool _DecideRow();
  void _ChildStart();
  void _ChildEnded();
  // Hands the hub to its child (or back to the menu when the child could not be made).
  void _SubModeEntry_Game(TlTask* child);
  // Frees the package and back to mode 0 with the menu to follow: the resources are reloaded.
  void _ReturnToMenu();
  void _FreePackage();
  void _FreeBank();
  void _DataDecode();
  void _SetUpPackage();
  void _ReportOnce(u32 bit, const char* text);

  void _CreateScreenFade(u8 mode, s16 frames);
  bool _CheckScreenFadeEnd();
  void _DeletePlateRsc();
  void _KillDecideParts();
  void _CallDecideParts();
  void _ExitMainTitle();
  // Step 3's idle check: with the counter run out, the hub leaves (step 5); true then.
  bool _IdleExit();
  // Step 5: once the fade-out has ended, the plates go and the hub waits to end its sound.
  void _LeaveAfterFade();
  void _ModeChangeToTitle1(int keep);
  void _ModeChangeToTitle2(int keep);
  TitlePlate* _NewPlate(int slot, int board, u8 sort, int blend);
  void _SetUpTitle2Parts();
  void _SwitchTitle2Parts();
  void _ExitTitle2Parts();
  void _DrawWallPaper();
  void _DrawDebug();
  VdTexture* _Texture() const;

  s32 _mode = TITLE_MODE_LOAD;
  s32 _row = 0;
  s32 _phase = TITLE_PHASE_PRESS_START;
  s32 _step = 0;
  s32 _skip = 0;
  s32 _child = 0;
  u32 _child_id = 0;
  [[maybe_unused]] TlTask* _parent;
  [[maybe_unused]] KdPad* _pad;
  CompFile* _reader = nullptr;
  u32 _decode_id = 0;
  bool _decoding = false;
  TitlePlate* _plates[TITLE_PLATE_SLOTS] = {};
  u32 _plate_ids[TITLE_PLATE_SLOTS] = {};
  DecideParts* _bar = nullptr;
  u32 _bar_id = 0;
  ScreenFade* _fade = nullptr;
  u32 _fade_id = 0;
  void* _archive = nullptr;
  u32 _archive_request = 0;
  s32 _bank_request = -1;
  void* _decoded = nullptr;
  TlMultiModelData* _package = nullptr;
  void* _bank = nullptr;
  bool _bank_kept = false;
  u8 _grey = kTitleGreyFull;
  s32 _idle = kTitleIdleFrames;
  u8 _playing_level = 1;
  u8 _playing_pc = 0;
  u8 _decided = 0;
  u32 _reported = 0;
};

class movieTask;

// The title movie: one of four movies chosen from the game status, played by a movie task
// under a square screen aspect.
class TitleMovie : public TlTask {
 public:
  explicit TitleMovie(TlTask* parent);
  ~TitleMovie() override;
  void Main() override;
  void Draw() override {}

  s32 GetState() const { return _state; }
  u32 GetMovieId() const { return _movie_id; }

 private:
  s32 _state = 0;
  movieTask* _movie = nullptr;
  f32 _aspect[2] = {1.0f, 1.0f};
  u32 _movie_id = 0;
  s32 _startup = 600;
};
