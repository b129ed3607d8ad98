// The game sequence task: finds the sheet of the current block and runs its entries (event
// scenes with or without a stage, stage play, save and rating, unlocks, the next block), keeping
// the stage task alive between entries that play the same stage area.
#include "game/sequence/game_sequence.h"

#include <new>

#include "game/etc_util.h"
#include "game/file_access.h"
#include "game/frontend/estimate.h"
#include "game/game_access.h"
#include "game/game_pad.h"
#include "game/sequence/event_action.h"
#include "game/sequence/score.h"
#include "game/stage/stage_main.h"

namespace {

constexpr u32 kCurrentEvent = 0xFFFFFFFFu;   // the event of the registered controller
constexpr s16 kEventSoundVolume = 16383;
constexpr s32 kBlockNone = SEQ_GAME_FINISHED;
constexpr int kDebugColumn = 5, kBlockRow = 4, kGoRow = 6;

bool MovieEvent(u32 flags) { return (flags & SEQ_MOVIE_EVENT) != 0; }

}  // namespace

// Continuing takes `firstBlock` as it is and reloads the score book from the save. Other modes
// start with a fresh book and, when the playing PC number is not 0, shift the block into the
// second set; a replay of block 18 or above keeps its number.
GameSequence::GameSequence(TlTask* parent, s16 firstBlock, u16 mode, SEQUENCESHEET** list) : TlTask(parent) {
  ClearPlayerConfig();
  _crnt_block = firstBlock;
  _mode = mode;
  _list = list ? list : _def_seqlist;
  _sheet_num = CountSequenceSheetNum(_list);
  _replay = mode == GSEQ_MODE_STAGE_REPLAY ? 1 : 0;
  if (mode == GSEQ_MODE_CONTINUE) {
    // The caller passes the real block of the set being continued.
    scoreResetGame(1);
    return;
  }
  scoreResetGame(0);
  if (GetPlayingPCNo() != 0) {
    if (!_replay)
      _block_offset = GSEQ_SECOND_SET_OFFSET;
    else if (firstBlock < 18)
      _block_offset = GSEQ_SECOND_SET_REPLAY_OFFSET;
  }
  _crnt_block += _block_offset;
}

// Takes back the replay status that _EntryStageMode sets, so that it does not outlast this task.
GameSequence::~GameSequence() { ResetGameStatus(ESTIMATE_STATUS_REPLAY); }

// Runs one state per call, so a state set by a handler takes effect on the next call.
void GameSequence::Main() {
  switch (_state) {
    case GSEQ_ENTRY:
      _state = _mode == GSEQ_MODE_BLOCK_SELECT ? GSEQ_BLOCK_SELECT : GSEQ_FIND_SHEET;
      break;
    case GSEQ_FIND_SHEET:
      _GetCrntBlock();
      break;
    case GSEQ_BLOCK_SELECT:
      _BlockSelect();
      break;
    case GSEQ_STEP:
      _StepCrntBlock();
      break;
    case GSEQ_RATING:
      _WaitEstimate();
      break;
    case GSEQ_EVENT:
      _EventPhase();
      break;
    case GSEQ_STAGE:
      _StagePhase();
      break;
    case GSEQ_GAME_OVER:
      _state = GSEQ_KILL;
      break;
    case GSEQ_KILL:
      Kill();
      break;
    default:
      break;
  }
}

void GameSequence::Draw() {
  if (_state != GSEQ_BLOCK_SELECT) return;
  DebugPrintColumnEx(0, kDebugColumn, kBlockRow, "BlockNo:%d", _crnt_block);
  DebugPrintColumnEx(0, kDebugColumn, kGoRow, "[O] to Go");
}

StageMain* GameSequence::GetStageTask() {
  if (!_stage_present) return nullptr;
  // The task can end by itself, so it is looked up by id before the kept pointer is used. Code
  // here that needs the stage task must come through this method rather than read `_stage_task`.
  if (Search(_stage_task_id, nullptr) != _stage_task) {
    // Gone on its own: never reached through the kept pointer again.
    _stage_present = 0;
    _stage_task = nullptr;
    return nullptr;
  }
  return _stage_task;
}

// --- sheets ---

