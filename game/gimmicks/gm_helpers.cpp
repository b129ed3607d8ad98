// Helpers shared by the gimmicks: the area's gimmick package pool, model instances from it, effect
// requests, the distance sound and the attack record set-up.
#include <algorithm>

#include "game/collision/scol.h"
#include "game/file_access.h"
#include "game/game_access.h"
#include "game/gimmicks/gm_object_base.h"
#include "game/objects/object_base.h"
#include "game/stage/stage_chara.h"
#include "kaldo/kd_chunk.h"
#include "kaldo/kd_matrix.h"
#include "tl/tl_model_data.h"
#include "veldra/vd_object3d.h"

namespace {

// The pool of the area whose pool task was made last.
GimmickTlxEntry* _GimmickTlxPool = nullptr;

// An extension-data chunk holds a package only when its container lies inside the chunk.
int CheckPackageChunk(const void* image) {
  if (!image) return 0;
  const u64 extent = static_cast<const KdChunk*>(image)->Extent();
  // The size is tested before it is narrowed: an extent of 0x100000010 would otherwise be cut to
  // 0x10 and checked as a tiny chunk.
  return extent <= 0xFFFFFFFFu && CheckContainerImage(image, static_cast<u32>(extent));
}

}  // namespace

GimmickTlxPoolTask::GimmickTlxPoolTask(TlTask* parent, MapArrange* arrange, MapElement* element)
    : CStageObject(parent, arrange, element) {
  const Parameters* list = _sa_element ? _sa_element->etc.get() : nullptr;
  const u32 n = list ? list->count : 0;
  // The block always holds the first entry, whose word is the count.
  _entries = new GimmickTlxEntry[std::max<u32>(n, 1)]();
  _count = n;
  // The newest pool replaces the one before it for all lookups.
  _GimmickTlxPool = _entries;
  for (u32 i = 0; i < n; ++i) {
    void* image = GetEtc(i);
    // A chunk that fails here or in Load leaves its entry null, and the later ones keep their
    // places. GetGimmickTlx skips such entries.
    if (!CheckPackageChunk(image)) continue;
    auto* package = new TlMultiModelData();
    package->SetTexFatLinkRoot(GetStageTexFatRoot());
    if (!package->Load(image)) {
      delete package;
      continue;
    }
    _entries[i].package = package;
  }
  // Written after the loop: until then the zeroed count makes GetGimmickTlx find nothing in this
  // pool.
  _entries[0].word = n;
}

GimmickTlxPoolTask::~GimmickTlxPoolTask() {
  for (u32 i = 0; i < _count; ++i) delete _entries[i].package;
  // A newer pool may have taken over. If A is made, then B, and A is deleted, the pointer must
  // stay on B.
  if (_GimmickTlxPool == _entries) _GimmickTlxPool = nullptr;
  delete[] _entries;
}

void GimmickTlxPool(TlTask* parent, MapArrange* arrange, MapElement* element) {
  new GimmickTlxPoolTask(parent, arrange, element);
}

const GimmickTlxEntry* GetGimmickTlxPool() { return _GimmickTlxPool; }

// Gives the first package with this id, or null if there is no pool or no match. The pool task
// owns the package and deletes it with itself, so callers must not.
TlMultiModelData* GetGimmickTlx(int id) {
  if (!_GimmickTlxPool) return nullptr;
  const u32 n = _GimmickTlxPool[0].word;
  for (u32 i = 0; i < n; ++i) {
    TlMultiModelData* p = _GimmickTlxPool[i].package;
    if (p && p->GetID() == static_cast<u32>(id)) return p;
  }
  return nullptr;
}

VdObject3D* GetObject3D(int id, int model, int motion, int texture, VdObject3DDrawType type) {
  TlMultiModelData* p = GetGimmickTlx(id);
  if (!p) return nullptr;
  auto* object = new VdObject3D(p->GetModel(static_cast<s16>(model)), p->GetMotion(static_cast<s16>(motion)),
                                p->GetTexture(static_cast<s16>(texture)));
  object->SetDrawType(type);
  return object;
}

// Returns a handle, with 0 for no effect; id 0 asks for none. A given matrix wins, and position,
// rotation and scale are then ignored. Otherwise they are applied in that fixed order, a null one
// being left out.
u32 CreateEffect(unsigned id, f32 matrix[16], const KdPoint* position, const KdRotation* rotation, const KdScale* scale) {
  if (id == 0) return 0;
  alignas(16) f32 m[16];
  if (matrix) {
    std::copy(matrix, matrix + 16, m);
  } else {
    KdMatrixUnit(m);
    if (position) KdMatrixTranslate(m, position);
    if (rotation) KdMatrixRotate(m, rotation);
    if (scale) KdMatrixScale(m, scale);
  }
  return RequestEffectFixMatrix(id, 0, reinterpret_cast<f32(*)[16]>(m));
}

u32 CreateEffectP(CObjectBase* object, unsigned id) {
  if (!object) return 0;
  return RequestEffect(id, 0, object->GetObject(), reinterpret_cast<f32(*)[16]>(object->GetDrawMatrix()));
}

int DeleteEffect(u32* handle) {
  if (!handle || *handle == 0) return 0;
  // The handle is cleared only after a successful stop, so a failed one can be tried again. A
  // second call after success finds 0 and does nothing.
  if (!StopEffectByHanle(*handle, 0)) return 0;
  *handle = 0;
  return 1;
}

void wSoundRequest(int se, f32 distance) {
  CStageChara* chara = GetStageCharaBase();
  if (!chara) return;
  // The floor of 1 prevents a division by zero and keeps the volume at 127 or less, which fits the
  // s8 below. A distance of 100 with an attenuation of 0.02 gives 127 / 2 = 63.5, cut to 63.
  const f32 volume = 127.0f / std::max(1.0f, distance * chara->GetSoundAttenuation());
  SoundRequest(static_cast<s16>(se), static_cast<s8>(gmTruncate(volume)), 0);
}

// Fills the listed fields with plain defaults; callers that want more, such as hitAvoid, set it
// afterwards.
void InitAttackParam(SPowerData* power, int damage, int attribute, int rate) {
  if (!power) return;
  power->life = damage;
  power->second = 0;
  power->attribute = static_cast<u8>(attribute);
  power->rateClass = static_cast<u8>(rate);
  power->knockFly = 0;
  power->damageOffStop = 1;
  power->guardBreak = 0;
  power->hitAvoid = 0;
  power->soundKind = 0;
  power->statusFrames = 0;
}

int gmZapPlayer(ColLinkData* attack, KdPoint* at, SPowerData* power) {
  // The record lives for this call only, but it carries the caller's position and power by
  // pointer.
  SCollisionData data;
  data.Init(nullptr, at, power);
  return scolZapPlayer(attack, &data);
}

void MG_DrawCollision(TlTask*, MapArrange*, MapElement*) {}
