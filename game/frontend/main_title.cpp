// The title hub: its resources, the press-start screen, the main menu with its plates and
// selection bar, the start of the game sequence or a menu as its child, and the wallpaper.
#include <new>

#include "game/comp_file.h"
#include "game/etc_util.h"
#include "game/file_access.h"
#include "game/frontend/extra_menu.h"
#include "game/frontend/option_menu.h"
#include "game/frontend/title_plate.h"
#include "game/frontend/top_screens.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/sequence/game_sequence.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "kaldo/kd_sound.h"
#include "kaldo/kd_sound_port.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_system.h"

namespace {

// Runs the title as a task with three nested positions: _mode is the life of the hub, _phase picks
// press-start or menu, and _step is the place within that screen. Main first loads the archive and
// the sound bank, decodes the picture package and then runs _Title1 or _Title2 each call. A
// decided row fades the screen, frees the plates and starts a child task, whose end leads either
// back to loading or to the end of the hub. Child tasks can end on their own, so their ids are
// kept and looked up before the pointers are used.
constexpr char kFolder[] = "/data";
constexpr char kSoundBank[] = "se_stat_sys.tlt";
constexpr char kTheme[] = "maintheme_2.adx";
constexpr u32 kArchiveEntry = 0;
constexpr s32 kKeptFile = -2;  // the request's answer for a file the file service keeps
constexpr s8 kThemeTrack = 0;
constexpr s16 kMasterVolume = 16383;
constexpr s16 kFirstBlock = 70;
constexpr u8 kGreyStep = 10;
constexpr f32 kPlateZ = -4.0f, kBarZ = -2.0f;
constexpr u8 kSortBack = 129, kSortFront = 130;
constexpr int kBlendPlate = 3, kBlendGlow = 4;
constexpr f32 kPlateFadeInFrames = 10.0f, kPlateFadeOutFrames = 15.0f, kPlateGrowSpeed = 0.02f;
constexpr f32 kBarWidth = 8.0f, kBarMaxWidth = 80.0f, kBarExitWidth = 70.0f, kBarExitWidthExtras = 50.0f;
constexpr s16 kBarRowOffset = 4;
constexpr s8 kSeVolume = 127;
enum : s16 { SE_CURSOR = 0, SE_DECIDE = 2, SE_CANCEL = 5 };

// Boards.
enum : int {
  BOARD_WALLPAPER = 0, BOARD_PRESS_START = 1, BOARD_START = 2, BOARD_SELECTOR = 12, BOARD_LEFT_ARROW = 13,
  BOARD_RIGHT_ARROW = 14, BOARD_CONTINUE = 15, BOARD_EXIT = 16, BOARD_LAST_PLATE = 17, BOARD_BAR = 19,
};
// Plate slots of the menu.
enum : int {
  SLOT_START = 0, SLOT_OPTIONS = 1, SLOT_EXTRAS = 2, SLOT_DIFFICULTY = 3, SLOT_DIFFICULTY_SHOWN = 4,
  SLOT_CHARACTER = 7, SLOT_SELECTOR = 10, SLOT_LEFT_ARROW = 11, SLOT_RIGHT_ARROW = 12, SLOT_CONTINUE = 13,
  SLOT_EXIT = 14, SLOT_CHARACTER_SHOWN = 15,
};

// Failures reported once each.
enum : u32 { kNoPackage = 1, kDamagedPackage = 2, kNoChild = 4 };

constexpr TexBoard Board(u16 x, u16 y, u16 u, u16 v, u16 w, u16 h) { return {0, 0, 0, 1024, 512, 0, x, y, u, v, w, h}; }

// The plates of each menu row.
struct RowPlates {
  u8 count;
  u8 slots[4];
};
// Indexed by menu row in _ExitTitle2Parts, so the entries must stand in the order of the TITLE_ROW
// values.
constexpr RowPlates kRowPlates[TITLE_ROWS] = {
    {1, {SLOT_START}},
    {4, {3, 4, 5, 6}},
    {4, {7, 8, 9, 10}},
    {1, {SLOT_CONTINUE}},
    {1, {SLOT_EXTRAS}},
    {1, {SLOT_OPTIONS}},
    {1, {SLOT_EXIT}},
};

// One board of the wallpaper; a colour of 0 takes the grey level in all four bytes.
struct WallPiece {
  u8 board;
  u32 colour;
  int trans;
  f32 z;
};
// Zero is the mark for the changing grey level, which means a piece cannot ask for a real colour
// of 0.
constexpr u32 kGrey = 0, kWhite = 0xFFFFFFFFu, kHalf = 0x80808080u;
constexpr WallPiece kWallPressStart[] = {{0, kGrey, 0, -10.0f}, {18, kGrey, 1, -4.0f}, {23, kWhite, 1, -4.0f},
                                         {22, kWhite, 1, -3.0f}};
constexpr WallPiece kWallMenu[] = {{20, kWhite, 1, -4.0f}, {0, kHalf, 0, -10.0f}, {18, kHalf, 1, -4.0f},
                                   {23, kWhite, 1, -4.0f}, {22, kWhite, 1, -3.0f}};

// Debug overlays.
constexpr u32 kDebugMasterVolume = 0x1, kDebugSePorts = 0x2, kDebugSeRequests = 0x8, kDebugBuffers = 0x800,
              kDebugTracks = 0x2000;
// The position in this list is also the index passed to KdGetMasterVolume, so the order of the
// texts matters.
constexpr const char* kMasterVolumeLines[] = {"TOTAL:%d", "L:%d", "R:%d", "0L:%d", "0R:%d", "1L:%d", "1R:%d"};

}  // namespace

