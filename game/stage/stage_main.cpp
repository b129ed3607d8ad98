// The stage task: resident archive and sound banks, the stage control's start, the stage title,
// the player's stand-by and fade-in, play with the pause and game-over menus, restart, sleep and
// end, with the end code written to the creator.
#include "game/stage/stage_main.h"

#include <algorithm>

#include "game/comp_file.h"
#include "game/debug_menu.h"
#include "game/etc_util.h"
#include "game/file_failures.h"
#include "game/frontend/title_plate.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/sequence/demo_camera.h"
#include "game/sequence/score.h"
#include "game/sequence/seq_sheet.h"
#include "game/stage/enemy_set.h"
#include "game/stage/stage_chara.h"
#include "game/stage/stage_info.h"
#include "game/stage/stage_seams.h"
#include "game/stage/stage_view.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "launcher/launcher.h"
#include "tl/tl_model_data.h"

namespace {

// Rows of stages 1 to 4, 5 to 7, 8, then stage 9's 24 areas.
constexpr StageTitleRow Row(s16 stage, u16 area, u8 mode, u8 camera) { return {stage, area, mode, camera}; }

}  // namespace

// Both searches stop at the row with stage -1, so new rows go in front of it. The third value
// picks the title: 0 none, 1 the stage title board, 2 the extra-stage boards. The fourth is a
// motion index in the title package: stage 1 area 1 shows no title but plays motion 1.
const StageTitleRow _stage_title[STAGE_TITLE_ROWS + 1] = {
    Row(1, 0, 1, 0), Row(1, 1, 0, 1), Row(1, 2, 1, 0), Row(1, 3, 0, 1),
    Row(2, 0, 1, 0), Row(2, 1, 0, 1), Row(2, 2, 1, 0), Row(2, 3, 0, 1),
    Row(3, 0, 1, 0), Row(3, 1, 0, 1), Row(3, 2, 1, 0), Row(3, 3, 0, 1),
    Row(4, 0, 1, 0), Row(4, 1, 0, 1), Row(4, 2, 1, 0), Row(4, 3, 0, 1),
    Row(5, 0, 1, 0), Row(5, 1, 0, 1), Row(5, 3, 1, 0),
    Row(6, 0, 1, 0), Row(6, 1, 0, 1), Row(6, 3, 1, 0),
    Row(7, 0, 1, 0), Row(7, 1, 0, 1), Row(7, 3, 1, 0),
    Row(8, 0, 1, 0), Row(8, 2, 1, 0), Row(8, 3, 0, 1),
    Row(9, 0, 2, 0),   Row(9, 1, 2, 1),   Row(9, 2, 2, 2),   Row(9, 3, 2, 3),   Row(9, 4, 2, 4),
    Row(9, 5, 2, 5),   Row(9, 6, 2, 6),   Row(9, 7, 2, 7),   Row(9, 8, 2, 8),   Row(9, 9, 2, 9),
    Row(9, 10, 2, 10), Row(9, 11, 2, 11), Row(9, 12, 2, 12), Row(9, 13, 2, 13), Row(9, 14, 2, 14),
    Row(9, 15, 2, 15), Row(9, 16, 2, 16), Row(9, 17, 2, 17), Row(9, 18, 2, 18), Row(9, 19, 2, 19),
    Row(9, 20, 2, 20), Row(9, 21, 2, 21), Row(9, 22, 2, 22), Row(9, 23, 2, 23),
    Row(-1, 0, 0, 0),
};

namespace {

// The common 2D texture is 512 x 256; the title texture 256 x 256.
constexpr u16 kSysTexW = 512, kSysTexH = 256;
constexpr u16 kExTexW = 256, kExTexH = 256;

// x and y place the board on the screen, u and v are its corner in the texture, and w and h serve
// both, so a board is drawn at the size it has in the texture.
constexpr TexBoard Sys(u16 x, u16 y, u16 u, u16 v, u16 w, u16 h) {
  return {0, 0, 0, kSysTexW, kSysTexH, 0, x, y, u, v, w, h};
}
constexpr TexBoard Ex(u16 x, u16 y, u16 u, u16 v, u16 w, u16 h) {
  return {0, 0, 0, kExTexW, kExTexH, 0, x, y, u, v, w, h};
}

// Extra-stage area numbers: 32 x 16 cells, eight to a row from v 128.
constexpr TexBoard ExNumber(int n) {
  // For n = 10 the cell is at u = 32 * 2 = 64, v = 128 + 16 = 144. The last one used, n = 22, is
  // at u 192, v 160, still inside the 256 x 256 texture.
  return Ex(304, 264, static_cast<u16>(32 * (n % 8)), static_cast<u16>(128 + 16 * (n / 8)), 32, 16);
}

// Board numbers of the system table.
enum : int {
  // The numbers index _system_spr, so both must keep the same order. The menus also do arithmetic
  // on them: each opens five boards in a row, from kBoardRestart or kBoardRetry, and adds the
  // cursor to a board number to find its line.
  kBoardPauseHead = 0,
  kBoardTitle = 1,
  kBoardRestart = 2,
  kBoardQuit = 3,
  kBoardReturn = 4,
  kBoardYes = 5,
  kBoardNo = 6,
  kBoardBar = 7,
  kBoardCaption = 8,
  kBoardPauseCaption = 9,
  kBoardLetterTop = 10,
  kBoardLetterBottom = 11,
  kBoardOverHead = 12,
  kBoardRetry = 13,
  kBoardOverQuit = 14,
  kBoardOverYes = 15,
  kBoardOverNo = 16,
  kBoardOverCaption = 17,
  kBoardQuestion = 18,
};

// Plate slots: the menus use 0 to 4, the title 0 to 2, the letterbox 10 and 11.
constexpr int kSlotLetterTop = 10, kSlotLetterBottom = 11;

constexpr f32 kMenuZ = -1.02f;
constexpr u8 kMenuSort = 137;
constexpr f32 kTitleZ = -1.03f;
constexpr u8 kTitleSort = 129;
constexpr f32 kLetterZ = -1.02f;
constexpr u8 kLetterSort = 129;
constexpr int kMenuBlend = 3;
constexpr f32 kHeadingZ = -1.01f;
constexpr u8 kHeadingSort = 138;
constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr u8 kMenuCoverAlpha = 150;
constexpr f32 kMenuCoverZ = -1.03f;
constexpr u8 kMenuCoverSort = 136;
constexpr f32 kCoverZ = -1.0f;
constexpr u8 kCoverSort = 250;

constexpr f32 kCursorIdleWidth = 15.0f;
constexpr f32 kCursorMaxWidth = 100.0f;
// The y of the "no" board in both menus, where the bar rests when a confirmation opens. It must
// move together with those two rows of _system_spr.
constexpr s16 kConfirmNoY = 353;

// The hold and the fade-out of a title add up to 60 + 60 = 120 frames, the same as the wait
// without a title, so both routes reach the fade to black after equal time.
constexpr s16 kTitleFrames = 60;
constexpr s16 kNoTitleFrames = 120;
constexpr s16 kTitleFadeFrames = 60;
constexpr s16 kBlackFrames = 60;
constexpr s16 kFadeInFrames = 25;
constexpr s16 kMenuFadeFrames = 25;
constexpr s16 kBgmFadeFrames = 300;
constexpr s16 kAlphaMax = 255;

// Archive entries.
constexpr u32 kEntryCommon = 2;
constexpr u32 kEntryHpInfo = 5;
constexpr int kEntryTitleFirst = 6, kEntryTitleLast = 22;
enum : int { kDecodeCommon = 0, kDecodeTitle = 1, kDecodeHp = 2, kDecodeSlots = 3 };

// Sound effects of the menus.
constexpr s16 kSeMove = 0, kSeDecide = 2, kSeCancel = 4, kSePause = 11;
constexpr s8 kSeVolume = 127;

constexpr const char* kGameOverMusic = "game_over_1.adx";

// System data status bit: the spell stock never runs out. Game status bit: the player's debug
// lines.
constexpr u32 kSysDatEndlessSpell = 1u << 16;
constexpr u32 kGameStatusPlayerPrint = 1u << 4;

constexpr s16 kSpecialStage = 8, kSpecialArea = 3;
constexpr s16 kExtraStageArea = 23;

// Vibration may still be paused from the pause menu. It is resumed first so that the paused state
// does not carry over, then everything is stopped.
void VibrationOff() {
  ResumePadVib();
  PadVibStopAll();
}

}  // namespace

