// PutJetDamage: a vent blasting a jet in its rhythm, with a direct capsule attack along the jet,
// start and stop effects and a loop sound while it blows.
#include "game/gimmicks/gm_jet.h"

#include "game/collision/col_link.h"
#include "game/collision/col_mesh.h"
#include "game/collision/scol.h"
#include "veldra/vd_object3d.h"

// The code tests the first field against 3 in CheckToHit to pick the attack settings. The
// constructor takes row 0 for a kind parameter of 0 and row 1 for any other value, so no parameter
// can index past the table.
const GmJetKind GM_JetKindTbl[2] = {
    {3, 1699080, 1699081, 110},
    {1, 1699070, 1699071, 113},
};

// Yaw counts 16200 units to a quarter turn, so +z is 0, +x is a quarter turn and -z a half turn.
// Vector and yaw must agree: the vector drives the capsule, the yaw turns the effect.
const GmJetDirection GM_JetDirectionTbl[4] = {
    {{1, 0, 0, 0}, 16200},
    {{-1, 0, 0, 0}, -16200},
    {{0, 0, -1, 0}, -32400},
    {{0, 0, 1, 0}, 0},
};

namespace {

enum JetParam : u32 {
  P_DIRECTION = 8,
  P_RADIUS = 9,
  P_DAMAGE = 10,
  P_HOLD = 11,
  P_PAUSE = 12,
  P_LENGTH = 13,
  P_KIND = 14,
  P_GROWTH = 15,
  P_DELAY = 16,
  P_CLIP = 17,
};

constexpr f32 kLengthUnits = 5.0f;
constexpr u8 kStatusFrames = 120;

}  // namespace

// The jet has no model of its own, so the one the base made is deleted; the null pointer keeps the
// base destructor from deleting it again.
PutJetDamage::PutJetDamage(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element) {
  delete _gm_object;
  _gm_object = nullptr;
  _format.type = COL_TYPE_CAPSULE;
  _format.nodes = 1;
  _format.countdown = 0;
  _format.node = -1;
  _data = colDataCreate(&_format, &_format + 1);
  if (_data) {
    _link = colLinkCreateData(COL_KIND_ATTACK, 0, _data);
    if (_link) {
      _link->ownerType = COL_OWNER_STAGE_OBJECT;
      _link->owner = this;
      _link->ownerWord = _sa_key;
    } else {
      // Without a link the data is given up too. UpDateCol then returns on the null link before it
      // touches the data.
      scolDelete(nullptr, &_data);
    }
  }
  InitAttackParam(&_power, ParamI(P_DAMAGE), 0, 127);
  const s32 d = ParamI(P_DIRECTION);
  // A direction outside the four leaves the jet without length.
  if (d >= 0 && d < 4) {
    _direction = GM_JetDirectionTbl[d].vector;
    _yaw = GM_JetDirectionTbl[d].yaw;
  }
  _capsule.r = ParamF(P_RADIUS);
  UpDateCol();
  _kind = &GM_JetKindTbl[ParamI(P_KIND) == 0 ? 0 : 1];
  _full = kLengthUnits * ParamF(P_LENGTH);
  // Growth over no frames is taken as one frame.
  const s32 growth = ParamI(P_GROWTH);
  // Length gained or lost per frame. A length parameter of 10 gives a full length of 50; with a
  // growth of 5 the step is 10 and the jet is full on its fifth growing frame.
  _step = _full / static_cast<f32>(growth != 0 ? growth : 1);
  _hold = ParamI(P_HOLD);
  _pause = ParamI(P_PAUSE);
  _gm_clip = ParamI(P_CLIP);
  _delay = ParamI(P_DELAY);
  _state = _delay > 0 ? DELAY : PAUSE;
  _prevVisible = _gm_visible;
}

PutJetDamage::~PutJetDamage() {
  DeleteEffect(&_effect);
  GM_LoopSoundStop();
  scolDelete(&_link, &_data);
}

u32 PutJetDamage::JetEffect(u32 id) {
  const KdRotation facing{0, _yaw, 0};
  return CreateEffect(id, nullptr, &_gm_position, &facing, nullptr);
}