// The BOARD values and the wallpaper lists index this table by position. Boards 2 to 17 also
// become plate slots 0 to 15, so a board inserted among them shifts both.
TexBoard _title_board[TITLE_BOARDS] = {
    Board(0, 0, 0, 0, 640, 448),        // wallpaper
    Board(160, 368, 0, 450, 320, 30),   // press start
    Board(232, 238, 642, 169, 256, 30), // start
    Board(232, 380, 256, 481, 256, 30), // options
    Board(232, 350, 512, 481, 256, 30), // extras
    Board(256, 270, 642, 313, 262, 22), // difficulty labels
    Board(256, 270, 642, 337, 262, 22),
    Board(256, 270, 642, 361, 262, 22),
    Board(256, 270, 642, 385, 262, 22),
    Board(256, 294, 642, 409, 262, 22), // character labels
    Board(256, 294, 642, 433, 262, 22),
    Board(256, 294, 642, 457, 262, 22),
    Board(240, 270, 648, 256, 224, 24), // selector frame
    Board(240, 270, 928, 256, 16, 24),  // left arrow
    Board(448, 270, 944, 256, 16, 24),  // right arrow
    Board(232, 320, 320, 450, 256, 30), // continue
    Board(232, 380, 642, 201, 256, 30), // exit
    Board(256, 294, 642, 232, 262, 22), // character label
    Board(192, 406, 768, 482, 256, 30), // wallpaper overlay
    Board(196, 368, 642, 289, 380, 22), // selection bar
    Board(520, 411, 906, 315, 118, 22), // menu overlay
    Board(520, 411, 906, 337, 118, 22), // not drawn
    Board(320, 194, 642, 1, 240, 30),   // wallpaper overlay
    {1, 0, 1, 512, 256, 0, 64, 44, 0, 0, 512, 256},  // title logo
};

// Only these two rows can be reached with the cursor. The search loops in _Title2Input run until a
// row passes, so at least one must.
int CheckValidMenu(int row) { return row == TITLE_ROW_START || row == TITLE_ROW_EXIT ? 1 : 0; }

MainTitle::MainTitle(TlTask* parent) : TlTask(parent), _parent(parent), _pad(GetMainPad()) {}

MainTitle::~MainTitle() {
  _DeletePlateRsc();
  _FreePackage();
  delete _reader;
  _reader = nullptr;
  _FreeBank();
}

void MainTitle::_FreeBank() {
  // A kept file belongs to the file service.
  if (_bank && !_bank_kept) FreeHeap(&_bank);
  _bank = nullptr;
  _bank_kept = false;
}