// The letterbox boards are wider than the texture and wrap round it: they read rows 248 to 255 and
// 0 to 81 across its whole width, which therefore hold nothing; the menu boards lie between. The
// game-over prompt shares the pause menu's "quit", "yes" and "no"; the question line is never
// drawn (only its y is read).
TexBoard _system_spr[STAGE_SYSTEM_SPR_NUM] = {
    Sys(200, 152, 0, 152, 240, 64),    // pause heading
    Sys(192, 172, 256, 0, 256, 128),   // stage title (on the title package's texture)
    Sys(273, 281, 240, 152, 126, 22),  // restart
    Sys(273, 305, 366, 152, 126, 22),  // quit
    Sys(273, 353, 240, 174, 126, 22),  // return to game
    Sys(273, 329, 384, 88, 78, 22),    // yes
    Sys(273, 353, 384, 110, 78, 22),   // no
    Sys(244, 288, 240, 196, 190, 22),  // cursor bar
    Sys(520, 411, 0, 216, 102, 22),    // caption under both menus
    Sys(16, 411, 102, 216, 86, 22),    // pause caption
    Sys(0, 0, 504, 248, 640, 48),      // letterbox top
    Sys(0, 368, 504, 248, 640, 90),    // letterbox bottom
    Sys(128, 152, 0, 88, 384, 64),     // game-over heading
    Sys(273, 305, 366, 174, 126, 22),  // retry
    Sys(273, 353, 366, 152, 126, 22),  // quit
    Sys(273, 329, 384, 88, 78, 22),    // yes
    Sys(273, 353, 384, 110, 78, 22),   // no
    Sys(16, 411, 240, 218, 86, 22),    // game-over caption
    Sys(273, 281, 326, 218, 126, 22),  // question line
};

// Index 0 is the heading, 1 the line for numbered areas, 2 the line for area 23, and the area
// numbers follow from index 3. _TitleSetUp relies on this with area + 3, so area 22 reads the last
// entry, 25.
TexBoard _exstage_spr[STAGE_EXSTAGE_SPR_NUM] = {
    Ex(192, 160, 0, 0, 256, 64),   Ex(192, 224, 0, 64, 256, 32), Ex(192, 224, 0, 96, 256, 32),
    ExNumber(0),  ExNumber(1),  ExNumber(2),  ExNumber(3),  ExNumber(4),  ExNumber(5),  ExNumber(6),
    ExNumber(7),  ExNumber(8),  ExNumber(9),  ExNumber(10), ExNumber(11), ExNumber(12), ExNumber(13),
    ExNumber(14), ExNumber(15), ExNumber(16), ExNumber(17), ExNumber(18), ExNumber(19), ExNumber(20),
    ExNumber(21), ExNumber(22),
};

// --- construction, table searches, public operations ---

StageMain::StageMain(TlTask* parent, s16 stage, s16 area, s16 local, s16 start_mode, u16* end_code)
    : TlTask(parent) {
  // Must come first: it creates the _info that the lines below fill in.
  _ResetField();
  _mode = _prev_mode = start_mode;
  _end_code = end_code;
  // Failures counted before this task began are not its own; _LoadFailed reacts only to a count
  // that differs from this mark.
  _failed_mark = FileFailureCount();
  // Event and normal starts begin with every switch cleared. A debug start keeps the default
  // status of StageInfo, which the debug menu then edits.
  if (start_mode == STAGE_START_EVENT || start_mode == STAGE_START_EVENT_SLEEP) {
    _event = 1;
    _info->ClearStatus();
  } else if (start_mode == STAGE_START_NORMAL || start_mode == STAGE_START_NORMAL_SLEEP) {
    _info->ClearStatus();
  }
  _info->SetStageNo(stage);
  _info->SetAreaNo(area);
  _info->SetLocalNo(local);
  // Kept beside _info because they outlive it: a restart refills the new info from them, and the
  // destructor and _StageNo read them once _info is gone.
  _stage = stage;
  _area = area;
  _local = local;
  // Remembers which secret items were already held, so that _ResetSecretItems takes back only
  // those gained during this stage. _ResetField leaves it alone, so a restart still compares with
  // the first start.
  for (int i = 0; i < STAGE_SECRET_ITEMS; ++i) _secret[i] = CheckSecretItem(static_cast<s16>(i));
}

// Overwrites pointers without freeing what they point to, so it may run only on a new object or
// after _ChildCleanUp(false). The mode, end code, stage numbers and failure mark are left as they
// are.
void StageMain::_ResetField() {
  _phase = STAGE_MAIN_ENTRY;
  _sub = 0;
  _info = new StageInfo;
  _cntl_local = 0;
  _cntl = nullptr;
  _player_task = nullptr;
  _enemy_set = nullptr;
  _enemy_set_id = 0;
  std::fill(std::begin(_msg_data), std::end(_msg_data), 0u);
  _archive_id = 0;
  _archive = nullptr;
  _comp = nullptr;
  // This value marks a slot for which no decode has been queued; _ChildCleanUp puts it back once a
  // slot is done with.
  std::fill(std::begin(_decode_id), std::end(_decode_id), 0xFFFFFFFFu);
  _decoded = nullptr;
  _common = _title = nullptr;
  std::fill(std::begin(_plate), std::end(_plate), nullptr);
  _cursor = nullptr;
  _cursor_id = 0;
  _menu = _confirm = 0;
  _pause_ok = 0;
  _cover.Clear();
  _demo_camera = nullptr;
  _debug_camera = nullptr;
  _manual_camera = 0;
  _cursol_id = 0;
  _debug_menu_id = 0;
  _title_count = 0;
  _event = 0;
  _ready = 0;
}

StageMain::~StageMain() {
  // The total time is not added to here: the frame loop counts every frame of play into it as
  // the frame ends, and adding the play time again would count it twice.
  if (!_event) scoreCountCleartime(GetGlobalTime(), _stage, _area, 0);
  _ChildCleanUp(false);
}

// A pair without a row gives 0, which means no title. The cast turns a negative area into a large
// number that matches no row: -1 becomes 65535.
int StageMain::CheckStageTitleMode(s16 stage, s16 area) {
  for (const StageTitleRow* r = _stage_title; r->stage >= 0; ++r) {
    if (r->stage == stage && r->area == static_cast<u16>(area)) return r->title_mode;
  }
  return 0;
}

// An unlisted pair gets motion 0, not an error, so the demo camera is still tried for it.
int StageMain::GetStageTitleDemoCamera(s16 stage, s16 area) {
  for (const StageTitleRow* r = _stage_title; r->stage >= 0; ++r) {
    if (r->stage == stage && r->area == static_cast<u16>(area)) return r->camera;
  }
  return 0;
}