void GameSequence::_GetCrntBlock() {
  for (s16 i = 0; i < _sheet_num; ++i) {
    SEQUENCESHEET* sheet = _list[i];
    for (const SEQUENCESHEET* e = sheet; e->kind != SEQ_END; ++e) {
      // One sheet may list several blocks. The first sheet that names the block wins, and it is
      // run from its entry 0, not from the entry that matched.
      if (e->kind == SEQ_BLOCK && e->p1 == static_cast<u32>(_crnt_block)) {
        _crnt_sheet = sheet;
        _set_word = 0;
        _entry = 0;
        _child_started = 0;
        _state = GSEQ_STEP;
        return;
      }
    }
  }
  _state = GSEQ_KILL;
}

void GameSequence::_BlockSelect() {
  if (CheckPadUp(0)) {
    if (_crnt_block > 0) --_crnt_block;
  } else if (CheckPadDown(0)) {
    // There is no upper limit here: a number that no sheet lists makes _GetCrntBlock end the task.
    ++_crnt_block;
  } else if (CheckPadOK(0)) {
    _state = GSEQ_FIND_SHEET;
  }
}

// Runs quick entries one after another within a single call and returns at the first one that
// takes time. `_entry` stays on that entry while it runs, and the handler of its state moves it on
// when done, which lets _WaitEstimate still see which kind it was waiting for.
void GameSequence::_StepCrntBlock() {
  for (;;) {
    // Tested before each entry, so a quit raised during an event, as _EventPhase_Movie does, stops
    // the sheet before anything else starts.
    if (CheckGameStatus(GAME_STATUS_QUIT)) {
      _state = GSEQ_GAME_OVER;
      return;
    }
    const SEQUENCESHEET& e = _Entry(_entry);
    switch (e.kind) {
      case SEQ_EVENT:
        _EntryEventMode(static_cast<s32>(e.p1), static_cast<s32>(e.p2), static_cast<s32>(e.p3), e.p4);
        return;
      case SEQ_SET:
        _set_word = static_cast<s32>(e.p1);
        break;
      case SEQ_STAGE:
        _EntryStageMode(static_cast<s32>(e.p1), static_cast<s32>(e.p2));
        return;
      case SEQ_SAVE:
        // Has to come before the rating screen is made: it works out the stage's score from the
        // reports and stores it in the score book.
        scoreSave(static_cast<u8>(_crnt_block), _replay);
        if (!_CreateEstimate(_crnt_sheet, 0)) _state = GSEQ_GAME_OVER;
        return;
      case SEQ_UNLOCK:
        CheckSpecialMenu();
        break;
      case SEQ_END:
        _prev_block = _crnt_block;
        _crnt_block = static_cast<s32>(e.p1);
        // A stage replay covers one block, so the next block named by the sheet is dropped.
        if (_mode == GSEQ_MODE_STAGE_REPLAY) _crnt_block = kBlockNone;
        if (_crnt_block == kBlockNone) {
          _state = GSEQ_GAME_OVER;
        } else {
          // By now `_crnt_block` is the block to be played next. The offset is taken off so that
          // both sets pass the same numbers.
          SetClearBlock(static_cast<u8>(GetPlayingGameLevel()), static_cast<u8>(_crnt_block - _block_offset));
          _state = GSEQ_FIND_SHEET;
        }
        return;
      case SEQ_TOTAL:
        if (!_CreateEstimate(nullptr, 1)) _state = GSEQ_GAME_OVER;
        return;
      default:
        break;
    }
    ++_entry;
  }
}

// --- rating screen ---

bool GameSequence::_CreateEstimate(const SEQUENCESHEET* sheet, s8 form) {
  // The screen is a child task and only its id is kept, since it ends by itself. On failure the
  // callers end the game, as there would be nothing to wait for.
  auto* screen = new (std::nothrow) Estimate(this, sheet, form);
  if (!screen) return false;
  _child_started = 1;
  _child_id = screen->GetId();
  _state = GSEQ_RATING;
  return true;
}

// The screen is finished once its id can no longer be found. Its answer is then read from the game
// status, but only after a SEQ_SAVE entry; after SEQ_TOTAL the sheet simply goes on.
void GameSequence::_WaitEstimate() {
  if (!_child_started || Search(_child_id, nullptr)) return;
  _child_started = 0;
  if (_Entry(_entry).kind == SEQ_SAVE) {
    if (CheckGameStatus(ESTIMATE_STATUS_RETRY)) {
      // Cleared once read, or the next rating would take it for its own answer.
      ResetGameStatus(ESTIMATE_STATUS_RETRY);
      // A retry plays the whole sheet again from its first entry and leaves the player config
      // alone; it is cleared only when the game goes on.
      _entry = 0;
      _state = GSEQ_STEP;
      return;
    }
    if (CheckGameStatus(ESTIMATE_STATUS_QUIT)) {
      ResetGameStatus(ESTIMATE_STATUS_QUIT);
      _state = GSEQ_GAME_OVER;
      return;
    }
    ClearPlayerConfig();
  }
  ++_entry;
  _state = GSEQ_STEP;
}