// Answers 0 while a load or a decode is running: these were given the addresses of _archive, _bank
// and _decoded and the reader, all of which go away with the task.
int MainTitle::QueryDestroy() {
  const bool archive = _mode == TITLE_MODE_ARCHIVE && !CheckFileLoadEnd(_archive_request);
  // Negative values mean that no request is open, which covers both the kept file and the -1 set
  // after loading.
  const bool bank = _bank_request >= 0 && !CheckFileLoadEnd(static_cast<u32>(_bank_request));
  const bool decode = _decoding && !CheckBackGroundDecodeComplete(_decode_id);
  return archive || bank || decode ? 0 : 1;
}

// The bits outlast a return to the menu, so a failure met again on reloading is not printed twice.
void MainTitle::_ReportOnce(u32 bit, const char* text) {
  if (_reported & bit) return;
  _reported |= bit;
  KdErrorPrint("title: %s\n", text);
}

VdTexture* MainTitle::_Texture() const { return _package ? _package->GetTexture(0) : nullptr; }

void MainTitle::RequestMainTheme() { AdxRequest(kTheme, 1, 1, kThemeTrack); }

void MainTitle::Main() {
  switch (_mode) {
    case TITLE_MODE_LOAD:
      if (SoundStart() != 1) break;
      _step = 0;
      // An answer of 0 lets decoding start at once; otherwise the archive mode waits for the
      // request to end first.
      if (LoadStationedData(&_archive_request, &_archive) == 0) {
        _DataDecode();
        _mode = TITLE_MODE_SOUND_BANK;
      } else {
        _mode = TITLE_MODE_ARCHIVE;
      }
      _bank_request = FileLoadRequest(kFolder, kSoundBank, &_bank);
      _bank_kept = _bank_request == kKeptFile;
      break;
    case TITLE_MODE_ARCHIVE:
      if (!CheckFileLoadEnd(_archive_request)) break;
      // A failed request ends with a null image (the file service reports it): the hub runs on
      // without its pictures.
      if (_archive) {
        SetStationedData(_archive);
        _DataDecode();
      }
      _mode = TITLE_MODE_SOUND_BANK;
      break;
    case TITLE_MODE_SOUND_BANK:
      // The bank was requested alongside the archive, so by now it may be loaded already.
      if (_bank_request >= 0 && !CheckFileLoadEnd(static_cast<u32>(_bank_request))) break;
      _bank_request = -1;
      if (_bank) EntrySoundBankFile(_bank, kSoundBank, 1);
      _mode = TITLE_MODE_DECODE;
      break;
    case TITLE_MODE_DECODE:
      if (_decoding && !CheckBackGroundDecodeComplete(_decode_id)) break;
      // The bank image has to stay in memory until the sound transfer is over; _FreeBank comes
      // after this check for that reason.
      if (!CheckSoundTransferEnd()) break;
      _decoding = false;
      _FreeBank();
      SetSoundMasterVolume(kMasterVolume);
      // The background decode reads through this object, so it can go only once the decode is
      // complete.
      delete _reader;
      _reader = nullptr;
      _mode = TITLE_MODE_SET_UP;
      break;
    case TITLE_MODE_SET_UP:
      _SetUpPackage();
      break;
    case TITLE_MODE_START:
      // Falls through so that the first screen is set up in this same call.
      _mode = TITLE_MODE_RUN;
      [[fallthrough]];
    case TITLE_MODE_RUN:
      if (_phase == TITLE_PHASE_PRESS_START) {
        _Title1();
      } else {
        _Title2();
      }
      break;
    case TITLE_MODE_LEAVE:
      // SoundEnd is asked again on each call until it answers nonzero, and only then does the hub
      // end.
      if (SoundEnd() != 0) _mode = TITLE_MODE_KILL;
      break;
    case TITLE_MODE_CHILD_FADE:
      if (!_CheckScreenFadeEnd()) break;
      _DeletePlateRsc();
      _mode = TITLE_MODE_CHILD_START;
      break;
    case TITLE_MODE_CHILD_START:
      // SoundEnd is polled here too, so the child starts once the title's sound has been shut
      // down.
      if (_child == 0 && SoundEnd() != 0) _ChildStart();
      break;
    case TITLE_MODE_CHILD:
      // A child that can no longer be found under its id has ended.
      if (!Search(_child_id, this)) _ChildEnded();
      break;
    case TITLE_MODE_KILL:
      Kill();
      break;
    default:
      break;
  }
}

