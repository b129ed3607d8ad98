// The rating screen task: loads its packages and sound bank, shows the stage-clear or total part,
// runs the menu and its quit question, fades out and leaves the choice as game status bits.
#include "game/frontend/estimate.h"

#include "game/adx_control.h"
#include "game/file_access.h"
#include "game/frontend/estimate_layout.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/game_system.h"
#include "game/sequence/score.h"
#include "kaldo/kd_error.h"
#include "kaldo/kd_refusal.h"
#include "tl/tl_model_data.h"

using namespace estimate_layout;

namespace {

constexpr char kFolder[] = "/DATA";
constexpr char kCommonFile[] = "sec00000.tlx";
constexpr char kTotalFile[] = "sec99999.tlx";
char kSoundBank[] = "se_stat_sys.tlt";
constexpr char kMusic[] = "stage_clear.adx";
constexpr char kExtraMusic[] = "omake_2.adx";
// Used as the block number when there is no sheet or the sheet is not a block.
constexpr u8 kNoBlock = 255;
constexpr s8 kLastStage = 15;
constexpr s8 kExtraStage = 16;

// Title packages of the stages 0 to 16.
constexpr const char* _LoadFileStage[SCORE_STAGE_NUM] = {
    "s_s00011.tlx", "s_s00012.tlx", "s_s00021.tlx", "s_s00022.tlx", "s_s00031.tlx", "s_s00032.tlx",
    "s_s00041.tlx", "s_s00042.tlx", "s_s00051.tlx", "s_s00052.tlx", "s_s00061.tlx", "s_s00062.tlx",
    "s_s00071.tlx", "s_s00072.tlx", "s_s00081.tlx", "s_s00082.tlx", "s_s00090.tlx"};

// Stage form: from show through menu and confirm to fade, with the question in between if quit is
// chosen; a no leads back to the menu. The total form goes from show through the total wait to
// fade. A failure jumps straight to PHASE_EXIT, so the sound bank and environment are still closed
// in order.
enum : s8 {
  PHASE_REQUEST, PHASE_LOAD, PHASE_PREPARE, PHASE_SHOW, PHASE_MENU_OPEN, PHASE_MENU, PHASE_CONFIRM,
  PHASE_QUESTION, PHASE_TOTAL_WAIT, PHASE_FADE, PHASE_EXIT, PHASE_SOUND_END, PHASE_END,
};

constexpr int kMenuOpenFrames = 10;
constexpr int kConfirmFrames = 15;
constexpr int kFadeFrames = 20;
constexpr int kMusicExtraWait = 30;
constexpr f32 kGrey = 200.0f;

enum : s16 { SE_MOVE = 0, SE_QUIT = 2, SE_DECIDE = 16 };

}  // namespace

Estimate::Estimate(TlTask* parent, const SEQUENCESHEET* sheet, signed char form)
    : TlTask(parent), _sheet(sheet), _form(form) {
  const u8 block = sheet && sheet->kind == SEQ_BLOCK ? static_cast<u8>(sheet->p1 & 0xFF) : kNoBlock;
  _stage = static_cast<s8>(scoreBlockToStageNo(block, nullptr));
  // Whatever the score table returns, _stage ends up within 0 to 16, which keeps the later lookups
  // in _LoadFileStage inside the table.
  if (_stage < 0 || _stage >= SCORE_STAGE_NUM) _stage = kExtraStage;
  // Type 1 offers retry and quit, type 0 next and quit, type 2 a single row. The replay status is
  // tested first, so it wins even on the last stage or when no block follows.
  if (CheckGameStatus(ESTIMATE_STATUS_REPLAY)) {
    _menu_type = 1;
  } else if (GetNextBlockNo(block, nullptr) != SEQ_GAME_FINISHED && _stage != kLastStage) {
    _menu_type = 0;
  } else {
    _menu_type = 2;
  }
  _select = 0;
  _sound.InitWork();
  _env.EnvPackInit(this, 1);
}

Estimate::~Estimate() {
  // The choice goes to the game sequence; a screen that failed to load reports nothing.
  if (!_failed && _form == 0) {
    // Retry also resets the score. Going on to the next stage and the single row of type 2 set no
    // bit, so for the game sequence they look like no request at all.
    if (_menu_type == 1 && _select == 0) {
      SetGameStatus(ESTIMATE_STATUS_RETRY);
      scoreResetGame(0);
    } else if ((_menu_type == 1 || _menu_type == 0) && _select == 1) {
      SetGameStatus(ESTIMATE_STATUS_QUIT);
    }
  }
  _env.EnvPackExit();
  for (int i = 0; i < 2; ++i) {
    // A load still running must not write its image into a screen that is gone.
    AbortFileLoadRequest(&_file[i]);
    // The package was loaded from the image in _file, so it goes before that image is freed.
    delete _package[i];
    _package[i] = nullptr;
    if (_file[i]) FreeHeap(&_file[i]);
    _file[i] = nullptr;
  }
}

