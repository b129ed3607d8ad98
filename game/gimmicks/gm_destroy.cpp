// Breakable objects: the shattering object with flying pieces and the motion object with an
// intact and a broken model.
#include "game/gimmicks/gm_destroy.h"

#include <algorithm>

#include "game/game_access.h"
#include "game/game_system.h"
#include "game/gimmicks/gm_items.h"
#include "game/objects/power_data.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"
#include "veldra/vd_parcel.h"

namespace {

// Parameters of the shattering object.
enum : u32 {
  DO_PIECES = 8,
  DO_FLYING = 9,
  DO_DRAW_TYPE = 10,
  DO_DIRECT = 11,
  DO_LOOP = 12,
  DO_EFFECT_HEIGHT = 13,
  DO_FADE = 14,
  DO_SPEED = 15,
  DO_GRAVITY = 16,
  DO_GROWTH = 17,
  DO_BLINK = 18,
  DO_BLINK_AFTER = 19,
  DO_LIFE = 20,
  DO_ITEM_KIND = 23,
  DO_ITEM_COUNT = 24,
  DO_CLIP = 27,
  // GmBreakSettings::Read is given this index as its first and takes 28 to 33 in a row, which is
  // why the next parameter named here sits at 34. Moving one of the six means changing Read, which
  // the motion object shares.
  DO_HIT_EFFECT = 28,  // then the destroy effect, the two sounds, the count flag and the link
  DO_INTACT_EFFECT = 34,
  DO_NO_BROKEN_COL = 35,
  DO_SHADOW = 36,
};
// Parameters of the motion object.
enum : u32 {
  DM_MOTION_MODE = 8,
  DM_DRAW_TYPE = 9,
  DM_END_MODE = 10,
  DM_LOOP = 11,
  DM_FADE_START = 13,
  DM_EFFECT_HEIGHT = 14,
  DM_BREAK_SPEED = 15,
  DM_LIFE = 20,
  DM_DRAW_CHECK = 24,
  DM_HIT_EFFECT = 28,
};

// END_FADE and END_BLINK end in GM_DESTROY_REMAINS, where Draw kills the object. END_STAY, like
// any other value, ends in GM_DESTROY_KEPT and the broken model goes on being drawn.
enum : s32 { END_FADE = 0, END_BLINK = 1, END_STAY = 2 };
enum : s32 { CHECK_ALWAYS = 0, CHECK_PERMIT = 1, CHECK_AREA = 2 };

// Lifts along the world's y axis only, whatever the object's rotation; a negative height lowers
// the point.
KdPoint Raised(const KdPoint& p, f32 height) { return KdPoint{p.x, p.y + height, p.z, 1.0f}; }

// The life a blow takes: 0 without a power record.
s32 BlowDamage(const SCollisionData* c) { return c && c->power ? c->power->life : 0; }

}  // namespace

// Steps a whole-numbered frame and returns it for the caller to store. With 30 motion frames the
// last is 29: 28 goes to 29, and from 29 a looping motion returns to 0 while the others hold 29.
// Without an object or a motion the frame comes back unchanged.
s32 gmIdleFrame(VdObject3D* object, s32 frame, s32 loop) {
  if (!object || !object->GetMotion()) return frame;
  const f32 last = object->GetFrameMotionMax() - 1.0f;
  if (static_cast<f32>(frame) < last) ++frame;
  else if (loop) frame = 0;
  object->SetFrameMotion(static_cast<f32>(frame));
  return frame;
}

// Keeps the starting life at 1 or more. Both objects in this file break only when life falls below
// zero, so a life of 1 survives one blow of power 1 (leaving 0) and breaks on the next.
s32 gmLife(s32 life) { return life < 1 ? 1 : life; }

// Reads six consecutive parameters starting at first: two effects, two sounds, the count flag and
// the link id. Both breakable objects use it, so their parameter lists must keep this order.
void GmBreakSettings::Read(const MapElement* element, u32 first) {
  hitEffect = static_cast<unsigned>(gmParamI(element, first));
  destroyEffect = static_cast<unsigned>(gmParamI(element, first + 1));
  hitSound = static_cast<unsigned>(gmParamI(element, first + 2));
  destroySound = static_cast<unsigned>(gmParamI(element, first + 3));
  count = gmParamI(element, first + 4);
  link = gmParamI(element, first + 5);
}

// ---- shattering object ----