// Needs a loaded _archive. The result arrives later in _decoded, and _decoding tells the decode
// mode that there is something to wait for.
void MainTitle::_DataDecode() {
  _reader = new CompFile(_archive, COMP_STATIONED_ARCHIVE);
  _decode_id = EntryBGDecode(_reader, kArchiveEntry, &_decoded);
  _decoding = true;
}

// The package from the decoded entry; without one (no archive, a failed decode or damaged data)
// the hub runs without pictures rather than wait for ever.
void MainTitle::_SetUpPackage() {
  if (!_decoded) {
    _ReportOnce(kNoPackage, "no title package in system.bda; the title runs without pictures.");
  } else if (!CheckContainerHeapImage(_decoded)) {
    _ReportOnce(kDamagedPackage, "the title package in system.bda was refused (damaged data).");
  } else {
    _package = new TlMultiModelData;
    const KdRefusalFile file(COMP_STATIONED_ARCHIVE);
    _package->Load(_decoded);
  }
  // Reached in all three cases, so the screens run with or without a package.
  _mode = TITLE_MODE_START;
  if (VdCamera* camera = GetGameCamera()) {
    camera->SetPosition(0.0f, 0.0f, 50.0f);
    camera->SetTarget(0.0f, 0.0f, 0.0f);
  }
}

// The package was loaded from the decoded image, so it is deleted before that image is freed.
void MainTitle::_FreePackage() {
  delete _package;
  _package = nullptr;
  if (_decoded) FreeHeap(&_decoded);
}

void MainTitle::_ChildStart() {
  TlTask* child = nullptr;
  switch (_row) {
    case TITLE_ROW_START:
      child = new (std::nothrow) GameSequence(this, kFirstBlock, GSEQ_MODE_NORMAL, nullptr);
      break;
    case TITLE_ROW_CONTINUE: {
      // With no block after the last one played there is nothing to continue.
      const s16 next = GetNextBlockNo(GetLastBlock(), nullptr);
      // Leaves child null, which _SubModeEntry_Game answers by going back to the menu.
      if (next == SEQ_GAME_FINISHED) break;
      // If no block follows the next one, the last block played is started again instead of the
      // next.
      const s16 block =
          GetNextBlockNo(static_cast<u16>(next), nullptr) < 0 ? static_cast<s16>(GetLastBlock()) : next;
      child = new (std::nothrow) GameSequence(this, block, GSEQ_MODE_CONTINUE, nullptr);
      break;
    }
    case TITLE_ROW_EXTRAS:
      child = new (std::nothrow) CExtraMenu(this);
      break;
    case TITLE_ROW_OPTIONS:
      child = new (std::nothrow) OptionMenu(this);
      break;
    case TITLE_ROW_EXIT:
      // Exit has no child, so it must return before the null child would be taken for a failure.
      _mode = TITLE_MODE_KILL;
      return;
    default:
      break;
  }
  _SubModeEntry_Game(child);
}

// Hands control to the child. The package is freed while the child runs, which is why a return to
// the menu has to pass through loading again.
void MainTitle::_SubModeEntry_Game(TlTask* child) {
  if (!child) {
    _ReportOnce(kNoChild, "the chosen screen could not be started; back to the menu.");
    _ReturnToMenu();
    return;
  }
  _child = 1;
  _child_id = child->GetId();
  _mode = TITLE_MODE_CHILD;
  _FreePackage();
}

void MainTitle::_ChildEnded() {
  // The two menus lead back to the title; the end of a game sequence ends the hub and sets the
  // leave status.
  if (_row == TITLE_ROW_EXTRAS || _row == TITLE_ROW_OPTIONS) {
    _ReturnToMenu();
  } else {
    SetGameStatus(kTitleStatusLeave);
    _mode = TITLE_MODE_KILL;
  }
}

void MainTitle::_ReturnToMenu() {
  _FreePackage();
  _child = 0;
  _child_id = 0;
  _mode = TITLE_MODE_LOAD;
  // Prepares the menu with a fade-in and the theme; it appears when the loading modes have reached
  // the run mode.
  _ModeChangeToTitle2(1);
}

void MainTitle::_CreateScreenFade(u8 mode, s16 frames) {
  // A fade that is still running is replaced. The id is looked up first because the old task may
  // be gone and _fade stale.
  if (_fade_id && Search(_fade_id, this)) _fade->Kill();
  _fade = new ScreenFade(this, mode, frames, nullptr);
  _fade_id = _fade->GetId();
}

