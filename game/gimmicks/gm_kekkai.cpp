// The magic barrier: seal and enemy-list checks, the approach and trigger-box appearances, the
// fades and the break.
#include "game/gimmicks/gm_kekkai.h"

#include <algorithm>

#include "game/collision/col_link.h"
#include "game/game_access.h"
#include "game/objects/power_data.h"
#include "game/stage/enemy_set.h"
#include "veldra/vd_env.h"

namespace {

// Parameter numbers overlap by type: 18 is a flag for type 2 but the first enemy for types 0, 1
// and 3. Type 4 keeps its list at 25 because the box fills 19 to 24.
enum : u32 {
  KK_TYPE = 8,
  KK_SEAL = 9,
  KK_ENEMIES = 10,
  KK_INTACT_EFFECT = 11,
  KK_BREAK_EFFECT1 = 12,
  KK_BREAK_EFFECT2 = 13,
  KK_INTACT_EFFECT2 = 14,
  KK_CLIP = 17,
  KK_BOX_FLAG = 18,  // type 2
  KK_LIST = 18,      // types 0, 1 and 3
  KK_BOX = 19,       // origin, then the x, y and z edges
  KK_LIST_APPEAR = 25,  // type 4
};

}  // namespace

PutKekkaiObject2::PutKekkaiObject2(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element) {
  _type = ParamI(KK_TYPE);
  _seal = ParamI(KK_SEAL);
  // The list lies within the parameters: a count beyond them is held to their number.
  _m = std::clamp<s32>(ParamI(KK_ENEMIES), 0, static_cast<s32>(ParamCount()));
  _intactEffect = static_cast<unsigned>(ParamI(KK_INTACT_EFFECT));
  _breakEffect1 = static_cast<unsigned>(ParamI(KK_BREAK_EFFECT1));
  _breakEffect2 = static_cast<unsigned>(ParamI(KK_BREAK_EFFECT2));
  _intactEffect2 = static_cast<unsigned>(ParamI(KK_INTACT_EFFECT2));
  // Both arrays hold at least one zeroed entry, even when the list is empty.
  _enemies = new s32[std::max<s32>(_m, 1)]();
  _killed = new s32[std::max<s32>(_m, 1)]();
  switch (_type) {
    case GM_KEKKAI_SEAL:
    case GM_KEKKAI_ENEMIES:
    case GM_KEKKAI_PERMANENT:
      ReadEnemies(KK_LIST);
      CreateShapes();
      _state = GM_KEKKAI_STANDING;
      _colour.a = 1.0f;
      break;
    case GM_KEKKAI_APPEAR:
    case GM_KEKKAI_APPEAR_ENEMIES:
      // The enemy form takes the box in every case. The plain form needs a nonzero flag, and an
      // element too short to hold the flag falls through to the package's area shape.
      _boxFlag = _type == GM_KEKKAI_APPEAR_ENEMIES ? 1 : (ParamCount() > KK_BOX_FLAG && ParamI(KK_BOX_FLAG) != 0);
      if (_boxFlag) {
        _boxShape.p.Set(ParamF(KK_BOX), ParamF(KK_BOX + 1), ParamF(KK_BOX + 2), 1.0f);
        // Each edge has a single component, so the box lies along the axes before the gimmick's
        // rotation is handed over with it.
        _boxShape.v[0] = KdVector{ParamF(KK_BOX + 3), 0.0f, 0.0f, 0.0f};
        _boxShape.v[1] = KdVector{0.0f, ParamF(KK_BOX + 4), 0.0f, 0.0f};
        _boxShape.v[2] = KdVector{0.0f, 0.0f, ParamF(KK_BOX + 5), 0.0f};
        if (_box.Create(COL_TYPE_BOX, COL_KIND_APPROACH)) _box.PlaceBox(_gm_object, &_gm_position, &_gm_rotation, _boxShape);
      } else if (const void* image = PackageExtData(0)) {
        if (CreateAreaCol(image, 0)) SyncAreaPosition(1);
      }
      if (_type == GM_KEKKAI_APPEAR_ENEMIES) ReadEnemies(KK_LIST_APPEAR);
      // Hidden barriers make no body or weak shapes here; those wait for GM_KEKKAI_APPEARING.
      // Starting from alpha 0 lets the standing state fade them in.
      _state = GM_KEKKAI_HIDDEN;
      _colour.a = 0.0f;
      break;
    default:
      break;
  }
  _gm_clip = ParamI(KK_CLIP);
  _fadeStep = GM_KEKKAI_FADE_STEP;
  // Turns off the base's switching by distance, which would otherwise disable the barrier's shapes
  // when the player is far. Clip modes 8 and 9 ignore this flag and still follow the pass bit.
  _gm_skipCol = 0;
}

PutKekkaiObject2::~PutKekkaiObject2() {
  delete[] _enemies;
  delete[] _killed;
}

void PutKekkaiObject2::ReadEnemies(u32 from) {
  for (s32 i = 0; i < _m; ++i) _enemies[i] = ParamI(from + static_cast<u32>(i));
}

void PutKekkaiObject2::CreateShapes() {
  const void* image = PackageExtData(0);
  if (!image) return;
  if (CreateCollision(image, 0)) SyncColPosition(1);
  if (CreateWeakCol(image)) SyncWeakPosition(1);
}