// Compares the pointer with the registered control without dereferencing it, so it works after the
// control has been deleted. Use this instead of _cntl wherever a frame may have passed; once the
// registration differs, the pointer is dropped for good.
StageCntl* StageMain::GetStageCntl() {
  // The stage control removes its registration when it is deleted.
  if (_cntl && GetStageCntlRoot() != _cntl) _cntl = nullptr;
  return _cntl;
}

// Asking for the current mode changes nothing but _prev_mode. An event mode switches the running
// control in place and leaves the phase alone, while a normal mode sends the task back to its
// entry phase, where _CreateStageCntl keeps a control that is still alive.
void StageMain::ModeChangeStart(s16 mode) {
  _prev_mode = _mode;
  _mode = mode;
  if (mode == _prev_mode) return;
  StageCntl* c = GetStageCntl();
  switch (mode) {
    case STAGE_START_EVENT:
    case STAGE_START_EVENT_SLEEP:
      if (c) {
        if (mode == STAGE_START_EVENT_SLEEP)
          c->ChangeModeToEvent2();
        else
          c->ChangeModeToEvent();
      }
      _event = 1;
      break;
    case STAGE_START_NORMAL:
    case STAGE_START_NORMAL_SLEEP:
      _event = 0;
      // The start-up runs again, so only failures from here on may end it.
      _failed_mark = FileFailureCount();
      _phase = STAGE_MAIN_ENTRY;
      _sub = 0;
      if (_info) _info->ClearStatus();
      break;
    default:
      break;
  }
}

void StageMain::SetCoverStageCntl() {
  if (StageCntl* c = GetStageCntl()) c->SetCover();
}

void StageMain::SetFadeInStageCntl() {
  if (StageCntl* c = GetStageCntl()) c->SetFadeIn();
}

// The info comes first because the debug menu changes the numbers there; the constructor's copy
// answers once the info has been deleted.
s16 StageMain::_StageNo() const { return _info ? _info->GetStageNo() : _stage; }
s16 StageMain::_AreaNo() const { return _info ? _info->GetAreaNo() : _area; }

// In this one area _NormalPlay neither fades the start-up music out nor starts the area's own
// track.
bool StageMain::_Special() const { return _StageNo() == kSpecialStage && _AreaNo() == kSpecialArea; }

// --- the frame ---

bool StageMain::_LoadFailed() {
  // Relies on the numeric order of the phases: what lies between entry and play is loading, and so
  // is normal play until its stand-by steps reach 100. After that a failed file no longer ends the
  // stage.
  const bool loading = (_phase > STAGE_MAIN_ENTRY && _phase < STAGE_MAIN_PLAY) ||
                       (_phase == STAGE_MAIN_PLAY && !_event && _sub < 100);
  if (!loading) return false;
  if (FileFailureCount() == _failed_mark) return false;
  // The file itself has been named by the file service, the area or the player's loader.
  KdErrorPrint("stage %d-%d: a file it needs could not be loaded; it ends with code %u.", _StageNo(), _AreaNo(),
               static_cast<unsigned>(STAGE_END_LOAD_FAILED));
  if (_end_code) *_end_code = STAGE_END_LOAD_FAILED;
  launcher::ReportRunFailed();
  // Main calls this before its switch, so _End runs in the same frame and no start-up step gets to
  // work with the missing file.
  _phase = STAGE_MAIN_END;
  return true;
}

// Runs one phase per frame; a phase set here takes effect on the next call. The clock is stopped
// on entry every frame and only _NormalPlay starts it again while the player lives, so loading,
// menus and sleep are not counted as play time.
void StageMain::Main() {
  StopGlobalTimeCount();
  _LoadFailed();
  switch (_phase) {
    case STAGE_MAIN_ENTRY:
      if (_event) {
        _sub = 0;
        _info->SetStatus(STAGE_INFO_EVENT_STATUS);
        _phase = STAGE_MAIN_SOUND;
      } else if (_mode == STAGE_START_DEBUG) {
        _DebugMenuStart();
      } else {
        _sub = 0;
        _RequestArchive();
      }
      break;
    case STAGE_MAIN_ARCHIVE:
      if (CheckFileLoadEnd(_archive_id)) {
        SetStationedData(_archive);
        _StartDecode();
        _phase = STAGE_MAIN_SOUND;
      }
      break;
    case STAGE_MAIN_SOUND:
      _SoundStartUp();
      break;
    case STAGE_MAIN_INIT:
      if (_event)
        _EventStartUp();
      else
        _NormalStartUp();
      break;
    case STAGE_MAIN_PLAY:
      if (_event)
        _EventPlay();
      else
        _NormalPlay();
      // Runs after the play step, so a death that sets _sub to 250 opens the game-over phase in
      // the same frame.
      _ExitCheck();
      break;
    case STAGE_MAIN_PAUSE:
      _PauseMenu();
      // The menu only asks the stage control to end. This check waits until the control is gone
      // and then carries out the choice left in _sub.
      _EndCheck();
      break;
    case STAGE_MAIN_GAME_OVER:
      _GameOverMenu();
      _EndCheck();
      break;
    case STAGE_MAIN_RESTART:
      _Restart();
      break;
    case STAGE_MAIN_SLEEP:
      _Sleep();
      break;
    case STAGE_MAIN_SLEEPING:
      // The task stays asleep until _ready is cleared from outside; _Sleep sets it.
      if (!_ready) _Wake();
      break;
    case STAGE_MAIN_END:
      _End();
      break;
    default:
      break;
  }
  _cover.Advance();
}

void StageMain::_DebugMenuStart() {
  switch (_sub) {
    case 0:
      // The id is kept, not the pointer, because the menu kills itself on "Go" and "Back"; the
      // next step only asks whether the id still exists.
      _debug_menu_id = (new StageDebugMenu(this, _info))->GetId();
      _sub = 1;
      break;
    case 1:
      if (!CheckExist(_debug_menu_id, nullptr)) _sub = 49;
      break;
    case 49:
      // "Back" ends the task without writing an end code, so the creator's value stays as it was.
      // "Go" continues with the same archive request as a normal start.
      if (_info->CheckStatus(STAGE_INFO_BACK)) {
        _phase = STAGE_MAIN_END;
      } else {
        _sub = 0;
        _RequestArchive();
      }
      break;
    default:
      break;
  }
}

// A result of 0 means that there is nothing to wait for, so decoding starts at once. Otherwise the
// archive phase polls the load and starts it later.
void StageMain::_RequestArchive() {
  if (LoadStationedData(&_archive_id, &_archive) == 0) {
    _StartDecode();
    _phase = STAGE_MAIN_SOUND;
  } else {
    _phase = STAGE_MAIN_ARCHIVE;
  }
}

void StageMain::_StartDecode() {
  // One reader serves the common, title and HP decodes in turn, so it has to live until the last
  // of them is complete.
  if (!_comp && _archive) _comp = new CompFile(_archive, COMP_STATIONED_ARCHIVE);
  _Decode(kEntryCommon, kDecodeCommon);
}

// The slots are a separate heap block, not members, because a queued decode writes its result
// through the slot's address and may outlast this task. They start null, so a slot without an
// image can be told apart.
void StageMain::_Decode(u32 entry, int slot) {
  if (!_decoded) _decoded = new void*[kDecodeSlots]{};
  _decode_id[slot] = EntryBGDecode(_comp, entry, &_decoded[slot]);
}

