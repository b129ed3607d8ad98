// The executer of one event: issues the event's command records and captions by the event clock,
// removes running commands that clash with a new one, runs the running commands' handlers every
// frame, holds the clock while a command waits, and ends the event after its last record or 30
// frames after a cancel. Also the event clock and the command table.
#include <cstring>
#include <new>

#include "game/etc_util.h"
#include "game/game_access.h"
#include "game/sequence/event_action.h"
#include "game/stage/cam_manage.h"
#include "kaldo/kd_error.h"
#include "veldra/vd_camera.h"

namespace {

// Plays an event's timeline: the constructor finds the last frame either table uses, and Main
// steps through start, execute and end. An execute update turns due records into queue entries,
// runs the queued handlers, then advances the frame count. A handler returns 0 when finished; one
// that blocks stops the frame count but goes on being called. The frame ratio and prepare-wait
// status are shared by the whole program and reset by each new executer.
f32 gFrameRatio = 1.0f;
s32 gPrepareWait = 0;

constexpr u32 kCancelFrames = 30;
constexpr u32 kSoundCategory = 4;
constexpr u32 kActorCategory = 1;
constexpr u32 kEffectCategory = 2;
constexpr u32 kEffectOn = 0x02010001;

u32 Category(u32 id) { return id >> 24; }
u32 Group(u32 id) { return id >> 16 & 0xFF; }

u32* NewFlags(u32 count) {
  if (count == 0) return nullptr;
  void* block = nullptr;
  if (!GetHeap(&block, count * sizeof(u32), 0) || !block) return nullptr;
  auto* flags = static_cast<u32*>(block);
  for (u32 i = 0; i < count; ++i) flags[i] = 0;
  return flags;
}

void FreeBlock(void* p) {
  if (p) FreeHeap(&p);
}

}  // namespace

f32 GetEventFrameRatio() { return gFrameRatio; }
void SetEventFrameRatio(f32 rate) { gFrameRatio = rate; }
void SetEventPrepareWaitStatus(s32 wait) { gPrepareWait = wait; }
s32 GetEventPrepareWaitStatus() { return gPrepareWait; }

// Carries the part of a frame over between calls: at rate 0.5 the counter rises on every second
// call, and at 2.5 from zero it gains 2, keeps 0.5, then gains 3. At rate 0 it stands still.
void _IncrementWorkCounter(EactCommandWork* work) {
  work->fraction += GetEventFrameRatio();
  if (work->fraction >= 1.0f) {
    const u32 whole = static_cast<u32>(work->fraction);
    work->counter += whole;
    work->fraction -= static_cast<f32>(whole);
  }
}

void _SetCommandLog(u32, const char*, ...) {}
void ERRLOG_POST(EventAction*, const char*, ...) {}

EventActionExecuter::EventActionExecuter(TlTask* parent, EventAction* event, u32 id, EactCommandTable* table,
                                         EactMessagedHeader* captions)
    : TlTask(parent), _event(event), _eventId(id), _table(table), _captionBlock(captions) {
  SetTag('ECEX');
  if (_table) {
    _issued = NewFlags(_table->count);
    if (!_issued) _table = nullptr;  // no room to track them: no commands
  }
  if (_captionBlock && _captionBlock->count > 0) {
    _captionRecords = _captionBlock->Records();
    _captionIssued = NewFlags(_captionBlock->count);
    if (!_captionIssued) _captionBlock = nullptr;
  } else {
    _captionBlock = nullptr;
  }
  for (u32 i = 0; _table && i < _table->count; ++i) {
    if (_table->records[i].frame > _lastFrame) _lastFrame = _table->records[i].frame;
  }
  for (u32 i = 0; _captionBlock && i < _captionBlock->count; ++i) {
    if (_captionRecords[i].frame > _lastFrame) _lastFrame = _captionRecords[i].frame;
  }
  SetEventFrameRatio(1.0f);
  SetEventPrepareWaitStatus(0);
}