// Null until _LoadArrived has made the package. The parts that use these getters are built after
// that point.
VdTexture* Estimate::GetTextureCommon() const { return _package[0] ? _package[0]->GetTexture(0) : nullptr; }
VdTexture* Estimate::GetTextureStage() const { return _package[1] ? _package[1]->GetTexture(0) : nullptr; }
KdChunk* Estimate::GetEffectData() const {
  if (!_package[0] || _package[0]->GetExtDataNum() < 1) return nullptr;
  return static_cast<KdChunk*>(_package[0]->GetExtData(0));
}

void Estimate::_Request() {
  // The total form has no stage package; its null name leaves slot 1 unused.
  const char* names[2] = {_form == 0 ? kCommonFile : kTotalFile, _form == 0 ? _LoadFileStage[_stage] : nullptr};
  for (int i = 0; i < 2; ++i) {
    if (!names[i]) continue;
    _request[i] = FileLoadRequest(kFolder, names[i], &_file[i]);
    // Just -1 counts as refused here. Other negative answers go on to _LoadArrived, which takes
    // the file as present without waiting.
    if (_request[i] == -1) {
      KdErrorPrint("rating screen: the load of %s was refused.\n", names[i]);
      _Fail();
      // Leaving here keeps the phase set by _Fail; the line after the loop would overwrite it with
      // PHASE_LOAD.
      return;
    }
  }
  _phase = PHASE_LOAD;
}

// Makes the packages whose files arrived: 1 once all exist; 0 while waiting or after a failure.
int Estimate::_LoadArrived() {
  // Can be called on each frame: packages already made are merely counted, and a file still on its
  // way is passed over so that the other one can be finished first.
  const int needed = _form == 0 ? 2 : 1;
  int made = 0;
  for (int i = 0; i < needed; ++i) {
    if (_package[i]) {
      ++made;
      continue;
    }
    if (_request[i] >= 0 && !CheckFileLoadEnd(static_cast<u32>(_request[i]))) continue;
    const char* name = i == 0 ? (_form == 0 ? kCommonFile : kTotalFile) : _LoadFileStage[_stage];
    // A null image means the load itself failed, while an image that fails the container check was
    // read but is unusable; each gets its own message. The check comes before Load, which relies
    // on the container.
    if (!_file[i] || !CheckContainerHeapImage(_file[i])) {
      if (_file[i]) {
        FileRefusedPrint(name);
      } else {
        KdErrorPrint("rating screen: %s could not be loaded.\n", name);
      }
      _Fail();
      return 0;
    }
    _package[i] = new TlMultiModelData;
    const KdRefusalFile file(name);
    // Texture 0 is required because both texture getters hand it out.
    if (!_package[i]->Load(_file[i]) || !_package[i]->GetTexture(0)) {
      KdErrorPrint("rating screen: %s holds no texture.\n", name);
      _Fail();
      return 0;
    }
    // Both are picture packages: a character's or an area's package in their place is refused.
    if (const char* fault = PicturePackageFault(*_package[i])) {
      KdRefusalPrint("%s.", fault);
      _Fail();
      return 0;
    }
    ++made;
  }
  return made == needed;
}

// Ends the screen without a choice; what was built is freed as the task goes.
void Estimate::_Fail() {
  // Keeps the destructor from setting a retry or quit bit for a choice that was never made.
  _failed = 1;
  // PHASE_EXIT counts down first and goes on at 0 or less, so it passes on its next call instead
  // of waiting for a fade that was not started.
  _wait = 0;
  _phase = PHASE_EXIT;
}