// --- stage task ---

bool GameSequence::_CheckNextStageResource() const {
  for (s32 i = _entry + 1;; ++i) {
    const SEQUENCESHEET& e = _Entry(i);
    switch (e.kind) {
      case SEQ_END:
        return false;
      case SEQ_EVENT:
        if (MovieEvent(e.p4)) return false;
        [[fallthrough]];
      case SEQ_STAGE:
        return e.p1 == static_cast<u32>(_stage) && e.p2 == static_cast<u32>(_area);
      default:
        break;
    }
  }
}

// True when a live stage task was made for the area now wanted, so it can be restarted rather than
// built again.
bool GameSequence::_CheckBeforeEventResource() {
  return GetStageTask() != nullptr && _last_stage == _stage && _last_area == _area;
}

void GameSequence::_CreateStageMain(s16 start_mode) {
  // Cleared before the task receives its address, because _StagePhase reads 0 as a normal end.
  _end_code = 0;
  auto* task = new (std::nothrow)
      StageMain(this, static_cast<s16>(_stage), static_cast<s16>(_area), 0, start_mode, &_end_code);
  if (!task) {
    // Nothing to wait for: the game cannot go on.
    _stage_task = nullptr;
    _stage_task_id = 0;
    _stage_present = 0;
    _state = GSEQ_GAME_OVER;
    return;
  }
  _stage_task = task;
  _stage_task_id = task->GetId();
  _stage_present = 1;
  _last_stage = _stage;
  _last_area = _area;
}

void GameSequence::_RestartStageMain(s16 start_mode) {
  if (StageMain* task = GetStageTask()) task->ModeChangeStart(start_mode);
}

// `same` is the start mode for when the next stage entry uses this area too, and `other` for when
// it does not. That choice looks ahead, while the choice between restart and creation looks back
// at the task left by an earlier entry.
void GameSequence::_PrepareStage(s16 same, s16 other) {
  const s16 mode = _CheckNextStageResource() ? same : other;
  if (_CheckBeforeEventResource())
    _RestartStageMain(mode);
  else
    _CreateStageMain(mode);
}

void GameSequence::_EntryEventMode(s32 stage, s32 area, s32 event, u32 flags) {
  _stage = stage;
  _area = area;
  _event = event;
  _event_flags = flags;
  _step = GSEQ_EV_BOOT;
  // Set before _PrepareStage, which switches to GSEQ_GAME_OVER when no task can be made; set
  // afterwards, it would hide that failure.
  _state = GSEQ_EVENT;
  if (MovieEvent(flags)) return;
  _PrepareStage(STAGE_START_EVENT_SLEEP, STAGE_START_EVENT);
}

void GameSequence::_EntryStageMode(s32 stage, s32 area) {
  _stage = stage;
  _area = area;
  ClearGameStatus();
  // The replay status is set after the general clear, which comes first on each stage entry.
  if (_replay) SetGameStatus(ESTIMATE_STATUS_REPLAY);
  _state = GSEQ_STAGE;
  _step = 0;
  _PrepareStage(STAGE_START_NORMAL_SLEEP, STAGE_START_NORMAL);
}

void GameSequence::_StagePhase() {
  StageMain* task = GetStageTask();
  // A stage is over either when its task is gone or when it has gone to sleep to be used again;
  // the end code then decides what follows.
  if (task && !task->IsCheckSleepMode()) return;
  switch (_end_code) {
    case 0:
      ++_entry;
      _state = GSEQ_STEP;
      break;
    case STAGE_END_RESTART:
      // The same entry again: a sleeping task is restarted, a vanished one made anew.
      _state = GSEQ_STEP;
      break;
    default:
      _state = GSEQ_GAME_OVER;
      break;
  }
}

// --- event scenes ---

void GameSequence::_EventPhase() {
  // Both handlers return true only when the entry is complete. A failed boot sets GSEQ_GAME_OVER
  // and returns false, so the lines below do not overwrite it.
  const bool ended = MovieEvent(_event_flags) ? _EventPhase_Movie() : _EventPhase_Stage();
  if (!ended) return;
  ++_entry;
  _state = GSEQ_STEP;
}