EventActionExecuter::~EventActionExecuter() {
  while (_running) Remove(_running);
  camMngSetSw(1);
  // The pops mirror the pushes in Main in reverse order, then the manager's settings are copied to
  // the stage camera and screen. Without ECEX_CAMERA the manager is instead fixed to where the
  // camera now stands.
  if (CheckUserStatus(ECEX_CAMERA)) {
    camMngPopPoint(1);
    camMngPop(1);
    KdPoint view, watch;
    int roll = 0, persp = 0;
    VdCamera* camera = GetStageCntlCamera();
    if (camera && camMngGetConfigLookAt(&view, &watch, &roll)) camera->SetLookAt(&view, &watch, roll);
    VdScreen* screen = GetStageCntlScreen();
    if (screen && camMngGetConfigPersp(&persp)) screen->SetPerspective(persp);
  } else if (VdCamera* camera = GetStageCntlCamera()) {
    KdPoint position, target;
    camera->GetPosition(&position);
    camera->GetTarget(&target);
    camMngSetModeFix(&target, &position);
    camMngSetFirstDelay(0);
  }
  if (CheckUserStatus(ECEX_KILL_CAMERA)) cameraManageKill();
  FreeBlock(_issued);
  FreeBlock(_captionIssued);
}

void EventActionExecuter::Main() {
  switch (_phase) {
    case ECEX_PHASE_START:
      if (CheckUserStatus(ECEX_CAMERA)) {
        camMngPush();
        camMngPushPoint();
      }
      camMngSetSw(0);
      SetUserStatus(ECEX_EXECUTING);
      _phase = ECEX_PHASE_EXECUTE;
      break;
    case ECEX_PHASE_EXECUTE:
      if (_step == 0) {
        // The clock is armed: the first records are issued next frame.
        if (GetEventFrameRatio() > 0.0f) _step = 1;
      } else {
        _ExecPhase_Execute();
      }
      break;
    case ECEX_PHASE_END:
      ResetUserStatus(ECEX_EXECUTING);
      Kill();
      break;
    default:
      break;
  }
}

void EventActionExecuter::_ExecPhase_Execute() {
  // Strictly less: with a last record at frame 120 the event ends no earlier than 121, after that
  // record was due, and only once the running list is empty.
  if (!_running && _lastFrame < _frame) {
    _phase = ECEX_PHASE_END;
    return;
  }
  const f32 rate = GetEventFrameRatio();
  if (_cancelFrame != 0 && _frame >= _cancelFrame) _phase = ECEX_PHASE_END;
  if (!CheckUserStatus(ECEX_WAITING) && _table) {
    for (u32 i = _nextCommand; i < _table->count && _table->records[i].frame <= _frame; ++i) {
      // A sound passed over after a cancel leaves _nextCommand behind: with 5 skipped and 6 and 7
      // issued it stands at 7, so the next scan meets 7 again and this flag stops a second issue.
      if (_issued[i]) continue;
      const EactCommandData& record = _table->records[i];
      // After a cancel no sound starts; the record is looked at again next frame.
      if (Category(record.id) == kSoundCategory && _cancelFrame != 0) continue;
      Issue(&record);
      _issued[i] = 1;
      ++_nextCommand;
    }
  }
  IssueCaptions();
  if (CheckUserStatus(ECEX_CANCEL)) {
    u32 params[EACT_PARAM_WORDS] = {};
    params[3] = kCancelFrames;  // black (colour words 0), curve 0
    // Appended directly rather than through Issue, so the fade removes no running command. The
    // deadline is on the event clock: a cancel at frame 100 ends at 130, later in real time if a
    // command waits.
    Append(EACT_CMD_FADE_OUT, EactSearchCommandEntry(EACT_CMD_FADE_OUT), params);
    _cancelFrame = _frame + kCancelFrames;
    _SetCommandLog(_frame, "-- EVENT WAS CANCELED --");
    ResetUserStatus(ECEX_CANCEL);
  }
  // Freezes the counters driven by _IncrementWorkCounter while the handlers still get called, so a
  // blocking command can clear its request. The saved rate is put back for the clock step below.
  if (CheckUserStatus(ECEX_WAITING)) SetEventFrameRatio(0.0f);
  RunCommands();
  SetEventFrameRatio(rate);
  if (!CheckUserStatus(ECEX_WAITING)) _waitFrames = 0;
  _fraction += rate;
  if (_fraction >= 1.0f) {
    const u32 whole = static_cast<u32>(_fraction);
    // The same step counts either event frames or waiting frames. RunCommands has just renewed the
    // status, so a command that starts to block in this update already holds the clock here.
    if (CheckUserStatus(ECEX_WAITING)) {
      _waitFrames += whole;
    } else {
      _frame += whole;
    }
    _fraction -= static_cast<f32>(whole);
  }
}

void EventActionExecuter::Issue(const EactCommandData* record) {
  // Must come before Append, or the new entry could match its own id and be removed. It also runs
  // for an id that has no table entry.
  RemoveClashing(record->id, record->param);
  const EactCommandEntry* entry = EactSearchCommandEntry(record->id);
  if (!entry) {
    KdErrorPrint("  [ECS-ERR] Illegal event command ID = 0x%8x.\n", record->id);
    return;
  }
  Append(record->id, entry, record->param);
  _SetCommandLog(_frame, "CMD '%s'", entry->name);
}

