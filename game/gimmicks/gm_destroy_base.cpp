// The common destructible (plain, by enemy, by time, by dash) and the bursting destructible with
// its fuse and growing attack sphere.
#include "game/gimmicks/gm_destroy_base.h"

#include <algorithm>

#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/stage/stage_chara.h"
#include "game/gimmicks/gm_items.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"

namespace {

enum : u32 {
  DB_PIECES = 8,
  DB_FLYING = 9,
  DB_HEIGHT = 10,
  DB_SPEED = 11,
  DB_GRAVITY = 12,
  DB_GROWTH = 13,
  DB_FADE = 14,
  DB_HIT_EFFECT = 15,
  DB_BREAK_EFFECT = 16,
  DB_INTACT_EFFECT = 17,
  DB_HIT_SE = 18,
  DB_BREAK_SE = 19,
  DB_SHADOW = 20,
  DB_NO_BROKEN_COL = 21,
  DB_CLIP = 22,
  DB_ITEM_KIND = 23,
  DB_ITEM_COUNT = 24,
  DB_LINK = 25,
  DB_LIFE = 26,
  DB_BREAK_FRAMES = 27,
  DB_BLINK = 28,
  DB_DASH = 29,
  DB_EFFECT_HEIGHT = 30,
  DB_FOG = 31,
  DB_ENEMY = 32,
  DB_ENEMY_DELAY = 33,
};
// BU_FUSE and BU_VARIANT reuse 32 and 33, the numbers of DB_ENEMY and DB_ENEMY_DELAY. They don't
// clash because the bursting object is built as GM_DESBASE_PLAIN, for which the base constructor
// doesn't read those two.
enum : u32 { BU_FUSE = 32, BU_VARIANT = 33, BU_DAMAGE = 34, BU_RADIUS = 35, BU_GROWTH_FRAMES = 36, BU_FUSE_EFFECT = 37 };

}  // namespace

// An item kind of 0 always fits, as DestroyedProcess then creates no items, whatever the count
// says.
bool DestroyBaseItemsFit(TlTask* parent, const MapElement* element) {
  return gmParamI(element, DB_ITEM_KIND) == 0 || gmBreakItemsFit(parent, element, DB_ITEM_COUNT);
}

