// The gimmick enemy generator: the limit, the wait, the spawn motion and the call, with the
// optional trigger sphere.
#include "game/gimmicks/gm_ec_generate.h"

#include "game/collision/col_link.h"
#include "game/game_access.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"

namespace {

enum : u32 { EG_LIMIT = 33, EG_WAIT = 34, EG_CALL = 35, EG_SET = 36, EG_TRIGGER = 37, EG_START_DELAY = 38 };

}  // namespace

ECGenerate::ECGenerate(TlTask* parent, MapArrange* arrange, MapElement* element)
    : DestroyBase(parent, arrange, element, GM_DESBASE_PLAIN) {
  _motion = 0;
  _limit = ParamI(EG_LIMIT);
  _wait = ParamI(EG_WAIT);
  _callTime = ParamI(EG_CALL);
  _setId = static_cast<s16>(ParamI(EG_SET));
  // A list too short to hold the trigger or the delay means neither is used, so short lists are
  // not read past their end.
  _trigger = ParamCount() > EG_TRIGGER && ParamI(EG_TRIGGER) != 0 ? 1 : 0;
  _startDelay = ParamCount() > EG_START_DELAY ? ParamI(EG_START_DELAY) : 0;
  if (_gm_package && _gm_package->GetMotionNum() > 0 && _gm_object && _gm_object->GetMotion()) {
    _hasMotion = 1;
    _gm_object->SetFrameMotion(0.0f);
  }
  if (_trigger && _sphere.Create(COL_TYPE_SPHERE, COL_KIND_APPROACH)) {
    _sphere.PlaceSphere(_gm_object, &_gm_position, &_gm_rotation, KdCollisionSphere{_gm_position, GM_ECGEN_TRIGGER_RADIUS});
  }
}

// Wait and motion share one counter, which the phase change does not clear. With a wait of 60, a
// call time of 20 and a 30 frame motion, the motion starts at 60, the call falls at 80 and
// restarts the counter, and the motion ends with it at 9, which counts towards the next wait.
void ECGenerate::ExecEnemy() {
  if (_phase == GM_ECGEN_WAITING) {
    if (_active < _limit) {
      if (_counter == _wait) _phase = GM_ECGEN_MOTION;
      else ++_counter;
    } else {
      _counter = 0;
    }
    return;
  }
  if (_hasMotion && _gm_object) {
    _gm_object->SetFrameMotion(_frame);
    _frame += 1.0f;
    if (_frame > _gm_object->GetFrameMotionMax() - 1.0f) {
      _frame = 0.0f;
      _gm_object->SetFrameMotion(_frame);
      _phase = GM_ECGEN_WAITING;
    }
  }
  // Summed in 64 bits, as two large parameters could overflow 32.
  if (static_cast<s64>(_counter) == static_cast<s64>(_wait) + _callTime) {
    // A blocked call is dropped, not put off: the counter restarts either way.
    if (!CheckStageCntlStatus(GM_ECGEN_NO_CALL)) RequestEnesetCheckIn(_setId, 1);
    _counter = 0;
    // Without a motion nothing else ends this phase, so the call does.
    if (!_hasMotion) _phase = GM_ECGEN_WAITING;
  } else {
    ++_counter;
  }
}

void ECGenerate::Main() {
  if (_gm_visible && _trigger && _sphere.GetLink() && colLinkCheckKindLevel(COL_KIND_BODY, 1, _sphere.GetLink())) {
    _near = 1;
  }
  DestroyBase::Main();
  // Refreshed before ExecEnemy compares it with the limit; a negative count holds the generator
  // back.
  _active = GetActiveEnemyAtEneset(_setId);
  if (_state == GM_DESTROY_INTACT && _startDelay == 0 && GetStagePlayer() && _active >= 0) {
    if (!_trigger || _near) ExecEnemy();
  }
  // Counted down after the test, so a delay of 3 lets ExecEnemy run from the fourth call on.
  if (_startDelay > 0) --_startDelay;
}

ECGenerate* MG_PutECGenerate(TlTask* parent, MapArrange* arrange, MapElement* element) {
  if (!DestroyBaseItemsFit(parent, element)) return nullptr;
  return new ECGenerate(parent, arrange, element);
}