// The steps shared by both kinds of event, reached through the default case of their handlers:
// boot, execute, wait for loading, then playing. It also waits out a cancelled event. `stage` is
// false for movies, which have no stage task to wait for.
void GameSequence::_EventBoot(bool stage) {
  switch (_step) {
    case GSEQ_EV_BOOT:
      if (stage) {
        StageMain* task = GetStageTask();
        // A stage that ended before it was ready (its files could not be loaded) ends the game.
        if (!task && _end_code != 0) _state = GSEQ_GAME_OVER;
        if (!task || !task->CheckReadyStage()) return;
      }
      SetSoundMasterVolume(kEventSoundVolume);
      Set_EactBooter(this, nullptr, static_cast<s16>(_stage), static_cast<s16>(_area), static_cast<s16>(_event));
      _step = GSEQ_EV_EXECUTE;
      break;
    case GSEQ_EV_EXECUTE: {
      EventActionCtrl* ctrl = GetEventActionCtrlToSystem();
      // The controller is not necessarily there on the next call, so the event is started only
      // once one is registered and ready.
      if (!ctrl || !ctrl->CheckReady()) return;
      ExecuteEventActionId(kCurrentEvent);
      _step = GSEQ_EV_LOADING;
      break;
    }
    case GSEQ_EV_LOADING:
      // A stage is released only after the pending file loads are done, so that it starts together
      // with the event.
      if (RemainFileLoadCheck() != 0) return;
      if (stage) {
        if (StageMain* task = GetStageTask()) task->StageReadyGo();
      }
      _step = GSEQ_EV_PLAYING;
      break;
    case GSEQ_EV_CANCELLED:
      // Cancelling does not end the event at once, so the finish step waits until it is gone.
      if (!CheckExistCurrentEvent()) _step = GSEQ_EV_FINISH;
      break;
    default:
      break;
  }
}

bool GameSequence::_EventPhase_Stage() {
  switch (_step) {
    case GSEQ_EV_PLAYING:
      // Tested before the START button, so that an event which has just ended is not cancelled.
      if (!CheckExistCurrentEvent()) {
        _step = GSEQ_EV_FINISH;
      } else if (CheckPadSTART(0)) {
        CancelEventActionId(kCurrentEvent);
        _step = GSEQ_EV_CANCELLED;
      }
      return false;
    case GSEQ_EV_FINISH:
      // With the same area coming next, the stage task is covered and kept, and the entry ends
      // without waiting for it. Otherwise the stage is told to end, the controller is purged one
      // call later, and GSEQ_EV_CLOSE holds the entry until the task is gone.
      if (_CheckNextStageResource()) {
        if (StageMain* task = GetStageTask()) task->SetCoverStageCntl();
        _step = GSEQ_EV_KEEP_STAGE;
      } else {
        SendMessageToStageCntl(STAGE_MSG_END_COVER, _msg_data);
        _step = GSEQ_EV_PURGE;
      }
      return false;
    case GSEQ_EV_PURGE:
      PargeEventActionCtrlToSystem();
      _step = GSEQ_EV_CLOSE;
      return false;
    case GSEQ_EV_CLOSE:
      if (GetStageTask()) return false;
      _stage_present = 0;
      return true;
    case GSEQ_EV_KEEP_STAGE:
      PargeEventActionCtrlToSystem();
      return true;
    default:
      _EventBoot(true);
      return false;
  }
}

bool GameSequence::_EventPhase_Movie() {
  switch (_step) {
    case GSEQ_EV_PLAYING:
      if (!CheckExistCurrentEvent()) {
        _step = GSEQ_EV_FINISH;
      } else if (CheckPadDemoReset()) {
        SetGameStatus(GAME_STATUS_QUIT);
        CancelEventActionId(kCurrentEvent);
        _step = GSEQ_EV_CANCELLED;
      } else if (CheckPadSTART(0)) {
        CancelEventActionId(kCurrentEvent);
        _step = GSEQ_EV_CANCELLED;
      }
      return false;
    case GSEQ_EV_FINISH:
      PargeEventActionCtrlToSystem();
      _step = GSEQ_EV_CLOSE;
      return false;
    case GSEQ_EV_CLOSE:
      return true;
    default:
      _EventBoot(false);
      return false;
  }
}