void Estimate::Main() {
  _env.EnvPackMain();
  switch (_phase) {
    case PHASE_REQUEST:
      _Request();
      break;
    case PHASE_LOAD:
      _LoadArrived();
      // The phase is tested again because _LoadArrived may have failed and moved to PHASE_EXIT.
      // Its result is not needed yet: the packages may still be arriving when PHASE_PREPARE
      // begins.
      if (_phase == PHASE_LOAD && _sound.StartInit(this, kSoundBank)) _phase = PHASE_PREPARE;
      break;
    case PHASE_PREPARE: {
      _sound.MainLoop();
      // A failure returns 0 as well, and the break then keeps the PHASE_EXIT that _Fail has set.
      if (!_LoadArrived() || !_sound.CheckReady()) break;
      if (_form == 1) {
        _complete = new CEstimateComplete(this, this);
        // The part tells how long it needs; kMusicExtraWait is added below before the menu or the
        // button check may start.
        _wait = _complete->GetWait();
      } else {
        _clear = new CEstimateStageClear(this, this);
        _wait = _clear->GetWait();
      }
      const char* music = _form == 0 && _stage == kExtraStage ? kExtraMusic : kMusic;
      // If the request is refused the screen goes on in silence, and _music 0 later skips the
      // fade-out.
      _music = AdxRequest(music, 0, 1, 0) != -1 ? 1 : 0;
      _wait += kMusicExtraWait;
      _phase = PHASE_SHOW;
      break;
    }
    case PHASE_SHOW:
      // Decrement first, then test: a wait of 10 lets the tenth call through.
      if (--_wait > 0) break;
      if (_form == 1) {
        _phase = PHASE_TOTAL_WAIT;
        break;
      }
      _BuildMenu();
      _wait = kMenuOpenFrames;
      _phase = PHASE_MENU_OPEN;
      break;
    case PHASE_MENU_OPEN:
      if (--_wait > 0) break;
      if (_cursor) _cursor->On(_PosTableCursor[_select].x, _PosTableCursor[_select].y);
      _phase = PHASE_MENU;
      break;
    case PHASE_MENU:
      _MenuInput();
      break;
    case PHASE_CONFIRM:
      if (--_wait > 0) break;
      // Row 1 is the quit row in types 0 and 1, and quitting is asked about first. Any other
      // choice goes straight to the fade.
      if (_menu_type != 2 && _select == 1) {
        // The quit row becomes the question.
        if (CD2DRectangle* quit = _row[1]) {
          quit->FollowPosXY(kMenuOpenFrames, 184, 356);
          quit->SetAlpha(255);
          quit->SetScaleHeight(1);
          quit->Wait(0);
        }
        _sub = new CEstimateSub(this, this);
        _sub_open = 1;
        _phase = PHASE_QUESTION;
      } else {
        _phase = PHASE_FADE;
      }
      break;
    case PHASE_QUESTION: {
      if (!_sub) break;
      const u8 status = _sub->GetStatus();
      if (status != CEstimateSub::CONFIRMED && status != CEstimateSub::CANCELLED) break;
      // A cancelled question counts as no, whatever row it stood on.
      const bool yes = status == CEstimateSub::CONFIRMED && _sub->GetSelect() == 0;
      _sub->Exit();
      // Cleared after Exit so that _Exit does not end the same question a second time.
      _sub = nullptr;
      if (yes) {
        _phase = PHASE_FADE;
      } else {
        _ReopenRows();
        _sub_open = 0;
        _phase = PHASE_MENU;
      }
      break;
    }
    case PHASE_TOTAL_WAIT:
      if (!CheckPadOK_Game(0)) break;
      SoundRequest(SE_DECIDE, 127, 0);
      _phase = PHASE_FADE;
      break;
    case PHASE_FADE:
      // The pointer isn't kept: the fade is a child task that ends itself. Mode 1 with a null
      // colour fades to black, and _wait gets the same 20 frames so that the parts stay up until
      // the picture is covered.
      new ScreenFade(this, 1, kFadeFrames, nullptr);
      if (_music) AdxSetFadeOut(0, kFadeFrames);
      _wait = kFadeFrames;
      _phase = PHASE_EXIT;
      break;
    case PHASE_EXIT:
      if (--_wait > 0) break;
      _Exit();
      _sound.StartEnd();
      _sound.MainLoop();
      _phase = PHASE_SOUND_END;
      break;
    case PHASE_SOUND_END:
      // A pack still loading (the screen failed early) is asked again until it is ready to end.
      _sound.StartEnd();
      _sound.MainLoop();
      if (_sound.CheckEnd()) _phase = PHASE_END;
      break;
    case PHASE_END:
      _env.EnvPackPop();
      // _Exit has already run in PHASE_EXIT; the pointers it cleared then make this second call
      // skip those objects.
      _Exit();
      Kill();
      break;
    default:
      break;
  }
}

