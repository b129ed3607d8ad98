// Simple placed gimmicks: the vanishing object, the plain object, the waterfall, the spider web
// and the follow object.
#include "game/gimmicks/gm_simple.h"

#include "game/collision/scol.h"
#include "game/objects/object_effect.h"
#include "game/objects/object_math.h"
#include "game/objects/player.h"
#include "game/game_access.h"
#include "game/stage/enemy_set.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_camera.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

// Placed stage objects that share a pattern: the constructor sets up collision, attack or
// scrolling from the element and its package, Main advances the state each frame, and Draw draws
// the model between PushAttribute and PopAttribute so that its settings do not reach the next
// object. PutWaterFall builds on PutObject and adds an attack and splash effects. gmScrollUv keeps
// each offset from -1 up to but not including 1 with a single correction, so a step must not
// exceed 1 in size: 0.95 + 0.1 becomes 0.05.
void gmScrollUv(VdObject3D* object, f32 du, f32 dv) {
  if (!object) return;
  f32 u = 0.0f, v = 0.0f;
  object->GetUvOffset(&u, &v);
  u += du;
  v += dv;
  if (u >= 1.0f) u -= 1.0f;
  if (u < -1.0f) u += 1.0f;
  if (v < -1.0f) v += 1.0f;
  if (v >= 1.0f) v -= 1.0f;
  object->SetUvOffset(u, v);
}

namespace {

// The player of a touch, or null when the toucher is not the stage's player.
CPlayer* TouchingPlayer(const SColMvParam* param) {
  CPlayer* player = GetStagePlayer();
  if (!param || !param->owner || !player || param->owner->GetObjectId() != player->GetObjectId()) return nullptr;
  return player;
}

}  // namespace

// ---- vanishing object ----

PutVanishObject::PutVanishObject(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element) {
  _keep = ParamI(8);
  _enemy = ParamI(9);
  Gm_CreateCollision(0);
}

// The collision goes at the start of the fade, while the object can still be seen. A second call
// changes nothing, so it cannot delete the collision twice.
void PutVanishObject::Vanish() {
  if (_vanishing) return;
  _vanishing = 1;
  DeleteCollision();
}

void PutVanishObject::Main() {
  if (!_vanishing && _keep == 0 && CheckEnemyGenrateStatus(_enemy, ENEMY_ST_READY)) Vanish();
  if (!_vanishing) return;
  // Alpha from the frame count, so that the fade ends in exactly 1 / 0.02 frames.
  ++_fadeFrames;
  _colour.a = 1.0f - GM_VANISH_STEP * static_cast<f32>(_fadeFrames);
  if (_colour.a <= 0.0f) Kill();
}

void PutVanishObject::Draw() {
  VdEnv* env = VdEnvGet();
  if (!env || !_gm_object) return;
  env->PushAttribute();
  env->SetControl(0xFFFFFFFFu, VD_CONTROL_DIFFUSE_REPLACE);
  if (_colour.a != 1.0f) {
    env->SetControl(0xFFFFFFFFu, VD_CONTROL_FORCE_BLEND_PARAM | VD_CONTROL_BLEND_1);
    env->SetBlendMode(3);
  } else {
    env->SetBlendMode(2);
  }
  env->SetModelMaterial(&_colour);
  env->EnableFog();
  _gm_object->Draw(&_gm_position, &_gm_rotation, &_gm_scale);
  env->PopAttribute();
}

// ---- plain object ----