PutDestroyObject::PutDestroyObject(TlTask* parent, MapArrange* arrange, MapElement* element)
    : GM_ObjectBase(parent, arrange, element) {
  const int id = static_cast<int>(GetParameter(GM_PARAM_PACKAGE));
  _gm_package = GetGimmickTlx(id);
  _pieces.Create(id, ParamI(DO_PIECES), ParamI(DO_FLYING), static_cast<VdObject3DDrawType>(ParamI(DO_DRAW_TYPE)),
                 _gm_position);
  // Only pieces whose model is of the QUOVA type are switched to direct use, each with its own
  // object's texture; pieces lacking an object or a model are passed over.
  if (ParamI(DO_DIRECT) != 0) {
    for (s32 i = 0; i < _pieces.GetCount(); ++i) {
      VdObject3D* o = _pieces.GetObject(i);
      VdModel* m = o ? o->GetModel() : nullptr;
      if (m && m->GetType() == VD_MODEL_TYPE_QUOVA) m->UseDirect(o->GetTexture(), GetGameHeap(), 1);
    }
  }
  // Main advances the idle motion only if _hasMotion is set, and that takes both a motion in the
  // package and one on the object itself.
  if (_gm_package && _gm_package->GetMotionNum() > 0 && _gm_object) {
    _gm_object->SetFrameMotion(0.0f);
    _loop = ParamI(DO_LOOP);
    _hasMotion = _gm_object->GetMotion() ? 1 : 0;
  }
  ClrPermitDrawOff();
  // Extra data 0 is the intact shape and serves both the body and the weak collision. Extra data 1
  // is the broken shape, used by DestroyedProcess.
  if (const void* image = PackageExtData(0)) {
    if (CreateCollision(image, 0)) SyncColPosition(1);
    if (CreateWeakCol(image)) SyncWeakPosition(1);
  }
  _effectHeight = ParamF(DO_EFFECT_HEIGHT);
  _fadeFrames = ParamI(DO_FADE);
  // The alpha lost per frame while flying: 20 fade frames give 0.05. gmNonZero keeps a parameter
  // of 0 from dividing by zero.
  _fadeStep = 1.0f / static_cast<f32>(gmNonZero(_fadeFrames));
  _speed = ParamF(DO_SPEED);
  _gravity = ParamF(DO_GRAVITY);
  _growth = ParamF(DO_GROWTH);
  _blink = ParamI(DO_BLINK);
  _blinkAfter = ParamI(DO_BLINK_AFTER);
  _life = gmLife(ParamI(DO_LIFE));
  _itemKind = ParamI(DO_ITEM_KIND);
  _itemCount = ParamI(DO_ITEM_COUNT);
  _gm_clip = ParamI(DO_CLIP);
  _fx.Read(_sa_element, DO_HIT_EFFECT);
  _intactEffect = static_cast<unsigned>(ParamI(DO_INTACT_EFFECT));
  _noBrokenCol = ParamI(DO_NO_BROKEN_COL);
  _gm_shadowSize = ParamF(DO_SHADOW);
  // Built once, in the order translate, rotate, scale, and passed to the intact effect at each
  // update. Code that moves the object later must rebuild it too.
  KdMatrixUnit(_matrix);
  KdMatrixTranslate(_matrix, &_gm_position);
  KdMatrixRotate(_matrix, &_gm_rotation);
  KdMatrixScale(_matrix, &_gm_scale);
  // Has to follow _fx.Read, which fills in the link id searched for here.
  _linked = gmSearchElement(_sa_arrange, _fx.link);
}

PutDestroyObject::~PutDestroyObject() {
  DeleteCollision();
  DeleteWeakCol();
}

// Takes life only in the intact state. A blow that doesn't break the object moves it to
// GM_DESTROY_HIT, where further blows cost nothing until Main has seen a frame without one, so one
// long contact counts once.
int PutDestroyObject::CallDamage(SCollisionData* c) {
  if (_state == GM_DESTROY_INTACT) {
    _life -= BlowDamage(c);
    // Exactly 0 still stands: a life of 10 survives two blows of 5. A blow without a power record
    // takes 0 but still plays the hit effect and sound.
    if (_life < 0) _state = GM_DESTROY_BREAK;
    else NotDestroyedProcess();
  }
  // Cleared even by blows that took no life, so a steady attack holds the object in the hit state.
  _noHit = 0;
  return 1;
}