DestroyBase::DestroyBase(TlTask* parent, MapArrange* arrange, MapElement* element, int kind)
    : GM_ObjectBase(parent, arrange, element) {
  const int id = static_cast<int>(GetParameter(GM_PARAM_PACKAGE));
  _height = ParamF(DB_HEIGHT);
  _speed = ParamF(DB_SPEED);
  _gravity = ParamF(DB_GRAVITY);
  _growth = ParamF(DB_GROWTH);
  // The alpha taken per frame once the fade begins: a parameter of 20 gives 0.05, and gmNonZero
  // guards against dividing by zero.
  _fadeStep = 1.0f / static_cast<f32>(gmNonZero(ParamI(DB_FADE)));
  _hitEffect = static_cast<unsigned>(ParamI(DB_HIT_EFFECT));
  _breakEffect = static_cast<unsigned>(ParamI(DB_BREAK_EFFECT));
  _intactEffect = static_cast<unsigned>(ParamI(DB_INTACT_EFFECT));
  _hitSound = static_cast<unsigned>(ParamI(DB_HIT_SE));
  _breakSound = static_cast<unsigned>(ParamI(DB_BREAK_SE));
  _gm_shadowSize = ParamF(DB_SHADOW);
  _noBrokenCol = ParamI(DB_NO_BROKEN_COL);
  _gm_clip = ParamI(DB_CLIP);
  _itemKind = ParamI(DB_ITEM_KIND);
  _itemCount = ParamI(DB_ITEM_COUNT);
  _linkId = ParamI(DB_LINK);
  _life = ParamI(DB_LIFE);
  _breakFrames = ParamI(DB_BREAK_FRAMES);
  _blink = ParamI(DB_BLINK);
  _dashMode = ParamI(DB_DASH);
  // A solid dash break keeps the intact body shape until the fade is over, so no broken shape may
  // be added beside it. This must come after _noBrokenCol is read, or the parameter would
  // overwrite it.
  if (_dashMode == GM_DASH_SOLID) _noBrokenCol = 1;
  _effectHeight = ParamF(DB_EFFECT_HEIGHT);
  // The parameter is a percentage, so 50 becomes 0.5. A list too short to hold it gives 1.0, and a
  // negative value makes Draw skip SetFogDepth.
  _gm_fog = ParamCount() > DB_FOG ? ParamF(DB_FOG) / 100.0f : 1.0f;
  const s32 n = ParamI(DB_PIECES);
  if (n > 0) _pieces.Create(id, n, ParamI(DB_FLYING), VD3D_OBJECT3D_DRAW_TYPE_EASY, _gm_position);
  // _motion is set only if the package and the object both have a motion; Main relies on it before
  // calling ForwardMotion.
  if (_gm_package && _gm_package->GetMotionNum() > 0 && _gm_object && _gm_object->GetMotion()) {
    _gm_frame = 0.0f;
    _gm_object->SetFrameMotion(0.0f);
    _motion = 1;
  }
  ClrPermitDrawOff();
  Gm_CreateCollision(0);
  KdMatrixUnit(_matrix);
  KdMatrixTranslate(_matrix, &_gm_position);
  KdMatrixRotate(_matrix, &_gm_rotation);
  KdMatrixScale(_matrix, &_gm_scale);
  _linked = gmSearchElement(_sa_arrange, _linkId);
  // The enemy kind starts by watching an enemy, and its delay begins to count only when
  // ChceckEnemy turns _byTime on. The time kind counts from its first Main with a fixed delay.
  if (kind == GM_DESBASE_BY_ENEMY) {
    _byEnemy = 1;
    _enemy = ParamI(DB_ENEMY);
    _delay = ParamI(DB_ENEMY_DELAY);
  } else if (kind == GM_DESBASE_BY_TIME) {
    _byTime = 1;
    _delay = GM_DESBASE_TIME;
  }
}

DestroyBase::~DestroyBase() {
  DeleteCollision();
  DeleteWeakCol();
}

// Turns the upward offset by the object's rotation before adding it, so the point stays at the
// same place on a tilted object. The offset's w is 0 because it is a direction, while the
// resulting point has 1.
KdPoint DestroyBase::Raised(f32 height) const {
  const KdVector up{0.0f, height, 0.0f, 0.0f};
  KdVector turned{};
  MatrixApplyVector(&turned, &_gm_rotation, &up);
  return KdPoint{_gm_position.x + turned.x, _gm_position.y + turned.y, _gm_position.z + turned.z, 1.0f};
}

// Breaks as soon as life reaches 0: two blows of 5 use up a life of 10. Life is taken only in the
// intact state, so a lasting contact counts once, and BrokenState() chooses the state that
// follows.
int DestroyBase::CallDamage(SCollisionData* c) {
  if (_state == GM_DESTROY_INTACT) {
    // A touch without a power record takes nothing, yet an object whose life parameter is 0 still
    // breaks on it, because 0 is not above 0.
    _life -= c && c->power ? c->power->life : 0;
    if (_life > 0) {
      _state = GM_DESTROY_HIT;
      NotDestroyedProcess();
    } else {
      _state = BrokenState();
    }
  }
  _noHit = 0;
  return 1;
}

// The hit effect is raised straight up and given the object's rotation, whereas the break effect
// uses Raised, which tilts the offset itself.
void DestroyBase::NotDestroyedProcess() {
  const KdPoint at{_gm_position.x, _gm_position.y + _height, _gm_position.z, 1.0f};
  CreateEffect(_hitEffect, nullptr, &at, &_gm_rotation, nullptr);
  GM_SoundRequest(_hitSound);
}