void StageMain::_SoundStartUp() {
  switch (_sub) {
    case 0:
      // With sound effects switched off both the sound start and the banks are skipped. Otherwise
      // this step repeats each frame until SoundStart answers 1.
      if (_info->CheckStatus(STAGE_INFO_NO_SE)) {
        _phase = STAGE_MAIN_INIT;
        _sub = 0;
      } else if (SoundStart() == 1) {
        _sub = 1;
      }
      break;
    case 1:
      StageTLTEntryPlus(_info, 1);
      _sub = 2;
      break;
    case 2:
      // The flush registers only banks that have arrived, so it waits until no file load is left;
      // an earlier call would pass over a bank still on its way.
      if (RemainFileLoadCheck() == 0) {
        _info->FlushSEBankPlus();
        _sub = 7;
      }
      break;
    case 7:
      _sub = 8;
      break;
    case 8:
      _phase = STAGE_MAIN_INIT;
      _sub = 0;
      break;
    default:
      break;
  }
}

// Turns the difficulty into the stage's third number: level 0 gives 1, level 1 gives 0, and 2 and
// 3 stay the same. A debug start keeps the number picked in the menu. The control and the enemy
// set both use this, so they agree.
s16 StageMain::_LocalForLevel(s16 local) const {
  if (_mode == STAGE_START_DEBUG) return local;
  switch (GetPlayingGameLevel()) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 2;
    case 3: return 3;
    default: return local;
  }
}

// A live control is kept, not replaced. Either way _cntl is set afterwards, which is why the
// start-up steps use it directly in the same frame.
void StageMain::_CreateStageCntl() {
  if (GetStageCntl()) return;
  _cntl_local = _LocalForLevel(_info->GetLocalNo());
  _cntl = new StageCntl(this, static_cast<u16>(_info->GetStageNo()), static_cast<u16>(_info->GetAreaNo()),
                        static_cast<u16>(_cntl_local));
}

// In debug mode the control is handed the info that the menu edited, so the switches reach it. In
// the other modes the control's own info is cleared instead.
void StageMain::_StageInfoSetUp() {
  StageCntl* c = GetStageCntl();
  if (!c) return;
  if (_mode == STAGE_START_DEBUG)
    c->SetStageInfo(_info);
  else if (c->GetStageInfo())
    c->GetStageInfo()->ClearStatus();
}

void StageMain::_EventStartUp() {
  StageCntl* c = GetStageCntl();
  switch (_sub) {
    case 0:
      _sub = 1;
      _CreateStageCntl();
      if (_mode == STAGE_START_EVENT_SLEEP)
        _cntl->ChangeModeToEvent2();
      else
        _cntl->ChangeModeToEvent();
      _StageInfoSetUp();
      break;
    case 1:
      // Once everything is loaded, _ready tells the outside that the event stage can begin. The
      // next step holds until _ready is cleared from outside, and only then is the start message
      // sent.
      if (c && RemainFileLoadCheck() == 0 && c->CheckStageAreaLoadComplete()) {
        _ready = 1;
        _sub = 2;
      }
      break;
    case 2:
      if (!_ready) _sub = 3;
      break;
    case 3:
      if (c) c->SendMsg(STAGE_MSG_START, _msg_data);
      _sub = 4;
      break;
    case 4:
      _phase = STAGE_MAIN_PLAY;
      _sub = 0;
      break;
    default:
      break;
  }
}

// Runs the start as a chain of steps, each polled once a frame: control, common textures, title
// package, HP data, letterbox and demo camera, title, fade to black. Each decode is queued only
// after the one before it has finished. The control is fetched anew each frame because it may end
// in between.
void StageMain::_NormalStartUp() {
  StageCntl* c = GetStageCntl();
  switch (_sub) {
    case 0: {
      _sub = 1;
      _CreateStageCntl();
      if (_mode == STAGE_START_NORMAL_SLEEP)
        _cntl->ChangeModeToSeq2();
      else if (_mode == STAGE_START_NORMAL)
        _cntl->ChangeModeToSeq();
      else
        _cntl->ChangeModeToDebug();
      if (_mode == STAGE_START_NORMAL || _mode == STAGE_START_NORMAL_SLEEP) {
        _cntl->GetStageInfo()->ClearStatus();
        _cntl->GetStageInfo()->SetStatus(STAGE_INFO_NO_ADX | STAGE_INFO_NO_SE);
      }
      _StageInfoSetUp();
      break;
    }
    case 1:
      if (c && RemainFileLoadCheck() == 0 && c->CheckStageAreaLoadComplete() &&
          CheckBackGroundDecodeComplete(_decode_id[kDecodeCommon])) {
        if (void* image = _Decoded(kDecodeCommon)) {
          _common = new TlMultiModelData;
          // Names the archive for whatever the loader refuses while this object is in scope, so it
          // has to be created before Load.
          const KdRefusalFile file(COMP_STATIONED_ARCHIVE);
          _common->Load(image);
        }
        // Block 1 uses entry 6 and block 17 entry 22. A block below 1 is treated as 1, and a
        // higher one is held at 22, so the entry stays within the title packages.
        const int block = std::max(1, GetBlockNo(static_cast<u16>(_StageNo()), static_cast<u16>(_AreaNo())));
        const u32 entry = static_cast<u32>(std::min(kEntryTitleLast, std::max(kEntryTitleFirst, block + 5)));
        _Decode(entry, kDecodeTitle);
        _sub = 2;
      }
      break;
    case 2:
      if (CheckBackGroundDecodeComplete(_decode_id[kDecodeTitle])) {
        if (void* image = _Decoded(kDecodeTitle)) {
          _title = new TlMultiModelData;
          const KdRefusalFile file(COMP_STATIONED_ARCHIVE);
          _title->Load(image);
        }
        _Decode(kEntryHpInfo, kDecodeHp);
        _sub = 3;
      }
      break;
    case 3:
      if (CheckSoundTransferEnd() != 0) {
        if (c) c->SendMsg(STAGE_MSG_START, _msg_data);
        // The plate slots are overwritten below without a look at what they hold, so leftovers are
        // killed first.
        _DeletePlates();
        VdTexture* tex = _common ? _common->GetTexture(0) : nullptr;
        const int boards[] = {kBoardLetterTop, kBoardLetterBottom};
        const int slots[] = {kSlotLetterTop, kSlotLetterBottom};
        for (int i = 0; i < 2; ++i) {
          _plate[slots[i]] = new TitlePlate(this, tex, &_system_spr[boards[i]], kLetterZ, kLetterSort);
          _plate[slots[i]]->SetDispMode(TitlePlate::SHOWN);
        }
        _sub = 4;
      }
      break;
    case 4:
      if (CheckStageCntlReady() == 1) {
        if (c && _title) {
          VdMotion* m = _title->GetMotion(static_cast<s16>(GetStageTitleDemoCamera(_StageNo(), _AreaNo())));
          // Without a title package or this motion there is no demo camera, and the start goes on
          // regardless.
          if (m) _demo_camera = new DemoCamera(this, c->GetVdCamera(), m);
        }
        _sub = 5;
      }
      break;
    case 5:
      // Only requests the files; the title plays meanwhile, and _NormalPlay waits for the loads to
      // finish.
      if (!_info->CheckStatus(STAGE_INFO_NO_PLAYER)) PreLoadPlayerData(_StageNo());
      _sub = 6;
      break;
    case 6:
      if (c && c->GetPhase() == STAGE_PHASE_PLAY) {
        if (_TitleSetUp()) {
          _title_count = kTitleFrames;
          _sub = 50;
        } else {
          _title_count = kNoTitleFrames;
          _sub = 51;
        }
      }
      break;
    case 50:
      // Leaves the step on the frame when the count reaches 0: from 60, the first 59 calls break
      // and the 60th goes on.
      if (_title_count > 0 && --_title_count > 0) break;
      // Stops below the letterbox slots, so the title fades while the bars stay until the screen
      // is black.
      for (int i = 0; i < kSlotLetterTop; ++i) {
        if (_plate[i]) _plate[i]->SetFadeOut(kTitleFadeFrames);
      }
      _title_count = kTitleFadeFrames;
      _sub = 51;
      break;
    case 51:
      if (_title_count > 0 && --_title_count > 0) break;
      _sub = 52;
      _SetFadeCover(STAGE_COVER_TO_BLACK, kBlackFrames);
      break;
    case 52:
      // The demo camera and plates may go only behind a fully black cover, or their removal would
      // be seen. The step also waits for the HP decode, whose result it hands over.
      if (_cover.alpha >= kAlphaMax && CheckBackGroundDecodeComplete(_decode_id[kDecodeHp])) {
        SetStationedData_HPInfo(_Decoded(kDecodeHp));
        // The image now belongs to the HP info, which _ChildCleanUp deletes by its own call. A
        // slot left filled would have it freed a second time.
        if (_decoded) _decoded[kDecodeHp] = nullptr;
        // All three decodes are complete by now, so nothing reads through the archive reader any
        // more.
        delete _comp;
        _comp = nullptr;
        _KillDemoCamera();
        _DeletePlates();
        _phase = STAGE_MAIN_PLAY;
        _sub = 0;
      }
      break;
    default:
      break;
  }
}