// Setting the state here is what shuts out the following blows until Main returns the object to
// intact.
void PutDestroyObject::NotDestroyedProcess() {
  _state = GM_DESTROY_HIT;
  const KdPoint at = Raised(_gm_position, _effectHeight);
  CreateEffect(_fx.hitEffect, nullptr, &at, nullptr, nullptr);
  SoundRequest(static_cast<s16>(_fx.hitSound), GM_DESTROY_SE_VOLUME, 0);
}

void PutDestroyObject::ToIncElem() { gmIncElem(_linked); }

// Runs once, since Main leaves GM_DESTROY_BREAK straight after it. The intact body shape is
// deleted first so that the broken one can take its place further down.
void PutDestroyObject::DestroyedProcess() {
  DeleteCollision();
  const KdPoint at = Raised(_gm_position, _effectHeight);
  CreateEffect(_fx.destroyEffect, nullptr, &at, nullptr, nullptr);
  GM_SoundRequest(_fx.destroySound);
  _pieces.Launch(_speed);
  // A broken shape makes sense only if some pieces stay behind: with 8 pieces and 8 flying none is
  // created. A _noBrokenCol of 1 suppresses it in any case.
  if (_noBrokenCol != 1 && _pieces.GetFlying() != _pieces.GetCount()) {
    if (const void* image = PackageExtData(1)) {
      if (CreateCollision(image, 0)) SyncColPosition(1);
    }
  }
  DeleteWeakCol();
  // Each item starts at the object's own position and no pointer to it is kept here.
  // MG_PutDestroyObject has already checked the item count before the object was built.
  for (s32 i = 0; i < _itemCount; ++i) new GM_Item(&_gm_position, GM_BREAK_ITEM_LIFE, _itemKind, GM_BREAK_ITEM_RADIUS, -1);
  // A handle of 0 means that no effect is running, so it is cleared once the effect has been
  // stopped.
  if (_intactHandle != 0) StopEffectByHanle(_intactHandle, 0);
  _intactHandle = 0;
}

// The states run intact, hit and back, or break, flying and then remains or removal. CallDamage
// requests the break and this method carries it out on its next pass.
void PutDestroyObject::Main() {
  switch (_state) {
    case GM_DESTROY_INTACT:
      if (_hasMotion) _frame = gmIdleFrame(_gm_object, _frame, _loop);
      break;
    case GM_DESTROY_HIT:
      if (_noHit) _state = GM_DESTROY_INTACT;
      break;
    case GM_DESTROY_BREAK:
      DestroyedProcess();
      _state = GM_DESTROY_FLYING;
      break;
    case GM_DESTROY_FLYING:
      // The fade starts with the first flying frame. Once alpha reaches 0 the pieces stop being
      // moved, but the state lasts until _t has passed _fadeFrames.
      _colour.a = std::max(0.0f, _colour.a - _fadeStep);
      if (_colour.a > 0.0f) _pieces.Move(_growth, _gravity, _t);
      if (_t > _fadeFrames) {
        // If every piece flew off, nothing is left to draw and the object is removed; otherwise it
        // stays for its remaining pieces. Both ways report to the linked element once, and only
        // with a positive count flag.
        if (_pieces.GetFlying() == _pieces.GetCount()) {
          if (_fx.count > 0) ToIncElem();
          Kill();
        } else {
          _state = GM_DESTROY_REMAINS;
          if (_fx.count > 0) ToIncElem();
        }
      }
      ++_t;
      break;
    default:
      break;
  }
  // Set last, so that the hit state on the next pass can tell whether CallDamage cleared it in
  // between.
  _noHit = 1;
}

// Updates the effect only while intact. The handle is kept through the hit state, and
// DestroyedProcess stops the effect.
void PutDestroyObject::EffectControl() {
  if (_state != GM_DESTROY_INTACT) return;
  gmIntactEffect(&_intactHandle, _gm_visible, _intactEffect, _hasMotion ? _gm_object : nullptr, _matrix, _gm_position,
                 _gm_rotation, _gm_scale);
}