// The queue keeps its own copy of the parameters, so callers may pass local arrays. Adding at the
// tail makes handlers run in order of issue. A missing handler or failed allocation drops the
// command.
void EventActionExecuter::Append(u32 id, const EactCommandEntry* entry, const u32* params) {
  if (!entry || !entry->func) return;
  void* block = nullptr;
  if (!GetHeap(&block, sizeof(EactCommandQueue), 0) || !block) return;
  auto* q = new (block) EactCommandQueue{};
  q->event = _event;
  q->work.id = id;
  std::memcpy(q->params, params, sizeof q->params);
  q->func = entry->func;
  EactCommandQueue** tail = &_running;
  while (*tail) tail = &(*tail)->next;
  *tail = q;
}

// A group of 0 in the new id clears its whole category; otherwise category and group must both
// match. Actor commands also need the same first parameter, so two actors can run the same kind
// together, and a running kEffectOn (category 2, group 1) is removed only by group 0.
void EventActionExecuter::RemoveClashing(u32 id, const u32* params) {
  const u32 a = Category(id), b = Group(id);
  for (EactCommandQueue* q = _running; q;) {
    EactCommandQueue* next = q->next;
    const u32 other = q->work.id;
    bool clash;
    if (b == 0) {
      clash = Category(other) == a;
    } else {
      clash = Category(other) == a && Group(other) == b;
      if (clash && a == kActorCategory) {
        u32 actor;
        std::memcpy(&actor, q->params, 4);
        clash = actor == params[0];
      }
      if (clash && a == kEffectCategory && other == kEffectOn) clash = false;
    }
    if (clash) Remove(q);
    q = next;
  }
}

void EventActionExecuter::Remove(EactCommandQueue* entry) {
  for (EactCommandQueue** p = &_running; *p; p = &(*p)->next) {
    if (*p == entry) {
      *p = entry->next;
      break;
    }
  }
  delete entry->work.cameraMotion;
  void* block = entry;
  FreeHeap(&block);
}

void EventActionExecuter::IssueCaptions() {
  if (!_captionBlock) return;
  const EactEventData* record = _event ? _event->GetEventData() : nullptr;
  const u32 fadeIn = record ? record->fadeIn : 0, fadeOut = record ? record->fadeOut : 0;
  for (u32 i = _nextCaption; i < _captionBlock->count && _captionRecords[i].frame <= _frame; ++i) {
    const EactMessageData& c = _captionRecords[i];
    if (c.frame != _frame || _captionIssued[i]) continue;
    u32 params[EACT_PARAM_WORDS] = {};
    params[0] = c.string & 0x00FFFFFFu;
    // With fades of 10 and 15, a length of 50 gives 10, 25, 15. A length of 20 cannot hold both
    // fades and the unsigned subtraction would wrap, so it gives 0, 20, 0.
    if (c.length < fadeIn + fadeOut) {
      params[1] = 0;
      params[2] = c.length;
      params[3] = 0;
    } else {
      params[1] = fadeIn;
      params[2] = c.length - fadeIn - fadeOut;
      params[3] = fadeOut;
    }
    params[4] = static_cast<u32>(static_cast<s32>(c.x));
    params[5] = static_cast<u32>(static_cast<s32>(c.y));
    params[6] = c.always == 1 ? 1 : 0;
    Append(EACT_CMD_MESSAGE, EactSearchCommandEntry(EACT_CMD_MESSAGE), params);
    _SetCommandLog(_frame, "MESSAGE");
    _captionIssued[i] = 1;
    ++_nextCaption;
  }
}

void EventActionExecuter::RunCommands() {
  if (!_running) return;
  // Cleared first and set again by an entry that still blocks, so the wait ends in the pass where
  // the last request is gone.
  ResetUserStatus(ECEX_WAITING);
  SetEventPrepareWaitStatus(0);
  for (EactCommandQueue* q = _running; q;) {
    EactCommandQueue* next = q->next;
    const int result = q->work.CheckDeleteRequest() ? 0 : q->func(q->event, q->params, &q->work);
    if (q->work.CheckBlockRequest()) {
      SetEventPrepareWaitStatus(1);
      SetUserStatus(ECEX_WAITING);
    }
    if (result == 0) Remove(q);
    q = next;
  }
}
