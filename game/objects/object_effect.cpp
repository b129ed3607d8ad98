// Effects of game objects: handles kept and stopped, per-character effect ids, the effect data a
// character package carries, the boss and guest tests, contacts behind an object and the damage
// effect task.
#include "game/objects/object_effect.h"

#include <cstdlib>

#include "game/game_access.h"
#include "game/objects/object_base.h"
#include "game/objects/object_math.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"

namespace {

// Turns effect ids into running effects and keeps hold of them through u32 handles, where 0 means
// that nothing is held. A request by character effect id first shifts the id by the object's own
// id, then goes out in group 0 with a matrix. A held effect is stopped directly, after a
// countdown, or by a task that follows its owner's hit position and ends with the effect. Loading
// walks a package's extension chunks and then the archives inside each effect pack.
constexpr u16 kEffectGroup = 0;
constexpr u32 kTagPECK = KdTag("PECK");
constexpr u32 kTagKDCA = KdTag("KDCA");
// Load effect data under the ids its sequences carry.
constexpr u32 kIdsOfData = 0xFFFFFFFFu;

f32 (*AsMatrix(f32* m))[16] { return reinterpret_cast<f32(*)[16]>(m); }

}  // namespace

// Moves an id written relative to OB_CHARA_EFFECT_BASE into the range of this object's id: base +
// 5 on object 200000 with offset 1 gives 200006.
u32 GetEffectIdReal(CObjectBase* object, u32 id, u32 offset) {
  return id - OB_CHARA_EFFECT_BASE + static_cast<u32>(object->GetObjectId()) + offset;
}

u32 RequestEffectDirect(CObjectBase* object, u32 id) {
  return RequestEffect(id, kEffectGroup, object->GetObject(), AsMatrix(object->GetDrawMatrix()));
}

u32 RequestEffect(CObjectBase* object, u32 id, u32 offset) {
  return RequestEffectDirect(object, GetEffectIdReal(object, id, offset));
}

u32 RequestEffect(u32 id, f32 matrix[16]) { return RequestEffect(id, kEffectGroup, nullptr, AsMatrix(matrix)); }

u32 RequestEffectStay(u32 id, f32 matrix[16]) { return RequestEffectFixMatrix(id, kEffectGroup, AsMatrix(matrix)); }

u32 RequestEffectStay(CObjectBase* object, u32 id, f32 matrix[16], u32 offset) {
  return RequestEffectStay(GetEffectIdReal(object, id, offset), matrix);
}

// A null part is left out, so three nulls place the effect with the unit matrix. The parts go in
// as translate, rotate, scale; another order would give a different matrix.
u32 RequestEffectStay(CObjectBase* object, u32 id, KdPoint* position, KdRotation* rotation, KdScale* scale,
                      u32 offset) {
  alignas(16) f32 m[16];
  KdMatrixUnit(m);
  if (position) KdMatrixTranslate(m, position);
  if (rotation) KdMatrixRotate(m, rotation);
  if (scale) KdMatrixScale(m, scale);
  return RequestEffectStay(object, id, m, offset);
}

int StopEffect(u32 handle) { return StopEffectByHanle(handle, kEffectGroup); }

// Clearing the handle makes a second call return 0 without stopping anything. The 1 says that a
// handle was held, not that the effect was still running.
int StopKeepEffect(u32* handle) {
  if (*handle == 0) return 0;
  StopEffect(*handle);
  *handle = 0;
  return 1;
}

int StopEffect0(u32* handle) { return StopKeepEffect(handle); }

int CheckEffectLives(u32 handle) { return CheckEffectEnd(handle) ? 0 : 1; }

// Returns 1 once, on the call that brings the counter to 0: from 3, the third call stops the
// effect. A counter already at 0 or below does nothing, even with a handle held.
int CheckEndOfKeepCount(int* counter, u32* handle) {
  if (*counter <= 0) return 0;
  if (--*counter > 0) return 0;
  StopKeepEffect(handle);
  return 1;
}

int CheckEndOfKeepEffect(int* counter, u32* handle) {
  // Read before the countdown, which zeroes the handle when it runs out. Unlike
  // CheckEndOfKeepCount, the result is 1 only if there was an effect to stop.
  const bool held = *handle != 0;
  return CheckEndOfKeepCount(counter, handle) && held ? 1 : 0;
}

// The body of an effect pack is a run of effect data archives, each starting where the previous
// one's payload ends. The run ends at the first chunk of another tag, and at a header or archive
// that would not lie whole inside the body (or is not on a word boundary, where its words could
// not be read).
int LoadEffectDataRun(u8* body, u64 size, u16 group) {
  int loaded = 0;
  for (u64 off = 0; off + KD_CHUNK_HEADER_SIZE <= size;) {
    auto* data = reinterpret_cast<KdChunk*>(body + off);
    // The alignment test comes first because reading the tag of an unaligned chunk is what it
    // prevents.
    if ((ee::Addr(data) & 3) != 0 || data->tag != kTagKDCA) break;
    if (data->headsize < KD_CHUNK_HEADER_SIZE || off + data->Extent() > size) break;
    // An archive that fails to load is left out of the count, but the run goes on with the next.
    if (LoadEffectData(data, kIdsOfData, group)) ++loaded;
    off += data->Extent();
  }
  return loaded;
}