// Returns false when the area has no title or the package did not load; the caller then waits
// without one. Mode 2 stacks up to three boards: area 5 shows boards 0, 1 and 8, while area 23
// shows 0 and 2 without a number.
bool StageMain::_TitleSetUp() {
  const s16 area = _AreaNo();
  const int mode = CheckStageTitleMode(_StageNo(), area);
  if (mode == 0 || !_title) return false;
  VdTexture* tex = _title->GetTexture(0);
  TexBoard* boards[3] = {};
  int n = 0;
  if (mode == 2) {
    boards[n++] = &_exstage_spr[0];
    boards[n++] = &_exstage_spr[area == kExtraStageArea ? 2 : 1];
    if (area != kExtraStageArea && area >= 0 && area + 3 < STAGE_EXSTAGE_SPR_NUM) boards[n++] = &_exstage_spr[area + 3];
  } else {
    boards[n++] = &_system_spr[kBoardTitle];
  }
  for (int i = 0; i < n; ++i) {
    _plate[i] = new TitlePlate(this, tex, boards[i], kTitleZ, kTitleSort);
    _plate[i]->SetTrans(1);
    _plate[i]->SetFadeIn(kTitleFadeFrames);
  }
  return true;
}

// --- play ---

void StageMain::_EventPlay() {
  // Takes two frames to reach 100, the step at which _ExitCheck starts to watch the stage control.
  if (_sub == 0)
    _sub = 1;
  else if (_sub == 1)
    _sub = 100;
}

void StageMain::_NormalPlay() {
  StageCntl* c = GetStageCntl();
  switch (_sub) {
    case 0:
      _PlayerStandBy();
      _EnemyStandBy();
      _sub = 1;
      break;
    case 1:
      if (RemainFileLoadCheck() == 0) {
        // The player's files were requested in the step before and are handed on only when no load
        // is left.
        if (!_info->CheckStatus(STAGE_INFO_NO_PLAYER)) StageCharaFileSet();
        _sub = 2;
      }
      break;
    case 2:
      // Waits a second time, now for whatever the previous step asked for and for the enemy set,
      // so that the cover does not lift over an incomplete area.
      if (RemainFileLoadCheck() == 0 && !(c && c->CheckStatus(STAGE_CNTL_ENEMY_SET_LOADING))) {
        _SetFadeCover(STAGE_COVER_TO_CLEAR, kFadeInFrames);
        _sub = 3;
      }
      break;
    case 3:
      if (_cover.alpha < 3) {
        if (!_Special() && c) c->FadeOutADXTrack(1, kBgmFadeFrames);
        _sub = 4;
      }
      break;
    case 4:
      if (_cover.alpha == 0) {
        // The pad is enabled and the play time reset only when the cover is completely gone, so
        // the player can neither act nor lose time behind the fade.
        if (_PlayerActivation(true) == 1) ResetGlobalTimeCount();
        _sub = 100;
        if (!_Special() && c) c->BgADXStart(2);
      }
      break;
    case 100:
      if (_info->CheckStatus(STAGE_INFO_NO_PLAYER)) {
        // The manual camera: the main pad's select toggles free flight of the debug camera.
        if (CheckPadPortMode(kPadMaskSelect, 0, 0)) _manual_camera ^= 1;
        _ManualCamera();
        break;
      }
      // The clock stopped at the top of Main runs on only for a living player. Step 250 is picked
      // up by _ExitCheck in this same frame; with no player the clock simply stays stopped.
      switch (_PlayerActivation(false)) {
        case 1: StartGlobalTimeCount(); break;
        case 0: _sub = 250; break;
        default: break;
      }
      break;
    default:
      break;
  }
}

// Gives 1 for a living player, 0 for a dead one and 2 when there is no player to ask. Keeping 2
// apart from 0 prevents a missing player from being taken for a game over.
int StageMain::_PlayerActivation(bool enable_pad) {
  CStageChara* chara = GetStageCharaBase();
  if (!chara || !chara->GetPlayer()) return 2;
  if (!chara->CheckPlayerAlive()) return 0;
  if (enable_pad) StagePlayerPadEnable(chara->GetPlayer());
  return 1;
}

// Without a player a debug camera and a view cursor take over, each made only if it is not already
// there. The cursor belongs to the stage control and can end with it, so it is looked up by id.
void StageMain::_PlayerStandBy() {
  StageCntl* c = GetStageCntl();
  if (_info->CheckStatus(STAGE_INFO_NO_PLAYER)) {
    if (!_debug_camera) _debug_camera = new DebugCamera(GetStageCntlCamera(), GetMainPad(), nullptr);
    if (c && !(_cursol_id && Search(_cursol_id, nullptr))) {
      _cursol_id = (new StageViewCursol(c, nullptr))->GetId();
    }
    return;
  }
  StageCharaFileLoadRequest();
  _player_task = StageCreateViewPlayer(this, GetPlayerTldName());
}

// Until free flight is toggled on, the camera is set to the cursor's view every frame. In free
// flight, or when the cursor is gone, it carries on from its last pose; Exec runs in both cases.
void StageMain::_ManualCamera() {
  if (!_debug_camera) return;
  auto* cursor = dynamic_cast<StageViewCursol*>(_cursol_id ? Search(_cursol_id, nullptr) : nullptr);
  if (!_manual_camera && cursor) {
    KdPoint eye, target;
    cursor->GetCameraPos(&eye, &target);
    // The camera looks along the opposite of its angles' unit vector: aim them from the target
    // back to the eye.
    KdRotation r{};
    EtcGetAngXYbyPosToMPos(&r, &target, &eye);
    _debug_camera->ExternalRotSet(&r);
    _debug_camera->ExternalPosSet(&eye, &target);
  }
  _debug_camera->Exec();
}

