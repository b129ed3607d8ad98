// CAnimationBase: dispatch of messages to the state handlers, the request slot, the frame advance of
// the current motion row and the motion-row search.
#include "game/objects/animation_base.h"

#include "game/objects/object_base.h"
#include "veldra/vd_object3d.h"

namespace {

using Handler = int (CAnimationBase::*)(int, int);

// Handlers in slot order.
constexpr Handler kHandlers[] = {
#define CANIM_HANDLER_ENTRY(name) &CAnimationBase::name,
    CANIM_HANDLER_LIST(CANIM_HANDLER_ENTRY)
#undef CANIM_HANDLER_ENTRY
};
// Slots are indexed straight from ids, so the list must have exactly one handler per id; this
// checks the count but not the order.
static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == ANIM_ID_COUNT);

// Ids 57 to 69 keep the wall blocks in the order IDLE, RUN, OUT, JUMP, LANDING, SLASH, SHOT,
// SLASH_JUMP00, SHOT_JUMP00, DASH, which differs from the slot order; the slots they run:
constexpr int kWallBlockFirst = 57;
constexpr int kWallBlockSlots[] = {
    66,  // 57 WALL_R_SLASH_JUMP00
    67,  // 58 WALL_R_SHOT_JUMP00
    57,  // 59 WALL_R_DASH
    58,  // 60 WALL_L_IDLE
    59,  // 61 WALL_L_RUN
    60,  // 62 WALL_L_OUT
    61,  // 63 WALL_L_JUMP
    62,  // 64 WALL_L_LANDING
    63,  // 65 WALL_L_SLASH
    64,  // 66 WALL_L_SHOT
    68,  // 67 WALL_L_SLASH_JUMP00
    69,  // 68 WALL_L_SHOT_JUMP00
    65,  // 69 WALL_L_DASH
};
constexpr int kWallBlockLast = kWallBlockFirst + static_cast<int>(sizeof(kWallBlockSlots) / sizeof(int)) - 1;

// The handler slot of an animation id; -1 for no handler (none, or outside the ids).
int _handlerSlot(int id) {
  if (id < 0 || id >= ANIM_ID_COUNT) return -1;
  // Id 60 takes entry 60 - 57 = 3 and so runs slot 58; ids outside the block are their own slot.
  if (id >= kWallBlockFirst && id <= kWallBlockLast) return kWallBlockSlots[id - kWallBlockFirst];
  return id;
}

}  // namespace

// ---- rows ----

void SMotionData::Init() {
  id = 0;
  model = 0;
  texture = 0;
  // A rate of 1 without looping makes the fallback row play once at the owner's own speed.
  rate = 1.0f;
  loop = 0;
  guard = 0;
  attack = 0;
  power = 0;
  for (u16& m : mark) m = 0;
}

f32 SMotionData::GetFrame(int i) const {
  if (i < 0 || i >= kMarks) return 0.0f;
  return static_cast<f32>(mark[i]);
}

// ---- construction ----

CAnimationBase::CAnimationBase(CObjectBase* owner, SMotionData* table, u32 tableSize)
    : _an_owner(owner),
      _an_id(ANIM_ID_NONE),
      _an_previousId(ANIM_ID_NONE),
      _an_level(-1),
      _an_count(0),
      _an_restart(0),
      _an_table(table),
      _an_tableRows(table ? tableSize / static_cast<u32>(sizeof(SMotionData)) : 0),
      _an_motionId(0),
      _an_frame(0.0f),
      _an_motionEnded(0),
      _an_killNextFrame(0),
      _an_looped(0),
      _an_motionSet(0),
      _an_changed(0) {
  _an_default.Init();
  _clearRequest();
  // A table too short for one row starts on the built-in row rather than reading past it.
  _an_motion = _an_tableRows > 0 ? table : &_an_default;
}