int LoadPackEffectData(KdChunk* chunk, u16 group) {
  if (!chunk || chunk->headsize < KD_CHUNK_HEADER_SIZE) return 0;
  return LoadEffectDataRun(chunk->Payload(), chunk->size, group);
}

int LoadPackEffectData(TlMultiModelData* data) {
  int loaded = 0;
  const u16 n = data->GetExtDataNum();
  for (u32 i = 0; i < n; ++i) {
    auto* chunk = static_cast<KdChunk*>(data->GetExtData(static_cast<s16>(i)));
    // Chunks with another tag and empty entries are skipped, so a package without effect packs
    // returns 0.
    if (chunk && chunk->tag == kTagPECK) loaded += LoadPackEffectData(chunk);
  }
  return loaded;
}

namespace {
int RequestCheckHit(int (*attack)(ColLinkData*, SCollisionData*), KdPoint* position, KdRotation* rotation,
                    SPowerData* power, ColLinkData* link, KdPoint* at, CObjectBase* attacker, VdObject3D* model) {
  // The link has to be placed before the attack tests it. The record lives on this stack frame, so
  // an attack function passed in here must not keep its address.
  scolSetColPosition(link, model, position, rotation, 1);
  SCollisionData record;
  record.Init(attacker, at, power);
  return attack(link, &record);
}
}  // namespace

int RequestCheckHitToEnemy(KdPoint* position, KdRotation* rotation, SPowerData* power, ColLinkData* link, KdPoint* at,
                           CObjectBase* attacker, VdObject3D* model) {
  return RequestCheckHit(scolAttack, position, rotation, power, link, at, attacker, model);
}

int RequestCheckHitToPlayer(KdPoint* position, KdRotation* rotation, SPowerData* power, ColLinkData* link, KdPoint* at,
                            CObjectBase* attacker, VdObject3D* model) {
  return RequestCheckHit(scolZapPlayer, position, rotation, power, link, at, attacker, model);
}

int ActionCharacterLoaded(TlMultiModelData* data) { return LoadPackEffectData(data); }

// Only ATTACK_ATTRI_BLOW1 depends on the character kind; 0 means that there is no damage effect.
u32 DamageEffectId(u8 attribute, int characterKind) {
  switch (attribute) {
    case ATTACK_ATTRI_BLOW2: return OB_EFFECT_DAMAGE7;
    case ATTACK_ATTRI_BLOW3: return OB_EFFECT_DAMAGE8;
    case ATTACK_ATTRI_BLOW1:
      if (characterKind == 3) return OB_EFFECT_DAMAGE1;
      if (characterKind == 2) return OB_EFFECT_DAMAGE0;
      return 0;
    default: return 0;
  }
}

int CheckAttributeBoss(CObjectBase* target) {
  // Takes the hundred-thousands digit: 312345 gives 3 and 1400000 gives 4, both bosses, while
  // 200001 gives 2.
  const u32 digit = static_cast<u32>(target->GetObjectId()) / 100000u % 10u;
  return digit == 3 || digit == 4 ? 1 : 0;
}

int NowPlayerKAI() { return GetPlayingPCNo() == 2 ? 1 : 0; }

// Compares the yaw of the ground normal with the object's yaw. The limit is exclusive: with 8192,
// a difference of 8191 passes and 8192 does not. The 65536 given to the difference never clamps,
// as a wrapped difference is at most 32768.
int CheckTuchBehindGround(SColGround* ground, KdRotation* rotation, int limit) {
  if (!ground->found) return 0;
  KdRotation normal;
  VectorToRotation(&normal, &ground->normal);
  return std::abs(AngleCalculateDifference(rotation->y, normal.y, 65536)) < limit ? 1 : 0;
}

int CheckTuchBehindGroundState(SColGroundState* state, KdRotation* rotation, int limit) {
  for (int i : {SColGroundState::FRONT, SColGroundState::SIDE_A, SColGroundState::SIDE_B}) {
    if (CheckTuchBehindGround(&state->ground[i], rotation, limit)) return 1;
  }
  return 0;
}

// The matrix is filled before the request so that the effect starts at the owner's hit position.
// The owner is used without a null test here and in each later update.
CDamageEffectBase::CDamageEffectBase(CObjectBase* owner, int id) : TlTask(owner), _de_owner(owner) {
  UpdateMatrix();
  _de_handle = RequestEffect(static_cast<u32>(id), kEffectGroup, nullptr, AsMatrix(_de_matrix));
}

CDamageEffectBase::~CDamageEffectBase() {
  if (CheckEffectLives(_de_handle)) StopEffect(_de_handle);
}

void CDamageEffectBase::UpdateMatrix() {
  KdPoint at;
  _de_owner->GetHitPosition(&at);
  KdMatrixUnit(_de_matrix);
  KdMatrixTranslate(_de_matrix, &at);
}

void CDamageEffectBase::MainOut() {
  UpdateMatrix();
  // The task lives as long as its effect; once that has ended, the task removes itself.
  if (!CheckEffectLives(_de_handle)) Kill();
}