void StageMain::_EnemyStandBy() {
  // Switching the player off leaves the enemies out as well.
  if (_info->CheckStatus(STAGE_INFO_NO_PLAYER | STAGE_INFO_NO_ENEMY)) return;
  StageCntl* c = GetStageCntl();
  if (!c) return;
  u16 stage = 0, area = 0, local = 0;
  c->GetCrntStageNo(&stage, &area, &local);
  // The third number follows the difficulty as the stage control's does.
  _enemy_set = new EnemySet(c, nullptr, static_cast<s16>(stage), static_cast<s16>(area), _LocalForLevel(_info->GetLocalNo()), -1);
  _enemy_set_id = _enemy_set->GetId();
}

// Decides when play stops, by the step _NormalPlay or _EventPlay has reached. At 100 the order
// matters: a missing control, then sleep, then a finished block come before the pause button, so a
// stage that is ending cannot be paused.
void StageMain::_ExitCheck() {
  StageCntl* c = GetStageCntl();
  switch (_sub) {
    case 250:
      _GameOverMusic();
      _sub = 0;
      _phase = STAGE_MAIN_GAME_OVER;
      VibrationOff();
      if (c) {
        c->PauseChild();
        c->PauseSE();
      }
      _menu = 0;
      break;
    case 100:
      if (!c) {
        _phase = STAGE_MAIN_END;
        break;
      }
      if (c->CheckStatus(STAGE_CNTL_SLEEPING)) {
        _phase = STAGE_MAIN_SLEEP;
        break;
      }
      if (c->CheckStatus(STAGE_CNTL_BLOCK_FINISHED) && !c->CheckStatus(STAGE_CNTL_EXIT_PRESENT)) {
        c->SendMsg(STAGE_MSG_END_FADE, _msg_data);
        // From here the task only waits for the control to disappear or fall asleep. _NormalPlay
        // has no such step, so the clock stays stopped meanwhile.
        _sub = 350;
        break;
      }
      // An event stage has no pause menu.
      if (_event) break;
      // No pause while the stage is ending or a file is still loading.
      _pause_ok = !c->CheckStatus(STAGE_CNTL_ENDING) && RemainFileLoadCheck() == 0;
      if (_pause_ok && CheckPadSTART(0)) {
        SoundRequest(kSePause, kSeVolume, 0);
        AllAdxPauseVolume();
        PausePadVib();
        _sub = 0;
        _phase = STAGE_MAIN_PAUSE;
        c->PauseChild();
        c->PauseSE();
        // The menu opens on "return to game" and a confirmation on "no", so pressing OK repeatedly
        // by mistake does not restart or quit.
        _menu = 2;
        _confirm = 1;
      }
      break;
    case 350:
      if (!c)
        _phase = STAGE_MAIN_END;
      else if (c->CheckStatus(STAGE_CNTL_SLEEPING))
        _phase = STAGE_MAIN_SLEEP;
      break;
    default:
      break;
  }
}

// Requests the music exactly once, on the first free track of 0, 1 and 2, and fades out the other
// busy ones. With track 0 busy and 1 free, track 0 fades and the music plays on 1.
void StageMain::_GameOverMusic() {
  bool requested = false;
  if (AdxIsFreeTrack(0)) {
    AdxRequest(kGameOverMusic, 0, 1, 0);
    requested = true;
  } else {
    AdxSetFadeOut(0, kBgmFadeFrames);
  }
  if (!AdxIsFreeTrack(1)) {
    AdxSetFadeOut(1, kBgmFadeFrames);
  } else if (!requested) {
    AdxRequest(kGameOverMusic, 0, 1, 1);
    requested = true;
  }
  if (AdxIsFreeTrack(2)) {
    if (!requested) AdxRequest(kGameOverMusic, 0, 1, 2);
  } else if (!requested) {
    // With all three tracks busy the last is cut off instead of faded, because a fading track
    // would not be free for the request that follows.
    AdxTrackDelete(2);
    AdxRequest(kGameOverMusic, 0, 1, 2);
  } else {
    AdxSetFadeOut(2, kBgmFadeFrames);
  }
}

// --- menus ---

TitlePlate* StageMain::_MenuPlate(int i, int board) {
  // The new plate replaces the slot's pointer without killing an old one, so the slot must be
  // empty. A missing common package passes a null texture instead of stopping the menu.
  VdTexture* tex = _common ? _common->GetTexture(0) : nullptr;
  auto* p = new TitlePlate(this, tex, &_system_spr[board], kMenuZ, kMenuSort);
  p->SetTrans(1);
  p->SetBlendMode(kMenuBlend);
  _plate[i] = p;
  return p;
}

void StageMain::_Light(int slot, bool lit) { _Show(slot, lit ? TitlePlate::SHOWN : TitlePlate::DIM); }

void StageMain::_Show(int slot, u8 mode) {
  if (_plate[slot]) _plate[slot]->SetDispMode(mode);
}

// Brings the bar back to rest after a decision has made it grow, so the next decision starts from
// the idle width.
void StageMain::_CursorIdle(s16 y) {
  if (!_cursor) return;
  _cursor->SetActMode(DecideParts::ACT_OVER);
  _cursor->SetWidth(kCursorIdleWidth);
  _cursor->SetPosY(y);
}

// Only starts the bar's growth. The menus move to a waiting step, and act on the choice when
// CursorActOver reports the end.
void StageMain::_CursorDecide() {
  SoundRequest(kSeDecide, kSeVolume, 0);
  if (_cursor) _cursor->SetActMode(DecideParts::ACT_GROW);
}

// The cursor does not wrap: a move past 0 or max is dropped without a sound. When up and down are
// both pressed, up wins.
void StageMain::_MoveCursor(s16* cursor, s16 max) {
  s16 next = *cursor;
  if (CheckPadUp(0)) next = static_cast<s16>(next - 1);
  else if (CheckPadDown(0)) next = static_cast<s16>(next + 1);
  if (next == *cursor || next < 0 || next > max) return;
  *cursor = next;
  SoundRequest(kSeMove, kSeVolume, 0);
}

namespace {
// A missing cursor counts as finished, otherwise a menu would wait for it forever.
bool CursorActOver(const DecideParts* cursor) { return !cursor || cursor->CheckActOver(); }
s16 BoardY(int board) { return static_cast<s16>(_system_spr[board].y); }
// The distance that moves a board to the question line at y 281: the pause menu's "quit" at 305
// gives -24, the game-over one at 353 gives -72.
f32 QuestionOffset(int board) { return static_cast<f32>(_system_spr[kBoardQuestion].y) - _system_spr[board].y; }
}  // namespace

// Rebuilds the top level after a refused confirmation. The offset of plate 1 has to be undone,
// since confirming "quit" moved it up to the question line.
void StageMain::_PauseTop() {
  _menu = 2;
  _confirm = 1;
  _Light(0, false);
  _Light(1, false);
  if (_plate[1]) _plate[1]->SetDrawOffsetHeight(0.0f);
  _Light(2, true);
  _Show(3, TitlePlate::HIDDEN);
  _Show(4, TitlePlate::HIDDEN);
  _CursorIdle(BoardY(kBoardRestart + _menu));
  _sub = 1;
}

void StageMain::_PauseResume() {
  AllAdxResumeVolume();
  ResumePadVib();
  _phase = STAGE_MAIN_PLAY;
  // Play continues at its running step; 0 would go through the stand-by again and create a second
  // player.
  _sub = 100;
  _DeletePlates();
  if (StageCntl* c = GetStageCntl()) {
    c->ResumeChild();
    c->ResumeSE();
  }
}