// Keeps the two standing effects in step with the player's nearness. They are created when both
// handles are zero, so staying near does not stack new ones each frame.
void PutKekkaiObject2::EffectControl() {
  if (_state != GM_KEKKAI_STANDING) return;
  if (_near && _intact[0] == 0 && _intact[1] == 0) {
    _intact[0] = CreateEffect(_intactEffect, nullptr, &_gm_position, &_gm_rotation, nullptr);
    _intact[1] = CreateEffect(_intactEffect2, nullptr, &_gm_position, nullptr, nullptr);
  } else if (!_near) {
    DeleteEffect(&_intact[0]);
    DeleteEffect(&_intact[1]);
  }
}

// The base constructor zeroes the element's link, and the barrier breaks once it reaches the seal
// number: with a seal of 3, a link of 2 holds and 3 breaks.
void PutKekkaiObject2::FuinnCheck() {
  if (_gm_element && static_cast<s32>(_gm_element->link) >= _seal) _state = GM_KEKKAI_BREAKING;
}

// Polls each listed enemy again on every call and breaks when all are killed. An empty list
// matches at once, 0 of 0.
void PutKekkaiObject2::ZenmetuCheck() {
  s32 killed = 0;
  for (s32 i = 0; i < _m; ++i) {
    _killed[i] = CheckEnemyGenrateStatus(_enemies[i], ENEMY_ST_KILLED) != 0 ? 1 : 0;
    killed += _killed[i];
  }
  if (killed == _m) _state = GM_KEKKAI_BREAKING;
}

// The base goes first because it sets the visibility and distance that _near is made from. States
// move on one per frame: a break found while standing is carried out on the next call, followed by
// the fade and then Kill.
void PutKekkaiObject2::Main() {
  GM_ObjectBase::Main();
  _near = _gm_visible && _gm_distance < GM_KEKKAI_NEAR ? 1 : 0;
  EffectControl();
  switch (_state) {
    case GM_KEKKAI_STANDING:
      if (_gm_visible && _type == GM_KEKKAI_SEAL) FuinnCheck();
      else if (_gm_visible && _type == GM_KEKKAI_ENEMIES) ZenmetuCheck();
      // Nearness fades the barrier in and distance fades it out; the clamp holds alpha within 0 to
      // 1.
      _colour.a = std::clamp(_colour.a + (_near ? _fadeStep : -_fadeStep), 0.0f, 1.0f);
      break;
    case GM_KEKKAI_BREAKING:
      // The shapes go before the fade begins, so the way is open while the barrier is still seen
      // vanishing.
      if (_so_slot[SLOT_BODY].link) {
        DeleteCollision();
        DeleteWeakCol();
      }
      DeleteEffect(&_intact[0]);
      DeleteEffect(&_intact[1]);
      _break[0] = CreateEffect(_breakEffect1, nullptr, &_gm_position, &_gm_rotation, nullptr);
      _break[1] = CreateEffect(_breakEffect2, nullptr, &_gm_position, &_gm_rotation, nullptr);
      GM_SoundRequest(GM_KEKKAI_BREAK_SE1);
      GM_SoundRequest(GM_KEKKAI_BREAK_SE2);
      _state = GM_KEKKAI_FADING;
      break;
    case GM_KEKKAI_FADING:
      _colour.a -= _fadeStep;
      // The test is below zero, not at zero. From alpha 1 with a step of 0.25, the fourth frame
      // reaches 0 and the fifth ends the fade.
      if (_colour.a < 0.0f) {
        _colour.a = 0.0f;
        _state = GM_KEKKAI_ENDING;
      }
      break;
    case GM_KEKKAI_ENDING:
      Kill();
      break;
    case GM_KEKKAI_APPEARING:
      DeleteAreaCol();
      CreateShapes();
      _state = GM_KEKKAI_STANDING;
      break;
    default:
      break;
  }
  const bool appears = _type == GM_KEKKAI_APPEAR || _type == GM_KEKKAI_APPEAR_ENEMIES;
  // The box is tested here by hand while the barrier is hidden. It runs after the switch, so the
  // shapes are made on the next frame.
  if (_gm_visible && appears && _boxFlag && _state == GM_KEKKAI_HIDDEN && _box.GetLink() &&
      colLinkCheckKindLevel(COL_KIND_BODY, 1, _box.GetLink())) {
    _state = GM_KEKKAI_APPEARING;
    // From here on the barrier acts as the enemy type, so the standing state begins to check the
    // list read at construction.
    if (_type == GM_KEKKAI_APPEAR_ENEMIES) _type = GM_KEKKAI_ENEMIES;
  }
}

// A hit is answered with a sound and a flick. No state changes, so blows cannot break the barrier.
int PutKekkaiObject2::CallDamage(SCollisionData* c) {
  GM_SoundRequest(GM_KEKKAI_HIT_SE);
  if (c) c->hit = HIT_STATE_FLICK;
  return 0;
}

// Just sets the state; Main deletes the area shape and builds the solid ones later, outside this
// callback.
int PutKekkaiObject2::CallApproach(SCollisionData*) {
  _state = GM_KEKKAI_APPEARING;
  return 1;
}

// Drawn when near and in a state that has something to show. The fade set for _colour is confined
// between the attribute push and pop.
void PutKekkaiObject2::Draw() {
  VdEnv* env = VdEnvGet();
  if (!_near || !env || !_gm_object) return;
  if (_state != GM_KEKKAI_STANDING && _state != GM_KEKKAI_BREAKING && _state != GM_KEKKAI_FADING) return;
  env->PushAttribute();
  gmBeginFade(env, _colour);
  _gm_object->Draw(&_gm_position, &_gm_rotation, &_gm_scale);
  env->PopAttribute();
}

PutKekkaiObject2* MG_PutKekkaiObject(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutKekkaiObject2(parent, arrange, element);
}