bool MainTitle::_CheckScreenFadeEnd() {
  if (!_fade_id || !Search(_fade_id, this)) {
    _fade = nullptr;
    _fade_id = 0;
    // No fade, or one that has ended, counts as finished, so waiting steps cannot hang on it.
    return true;
  }
  return _fade->GetOut();
}

void MainTitle::_KillDecideParts() {
  if (_bar && Search(_bar_id, this)) _bar->Kill();
  _bar = nullptr;
  _bar_id = 0;
}

void MainTitle::_DeletePlateRsc() {
  for (int i = 0; i < TITLE_PLATE_SLOTS; ++i) {
    if (_plates[i] && Search(_plate_ids[i], this)) _plates[i]->Kill();
    _plates[i] = nullptr;
    _plate_ids[i] = 0;
  }
  _KillDecideParts();
}

// Picture and music fade over the same number of frames. Callers set step 5 afterwards, which
// waits for the screen and then leaves.
void MainTitle::_ExitMainTitle() {
  _CreateScreenFade(1, kTitleFadeFrames);
  ResetAutoLoopCounter();
  AdxSetFadeOut(kThemeTrack, kTitleFadeFrames);
}

// Answers true when it has started the exit. The caller must then skip its input, which could
// otherwise overwrite step 5.
bool MainTitle::_IdleExit() {
  DecLoopCounter();
  if (_idle > 0) return false;
  SetGameStatus(kTitleStatusIdle);
  SetGameStatus(kTitleStatusIdleDemo);
  _ExitMainTitle();
  _step = 5;
  return true;
}

void MainTitle::_LeaveAfterFade() {
  if (!_CheckScreenFadeEnd()) return;
  _DeletePlateRsc();
  _mode = TITLE_MODE_LEAVE;
}

void MainTitle::_ModeChangeToTitle1(int keep) {
  _phase = TITLE_PHASE_PRESS_START;
  _step = 0;
  // The flag is stored the other way round than in _ModeChangeToTitle2, and each screen reads it
  // to match: in both, a nonzero keep brings the screen fade and the theme, and zero switches over
  // directly.
  _skip = keep ? 0 : 1;
}

void MainTitle::_ModeChangeToTitle2(int keep) {
  _phase = TITLE_PHASE_MENU;
  _step = 0;
  _skip = keep ? 1 : 0;
}

// Does not kill a plate already in the slot, so the slots have to be emptied with _DeletePlateRsc
// before a screen is built.
TitlePlate* MainTitle::_NewPlate(int slot, int board, u8 sort, int blend) {
  auto* plate = new TitlePlate(this, _Texture(), &_title_board[board], kPlateZ, sort);
  plate->SetTrans(1);
  plate->SetBlendMode(blend);
  _plates[slot] = plate;
  _plate_ids[slot] = plate->GetId();
  return plate;
}

void MainTitle::_CallDecideParts() {
  _KillDecideParts();
  _bar = new DecideParts(this, _Texture(), &_title_board[BOARD_BAR], kBarZ, kSortBack);
  _bar_id = _bar->GetId();
  _bar->SetDispMode(1);
  _bar->SetTrans(1);
  _bar->SetBlendMode(kBlendGlow);
  _bar->SetPosX(static_cast<s16>(_title_board[BOARD_PRESS_START].x));
}