// Lets a dashing player break the object without regard to its life. It goes straight to
// GM_DESTROY_BREAK instead of asking BrokenState(), and returns 0 only when a through dash has
// just broken it.
int DestroyBase::CallBodyTouch(SColMvParam* p) {
  CPlayer* player = GetStagePlayer();
  // The toucher is recognised as the player by comparing object ids; any other body, or a missing
  // owner, leaves the object alone.
  if (!p || !p->owner || !player || p->owner->GetObjectId() != player->GetObjectId()) return 1;
  if (_dashMode == GM_DASH_NONE || !Intact() || !player->GetNowDash()) return 1;
  _state = GM_DESTROY_BREAK;
  if (_dashMode == GM_DASH_SOLID) {
    // Tells DestroyedProcess to leave the body shape in place, and Main to delete it when the fade
    // ends.
    _dashFlag = 1;
    return 1;
  }
  return _dashMode == GM_DASH_THROUGH ? 0 : 1;
}

void DestroyBase::ToIncElem() {
  if (_linkId != 0) gmIncElem(_linked);
}

// Starts the delay by setting _byTime. It may run again on later frames without harm, since it
// never resets _delayCounter.
void DestroyBase::ChceckEnemy() {
  if (CheckEnemyGenrateStatus(_enemy, GM_ENEMY_APPEARED)) {
    _byEnemy = 1;
    _byTime = 1;
  }
}

void DestroyBase::EffectControl() {
  if (_state != GM_DESTROY_INTACT) return;
  gmIntactEffect(&_intactHandle, _gm_visible, _intactEffect, _motion ? _gm_object : nullptr, _matrix,
                 Raised(_effectHeight), _gm_rotation, _gm_scale);
}

// Main calls this in the break state and then moves on to flying. The old shapes are removed
// before Gm_CreateCollision(1) sets up the broken one.
void DestroyBase::DestroyedProcess() {
  // After a solid dash the body shape outlives the break, and Main removes it at the end of the
  // fade.
  if (!_dashFlag) DeleteCollision();
  DeleteWeakCol();
  DeleteAreaCol();
  DeleteFloorCol();
  DeleteWallCol();
  DeleteCeilingCol();
  const KdPoint at = Raised(_height);
  CreateEffect(_breakEffect, nullptr, &at, nullptr, nullptr);
  GM_SoundRequest(_breakSound);
  _pieces.Launch(_speed);
  if (_noBrokenCol != 1) Gm_CreateCollision(1);
  if (_itemKind != 0) {
    // Items start straight above the position by _height, without the tilt applied to the break
    // effect.
    KdPoint item{_gm_position.x, _gm_position.y + _height, _gm_position.z, 1.0f};
    for (s32 i = 0; i < _itemCount; ++i) new GM_Item(&item, GM_BREAK_ITEM_LIFE, _itemKind, GM_BREAK_ITEM_RADIUS, -1);
  }
  DeleteEffect(&_intactHandle);
}

void DestroyBase::Main() {
  GM_ObjectBase::Main();
  if (_intactEffect != 0) EffectControl();
  switch (_state) {
    case GM_DESTROY_INTACT:
    case GM_DESTROY_FUSE:
      if (_motion) ForwardMotion(1.0f);
      break;
    case GM_DESTROY_HIT:
      if (_motion) ForwardMotion(1.0f);
      if (_noHit) _state = GM_DESTROY_INTACT;
      break;
    case GM_DESTROY_BREAK:
      DestroyedProcess();
      _state = GM_DESTROY_FLYING;
      break;
    case GM_DESTROY_FLYING:
      // The fade waits until _t passes _breakFrames; with 30, the first step is taken at 31.
      if (_t > _breakFrames) {
        _colour.a -= _fadeStep;
        // Alpha must fall below zero, not just reach it. From an alpha of 1 with a step of 0.25,
        // four frames bring it to 0 and the fifth ends the state.
        if (_colour.a < 0.0f) {
          _colour.a = 0.0f;
          if (_dashFlag) DeleteCollision();
          // With every piece flown the object is removed, otherwise it stays to draw the rest.
          // ToIncElem is called once either way.
          if (_pieces.GetFlying() == _pieces.GetCount()) {
            ToIncElem();
            Kill();
          } else {
            _state = GM_DESTROY_REMAINS;
            ToIncElem();
          }
        }
      }
      _pieces.Move(_growth, _gravity, _t);
      ++_t;
      break;
    default:
      break;
  }
  // CallDamage clears this between passes, so finding it still set in the hit state means that a
  // frame went by without a blow.
  _noHit = 1;
  if (_byEnemy) ChceckEnemy();
  if (_byTime) {
    ++_delayCounter;
    // The equality makes the timer act on a single frame. It only sets the state, so the actual
    // break follows on the next Main.
    if (_delayCounter == _delay && Intact()) _state = GM_DESTROY_BREAK;
  }
}