// Puts the cycle back to its beginning. Main calls it whenever visibility flips, in either
// direction, so a jet coming back into view starts from its delay or pause and not halfway through
// a blast.
void PutJetDamage::Restart() {
  DeleteEffect(&_effect);
  _length = 0.0f;
  _frame = 0;
  _delay = ParamI(P_DELAY);
  _state = _delay > 0 ? DELAY : PAUSE;
  GM_LoopSoundStop();
}

void PutJetDamage::Main() {
  GM_ObjectBase::Main();
  if (_gm_visible != _prevVisible) Restart();
  _prevVisible = _gm_visible;
  if (!_gm_visible) return;
  ExecJet();
  UpDateCol();
  ++_frame;
}

// One step of the cycle: delay once, then pause, warning, growing, held, shrinking and back to
// pause. Main raises _frame after this call, so a state that zeroes it is first tested with 1: a
// hold of 3 ends on the third held frame.
void PutJetDamage::ExecJet() {
  switch (_state) {
    case DELAY:
      if (--_delay == 0) {
        _state = PAUSE;
        _frame = 0;
      }
      break;
    case PAUSE:
      if (_frame == static_cast<u32>(_pause)) {
        _frame = 0;
        _state = WARNING;
        // _delay is used again as the warning countdown; Restart reloads it from the parameter.
        _delay = GM_JET_WARNING_FRAMES;
        _effect = JetEffect(_kind->startEffect);
        GM_LoopSoundRequest(_kind->loopSound);
      }
      break;
    case WARNING:
      if (--_delay == 0) {
        _state = GROWING;
        _frame = 0;
      }
      break;
    case GROWING:
      _length += _step;
      if (_length >= _full) {
        _length = _full;
        _frame = 0;
        _state = HELD;
      }
      CheckToHit();
      break;
    case HELD:
      if (_frame == static_cast<u32>(_hold)) {
        _frame = 0;
        _state = SHRINKING;
        DeleteEffect(&_effect);
        GM_LoopSoundStop();
        // The handle of the stop effect is not kept, so neither Restart nor the destructor can
        // delete it.
        JetEffect(_kind->stopEffect);
      }
      CheckToHit();
      GM_LoopSoundSetVolume();
      break;
    case SHRINKING:
      _length -= _step;
      if (_length <= 0.0f) {
        _length = 0.0f;
        _frame = 0;
        _state = PAUSE;
      }
      CheckToHit();
      break;
    default: break;
  }
  ++_total;
}

void PutJetDamage::CheckToHit() {
  _power.statusFrames = kStatusFrames;
  if (_kind->kind == 3) {
    InitAttackParam(&_power, 1000, 4, 5);
    _power.damageOffStop = 1;
  } else {
    _power.knockFly = 0;
    _power.rateClass = 2;
    _power.damageOffStop = 1;
  }
  SCollisionData data;
  data.Init();
  data.at = &_gm_position;
  data.power = &_power;
  scolAttack(_link, &data);
  // The cooldown also drops in the call that sets it. Set to 3, it reads 2, 1 and 0 after three
  // calls, and the fourth may zap again. It counts down just in the states that call CheckToHit.
  if (_cooldown == 0 && gmZapPlayer(_link, &_gm_position, &_power)) _cooldown = GM_JET_PLAYER_COOLDOWN;
  if (_cooldown > 0) --_cooldown;
}

// Rebuilds the capsule from the vent to the vent plus direction times length. It has to follow
// every change of _length, which is why Main calls it after ExecJet.
void PutJetDamage::UpDateCol() {
  _capsule.c1 = _gm_position;
  _capsule.c2 = KdPoint{_gm_position.x + _direction.x * _length, _gm_position.y + _direction.y * _length,
                        _gm_position.z + _direction.z * _length, 1.0f};
  if (!_link) return;
  const KdRotation none{0, 0, 0};
  scolSetColPosition(_link, nullptr, &_gm_position, &none, 1);
  colDataSetDirectCapsule(_data, &_capsule);
}

PutJetDamage* MG_PutJetDamage(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutJetDamage(parent, arrange, element);
}
