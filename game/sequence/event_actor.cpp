// The event's actors: event objects and the player's model with its scarf, built from the
// elements of the event's arrangement, animated by the event clock and drawn with their own
// material, blend mode and ground shadow; and the stage action handlers that create them.
#include <new>

#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/player_muffler.h"
#include "game/sequence/event_action.h"
#include "game/sequence/event_actor.h"
#include "game/stage/map_arrange.h"
#include "game/stage/stage_area.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

namespace {
// Animates and draws the actors of an event. Main advances the motion by the event's frame ratio,
// MainOut turns position, rotation and scale into the matrix, and Draw uses that matrix for the
// model and again, flattened, for its shadow. A position set after MainOut therefore moves the
// model only once MainOut has run again. The player variant hooks into MainOut and DrawModel to
// step and draw its scarf. The free functions at the end create actors or hand camera motions to
// the manager.
constexpr u32 kNoShadow = 0x80000000u;
constexpr u16 kDefaultSort = 128;
constexpr f32 kShadowLift = 0.1f;
constexpr f32 kShadowFlat = 0.00001f;
constexpr int kShadowBlend = 3;
constexpr u32 kControlMaterial = 1, kControlBlend = 4, kControlAlpha = 8;
}  // namespace

EventAddObject::EventAddObject(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageObject(parent, arrange, element) {
  SetPermitDrawOff();
  ResetUserStatus(1 | 2 | EACTOR_LINK);
  // Parameter 3 switches the shadow off when it is set and non-zero. Otherwise parameter 5 gives
  // the shadow's height offset in hundredths, by whole division: 250 gives 2. With its top bit set
  // the offset is 0.
  const u32 p3 = GetParameter(3);
  if (p3 != 0 && p3 != MAP_PARAM_NONE) {
    ResetUserStatus(EACTOR_SHADOW);
    _shadowOffset = 0.0f;
  } else {
    SetUserStatus(EACTOR_SHADOW);
    const u32 p5 = GetParameter(5);
    _shadowOffset = static_cast<f32>((p5 & kNoShadow) ? 0u : p5 / 100u);
  }
  _linkRate = 1.0f;
  if (_so_object) _so_object->SetMotion(GetMotion(0));
  _speed = 1.0f;
  _linkSpeed = 1.0f;
  // Set only after the first motion is attached, so that motion starts unblended while later
  // SetMotion calls blend in.
  SetUserStatus(EACTOR_LINK);
  BuildMatrix();
}

EventAddObject::~EventAddObject() { StopAttachEffect(GetObject3D()); }

void EventAddObject::BuildMatrix() {
  KdMatrixUnit(_matrix);
  KdMatrixTranslate(_matrix, &_so_position);
  KdMatrixRotate(_matrix, &_so_rotation);
  KdMatrixScale(_matrix, &_so_scale);
}

// A negative number detaches the motion. When the number has no motion it returns 0, with the
// frame already reset but the model still on its old motion. The speed is left alone, so after a
// stopped motion the new one stands still until a speed is set.
int EventAddObject::SetMotion(s32 n) {
  _motion = n;
  _frame = 0.0f;
  if (_so_object) {
    if (n < 0) {
      _so_object->SetMotion(nullptr);
    } else {
      VdMotion* motion = GetMotion(static_cast<u32>(n));
      if (!motion) return 0;
      _so_object->SetMotion(motion);
      _so_object->SetFrameMotion(0.0f);
    }
    if (CheckUserStatus(EACTOR_LINK)) {
      _linkRate = 0.0f;
      _so_object->SetLink(0.0f);
    } else {
      _linkRate = 1.0f;
      _so_object->ResetLink();
    }
  }
  ResetUserStatus(EACTOR_MOTION_END);
  return 1;
}

void EventAddObject::StopMotion() {
  _speed = 0.0f;
  SetUserStatus(EACTOR_MOTION_END);
}

// Written so that a value outside 0 to 1, NaN included, becomes opaque.
void EventAddObject::SetAlpha(f32 a) { _alpha = a >= 0.0f && a <= 1.0f ? a : 1.0f; }

void EventAddObject::SetPosition(f32 x, f32 y, f32 z) { _so_position.Set(x, y, z, 1.0f); }

void EventAddObject::SetAngle(f32 x, f32 y, f32 z) {
  _so_rotation.Set(static_cast<s32>(x), static_cast<s32>(y), static_cast<s32>(z));
}

void EventAddObject::SetShadowSwitch(int on) {
  if (on) {
    SetUserStatus(EACTOR_SHADOW);
  } else {
    ResetUserStatus(EACTOR_SHADOW);
  }
}

void EventAddObject::Main() {
  const f32 rate = GetEventFrameRatio();
  // While the event is waiting to be ready the frame stands still, but the blend below goes on.
  const f32 advance = GetEventPrepareWaitStatus() ? 0.0f : _speed * rate;
  if (_speed == 0.0f || !_so_object) return;
  _frame += advance;
  const f32 last = _so_object->GetFrameMotionMax() - 1.0f;
  if (_frame > last) {
    if (CheckUserStatus(EACTOR_LOOP)) {
      // With 31 frames the last is 30: a looping motion at 30.5 goes on from 0.5, any other is
      // held at 30 and stopped.
      _frame -= last;
    } else {
      _frame = last;
      _speed = 0.0f;
      SetUserStatus(EACTOR_MOTION_END);
    }
  }
  _so_object->SetFrameMotion(_frame);
  _so_object->ResetLink();
  // The blend grows from 0 to 1: a link speed of 0.25 at frame ratio 1 takes four calls.
  if (_linkRate < 1.0f) {
    _linkRate += _linkSpeed * rate;
    _so_object->SetLink(_linkRate);
  }
}

void EventAddObject::MainOut() { BuildMatrix(); }

void EventAddObject::DrawModel() { _so_object->Draw(_matrix); }

void EventAddObject::Draw() {
  VdEnv* env = VdEnvGet();
  if (!IsPermitDraw() || !_so_object || !env) return;
  // Everything set from here on is undone by PopAttribute at the end, so no return may be added in
  // between.
  env->PushAttribute();
  if (_so_sortGroup != kDefaultSort) env->SetSortGroup(_so_sortGroup);
  if (CheckFog()) {
    env->EnableFog();
  } else {
    env->DisableFog();
  }
  // Works on a copy, so the actor's alpha never overwrites the one in its stored material.
  VdColorReal material = _material;
  material.a = _alpha;
  env->SetControl(0xFFFFFFFF, kControlMaterial);
  env->SetModelMaterial(&material);
  env->SetControl(0xFFFFFFFF, kControlBlend);
  env->SetBlendMode(_blend);
  if (_alpha != 1.0f) {
    env->SetControl(0xFFFFFFFF, kControlAlpha);
    env->SetZBufferMask(0, 0);
  }
  DrawModel();
  if (CheckUserStatus(EACTOR_SHADOW)) {
    // Starts as the actor's own position, so there is a defined height if the search leaves it
    // unchanged.
    KdPoint ground = _so_position;
    scolGetUnder(&ground, &_so_position, nullptr);
    // With ground 0, offset 2 and the actor at height 5, dy is 0 + 0.1 + 2 - 5 = -2.9, which
    // brings the flattened model down to just above the ground.
    const f32 dy = ground.y + kShadowLift + _shadowOffset - _so_position.y;
    alignas(16) f32 shadow[16];
    KdMatrixTranslateY(shadow, dy, _matrix);
    KdMatrixScaleXYZ(shadow, 1.0f, kShadowFlat, 1.0f);
    env->SetBlendMode(kShadowBlend);
    VdColor fog{255, 0, 0, 0};
    stgAreaGetFogColor(&fog, 0);
    // Each channel drops to a sixteenth, for example 160 to 10, so the shadow is a dark tone of
    // the area's fog.
    fog.SetARGB(255, fog.r / 16, fog.g / 16, fog.b / 16);
    env->EnableFog();
    env->SetFogColor(&fog);
    env->SetFogParam(-1.0f, -1.0f, 1.0f, 1.0f);
    _so_object->Draw(shadow);
  }
  env->PopAttribute();
}

cEventPlayer::cEventPlayer(TlTask* parent, MapArrange* arrange, MapElement* element)
    : EventAddObject(parent, arrange, element) {
  TlMultiModelData* package = arrange ? arrange->package.get() : nullptr;
  _texture = package ? package->GetExtraTexture() : nullptr;
  // Without the extra texture or a model there is no scarf, so each use of it has to test for
  // null.
  if (_texture && _so_object) {
    _muffler = new (std::nothrow) CPlayerMuffler(_so_object, &_so_position, &_so_rotation, &_so_scale, _texture);
  }
}

cEventPlayer::~cEventPlayer() { delete _muffler; }

// Steps the scarf once, resets it, then runs n more steps at once so that it can settle before it
// is seen.
void cEventPlayer::ResetMuffler(s32 n) {
  if (!_muffler) return;
  _muffler->Main();
  _muffler->ResetMufflerPosition();
  for (s32 i = 0; i < n; ++i) _muffler->Main();
}

void cEventPlayer::SetWind(const KdPoint* p) { _wind.Set(p->x, p->y, p->z, 0.0f); }

void cEventPlayer::GetWind(KdPoint* p) const {
  p->x = _wind.x;
  p->y = _wind.y;
  p->z = _wind.z;
}

void cEventPlayer::MainOut() {
  EventAddObject::MainOut();
  // A frame ratio of 0 freezes the scarf together with the motion.
  if (_muffler && GetEventFrameRatio() > 0.0f) {
    _muffler->SetWind(&_wind);
    _muffler->Main();
  }
}

// Called inside Draw's attribute block, so the scarf is drawn under the same settings. The shadow
// pass draws the model directly and leaves the scarf out.
void cEventPlayer::DrawModel() {
  EventAddObject::DrawModel();
  if (_muffler) _muffler->Draw();
}

// Returns null when memory runs out, which BuildActors tests before registering.
EventAddObject* EventObjectPtr(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new (std::nothrow) EventAddObject(parent, arrange, element);
}

cEventPlayer* EventPlayerPtr(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new (std::nothrow) cEventPlayer(parent, arrange, element);
}

void EventObject(TlTask* parent, MapArrange* arrange, MapElement* element) { EventObjectPtr(parent, arrange, element); }

void EventPlayer(TlTask* parent, MapArrange* arrange, MapElement* element) { EventPlayerPtr(parent, arrange, element); }

void EventCamMotion(TlTask* manager, MapArrange* arrange, MapElement* element) {
  auto* m = dynamic_cast<EventObjectManager*>(manager);
  if (!m || !arrange || !element || !element->params) return;
  const u32 base = element->params->GetData(0);
  for (u32 i = 0;; ++i) {
    VdMotion* motion = arrange->GetMotion(element, i);
    if (!motion) break;
    // Ids run on from parameter 0: base 20 with three motions registers 20, 21 and 22. The first
    // gap ends the list.
    m->addCameraMotion(static_cast<u16>(base + i), motion);
  }
}