// Steps: 0 builds, 1 waits for the fade-in, 3 takes input, 5 leaves, and 6 plays the bar after the
// start press and moves on to the menu.
void MainTitle::_Title1() {
  switch (_step) {
    case 0: {
      _grey = kTitleGreyFull;
      TitlePlate* plate = _NewPlate(0, BOARD_PRESS_START, kSortBack, kBlendPlate);
      plate->SetDispMode(TitlePlate::SHOWN);
      plate->SetFadeAct(1);
      if (_skip == 0) {
        _CreateScreenFade(0, kTitleFadeFrames);
        _step = 1;
        RequestMainTheme();
      } else {
        _step = 3;
      }
      ResetAutoLoopCounter();
      break;
    }
    case 1:
      if (_CheckScreenFadeEnd()) _step = 3;
      break;
    case 3:
      if (_IdleExit()) break;
      if (CheckPadDemoReset()) {
        SetGameStatus(kTitleStatusLeave);
        _ExitMainTitle();
        _step = 5;
      } else if (CheckPadSTART(0) || CheckPadOK_Game(0)) {
        SoundRequest(SE_DECIDE, kSeVolume, 0);
        if (TitlePlate* plate = _plates[0]) {
          plate->SetFadeAct(0);
          plate->SetFadeOut(kPlateFadeOutFrames);
          plate->SetHeightScaleSpeed(kPlateGrowSpeed);
        }
        _CallDecideParts();
        _step = 6;
        ResetAutoLoopCounter();
      } else if (CheckPadAnyButtonAndStick()) {
        ResetAutoLoopCounter();
      }
      break;
    case 5:
      _LeaveAfterFade();
      break;
    case 6:
      // The bar's animation sets the length of this step; the menu begins when it is over.
      if (_bar && _bar->CheckActOver()) {
        _KillDecideParts();
        _ModeChangeToTitle2(0);
        _row = TITLE_ROW_START;
        _DeletePlateRsc();
      } else {
        // The subtraction is done in int, so it can fall below the floor without wrapping and is
        // then held at kTitleGreyDecided.
        _grey = _grey - kGreyStep < kTitleGreyDecided ? kTitleGreyDecided : static_cast<u8>(_grey - kGreyStep);
      }
      break;
    default:
      break;
  }
}

void MainTitle::_SetUpTitle2Parts() {
  for (int board = BOARD_START; board <= BOARD_LAST_PLATE; ++board) {
    const bool arrow = board == BOARD_LEFT_ARROW || board == BOARD_RIGHT_ARROW;
    // Slot numbers are board numbers less 2, so the exit board 16 lands in slot 14.
    TitlePlate* plate = _NewPlate(board - BOARD_START, board, board == BOARD_SELECTOR ? kSortBack : kSortFront,
                                  arrow ? kBlendGlow : kBlendPlate);
    if (arrow) plate->SetFadeAct(1);
  }
  _plates[SLOT_START]->SetDispMode(TitlePlate::SHOWN);
  _plates[SLOT_OPTIONS]->SetDispMode(TitlePlate::DIM);
  _plates[SLOT_EXIT]->SetDispMode(TitlePlate::SHOWN);
  _KillDecideParts();
  _bar = CreateDecideParts(this, _Texture(), &_title_board[BOARD_BAR], kBarWidth, kBarMaxWidth);
  _bar_id = _bar->GetId();
  _SwitchTitle2Parts();
  // With _skip set the whole screen fades in, so the plates need no fade of their own.
  if (_skip != 0) return;
  for (TitlePlate* plate : _plates) {
    if (plate && plate->GetDispMode() == TitlePlate::SHOWN) plate->SetFadeIn(kPlateFadeInFrames);
  }
}

// Runs on each call of the input step, so the bar follows _row without the input code having to
// move it.
void MainTitle::_SwitchTitle2Parts() {
  for (int slot : {SLOT_SELECTOR, SLOT_LEFT_ARROW, SLOT_RIGHT_ARROW}) {
    if (_plates[slot]) _plates[slot]->SetDispMode(TitlePlate::HIDDEN);
  }
  if (_bar) _bar->SetDispMode(1);
  f32 offset = 0.0f;
  for (int row = 0; row < TITLE_ROWS; ++row) {
    switch (row) {
      case TITLE_ROW_START:
        if (_row == row && _bar) _bar->SetPosY(static_cast<s16>(_title_board[BOARD_START].y + kBarRowOffset));
        break;
      case TITLE_ROW_DIFFICULTY:
        if (_plates[SLOT_DIFFICULTY_SHOWN]) _plates[SLOT_DIFFICULTY_SHOWN]->SetDispMode(TitlePlate::DIM);
        break;
      case TITLE_ROW_CHARACTER:
        if (_plates[SLOT_CHARACTER_SHOWN]) _plates[SLOT_CHARACTER_SHOWN]->SetDispMode(TitlePlate::DIM);
        break;
      case TITLE_ROW_CONTINUE:
        // Takes the continue line out of the layout: the rows handled after it move up by its
        // height of 30, extras from 350 to 320 and options from 380 to 350. This needs continue to
        // come before both in the row order.
        offset -= _title_board[BOARD_CONTINUE].height;
        break;
      case TITLE_ROW_EXTRAS:
        if (_plates[SLOT_EXTRAS]) {
          _plates[SLOT_EXTRAS]->SetDispMode(TitlePlate::DIM);
          _plates[SLOT_EXTRAS]->SetDrawOffsetHeight(offset);
        }
        break;
      case TITLE_ROW_OPTIONS:
        if (_plates[SLOT_OPTIONS]) _plates[SLOT_OPTIONS]->SetDrawOffsetHeight(offset);
        break;
      case TITLE_ROW_EXIT:
        if (_row == row && _bar) _bar->SetPosY(static_cast<s16>(_title_board[BOARD_EXIT].y + kBarRowOffset));
        break;
      default:
        break;
    }
  }
}