// Slot i takes board first_board + i, so the pause menu gets boards 2 to 6 and the game-over menu
// 13 to 17. The bar is placed at once on the lit line.
void StageMain::_OpenMenu(int first_board, int lit) {
  for (int i = 0; i < 5; ++i) _MenuPlate(i, first_board + i);
  for (int i = 0; i < 5; ++i) _Light(i, i == lit);
  VdTexture* tex = _common ? _common->GetTexture(0) : nullptr;
  _cursor = CreateDecideParts(this, tex, &_system_spr[kBoardBar], kCursorIdleWidth, kCursorMaxWidth);
  _cursor_id = _cursor->GetId();
  _cursor->SetPosY(BoardY(first_board + lit));
}

// "Yes" must sit in yes_slot with "no" in the next slot and on the next board, since _confirm, 0
// or 1, is added to both. OK also starts the bar growing, so the caller still has to wait for it;
// cancel is meant to be acted on at once.
int StageMain::_ConfirmInput(int yes_slot, int yes_board) {
  _Light(yes_slot, _confirm == 0);
  _Light(yes_slot + 1, _confirm == 1);
  if (_cursor) _cursor->SetPosY(BoardY(yes_board + _confirm));
  if (CheckPadCancel_Game(0)) {
    SoundRequest(kSeCancel, kSeVolume, 0);
    return kAnswerCancel;
  }
  if (CheckPadOK_Game(0)) {
    _CursorDecide();
    return _confirm == 0 ? kAnswerYes : kAnswerNo;
  }
  _MoveCursor(&_confirm, 1);
  return kAnswerNone;
}

// Tells the control to end and covers the screen meanwhile. The next step is 22 for restart, 31
// for quit or 32 for game over; the menus do nothing at these, and _EndCheck reads them when the
// control is gone.
void StageMain::_MenuChosen(s32 next) {
  if (StageCntl* c = GetStageCntl()) {
    c->SendMsg(STAGE_MSG_END_MENU, _msg_data);
    c->ChangeToKillMode();
  }
  _SetFadeCover(STAGE_COVER_TO_BLACK, kMenuFadeFrames);
  _sub = next;
}

// Step 1 is the top level and 10 + _menu waits for the bar after a choice: 10 restart, 11 quit, 12
// return. Steps 2 and 3 ask for confirmation of the first two, 20 and 30 follow a "yes", and 21
// goes back to the top after a "no".
void StageMain::_PauseMenu() {
  switch (_sub) {
    case 0:
      // Restart, quit, return to game (lit under the cursor), then the hidden yes and no.
      _OpenMenu(kBoardRestart, _menu);
      _Show(3, TitlePlate::HIDDEN);
      _Show(4, TitlePlate::HIDDEN);
      _sub = 1;
      break;
    case 1:
      for (int i = 0; i < 3; ++i) _Light(i, i == _menu);
      if (_cursor) _cursor->SetPosY(BoardY(kBoardRestart + _menu));
      if (CheckPadSTART(0)) {
        _PauseResume();
      } else if (CheckPadCancel_Game(0)) {
        SoundRequest(kSeCancel, kSeVolume, 0);
        _PauseResume();
      } else if (CheckPadOK_Game(0)) {
        _confirm = 1;
        _CursorDecide();
        _sub = 10 + _menu;
      } else {
        _MoveCursor(&_menu, 2);
      }
      break;
    case 10:
    case 11:
      if (!CursorActOver(_cursor)) break;
      _CursorIdle(kConfirmNoY);
      _Light(0, true);
      _Show(1, TitlePlate::HIDDEN);
      _Show(2, TitlePlate::HIDDEN);
      _Light(3, false);
      _Light(4, true);
      // "Restart" already stands on the question line at y 281 and stays there as the question.
      // For "quit" the restart plate is hidden and plate 1 is moved into its place.
      if (_sub == 11) {
        _Show(0, TitlePlate::HIDDEN);
        _Light(1, true);
        if (_plate[1]) _plate[1]->SetDrawOffsetHeight(QuestionOffset(kBoardQuit));
      }
      _sub = _sub == 10 ? 2 : 3;
      break;
    case 12:
      if (CursorActOver(_cursor)) _PauseResume();
      break;
    case 2:
    case 3: {
      if (CheckPadSTART(0)) {
        _PauseResume();
        break;
      }
      const int answer = _ConfirmInput(3, kBoardYes);
      if (answer == kAnswerCancel) _PauseTop();
      if (answer == kAnswerNo) _sub = 21;
      if (answer == kAnswerYes) _sub = _sub == 2 ? 20 : 30;
      break;
    }
    case 20:
    case 30:
      if (CursorActOver(_cursor)) _MenuChosen(_sub == 20 ? 22 : 31);
      break;
    case 21:
      if (CursorActOver(_cursor)) _PauseTop();
      break;
    default:
      break;
  }
}

// The same return to the top as _PauseTop, but with "retry" lit and slots 2 to 4, which hold yes,
// no and the caption here, hidden.
void StageMain::_GameOverTop() {
  _menu = 0;
  _confirm = 1;
  _Light(0, true);
  _Light(1, false);
  if (_plate[1]) _plate[1]->SetDrawOffsetHeight(0.0f);
  _Show(2, TitlePlate::HIDDEN);
  _Show(3, TitlePlate::HIDDEN);
  _Show(4, TitlePlate::HIDDEN);
  _CursorIdle(BoardY(kBoardRetry));
  _sub = 1;
}

// Works like the pause menu with different slots: 0 retry, 1 quit, 2 yes, 3 no, 4 caption. The top
// level reacts neither to cancel nor to start, because there is no play to return to.
void StageMain::_GameOverMenu() {
  switch (_sub) {
    case 0:
      StageClearPlayerConfig();
      // Retry and quit (lit under the cursor), then the hidden yes, no and caption.
      _OpenMenu(kBoardRetry, _menu);
      for (int i = 2; i < 5; ++i) _Show(i, TitlePlate::HIDDEN);
      _sub = 1;
      break;
    case 1:
      _Light(0, _menu == 0);
      _Light(1, _menu == 1);
      if (_cursor) _cursor->SetPosY(BoardY(kBoardRetry + _menu));
      if (CheckPadOK_Game(0)) {
        _confirm = 1;
        _CursorDecide();
        // Retry goes ahead without a question; only quitting passes through the confirmation at
        // 11.
        _sub = _menu == 0 ? 20 : 11;
      } else {
        _MoveCursor(&_menu, 1);
      }
      break;
    case 11:
      if (!CursorActOver(_cursor)) break;
      _CursorIdle(kConfirmNoY);
      _sub = 2;
      _Show(0, TitlePlate::HIDDEN);
      if (_plate[1]) _plate[1]->SetDrawOffsetHeight(QuestionOffset(kBoardOverQuit));
      _Light(4, true);
      break;
    case 2: {
      const int answer = _ConfirmInput(2, kBoardOverYes);
      if (answer == kAnswerCancel) _GameOverTop();
      if (answer == kAnswerNo) _sub = 21;
      if (answer == kAnswerYes) _sub = 30;
      break;
    }
    case 20:
    case 30:
      if (CursorActOver(_cursor)) _MenuChosen(_sub == 20 ? 22 : 32);
      break;
    case 21:
      if (CursorActOver(_cursor)) _GameOverTop();
      break;
    default:
      break;
  }
}

