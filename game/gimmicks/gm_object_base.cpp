// The stage gimmick base: model from the gimmick package pool, placement copies, clip modes,
// collision switching by distance or by the element's pass bit, drop shadow and distance sounds.
#include "game/gimmicks/gm_object_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/collision/col_link.h"
#include "game/collision/scol.h"
#include "game/game_access.h"
#include "game/objects/player.h"
#include "game/stage/stage_area.h"
#include "game/stage/stage_chara.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_env.h"
#include "veldra/vd_object3d.h"

// ---- parameters ----

s32 gmTruncate(f32 value) {
  // Converting a NaN or an out-of-range float to an integer is undefined in C++, so these cases
  // are settled first: NaN gives 0 and large values stop at the limits. 2147483647.0f rounds to
  // 2147483648, hence the >= test. In range, the fraction is dropped: -2.7 gives -2.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return 0x7FFFFFFF;
  if (value <= -2147483648.0f) return static_cast<s32>(0x80000000u);
  return static_cast<s32>(value);
}

// Parameters are stored as raw 32-bit words, and this one is read as the bits of a float; memcpy
// does that without breaking the aliasing rules. With no element or no parameters, the bits of
// MAP_PARAM_NONE are used.
f32 gmParamF(const MapElement* element, u32 i) {
  const Parameters* p = element ? element->params.get() : nullptr;
  const u32 bits = p ? p->GetData(i) : MAP_PARAM_NONE;
  f32 f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Whole numbers are stored as floats too, so 3.9 reads as 3. Words holding plain integers, such as
// the package id, must go through GetParameter instead.
s32 gmParamI(const MapElement* element, u32 i) { return gmTruncate(gmParamF(element, i)); }

u32 gmParamCount(const MapElement* element) {
  const Parameters* p = element ? element->params.get() : nullptr;
  return p ? p->count : 0;
}

// ---- GM_ObjectBase ----

GM_ObjectBase::GM_ObjectBase(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageObject(parent, arrange, element) {
  _gm_element = _sa_element;
  // Without an element none of the setup below runs.
  if (!_sa_element) return;
  // The package id is a plain integer word; a missing one names no package.
  const u32 id = GetParameter(GM_PARAM_PACKAGE);
  if (id != 0) {
    _gm_package = GetGimmickTlx(static_cast<int>(id));
    // The model belongs to this object and is deleted in the destructor; the package is not
    // released here.
    _gm_object = ::GetObject3D(static_cast<int>(id), 0, 0, 0, VD3D_OBJECT3D_DRAW_TYPE_EASY);
  }
  SetSourcePosition(&_gm_position);
  _gm_rotation.Set(_sa_element->rotation[0], _sa_element->rotation[1], _sa_element->rotation[2]);
  _gm_scale.Set(_sa_element->scale[0], _sa_element->scale[1], _sa_element->scale[2]);
  _sa_element->link = 0;
  _gm_frame = 0.0f;
  ClrPermitDrawOff();
  // Looks for the ground below _gm_position, so it must come after the position is set.
  ShadowInit();
  _gm_clip = 0;
  _gm_skipCol = 1;
  _gm_loopPlaying = 0;
  _gm_fog = GM_FOG_DEFAULT;
}

GM_ObjectBase::~GM_ObjectBase() {
  delete _gm_object;
  _gm_object = nullptr;
  Gm_DeleteCollision();
}

// Straight-line distance to the player, height included. Clipping, collision switching and sound
// volume all read it.
void GM_ObjectBase::CalcPc2Dis() {
  const f32 dx = _gm_position.x - _gm_player.x;
  const f32 dy = _gm_position.y - _gm_player.y;
  const f32 dz = _gm_position.z - _gm_player.z;
  _gm_distance = std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Like CameraClip, it can clear visibility but not set it, so both must run after the value they
// narrow.
void GM_ObjectBase::DistanceClip() {
  if (_gm_distance > GM_FAR_DISTANCE) _gm_visible = 0;
}

void GM_ObjectBase::CameraClip() {
  KdPoint* c = nullptr;
  f32* cy = nullptr;
  f32* sy = nullptr;
  if (!GetStageCntlCameraInfo(&c, nullptr, nullptr, &cy, &sy) || !c || !cy || !sy) return;
  // Projects the offset from the camera on its horizontal heading. With *cy 1 and *sy 0, an object
  // 5 further along z gives 5 and is hidden when beyond the near distance; at -5 it stays. If the
  // camera data is lacking, visibility is left as it was.
  const f32 d = *cy * (_gm_position.z - c->z) + *sy * (_gm_position.x - c->x);
  if (d >= 0.0f && _gm_distance > GM_NEAR_DISTANCE) _gm_visible = 0;
}

// Works out distance and visibility for the frame; derived classes call it before they read
// either. With no player the distance is taken from the origin, and a clip mode out of range
// counts as 0, which hides nothing.
void GM_ObjectBase::Main() {
  _gm_visible = 1;
  _gm_distance = -1.0f;
  CPlayer* player = GetStagePlayer();
  if (player) _gm_player = *player->GetPosition();
  else _gm_player.Set(0, 0, 0, 1);
  CalcPc2Dis();
  const s32 mode = (_gm_clip >= 0 && _gm_clip < GM_CLIP_MODE_NUM) ? _gm_clip : 0;
  switch (mode) {
    case 1: _gm_visible = IsPermitDraw(); break;
    case 2: _gm_visible = CheckAreaObjectDraw(&_gm_position); break;
    case 3:
      _gm_visible = IsPermitDraw();
      DistanceClip();
      break;
    case 4:
      _gm_visible = IsPermitDraw();
      CameraClip();
      break;
    case 5:
      _gm_visible = IsPermitDraw();
      DistanceClip();
      CameraClip();
      break;
    case 6: DistanceClip(); break;
    // Modes 7 and 8 clip alike; they part in SkipCollision, where 8 follows the pass bit and 7 the
    // distance.
    case 7:
    case 8:
      DistanceClip();
      CameraClip();
      break;
    case 9: _gm_visible = IsPermitDraw(); break;
    default: break;
  }
  // Comes last because it reads the distance and visibility settled above.
  SkipCollision();
}

// Flips one flag and leaves the shape in place, so it can be enabled again without being rebuilt.
// Empty slots are ignored.
void GM_ObjectBase::SetSlotDisabled(Slot s, int disabled) {
  ColLinkData* link = _so_slot[s].link;
  if (!link) return;
  if (disabled) link->flags |= COL_LINK_DISABLE;
  else link->flags &= static_cast<u16>(~COL_LINK_DISABLE);
}

// Below mode 8 the listed slots are enabled within the near distance, with the exact limit
// counting as far, and the weak slot follows visibility. From mode 8 on, the pass bit governs them
// all, whatever _gm_skipCol says.
void GM_ObjectBase::SkipCollision() {
  static constexpr Slot kDistanceSlots[] = {SLOT_BODY, SLOT_AREA, SLOT_ATTACK, SLOT_WALL, SLOT_FLOOR};
  const s32 mode = (_gm_clip >= 0 && _gm_clip < GM_CLIP_MODE_NUM) ? _gm_clip : 0;
  if (mode < 8) {
    if (!_gm_skipCol) return;
    const int far = _gm_distance < GM_NEAR_DISTANCE ? 0 : 1;
    for (Slot s : kDistanceSlots) SetSlotDisabled(s, far);
    SetSlotDisabled(SLOT_WEAK, _gm_visible ? 0 : 1);
    return;
  }
  const int pass = IsCollisionPass();
  for (Slot s : kDistanceSlots) SetSlotDisabled(s, pass);
  SetSlotDisabled(SLOT_WEAK, pass);
}

void GM_ObjectBase::Draw() {
  VdEnv* env = VdEnvGet();
  if (_gm_visible != 1 || !_gm_object || !env) return;
  env->PushAttribute();
  env->EnableFog();
  _gm_object->Draw(&_so_position, &_so_rotation, &_so_scale);
  env->PopAttribute();
}

void GM_ObjectBase::ShadowInit() {
  _gm_shadowFound = scolGetUnder(&_gm_shadowPoint, &_gm_position, &_gm_shadowNormal) ? 1 : 0;
  if (_gm_shadowFound) {
    // Shrinks the shadow with height above the ground: up to 10 units it stays at 1, and at 50 it
    // is 1 / 5, or 0.2. It is worked out when ShadowInit runs, not at each draw.
    _gm_shadowScale = 1.0f / std::max(1.0f, 0.1f * std::fabs(_gm_shadowPoint.y - _gm_position.y));
  }
}

void GM_ObjectBase::Gm_DrawShadow() {
  CStageChara* chara = GetStageCharaBase();
  // A shadow size of 0 means no shadow. The character data must also be present with at least one
  // texture.
  if (_gm_shadowSize == 0.0f || !chara || !chara->GetData() || chara->GetData()->GetTextureListNum() < 1) return;
  if (_gm_shadowFound != 1) return;
  CStageChara::DrawShadow(&_gm_shadowPoint, &_gm_shadowNormal, _gm_shadowSize, _gm_shadowScale);
}

void GM_ObjectBase::GM_SoundRequest(unsigned se) { wSoundRequest(static_cast<int>(se), _gm_distance); }

u8 GM_ObjectBase::GM_GetVolume(f32 distance) {
  CStageChara* chara = GetStageCharaBase();
  if (!chara || _gm_distance > GM_FAR_DISTANCE) return 0;
  const f32 factor = chara->GetSoundAttenuation();
  if (factor == 0.0f) return 0;
  // Volume falls as one over distance times factor, with 127 as the peak. At distance 50 and
  // factor 0.1 the divisor is 5 and 25.4 becomes 25. A divisor above 127 truncates to 0, which the
  // loop code takes as silence.
  return static_cast<u8>(gmTruncate(127.0f / std::max(1.0f, distance * factor)));
}

// Starts the loop once; further calls do nothing while it plays. If it would be silent or no voice
// is given, the playing flag stays clear and a later request may try again.
void GM_ObjectBase::GM_LoopSoundRequest(unsigned se) {
  if (!GetStagePlayer() || _gm_loopPlaying) return;
  _gm_loopVolume = GM_GetVolume(_gm_distance);
  if (_gm_loopVolume == 0) return;
  _gm_loopVoice = SoundRequest(static_cast<s16>(se), 0, 1);
  if (_gm_loopVoice == -1) return;
  _gm_loopPlaying = 1;
  _gm_loopBank = SEGetTltID(static_cast<s16>(se));
  SetOneShotSETimeVol(static_cast<u32>(_gm_loopBank), static_cast<u32>(_gm_loopVoice), GM_LOOP_RAMP_MS, _gm_loopVolume);
}

void GM_ObjectBase::GM_LoopSoundSetVolume() {
  if (!_gm_loopPlaying) return;
  const u8 volume = GM_GetVolume(_gm_distance);
  // A loop that fades to silence is stopped, and this method does not bring it back; that takes a
  // new GM_LoopSoundRequest.
  if (volume == 0) {
    GM_LoopSoundStop();
    return;
  }
  if (volume == _gm_loopVolume) return;
  _gm_loopVolume = volume;
  SetOneShotSETimeVol(static_cast<u32>(_gm_loopBank), static_cast<u32>(_gm_loopVoice), GM_LOOP_RAMP_MS, volume);
}

void GM_ObjectBase::GM_LoopSoundStop() {
  if (!_gm_loopPlaying) return;
  // The flag is cleared when the stop reports 1. Otherwise the loop still counts as playing, so a
  // later call tries to stop it again.
  if (SoundPlayStop(static_cast<u32>(_gm_loopBank), static_cast<u32>(_gm_loopVoice)) == 1) {
    _gm_loopPlaying = 0;
    _gm_loopVolume = 0;
  }
}

const void* GM_ObjectBase::PackageExtData(int i) const {
  if (!_gm_package || i < 0 || i >= _gm_package->GetExtDataNum()) return nullptr;
  return _gm_package->GetExtData(static_cast<s16>(i));
}

// Makes each kind of shape the image offers and places those that were made. The result 1 means
// the image was found, not that any shape came of it.
int GM_ObjectBase::Gm_CreateCollision(int index) {
  const void* image = PackageExtData(index);
  if (!image) return 0;
  if (CreateCollision(image, 0)) SyncColPosition(1);
  if (CreateAttackCol(image)) SyncAttackPosition(1);
  if (CreateWeakCol(image)) SyncWeakPosition(1);
  if (CreateAreaCol(image, 0)) SyncAreaPosition(1);
  if (CreateFloorCol(image, 0)) SyncFloorPosition(1);
  if (CreateWallCol(image, 0)) SyncWallPosition(1);
  if (CreateCeilingCol(image)) SyncCeilingPosition(1);
  return 1;
}

void GM_ObjectBase::Gm_DeleteCollision() {
  for (int s = 0; s < SLOT_NUM; ++s) DeleteSlot(static_cast<Slot>(s));
}

void GM_ObjectBase::ForwardMotion(f32 step) {
  if (!_gm_object) return;
  _gm_frame += step;
  // The wrap goes to 0 and drops the overshoot: with a maximum of 30, frame 29.5 plus 1 gives 0,
  // not 0.5.
  if (_gm_frame >= _gm_object->GetFrameMotionMax()) _gm_frame = 0.0f;
  _gm_object->SetFrameMotion(_gm_frame);
}

void GM_ObjectBase::SetFogDepth() {
  VdEnv* env = VdEnvGet();
  f32 fnear = 0, ffar = 0, fmin = 0, fmax = 0;
  if (!env || !stgAreaGetFogParam(&fnear, &ffar, &fmin, &fmax, 0)) return;
  // Scales the area's fog limits by _gm_fog over 255, so 255 keeps them and 510 doubles them,
  // capped at 1. Without fog values for the area the environment is left alone.
  fmin = std::min(1.0f, fmin * _gm_fog / 255.0f);
  fmax = std::min(1.0f, fmax * _gm_fog / 255.0f);
  env->SetFogParam(fnear, ffar, fmin, fmax);
}
