// Effects of game objects: keeping and stopping effect handles, effects requested for an object
// under its own character effect ids, the effect data packed in a character's model package, the
// boss and guest-character tests, ground contacts behind an object, and the short task that shows
// an effect at an object's hit position.
#pragma once
#include "game/collision/scol.h"
#include "game/objects/power_data.h"
#include "kaldo/kd_math.h"
#include "tl/tl_task.h"

class CObjectBase;
class TlMultiModelData;
struct KdChunk;

// Effect ids from this base on, requested for an object, are relative to its character number.
inline constexpr u32 OB_CHARA_EFFECT_BASE = 1000000;

// Character effect ids the object framework requests.
enum : u32 {
  OB_EFFECT_APPEAR = 1000020,
  OB_EFFECT_PARALYSIS = 1000800,
  OB_EFFECT_BURN = 1000810,
  OB_EFFECT_DEATH0 = 1000900,
  OB_EFFECT_DEATH1 = 1000920,
  OB_EFFECT_DEATH2 = 1000930,
  OB_EFFECT_DEATH3 = 1000940,
};
// Damage effects and the splash: plain ids.
enum : u32 {
  OB_EFFECT_DAMAGE0 = 1500000,
  OB_EFFECT_DAMAGE1 = 1500001,
  OB_EFFECT_DAMAGE7 = 1500007,
  OB_EFFECT_DAMAGE8 = 1500008,
  OB_EFFECT_SPLASH = 1500010,
};

// Hit requests: the attack link placed at the position and rotation on the model, then an attack
// with the record (attacker, at, power): against level 0 (every victim, then the attacker), or
// against the player's level (first hit only). Answers what the attack answered.
int RequestCheckHitToEnemy(KdPoint* position, KdRotation* rotation, SPowerData* power, ColLinkData* link, KdPoint* at,
                           CObjectBase* attacker, VdObject3D* model);
int RequestCheckHitToPlayer(KdPoint* position, KdRotation* rotation, SPowerData* power, ColLinkData* link, KdPoint* at,
                            CObjectBase* attacker, VdObject3D* model);

// (id - 1000000) + the object's id + offset; meant for ids of 1000000 and above only.
u32 GetEffectIdReal(CObjectBase* object, u32 id, u32 offset = 0);

// The character effect on the object's model instance, following its draw matrix; the handle.
u32 RequestEffect(CObjectBase* object, u32 id, u32 offset = 0);
// The same with the id as given.
u32 RequestEffectDirect(CObjectBase* object, u32 id);
// A free effect following the matrix (kept valid by the caller while the effect lives).
u32 RequestEffect(u32 id, f32 matrix[16]);
// An effect fixed at a copy of the matrix taken now.
u32 RequestEffectStay(u32 id, f32 matrix[16]);
u32 RequestEffectStay(CObjectBase* object, u32 id, f32 matrix[16], u32 offset = 0);
// The matrix is unit, translated, rotated and scaled by whichever of the three are given.
u32 RequestEffectStay(CObjectBase* object, u32 id, KdPoint* position, KdRotation* rotation, KdScale* scale,
                      u32 offset = 0);

int StopEffect(u32 handle);
// Stop a kept handle and clear it: 1; 0 when the handle is already 0.
int StopEffect0(u32* handle);
int StopKeepEffect(u32* handle);
// 1 while the effect has not ended.
int CheckEffectLives(u32 handle);
// Counts a kept effect down: at the end of the count a held effect is stopped and both are
// cleared (answer 1); else 0.
int CheckEndOfKeepEffect(int* counter, u32* handle);
// Counts a timed state down (burn, invincibility): 1 in the frame the count runs out, whether or
// not its effect could be started; the effect, if any, is stopped then and its handle cleared.
int CheckEndOfKeepCount(int* counter, u32* handle);

// Effect data of a character package: each "KDCA" archive in each "PECK" extra-data chunk is
// loaded under the ids it carries; the number loaded.
int LoadPackEffectData(TlMultiModelData* data);
int LoadPackEffectData(KdChunk* chunk, u16 group = 0);
// The effect data archives ("KDCA") that follow one another from `start` within `size` bytes,
// loaded into the effect group; the run ends at another tag or at an archive not lying whole in
// the bytes. The number loaded.
int LoadEffectDataRun(u8* start, u64 size, u16 group);
// Called by whoever loads a character's model package: registers its effect data.
int ActionCharacterLoaded(TlMultiModelData* data);

// 1 when the object's character number marks a boss (its 100000s digit is 3 or 4).
int CheckAttributeBoss(CObjectBase* target);
// 1 while the guest character (character number 2) is played.
int NowPlayerKAI();

// 1 when the contact's normal faces within `limit` angle units of the rotation's yaw, so that the
// contact lies behind an object facing that way.
int CheckTuchBehindGround(SColGround* ground, KdRotation* rotation, int limit);
// The same over the front and the two side contacts of a move.
int CheckTuchBehindGroundState(SColGroundState* state, KdRotation* rotation, int limit);

// The damage effect of a blow on a character by the blow's attack attribute: blows 2 and 3 alike
// for every character, blow 1 by character kind (3 and 2 each their own); 0 for none.
u32 DamageEffectId(u8 attribute, int characterKind);

// A task under an object showing an effect at the object's hit position until the effect ends.
class CDamageEffectBase : public TlTask {
 public:
  CDamageEffectBase(CObjectBase* owner, int id);
  ~CDamageEffectBase() override;
  CDamageEffectBase(const CDamageEffectBase&) = delete;
  CDamageEffectBase& operator=(const CDamageEffectBase&) = delete;

  void MainOut() override;
  virtual void UpdateMatrix();

  u32 GetHandle() const { return _de_handle; }
  const f32* GetMatrix() const { return _de_matrix; }

 protected:
  CObjectBase* _de_owner;
  u32 _de_handle = 0;
  alignas(16) f32 _de_matrix[16];
};