PutObject::PutObject(TlTask* parent, MapArrange* arrange, MapElement* element) : GM_ObjectBase(parent, arrange, element) {
  _motionSpeed = ParamF(8);
  _u = ParamF(9);
  _v = ParamF(10);
  _sort = static_cast<u32>(ParamI(11));
  _fogFlag = ParamI(12);
  const u32 n = ParamCount();
  // Parameters 13 to 15 are optional, so the count must exceed the index before one is read. The
  // last is in hundredths: 50 gives 0.5, and a missing one gives 1.
  _flickerRange = n >= 14 ? ParamI(13) : 0;
  _gm_clip = n >= 15 ? ParamI(14) : 0;
  _gm_fog = n >= 16 ? ParamF(15) / 100.0f : 1.0f;
  if (_gm_package && _gm_package->GetMotionNum() > 0 && _gm_object) {
    _hasMotion = 1;
    _gm_object->SetFrameMotion(0.0f);
  }
  Gm_CreateCollision(0);
}

void PutObject::Main() {
  GM_ObjectBase::Main();
  if (_hasMotion) ForwardMotion(_motionSpeed);
  gmScrollUv(_gm_object, _u, _v);
  _flicker = Rd(0, _flickerRange);
}

void PutObject::Draw() {
  VdEnv* env = VdEnvGet();
  if (!_gm_visible || !env || !_gm_object) return;
  env->PushAttribute();
  env->SetSortGroup(_sort);
  if (_fogFlag) {
    env->EnableFog();
    SetFogDepth();
  }
  // A range of 0 turns flickering off; otherwise the frames where _flicker came out 0 are left
  // undrawn.
  if (_flickerRange == 0 || _flicker != 0) _gm_object->Draw(&_gm_position, &_gm_rotation, &_gm_scale);
  env->PopAttribute();
}

// ---- waterfall ----

PutWaterFall::PutWaterFall(TlTask* parent, MapArrange* arrange, MapElement* element) : PutObject(parent, arrange, element) {
  // PutObject reads the parameters up to 15, so the waterfall's own start at 16. Parameter 17
  // counts for kind 1 only.
  _damageKind = ParamI(16);
  if (_damageKind == 0 || _damageKind == 1) {
    InitAttackParam(&_power, _damageKind == 1 ? ParamI(17) : 0, 1, 127);
  } else {
    InitAttackParam(&_power, 65535, 7, 127);
  }
  _gm_skipCol = 0;
}

void PutWaterFall::Main() {
  PutObject::Main();
  const int hit = gmZapPlayer(_so_slot[SLOT_ATTACK].link, &_so_position, &_power);
  if (_damageKind == 0 && hit) {
    CPlayer* player = GetStagePlayer();
    if (_splash == 0 && player) _splash = CreateEffectP(player, GM_SPLASH_EFFECT);
    // Each hit sets the timer anew. A value of 3 drops to 2 in the hit frame and to 0 two frames
    // later, and the third frame after the last hit deletes the splash.
    _timer = GM_SPLASH_FRAMES;
  }
  if (_splash != 0 && _timer == 0) DeleteEffect(&_splash);
  if (_timer >= 0) --_timer;
}

int PutWaterFall::CallBodyTouch(SColMvParam* param) {
  CPlayer* player = TouchingPlayer(param);
  if (!player) return 1;
  if (!_touchRequested) {
    _touchEffect = RequestEffect(player, GM_SPLASH_EFFECT, 0);
    _touchRequested = 1;
  }
  _touching = 1;
  return 1;
}

int PutWaterFall::CallHit(SCollisionData* d) {
  // Changes the caller's power record in place, so the hit goes on with the fall attribute
  // whatever it carried before.
  if (d && d->power) d->power->attribute = ATTACK_ATTRI_FALL;
  return 1;
}

// ---- spider web ----

PutSpiderWeb::PutSpiderWeb(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element) {
  const void* image = PackageExtData(0);
  if (image && CreateAttackCol(image)) SyncAttackPosition(1);
  InitAttackParam(&_power, 0, 0, 4);
}

