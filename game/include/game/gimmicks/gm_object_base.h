// The stage gimmick base GM_ObjectBase (model from the area's gimmick package pool, distance to the
// player, clip modes, collision switching, drop shadow, distance sounds) and the helpers every
// gimmick shares: the package pool, model instances, effects, distance sounds and attack records.
#pragma once
#include "game/objects/power_data.h"
#include "game/stage/stage_object.h"
#include "veldra/vd_attribute.h"

class CObjectBase;
class TlMultiModelData;
class VdObject3D;

// Distances of the clip modes and the sounds.
inline constexpr f32 GM_FAR_DISTANCE = 200.0f;
inline constexpr f32 GM_NEAR_DISTANCE = 20.0f;
inline constexpr f32 GM_FOG_DEFAULT = 50.0f;
// Clip modes 0 to 9; a larger value is taken as 0.
inline constexpr s32 GM_CLIP_MODE_NUM = 10;
// Milliseconds of a loop sound's volume ramp.
inline constexpr u32 GM_LOOP_RAMP_MS = 100;

// An element parameter read through the list's count check: a missing value reads as
// MAP_PARAM_NONE, that is -0.0 as a float and 0 as an integer.
f32 gmParamF(const MapElement* element, u32 i);
// The float value truncated toward zero (NaN as 0, values past the range held at its ends).
s32 gmParamI(const MapElement* element, u32 i);
// Values the element's parameter list holds (0 without one).
u32 gmParamCount(const MapElement* element);
// A float truncated toward zero as the console converts it, kept defined past the 32-bit range.
s32 gmTruncate(f32 value);
// The action parameter that names the gimmick's package.
inline constexpr u32 GM_PARAM_PACKAGE = 7;
// Enemy status bits the gimmicks watch: an enemy that has appeared, one that was killed.
inline constexpr u32 GM_ENEMY_APPEARED = 0x02000000u;
inline constexpr u32 GM_ENEMY_KILLED = 0x40000000u;

class GM_ObjectBase : public CStageObject {
 public:
  GM_ObjectBase(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~GM_ObjectBase() override;
  // One frame of clipping and collision switching.
  void Main() override;
  void Draw() override;

  void ShadowInit();
  void Gm_DrawShadow();
  void GM_SoundRequest(unsigned se);
  u8 GM_GetVolume(f32 distance);
  void GM_LoopSoundRequest(unsigned se);
  void GM_LoopSoundSetVolume();
  void GM_LoopSoundStop();
  int Gm_CreateCollision(int index);
  void Gm_DeleteCollision();
  void ForwardMotion(f32 step);
  void DistanceClip();
  void CameraClip();
  void CalcPc2Dis();
  void SkipCollision();
  void SetFogDepth();

  TlMultiModelData* GetPackage() const { return _gm_package; }
  VdObject3D* GetModelInstance() const { return _gm_object; }
  const KdPoint& GetBasePosition() const { return _gm_position; }
  const KdRotation& GetBaseRotation() const { return _gm_rotation; }
  f32 GetMotionFrame() const { return _gm_frame; }
  void SetMotionFrame(f32 frame) { _gm_frame = frame; }
  f32 GetDistance() const { return _gm_distance; }
  s32 GetVisible() const { return _gm_visible; }
  s32 GetClipMode() const { return _gm_clip; }
  void SetClipMode(s32 mode) { _gm_clip = mode; }
  s32 GetSkipCollision() const { return _gm_skipCol; }
  f32 GetFogMultiplier() const { return _gm_fog; }
  s32 GetLoopPlaying() const { return _gm_loopPlaying; }
  u8 GetLoopVolume() const { return _gm_loopVolume; }
  s32 GetLoopVoice() const { return _gm_loopVoice; }
  s32 GetShadowFound() const { return _gm_shadowFound; }
  f32 GetShadowScale() const { return _gm_shadowScale; }

 protected:
  // The element's parameters through the count check.
  f32 ParamF(u32 i) const { return gmParamF(_sa_element, i); }
  s32 ParamI(u32 i) const { return gmParamI(_sa_element, i); }
  u32 ParamCount() const { return gmParamCount(_sa_element); }
  // Extension data i of the gimmick's package, or null.
  const void* PackageExtData(int i) const;
  // Enables (0) or disables (1) the shape of the slot when there is one.
  void SetSlotDisabled(Slot s, int disabled);

  TlMultiModelData* _gm_package = nullptr;
  VdObject3D* _gm_object = nullptr;
  KdPoint _gm_position{0, 0, 0, 1};
  KdRotation _gm_rotation{0, 0, 0};
  KdScale _gm_scale{1, 1, 1};
  f32 _gm_frame = 0.0f;
  f32 _gm_fog = GM_FOG_DEFAULT;
  KdPoint _gm_player{0, 0, 0, 1};
  f32 _gm_distance = -1.0f;
  s32 _gm_visible = 1;
  s32 _gm_clip = 0;
  s32 _gm_skipCol = 1;
  f32 _gm_shadowSize = 0.0f;
  KdPoint _gm_shadowPoint{0, 0, 0, 1};
  KdVector _gm_shadowNormal{0, 1, 0, 0};
  s32 _gm_shadowFound = 0;
  f32 _gm_shadowScale = 1.0f;
  MapElement* _gm_element = nullptr;
  s32 _gm_loopVoice = -1;
  s32 _gm_loopBank = 0;
  u8 _gm_loopVolume = 0;
  s32 _gm_loopPlaying = 0;
};

// One entry of the gimmick package pool; the first entry's word holds the package count.
struct GimmickTlxEntry {
  u32 word;
  TlMultiModelData* package;
};

// The area's gimmick package pool: the packages of the element's extension data.
class GimmickTlxPoolTask : public CStageObject {
 public:
  GimmickTlxPoolTask(TlTask* parent, MapArrange* arrange, MapElement* element);
  ~GimmickTlxPoolTask() override;
  void Draw() override {}
  u32 GetCount() const { return _count; }
  const GimmickTlxEntry* GetEntries() const { return _entries; }

 private:
  GimmickTlxEntry* _entries = nullptr;
  u32 _count = 0;
};

// Stage action handler of "GimmickTlxPool".
void GimmickTlxPool(TlTask* parent, MapArrange* arrange, MapElement* element);
// The pool in use (null without one).
const GimmickTlxEntry* GetGimmickTlxPool();
// The first pool package of the id, or null.
TlMultiModelData* GetGimmickTlx(int id);
// A new instance of the pool package's model, motion and texture at those indices; null without
// the package.
VdObject3D* GetObject3D(int id, int model, int motion, int texture, VdObject3DDrawType type);
// An effect at the matrix, or at one built from the given placement; the handle (0 for id 0 or on
// failure).
u32 CreateEffect(unsigned id, f32 matrix[16], const KdPoint* position, const KdRotation* rotation, const KdScale* scale);
// An effect following the object's model instance and draw matrix; the handle.
u32 CreateEffectP(CObjectBase* object, unsigned id);
// Stops the effect: 1 and the handle cleared when it stopped; 0 (handle kept) otherwise.
int DeleteEffect(u32* handle);
// A one-shot sound at the volume of the distance.
void wSoundRequest(int se, f32 distance);
void InitAttackParam(SPowerData* power, int damage, int attribute, int rate);
// The attack shape against the player with a record naming the point and the power; 1 on a hit.
int gmZapPlayer(ColLinkData* attack, KdPoint* at, SPowerData* power);
// Stage action handler of "MG_DrawCollision": nothing.
void MG_DrawCollision(TlTask* parent, MapArrange* arrange, MapElement* element);