// The base class's Main is called from here, not from this class's Main, and before _gm_visible is
// read.
void PutDestroyObject::Draw() {
  GM_ObjectBase::Main();
  EffectControl();
  VdEnv* env = VdEnvGet();
  if (!_gm_visible || !env) return;
  env->PushAttribute();
  env->EnableFog();
  switch (_state) {
    case GM_DESTROY_INTACT:
    case GM_DESTROY_HIT:
      if (_gm_shadowSize > 0.0f) Gm_DrawShadow();
      if (_gm_object) _gm_object->Draw(&_gm_position, &_gm_rotation, &_gm_scale);
      break;
    case GM_DESTROY_BREAK:
    case GM_DESTROY_FLYING:
      gmBeginFade(env, _colour);
      // With _blink at 1 and _blinkAfter at 10, the flying pieces are drawn on every frame up to
      // 10 and then only on 12, 14 and so on.
      if (_blink != 1 || _t <= _blinkAfter || _t % 2 == 0) _pieces.DrawFlying(_gm_rotation, _gm_scale);
      // Popping drops the fade set up for the flying pieces, so the remaining ones are drawn
      // without it. Fog goes with the popped attributes and has to be enabled again.
      env->PopAttribute();
      env->PushAttribute();
      env->EnableFog();
      _pieces.DrawRemains(_gm_rotation, _gm_scale);
      break;
    case GM_DESTROY_REMAINS:
      _pieces.DrawRemains(_gm_rotation, _gm_scale);
      break;
    default:
      break;
  }
  env->PopAttribute();
}

PutDestroyObject* MG_PutDestroyObject(TlTask* parent, MapArrange* arrange, MapElement* element) {
  if (!gmBreakItemsFit(parent, element, DO_ITEM_COUNT)) return nullptr;
  return new PutDestroyObject(parent, arrange, element);
}

// ---- motion object ----