void DestroyBase::Draw() {
  VdEnv* env = VdEnvGet();
  if (!_gm_visible || !env) return;
  switch (_state) {
    case GM_DESTROY_INTACT:
    case GM_DESTROY_HIT:
    case GM_DESTROY_FUSE:
      env->PushAttribute();
      env->EnableFog();
      if (_gm_fog >= 0.0f) SetFogDepth();
      if (_gm_shadowSize > 0.0f) Gm_DrawShadow();
      if (_gm_object) _gm_object->Draw(&_gm_position, &_gm_rotation, &_gm_scale);
      env->PopAttribute();
      break;
    case GM_DESTROY_BREAK:
    case GM_DESTROY_FLYING:
      env->PushAttribute();
      if (_blink) {
        env->EnableFog();
        // Blinking replaces the alpha fade: every frame is drawn up to _breakFrames, then only
        // even values of _t.
        if (_t <= _breakFrames || _t % 2 == 0) _pieces.DrawFlying(_gm_rotation, _gm_scale);
      } else {
        gmBeginFade(env, _colour);
        env->EnableFog();
        if (_gm_fog >= 0.0f) SetFogDepth();
        _pieces.DrawFlying(_gm_rotation, _gm_scale);
      }
      env->PopAttribute();
      // While pieces fly, the ones left behind are drawn in the same frame. They get their own
      // push and pop, so the fade of the flying pieces doesn't reach them.
      [[fallthrough]];
    case GM_DESTROY_REMAINS:
      // Nothing is drawn here if every piece flew off.
      if (_pieces.GetFlying() < _pieces.GetCount()) {
        env->PushAttribute();
        env->EnableFog();
        _pieces.DrawRemains(_gm_rotation, _gm_scale);
        env->PopAttribute();
      }
      break;
    default:
      break;
  }
}

// The item check comes before construction, so a refused element creates no object and returns
// null.
DestroyBase* MG_PutDestroyObject2(TlTask* parent, MapArrange* arrange, MapElement* element) {
  if (!DestroyBaseItemsFit(parent, element)) return nullptr;
  return new DestroyBase(parent, arrange, element, GM_DESBASE_PLAIN);
}

DestroyBase* MG_PutDesObjByEnemy(TlTask* parent, MapArrange* arrange, MapElement* element) {
  if (!DestroyBaseItemsFit(parent, element)) return nullptr;
  return new DestroyBase(parent, arrange, element, GM_DESBASE_BY_ENEMY);
}

DestroyBase* MG_PutDesObjByTime(TlTask* parent, MapArrange* arrange, MapElement* element) {
  if (!DestroyBaseItemsFit(parent, element)) return nullptr;
  return new DestroyBase(parent, arrange, element, GM_DESBASE_BY_TIME);
}

// ---- bursting destructible ----