void Estimate::_BuildMenu() {
  D2DJunkLayout* layouts[2] = {nullptr, nullptr};
  if (_menu_type == 2) {
    layouts[0] = &_LayoutSelectOver;
  } else {
    layouts[0] = _menu_type == 1 ? &_LayoutSelectRetry : &_LayoutSelectNext;
    layouts[1] = &_LayoutSelectQuit;
  }
  for (int i = 0; i < 2; ++i) {
    if (!layouts[i]) continue;
    CD2DRectangle* row = MakeRect(this, layouts[i], GetTextureCommon(), 0, kSortMain);
    // Both rows start on the first row's place with size 0 and alpha 0, then spread to their own
    // places within 10 frames.
    row->SetPosXY(_PosTableMenu[0].x, _PosTableMenu[0].y);
    row->FollowPosXY(kMenuOpenFrames, _PosTableMenu[i].x, _PosTableMenu[i].y);
    row->SetScaleWidth(0);
    row->SetScaleHeight(0);
    row->FollowScaleWH(kMenuOpenFrames, 1, 1);
    row->ChangeAlpha(kMenuOpenFrames, 0, 255);
    // The second row starts grey because _select begins at 0; MarkRow takes over when the
    // selection moves.
    if (i == 1) row->SetRGB(kGrey, kGrey, kGrey);
    _row[i] = row;
  }
  // Created here but switched on at the end of PHASE_MENU_OPEN, when the rows have reached their
  // places.
  _cursor = new CEstimateCursor(this, this);
}

void Estimate::_MenuInput() {
  // Tested before the direction keys, so a press of both in one frame confirms the row that was
  // selected until then.
  if (CheckPadOK_Game(0)) {
    _wait = kConfirmFrames;
    if (_cursor) _cursor->Ok();
    // Type 2 has built just one row, so the count must not take in _row[1].
    CloseRows(_row, _menu_type == 2 ? 1 : 2, _select);
    SoundRequest(_select == 1 ? SE_QUIT : SE_DECIDE, 127, 0);
    _phase = PHASE_CONFIRM;
    return;
  }
  if (_menu_type == 2) return;
  // Up means row 0 and down row 1, without wrapping round. An unchanged row returns below without
  // a sound.
  s8 next = _select;
  if (CheckPadUp(0)) {
    next = 0;
  } else if (CheckPadDown(0)) {
    next = 1;
  }
  if (next == _select) return;
  SoundRequest(SE_MOVE, 127, 0);
  // Needs the old and the new row, so it has to come before _select is updated.
  MarkRow(_row, _select, next);
  _select = next;
  if (_cursor) _cursor->Move(_PosTableCursor[next].x, _PosTableCursor[next].y);
}

void Estimate::_ReopenRows() {
  // Brings back size and alpha of both rows after a no to the question, undoing what CloseRows and
  // the question did to them.
  for (CD2DRectangle* row : _row) {
    if (!row) continue;
    row->Wait(0);
    row->FollowScaleWH(kMenuOpenFrames, 1, 1);
    row->ChangeAlpha(kMenuOpenFrames, 0, 255);
  }
  // This is the quit row, which had been moved to (184, 356) for the question and now returns to
  // its menu place.
  if (CD2DRectangle* row = _row[_select]) {
    row->FollowPosXY(kMenuOpenFrames, _PosTableMenu[_select].x, _PosTableMenu[_select].y);
  }
  if (_cursor) _cursor->On(_PosTableCursor[_select].x, _PosTableCursor[_select].y);
}

// Whether the task is still a child of this screen (a part that could not build ends by itself).
bool Estimate::_HasChild(const TlTask* task) const {
  // Compares addresses without reading through task, so it may be asked about a part that has
  // already ended.
  for (TlTask* t = GetChild(); t; t = t->GetNext()) {
    if (t == task) return true;
  }
  return false;
}

void Estimate::_Exit() {
  // The part may have ended by itself, so it is told to end just when it is still found among the
  // children.
  if (_clear && _HasChild(_clear)) _clear->End();
  if (_complete && _HasChild(_complete)) _complete->End();
  _clear = nullptr;
  _complete = nullptr;
  for (CD2DRectangle*& row : _row) ExitRect(&row);
  // Null members are skipped and the pointers cleared afterwards, which lets this run after an
  // early failure, when little was built, and more than once.
  if (_cursor) _cursor->Exit();
  _cursor = nullptr;
  if (_sub) _sub->Exit();
  _sub = nullptr;
}