// The chosen row's plates fade and grow along with the bar, while those of the other rows vanish
// at once.
void MainTitle::_ExitTitle2Parts() {
  if (_bar) {
    _bar->SetActMode(DecideParts::ACT_GROW);
    _bar->SetDispMode(1);
    _bar->SetFadeAct(0);
    _bar->SetMaxWidth(_row == TITLE_ROW_EXTRAS ? kBarExitWidthExtras : kBarExitWidth);
  }
  for (int row = 0; row < TITLE_ROWS; ++row) {
    const RowPlates& plates = kRowPlates[row];
    for (int i = 0; i < plates.count; ++i) {
      TitlePlate* plate = _plates[plates.slots[i]];
      if (!plate) continue;
      if (row == _row) {
        plate->SetFadeOut(kPlateFadeOutFrames);
        plate->SetHeightScaleSpeed(kPlateGrowSpeed);
      } else {
        plate->SetDispMode(TitlePlate::HIDDEN);
      }
    }
  }
  // This slot appears in no row of kRowPlates, so the loop above does not reach it.
  if (_plates[SLOT_CHARACTER_SHOWN]) _plates[SLOT_CHARACTER_SHOWN]->SetDispMode(TitlePlate::HIDDEN);
}

// Steps: 0 builds, 1 waits for the screen fade, 2 for the plate fade, 3 takes input, 4 goes on to
// the chosen child and 5 leaves after idling.
void MainTitle::_Title2() {
  switch (_step) {
    case 0:
      _decided = 0;
      _row = TITLE_ROW_START;
      _SetUpTitle2Parts();
      if (_skip != 0) {
        _CreateScreenFade(0, kTitleFadeFrames);
        _step = 1;
      } else {
        _step = 2;
      }
      ResetAutoLoopCounter();
      break;
    case 1:
      if (!_CheckScreenFadeEnd()) break;
      _step = 3;
      // The theme is requested after the fade-in here, while the press-start screen asks for it as
      // its fade begins.
      RequestMainTheme();
      break;
    case 2:
      // The start plate stands for all plates that fade in, as they share one duration.
      if (_plates[SLOT_START] && _plates[SLOT_START]->CheckFadeActEnd()) _step = 3;
      break;
    case 3:
      _SwitchTitle2Parts();
      if (!_IdleExit()) _Title2Input();
      break;
    case 4:
      if (!_CheckScreenFadeEnd()) break;
      _DeletePlateRsc();
      AdxTrackAllDelete();
      // The fade has ended, so the child modes in Main take over; _step is reset for the next
      // screen.
      _mode = TITLE_MODE_CHILD_FADE;
      _step = 0;
      break;
    case 5:
      _LeaveAfterFade();
      break;
    default:
      break;
  }
}