PutDestroyMotionObject::PutDestroyMotionObject(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageObject(parent, arrange, element) {
  // Without an element there are no parameters to read and no models are loaded; Main and Draw
  // therefore test the models before using them.
  if (!_sa_element) return;
  const int id = static_cast<int>(GetParameter(GM_PARAM_PACKAGE));
  TlMultiModelData* package = GetGimmickTlx(id);
  auto param = [this](u32 i) { return gmParamI(_sa_element, i); };
  _motionMode = param(DM_MOTION_MODE);
  const auto type = static_cast<VdObject3DDrawType>(param(DM_DRAW_TYPE));
  _intact = ::GetObject3D(id, 0, 0, 0, type);
  // In motion mode 1 the intact model plays an idle motion of its own, and the broken model is
  // requested with 1 instead of 0 as the third argument.
  _broken = ::GetObject3D(id, 1, _motionMode == 1 ? 1 : 0, 0, type);
  _position.Set(_sa_element->position[0], _sa_element->position[1], _sa_element->position[2], 1.0f);
  _rotation.Set(_sa_element->rotation[0], _sa_element->rotation[1], _sa_element->rotation[2]);
  _scale.Set(_sa_element->scale[0], _sa_element->scale[1], _sa_element->scale[2]);
  _endMode = param(DM_END_MODE);
  _loop = param(DM_LOOP);
  _fadeStart = param(DM_FADE_START);
  // One parameter sets both the delay and the rate of the fade: 30 waits until the counter passes
  // 30, then takes 1/30 off alpha per frame.
  _fadeStep = 1.0f / static_cast<f32>(gmNonZero(_fadeStart));
  _effectHeight = gmParamF(_sa_element, DM_EFFECT_HEIGHT);
  _breakSpeed = gmParamF(_sa_element, DM_BREAK_SPEED);
  _life = gmLife(param(DM_LIFE));
  _drawCheck = param(DM_DRAW_CHECK);
  _fx.Read(_sa_element, DM_HIT_EFFECT);
  ClrPermitDrawOff();
  const void* image = package && package->GetExtDataNum() > 0 ? package->GetExtData(0) : nullptr;
  if (image) {
    if (CreateCollision(image, 0)) SyncColPosition(1);
    if (CreateWeakCol(image)) SyncWeakPosition(1);
  }
  // A value outside the three known checks falls back to always drawing.
  if (_drawCheck < CHECK_ALWAYS || _drawCheck > CHECK_AREA) _drawCheck = CHECK_ALWAYS;
  _linked = gmSearchElement(_sa_arrange, _fx.link);
}

PutDestroyMotionObject::~PutDestroyMotionObject() {
  // The object owns both models; deleting a null one does nothing.
  delete _intact;
  delete _broken;
}

void PutDestroyMotionObject::ToIncElem() { gmIncElem(_linked); }

// Unlike the shattering object, this one does its break work right here: shape, effect, sound and
// link count. Leaving the intact state makes sure it happens once.
int PutDestroyMotionObject::CallDamage(SCollisionData* c) {
  if (_state == GM_DESTROY_INTACT) {
    // A blow with this attribute takes no life but still goes through the hit branch, with its
    // effect and sound.
    const bool noBreak = c && c->power && c->power->attribute == GM_DESTROY_NO_BREAK_ATTRIBUTE;
    if (!noBreak) _life -= BlowDamage(c);
    if (_life < 0) {
      _state = GM_DESTROY_BREAK;
      DeleteCollision();
      const KdPoint at = Raised(_position, -GM_DESTROY_MOT_EFFECT_DROP);
      CreateEffect(_fx.destroyEffect, nullptr, &at, nullptr, nullptr);
      SoundRequest(static_cast<s16>(_fx.destroySound), GM_DESTROY_SE_VOLUME, 0);
      if (_fx.count > 0) ToIncElem();
    } else {
      _state = GM_DESTROY_HIT;
      const KdPoint at = Raised(_position, _effectHeight);
      CreateEffect(_fx.hitEffect, nullptr, &at, nullptr, nullptr);
      SoundRequest(static_cast<s16>(_fx.hitSound), GM_DESTROY_SE_VOLUME, 0);
    }
  }
  _noHit = 0;
  return 1;
}

void PutDestroyMotionObject::Main() {
  switch (_state) {
    case GM_DESTROY_INTACT:
      if (_motionMode == 1) _frame = gmIdleFrame(_intact, _frame, _loop);
      break;
    case GM_DESTROY_HIT:
      if (_noHit) _state = GM_DESTROY_INTACT;
      break;
    case GM_DESTROY_BREAK:
      // _frame has been counting the intact model's idle motion, so it restarts for the broken
      // model's break motion.
      _frame = 0;
      _counter = 0;
      _state = GM_DESTROY_FLYING;
      break;
    case GM_DESTROY_FLYING: {
      // Without a broken model the last frame is 0 and the state ends on its first pass.
      const f32 last = _broken ? _broken->GetFrameMotionMax() - 1.0f : 0.0f;
      if (static_cast<f32>(_frame) < last) {
        _frame = gmTruncate(static_cast<f32>(_frame) + _breakSpeed);
      } else {
        _state = (_endMode == END_FADE || _endMode == END_BLINK) ? GM_DESTROY_REMAINS : GM_DESTROY_KEPT;
      }
      if (_broken) _broken->SetFrameMotion(static_cast<f32>(_frame));
      if (_endMode == END_FADE && _counter > _fadeStart) _colour.a = std::max(0.0f, _colour.a - _fadeStep);
      ++_counter;
      break;
    }
    default:
      break;
  }
  _noHit = 1;
}

void PutDestroyMotionObject::Draw() {
  switch (_drawCheck) {
    case CHECK_PERMIT: _visible = IsPermitDraw(); break;
    case CHECK_AREA: _visible = CheckAreaObjectDraw(&_position); break;
    default: _visible = 1; break;
  }
  // Collision follows visibility: hiding the object disables its body and weak links, and showing
  // it enables them again. Slots without a link are skipped, such as the body after a break.
  for (Slot s : {SLOT_BODY, SLOT_WEAK}) {
    ColLinkData* link = _so_slot[s].link;
    if (!link) continue;
    if (_visible) link->flags &= static_cast<u16>(~COL_LINK_DISABLE);
    else link->flags |= COL_LINK_DISABLE;
  }
  // Main only marks the end of the break motion; the removal happens here, before anything is
  // drawn.
  if (_state == GM_DESTROY_REMAINS) {
    Kill();
    return;
  }
  VdEnv* env = VdEnvGet();
  if (!_visible || !env) return;
  env->PushAttribute();
  env->EnableFog();
  if (_state == GM_DESTROY_INTACT || _state == GM_DESTROY_HIT) {
    if (_intact) _intact->Draw(&_position, &_rotation, &_scale);
  } else if (_broken) {
    if (_endMode == END_FADE) {
      env->SetControl(0, VD_CONTROL_DIFFUSE_REPLACE | VD_CONTROL_BLEND_1);
      env->SetModelMaterial(&_colour);
      env->SetBlendMode(3);
      _broken->Draw(&_position, &_rotation, &_scale);
    } else if (_endMode != END_BLINK || _counter <= _fadeStart || _counter % 2 == 0) {
      _broken->Draw(&_position, &_rotation, &_scale);
    }
  }
  env->PopAttribute();
}

PutDestroyMotionObject* MG_PutDestoryMotObj(TlTask* parent, MapArrange* arrange, MapElement* element) {
  return new PutDestroyMotionObject(parent, arrange, element);
}