void CAnimationBase::_clearRequest() {
  // With the empty slot at priority -1, a request of priority 0 is the weakest that can fill it.
  _an_requestId = ANIM_ID_NONE;
  _an_requestPriority = -1;
  _an_requestLevel = -1;
}

// ---- virtual operations ----

SMotionData* CAnimationBase::_searchMotion(int id) {
  // Set before the search so that the fallback row carries the id asked for. The row is shared, so
  // each search overwrites that id.
  _an_default.id = static_cast<s16>(id);
  for (u32 i = 0; i < _an_tableRows && _an_table[i].id != -1; ++i) {
    if (_an_table[i].id == id) return &_an_table[i];
  }
  return &_an_default;
}

void CAnimationBase::Prosess() {
  // These flags describe one frame only, so they are cleared before any step below can set them.
  _an_looped = 0;
  _an_motionSet = 0;
  _an_changed = 0;
  if (_an_restart) {
    // Forced because the id is unchanged and would otherwise be ignored.
    _setAnimation(_an_id, _an_level, 1);
    _an_restart = 0;
  }
  if (_an_killNextFrame) {
    RequestAnimationKill();
    _an_killNextFrame = 0;
  }
  ++_an_count;
  ControlFrame();
  _postMessage(ANIM_MSG_FRAME, 0);
  CreateRequestAnimation();
  const int id = _an_requestId;
  const int priority = _an_requestPriority;
  const int level = _an_requestLevel;
  // The request is copied and the slot emptied before the switch, so a request made by a leave or
  // enter handler survives until the next frame.
  _clearRequest();
  // The priority must beat the running level: at level 2, priority 2 is dropped and 3 gets in.
  // With nothing running the level is -1, so the idle request at 0 is enough.
  if (priority > _an_level) _an_changed = _setAnimation(id, level, 0);
}

int CAnimationBase::DEFAULT(int message, int motion) {
  if (message == ANIM_MSG_ENTER) RequestMotion(motion);
  return ANIM_RET_CONTINUE;
}

void CAnimationBase::CreateRequestAnimation() { RequestAnimation(ANIM_ID_IDLE, 0, 0); }

#define CANIM_DEFINE_HANDLER(name) \
  int CAnimationBase::name(int, int) { return ANIM_RET_CONTINUE; }
CANIM_HANDLER_LIST(CANIM_DEFINE_HANDLER)
#undef CANIM_DEFINE_HANDLER

// ---- dispatch ----

int CAnimationBase::_postMessage(int message, int param) {
  const int slot = _handlerSlot(_an_id);
  if (slot < 0) return ANIM_RET_CONTINUE;
  const int answer = (this->*kHandlers[slot])(message, param);
  // Leave is excluded because the kill itself posts leave, and an end answer there would recurse
  // without limit.
  if (answer == ANIM_RET_END && message != ANIM_MSG_LEAVE) RequestAnimationKill(_an_id);
  return answer;
}

int CAnimationBase::_setAnimation(int id, int level, int force) {
  if (id == _an_id && !force) return 0;
  // The outgoing handler can veto the change, even a forced one.
  if (_postMessage(ANIM_MSG_LEAVE, id) == ANIM_RET_KEEP) return 0;
  const s32 oldId = _an_id, oldPrevious = _an_previousId, oldLevel = _an_level, oldCount = _an_count;
  if (_an_id != ANIM_ID_NONE) _an_previousId = _an_id;
  _an_id = id;
  _an_level = level;
  _an_count = 0;
  if (_postMessage(ANIM_MSG_ENTER, _an_previousId) != ANIM_RET_REFUSE) return 1;
  // A refused entry restores the four saved values, but not a motion the handler already
  // requested; a handler should therefore refuse before requesting one.
  _an_id = oldId;
  _an_previousId = oldPrevious;
  _an_level = oldLevel;
  _an_count = oldCount;
  return 0;
}

// ---- requests ----