// These fields are set again before every zap, so a change made to them since the last frame does
// not carry over.
void PutSpiderWeb::Main() {
  // A power without damage that only holds the player (floor-effect class, 5 status frames).
  _power.life = 0;
  _power.second = 0;
  _power.push = 0.0f;
  _power.attribute = 0;
  _power.rateClass = 4;
  _power.knockFly = _power.damageOffStop = _power.guardBreak = _power.hitAvoid = _power.soundKind = 0;
  _power.statusFrames = 5;
  gmZapPlayer(_so_slot[SLOT_ATTACK].link, &_so_position, &_power);
}

void PutSpiderWeb::Draw() {
  VdEnv* env = VdEnvGet();
  if (!env || !_gm_object) return;
  env->PushAttribute();
  env->EnableFog();
  _gm_object->Draw(&_gm_position, &_gm_rotation, &_gm_scale);
  env->PopAttribute();
}

// ---- follow object ----

PutFollowObject::PutFollowObject(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element) {
  SetSourcePosition(&_offset);
  _fogFlag = ParamI(8);
  _mode = ParamI(9);
  _sort = static_cast<u32>(ParamI(10));
  _height = _offset.y;
  const u32 n = ParamCount();
  // The presence of parameter 11 alone switches scrolling on, even with a speed of 0; with exactly
  // 12 parameters only u moves.
  if (n >= 12) {
    _scroll = 1;
    _u = ParamF(11);
    _v = n > 12 ? ParamF(12) : 0.0f;
  }
}

void PutFollowObject::Main() {
  CPlayer* player = GetStagePlayer();
  // When the player is dead or absent the last position is kept, so the object stays where it was.
  if (player && player->GetLife() > 0) _player = *player->GetPosition();
  // Built from the fixed offset each frame, so nothing adds up over time: offset (0, 5, 0) and
  // player (10, 0, 3) give (10, 5, 3).
  _gm_position.Set(_offset.x + _player.x, _offset.y + _player.y, _offset.z + _player.z, 1.0f);
  VdEnv* env = VdEnvGet();
  VdCamera* camera = env ? env->GetCamera() : nullptr;
  if (camera) {
    KdPoint c;
    camera->GetPosition(&c);
    const f32 dx = c.x - _gm_position.x, dy = c.y - _gm_position.y, dz = c.z - _gm_position.z;
    // Angles from the object towards the camera: a camera straight along +z gives yaw 0, and one
    // higher than the object gives a negative pitch. Without a camera the last angles stay.
    _yaw = KdArcTan2(dx, dz);
    _pitch = -KdArcTan2(dy, KdHypot(dx, dz));
  }
  switch (_mode) {
    case 0: _gm_rotation.y = _yaw; break;
    case 1: _gm_rotation.x = _pitch; break;
    case 2:
      _gm_rotation.x = _pitch;
      _gm_rotation.y = _yaw;
      break;
    // Turns as mode 2 does but goes back to its source position. The angles were already worked
    // out from the position beside the player, so moving this step up would change them.
    case 4:
      _gm_rotation.x = _pitch;
      _gm_rotation.y = _yaw;
      _gm_position = _offset;
      break;
    default: break;
  }
  if (_scroll) gmScrollUv(_gm_object, _u, _v);
}

void PutFollowObject::Draw() {
  VdEnv* env = VdEnvGet();
  if (!env || !_gm_object) return;
  env->PushAttribute();
  env->PushMatrix();
  env->SetSortGroup(_sort);
  if (_fogFlag) env->EnableFog();
  _gm_object->Draw(&_gm_position, &_gm_rotation, &_gm_scale);
  env->PopMatrix();
  env->PopAttribute();
}

GM_ObjectBase* MG_PutVanishObject(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutVanishObject(parent, arrange, element);
}
GM_ObjectBase* MG_PutObject(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutObject(parent, arrange, element);
}
GM_ObjectBase* MG_PutWaterFall(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutWaterFall(parent, arrange, element);
}
GM_ObjectBase* MG_PutSpiderWeb(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutSpiderWeb(parent, arrange, element);
}
GM_ObjectBase* MG_PutFollowObject(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutFollowObject(parent, arrange, element);
}