void MainTitle::_Title2Input() {
  const s32 before = _row;
  if (CheckPadAnyButtonAndStick()) ResetAutoLoopCounter();
  if (CheckPadUp(0)) {
    // Steps at least once and wraps at the ends, passing over rows that cannot be chosen: down
    // from start lands on exit, and down again returns to start.
    do {
      if (--_row < 0) _row = TITLE_ROWS - 1;
    } while (!CheckValidMenu(_row));
  } else if (CheckPadDown(0)) {
    do {
      if (++_row >= TITLE_ROWS) _row = 0;
    } while (!CheckValidMenu(_row));
  } else if (CheckPadOK_Game(0) || CheckPadSTART(0)) {
    _decided = 1;
    // The settings are stored before the fade begins; a row that cannot be decided leaves the menu
    // as it was.
    if (_DecideRow()) {
      SoundRequest(SE_DECIDE, kSeVolume, 0);
      _CreateScreenFade(1, kTitleFadeFrames);
      _ExitTitle2Parts();
      AdxSetFadeOut(kThemeTrack, kTitleFadeFrames);
      _step = 4;
    } else {
      _decided = 0;
    }
  } else if (CheckPadCancel_Game(0)) {
    SoundRequest(SE_CANCEL, kSeVolume, 0);
    // Passing 0 returns to press-start without a fade and without requesting the theme again.
    _ModeChangeToTitle1(0);
    _row = TITLE_ROW_START;
    _DeletePlateRsc();
  }
  if (_row != before) {
    SoundRequest(SE_CURSOR, kSeVolume, 0);
    ResetAutoLoopCounter();
  }
}

// Stores what the child will need, since _ChildStart runs only after the fades and passes on no
// level or character itself.
bool MainTitle::_DecideRow() {
  switch (_row) {
    case TITLE_ROW_START:
      SetPlayingGameLevel(_playing_level);
      SetPlayingPCNo(_playing_pc);
      return true;
    case TITLE_ROW_CONTINUE:
      SetupContinueParam();
      return true;
    case TITLE_ROW_EXTRAS:
    case TITLE_ROW_OPTIONS:
      return true;
    case TITLE_ROW_EXIT:
      SetGameStatus(kTitleStatusLeave);
      return true;
    default:
      return false;
  }
}

void MainTitle::Draw() {
  _DrawWallPaper();
  _DrawDebug();
}

void MainTitle::_DrawWallPaper() {
  VdTexture* texture = _Texture();
  // Outside the run mode the package may be missing or still loading, so nothing is drawn then.
  if (_mode != TITLE_MODE_RUN || !texture) return;
  // Copies the level into all four bytes: 0x80 becomes 0x80808080.
  const u32 grey = _grey * 0x01010101u;
  auto draw = [&](const WallPiece& p) {
    EasyDrawTexBoard(&_title_board[p.board], texture, p.colour == kGrey ? grey : p.colour, p.z, p.trans, kBlendPlate,
                     kSortBack);
  };
  if (_phase == TITLE_PHASE_PRESS_START) {
    for (const WallPiece& p : kWallPressStart) draw(p);
  } else {
    for (const WallPiece& p : kWallMenu) draw(p);
  }
}

void MainTitle::_DrawDebug() {
  // Each debug view has its own status bit, so several can be on together. Volumes are read only
  // once the sound has started.
  if (CheckGameStatus(kDebugMasterVolume) && IsSoundStarted()) {
    for (u32 i = 0; i < 7; ++i) DebugPrintColumn(25, static_cast<int>(7 + i), kMasterVolumeLines[i], KdGetMasterVolume(i));
  }
  if (CheckGameStatus(kDebugSePorts)) {
    if (IsSoundStarted()) {
      for (u16 port = 0; port < 8; ++port) {
        DebugPrintColumn(40, 7 + port, "%d:%d:%d", port, KdSoundGetCurrentSeVoice(port), KdSoundSePortVolumeGet(port));
      }
    } else {
      DebugPrintColumn(25, 7, "[Sound Not Ready]");
    }
  }
  if (CheckGameStatus(kDebugSeRequests)) DebugPrintSERequest(2, 23);
  if (CheckGameStatus(kDebugBuffers)) {
    if (const VdSystemStatus* st = VdSystemGetStatus()) {
      const struct {
        const char* format;
        u32 value;
      } lines[] = {{"PVO:%d", st->peak_vertex_opaque}, {"PSO:%d", st->peak_strip_opaque},
                   {"PVT:%d", st->peak_vertex_trans},  {"PST:%d", st->peak_strip_trans},
                   {"PDW:%d", st->peak_draw_work}};
      int row = 17;
      for (const auto& line : lines) DebugPrintColumn(2, row++, line.format, line.value);
    }
  }
  if (CheckGameStatus(kDebugTracks)) {
    for (s8 track = 0; track < 3; ++track) DebugPrintColumn(11, 17 + track, "%02d: %d", track, GetAdxTrackStatus(track));
  }
}