void CAnimationBase::RequestAnimation(int id, int priority, int level) {
  // On a tie the earlier request stays, so the idle request made late in the frame cannot displace
  // another of priority 0.
  if (priority <= _an_requestPriority) return;
  _an_requestId = id;
  _an_requestPriority = priority;
  _an_requestLevel = level;
}

void CAnimationBase::RequestAnimation(const SAnimationData* row) { RequestAnimation(row->id, row->priority, row->level); }

void CAnimationBase::RequestAnimation(const SAnimationData* table, int id) {
  // The table must end with a row of id -1; an id not found requests nothing.
  for (const SAnimationData* row = table; row->id != -1; ++row) {
    if (row->id == id) {
      RequestAnimation(row);
      return;
    }
  }
}

void CAnimationBase::RequestAnimationKill(int id) {
  if (id != _an_id || _an_id == ANIM_ID_NONE) return;
  if (_postMessage(ANIM_MSG_LEAVE, id) == ANIM_RET_KEEP) return;
  _an_previousId = id;
  _an_id = ANIM_ID_NONE;
  // Level -1 lets any request of priority 0 or more start next.
  _an_level = -1;
  _an_count = 0;
}

void CAnimationBase::RequestAnimationKill() { RequestAnimationKill(_an_id); }

// ---- motion ----

void CAnimationBase::RequestMotion(int id) {
  // Starts from frame 0 even when this motion is already playing; RequestMotionDifference leaves
  // it running instead.
  _an_motion = _searchMotion(id);
  _an_motionId = id;
  _an_frame = 0.0f;
  _an_motionEnded = 0;
  _an_motionSet = 1;
}

int CAnimationBase::RequestMotionDifference(int id) {
  if (id == _an_motionId) return 0;
  RequestMotion(id);
  return 1;
}

void CAnimationBase::ControlFrame() {
  const f32 n = _an_owner->GetFrameMotionMax();
  const f32 s = _an_owner->GetMotionSpeed();
  const f32 b = _an_owner->GetMotionBaseSpeed();
  _an_frame += s * _an_motion->rate * b;
  if (_an_frame <= n - 1.0f) return;
  if (_an_motion->loop) {
    // With 30 frames and all speeds 1, frame 29 is still accepted; the next step reaches 30 and
    // wraps to 30 - 29 = 1.
    _an_frame -= n - s;
    _an_looped = 1;
    _an_motionEnded = 1;
    return;
  }
  _an_frame = n - 1.0f;
  // Unless the handler answers keep, a finished motion ends its animation, and Prosess can start
  // idle in the same frame. After keep, the frame stays on the last one and the message repeats on
  // each further forward step.
  if (_postMessage(ANIM_MSG_MOTION_END, _an_motionId) != ANIM_RET_KEEP) RequestAnimationKill(_an_id);
  _an_motionEnded = 1;
}

f32 CAnimationBase::GetMotionDataFrame(int i) const {
  // Scaled like the frame counter, which also advances by the base speed: mark 12 at base speed 2
  // gives 24.
  return _an_motion->GetFrame(i) * _an_owner->GetMotionBaseSpeed();
}

f32 CAnimationBase::CalculateMotionFrame(f32 f) const { return f * _an_owner->GetMotionBaseSpeed(); }

void CAnimationBase::ApplyToOwner() {
  CObjectBase* o = _an_owner;
  o->SetModel(GetModelId());
  o->SetTexture(GetTextureId());
  o->SetMotion(GetMotionId(), GetFrameMotion());
  // The frame has jumped after a loop or a new motion, so the movement state is reset before
  // movement is calculated.
  if (CheckMotionLooped() || CheckChangeMotion()) o->ResetMotionMoved();
  o->CalculateMotionMoved(nullptr, 0);
  // The rate climbs by the link speed on each call until it reaches 1: from 0 at 0.25 a step, that
  // takes four calls.
  if (o->GetLinkRate() < 1.0f) {
    o->SetLinkRate(o->GetLinkRate() + o->GetLinkSpeed());
    o->GetObject()->SetLink(o->GetLinkRate());
  }
}