// Does nothing until the stage control is gone, so the end code and next phase are not set while
// it is still closing down. Steps other than 22, 31 and 32 are ignored.
void StageMain::_EndCheck() {
  if (GetStageCntl()) return;
  switch (_sub) {
    case 32:
      SetGameStatus(GAME_STATUS_GAME_OVER);
      if (_end_code) *_end_code = STAGE_END_GAME_OVER;
      _ResetSecretItems();
      _phase = STAGE_MAIN_END;
      StageClearPlayerConfig();
      break;
    // Unlike the two ways out, a restart does not clear the player's config here; the game-over
    // menu did so when it opened.
    case 22:
      _ResetSecretItems();
      _phase = STAGE_MAIN_RESTART;
      break;
    case 31:
      if (_end_code) *_end_code = STAGE_END_QUIT;
      _ResetSecretItems();
      _phase = STAGE_MAIN_END;
      StageClearPlayerConfig();
      break;
    default:
      break;
  }
}

void StageMain::_ResetSecretItems() {
  for (int i = 0; i < STAGE_SECRET_ITEMS; ++i) {
    // An item already held when the stage began is kept.
    if (_secret[i] == 0) ResetSecretItem(static_cast<s16>(i));
  }
}

// --- restart, sleep, end ---

void StageMain::_Restart() {
  // A normal start does not restart itself: it ends with the restart code and leaves the new start
  // to its creator. Other modes clean up and go through the entry phase again in this same task.
  if (_mode == STAGE_START_NORMAL || _mode == STAGE_START_NORMAL_SLEEP) {
    if (_end_code) *_end_code = STAGE_END_RESTART;
    _phase = STAGE_MAIN_END;
    return;
  }
  _ChildCleanUp(false);
  DelAllTimer();
  VibrationOff();
  // Allocates a new info, so the clean-up above must have deleted the old one; the numbers are
  // then filled in from the constructor's copies.
  _ResetField();
  _info->SetStageNo(_stage);
  _info->SetAreaNo(_area);
  _info->SetLocalNo(_local);
  _phase = STAGE_MAIN_ENTRY;
}

void StageMain::_Sleep() {
  // The stage info stays: waking and a new start read its status.
  _ChildCleanUp(true);
  VibrationOff();
  _ready = 1;
  SetCoverStageCntl();
  _SetFadeCover(STAGE_COVER_HIDDEN, 0);
  _phase = STAGE_MAIN_SLEEPING;
}

void StageMain::_Wake() {
  if (StageCntl* c = GetStageCntl()) {
    c->SetFadeIn();
    // Must be cleared before play goes on, otherwise _ExitCheck would find the bit at its running
    // step and send the task back to sleep.
    c->ResetStatus(STAGE_CNTL_SLEEPING);
    c->ResumeChild();
  }
  _phase = STAGE_MAIN_PLAY;
}

// Writes no end code; whoever chose this phase has done so where there is one to report.
void StageMain::_End() {
  Kill();
  VibrationOff();
  DelAllTimer();
}

void StageMain::_KillDemoCamera() {
  if (_demo_camera) _demo_camera->Kill();
  _demo_camera = nullptr;
}

void StageMain::_DeletePlates() {
  for (TitlePlate*& p : _plate) {
    if (p) p->Kill();
    p = nullptr;
  }
  if (_cursor) _cursor->Kill();
  _cursor = nullptr;
  _cursor_id = 0;
}

// May run more than once, as when a sleeping stage is deleted: each pointer is set to null or each
// id reset after use. With keep_info the info object survives, though its banks and cached files
// are still released.
void StageMain::_ChildCleanUp(bool keep_info) {
  if (_cursol_id) {
    if (TlTask* t = Search(_cursol_id, nullptr)) t->Kill();
    _cursol_id = 0;
  }
  delete _debug_camera;
  _debug_camera = nullptr;
  // After a restart code the sound banks and cached files are left in place for the stage that
  // follows.
  if (_info && !(_end_code && *_end_code == STAGE_END_RESTART)) _info->ReleaseAllKeepedTlt();
  if (!keep_info) {
    delete _info;
    _info = nullptr;
  }
  if (_player_task) _player_task->Kill();
  _player_task = nullptr;
  delete _common;
  _common = nullptr;
  delete _title;
  _title = nullptr;
  // A decode still queued keeps its archive reader and the slots it writes to: both are left to
  // the decoder (the decoder cannot be told to drop an entry), the images already done are freed.
  bool decoding = false;
  for (int i = 0; i < kDecodeSlots; ++i) {
    // A slot whose decode is unfinished is neither freed nor reset here, since the decoder may
    // still write to it.
    if (!CheckBackGroundDecodeComplete(_decode_id[i])) {
      decoding = true;
      continue;
    }
    if (_decoded && _decoded[i]) FreeHeap(&_decoded[i]);
    _decode_id[i] = 0xFFFFFFFFu;
  }
  // Even one unfinished decode keeps the reader and the whole slot array alive; the members are
  // set to null below in either case, so this task no longer touches them.
  if (!decoding) {
    delete _comp;
    delete[] _decoded;
  }
  _comp = nullptr;
  _decoded = nullptr;
  std::fill(std::begin(_decode_id), std::end(_decode_id), 0xFFFFFFFFu);
  _DeletePlates();
  DeleteStationedData_HPInfo();
  _KillDemoCamera();
  // The set goes with its stage control when that ends first: it is reached by its id only.
  if (_enemy_set && Search(_enemy_set_id, nullptr) == _enemy_set) _enemy_set->Kill();
  _enemy_set = nullptr;
  _enemy_set_id = 0;
}

// --- drawing and the frame's end ---

void StageMain::MainOut() {
  CPlayer* player = GetStagePlayer();
  if (!player) return;
  // The endless stock is kept up by putting one spell back whenever the count is found at 0.
  if (CheckSysDatStatus(kSysDatEndlessSpell) && StagePlayerSpellStock(player) == 0) StagePlayerAddSpellStock(player, 1);
  if (CheckGameStatus(kGameStatusPlayerPrint)) {
    f32 x = 0.0f, y = 0.0f, z = 0.0f;
    s32 ang = 0;
    if (StagePlayerPose(player, &x, &y, &z, &ang)) {
      DebugPrintColumn(1, 5, "PC Pos X[%.1f] Y[%.1f] Z[%.1f]", x, y, z);
      // A full turn is 65536 units, so an angle of 16384 prints as 90.0.
      DebugPrintColumn(1, 6, "PC Ang Y[%.1f]", static_cast<f32>(ang) * 360.0f / 65536.0f);
    }
  }
}

void StageMain::Draw() {
  VdTexture* tex = _common ? _common->GetTexture(0) : nullptr;
  // The texture is captured by value and may be null, so this is called only after the check
  // below.
  auto heading = [tex](int board) {
    EasyDrawTexBoard(&_system_spr[board], tex, kWhite, kHeadingZ, 1, kMenuBlend, kHeadingSort);
  };
  // The menus' headings and shade come with the common package; a package without the texture
  // draws the shade alone.
  if (_common && (_phase == STAGE_MAIN_GAME_OVER || _phase == STAGE_MAIN_PAUSE)) {
    if (tex) {
      const bool over = _phase == STAGE_MAIN_GAME_OVER;
      heading(over ? kBoardOverHead : kBoardPauseHead);
      heading(kBoardCaption);
      if (!over) heading(kBoardPauseCaption);
    }
    VdColor shade{kMenuCoverAlpha, 0, 0, 0};
    DrawCoverScreen(&shade, kMenuCoverZ, kMenuCoverSort);
  }
  // Independent of the menus, so the fade to black that follows a menu choice also covers the menu
  // itself. An alpha of 0 would draw nothing visible and is skipped.
  if (_cover.active && _cover.draw && _cover.alpha != 0) {
    VdColor black{static_cast<u8>(_cover.alpha), 0, 0, 0};
    DrawCoverScreen(&black, kCoverZ, kCoverSort);
  }
}