DestroyBurstObject::DestroyBurstObject(TlTask* parent, MapArrange* arrange, MapElement* element)
    : DestroyBase(parent, arrange, element, GM_DESBASE_PLAIN) {
  _fuseTime = ParamI(BU_FUSE);
  _variant = ParamI(BU_VARIANT);
  InitAttackParam(&_power, ParamI(BU_DAMAGE), ATTACK_ATTRI_BLOW4, 0);
  // The radius added per frame: a radius of 60 over 30 frames grows by 2 times GM_BURST_GROWTH. A
  // frame count of 0 is kept from dividing.
  _radiusGrowth = GM_BURST_GROWTH * static_cast<f32>(ParamI(BU_RADIUS)) / static_cast<f32>(gmNonZero(ParamI(BU_GROWTH_FRAMES)));
  _fuseEffect = static_cast<unsigned>(ParamI(BU_FUSE_EFFECT));
}

// The base Main runs first and may turn break into flying within this same call, so the attack can
// begin in the very frame in which the object breaks.
void DestroyBurstObject::Main() {
  DestroyBase::Main();
  if (_state == GM_DESTROY_FUSE) {
    // The fuse effect starts on the first tick only. When _fuse equals _fuseTime the state becomes
    // break, and the base Main carries it out on the next frame.
    if (_fuse == 0) {
      const KdPoint at{_gm_position.x, _gm_position.y + _height, _gm_position.z, 1.0f};
      _fuseHandle = CreateEffect(_fuseEffect, nullptr, &at, nullptr, nullptr);
    }
    if (_fuse == _fuseTime) {
      _state = GM_DESTROY_BREAK;
      _fuse = 0;
    }
    ++_fuse;
  } else if (_state == GM_DESTROY_FLYING) {
    // The attack is made before the sphere grows, so the first one uses the starting radius.
    CheckToHit();
    UpDateCol();
  }
}

// The base break must come first; the fuse effect is then stopped and the attack sphere created,
// ready for the flying state.
void DestroyBurstObject::DestroyedProcess() {
  DestroyBase::DestroyedProcess();
  if (_fuseHandle != 0) StopEffectByHanle(_fuseHandle, 0);
  _fuseHandle = 0;
  CreateAtCol();
}

void DestroyBurstObject::CreateAtCol() {
  if (!_sphere.Create(COL_TYPE_SPHERE, COL_KIND_ATTACK)) return;
  _radius = GM_BURST_RADIUS_START;
  _sphere.PlaceSphere(_gm_object, &_gm_position, &_gm_rotation, KdCollisionSphere{_gm_position, _radius});
}

void DestroyBurstObject::UpDateCol() {
  // The radius stops at GM_BURST_RADIUS_MAX, however long the pieces keep flying.
  _radius = std::min(_radius + _radiusGrowth, GM_BURST_RADIUS_MAX);
  _sphere.PlaceSphere(_gm_object, &_gm_position, &_gm_rotation, KdCollisionSphere{_gm_position, _radius});
}

// Runs on each flying frame. The variant's fields are written into _power before the attack
// because both calls below are given that record; an unknown variant leaves it as the constructor
// set it up.
void DestroyBurstObject::CheckToHit() {
  switch (_variant) {
    case 0:
      _power.knockFly = 1;
      _power.rateClass = 0;
      break;
    case 1:
      _power.knockFly = 0;
      _power.rateClass = 2;
      _power.statusFrames = GM_BURST_STATUS_FRAMES;
      break;
    case 2:
      _power.knockFly = 0;
      _power.rateClass = 1;
      _power.second = 0;
      _power.statusFrames = GM_BURST_STATUS_FRAMES;
      break;
    default:
      break;
  }
  ColLinkData* link = _sphere.GetLink();
  if (!link) return;
  SCollisionData data;
  data.Init(nullptr, &_gm_position, &_power);
  scolAttack(link, &data);
  gmZapPlayer(link, &_gm_position, &_power);
}

DestroyBurstObject* MG_PutDestroyBurst(TlTask* parent, MapArrange* arrange, MapElement* element) {
  if (!DestroyBaseItemsFit(parent, element)) return nullptr;
  return new DestroyBurstObject(parent, arrange, element);
}
